// The main window: start state, open and save (by path, through the dialogs and by drop),
// failed commands, exit, the dialogs' directory rule and fresh state, the status panel,
// Qt's own texts, and the tree model adapter.
#include "CollectingWindow.h"
#include "FileDialogSandbox.h"
#include "LineFiles.h"
#include "SpecialFiles.h"
#include "TestSupport.h"
#include "app/ConfigTreeModel.h"
#include "app/ConfigTreeView.h"
#include "app/ElidedPathLabel.h"
#include "app/MainFormRules.h"
#include "app/TVSTMainForm.h"
#include "export/ConfigWriter.h"
#include "import/MapImport.h"
#include "model/Errors.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTextBrowser>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <QUrl>
#include <QWindow>

#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kLoaded = u"Загружен файл: "_s;
const QString kCaption = u"Конвертор конфигурации Segnetics  в Quarrow  OPC Server"_s;
const QString kOpenCaption = u"Открыть  файл Segnetics (MAP)"_s;
const QString kSaveCaption = u"Cохранить конфигурацию (QCF)"_s;
const QString kExitCaption = u"Выход "_s;

const QString kExampleMap = examplePath(u"worked.map"_s);
// The example map with the address of its first Group2 tag spoiled ("00G0").
const QString kMalformedMap = dataPath(u"window-malformed.map"_s);
const QString kMissingMap = dataPath(u"no-such-file.map"_s);

// The tree of the example map, read off its lines: server, bus and device, a group per
// request section, the second Pump renamed, the two-field line named by its key.
const QString kExampleShape =
    u"Сервер{COM1{Segnetics{Group1{Temp,Setpoint,var_3},Group2{Pump,Pump_(S1)}}}}"_s;

// What a load reports on a tree of its own: the text the window must show for it, the file
// named as the system writes paths.
QString failureOfLoading(const QString &path)
{
    ConfigTree scratch;
    try {
        LoadMapFile(QDir::toNativeSeparators(path), scratch);
    } catch (...) {
        return describeCurrentFailure();
    }
    return {};
}

QString failureOfSaving(const ConfigTree &tree, const QString &path)
{
    try {
        SaveConfigDocument(tree, QDir::toNativeSeparators(path));
    } catch (...) {
        return describeCurrentFailure();
    }
    return {};
}

// The main window with its failures collected, its tree and its menu.
struct Window : CollectingWindow
{
    QString shape() const { return shapeOf(*form.tvDesignTime->model()); }
    // The entries of "Файлы" that can be chosen now; those that cannot run yet show greyed.
    QStringList menuEntries() const
    {
        QStringList entries;
        for (const QAction *action : form.N1->actions()) {
            if (action->isVisible() && (action->isEnabled() || action->isSeparator()))
                entries.append(action->isSeparator() ? u"-"_s : action->text());
        }
        return entries;
    }
};

const QStringList kMenuBeforeLoad = {kOpenCaption, u"-"_s, kExitCaption};
// A map on show can be saved, given more controllers (tst_plantwindow) and compared with a
// configuration file (tst_changespanel), and is among the recent files.
const QStringList kMenuAfterLoad = {kOpenCaption, u"Добавить контроллер (MAP)…"_s, kSaveCaption,
                                    u"Сравнить с конфигурацией (QCF)…"_s, u"Последние файлы"_s,
                                    u"-"_s, kExitCaption};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void startState();
    void clientAreaAndLayout();
    void fontRendersCyrillic();
    void openShowsConvertedTree();
    void failedOpenKeepsState_data();
    void failedOpenKeepsState();
    void longPathIsElidedInTheMiddle();
    void elidedPathRule_data();
    void elidedPathRule();
    void markupLikeTextsShownAsWritten();
    void questionBoxDefaultsToCancel_data();
    void questionBoxDefaultsToCancel();
    void saveWritesTheDocumentOfTheTree();
    void failedSaveIsReported();
    void saveIntoFifoWritesInPlace();
    void dialogsAreSetUp_data();
    void dialogsAreSetUp();
    void eachDialogStartsAfresh();
    void dialogShowsWholeColumns();
    void typedPathLeavesNoPopup();
    void qtTextsFollowRussianLocale();
    void dialogsStartBesideTheLastFile();
    void installedCopyStartsInDocuments();
    void startDirectoryRule_data();
    void startDirectoryRule();
    void portableCopyToldByItsMarker_data();
    void portableCopyToldByItsMarker();
    void keysRunTheCommands();
    void cancelledDialogsChangeNothing();
    void saveCommandWritesChosenFile();
    void lastDirectoryRule_data();
    void lastDirectoryRule();
    void droppedMapFile_data();
    void droppedMapFile();
    void dropOpensMapFile_data();
    void dropOpensMapFile();
    void exitEndsProgram_data();
    void exitEndsProgram();
    void modelKeepsContractThroughLoads();
    void modelEditableOnlyWhileWritable_data();
    void modelEditableOnlyWhileWritable();
    void answersWithoutDisplay_data();
    void answersWithoutDisplay();
    void emptyWindowSaysWhatToDo();
    void titleAndStatusSayWhatWasDone();
    void backgroundOpenShowsProgress();
    void cancelledOpenLeavesWindowAsItWas_data();
    void cancelledOpenLeavesWindowAsItWas();
    void settingsKeepWindowAndFiles();
    void recentFilesRule_data();
    void recentFilesRule();
    void recentMenuGreysMissingFiles();
    void viewMenuShowsPanelsWithLines();
    void aboutBoxAndManual();
    void manualPathRule();
    void droppedConfigIsCompared_data();
    void droppedConfigIsCompared();

private:
    FileDialogSandbox m_dialogs;
};

void TestMainWindow::startState()
{
    Window w;
    QCOMPARE(w.form.objectName(), u"VSTMainForm"_s);
    QCOMPARE(w.form.windowTitle(), kCaption);
    QCOMPARE(w.form.N1->title(), u"Файлы"_s);
    QCOMPARE(w.menuEntries(), kMenuBeforeLoad);
    QCOMPARE(w.form.pmiSave->text(), kSaveCaption);
    QCOMPARE(w.form.pmiSave->text().front().unicode(), u'C'); // Latin, not Cyrillic
    QCOMPARE(w.form.statusText(), kLoaded);
    QCOMPARE(w.form.tvDesignTime->model()->rowCount(), 0);
    QVERIFY(!w.form.windowIcon().isNull());
    QVERIFY(w.form.lastDirectory().isEmpty());
}

void TestMainWindow::clientAreaAndLayout()
{
    Window w;
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));

    // The first start: room for a tree of groups and a panel below it, within nine tenths of
    // the screen.
    const QSize client = QSize(860, 640).boundedTo(w.form.screen()->availableGeometry().size() * 9 / 10);
    QCOMPARE(w.form.width(), client.width());
    QCOMPARE(w.form.centralWidget()->height() + w.form.statusBar()->height(), client.height());
    // Centred as far as the frame allows: the frame's size is known only once it is shown.
    const QPoint offCentre =
        w.form.frameGeometry().center() - w.form.screen()->availableGeometry().center();
    const QSize frame = w.form.frameGeometry().size() - w.form.size();
    QVERIFY(qAbs(offCentre.x()) <= frame.width() / 2 + 1);
    QVERIFY(qAbs(offCentre.y()) <= frame.height() / 2 + 1);

    QCOMPARE(w.form.Splitter1->geometry(), QRect(0, 0, 5, w.form.centralWidget()->height()));
    QCOMPARE(w.form.Panel1->x(), 5);
    QCOMPARE(w.form.Panel1->frameWidth(), 1);
    QCOMPARE(w.form.tvDesignTime->geometry(), w.form.Panel1->contentsRect());
    QCOMPARE(w.form.tvDesignTime->indentation(), 19);
    QVERIFY(w.form.tvDesignTime->isHeaderHidden());
    QVERIFY(w.form.tvDesignTime->rootIsDecorated());
    QVERIFY(!w.form.tvDesignTime->isSortingEnabled());
}

