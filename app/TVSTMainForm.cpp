#include "app/TVSTMainForm.h"

#include "app/ConfigChangesModel.h"
#include "app/ConfigTreeModel.h"
#include "app/ConfigTreeView.h"
#include "app/ConversionNotesModel.h"
#include "app/ElidedPathLabel.h"
#include "app/MainFormRules.h"
#include "app/NodePropertiesDialog.h"
#include "compare/ConfigDiff.h"
#include "compare/ConfigUpdate.h"
#include "compare/TreeCopy.h"
#include "export/ConfigWriter.h"
#include "export/UpdatedSave.h"
#include "import/ConfigReader.h"
#include "import/MapImport.h"
#include "model/Errors.h"
#include "model/FileIdentity.h"

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTreeView>

using namespace Qt::Literals::StringLiterals;

// What a file dialog is set up with.
struct FileDialogSettings
{
    QString objectName;
    QFileDialog::AcceptMode acceptMode;
    QFileDialog::FileMode fileMode;
    QString defaultSuffix;
    QString nameFilter;
    // Empty: Qt's own ("Открыть", "Сохранить как"; "Открыть", "Сохранить" on the button).
    QString windowTitle;
    QString acceptLabel;
};

namespace {

const QString kLoadedPrefix = u"Загружен файл: "_s;
const QString kUpdateCaption = u"Обновить конфигурацию (QCF)…"_s;
const QString kOldMapCaption = u"Указать прежнюю карту (MAP)…"_s;
const QString kCompareFirst = u"Сначала сравните карту с конфигурацией"_s;
// Client area at 96 DPI; Qt scales logical pixels with the display.
constexpr int kClientWidth = 536;
constexpr int kClientHeight = 380;
constexpr int kSplitterWidth = 5;
constexpr int kTreeIndent = 19;
constexpr int kNotesPanelHeight = 120; // a few notes, leaving the tree most of the window
// Room for the name, size, type and date columns of a file dialog's detail view.
constexpr QSize kFileDialogSize(900, 540);

// The wait cursor for as long as a command works; restored on every path, before any
// message box appears.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// Qt's own file dialog (where the system offers none) starts its detail view with fixed column
// widths that cut the size, the type and the date: they take the width of their texts, and
// the name the rest.
void showWholeColumns(QFileDialog &dialog)
{
    auto *view = dialog.findChild<QTreeView *>(u"treeView"_s);
    if (!view)
        return;
    QHeaderView *header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
}

QString runModalDialog(QFileDialog &dialog)
{
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

// The file dialogs; each command makes its own.
const QString kConfigFilter = u"Velmora config file (*.qcf)"_s;
const QString kMapFilter = u"File map (*.map)"_s;
const FileDialogSettings kOpenDialog1 = {u"OpenDialog1"_s, QFileDialog::AcceptOpen,
                                         QFileDialog::ExistingFile, u"map"_s,
                                         kMapFilter, {}, {}};
const FileDialogSettings kSaveDialog1 = {u"SaveDialog1"_s, QFileDialog::AcceptSave,
                                         QFileDialog::AnyFile, u"qcf"_s, kConfigFilter, {}, {}};
const FileDialogSettings kCompareDialog1 = {u"CompareDialog1"_s, QFileDialog::AcceptOpen,
                                            QFileDialog::ExistingFile, u"qcf"_s, kConfigFilter, {}, {}};
const FileDialogSettings kOldMapDialog1 = {u"OldMapDialog1"_s, QFileDialog::AcceptOpen,
                                           QFileDialog::ExistingFile, u"map"_s,
                                           kMapFilter, u"Указать прежнюю карту"_s, {}};
const FileDialogSettings kUpdateDialog1 = {u"UpdateDialog1"_s, QFileDialog::AcceptSave,
                                           QFileDialog::AnyFile, u"qcf"_s, kConfigFilter,
                                           u"Обновить конфигурацию"_s, u"Обновить"_s};

// The node of the tree on show a node of its copy was made from; null for one added to the copy.
const ConfigNode *originOf(const CopyOrigins &origins, const ConfigNode *copy)
{
    const auto found = origins.find(copy);
    return found == origins.end() ? nullptr : found->second;
}

// Whether two paths name one file: by its name, or by its identity (a link to it).
bool sameFile(const QString &one, const QString &other)
{
    if (QFileInfo(one).absoluteFilePath() == QFileInfo(other).absoluteFilePath())
        return true;
    const std::optional<FileIdentity> identity = identityOf(one);
    return identity && identity == identityOf(other);
}

} // namespace

void showFailureBox(QWidget *parent, const QString &message)
{
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), message,
                    QMessageBox::Ok, parent);
    // A path or a map line may look like markup; it is shown as written.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool askQuestionBox(QWidget *parent, const QString &question)
{
    QMessageBox box(QMessageBox::Warning, QGuiApplication::applicationDisplayName(), question,
                    QMessageBox::Yes | QMessageBox::Cancel, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Yes;
}

TVSTMainForm::TVSTMainForm(QWidget *parent)
    : QMainWindow(parent),
      m_tree(std::make_unique<ConfigTree>()),
      m_model(std::make_unique<ConfigTreeModel>(*m_tree)),
      m_notesModel(std::make_unique<ConversionNotesModel>()),
      m_changesModel(std::make_unique<ConfigChangesModel>()),
      m_reportFailure(showFailureBox),
      m_runDialog(runModalDialog),
      m_ask(askQuestionBox)
{
    setObjectName(u"VSTMainForm"_s);
    setWindowTitle(u"Конвертор конфигурации Segnetics  в Quarrow  OPC Server"_s);
    setWindowIcon(QIcon(u":/map2qcf-gui.png"_s));
    setFont(mainFormFont());
    QPalette buttonFace = palette();
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);
    setAcceptDrops(true);

    createMenu();
    createClientArea();
    createNotesPanel();
    createChangesPanel();
    createStatusBar();
    placeAtStart();
}

