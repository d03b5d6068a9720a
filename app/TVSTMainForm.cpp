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
#include "export/OutputRule.h"
#include "export/UpdatedSave.h"
#include "format/FileFormat.h"
#include "import/ConfigReader.h"
#include "import/MapImport.h"
#include "import/PlantImport.h"
#include "model/Errors.h"
#include "platform/FileIdentity.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTabBar>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeView>
#include <QVBoxLayout>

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

const QString kUpdateCaption = u"Обновить конфигурацию (QCF)…"_s;
const QString kOldMapCaption = u"Указать прежнюю карту (MAP)…"_s;
const QString kCompareFirst = u"Сначала сравните карту с конфигурацией"_s;
const QString kProgramName = u"map2qcf"_s;
// The client area at the first start, at 96 DPI (Qt scales logical pixels with the display):
// room for a tree of groups and a panel of about ten lines below it. A smaller screen gets
// nine tenths of its room.
constexpr int kClientWidth = 860;
constexpr int kClientHeight = 640;
constexpr int kSplitterWidth = 5;
constexpr int kTreeIndent = 19;
constexpr int kPanelRows = 10; // the lines a bottom panel opens with
constexpr int kStatusMessageMs = 15000;
// What the window keeps in the user's settings.
const QString kGeometryKey = u"window/geometry"_s;
const QString kPanelHeightKey = u"window/panelHeight"_s;
const QString kLastFolderKey = u"files/lastFolder"_s;
constexpr const char *kRecentMapsKey = "files/recentMaps";
constexpr const char *kRecentConfigsKey = "files/recentConfigs";
// Room for the name, size, type and date columns of a file dialog's detail view.
constexpr QSize kFileDialogSize(900, 540);

// The busy cursor (an arrow, for the Cancel button) for as long as a command works; restored
// on every path, before any message box appears.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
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