void TestMainWindow::fontRendersCyrillic()
{
    Window w;
    const QFontInfo used(w.form.font());
    QCOMPARE(w.form.font().pointSize(), 10);
    // Without Verdana, the face the system's user interface shows, not a serif fallback.
    if (QFontDatabase::hasFamily(u"Verdana"_s))
        QCOMPARE(used.family(), u"Verdana"_s);
    else
        QCOMPARE(used.family(),
                 QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family());
    QVERIFY2(QFontDatabase::writingSystems(used.family()).contains(QFontDatabase::Cyrillic),
             qPrintable(used.family()));
    QCOMPARE(w.form.tvDesignTime->font(), w.form.font());
    QCOMPARE(w.form.N1->font(), w.form.font());
}

void TestMainWindow::openShowsConvertedTree()
{
    Window w;
    QVERIFY(w.form.openMapFile(kExampleMap));
    QCOMPARE(w.shape(), kExampleShape);
    QCOMPARE(w.menuEntries(), kMenuAfterLoad);
    QCOMPARE(w.form.statusText(), kLoaded + QDir::toNativeSeparators(kExampleMap));
    QVERIFY(w.failures.isEmpty());
    // Opened without the dialog (command line, drop): the next dialog starts beside the map.
    QCOMPARE(w.form.lastDirectory(), QDir::toNativeSeparators(QFileInfo(kExampleMap).absolutePath()));

    const QAbstractItemModel *model = w.form.tvDesignTime->model();
    QVERIFY(!model->flags(model->index(0, 0)).testFlag(Qt::ItemIsEditable));

    // A second load replaces the tree; nothing of the first one stays.
    QVERIFY(w.form.openMapFile(kExampleMap));
    QCOMPARE(w.shape(), kExampleShape);
}

void TestMainWindow::failedOpenKeepsState_data()
{
    QTest::addColumn<QString>("firstMap");
    QTest::addColumn<QString>("failingMap");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QStringList>("menu");
    QTest::addColumn<QString>("status");

    // The malformed map fails on its fourth variable, after three tags have been converted:
    // none of them may show.
    const QString loaded = kLoaded + QDir::toNativeSeparators(kExampleMap);
    QTest::newRow("missing file on the first open")
        << QString() << kMissingMap << QString() << kMenuBeforeLoad << kLoaded;
    QTest::newRow("malformed line on the first open")
        << QString() << kMalformedMap << QString() << kMenuBeforeLoad << kLoaded;
    QTest::newRow("missing file after a load")
        << kExampleMap << kMissingMap << kExampleShape << kMenuAfterLoad << loaded;
    QTest::newRow("malformed line after a load")
        << kExampleMap << kMalformedMap << kExampleShape << kMenuAfterLoad << loaded;
}

// A failed open leaves the window as it was: tree (down to what is expanded and selected),
// status text, save command, and what a save then writes.
void TestMainWindow::failedOpenKeepsState()
{
    QFETCH(QString, firstMap);
    QFETCH(QString, failingMap);
    QFETCH(QString, shape);
    QFETCH(QStringList, menu);
    QFETCH(QString, status);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Window w;
    QTreeView *view = w.form.tvDesignTime;
    QModelIndex server;
    if (!firstMap.isEmpty()) {
        QVERIFY(w.form.openMapFile(firstMap));
        server = view->model()->index(0, 0);
        view->expand(server);
        view->setCurrentIndex(view->model()->index(0, 0, server));
    }
    const ConfigTree *shown = &w.form.tree();
    QVERIFY(!w.form.openMapFile(failingMap));

    const QString expected = failureOfLoading(failingMap);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(w.failures, QStringList{expected});
    QCOMPARE(w.shape(), shape);
    QCOMPARE(w.menuEntries(), menu);
    QCOMPARE(w.form.statusText(), status);
    QCOMPARE(&w.form.tree(), shown);
    QCOMPARE(w.form.tree().ReadOnly(), !firstMap.isEmpty()); // the start state is writable
    if (!firstMap.isEmpty()) {
        QVERIFY(view->isExpanded(server));
        QCOMPARE(view->currentIndex().data().toString(), u"COM1"_s);
        const QString saved = dir.filePath(u"after-failure.qcf"_s);
        const QString reference = dir.filePath(u"reference.qcf"_s);
        QVERIFY(w.form.saveConfig(saved));
        ConfigTree first;
        LoadMapFile(firstMap, first);
        SaveConfigDocument(first, reference);
        QCOMPARE(fileBytes(saved), fileBytes(reference));
    }

    // The window takes the next command as usual.
    QVERIFY(w.form.openMapFile(kExampleMap));
    QCOMPARE(w.shape(), kExampleShape);
    QCOMPARE(w.menuEntries(), kMenuAfterLoad);
}

// A path too long for the status bar: its folders are elided in the middle, so the start of
// the text and the file name show; the whole path is the panel's tool tip, and the window
// does not grow for it.
void TestMainWindow::longPathIsElidedInTheMiddle()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QString(200, u'd') + u"/last folder"_s);
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + u"/example.map"_s;
    QVERIFY(QFile::copy(kExampleMap, path));
    const QString nativePath = QDir::toNativeSeparators(path);

    Window w;
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    const auto *panel = w.form.StatusBar1->findChild<ElidedPathLabel *>(u"StatusBar1Panel"_s);
    QVERIFY(panel);
    QVERIFY(panel->toolTip().isEmpty());
    QCOMPARE(panel->shownText(), kLoaded);

    const int width = w.form.width();
    QVERIFY(w.form.openMapFile(path));
    QCOMPARE(w.form.statusText(), kLoaded + nativePath);
    QCOMPARE(panel->toolTip(), nativePath);
    const QString shown = panel->shownText();
    QVERIFY2(shown.startsWith(kLoaded + nativePath.left(4)), qPrintable(shown));
    QVERIFY2(shown.endsWith(QDir::toNativeSeparators(u"/last folder/example.map"_s)),
             qPrintable(shown));
    QVERIFY2(shown.contains(u'…'), qPrintable(shown));
    QVERIFY(panel->fontMetrics().horizontalAdvance(shown) <= panel->contentsRect().width());
    QCOMPARE(w.form.width(), width);
    QVERIFY(w.form.minimumSizeHint().width() <= width);
}

// The room of each row is the width of a text in the window's font. Where the text must be
// shortened, which characters the ellipsis replaces is the font's business; what must hold
// is the start, the end and the width.
void TestMainWindow::elidedPathRule_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");

    const QString longFolder = u"/"_s + QString(30, u'a');
    QTest::newRow("fits") << u"/m/a.map"_s << u"P: /m/a.map"_s << u"P: /m/a.map"_s << u"/m/a.map"_s;
    QTest::newRow("no folder") << u"a.map"_s << u"P: a.mapxx"_s << u"P: a.map"_s << u"a.map"_s;
    QTest::newRow("folders elided, file name whole")
        << longFolder + u"/b.map"_s << u"P: /aaaaaaaa/b.map"_s << u"P: /a"_s << u"a/b.map"_s;
    QTest::newRow("backslashes separate folders too")
        << u"C:\\"_s + QString(30, u'a') + u"\\b.map"_s << u"P: C:\\aaaaaaa\\b.map"_s
        << u"P: C"_s << u"a\\b.map"_s;
    QTest::newRow("file name alone too long: the whole text elided")
        << u"/f/"_s + QString(40, u'n') + u".map"_s << u"P: nnnnnnnnnnnnnnnn"_s << u"P: "_s
        << u"n.map"_s;
}