TVSTMainForm::~TVSTMainForm() = default;

void TVSTMainForm::createMenu()
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(u"MainMenu1"_s);
    // Captions carry no "&": Qt would take it for a mnemonic and underline the next letter.
    N1 = MainMenu1->addMenu(u"Файлы"_s);
    N1->setObjectName(u"N1"_s);
    N1->setFont(font()); // a drop-down is a window of its own and inherits no font

    pmiOpenFile = N1->addAction(u"Открыть  файл Segnetics (MAP)"_s, this, &TVSTMainForm::pmiOpenFileClick);
    pmiOpenFile->setObjectName(u"pmiOpenFile"_s);
    pmiSave = N1->addAction(u"Cохранить конфигурацию (QCF)"_s, this, &TVSTMainForm::pmiSaveClick);
    pmiSave->setObjectName(u"pmiSave"_s);
    pmiSave->setVisible(false);
    pmiCompare = N1->addAction(u"Сравнить с конфигурацией (QCF)…"_s, this,
                               &TVSTMainForm::pmiCompareClick);
    pmiCompare->setObjectName(u"pmiCompare"_s);
    pmiCompare->setVisible(false);
    pmiOldMap = N1->addAction(kOldMapCaption, this, &TVSTMainForm::pmiOldMapClick);
    pmiOldMap->setObjectName(u"pmiOldMap"_s);
    pmiOldMap->setVisible(false);
    pmiUpdate = N1->addAction(kUpdateCaption, this, &TVSTMainForm::pmiUpdateClick);
    pmiUpdate->setObjectName(u"pmiUpdate"_s);
    pmiUpdate->setVisible(false);
    N2 = N1->addSeparator();
    N2->setObjectName(u"N2"_s);
    mmiExit = N1->addAction(u"Выход "_s, this, &TVSTMainForm::mmiExitClick);
    mmiExit->setObjectName(u"mmiExit"_s);
    // The same keys on every system (QKeySequence::Quit has none on Windows).
    pmiOpenFile->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    pmiSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    mmiExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void TVSTMainForm::createClientArea()
{
    auto *client = new QWidget(this);
    auto *row = new QHBoxLayout(client);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // A splitter bar with nothing on its left: it shows the resize cursor but resizes nothing.
    Splitter1 = new QWidget(client);
    Splitter1->setObjectName(u"Splitter1"_s);
    Splitter1->setFixedWidth(kSplitterWidth);
    Splitter1->setCursor(Qt::SplitHCursor);
    row->addWidget(Splitter1);

    Panel1 = new QFrame(client);
    Panel1->setObjectName(u"Panel1"_s);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    auto *inside = new QHBoxLayout(Panel1);
    inside->setContentsMargins(0, 0, 0, 0);
    row->addWidget(Panel1, 1);

    tvDesignTime = new ConfigTreeView(Panel1);
    tvDesignTime->setObjectName(u"tvDesignTime"_s);
    // The classic style draws the dotted connecting lines and the boxed expand buttons.
    if (QStyle *lines = QStyleFactory::create(u"Windows"_s)) {
        lines->setParent(tvDesignTime);
        tvDesignTime->setStyle(lines);
    }
    tvDesignTime->setHeaderHidden(true);
    tvDesignTime->setIndentation(kTreeIndent);
    tvDesignTime->setRootIsDecorated(true);
    tvDesignTime->setSortingEnabled(false);
    tvDesignTime->setUniformRowHeights(true); // keeps huge groups cheap to lay out
    // A double click opens the node's properties; the expand buttons and the keyboard expand.
    tvDesignTime->setExpandsOnDoubleClick(false);
    tvDesignTime->setModel(m_model.get());
    connect(tvDesignTime, &QAbstractItemView::activated, this, &TVSTMainForm::showNodeProperties);
    inside->addWidget(tvDesignTime);

    setCentralWidget(client);
}