QStringList runModalFilesDialog(QFileDialog &dialog)
{
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

// The file dialogs; each command makes its own.
const QString kConfigFilter = u"Velmora config file (*.qcf)"_s;
const QString kMapFilter = u"File map (*.map)"_s;
// The maps chosen together are opened as one plant.
const FileDialogSettings kOpenDialog1 = {u"OpenDialog1"_s, QFileDialog::AcceptOpen,
                                         QFileDialog::ExistingFiles, u"map"_s,
                                         kMapFilter, {}, {}};
const QString kAddMapCaption = u"Добавить контроллер (MAP)…"_s;
const FileDialogSettings kAddMapDialog1 = {u"AddMapDialog1"_s, QFileDialog::AcceptOpen,
                                           QFileDialog::ExistingFiles, u"map"_s, kMapFilter,
                                           u"Добавить контроллер"_s, u"Добавить"_s};
const FileDialogSettings kSaveDialog1 = {u"SaveDialog1"_s, QFileDialog::AcceptSave,
                                         QFileDialog::AnyFile, u"qcf"_s, kConfigFilter, {}, {}};
const FileDialogSettings kCompareDialog1 = {u"CompareDialog1"_s, QFileDialog::AcceptOpen,
                                            QFileDialog::ExistingFile, u"qcf"_s, kConfigFilter, {}, {}};
// A plant's previous maps are chosen together, as its maps are opened.
const FileDialogSettings kOldMapDialog1 = {u"OldMapDialog1"_s, QFileDialog::AcceptOpen,
                                           QFileDialog::ExistingFiles, u"map"_s,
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

// The update of old (three-way with base, if any) is made in copy, a copy of shown (the tree
// on show), which stays the map's conversion; the report's rows point at the nodes on show the
// copy's nodes were made from, and at no node of old, which a later comparison releases.
// Reads shown only: it runs beside the window's painting of it.
ConfigUpdateReport updateInCopy(const ConfigTree &shown, const ConfigTree &old,
                                const ConfigTree *base, ConfigTree &copy)
{
    const CopyOrigins origins = CopyConfigTree(shown, copy);
    ConfigUpdateReport report = UpdateConfig(old, copy, base);
    for (ConfigChange &change : report.changes) {
        change.node = originOf(origins, change.node);
        change.oldNode = nullptr;
    }
    for (KeptSetting &kept : report.kept)
        kept.node = originOf(origins, kept.node);
    return report;
}

// What a comparison made in the background hands to the window.
struct Comparison
{
    std::shared_ptr<ConfigTree> old = std::make_shared<ConfigTree>();
    std::shared_ptr<ConfigTree> base; // the previous map's conversion, when given
    ConfigUpdateReport report;
};

// "Открывается boiler.map…": what the status bar says while a command works on path.
QString activityText(const QString &verb, const QString &path)
{
    return verb + u' ' + QFileInfo(path).fileName() + u'…';
}

// What a load of maps hands to the window.
struct LoadedMaps
{
    std::shared_ptr<ConfigTree> tree = std::make_shared<ConfigTree>();
    ConversionNotes notes;
    QHash<const ConfigNode *, QString> deviceMaps; // of a plant of several maps
};

// Runs load, the load of a plant; its failing map the message names first (its own message
// says what failed, not in which of the maps).
template <typename Load>
void loadPlantNamingMap(Load load)
{
    try {
        load();
    } catch (const PlantMapError &failure) {
        throw Error(u"Карта %1 не загружена:\n%2"_s.arg(failure.map(), describeFailure(failure)));
    }
}

// The plant of the map files, none on a fixed port.
std::vector<PlantMap> plantOf(const QStringList &files)
{
    std::vector<PlantMap> maps;
    maps.reserve(size_t(files.size()));
    for (const QString &file : files)
        maps.push_back({file});
    return maps;
}

// One map is loaded into tree as it always was; several as a plant (loadPlantNamingMap).
// Without loaded, notes are not made.
void loadMaps(const QStringList &files, ConfigTree &tree, LoadedMaps *loaded)
{
    if (files.size() == 1) {
        LoadMapFile(files.front(), tree, loaded ? &loaded->notes : nullptr);
        return;
    }
    std::vector<PlantController> controllers;
    loadPlantNamingMap([&] {
        controllers = LoadPlant(plantOf(files), tree, loaded ? PlantNotes::Keep : PlantNotes::Skip);
    });
    if (!loaded)
        return;
    loaded->notes = PlantNotesInOne(controllers);
    for (const PlantController &controller : controllers)
        loaded->deviceMaps.insert(controller.device, controller.map);
}

// The maps a compared file was made from: of a plant on show (ofPlant) its previous plant, as
// the command's --old-map makes it (LoadPreviousPlant: one map too, its device named after
// it), else the one map as loadMaps loads it.
void loadPreviousMaps(const QStringList &files, ConfigTree &tree, bool ofPlant)
{
    if (!ofPlant) {
        loadMaps(files, tree, nullptr);
        return;
    }
    loadPlantNamingMap([&] { LoadPreviousPlant(plantOf(files), tree); });
}

QStringList nativePaths(const QStringList &paths)
{
    QStringList files;
    for (const QString &path : paths)
        files.append(QDir::toNativeSeparators(path));
    return files;
}

// "Открывается boiler.map…", or for several maps "Открываются карты (3)…".
QString mapsActivityText(const QString &verb, const QString &severalText, const QStringList &paths)
{
    return paths.size() == 1 ? activityText(verb, paths.front()) : severalText.arg(paths.size());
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
      m_tree(std::make_shared<ConfigTree>()),
      m_model(std::make_unique<ConfigTreeModel>(*m_tree)),
      m_notesModel(std::make_unique<ConversionNotesModel>()),
      m_changesModel(std::make_unique<ConfigChangesModel>()),
      m_reportFailure(showFailureBox),
      m_runDialog(runModalDialog),
      m_runFilesDialog(runModalFilesDialog),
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
    createViewAndHelpMenus();
    createStatusBar();
    placeAtStart();
    restoreSettings();
    updateCommands();
}

// Work cancelled but still running is waited for (m_abandoned goes first), while the trees
// it shares are still here.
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
    pmiAddMap = N1->addAction(kAddMapCaption, this, &TVSTMainForm::pmiAddMapClick);
    pmiAddMap->setObjectName(u"pmiAddMap"_s);
    pmiSave = N1->addAction(u"Cохранить конфигурацию (QCF)"_s, this, &TVSTMainForm::pmiSaveClick);
    pmiSave->setObjectName(u"pmiSave"_s);
    pmiSave->setVisible(false);
    pmiCompare = N1->addAction(u"Сравнить с конфигурацией (QCF)…"_s, this,
                               &TVSTMainForm::pmiCompareClick);
    pmiCompare->setObjectName(u"pmiCompare"_s);
    pmiOldMap = N1->addAction(kOldMapCaption, this, &TVSTMainForm::pmiOldMapClick);
    pmiOldMap->setObjectName(u"pmiOldMap"_s);
    pmiUpdate = N1->addAction(kUpdateCaption, this, &TVSTMainForm::pmiUpdateClick);
    pmiUpdate->setObjectName(u"pmiUpdate"_s);
    // Filled afresh each time it opens, so a file gone since shows greyed.
    mnRecent = N1->addMenu(u"Последние файлы"_s);
    mnRecent->setObjectName(u"mnRecent"_s);
    mnRecent->setFont(font());
    connect(mnRecent, &QMenu::aboutToShow, this, &TVSTMainForm::fillRecentMenu);
    N2 = N1->addSeparator();
    N2->setObjectName(u"N2"_s);
    mmiExit = N1->addAction(u"Выход "_s, this, &TVSTMainForm::mmiExitClick);
    mmiExit->setObjectName(u"mmiExit"_s);
    // The same keys on every system (QKeySequence::Quit has none on Windows).
    pmiOpenFile->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    pmiSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    pmiCompare->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    pmiUpdate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    mmiExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

// "Вид" shows or hides the panels that have something to show; "Справка" holds the manual
// and the about box.
void TVSTMainForm::createViewAndHelpMenus()
{
    mnView = MainMenu1->addMenu(u"Вид"_s);
    mnView->setObjectName(u"mnView"_s);
    mnView->setFont(font());
    const auto panelAction = [this](const QString &caption, QDockWidget *dock) {
        QAction *action = mnView->addAction(caption);
        action->setCheckable(true);
        connect(action, &QAction::toggled, dock, &QDockWidget::setVisible);
        connect(dock, &QDockWidget::visibilityChanged, action,
                [action, dock] { action->setChecked(dock->isVisibleTo(dock->parentWidget())); });
        return action;
    };
    actNotesPanel = panelAction(u"Панель замечаний"_s, dkNotes);
    actNotesPanel->setObjectName(u"actNotesPanel"_s);
    actChangesPanel = panelAction(u"Панель сравнения"_s, dkChanges);
    actChangesPanel->setObjectName(u"actChangesPanel"_s);

    mnHelp = MainMenu1->addMenu(u"Справка"_s);
    mnHelp->setObjectName(u"mnHelp"_s);
    mnHelp->setFont(font());
    pmiManual = mnHelp->addAction(u"Руководство"_s, this, &TVSTMainForm::pmiManualClick);
    pmiManual->setObjectName(u"pmiManual"_s);
    pmiManual->setShortcut(QKeySequence(Qt::Key_F1));
    addAction(pmiManual); // F1 wherever the focus is in the window
    pmiAbout = mnHelp->addAction(u"О программе"_s, this, &TVSTMainForm::pmiAboutClick);
    pmiAbout->setObjectName(u"pmiAbout"_s);
}

QMenu *TVSTMainForm::createPopupMenu()
{
    auto *menu = new QMenu(this);
    menu->setFont(font());
    menu->addActions({actNotesPanel, actChangesPanel});
    return menu;
}

// What each command may do now: none while a command works; save and compare with a map on
// show; the previous map and the update after a comparison; a panel's entry once it has
// lines. The save command stays hidden until the first load.
void TVSTMainForm::updateCommands()
{
    const bool idle = !m_busy;
    const bool loaded = !m_mapPaths.isEmpty();
    pmiOpenFile->setEnabled(idle);
    pmiAddMap->setEnabled(idle && loaded);
    pmiSave->setEnabled(idle);
    pmiCompare->setEnabled(idle && loaded);
    pmiOldMap->setEnabled(idle && m_compared != nullptr);
    pmiUpdate->setEnabled(idle && m_compared != nullptr);
    mnRecent->setEnabled(idle && !(m_recentMaps.isEmpty() && m_recentConfigs.isEmpty()));
    mmiExit->setEnabled(idle);
    actNotesPanel->setEnabled(idle && m_notesModel->rowCount() > 0);
    actChangesPanel->setEnabled(idle && m_changesModel->rowCount() > 0);
    pmiManual->setEnabled(idle);
    pmiAbout->setEnabled(idle);
}

// The maps, then the configuration files (compared with the map on show, so only once one is
// shown); a file that is gone shows greyed.
void TVSTMainForm::fillRecentMenu()
{
    mnRecent->clear();
    const auto addEntries = [this](const QStringList &files, bool usable,
                                   const std::function<void(const QString &)> &run) {
        for (const QString &path : files) {
            QAction *entry = mnRecent->addAction(QDir::toNativeSeparators(path));
            const bool exists = QFileInfo::exists(path);
            entry->setEnabled(usable && exists);
            if (!exists)
                entry->setToolTip(u"Файл не найден"_s);
            connect(entry, &QAction::triggered, this, [run, path] { run(path); });
        }
    };
    addEntries(m_recentMaps, true, [this](const QString &path) { openMapFile(path); });
    if (!m_recentMaps.isEmpty() && !m_recentConfigs.isEmpty())
        mnRecent->addSeparator();
    addEntries(m_recentConfigs, !m_mapPaths.isEmpty(),
               [this](const QString &path) { compareWithConfig(path); });
    mnRecent->setToolTipsVisible(true);
}

void TVSTMainForm::addRecentFile(QStringList &list, const char *key, const QString &path)
{
    list = withRecentFile(list, path);
    QSettings().setValue(QLatin1StringView(key), list);
    updateCommands();
}

// The size, place and panel height of the last run, the last folder and the recent files.
// A place off every screen now (a screen unplugged since) is left to Qt, which moves the
// window back onto one.
void TVSTMainForm::restoreSettings()
{
    const QSettings settings;
    restoreGeometry(settings.value(kGeometryKey).toByteArray());
    m_panelHeight = settings.value(kPanelHeightKey).toInt();
    const QString folder = settings.value(kLastFolderKey).toString();
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        m_usedDirectory = folder;
    m_recentMaps = settings.value(QLatin1StringView(kRecentMapsKey)).toStringList();
    m_recentConfigs = settings.value(QLatin1StringView(kRecentConfigsKey)).toStringList();
}

void TVSTMainForm::closeEvent(QCloseEvent *event)
{
    if (m_busy)
        cancelBackground();
    QSettings settings;
    settings.setValue(kGeometryKey, saveGeometry());
    // The height kept is the one resizeDocks gives a panel: with the bar of the tabs when the
    // panels are tabs (Qt makes the bar a child of the window).
    for (const QDockWidget *dock : {dkChanges, dkNotes}) {
        if (dock->isVisible()) {
            m_panelHeight = dock->height();
            for (const QTabBar *tabs : findChildren<QTabBar *>(Qt::FindDirectChildrenOnly)) {
                if (tabs->isVisible())
                    m_panelHeight += tabs->height();
            }
            break;
        }
    }
    if (m_panelHeight > 0)
        settings.setValue(kPanelHeightKey, m_panelHeight);
    QMainWindow::closeEvent(event);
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
    tvDesignTime->setPlaceholderText(
        u"Откройте карту Segnetics (*.map): «Файлы» → «Открыть  файл Segnetics (MAP)» (Ctrl+O) "
        u"или перетащите файл карты в это окно."_s);
    // An empty tree takes no focus: Tab would stop on it with nothing to show it.
    tvDesignTime->setFocusPolicy(Qt::NoFocus);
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

// The changes share the bottom with the notes, as a tab beside them when both are shown. The
// tab keeps a short caption; the comparison's whole title is a line above the list.
void TVSTMainForm::createChangesPanel()
{
    dkChanges = new QDockWidget(this);
    dkChanges->setObjectName(u"dkChanges"_s);
    lvChanges = createListPanel(dkChanges, m_changesModel.get(), &TVSTMainForm::revealChangeNode);
    lvChanges->setObjectName(u"lvChanges"_s);
    auto *panel = new QWidget(dkChanges);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    lbChangesTitle = new QLabel(panel);
    lbChangesTitle->setObjectName(u"lbChangesTitle"_s);
    lbChangesTitle->setTextFormat(Qt::PlainText); // file names may look like markup
    lbChangesTitle->setWordWrap(true);
    lbChangesTitle->setContentsMargins(4, 2, 4, 0);
    column->addWidget(lbChangesTitle);
    column->addWidget(lvChanges, 1);
    dkChanges->setWidget(panel);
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
    dock->hide();
    return list;
}

// A panel opens at the height the user left it at, else tall enough for about ten lines; one
// already open keeps its height.
void TVSTMainForm::showPanel(QDockWidget *dock)
{
    const bool opening = dock->isHidden();
    dock->show();
    dock->raise();
    if (!opening)
        return;
    const int rows = kPanelRows * (fontMetrics().height() + 4) + 2 * fontMetrics().height() + 16;
    const int height = qMin(m_panelHeight > 0 ? m_panelHeight : rows, this->height() * 2 / 3);
    resizeDocks({dock}, {height}, Qt::Vertical);
}

void TVSTMainForm::createStatusBar()
{
    StatusBar1 = statusBar();
    StatusBar1->setObjectName(u"StatusBar1"_s);
    m_statusPanel = new ElidedPathLabel(loadedMapsPrefix({}), StatusBar1);
    m_statusPanel->setObjectName(u"StatusBar1Panel"_s);
    StatusBar1->addWidget(m_statusPanel, 1);

    // Shown while a command works: a progress bar that only says so (the core reports no
    // steps) and, where the command may stop, Cancel (Escape). The button takes no focus, so
    // an Enter meant for the tree cannot press it.
    pbBusy = new QProgressBar(StatusBar1);
    pbBusy->setObjectName(u"pbBusy"_s);
    pbBusy->setRange(0, 0);
    pbBusy->setMaximumWidth(160);
    pbBusy->setMaximumHeight(fontMetrics().height() + 2);
    pbBusy->hide();
    StatusBar1->addPermanentWidget(pbBusy);
    btCancel = new QPushButton(u"Отмена"_s, StatusBar1);
    btCancel->setObjectName(u"btCancel"_s);
    btCancel->setFocusPolicy(Qt::NoFocus);
    btCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    btCancel->hide();
    connect(btCancel, &QPushButton::clicked, this, &TVSTMainForm::cancelBackground);
    StatusBar1->addPermanentWidget(btCancel);
}

void TVSTMainForm::placeAtStart()
{
    QSize client(kClientWidth, kClientHeight);
    if (const QScreen *display = screen())
        client = client.boundedTo(display->availableGeometry().size() * 9 / 10);
    // The menu bar takes the height the window's layout gives it for its width (Windows' style
    // adds a line below it that its size hint leaves out).
    resize(client.width(), client.height() + MainMenu1->heightForWidth(client.width()));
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

QString TVSTMainForm::statusMessage() const
{
    return StatusBar1->currentMessage();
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
    if (file.absoluteDir().exists()) {
        m_usedDirectory = file.absolutePath();
        QSettings().setValue(kLastFolderKey, m_usedDirectory);
    }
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

// The work gets its own thread (std::async; in place when none can be started) and the
// window waits for it in an event loop of its own, as a modal dialog does: it repaints and
// answers Cancel, while its menus, tree and panels are disabled, so that what is typed or
// clicked meanwhile is dropped rather than queued for afterwards. The work must own what it
// uses (shared pointers, copies): after a Cancel it runs on to its end unseen, and the window
// waits for it only when it goes.
bool TVSTMainForm::runInBackground(const QString &activity, std::function<void()> work,
                                   bool cancellable)
{
    const quint64 task = ++m_task;
    // Shared, so that it is still at hand when no thread can be started.
    const auto shared = std::make_shared<std::function<void()>>(std::move(work));
    std::future<void> done;
    try {
        done = std::async(std::launch::async, [this, task, shared] {
            // Posted to the GUI thread, which drops it if the window is gone by then.
            const auto ended = qScopeGuard([this, task] {
                QMetaObject::invokeMethod(this, [this, task] { backgroundEnded(task); },
                                          Qt::QueuedConnection);
            });
            (*shared)();
        });
    } catch (const std::system_error &) {
        (*shared)();
        return true;
    }
    QEventLoop loop;
    m_waitLoop = &loop;
    m_cancelled = false;
    setBusy(true, activity, cancellable);
    loop.exec();
    m_waitLoop = nullptr;
    setBusy(false);
    std::erase_if(m_abandoned, [](const std::future<void> &running) {
        return running.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    if (m_cancelled) {
        m_abandoned.push_back(std::move(done));
        return false;
    }
    done.get(); // the work's failure, if any, is the command's
    return true;
}

void TVSTMainForm::backgroundEnded(quint64 task)
{
    if (task == m_task && m_waitLoop)
        m_waitLoop->quit();
}

void TVSTMainForm::cancelBackground()
{
    if (!m_waitLoop || !m_cancellable)
        return;
    m_cancelled = true;
    m_waitLoop->quit();
}

// While busy the window takes no input but Cancel; the focus comes back where it was.
void TVSTMainForm::setBusy(bool busy, const QString &activity, bool cancellable)
{
    m_busy = busy;
    m_cancellable = busy && cancellable;
    if (busy)
        m_focusBefore = QApplication::focusWidget();
    for (QWidget *part : std::initializer_list<QWidget *>{MainMenu1, centralWidget(), dkNotes, dkChanges})
        part->setEnabled(!busy);
    pbBusy->setVisible(busy);
    btCancel->setVisible(m_cancellable);
    if (busy)
        StatusBar1->showMessage(activity);
    else
        StatusBar1->clearMessage();
    updateCommands();
    if (!busy && m_focusBefore)
        m_focusBefore->setFocus();
}

// The files are named to the core as the system writes paths (C:\maps\boiler.map on
// Windows), so that its messages name them so; Qt opens them by either separator.
//
// A map that fails to load leaves nothing behind: it is converted into a tree of its own,
// which replaces the one on show only once the load has succeeded. The error box names the
// failing line, so a half-converted tree has nothing to add, and it must never be saved
// under the name of the map shown before. So it is for the maps of a plant.
bool TVSTMainForm::openMapFile(const QString &path)
{
    return openMapFiles({path});
}

bool TVSTMainForm::openMapFiles(const QStringList &paths)
{
    if (m_busy || paths.isEmpty())
        return false;
    // However the map comes (menu, drop, the command line), the next dialog starts beside it,
    // also when it fails to load: the user will want to open it again once it is mended. A
    // cancelled load leaves the folder as it was.
    const QString usedBefore = m_usedDirectory;
    const QString lastBefore = m_lastDirectory;
    rememberDirectoryOf(paths.back());
    auto loaded = std::make_shared<LoadedMaps>();
    bool shown = false;
    const bool ran = runCommand([&] {
        const QString activity =
            mapsActivityText(u"Открывается"_s, u"Открываются карты (%1)…"_s, paths);
        if (!runInBackground(activity, [loaded, files = nativePaths(paths)] {
                loadMaps(files, *loaded->tree, loaded.get());
            })) {
            m_usedDirectory = usedBefore;
            m_lastDirectory = lastBefore;
            QSettings().setValue(kLastFolderKey, usedBefore);
            return;
        }
        showTree(std::move(loaded->tree), std::move(loaded->notes), std::move(loaded->deviceMaps));
        shown = true;
    });
    if (!ran || !shown)
        return false;
    pmiSave->setVisible(true);
    m_mapPaths = paths;
    showMapNames();
    updateCommands(); // compare and add a controller, now that maps are on show
    // A recent entry opens one file: it would show one map of a plant, not the plant.
    if (paths.size() == 1)
        addRecentFile(m_recentMaps, kRecentMapsKey, paths.front());
    return true;
}

bool TVSTMainForm::addControllers(const QStringList &paths)
{
    if (m_mapPaths.isEmpty())
        return false;
    return openMapFiles(m_mapPaths + paths);
}

// The status bar and the title name the map on show, or the plant's maps by their count and
// the first.
void TVSTMainForm::showMapNames()
{
    const QStringList files = nativePaths(m_mapPaths);
    m_statusPanel->setPath(loadedMapsPrefix(files), files.front(), loadedMapsToolTip(files));
    setWindowTitle(loadedMapsTitle(files) + u" — "_s + kProgramName);
}

// The views switch to the new tree and its notes in one model reset each; the old tree is
// released after them, when nothing refers to its nodes any more (notes point at nodes too).
void TVSTMainForm::showTree(std::shared_ptr<ConfigTree> tree, ConversionNotes notes,
                            QHash<const ConfigNode *, QString> deviceMaps)
{
    endComparison(); // its rows point at nodes of the tree shown until now
    const qsizetype total = notes.total();
    m_notesModel->setNotes(std::move(notes));
    m_model->setTree(*tree, std::move(deviceMaps));
    m_tree.swap(tree);
    dkNotes->setWindowTitle(u"Замечания (%1)"_s.arg(total));
    if (total > 0)
        showPanel(dkNotes);
    else
        dkNotes->hide();
    lvNotes->scrollToTop(); // a new list starts at its top, nothing selected
    expandDownToGroups();
    tvDesignTime->setFocusPolicy(Qt::StrongFocus);
    tvDesignTime->setCurrentIndex(m_model->index(0, 0));
    tvDesignTime->setFocus();
}

// The server, the bus and the device are expanded, so the groups show; no group is (a group
// may hold a million tags).
void TVSTMainForm::expandDownToGroups()
{
    const auto expandAbove = [this](const auto &self, const QModelIndex &parent) -> void {
        for (int row = 0; row < m_model->rowCount(parent); ++row) {
            const QModelIndex index = m_model->index(row, 0, parent);
            const ConfigNode *node = ConfigTreeModel::nodeOf(index);
            const std::optional<FileFormat::NodeKind> kind = kindOf(*node);
            if (kind == FileFormat::NodeKind::Group || kind == FileFormat::NodeKind::Teg
                || node->childCount() == 0)
                continue;
            tvDesignTime->expand(index);
            self(self, index);
        }
    };
    expandAbove(expandAbove, QModelIndex());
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
    m_previousMapPaths.clear();
    m_previewKept = 0;
    updateCommands();
}

// The report's lines as `map2qcf --diff --verbose` prints them but for the count, which the
// title carries, then its notes; "Различий нет" when it has none of them. The list starts at
// its top with nothing selected and is raised over the notes. The tab says only what the
// panel holds (caption); the title is the line above the list.
void TVSTMainForm::showReport(const QString &caption, const QString &title,
                              ConfigUpdateReport report)
{
    QStringList notes;
    if (const QString untold = droppedUntoldText(report, u"«"_s + kOldMapCaption + u"»"_s); !untold.isEmpty())
        notes.append(untold);
    for (const QString &element : report.keptWithoutLines)
        notes.append(u"замечание: "_s + keptWithoutLinesNote(element));
    if (report.changes.empty() && report.kept.empty() && notes.isEmpty())
        notes.append(u"Различий нет"_s);
    m_changesModel->setRows(std::move(report.changes), std::move(report.kept), std::move(notes));
    dkChanges->setWindowTitle(caption);
    lbChangesTitle->setText(title);
    showPanel(dkChanges);
    lvChanges->scrollToTop();
    updateCommands();
}

namespace {

// " (прежняя карта plant-2023.map)", or for a plant " (прежние карты: boiler.map, pumps.map)".
QString previousMapsText(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths)
        names.append(QFileInfo(path).fileName());
    if (names.size() == 1)
        return u" (прежняя карта %1)"_s.arg(names.front());
    return u" (прежние карты: %1)"_s.arg(names.join(u", "_s));
}

} // namespace

// "Сравнение с plant.qcf (прежняя карта plant-2023.map): изменений: …, сохранено: …".
QString TVSTMainForm::comparisonTitle(const ConfigUpdateReport &report) const
{
    QString title = u"Сравнение с "_s + QFileInfo(m_comparedPath).fileName();
    if (m_previousMap)
        title += previousMapsText(m_previousMapPaths);
    return title + u": "_s + updateCountText(report);
}

// The previous map belongs to the file it made: a comparison with another file drops it.
bool TVSTMainForm::compareWithConfig(const QString &path)
{
    if (m_busy)
        return false;
    bool shown = false;
    const bool ran = runCommand([&] {
        const bool sameCompared = m_compared && sameFile(path, m_comparedPath);
        auto comparison = std::make_shared<Comparison>();
        std::shared_ptr<const ConfigTree> base = sameCompared ? m_previousMap : nullptr;
        const QString file = QDir::toNativeSeparators(path);
        if (!runInBackground(activityText(u"Сравнивается с"_s, path),
                             [comparison, shownTree = m_tree, base, file] {
                                 ReadConfigFile(file, *comparison->old);
                                 ConfigTree copy;
                                 comparison->report = updateInCopy(*shownTree, *comparison->old,
                                                                   base.get(), copy);
                             }))
            return;
        if (!sameCompared) {
            m_previousMap.reset();
            m_previousMapPaths.clear();
        }
        m_compared = std::move(comparison->old);
        m_comparedPath = path;
        m_previewKept = qsizetype(comparison->report.kept.size());
        const QString title = comparisonTitle(comparison->report);
        showReport(u"Сравнение"_s, title, std::move(comparison->report));
        shown = true;
    });
    if (!ran || !shown)
        return false;
    addRecentFile(m_recentConfigs, kRecentConfigsKey, path);
    return true;
}

bool TVSTMainForm::setPreviousMap(const QString &path)
{
    return setPreviousMaps({path});
}

// The previous map's own notes are about that map, not the one on show: they are not kept.
bool TVSTMainForm::setPreviousMaps(const QStringList &paths)
{
    if (m_busy || paths.isEmpty())
        return false;
    bool shown = false;
    const bool ran = runCommand([&] {
        if (!m_compared)
            throw Error(kCompareFirst);
        auto comparison = std::make_shared<Comparison>();
        comparison->base = std::make_shared<ConfigTree>();
        const QString activity = mapsActivityText(u"Преобразуется прежняя карта"_s,
                                                  u"Преобразуются прежние карты (%1)…"_s, paths);
        if (!runInBackground(activity,
                             [comparison, shownTree = m_tree, old = m_compared,
                              files = nativePaths(paths), ofPlant = m_mapPaths.size() > 1] {
                                 loadPreviousMaps(files, *comparison->base, ofPlant);
                                 ConfigTree copy;
                                 comparison->report = updateInCopy(*shownTree, *old,
                                                                   comparison->base.get(), copy);
                             }))
            return;
        m_previousMap = std::move(comparison->base);
        m_previousMapPaths = paths;
        m_previewKept = qsizetype(comparison->report.kept.size());
        const QString title = comparisonTitle(comparison->report);
        showReport(u"Сравнение"_s, title, std::move(comparison->report));
        shown = true;
    });
    return ran && shown;
}

// The maps are what the update is made from (every map of a plant on show, the previous map),
// and none may be lost to it by any name (a link to one included). The compared file may be
// replaced: its bytes are kept beside it.
void TVSTMainForm::refuseUpdateOutput(const QString &path) const
{
    OutputRule rule;
    for (const QString &previous : std::as_const(m_previousMapPaths))
        rule.addInput(OutputRule::Input::PreviousMap, previous);
    for (qsizetype i = 1; i < m_mapPaths.size(); ++i)
        rule.addInput(OutputRule::Input::Map, m_mapPaths[i]);
    rule.setOldConfig(QDir::toNativeSeparators(m_comparedPath));
    rule.check(path, QDir::toNativeSeparators(path), identityOf(m_mapPaths.value(0)));
}

// The update is made in the background, where it may be cancelled, then written, which may
// not: a file half replaced is never left, and a Cancel after the write began could not
// take it back.
bool TVSTMainForm::updateConfig(const QString &path)
{
    if (m_busy)
        return false;
    QString backup;
    bool written = false;
    const bool ran = runCommand([&] {
        if (!m_compared)
            throw Error(kCompareFirst);
        refuseUpdateOutput(path);
        struct Update
        {
            ConfigTree copy;
            ConfigUpdateReport report;
            QString backup;
        };
        auto update = std::make_shared<Update>();
        if (!runInBackground(activityText(u"Готовится обновление"_s, path),
                             [update, shownTree = m_tree, old = m_compared, base = m_previousMap] {
                                 update->report =
                                     updateInCopy(*shownTree, *old, base.get(), update->copy);
                             }))
            return;
        runInBackground(activityText(u"Записывается"_s, path),
                        [update, file = QDir::toNativeSeparators(path),
                         compared = QDir::toNativeSeparators(m_comparedPath)] {
                            update->backup = SaveUpdatedConfig(update->copy, file, compared);
                        },
                        false);
        written = true;
        backup = update->backup;
        // The backup before the counts: a title cut at the panel's edge keeps it.
        QString title = u"Обновление "_s + QFileInfo(path).fileName() + u" записано"_s;
        if (!backup.isEmpty())
            title += u" (прежний файл - %1)"_s.arg(QFileInfo(backup).fileName());
        title += u": "_s + updateCountText(update->report);
        showReport(u"Обновление"_s, title, std::move(update->report));
    });
    if (!ran || !written)
        return false;
    rememberDirectoryOf(path);
    QString said = u"Обновление записано: "_s + QDir::toNativeSeparators(path);
    if (!backup.isEmpty())
        said += u" (прежний файл - %1)"_s.arg(QDir::toNativeSeparators(backup));
    StatusBar1->showMessage(said, kStatusMessageMs);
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
    auto comparison = std::make_shared<Comparison>();
    comparison->base = std::make_shared<ConfigTree>();
    const bool followed = runCommand([&] {
        runInBackground(activityText(u"Читается"_s, m_comparedPath),
                        [comparison, shownTree = m_tree,
                         file = QDir::toNativeSeparators(m_comparedPath)] {
                            ReadConfigFile(file, *comparison->old);
                            CopyConfigTree(*shownTree, *comparison->base);
                            ConfigTree copy;
                            comparison->report = updateInCopy(*shownTree, *comparison->old,
                                                              comparison->base.get(), copy);
                        },
                        false);
    });
    if (!followed) {
        forgetComparison();
        return;
    }
    m_compared = std::move(comparison->old);
    m_previousMap = std::move(comparison->base);
    m_previousMapPaths = m_mapPaths;
    m_previewKept = qsizetype(comparison->report.kept.size());
}

const ConversionNotes &TVSTMainForm::notes() const
{
    return m_notesModel->notes();
}

// A save is not cancelled: its file is replaced whole or not at all, once it has begun.
bool TVSTMainForm::saveConfig(const QString &path)
{
    if (m_busy || !plainSaveConfirmed(path))
        return false;
    if (!runCommand([&] {
            runInBackground(activityText(u"Записывается"_s, path),
                            [shownTree = m_tree, file = QDir::toNativeSeparators(path)] {
                                SaveConfigDocument(*shownTree, file);
                            },
                            false);
        }))
        return false;
    rememberDirectoryOf(path);
    StatusBar1->showMessage(u"Конфигурация записана: "_s + QDir::toNativeSeparators(path),
                            kStatusMessageMs);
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
void TVSTMainForm::setUpDialog(QFileDialog &dialog, const FileDialogSettings &settings,
                               const QString &proposedFile)
{
    refreshLastDirectory();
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
            dialog.selectFile(proposedConfigName(m_mapPaths.value(0)));
    }
    dialog.resize(kFileDialogSize);
    showWholeColumns(dialog);
}

QString TVSTMainForm::chooseFile(const FileDialogSettings &settings, const QString &proposedFile)
{
    QFileDialog dialog(this);
    setUpDialog(dialog, settings, proposedFile);
    return m_runDialog(dialog);
}

QStringList TVSTMainForm::chooseFiles(const FileDialogSettings &settings)
{
    QFileDialog dialog(this);
    setUpDialog(dialog, settings, {});
    return m_runFilesDialog(dialog);
}

void TVSTMainForm::setDialogRunner(DialogRunner runner)
{
    m_runFilesDialog = [runner](QFileDialog &dialog) {
        const QString path = runner(dialog);
        return path.isEmpty() ? QStringList() : QStringList{path};
    };
    m_runDialog = std::move(runner);
}

void TVSTMainForm::pmiOpenFileClick()
{
    const QStringList paths = chooseFiles(kOpenDialog1);
    if (!paths.isEmpty())
        openMapFiles(paths);
}

void TVSTMainForm::pmiAddMapClick()
{
    const QStringList paths = chooseFiles(kAddMapDialog1);
    if (!paths.isEmpty())
        addControllers(paths);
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
    const QStringList paths = chooseFiles(kOldMapDialog1);
    if (!paths.isEmpty())
        setPreviousMaps(paths);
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

// A map is opened; a configuration file, with a map on show, is compared with it. Nothing is
// taken while a command works.
void TVSTMainForm::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_busy)
        return;
    if (!droppedMapFile(event->mimeData()).isEmpty()
        || (!m_mapPaths.isEmpty() && !droppedFile(event->mimeData(), u"qcf"_s).isEmpty()))
        event->acceptProposedAction();
}

void TVSTMainForm::dropEvent(QDropEvent *event)
{
    if (m_busy)
        return;
    // Run once the drop is over, so the program the file came from does not wait for the
    // load or for an error box. Several maps dropped together open as one plant.
    if (const QStringList maps = droppedMapFiles(event->mimeData()); !maps.isEmpty()) {
        event->acceptProposedAction();
        QMetaObject::invokeMethod(this, [this, maps] { openMapFiles(maps); }, Qt::QueuedConnection);
        return;
    }
    const QString config = droppedFile(event->mimeData(), u"qcf"_s);
    if (config.isEmpty() || m_mapPaths.isEmpty())
        return;
    event->acceptProposedAction();
    QMetaObject::invokeMethod(this, [this, config] { compareWithConfig(config); },
                              Qt::QueuedConnection);
}

namespace {

// The manual is Markdown: shown as such where Qt was built with its Markdown reader (a Qt built
// without it, as the Windows build's may be, shows the text as it stands, which reads as well).
void showManualText(QTextDocument &document, const QString &markdown)
{
#if QT_CONFIG(textmarkdownreader)
    // The README writes placeholders such as <node> as text: no HTML inside.
    document.setMarkdown(markdown, QTextDocument::MarkdownFeatures(
                                       QTextDocument::MarkdownDialectGitHub
                                       | QTextDocument::MarkdownNoHTML));
#else
    document.setPlainText(markdown);
#endif
}

} // namespace

// The manual is the usage part of the README, in Markdown (showManualText).
void TVSTMainForm::pmiManualClick()
{
    const QString manual = manualPath(QCoreApplication::applicationDirPath());
    QFile file(manual);
    if (manual.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        m_reportFailure(this, u"Руководство не найдено: файл %1 должен лежать рядом с "
                              u"программой или в /usr/share/map2qcf."_s.arg(kManualFileName));
        return;
    }
    QDialog window(this);
    window.setObjectName(u"ManualWindow"_s);
    window.setWindowTitle(u"Руководство - map2qcf"_s);
    auto *text = new QTextBrowser(&window);
    text->setOpenExternalLinks(true);
    text->setSearchPaths({QFileInfo(manual).absolutePath()});
    showManualText(*text->document(), QString::fromUtf8(file.readAll()));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &window);
    buttons->button(QDialogButtonBox::Close)->setText(u"Закрыть"_s);
    connect(buttons, &QDialogButtonBox::rejected, &window, &QDialog::reject);
    auto *column = new QVBoxLayout(&window);
    column->addWidget(text);
    column->addWidget(buttons);
    window.resize(size() * 9 / 10);
    window.exec();
}

void TVSTMainForm::pmiAboutClick()
{
    QMessageBox box(QMessageBox::Information, u"О программе"_s,
                    aboutText(QCoreApplication::applicationVersion(),
                              manualPath(QCoreApplication::applicationDirPath())),
                    QMessageBox::Ok, this);
    box.setObjectName(u"AboutBox"_s);
    box.setTextFormat(Qt::PlainText);
    box.setIconPixmap(windowIcon().pixmap(64, 64));
    box.exec();
}