void TestMainWindow::elidedPathRule()
{
    QFETCH(QString, path);
    QFETCH(QString, room);
    QFETCH(QString, start);
    QFETCH(QString, end);
    const QFontMetrics metrics(mainFormFont());
    const int width = metrics.horizontalAdvance(room);
    const QString text = elidedPathText(u"P: "_s, path, metrics, width);

    QVERIFY2(text.startsWith(start) && text.endsWith(end), qPrintable(text));
    QVERIFY(metrics.horizontalAdvance(text) <= width);
    QCOMPARE(text.contains(u'…'), text != u"P: "_s + path);
}

// A folder may be named like markup; the status bar and the error box show it as written.
void TestMainWindow::markupLikeTextsShownAsWritten()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
#ifdef Q_OS_WIN
    const QString markup = u"&lt;b&gt;x &amp;"_s; // Windows allows no < or > in a name
#else
    const QString markup = u"<b>x</b> &lt;"_s;
#endif
    const QString folder = dir.filePath(markup);
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + u"/example.map"_s;
    QVERIFY(QFile::copy(kExampleMap, path));
    const QString missing = folder + u"/missing.map"_s;

    Window w;
    QVERIFY(w.form.openMapFile(path));
    const auto *panel = w.form.StatusBar1->findChild<QLabel *>(u"StatusBar1Panel"_s);
    QVERIFY(panel);
    QCOMPARE(panel->text(), kLoaded + QDir::toNativeSeparators(path));
    QCOMPARE(panel->textFormat(), Qt::PlainText);

    // The window's own failure box, closed as soon as it shows.
    QString shownText;
    Qt::TextFormat shownFormat = Qt::AutoText;
    whenModalShows(&w.form, [&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return;
        shownText = box->text();
        shownFormat = box->textFormat();
        box->done(QMessageBox::Ok);
    });
    w.form.setFailureReporter(showFailureBox);
    QVERIFY(!w.form.openMapFile(missing));

    QCOMPARE(shownText, failureOfLoading(missing));
    QVERIFY(shownText.contains(markup));
    QCOMPARE(shownFormat, Qt::PlainText);
}

void TestMainWindow::questionBoxDefaultsToCancel_data()
{
    QTest::addColumn<int>("key"); // pressed in the box; 0: its Yes button clicked
    QTest::addColumn<bool>("answer");

    QTest::newRow("Enter takes the default") << int(Qt::Key_Return) << false;
    QTest::newRow("Escape cancels") << int(Qt::Key_Escape) << false;
    QTest::newRow("Yes") << 0 << true;
}

// The window's question box shows its text as written, with Yes and Cancel, Cancel the
// default: a question that loses data is not answered yes by a hurried Enter.
void TestMainWindow::questionBoxDefaultsToCancel()
{
    QFETCH(int, key);
    QFETCH(bool, answer);
    const QString question = u"«<b>x</b>.qcf» - заменить?"_s;
    Window w;
    QString shownText;
    Qt::TextFormat shownFormat = Qt::AutoText;
    QMessageBox::StandardButtons buttons;
    QTimer::singleShot(0, &w.form, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        shownText = box->text();
        shownFormat = box->textFormat();
        buttons = box->standardButtons();
        // A box without a display has no focus to take the key: it goes to the box itself.
        if (key == 0)
            box->button(QMessageBox::Yes)->click();
        else
            QTest::keyClick(box, Qt::Key(key));
        if (box->isVisible())
            box->done(QMessageBox::NoButton); // the key did nothing: the check below fails
    });
    QCOMPARE(askQuestionBox(&w.form, question), answer);
    QCOMPARE(shownText, question);
    QCOMPARE(shownFormat, Qt::PlainText);
    QCOMPARE(buttons, QMessageBox::Yes | QMessageBox::Cancel);
}

void TestMainWindow::saveWritesTheDocumentOfTheTree()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString saved = dir.filePath(u"saved.qcf"_s);
    const QString again = dir.filePath(u"again.qcf"_s);
    const QString reference = dir.filePath(u"reference.qcf"_s);
    writeFileBytes(again, QByteArray(1 << 16, 'x')); // longer than the document: must not survive

    Window w;
    QVERIFY(w.form.openMapFile(kExampleMap));
    const QString status = w.form.statusText();
    QVERIFY(w.form.saveConfig(saved));
    QVERIFY(w.form.saveConfig(again));
    saveLines(BuildConfigDocument(w.form.tree()), reference);

    QVERIFY(!fileBytes(reference).isEmpty());
    QCOMPARE(fileBytes(saved), fileBytes(reference));
    QCOMPARE(fileBytes(again), fileBytes(saved));
    QVERIFY(w.failures.isEmpty());
    QCOMPARE(w.shape(), kExampleShape);
    QCOMPARE(w.form.statusText(), status);
}

void TestMainWindow::failedSaveIsReported()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"no-such-folder/out.qcf"_s);

    Window w;
    QVERIFY(w.form.openMapFile(kExampleMap));
    const QString status = w.form.statusText();
    QVERIFY(!w.form.saveConfig(path));

    const QString expected = failureOfSaving(w.form.tree(), path);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(w.failures, QStringList{expected});
    QVERIFY(!QFile::exists(path));
    QCOMPARE(w.form.statusText(), status);
    QCOMPARE(w.menuEntries(), kMenuAfterLoad);
}

// The window saves through the same core as the command: a FIFO is written in place and
// stays a FIFO, and the program at its other end gets the whole document.
void TestMainWindow::saveIntoFifoWritesInPlace()
{
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath(u"out.qcf"_s);
    const QString reference = dir.filePath(u"reference.qcf"_s);
    QVERIFY(makeFifo(fifo));

    Window w;
    QVERIFY(w.form.openMapFile(kExampleMap));
    FifoReader reader(fifo);
    const bool saved = w.form.saveConfig(fifo);
    const QByteArray received = reader.finish();
    QVERIFY2(saved, qPrintable(w.failures.join(u'\n')));
    saveLines(BuildConfigDocument(w.form.tree()), reference);

    QVERIFY(!received.isEmpty());
    QCOMPARE(received, fileBytes(reference));
    QCOMPARE(fileKind(fifo), u"fifo"_s);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             (QStringList{u"out.qcf"_s, u"reference.qcf"_s}));
#else
    QSKIP("FIFOs are a POSIX thing");
#endif
}

void TestMainWindow::dialogsAreSetUp_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QFileDialog::AcceptMode>("mode");

    QTest::addColumn<QString>("name");

    QTest::newRow("open") << false << u"map"_s << u"File map (*.map)"_s << QFileDialog::AcceptOpen
                          << u"OpenDialog1"_s;
    QTest::newRow("save") << true << u"qcf"_s << u"Velmora config file (*.qcf)"_s
                          << QFileDialog::AcceptSave << u"SaveDialog1"_s;
}

