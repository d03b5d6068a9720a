#include "app/TVSTMainForm.h"

#include "app/ConfigTreeModel.h"
#include "app/MainFormRules.h"
#include "export/ConfigWriter.h"
#include "import/MapImport.h"
#include "model/Errors.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTreeView>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kLoadedPrefix = u"Загружен файл: "_s;
// Client area at 96 DPI; Qt scales logical pixels with the display.
constexpr int kClientWidth = 536;
constexpr int kClientHeight = 380;
constexpr int kSplitterWidth = 5;
constexpr int kTreeIndent = 19;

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
      m_model(std::make_unique<ConfigTreeModel>(m_tree)),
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
    createStatusBar();
    createDialogs();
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

    tvDesignTime = new QTreeView(Panel1);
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
    // Long tag names scroll sideways instead of being cut short.
    tvDesignTime->header()->setStretchLastSection(false);
    tvDesignTime->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tvDesignTime->setModel(m_model.get());
    inside->addWidget(tvDesignTime);

    setCentralWidget(client);
}

void TVSTMainForm::createStatusBar()
{
    StatusBar1 = statusBar();
    StatusBar1->setObjectName(u"StatusBar1"_s);
    m_statusPanel = new QLabel(kLoadedPrefix, StatusBar1);
    m_statusPanel->setObjectName(u"StatusBar1Panel"_s);
    m_statusPanel->setTextFormat(Qt::PlainText); // a folder may be named like markup
    // A long path must not make the window wider: the panel takes the width it is given.
    m_statusPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StatusBar1->addWidget(m_statusPanel, 1);
}

void TVSTMainForm::createDialogs()
{
    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(u"OpenDialog1"_s);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setDefaultSuffix(u"map"_s);
    OpenDialog1->setNameFilter(u"File map (*.map)"_s);

    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName(u"SaveDialog1"_s);
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    SaveDialog1->setDefaultSuffix(u"qcf"_s);
    SaveDialog1->setNameFilter(u"Velmora config file (*.qcf)"_s);
}

void TVSTMainForm::placeAtStart()
{
    resize(kClientWidth, kClientHeight + MainMenu1->sizeHint().height());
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

void TVSTMainForm::refreshLastDirectory()
{
    const QString program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    m_lastDirectory = lastDirectoryFor(program, QDir::separator());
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

bool TVSTMainForm::openMapFile(const QString &path)
{
    refreshLastDirectory(); // however the map comes: menu, drop or the command line
    if (!runCommand([&] { LoadMapFile(path, m_tree); }))
        return false;
    pmiSave->setVisible(true);
    m_statusPanel->setText(kLoadedPrefix + QDir::toNativeSeparators(path));
    return true;
}

bool TVSTMainForm::saveConfig(const QString &path)
{
    return runCommand([&] { SaveConfigDocument(m_tree, path); });
}

void TVSTMainForm::pmiOpenFileClick()
{
    refreshLastDirectory();
    OpenDialog1->setDirectory(m_lastDirectory);
    const QString path = m_runDialog(*OpenDialog1);
    if (!path.isEmpty())
        openMapFile(path);
}

void TVSTMainForm::pmiSaveClick()
{
    SaveDialog1->setDirectory(m_lastDirectory);
    const QString path = m_runDialog(*SaveDialog1);
    if (!path.isEmpty())
        saveConfig(path);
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