// A dock at the bottom that only the user closes (its close button); a load with notes shows
// it again.
void TVSTMainForm::createNotesPanel()
{
    dkNotes = new QDockWidget(this);
    dkNotes->setObjectName(u"dkNotes"_s);
    lvNotes = createListPanel(dkNotes, m_notesModel.get(), &TVSTMainForm::revealNoteNode);
    lvNotes->setObjectName(u"lvNotes"_s);
}

// The changes share the bottom with the notes, as a tab beside them when both are shown.
void TVSTMainForm::createChangesPanel()
{
    dkChanges = new QDockWidget(this);
    dkChanges->setObjectName(u"dkChanges"_s);
    lvChanges = createListPanel(dkChanges, m_changesModel.get(), &TVSTMainForm::revealChangeNode);
    lvChanges->setObjectName(u"lvChanges"_s);
    tabifyDockWidget(dkNotes, dkChanges);
}

// A list of lines in a dock at the bottom that only the user closes (its close button); the
// command that fills it shows it again. Selecting a line shows its node (reveal).
QListView *TVSTMainForm::createListPanel(QDockWidget *dock, QAbstractItemModel *model,
                                         void (TVSTMainForm::*reveal)(const QModelIndex &))
{
    dock->setFeatures(QDockWidget::DockWidgetClosable);
    dock->setAllowedAreas(Qt::BottomDockWidgetArea);

    auto *list = new QListView(dock);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are measured a batch at a time while the window stays responsive: 10 000 lines show
    // at once, and the horizontal scroll bar grows to the longest text as they are laid out.
    list->setLayoutMode(QListView::Batched);
    list->setModel(model);
    // A click, Enter, or moving through the lines with the keyboard shows the line's node. The
    // list makes its first row current by itself when it gains the focus with none current
    // (after a new load, say): that change has no row before it and shows nothing.
    connect(list, &QAbstractItemView::clicked, this, reveal);
    connect(list, &QAbstractItemView::activated, this, reveal);
    connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, reveal](const QModelIndex &current, const QModelIndex &previous) {
                if (previous.isValid())
                    (this->*reveal)(current);
            });
    dock->setWidget(list);

    addDockWidget(Qt::BottomDockWidgetArea, dock);
    resizeDocks({dock}, {kNotesPanelHeight}, Qt::Vertical);
    dock->hide();
    return list;
}