void TestMainWindow::dialogsAreSetUp()
{
    QFETCH(bool, save);
    QFETCH(QString, suffix);
    QFETCH(QString, filter);
    QFETCH(QFileDialog::AcceptMode, mode);
    QFETCH(QString, name);

    Window w;
    QVERIFY(w.form.openMapFile(kExampleMap));
    int shown = 0;
    w.form.setDialogRunner([&](QFileDialog &dialog) {
        ++shown;
        [&] {
            QCOMPARE(dialog.objectName(), name);
            QCOMPARE(dialog.defaultSuffix(), suffix);
            QCOMPARE(dialog.nameFilters(), QStringList{filter});
            QCOMPARE(dialog.acceptMode(), mode);
        }();
        return QString();
    });
    if (save)
        w.form.pmiSaveClick();
    else
        w.form.pmiOpenFileClick();
    QCOMPARE(shown, 1);
}

// Whatever was typed into the file name field of one dialog, the next one (open or save)
// starts with an empty field, and the dialog is gone once the command goes on.
void TestMainWindow::eachDialogStartsAfresh()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Window w;
    QStringList fieldsAtStart;
    QList<QPointer<QFileDialog>> dialogs;
    w.form.setDialogRunner([&](QFileDialog &dialog) {
        const auto *field = dialog.findChild<QLineEdit *>(u"fileNameEdit"_s);
        [&] { QVERIFY(field); }();
        fieldsAtStart.append(field ? field->text() : u"<none>"_s);
        dialogs.append(&dialog);
        const bool save = dialog.acceptMode() == QFileDialog::AcceptSave;
        const QString path = save ? dir.filePath(u"typed.qcf"_s) : kExampleMap;
        dialog.selectFile(path); // what typing the full path leaves in the field
        return path;
    });
    w.form.pmiOpenFileClick();
    w.form.pmiOpenFileClick();
    w.form.pmiSaveClick();
    w.form.pmiSaveClick();

    // The save dialog proposes the map's name each time, not what was typed before.
    QCOMPARE(fieldsAtStart, (QStringList{QString(), QString(), u"worked.qcf"_s, u"worked.qcf"_s}));
    QCOMPARE(dialogs.size(), 4);
    for (const QPointer<QFileDialog> &dialog : std::as_const(dialogs))
        QVERIFY(dialog.isNull());
    QVERIFY(w.failures.isEmpty());
    QVERIFY(QFile::exists(dir.filePath(u"typed.qcf"_s)));
}

// In Qt's own dialog the size, type and date of a file are shown whole, not cut to the
// widths the dialog starts its columns with.
void TestMainWindow::dialogShowsWholeColumns()
{
    // A large font, so that texts need more than the starting widths on any platform.
    const QFont font = QApplication::font();
    QFont large = font;
    large.setPointSize(24);
    QApplication::setFont(large);
    const auto restoreFont = qScopeGuard([&] { QApplication::setFont(font); });
    Window w;
    QVERIFY(w.form.openMapFile(kExampleMap)); // the dialog starts in the examples' folder
    bool checked = false;
    w.form.setDialogRunner([&](QFileDialog &dialog) {
        [&] {
            auto *view = dialog.findChild<QTreeView *>(u"treeView"_s);
            QVERIFY(view);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QTRY_VERIFY(view->model()->rowCount(view->rootIndex()) > 0);
            // The width the column's texts need (public on the base class only).
            const QAbstractItemView *texts = view;
            for (int column = 1; column <= 3; ++column) {
                QTRY_VERIFY2(view->header()->sectionSize(column) >= texts->sizeHintForColumn(column),
                             qPrintable(u"column %1"_s.arg(column)));
            }
            checked = true;
        }();
        return QString();
    });
    w.form.pmiOpenFileClick();
    QVERIFY(checked);
}

// A full path in the real dialog's file name field with its completion pop-up showing, then
// the dialog accepted: the map opens and nothing of the dialog stays over the window.
void TestMainWindow::typedPathLeavesNoPopup()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"typed.map"_s);
    QVERIFY(QFile::copy(kExampleMap, path));

    Window w;
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    bool popupShown = false;
    QTimer::singleShot(0, &w.form, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        auto *field = dialog ? dialog->findChild<QLineEdit *>(u"fileNameEdit"_s) : nullptr;
        QCompleter *completer = field ? field->completer() : nullptr;
        if (!completer) {
            if (dialog)
                QMetaObject::invokeMethod(dialog, &QDialog::reject);
            return;
        }
        // The folder's files reach the completer from a thread of the dialog's model.
        const QString typed = path.chopped(4);
        field->setText(typed);
        popupShown = QTest::qWaitFor([&] {
            completer->setCompletionPrefix(typed);
            completer->complete();
            return completer->popup()->isVisible();
        });
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, &QDialog::accept);
    });
    w.form.pmiOpenFileClick();

    QVERIFY(popupShown);
    QCOMPARE(w.form.statusText(), kLoaded + QDir::toNativeSeparators(path));
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    QWidgetList shown;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            shown.append(widget);
    }
    QCOMPARE(shown, QWidgetList{&w.form});
}

// With the Russian locale, Qt's own texts in the dialogs are Russian (Debian's
// qt6-translations-l10n, which ./run and ./test install).
void TestMainWindow::qtTextsFollowRussianLocale()
{
    QTranslator qtTexts;
    QVERIFY(loadQtTranslations(qtTexts, QLocale(QLocale::Russian, QLocale::Russia)));
    QCoreApplication::installTranslator(&qtTexts);
    Window w;
    QVERIFY(w.form.openMapFile(kExampleMap));
    QString title;
    w.form.setDialogRunner([&](QFileDialog &dialog) {
        title = dialog.windowTitle();
        return QString();
    });
    w.form.pmiSaveClick();
    QCoreApplication::removeTranslator(&qtTexts);

    QCOMPARE(title, u"Сохранить как"_s);
    QCOMPARE(qtTexts.translate("QPlatformTheme", "Cancel"), u"Отмена"_s);
}

// Marks the tests' program as a portable copy while it lives, as the zip's marker file does.
class PortableMarker
{
public:
    PortableMarker()
        : m_path(QDir(QCoreApplication::applicationDirPath()).filePath(kPortableMarker.toString()))
    {
        QFile marker(m_path);
        m_made = marker.open(QIODevice::WriteOnly);
    }
    ~PortableMarker() { QFile::remove(m_path); }
    bool made() const { return m_made; }

private:
    QString m_path;
    bool m_made = false;
};

// The first dialog of a portable copy starts in the program's folder; every later one in the
// folder of the last map opened or file saved, and the save dialog proposes the map's name
// with .qcf.
void TestMainWindow::dialogsStartBesideTheLastFile()
{
    const PortableMarker portable;
    QVERIFY(portable.made());
    const QString programDirectory = QCoreApplication::applicationDirPath();
    const QString mapDirectory = QFileInfo(kExampleMap).absolutePath();
    QVERIFY(mapDirectory != programDirectory);
    QTemporaryDir saveDir;
    QVERIFY(saveDir.isValid());
    const QString saved = saveDir.filePath(u"elsewhere.qcf"_s);

    Window w;
    QStringList shown; // "dialog directory proposed-name" per dialog
    w.form.setDialogRunner([&](QFileDialog &dialog) {
        const auto *field = dialog.findChild<QLineEdit *>(u"fileNameEdit"_s);
        shown.append(dialog.objectName() + u' ' + dialog.directory().absolutePath() + u' '
                     + (field ? field->text() : u"<none>"_s));
        return dialog.acceptMode() == QFileDialog::AcceptSave ? saved : kExampleMap;
    });
    w.form.pmiOpenFileClick();
    w.form.pmiOpenFileClick();
    w.form.pmiSaveClick();
    w.form.pmiOpenFileClick();

    QCOMPARE(shown, (QStringList{u"OpenDialog1 "_s + programDirectory + u' ',
                                 u"OpenDialog1 "_s + mapDirectory + u' ',
                                 u"SaveDialog1 "_s + mapDirectory + u" worked.qcf"_s,
                                 u"OpenDialog1 "_s + saveDir.path() + u' '}));
    QVERIFY(QFile::exists(saved));
    QCOMPARE(w.shape(), kExampleShape);
    QVERIFY(w.failures.isEmpty());
}

