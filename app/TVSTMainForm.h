#pragma once

#include "model/ConfigTree.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <future>
#include <memory>
#include <vector>

class ConfigChangesModel;
class ConfigTreeModel;
class ConfigTreeView;
class ConversionNotes;
class ConversionNotesModel;
class ElidedPathLabel;
class QAbstractItemModel;
class QAction;
class QDockWidget;
class QEventLoop;
class QFileDialog;
class QFrame;
class QLabel;
class QListView;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QStatusBar;
struct ConfigUpdateReport;
struct FileDialogSettings;

// The critical message box that shows a failure's text, as plain text.
void showFailureBox(QWidget *parent, const QString &message);
// The warning box that asks question (one whose yes loses data), as plain text, with Yes and
// Cancel (the default); whether the answer is Yes.
bool askQuestionBox(QWidget *parent, const QString &question);

// The converter's one window: the configuration tree, the "Файлы" menu with open, save,
// compare, previous map, update, the recent files and exit, the "Вид" menu of the panels, the
// "Справка" menu (the manual, the about box), and a status bar that names the map file loaded
// last, or the maps of the plant loaded last (several maps in one tree, one device each). A command's file work (loading, reading, comparing, writing) runs on a thread of its
// own while the window shows a progress bar and takes no other input (what is typed or
// clicked meanwhile is dropped, never replayed); Cancel, where offered, leaves the window as
// it was. A failure ends the command and is shown in a critical message box.
// The window's size and place, the panels' height, the last folder and the recent files are
// kept in the user's settings (QSettings of the application) between runs.
// A node's tool tip sums up what it carries; Enter or a double click on it opens the
// window of all its properties (NodePropertiesDialog). What the last load guessed (its
// conversion notes) is listed in the panel "Замечания (N)" at the bottom, shown only after a
// load with notes; clicking a note selects its node in the tree. A comparison of the tree on
// show with a configuration file lists in the panel "Сравнение с FILE: …" beside it what an
// update would change in that file and what it would keep (the preview `map2qcf --diff`
// prints), three-way once the previous map is given; an update saves the tree on show with
// what was set outside the converter carried over from that file, in its place if need be
// (its previous bytes kept as FILE.bak). The tree on show stays the map's conversion.
class TVSTMainForm : public QMainWindow
{
    Q_OBJECT

public:
    // Shows the text of a failed command to the user (a critical message box by default).
    using FailureReporter = std::function<void(QWidget *parent, const QString &message)>;
    // Shows a file dialog; returns the chosen file's full path, or an empty text on cancel.
    // Each command makes its dialog afresh ("OpenDialog1", "SaveDialog1") and deletes it once
    // the runner returns, so nothing typed into one is left for the next.
    using DialogRunner = std::function<QString(QFileDialog &dialog)>;
    // The same for a dialog that may take several files (the open dialogs of maps): the chosen
    // files' full paths, none on cancel.
    using FilesDialogRunner = std::function<QStringList(QFileDialog &dialog)>;
    // Asks the user a yes-or-cancel question (a message box whose default is Cancel); returns
    // whether the answer is yes.
    using QuestionAsker = std::function<bool(QWidget *parent, const QString &question)>;

    // Builds the window at its start state, at the size and place the settings keep (centred on
    // its screen the first time). Does not show it.
    explicit TVSTMainForm(QWidget *parent = nullptr);
    ~TVSTMainForm() override;