void TVSTMainForm::createStatusBar()
{
    StatusBar1 = statusBar();
    StatusBar1->setObjectName(u"StatusBar1"_s);
    m_statusPanel = new ElidedPathLabel(kLoadedPrefix, StatusBar1);
    m_statusPanel->setObjectName(u"StatusBar1Panel"_s);
    StatusBar1->addWidget(m_statusPanel, 1);
}

void TVSTMainForm::placeAtStart()
{
    // The menu bar takes the height the window's layout gives it for its width (Windows' style
    // adds a line below it that its size hint leaves out).
    resize(kClientWidth, kClientHeight + MainMenu1->heightForWidth(kClientWidth));
    if (const QScreen *display = screen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(display->availableGeometry().center());
        move(frame.topLeft());
    }
}

QString TVSTMainForm::statusText() const
{
    return m_statusPanel->text();
}

// The folder of the last map opened or file saved in this run; before any, the program's own
// folder for a portable copy, else the documents folder.
void TVSTMainForm::refreshLastDirectory()
{
    if (!m_usedDirectory.isEmpty()) {
        m_lastDirectory = QDir::toNativeSeparators(m_usedDirectory);
        return;
    }
    const QString program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    const QString programDirectory = lastDirectoryFor(program, QDir::separator());
    m_lastDirectory = QDir::toNativeSeparators(startDirectoryFor(
        programDirectory, isPortableCopy(programDirectory),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), QDir::homePath()));
}

void TVSTMainForm::rememberDirectoryOf(const QString &path)
{
    const QFileInfo file(path);
    if (file.absoluteDir().exists())
        m_usedDirectory = file.absolutePath();
    refreshLastDirectory();
}

bool TVSTMainForm::runCommand(const std::function<void()> &work)
{
    QString failure;
    try {
        WaitCursor wait;
        work();
        return true;
    } catch (...) {
        failure = describeCurrentFailure(); // the wait cursor is gone before the report shows
    }
    m_reportFailure(this, failure);
    return false;
}

// The files are named to the core as the system writes paths (C:\maps\boiler.map on
// Windows), so that its messages name them so; Qt opens them by either separator.
//
// A map that fails to load leaves nothing behind: it is converted into a tree of its own,
// which replaces the one on show only once the load has succeeded. The error box names the
// failing line, so a half-converted tree has nothing to add, and it must never be saved
// under the name of the map shown before.
bool TVSTMainForm::openMapFile(const QString &path)
{
    // However the map comes (menu, drop, the command line), the next dialog starts beside it,
    // also when it fails to load: the user will want to open it again once it is mended.
    rememberDirectoryOf(path);
    const bool loaded = runCommand([&] {
        auto tree = std::make_unique<ConfigTree>();
        ConversionNotes notes;
        LoadMapFile(QDir::toNativeSeparators(path), *tree, &notes);
        showTree(std::move(tree), std::move(notes));
    });
    if (!loaded)
        return false;
    pmiSave->setVisible(true);
    pmiCompare->setVisible(true);
    m_mapPath = path;
    m_statusPanel->setPath(QDir::toNativeSeparators(path));
    return true;
}

// The views switch to the new tree and its notes in one model reset each; the old tree is
// released after them, when nothing refers to its nodes any more (notes point at nodes too).
void TVSTMainForm::showTree(std::unique_ptr<ConfigTree> tree, ConversionNotes notes)
{
    endComparison(); // its rows point at nodes of the tree shown until now
    const qsizetype total = notes.total();
    m_notesModel->setNotes(std::move(notes));
    m_model->setTree(*tree);
    m_tree.swap(tree);
    dkNotes->setWindowTitle(u"Замечания (%1)"_s.arg(total));
    dkNotes->setVisible(total > 0);
    lvNotes->scrollToTop(); // a new list starts at its top, nothing selected
}

// The comparison is of the tree on show with the file: another map leaves it nothing to say.
void TVSTMainForm::endComparison()
{
    m_changesModel->clear();
    dkChanges->hide();
    forgetComparison();
}

