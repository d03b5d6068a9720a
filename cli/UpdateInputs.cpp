#include "cli/UpdateInputs.h"

#include "cli/CommandLine.h"
#include "cli/Report.h"

#include "compare/ConfigUpdate.h"
#include "import/ConfigReader.h"
#include "import/MapImport.h"
#include "model/ConfigTree.h"

#include <system_error>
#include <utility>

BackgroundTree::BackgroundTree(const QString &path,
                               std::function<void(const QString &, ConfigTree &)> load, Start start)
    : m_path(path), m_load(std::move(load)), m_tree(std::make_unique<ConfigTree>())
{
    if (start == Start::OnWait)
        return;
    try {
        m_thread = std::thread([this] { this->load(); });
    } catch (const std::system_error &) {
        this->load();
    }
}

BackgroundTree::~BackgroundTree()
{
    if (m_thread.joinable())
        m_thread.join();
}

void BackgroundTree::load() noexcept
{
    m_loaded = true;
    try {
        m_load(m_path, *m_tree);
        m_nodes = std::make_unique<ConfigMatch::Nodes>(*m_tree);
    } catch (...) {
        m_failure = std::current_exception();
    }
    m_done = true;
}

const ConfigTree *BackgroundTree::wait(QTextStream &err)
{
    if (m_thread.joinable())
        m_thread.join();
    if (!m_loaded)
        load();
    if (!m_failure)
        return m_tree.get();
    if (!std::exchange(m_failureWritten, true)) {
        try {
            std::rethrow_exception(m_failure);
        } catch (...) {
            writeFailure(err, m_path);
        }
    }
    return nullptr;
}

using namespace Qt::Literals::StringLiterals;

namespace {

void loadConfigTree(const QString &path, ConfigTree &tree)
{
    ReadConfigFile(path, tree);
}

// The previous map's notes are not the run's: the run converts another map.
void loadPreviousMap(const QString &path, ConfigTree &tree)
{
    LoadMapFile(path, tree, nullptr);
}

} // namespace

// A plant's previous maps are a plant too, whose devices pair with the new ones by name; a
// failure names its map (PlantMapError), a previous plant refused is "--old-map: why".
UpdateInputs::UpdateInputs(const CommandLine &line)
    : m_old(line.oldConfig, loadConfigTree)
{
    if (line.oldMaps.isEmpty())
        return;
    if (!line.hasPlantMaps()) {
        m_previous.emplace(line.oldMaps.first(), loadPreviousMap, BackgroundTree::Start::OnWait);
        return;
    }
    m_previous.emplace(
        u"--old-map"_s,
        [line](const QString &, ConfigTree &tree) { loadPreviousPlant(line, tree); },
        BackgroundTree::Start::OnWait);
}

UpdateInputs::~UpdateInputs() = default;

std::unique_ptr<ConfigUpdate> UpdateInputs::updateOf(ConfigTree &converted, QTextStream &err)
{
    m_convertedNodes.emplace(converted); // found while the old file is read
    const ConfigTree *base = m_previous ? m_previous->wait(err) : nullptr;
    // Only while the old file is still read: else the three-way match makes both side by side.
    if (base && m_old.loading())
        m_baseNew = ConfigMatch::baseWithNew(*base, converted, m_previous->nodes(),
                                             &*m_convertedNodes);
    const ConfigTree *old = m_old.wait(err);
    if (!old || (m_previous && !base))
        return nullptr;
    return std::make_unique<ConfigUpdate>(
        *old, converted, base,
        ConfigMatch::Prepared{m_old.nodes(), &*m_convertedNodes,
                              m_previous ? m_previous->nodes() : nullptr, m_baseNew.get()});
}

bool UpdateInputs::allRead(QTextStream &err)
{
    const bool previousRead = !m_previous || m_previous->wait(err);
    return m_old.wait(err) && previousRead;
}
