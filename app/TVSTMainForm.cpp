#include "app/TVSTMainForm.h"

#include "app/ConfigTreeModel.h"
#include "app/ConfigTreeView.h"
#include "app/ConversionNotesModel.h"
#include "app/ElidedPathLabel.h"
#include "app/MainFormRules.h"
#include "app/NodePropertiesDialog.h"
#include "export/ConfigWriter.h"
#include "import/MapImport.h"
#include "model/Errors.h"

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyleFactory>

using namespace Qt::Literals::StringLiterals;

// What a file dialog is set up with.
struct FileDialogSettings
{
    QString objectName;
    QFileDialog::AcceptMode acceptMode;
    QFileDialog::FileMode fileMode;
    QString defaultSuffix;
    QString nameFilter;
};

namespace {

const QString kLoadedPrefix = u"Загружен файл: "_s;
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

QString runModalDialog(QFileDialog &dialog)
{
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

// The two file dialogs; each command makes its own.
const FileDialogSettings kOpenDialog1 = {u"OpenDialog1"_s, QFileDialog::AcceptOpen,
                                         QFileDialog::ExistingFile, u"map"_s,
                                         u"File map (*.map)"_s};
const FileDialogSettings kSaveDialog1 = {u"SaveDialog1"_s, QFileDialog::AcceptSave,
                                         QFileDialog::AnyFile, u"qcf"_s,
                                         u"Velmora config file (*.qcf)"_s};

} // namespace

void showFailureBox(QWidget *parent, const QString &message)
{
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), message,
                    QMessageBox::Ok, parent);
    // A path or a map line may look like markup; it is shown as written.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

TVSTMainForm::TVSTMainForm(QWidget *parent)
    : QMainWindow(parent),
      m_tree(std::make_unique<ConfigTree>()),
      m_model(std::make_unique<ConfigTreeModel>(*m_tree)),
      m_notesModel(std::make_unique<ConversionNotesModel>()),
      m_reportFailure(showFailureBox),
      m_runDialog(runModalDialog)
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
    dkNotes->setFeatures(QDockWidget::DockWidgetClosable);
    dkNotes->setAllowedAreas(Qt::BottomDockWidgetArea);

    lvNotes = new QListView(dkNotes);
    lvNotes->setObjectName(u"lvNotes"_s);
    lvNotes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are measured a batch at a time while the window stays responsive: 10 000 notes show
    // at once, and the horizontal scroll bar grows to the longest text as they are laid out.
    lvNotes->setLayoutMode(QListView::Batched);
    lvNotes->setModel(m_notesModel.get());
    // A click, Enter, or moving through the notes with the keyboard shows the note's node. The
    // list makes its first row current by itself when it gains the focus with none current
    // (after a new load, say): that change has no row before it and shows nothing.
    connect(lvNotes, &QAbstractItemView::clicked, this, &TVSTMainForm::revealNoteNode);
    connect(lvNotes, &QAbstractItemView::activated, this, &TVSTMainForm::revealNoteNode);
    connect(lvNotes->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                if (previous.isValid())
                    revealNoteNode(current);
            });
    dkNotes->setWidget(lvNotes);

    addDockWidget(Qt::BottomDockWidgetArea, dkNotes);
    resizeDocks({dkNotes}, {kNotesPanelHeight}, Qt::Vertical);
    dkNotes->hide();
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
// folder where the user may write there, else the documents folder.
void TVSTMainForm::refreshLastDirectory()
{
    if (!m_usedDirectory.isEmpty()) {
        m_lastDirectory = QDir::toNativeSeparators(m_usedDirectory);
        return;
    }
    const QString program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    const QString programDirectory = lastDirectoryFor(program, QDir::separator());
    m_lastDirectory = QDir::toNativeSeparators(startDirectoryFor(
        programDirectory, canWriteInto(programDirectory),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), QDir::homePath()));
}

void TVSTMainForm::rememberDirectoryOf(const QString &path)
{
    const QFileInfo file(path);
    if (file.absoluteDir().exists())
        m_usedDirectory = file.absolutePath();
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

// A map that fails to load leaves nothing behind: it is converted into a tree of its own,
// which replaces the one on show only once the load has succeeded. The error box names the
// failing line, so a half-converted tree has nothing to add, and it must never be saved
// under the name of the map shown before.
bool TVSTMainForm::openMapFile(const QString &path)
{
    // However the map comes (menu, drop, the command line), the next dialog starts beside it,
    // also when it fails to load: the user will want to open it again once it is mended.
    rememberDirectoryOf(path);
    refreshLastDirectory();
    const bool loaded = runCommand([&] {
        auto tree = std::make_unique<ConfigTree>();
        ConversionNotes notes;
        LoadMapFile(path, *tree, &notes);
        showTree(std::move(tree), std::move(notes));
    });
    if (!loaded)
        return false;
    pmiSave->setVisible(true);
    m_mapPath = path;
    m_statusPanel->setPath(QDir::toNativeSeparators(path));
    return true;
}

// The views switch to the new tree and its notes in one model reset each; the old tree is
// released after them, when nothing refers to its nodes any more (notes point at nodes too).
void TVSTMainForm::showTree(std::unique_ptr<ConfigTree> tree, ConversionNotes notes)
{
    const qsizetype total = notes.total();
    m_notesModel->setNotes(std::move(notes));
    m_model->setTree(*tree);
    m_tree.swap(tree);
    dkNotes->setWindowTitle(u"Замечания (%1)"_s.arg(total));
    dkNotes->setVisible(total > 0);
    lvNotes->scrollToTop(); // a new list starts at its top, nothing selected
}

const ConversionNotes &TVSTMainForm::notes() const
{
    return m_notesModel->notes();
}

bool TVSTMainForm::saveConfig(const QString &path)
{
    if (!runCommand([&] { SaveConfigDocument(*m_tree, path); }))
        return false;
    rememberDirectoryOf(path);
    refreshLastDirectory();
    return true;
}

// The dialog lives for this one question: a dialog kept from the last command would offer
// the name typed into it then, and its completion pop-up could stay over the window.
QString TVSTMainForm::chooseFile(const FileDialogSettings &settings)
{
    QFileDialog dialog(this);
    dialog.setObjectName(settings.objectName);
    dialog.setAcceptMode(settings.acceptMode);
    dialog.setFileMode(settings.fileMode);
    dialog.setDefaultSuffix(settings.defaultSuffix);
    dialog.setNameFilter(settings.nameFilter);
    dialog.setDirectory(m_lastDirectory);
    if (settings.acceptMode == QFileDialog::AcceptSave)
        dialog.selectFile(proposedConfigName(m_mapPath));
    dialog.resize(kFileDialogSize);
    return m_runDialog(dialog);
}

void TVSTMainForm::pmiOpenFileClick()
{
    refreshLastDirectory();
    const QString path = chooseFile(kOpenDialog1);
    if (!path.isEmpty())
        openMapFile(path);
}

void TVSTMainForm::pmiSaveClick()
{
    refreshLastDirectory();
    const QString path = chooseFile(kSaveDialog1);
    if (!path.isEmpty())
        saveConfig(path);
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
    const QModelIndex node = m_model->indexOf(note ? note->node : nullptr);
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