// The panel keeps its rows.
void TVSTMainForm::forgetComparison()
{
    m_compared.reset();
    m_comparedPath.clear();
    m_previousMap.reset();
    m_previousMapPath.clear();
    m_previewKept = 0;
    pmiOldMap->setVisible(false);
    pmiUpdate->setVisible(false);
}

// The update of old (three-way with base, if any) is made in copy, a copy of the tree on show,
// which stays the map's conversion; the report's rows point at the nodes on show the copy's
// nodes were made from, and at no node of old, which a later comparison releases.
ConfigUpdateReport TVSTMainForm::updateInCopy(const ConfigTree &old, const ConfigTree *base,
                                              ConfigTree &copy) const
{
    const CopyOrigins origins = CopyConfigTree(*m_tree, copy);
    ConfigUpdateReport report = UpdateConfig(old, copy, base);
    for (ConfigChange &change : report.changes) {
        change.node = originOf(origins, change.node);
        change.oldNode = nullptr;
    }
    for (KeptSetting &kept : report.kept)
        kept.node = originOf(origins, kept.node);
    return report;
}

// The report's lines as `map2qcf --diff --verbose` prints them but for the count, which the
// title carries, then its notes. The list starts at its top with nothing selected and is
// raised over the notes.
void TVSTMainForm::showReport(const QString &title, ConfigUpdateReport report)
{
    QStringList notes;
    if (const QString untold = droppedUntoldText(report, u"«"_s + kOldMapCaption + u"»"_s); !untold.isEmpty())
        notes.append(untold);
    for (const QString &element : report.keptWithoutLines)
        notes.append(u"замечание: "_s + keptWithoutLinesNote(element));
    m_changesModel->setRows(std::move(report.changes), std::move(report.kept), std::move(notes));
    dkChanges->setWindowTitle(title);
    const bool opening = dkChanges->isHidden();
    dkChanges->show();
    dkChanges->raise();
    // The list is what the user reads now: it opens taller than the notes' few lines, at
    // the height the user dragged it to afterwards.
    if (opening)
        resizeDocks({dkChanges}, {qMax(kNotesPanelHeight, height() * 2 / 5)}, Qt::Vertical);
    lvChanges->scrollToTop();
}

// "Сравнение с plant.qcf (прежняя карта plant-2023.map): изменений: …, сохранено: …".
QString TVSTMainForm::comparisonTitle(const ConfigUpdateReport &report) const
{
    QString title = u"Сравнение с "_s + QFileInfo(m_comparedPath).fileName();
    if (m_previousMap)
        title += u" (прежняя карта %1)"_s.arg(QFileInfo(m_previousMapPath).fileName());
    return title + u": "_s + updateCountText(report);
}

// The previous map belongs to the file it made: a comparison with another file drops it.
bool TVSTMainForm::compareWithConfig(const QString &path)
{
    const bool compared = runCommand([&] {
        auto old = std::make_unique<ConfigTree>();
        ReadConfigFile(QDir::toNativeSeparators(path), *old);
        const bool sameCompared = m_compared && sameFile(path, m_comparedPath);
        ConfigTree copy;
        ConfigUpdateReport report =
            updateInCopy(*old, sameCompared ? m_previousMap.get() : nullptr, copy);
        if (!sameCompared) {
            m_previousMap.reset();
            m_previousMapPath.clear();
        }
        m_compared = std::move(old);
        m_comparedPath = path;
        m_previewKept = qsizetype(report.kept.size());
        const QString title = comparisonTitle(report);
        showReport(title, std::move(report));
    });
    if (compared) {
        pmiOldMap->setVisible(true);
        pmiUpdate->setVisible(true);
    }
    return compared;
}