    // Loads the map file into a new tree and, once the load has succeeded, shows that tree in
    // place of the old one with the load's notes, expanded down to its groups, shows the save
    // command, names the file in the status bar and the title, and adds it to the recent maps.
    // On failure reports it and returns false; the window then stays exactly as it was (tree,
    // notes, status text, save command); so it does when the user cancels the load (false, no
    // report). Until the old tree is released both are in memory.
    // Every command below runs its file work in the background in the same way, and returns
    // false when cancelled; none starts while another runs (false, nothing done).
    bool openMapFile(const QString &path);
    // Loads the maps as one plant (LoadPlant: a device per map, a bus per serial line) and
    // shows it as openMapFile shows a map: its notes named by their maps, each device's map in
    // its tool tip, the maps' count and the first in the status bar (all of them in its tool
    // tip) and the title. A plant is not added to the recent maps. One map is openMapFile.
    bool openMapFiles(const QStringList &paths);
    // Loads the maps on show with paths added after them as one plant (openMapFiles), which
    // replaces the tree on show only once it has loaded. Refused (false, nothing done) with no
    // map on show.
    bool addControllers(const QStringList &paths);
    // Writes the configuration document of the tree into path (an existing file is replaced
    // only once the new one is complete; a device or FIFO is written in place). When path is
    // the compared file (by any name) and its update would keep settings, first asks whether
    // to lose them; returns false, writing nothing, when the answer is no. On failure reports
    // it and returns false.
    bool saveConfig(const QString &path);
    // Reads the configuration file at path and lists what an update of it would change and
    // keep (UpdateConfig made in a copy of the tree on show, three-way with the previous map
    // when one is given for this same file; another file drops it), then shows the update
    // and previous map commands. On failure reports it and returns false; the window then
    // stays as it was (an earlier comparison too). A new load ends the comparison.
    bool compareWithConfig(const QString &path);
    // Converts the map at path (its notes are not shown) as the map the compared file was
    // made from, and lists the comparison afresh, three-way. Refused, as a failure, without a
    // comparison. On failure reports it and returns false; the window then stays as it was.
    bool setPreviousMap(const QString &path);
    // The same for a plant on show: the previous maps of the compared file's plant, converted
    // as one plant (as openMapFiles loads them; one previous map too, as the command's
    // --old-map of a plant does), its devices paired with those on show by name.
    bool setPreviousMaps(const QStringList &paths);
    // Writes into path the configuration of the tree on show with what was set outside the
    // converter carried over from the compared file (UpdateConfig, three-way with the previous
    // map if given), and lists the changes and the settings kept. When path is the compared
    // file itself its previous bytes are kept as FILE.bak first (SaveUpdatedConfig), the panel
    // says so, and the comparison goes on with the file written, made from the map on show.
    // The tree on show is left as it is. Refused, as a failure, without a comparison and when
    // path is the map on show or the previous map (by any name). On failure reports it and
    // returns false.
    bool updateConfig(const QString &path);

    // What the window shows: the tree, the status bar's text, the dialogs' initial directory
    // (empty until a dialog is shown or a map opened). None of them fails.
    const ConfigTree &tree() const { return *m_tree; }
    const ConversionNotes &notes() const;
    QString statusText() const;
    // What the status bar says for a while (a save, an update, a command at work), else empty.
    QString statusMessage() const;
    // Whether a command's work runs (its progress bar shown).
    bool isBusy() const { return m_busy; }
    // The recent maps and configuration files, the latest first.
    const QStringList &recentMaps() const { return m_recentMaps; }
    const QStringList &recentConfigs() const { return m_recentConfigs; }
    const QString &lastDirectory() const { return m_lastDirectory; }
    // The maps on show, in their order: one for a map, several for a plant; none before a load.
    const QStringList &mapPaths() const { return m_mapPaths; }

    // The menu bar's and the panels' context menu: the "Вид" menu's entries, by name. The
    // caller owns it.
    QMenu *createPopupMenu() override;

    // Replace the message boxes and the modal dialogs, for callers that cannot block on them.
    void setFailureReporter(FailureReporter reporter) { m_reportFailure = std::move(reporter); }
    // A dialog runner runs the dialogs of several files too, as of the one file it returns.
    void setDialogRunner(DialogRunner runner);
    void setFilesDialogRunner(FilesDialogRunner runner) { m_runFilesDialog = std::move(runner); }
    void setQuestionAsker(QuestionAsker asker) { m_ask = std::move(asker); }