// A copy without the marker counts as installed, however writable its folder (the tests'
// program's folder is): its first dialog starts in the documents folder, or home.
void TestMainWindow::installedCopyStartsInDocuments()
{
    QVERIFY(!isPortableCopy(QCoreApplication::applicationDirPath()));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    Window w;
    w.form.setDialogRunner([](QFileDialog &) { return QString(); });
    w.form.pmiOpenFileClick();
    QCOMPARE(w.form.lastDirectory(),
             QDir::toNativeSeparators(documents.isEmpty() ? QDir::homePath() : documents));
    QVERIFY(w.failures.isEmpty());
}

// Before any file of the run: the program's folder for a portable copy, else the documents
// folder, else home.
void TestMainWindow::startDirectoryRule_data()
{
    QTest::addColumn<bool>("portable");
    QTest::addColumn<QString>("documents");
    QTest::addColumn<QString>("expected");

    QTest::newRow("portable copy") << true << u"/home/u/Documents"_s << u"/opt/m2q"_s;
    QTest::newRow("installed") << false << u"/home/u/Documents"_s << u"/home/u/Documents"_s;
    QTest::newRow("installed, no documents folder") << false << QString() << u"/home/u"_s;
}

void TestMainWindow::startDirectoryRule()
{
    QFETCH(bool, portable);
    QFETCH(QString, documents);
    QFETCH(QString, expected);
    QCOMPARE(startDirectoryFor(u"/opt/m2q"_s, portable, documents, u"/home/u"_s), expected);
}

// A portable copy is told by the marker file beside the program, not by a writable folder.
void TestMainWindow::portableCopyToldByItsMarker_data()
{
    QTest::addColumn<QString>("besideTheProgram"); // a file, a folder (ending in /) or nothing
    QTest::addColumn<bool>("portable");

    QTest::newRow("unpacked zip: the marker file") << kPortableMarker.toString() << true;
    QTest::newRow("installed: an uninstaller, no marker") << u"uninstall.exe"_s << false;
    QTest::newRow("writable folder, nothing in it") << QString() << false;
    QTest::newRow("a folder named like the marker") << kPortableMarker.toString() + u'/' << false;
}

void TestMainWindow::portableCopyToldByItsMarker()
{
    QFETCH(QString, besideTheProgram);
    QFETCH(bool, portable);
    QTemporaryDir program;
    QVERIFY(program.isValid());
    if (besideTheProgram.endsWith(u'/')) {
        QVERIFY(QDir(program.path()).mkdir(besideTheProgram));
    } else if (!besideTheProgram.isEmpty()) {
        QFile file(program.filePath(besideTheProgram));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QCOMPARE(isPortableCopy(program.path()), portable);
    QVERIFY(!isPortableCopy(QString()));
}

// Ctrl+O, Ctrl+S and Ctrl+Q run the three commands (Ctrl+S once there is a map to save).
void TestMainWindow::keysRunTheCommands()
{
    Window w;
    w.form.show();
    QVERIFY(QTest::qWaitForWindowActive(&w.form));
    QStringList dialogs;
    w.form.setDialogRunner([&](QFileDialog &dialog) {
        dialogs.append(dialog.objectName());
        return dialog.acceptMode() == QFileDialog::AcceptOpen ? kExampleMap : QString();
    });
    QTest::keyClick(&w.form, Qt::Key_S, Qt::ControlModifier); // nothing to save yet
    QTest::keyClick(&w.form, Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(&w.form, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(&w.form, Qt::Key_U, Qt::ControlModifier); // nothing compared yet
    QTest::keyClick(&w.form, Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(dialogs, (QStringList{u"OpenDialog1"_s, u"SaveDialog1"_s, u"CompareDialog1"_s}));
    QTest::keyClick(&w.form, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!w.form.isVisible());
}

void TestMainWindow::cancelledDialogsChangeNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Window w;
    w.form.setDialogRunner([](QFileDialog &) { return QString(); });

    w.form.pmiOpenFileClick();
    QCOMPARE(w.shape(), QString());
    QCOMPARE(w.menuEntries(), kMenuBeforeLoad);
    QCOMPARE(w.form.statusText(), kLoaded);

    QVERIFY(w.form.openMapFile(kExampleMap));
    w.form.pmiOpenFileClick();
    w.form.pmiSaveClick();
    QCOMPARE(w.shape(), kExampleShape);
    QCOMPARE(w.form.statusText(), kLoaded + QDir::toNativeSeparators(kExampleMap));
    QVERIFY(QDir(dir.path()).isEmpty());
    QVERIFY(w.failures.isEmpty());
}

void TestMainWindow::saveCommandWritesChosenFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"chosen.qcf"_s);
    const QString reference = dir.filePath(u"reference.qcf"_s);

    Window w;
    const auto isSaveDialog = [](const QFileDialog &dialog) {
        return dialog.objectName() == u"SaveDialog1"_s;
    };
    w.form.setDialogRunner([&](QFileDialog &dialog) {
        return isSaveDialog(dialog) ? path : kExampleMap;
    });
    w.form.pmiOpenFileClick();
    QString saveDirectory;
    w.form.setDialogRunner([&](QFileDialog &dialog) {
        saveDirectory = dialog.directory().absolutePath();
        return isSaveDialog(dialog) ? path : QString();
    });
    w.form.pmiSaveClick();

    QCOMPARE(saveDirectory, QFileInfo(kExampleMap).absolutePath());
    SaveConfigDocument(w.form.tree(), reference);
    QVERIFY(!fileBytes(path).isEmpty());
    QCOMPARE(fileBytes(path), fileBytes(reference));
    QVERIFY(w.failures.isEmpty());
}

// Expected directories worked out by hand from the rule: cut after the last separator, drop
// that separator, reduce the first separator-dot-separator to one separator.
void TestMainWindow::lastDirectoryRule_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("directory");

    const QChar back = u'\\';
    const QChar slash = u'/';
    QTest::newRow("drive and folder") << u"C:\\Tools\\conv.exe"_s << back << u"C:\\Tools"_s;
    QTest::newRow("dot step after the drive")
        << u"C:\\.\\Tools\\conv.exe"_s << back << u"C:\\Tools"_s;
    QTest::newRow("posix folders") << u"/opt/map2qcf/bin/gui"_s << slash << u"/opt/map2qcf/bin"_s;
    QTest::newRow("posix dot step") << u"/opt/./map2qcf/gui"_s << slash << u"/opt/map2qcf"_s;
    QTest::newRow("only the first dot step") << u"/a/./b/./c/gui"_s << slash << u"/a/b/./c"_s;
    QTest::newRow("overlapping dot steps reduced once") << u"/a/././b/gui"_s << slash << u"/a/./b"_s;
    QTest::newRow("dot step at the end keeps its dot") << u"/a/b/./gui"_s << slash << u"/a/b/."_s;
    QTest::newRow("two dots are no dot step") << u"/a/../b/gui"_s << slash << u"/a/../b"_s;
    QTest::newRow("program at the root") << u"/gui"_s << slash << QString();
    QTest::newRow("no separator") << u"conv.exe"_s << back << QString();
    QTest::newRow("other separator is a plain character")
        << u"C:/Tools/conv.exe"_s << back << QString();
}