// The previous map's own notes are about that map, not the one on show: they are not kept.
bool TVSTMainForm::setPreviousMap(const QString &path)
{
    return runCommand([&] {
        if (!m_compared)
            throw Error(kCompareFirst);
        auto base = std::make_unique<ConfigTree>();
        LoadMapFile(QDir::toNativeSeparators(path), *base, nullptr);
        ConfigTree copy;
        ConfigUpdateReport report = updateInCopy(*m_compared, base.get(), copy);
        m_previousMap = std::move(base);
        m_previousMapPath = path;
        m_previewKept = qsizetype(report.kept.size());
        const QString title = comparisonTitle(report);
        showReport(title, std::move(report));
    });
}

// The same rule as the command's: the maps are what the update is made from, and neither may
// be lost to it by any name (a link to either included). The compared file may be replaced:
// its bytes are kept beside it.
void TVSTMainForm::refuseUpdateOutput(const QString &path) const
{
    const std::optional<FileIdentity> output = identityOf(path);
    if (!output)
        return;
    const QString shown = QDir::toNativeSeparators(path);
    if (output == identityOf(m_mapPath))
        throw Error(u"Файл конфигурации совпадает с файлом карты: \"%1\""_s.arg(shown));
    if (m_previousMap && output == identityOf(m_previousMapPath))
        throw Error(u"Файл конфигурации совпадает с прежней картой: \"%1\""_s.arg(shown));
}

bool TVSTMainForm::updateConfig(const QString &path)
{
    QString backup;
    const bool updated = runCommand([&] {
        if (!m_compared)
            throw Error(kCompareFirst);
        refuseUpdateOutput(path);
        ConfigTree copy;
        ConfigUpdateReport report = updateInCopy(*m_compared, m_previousMap.get(), copy);
        backup = SaveUpdatedConfig(copy, QDir::toNativeSeparators(path),
                                   QDir::toNativeSeparators(m_comparedPath));
        // The backup before the counts: a title cut at the panel's edge keeps it.
        QString title = u"Обновление "_s + QFileInfo(path).fileName() + u" записано"_s;
        if (!backup.isEmpty())
            title += u" (прежний файл - %1)"_s.arg(QFileInfo(backup).fileName());
        title += u": "_s + updateCountText(report);
        showReport(title, std::move(report));
    });
    if (!updated)
        return false;
    rememberDirectoryOf(path);
    if (!backup.isEmpty())
        followUpdatedFile();
    return true;
}

// The compared file is now the update just written, made from the map on show: the comparison
// goes on with it, its previous map the map on show, so that a new comparison or update starts
// from what the file now holds (a further update writes the same). The panel keeps the
// update's report. When the file cannot be read back the comparison ends, reported.
void TVSTMainForm::followUpdatedFile()
{
    const bool followed = runCommand([&] {
        auto written = std::make_unique<ConfigTree>();
        ReadConfigFile(QDir::toNativeSeparators(m_comparedPath), *written);
        auto base = std::make_unique<ConfigTree>();
        CopyConfigTree(*m_tree, *base);
        ConfigTree copy;
        const ConfigUpdateReport report = updateInCopy(*written, base.get(), copy);
        m_compared = std::move(written);
        m_previousMap = std::move(base);
        m_previousMapPath = m_mapPath;
        m_previewKept = qsizetype(report.kept.size());
    });
    if (!followed)
        forgetComparison();
}

const ConversionNotes &TVSTMainForm::notes() const
{
    return m_notesModel->notes();
}

bool TVSTMainForm::saveConfig(const QString &path)
{
    if (!plainSaveConfirmed(path))
        return false;
    if (!runCommand([&] { SaveConfigDocument(*m_tree, QDir::toNativeSeparators(path)); }))
        return false;
    rememberDirectoryOf(path);
    return true;
}

// A plain save over the compared file would lose what an update of it keeps: the user is
// asked first. Any other file, or a comparison whose update keeps nothing, asks nothing.
bool TVSTMainForm::plainSaveConfirmed(const QString &path)
{
    if (!m_compared || m_previewKept == 0 || !sameFile(path, m_comparedPath))
        return true;
    return m_ask(this, u"«%1» - конфигурация, с которой сравнивалась карта. Сохранение без "
                       u"обновления заменит её простым преобразованием карты, и настройки, "
                       u"сделанные в сервере (%2), будут потеряны; сохранить их может команда "
                       u"«%3». Заменить файл?"_s
                           .arg(QFileInfo(path).fileName(), QString::number(m_previewKept),
                                kUpdateCaption));
}