    // The window's parts, under the names the program gives them.
    QMenuBar *MainMenu1 = nullptr;
    QMenu *N1 = nullptr;
    QAction *pmiOpenFile = nullptr;
    QAction *pmiAddMap = nullptr;
    QAction *pmiSave = nullptr;
    QAction *pmiCompare = nullptr;
    QAction *pmiOldMap = nullptr;
    QAction *pmiUpdate = nullptr;
    QMenu *mnRecent = nullptr;
    QAction *N2 = nullptr;
    QAction *mmiExit = nullptr;
    QMenu *mnView = nullptr;
    QAction *actNotesPanel = nullptr;
    QAction *actChangesPanel = nullptr;
    QMenu *mnHelp = nullptr;
    QAction *pmiManual = nullptr;
    QAction *pmiAbout = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QProgressBar *pbBusy = nullptr;
    QPushButton *btCancel = nullptr;
    QWidget *Splitter1 = nullptr;
    QFrame *Panel1 = nullptr;
    ConfigTreeView *tvDesignTime = nullptr;
    QDockWidget *dkNotes = nullptr;
    QListView *lvNotes = nullptr;
    QDockWidget *dkChanges = nullptr;
    QListView *lvChanges = nullptr;
    QLabel *lbChangesTitle = nullptr; // the comparison's whole title, above its lines

public slots:
    // The menu commands. Open and save ask for a file and stop quietly on cancel; their
    // failures are reported, never thrown. Exit closes the window, which ends the program.
    void pmiOpenFileClick();
    void pmiAddMapClick();
    void pmiSaveClick();
    void pmiCompareClick();
    void pmiOldMapClick();
    void pmiUpdateClick();
    void mmiExitClick();
    // "Руководство" (F1): the manual shipped with the program, in a window of its own;
    // "О программе": the version, the licence and where the manual is.
    void pmiManualClick();
    void pmiAboutClick();
    // Opens the properties window of the node at index (Enter or a double click on it).
    void showNodeProperties(const QModelIndex &index);
    // Selects the node of the note at index (of lvNotes) in the tree and scrolls it into view.
    void revealNoteNode(const QModelIndex &index);
    // Selects the node of the change at index (of lvChanges); a row listed only shows nothing.
    void revealChangeNode(const QModelIndex &index);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // Keeps the window's size and place and the panels' height; a command at work is
    // cancelled first.
    void closeEvent(QCloseEvent *event) override;

private:
    void createMenu();
    void createViewAndHelpMenus();
    void updateCommands();
    void fillRecentMenu();
    void addRecentFile(QStringList &list, const char *key, const QString &path);
    void restoreSettings();
    void showPanel(QDockWidget *dock);
    void expandDownToGroups();
    bool runInBackground(const QString &activity, std::function<void()> work,
                         bool cancellable = true);
    void setBusy(bool busy, const QString &activity = {}, bool cancellable = false);
    void backgroundEnded(quint64 task);
    void cancelBackground();
    void createClientArea();
    void createNotesPanel();
    void createChangesPanel();
    QListView *createListPanel(QDockWidget *dock, QAbstractItemModel *model,
                               void (TVSTMainForm::*reveal)(const QModelIndex &));
    void revealNode(const ConfigNode *node);
    void showReport(const QString &caption, const QString &title, ConfigUpdateReport report);
    QString comparisonTitle(const ConfigUpdateReport &report) const;
    void endComparison();
    void forgetComparison();
    void followUpdatedFile();
    bool plainSaveConfirmed(const QString &path);
    void refuseUpdateOutput(const QString &path) const;
    void createStatusBar();
    void placeAtStart();
    void refreshLastDirectory();
    void rememberDirectoryOf(const QString &path);
    void setUpDialog(QFileDialog &dialog, const FileDialogSettings &settings,
                     const QString &proposedFile);
    QString chooseFile(const FileDialogSettings &settings, const QString &proposedFile = {});
    QStringList chooseFiles(const FileDialogSettings &settings);
    bool runCommand(const std::function<void()> &work);
    void showTree(std::shared_ptr<ConfigTree> tree, ConversionNotes notes,
                  QHash<const ConfigNode *, QString> deviceMaps);
    void showMapNames();

    // The trees are shared with the work of a command that may run on after a Cancel.
    std::shared_ptr<ConfigTree> m_tree; // the tree on show
    std::unique_ptr<ConfigTreeModel> m_model; // declared after m_tree: goes first
    std::unique_ptr<ConversionNotesModel> m_notesModel; // the notes of the tree on show
    std::unique_ptr<ConfigChangesModel> m_changesModel; // its changes against m_compared
    std::shared_ptr<const ConfigTree> m_compared; // the configuration file compared with, if any
    QString m_comparedPath;
    std::shared_ptr<const ConfigTree> m_previousMap; // the conversion m_compared was made from
    QStringList m_previousMapPaths; // its map, or its plant's maps
    qsizetype m_previewKept = 0; // the settings an update of m_compared keeps
    ElidedPathLabel *m_statusPanel = nullptr;
    QString m_lastDirectory;
    QString m_usedDirectory; // of the last map opened or file saved; empty before any
    QStringList m_mapPaths; // the map on show, or the maps of the plant on show
    QStringList m_recentMaps;
    QStringList m_recentConfigs;
    int m_panelHeight = 0; // of the bottom panels, as the user left it; 0: about ten rows
    FailureReporter m_reportFailure;
    DialogRunner m_runDialog;
    FilesDialogRunner m_runFilesDialog;
    QuestionAsker m_ask;
    // The command at work: its number, the loop that waits for it, whether it was cancelled,
    // and the widget that had the focus before it.
    bool m_busy = false;
    quint64 m_task = 0;
    QEventLoop *m_waitLoop = nullptr;
    bool m_cancellable = false;
    bool m_cancelled = false;
    QPointer<QWidget> m_focusBefore;
    // Work cancelled but still running: waited for when the window goes. Declared last, so
    // it is the first member destroyed.
    std::vector<std::future<void>> m_abandoned;
};