void TestMainWindow::lastDirectoryRule()
{
    QFETCH(QString, program);
    QFETCH(QChar, separator);
    QFETCH(QString, directory);
    QCOMPARE(lastDirectoryFor(program, separator), directory);
}

void TestMainWindow::droppedMapFile_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("path");

    const auto local = [](const char *path) { return QUrl::fromLocalFile(QString::fromUtf8(path)); };
    QTest::newRow("one map file") << QList<QUrl>{local("/m/a.map")} << u"/m/a.map"_s;
    QTest::newRow("upper-case suffix") << QList<QUrl>{local("/m/B.MAP")} << u"/m/B.MAP"_s;
    QTest::newRow("other suffix") << QList<QUrl>{local("/m/a.txt")} << QString();
    QTest::newRow("map before another suffix") << QList<QUrl>{local("/m/a.map.txt")} << QString();
    QTest::newRow("remote map") << QList<QUrl>{QUrl(u"https://host.invalid/a.map"_s)} << QString();
    QTest::newRow("map after another file")
        << QList<QUrl>{local("/m/a.txt"), local("/m/b.map")} << u"/m/b.map"_s;
    QTest::newRow("no urls") << QList<QUrl>{} << QString();
}

void TestMainWindow::droppedMapFile()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, path);
    QMimeData mime;
    if (!urls.isEmpty())
        mime.setUrls(urls);
    QCOMPARE(::droppedMapFile(&mime), path);
}

void TestMainWindow::dropOpensMapFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("map file") << kExampleMap << true;
    QTest::newRow("other file") << dataPath(u"../CMakeLists.txt"_s) << false;
}

void TestMainWindow::dropOpensMapFile()
{
    QFETCH(QString, file);
    QFETCH(bool, accepted);

    Window w;
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(QPoint(20, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QCoreApplication::sendEvent(&w.form, &enter);
    QCOMPARE(enter.isAccepted(), accepted);
    QDropEvent drop(QPointF(20, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w.form, &drop);
    QCOMPARE(w.shape(), QString()); // nothing opens while the drop is being handled
    QCoreApplication::processEvents();

    QCOMPARE(w.shape(), accepted ? kExampleShape : QString());
    QCOMPARE(w.form.statusText(), accepted ? kLoaded + QDir::toNativeSeparators(file) : kLoaded);
    QCOMPARE(w.menuEntries(), accepted ? kMenuAfterLoad : kMenuBeforeLoad);
}

void TestMainWindow::exitEndsProgram_data()
{
    QTest::addColumn<bool>("closeButton");
    QTest::newRow("exit command") << false;
    QTest::newRow("close button") << true;
}

void TestMainWindow::exitEndsProgram()
{
    QFETCH(bool, closeButton);
    Window w;
    QVERIFY(w.form.openMapFile(kExampleMap)); // unsaved work asks nothing
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));

    // The command runs inside the application's event loop, as in the program: the loop must
    // end with 0 because the last window closed, not because the guard ran out.
    QTimer::singleShot(0, &w.form, [&] {
        if (closeButton)
            w.form.windowHandle()->close();
        else
            w.form.mmiExit->trigger();
    });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    guard.start(10000);
    QCOMPARE(QCoreApplication::exec(), 0);

    QVERIFY(guard.isActive());
    QVERIFY(!w.form.isVisible());
    QVERIFY(w.failures.isEmpty());
}

void TestMainWindow::modelKeepsContractThroughLoads()
{
    Window w;
    QAbstractItemModel *model = w.form.tvDesignTime->model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy resetBegun(model, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy resetEnded(model, &QAbstractItemModel::modelReset);

    QVERIFY(w.form.openMapFile(kExampleMap));
    w.form.tvDesignTime->expandAll();
    QVERIFY(!w.form.openMapFile(kMalformedMap));
    QVERIFY(!w.form.openMapFile(kMissingMap));
    QVERIFY(w.form.openMapFile(kExampleMap));
    w.form.tvDesignTime->expandAll();

    // A load reaches the view as one reset, never node by node; a failed one resets nothing.
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(resetEnded.count(), 2);
    QCOMPARE(resetBegun.count(), resetEnded.count());
    QCOMPARE(w.shape(), kExampleShape);
}

void TestMainWindow::modelEditableOnlyWhileWritable_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("writable tree") << false;
    QTest::newRow("read-only tree") << true;
}

void TestMainWindow::modelEditableOnlyWhileWritable()
{
    QFETCH(bool, readOnly);
    ConfigTree tree;
    ConfigNode *server = tree.AddChildObject(nullptr, u"Сервер"_s, {});
    tree.AddChildObject(server, u"COM1"_s, {});
    tree.SetReadOnly(readOnly);
    ConfigTreeModel model(tree);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    const QModelIndex bus = model.index(0, 0, model.index(0, 0));
    QCOMPARE(model.flags(bus).testFlag(Qt::ItemIsEditable), !readOnly);
    QCOMPARE(model.setData(bus, u"COM2"_s), !readOnly);
    QCOMPARE(bus.data().toString(), readOnly ? u"COM1"_s : u"COM2"_s);
    QCOMPARE(server->child(0)->Text(), bus.data().toString());
}

// --version and --help are answered before any window or display is needed: the program
// runs here with no display and the platform plugin that needs one.
void TestMainWindow::answersWithoutDisplay_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("firstLine");

    const QString version = u"map2qcf-gui " M2Q_VERSION ""_s;
    const QString usage = u"Использование: map2qcf-gui [MAP]"_s;
    QTest::newRow("--version") << u"--version"_s << version;
    QTest::newRow("-v") << u"-v"_s << version;
    QTest::newRow("--help") << u"--help"_s << usage;
    QTest::newRow("-h") << u"-h"_s << usage;
}

void TestMainWindow::answersWithoutDisplay()
{
    QFETCH(QString, argument);
    QFETCH(QString, firstLine);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
        environment.remove(name);
    QProcess gui;
    gui.setProcessEnvironment(environment);
    gui.start(QString::fromUtf8(TestPaths::guiPath), {argument});
    QVERIFY(gui.waitForFinished(30000));
    QCOMPARE(gui.exitStatus(), QProcess::NormalExit);
    QCOMPARE(gui.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(gui.readAllStandardOutput()).section(u'\n', 0, 0), firstLine);
    QCOMPARE(gui.readAllStandardError(), QByteArray());
}

// Before a map is open the tree says how to open one, and takes no Tab stop it could not show.
void TestMainWindow::emptyWindowSaysWhatToDo()
{
    Window w;
    QVERIFY(w.form.tvDesignTime->placeholderText().contains(kOpenCaption));
    QCOMPARE(w.form.tvDesignTime->focusPolicy(), Qt::NoFocus);
    QVERIFY(w.form.openMapFile(kExampleMap));
    QCOMPARE(w.form.tvDesignTime->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(w.form.tvDesignTime->currentIndex(), w.form.tvDesignTime->model()->index(0, 0));
}

void TestMainWindow::titleAndStatusSayWhatWasDone()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Window w;
    QVERIFY(w.form.openMapFile(kExampleMap));
    QCOMPARE(w.form.windowTitle(), u"worked.map — map2qcf"_s);
    const QString saved = dir.filePath(u"worked.qcf"_s);
    QVERIFY(w.form.saveConfig(saved));
    QCOMPARE(w.form.statusMessage(),
             u"Конфигурация записана: "_s + QDir::toNativeSeparators(saved));
    // The panel still names the map, for when the message has gone.
    QCOMPARE(w.form.statusText(), kLoaded + QDir::toNativeSeparators(kExampleMap));

    // A failed open keeps the title of the map on show.
    QVERIFY(!w.form.openMapFile(kMissingMap));
    QCOMPARE(w.form.windowTitle(), u"worked.map — map2qcf"_s);
}

