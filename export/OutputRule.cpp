/*
 * Collects the identities of the files a run reads and has written, then holds a proposed output
 * against them. Inputs and the old configuration have to be recorded before check, and an output
 * after it is written, since check sees just what is recorded so far. It changes no state and
 * throws at the first conflict.
 */
#include "export/OutputRule.h"

#include "export/UpdatedSave.h"
#include "model/Errors.h"

#include <algorithm>

void OutputRule::addInput(Input what, std::optional<FileIdentity> identity)
{
    if (identity)
        m_inputs.emplace_back(*identity, what);
}

void OutputRule::addWritten(const QString &path)
{
    if (const std::optional<FileIdentity> written = identityOf(path))
        m_written.push_back(*written);
}

const OutputRule::Input *OutputRule::inputAs(const FileIdentity &file) const
{
    // The first match wins: a file recorded both as Map and as PreviousMap keeps the kind added
    // first.
    const auto found = std::ranges::find(m_inputs, file, &std::pair<FileIdentity, Input>::first);
    return found == m_inputs.end() ? nullptr : &found->second;
}

void OutputRule::check(const QString &output, const QString &shownOutput,
                       std::optional<FileIdentity> map) const
{
    const std::optional<FileIdentity> file = identityOf(output);
    if (!file)
        return;
    // Tested before the inputs, where the same map would be reported as one of the maps.
    if (file == map)
        throw OutputError::sameAsMap(shownOutput);
    checkBackup(*file, map);
    if (const Input *input = inputAs(*file)) {
        throw *input == Input::PreviousMap ? OutputError::sameAsPreviousMap(shownOutput)
                                           : OutputError::oneOfTheMaps(shownOutput);
    }
    if (std::ranges::find(m_written, *file) != m_written.end())
        throw OutputError::writtenBefore(shownOutput);
}

// An output that is the old configuration replaces it only after its bytes are copied to the
// backup, which must then not destroy a file the work reads, nor the output itself.
void OutputRule::checkBackup(const FileIdentity &output,
                             const std::optional<FileIdentity> &map) const
{
    if (m_oldConfig.isEmpty() || identityOf(m_oldConfig) != output)
        return;
    const QString backupPath = backupPathFor(m_oldConfig);
    const std::optional<FileIdentity> backup = identityOf(backupPath);
    // Two empty optionals compare equal, so without the first test a backup that does not exist
    // yet would match a map without an identity and be refused.
    if (backup && (backup == map || backup == output || inputAs(*backup)))
        throw OutputError::backupNowhere(backupPath);
}
