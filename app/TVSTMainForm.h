#pragma once

#include "model/ConfigTree.h"

#include <QMainWindow>
#include <functional>
#include <memory>

class ConfigTreeModel;
class ConfigTreeView;
class ConversionNotes;
class ConversionNotesModel;
class ElidedPathLabel;
class QAction;
class QDockWidget;
class QFileDialog;
class QFrame;
class QListView;
class QMenu;
class QMenuBar;
class QStatusBar;
struct FileDialogSettings;

// The critical message box that shows a failure's text, as plain text.
void showFailureBox(QWidget *parent, const QString &message);

// The converter's one window: the configuration tree, the "Файлы" menu with open, save and
// exit, and a status bar that names the last map file loaded. Every command runs to the end
// on the GUI thread; a failure ends the command and is shown in a critical message box.
// A node's tool tip sums up what it carries; Enter or a double click on it opens the
// window of all its properties (NodePropertiesDialog). What the last load guessed (its
// conversion notes) is listed in the panel "Замечания (N)" at the bottom, shown only after a
// load with notes; clicking a note selects its node in the tree.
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

    // Builds the window at its start state, centred on its screen. Does not show it.
    explicit TVSTMainForm(QWidget *parent = nullptr);
    ~TVSTMainForm() override;

    // Loads the map file into a new tree and, once the load has succeeded, shows that tree in
    // place of the old one with the load's notes, shows the save command and names the file in
    // the status bar. On failure reports it and returns false; the window then stays exactly
    // as it was (tree, notes, status text, save command). Until the old tree is released both
    // are in memory.
    bool openMapFile(const QString &path);
    // Writes the configuration document of the tree into path (an existing file is replaced
    // only once the new one is complete; a device or FIFO is written in place). On failure
    // reports it and returns false.
    bool saveConfig(const QString &path);

    // What the window shows: the tree, the status bar's text, the dialogs' initial directory
    // (empty until a dialog is shown or a map opened). None of them fails.
    const ConfigTree &tree() const { return *m_tree; }
    const ConversionNotes &notes() const;
    QString statusText() const;
    const QString &lastDirectory() const { return m_lastDirectory; }

    // Replace the message box and the modal dialogs, for callers that cannot block on them.
    void setFailureReporter(FailureReporter reporter) { m_reportFailure = std::move(reporter); }
    void setDialogRunner(DialogRunner runner) { m_runDialog = std::move(runner); }

    // The window's parts, under the names the program gives them.
    QMenuBar *MainMenu1 = nullptr;
    QMenu *N1 = nullptr;
    QAction *pmiOpenFile = nullptr;
    QAction *pmiSave = nullptr;
    QAction *N2 = nullptr;
    QAction *mmiExit = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QWidget *Splitter1 = nullptr;
    QFrame *Panel1 = nullptr;
    ConfigTreeView *tvDesignTime = nullptr;
    QDockWidget *dkNotes = nullptr;
    QListView *lvNotes = nullptr;

public slots:
    // The menu commands. Open and save ask for a file and stop quietly on cancel; their
    // failures are reported, never thrown. Exit closes the window, which ends the program.
    void pmiOpenFileClick();
    void pmiSaveClick();
    void mmiExitClick();
    // Opens the properties window of the node at index (Enter or a double click on it).
    void showNodeProperties(const QModelIndex &index);
    // Selects the node of the note at index (of lvNotes) in the tree and scrolls it into view.
    void revealNoteNode(const QModelIndex &index);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void createMenu();
    void createClientArea();
    void createNotesPanel();
    void createStatusBar();
    void placeAtStart();
    void refreshLastDirectory();
    void rememberDirectoryOf(const QString &path);
    QString chooseFile(const FileDialogSettings &settings);
    bool runCommand(const std::function<void()> &work);
    void showTree(std::unique_ptr<ConfigTree> tree, ConversionNotes notes);

    std::unique_ptr<ConfigTree> m_tree; // the tree on show
    std::unique_ptr<ConfigTreeModel> m_model; // declared after m_tree: goes first
    std::unique_ptr<ConversionNotesModel> m_notesModel; // the notes of the tree on show
    ElidedPathLabel *m_statusPanel = nullptr;
    QString m_lastDirectory;
    QString m_usedDirectory; // of the last map opened or file saved; empty before any
    QString m_mapPath; // the map on show
    FailureReporter m_reportFailure;
    DialogRunner m_runDialog;
};