#ifdef Q_OS_UNIX
// A map read from a FIFO arrives when its writer writes: until then the load waits on its
// thread, and the window shows it works.
void TestMainWindow::backgroundOpenShowsProgress()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath(u"slow.map"_s);
    QVERIFY(makeFifo(fifo));
    Window w;
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    std::optional<FifoWriter> writer;
    bool busyShown = false;
    QTimer::singleShot(50, &w.form, [&] {
        busyShown = w.form.isBusy() && w.form.pbBusy->isVisible() && w.form.btCancel->isVisible()
                    && !w.form.MainMenu1->isEnabled() && !w.form.pmiOpenFile->isEnabled()
                    && w.form.statusMessage() == u"Открывается slow.map…"_s;
        writer.emplace(fifo, fileBytes(kExampleMap));
    });
    QVERIFY(w.form.openMapFile(fifo));
    QVERIFY(busyShown);
    QCOMPARE(w.shape(), kExampleShape);
    QVERIFY(!w.form.isBusy());
    QVERIFY(w.form.pbBusy->isHidden());
    QVERIFY(w.form.btCancel->isHidden());
    QVERIFY(w.form.MainMenu1->isEnabled());
    QVERIFY(w.form.pmiOpenFile->isEnabled());
}

void TestMainWindow::cancelledOpenLeavesWindowAsItWas_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel clicked") << false;
    QTest::newRow("Escape pressed") << true;
}

// Cancel ends the command at once and leaves the window as it was; keys and clicks made while
// it worked are dropped, not replayed afterwards (an Enter would open the server's properties).
void TestMainWindow::cancelledOpenLeavesWindowAsItWas()
{
    QFETCH(bool, escape);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath(u"slow.map"_s);
    QVERIFY(makeFifo(fifo));
    std::optional<FifoWriter> writer; // lets the abandoned load end before the window goes
    Window w;
    w.form.show();
    QVERIFY(QTest::qWaitForWindowActive(&w.form));
    QVERIFY(w.form.openMapFile(kExampleMap));
    QTreeView *view = w.form.tvDesignTime;
    view->setFocus();
    const QString title = w.form.windowTitle();
    const QString folder = w.form.lastDirectory();
    int dialogs = 0;
    w.form.setDialogRunner([&](QFileDialog &) {
        ++dialogs;
        return QString();
    });
    QStringList modals;
    QTimer::singleShot(50, &w.form, [&] {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : static_cast<QWidget *>(&w.form), Qt::Key_Return);
        QTest::keyClick(&w.form, Qt::Key_O, Qt::ControlModifier);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {},
                           view->visualRect(view->model()->index(0, 0)).center());
        if (escape)
            QTest::keyClick(&w.form, Qt::Key_Escape);
        else
            QTest::mouseClick(w.form.btCancel, Qt::LeftButton);
    });
    QVERIFY(!w.form.openMapFile(fifo));
    whenModalShows(&w.form, [&](QWidget *modal) {
        modals.append(modal->windowTitle());
        modal->close();
    });
    QTest::qWait(100);

    QCOMPARE(modals, QStringList());
    QCOMPARE(dialogs, 0);
    QVERIFY(w.failures.isEmpty());
    QCOMPARE(w.shape(), kExampleShape);
    QCOMPARE(w.form.windowTitle(), title);
    QCOMPARE(w.form.lastDirectory(), folder);
    QCOMPARE(w.form.statusText(), kLoaded + QDir::toNativeSeparators(kExampleMap));
    QCOMPARE(w.form.recentMaps(), QStringList{QFileInfo(kExampleMap).absoluteFilePath()});
    QVERIFY(!w.form.isBusy());
    QCOMPARE(QApplication::focusWidget(), view);
    writer.emplace(fifo, QByteArray());
}
#else
void TestMainWindow::backgroundOpenShowsProgress()
{
    QSKIP("FIFOs are a Unix matter");
}

void TestMainWindow::cancelledOpenLeavesWindowAsItWas_data()
{
}

void TestMainWindow::cancelledOpenLeavesWindowAsItWas()
{
    QSKIP("FIFOs are a Unix matter");
}
#endif

// What one run leaves, the next finds: size and place, the panels' height, the last folder,
// the recent maps and configuration files.
void TestMainWindow::settingsKeepWindowAndFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config = dir.filePath(u"worked.qcf"_s);
    const FreshSettings fresh;
    QRect geometry;
    int panelHeight = 0;
    {
        TVSTMainForm first;
        first.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first));
        QVERIFY(first.openMapFile(kExampleMap));
        QVERIFY(first.saveConfig(config));
        QVERIFY(first.compareWithConfig(config));
        first.resize(first.width() - 40, first.height() - 30);
        first.move(first.pos() + QPoint(10, 20));
        first.resizeDocks({first.dkChanges}, {first.height() / 2}, Qt::Vertical); // dragged
        QCoreApplication::processEvents();
        panelHeight = first.dkChanges->height();
        geometry = first.geometry();
        first.close();
    }
    TVSTMainForm second;
    QCOMPARE(second.geometry().size(), geometry.size());
    QCOMPARE(second.recentMaps(), QStringList{QFileInfo(kExampleMap).absoluteFilePath()});
    QCOMPARE(second.recentConfigs(), QStringList{QFileInfo(config).absoluteFilePath()});
    QString started;
    second.setDialogRunner([&](QFileDialog &dialog) {
        started = dialog.directory().absolutePath();
        return QString();
    });
    second.pmiOpenFileClick();
    QCOMPARE(started, QFileInfo(config).absolutePath()); // the last file saved
    // The panel opens at the height it was left at.
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));
    QVERIFY(second.openMapFile(kExampleMap));
    QVERIFY(second.compareWithConfig(config));
    QCoreApplication::processEvents();
    QVERIFY2(qAbs(second.dkChanges->height() - panelHeight) <= 2,
             qPrintable(u"%1 != %2"_s.arg(second.dkChanges->height()).arg(panelHeight)));
}

void TestMainWindow::recentFilesRule_data()
{
    QTest::addColumn<QStringList>("recent");
    QTest::addColumn<QString>("added");
    QTest::addColumn<QStringList>("result");

    const QString root = QDir::rootPath();
    const auto files = [&](int from, int to) {
        QStringList list;
        for (int i = from; i <= to; ++i)
            list.append(root + u"m%1.map"_s.arg(i));
        return list;
    };
    QTest::newRow("first file") << QStringList() << root + u"a.map"_s
                                << QStringList{root + u"a.map"_s};
    QTest::newRow("a new file goes first") << files(1, 2) << root + u"m0.map"_s << files(0, 2);
    QTest::newRow("a file again moves up, once")
        << files(1, 3) << root + u"m3.map"_s
        << QStringList{root + u"m3.map"_s, root + u"m1.map"_s, root + u"m2.map"_s};
    QTest::newRow("the same file by another name")
        << files(1, 2) << root + u"x/../m2.map"_s << QStringList{root + u"m2.map"_s, root + u"m1.map"_s};
    QTest::newRow("the eleventh drops the oldest") << files(1, 10) << root + u"m0.map"_s << files(0, 9);
}