// The dialog lives for this one question: a dialog kept from the last command would offer
// the name typed into it then, and its completion pop-up could stay over the window.
// A save dialog proposes proposedFile (its folder and its name) when given, else the map's
// name with .qcf.
QString TVSTMainForm::chooseFile(const FileDialogSettings &settings, const QString &proposedFile)
{
    refreshLastDirectory();
    QFileDialog dialog(this);
    dialog.setObjectName(settings.objectName);
    dialog.setAcceptMode(settings.acceptMode);
    dialog.setFileMode(settings.fileMode);
    dialog.setDefaultSuffix(settings.defaultSuffix);
    dialog.setNameFilter(settings.nameFilter);
    if (!settings.windowTitle.isEmpty())
        dialog.setWindowTitle(settings.windowTitle);
    if (!settings.acceptLabel.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, settings.acceptLabel);
    if (!proposedFile.isEmpty()) {
        const QFileInfo proposed(proposedFile);
        dialog.setDirectory(QDir::toNativeSeparators(proposed.absolutePath()));
        dialog.selectFile(proposed.fileName());
    } else {
        dialog.setDirectory(m_lastDirectory);
        if (settings.acceptMode == QFileDialog::AcceptSave)
            dialog.selectFile(proposedConfigName(m_mapPath));
    }
    dialog.resize(kFileDialogSize);
    showWholeColumns(dialog);
    return m_runDialog(dialog);
}

void TVSTMainForm::pmiOpenFileClick()
{
    const QString path = chooseFile(kOpenDialog1);
    if (!path.isEmpty())
        openMapFile(path);
}

void TVSTMainForm::pmiSaveClick()
{
    const QString path = chooseFile(kSaveDialog1);
    if (!path.isEmpty())
        saveConfig(path);
}

void TVSTMainForm::pmiCompareClick()
{
    const QString path = chooseFile(kCompareDialog1);
    if (!path.isEmpty())
        compareWithConfig(path);
}

void TVSTMainForm::pmiOldMapClick()
{
    const QString path = chooseFile(kOldMapDialog1);
    if (!path.isEmpty())
        setPreviousMap(path);
}

// The update is proposed in place of the compared file, whose bytes it keeps beside it.
void TVSTMainForm::pmiUpdateClick()
{
    const QString path = chooseFile(kUpdateDialog1, m_comparedPath);
    if (!path.isEmpty())
        updateConfig(path);
}

void TVSTMainForm::showNodeProperties(const QModelIndex &index)
{
    if (const ConfigNode *node = ConfigTreeModel::nodeOf(index)) {
        NodePropertiesDialog properties(*node, this);
        properties.exec();
    }
}

void TVSTMainForm::revealNoteNode(const QModelIndex &index)
{
    const ConversionNote *note = m_notesModel->noteAt(index);
    revealNode(note ? note->node : nullptr);
}

void TVSTMainForm::revealChangeNode(const QModelIndex &index)
{
    revealNode(m_changesModel->nodeAt(index));
}

// Expands what is needed to show the node, makes it current and scrolls it into view.
void TVSTMainForm::revealNode(const ConfigNode *target)
{
    const QModelIndex node = m_model->indexOf(target);
    if (!node.isValid())
        return;
    for (QModelIndex above = node.parent(); above.isValid(); above = above.parent())
        tvDesignTime->expand(above);
    tvDesignTime->setCurrentIndex(node);
    tvDesignTime->scrollTo(node);
}

void TVSTMainForm::mmiExitClick()
{
    close();
}

void TVSTMainForm::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedMapFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TVSTMainForm::dropEvent(QDropEvent *event)
{
    const QString path = droppedMapFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // Opened once the drop is over, so the program the file came from does not wait for the
    // load or for an error box.
    QMetaObject::invokeMethod(this, [this, path] { openMapFile(path); }, Qt::QueuedConnection);
}