void TestMainWindow::recentFilesRule()
{
    QFETCH(QStringList, recent);
    QFETCH(QString, added);
    QFETCH(QStringList, result);
    QCOMPARE(withRecentFile(recent, added), result);
}

// A file gone since shows greyed; the configuration files wait for a map to compare with.
void TestMainWindow::recentMenuGreysMissingFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString gone = dir.filePath(u"gone.map"_s);
    QVERIFY(QFile::copy(kExampleMap, gone));
    const QString config = dir.filePath(u"worked.qcf"_s);
    {
        Window w;
        QVERIFY(w.form.openMapFile(gone));
        QVERIFY(w.form.saveConfig(config));
        QVERIFY(w.form.compareWithConfig(config));
        QVERIFY(w.form.openMapFile(kExampleMap));
    }
    QVERIFY(QFile::remove(gone));
    TVSTMainForm form; // the settings of the window above
    QVERIFY(form.mnRecent->isEnabled());
    emit form.mnRecent->aboutToShow();
    QStringList entries;
    for (const QAction *action : form.mnRecent->actions()) {
        entries.append(action->isSeparator() ? u"-"_s
                                             : (action->isEnabled() ? u"+ "_s : u"- "_s)
                                                   + action->text());
    }
    const auto native = [](const QString &path) {
        return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    };
    QCOMPARE(entries, (QStringList{u"+ "_s + native(kExampleMap), u"- "_s + native(gone), u"-"_s,
                                   u"- "_s + native(config)}));

    // A chosen map opens; then the configuration file can be compared with it.
    form.setFailureReporter([](QWidget *, const QString &message) { QFAIL(qPrintable(message)); });
    form.mnRecent->actions().at(0)->trigger();
    QCOMPARE(form.windowTitle(), u"worked.map — map2qcf"_s);
    emit form.mnRecent->aboutToShow();
    QAction *compare = form.mnRecent->actions().last();
    QVERIFY(compare->isEnabled());
    compare->trigger();
    QVERIFY(form.dkChanges->isVisibleTo(&form));
}

// "Вид" offers the panels that have lines, by name; the menu bar's context menu offers the same.
void TestMainWindow::viewMenuShowsPanelsWithLines()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Window w;
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    QCOMPARE(w.form.mnView->title(), u"Вид"_s);
    QVERIFY(!w.form.actNotesPanel->isEnabled());
    QVERIFY(!w.form.actChangesPanel->isEnabled());
    std::unique_ptr<QMenu> popup(w.form.createPopupMenu());
    QStringList offered;
    for (const QAction *action : popup->actions())
        offered.append(action->text());
    QCOMPARE(offered, (QStringList{u"Панель замечаний"_s, u"Панель сравнения"_s}));

    const QString config = dir.filePath(u"worked.qcf"_s);
    QVERIFY(w.form.openMapFile(kExampleMap));
    QVERIFY(w.form.saveConfig(config));
    QVERIFY(w.form.compareWithConfig(config));
    QVERIFY(w.form.actChangesPanel->isEnabled());
    QVERIFY(w.form.actChangesPanel->isChecked());
    // A comparison with the file the map makes: nothing differs, and the panel says so.
    QCOMPARE(rowTexts(*w.form.lvChanges), QStringList{u"Различий нет"_s});
    QCOMPARE(w.form.dkChanges->windowTitle(), u"Сравнение"_s);
    // About ten lines of the list show when it opens.
    QVERIFY(w.form.lvChanges->height() >= 8 * w.form.lvChanges->fontMetrics().height());

    w.form.actChangesPanel->trigger();
    QVERIFY(!w.form.dkChanges->isVisibleTo(&w.form));
    w.form.actChangesPanel->trigger();
    QVERIFY(w.form.dkChanges->isVisibleTo(&w.form));
    w.form.dkChanges->close();
    QVERIFY(!w.form.actChangesPanel->isChecked());
}

void TestMainWindow::aboutBoxAndManual()
{
    Window w;
    w.form.show();
    QVERIFY(QTest::qWaitForWindowActive(&w.form));
    QCOMPARE(w.form.mnHelp->title(), u"Справка"_s);
    QCOMPARE(w.form.pmiManual->shortcut(), QKeySequence(Qt::Key_F1));
    QString text;
    whenModalShows(&w.form, [&](QWidget *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            text = box->text();
        modal->close();
    });
    w.form.pmiAbout->trigger();
    QVERIFY2(text.startsWith(u"map2qcf-gui "_s + QCoreApplication::applicationVersion()),
             qPrintable(text));
    QVERIFY2(text.contains(u"MIT"_s), qPrintable(text));
    QVERIFY2(text.contains(u"Руководство"_s), qPrintable(text));

    // The build puts the manual beside the program, as the Windows copy has it: F1 shows it.
    QString shown;
    whenModalShows(&w.form, [&](QWidget *modal) {
        if (auto *browser = modal->findChild<QTextBrowser *>())
            shown = browser->toPlainText();
        modal->close();
    });
    w.form.activateWindow(); // back from the box (the offscreen platform does not do it)
    QVERIFY(QTest::qWaitForWindowActive(&w.form));
    QTest::keyClick(&w.form, Qt::Key_F1);
    QVERIFY(w.failures.isEmpty());
    // The window's part of the README (Markdown joins the two spaces of the open command).
    QVERIFY2(shown.contains(u"Сравнить с конфигурацией (QCF)…"_s), qPrintable(shown.right(400)));
    // "<node>" of the README is text, not markup that would hide what follows it.
    QVERIFY2(shown.contains(u"Свойства: <node>"_s), qPrintable(shown.right(400)));
}

void TestMainWindow::manualPathRule()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString bin = dir.filePath(u"usr/bin"_s);
    const QString docs = dir.filePath(u"usr/share/map2qcf"_s);
    QVERIFY(QDir().mkpath(bin) && QDir().mkpath(docs));
    QCOMPARE(manualPath(bin), QString());
    writeFileBytes(docs + u'/' + kManualFileName, "# map2qcf\n");
    QCOMPARE(manualPath(bin), docs + u'/' + kManualFileName); // installed
    writeFileBytes(bin + u'/' + kManualFileName, "# map2qcf\n");
    QCOMPARE(manualPath(bin), bin + u'/' + kManualFileName); // beside the program first
}

void TestMainWindow::droppedConfigIsCompared_data()
{
    QTest::addColumn<bool>("mapShown");
    QTest::newRow("no map on show: refused") << false;
    QTest::newRow("a map on show: compared with it") << true;
}

void TestMainWindow::droppedConfigIsCompared()
{
    QFETCH(bool, mapShown);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config = dir.filePath(u"worked.qcf"_s);
    ConfigTree tree;
    LoadMapFile(kExampleMap, tree);
    SaveConfigDocument(tree, config);

    Window w;
    if (mapShown)
        QVERIFY(w.form.openMapFile(kExampleMap));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(config)});
    QDragEnterEvent enter(QPoint(20, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QCoreApplication::sendEvent(&w.form, &enter);
    QCOMPARE(enter.isAccepted(), mapShown);
    QDropEvent drop(QPointF(20, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w.form, &drop);
    QCoreApplication::processEvents();

    QCOMPARE(w.form.dkChanges->isVisibleTo(&w.form), mapShown);
    QCOMPARE(w.form.pmiUpdate->isEnabled(), mapShown);
    QCOMPARE(rowTexts(*w.form.lvChanges),
             mapShown ? QStringList{u"Различий нет"_s} : QStringList());
    QVERIFY(w.failures.isEmpty());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
