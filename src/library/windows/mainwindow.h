#pragma once

#include "library/notebooks/notebooksidebar.h"
#include "library/notes/editinapplications.h"
#include "library/windows/firstrunpanel.h"
#include "shared/window/questionbar.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

namespace Ui {
class MainWindow;
}
class NameFieldController;
class AttachmentController;
class NotebooksPane;
class NoteListController;
class NotebookSwitcher;
class ShownNote;
class NotebookStore;
class PreviewController;
class QuickNotesController;
class QLabel;
class QMenu;
class UserDefaults;

// The main window and the hub of the note library. It is a coordinator: the
// notebooks live in NotebookStore and are switched by NotebookSwitcher, the note
// list in NoteListController, the loaded note and its saving in NoteSession; this
// class connects them to the widgets of its form and to the signals of the rest of
// the program.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    MainWindow(UserDefaults &defaults, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The set-up after the form is loaded; ends by restoring the last notebook and note.
    // Without any notebook it first runs the first-run panel; cancelling that ends
    // the program (through the quit handler) and leaves the window unset.
    void setUp();

    // The first-run panel's folder chooser (a file dialog unless replaced) and what
    // its Cancel does (ends the process with the status unless replaced).
    void setFolderChooser(FirstRunPanel::FolderChooser chooser);
    void setQuitHandlerForTesting(std::function<void(int status)> quit);
    // Runs the panel modally; false when the user cancelled it.
    bool runFirstRunPanel();

    // The form's parts, for the application and for tests.
    NotebookSidebar *navigationView() const;
    class NoteEditor *theEditor() const;
    class QLineEdit *noteNameField() const;
    class QComboBox *notebookPopup() const;
    class QComboBox *colorLabelTagPopupButton() const;
    class QToolButton *editInButton() const;

    // The preview side: the Edit/Preview switch, the rendered page, the counter.
    PreviewController &preview() const { return *preview_; }
    // The name field: search, new notes and the focus commands.
    NameFieldController &nameField() const { return *nameField_; }
    class QToolButton *editSegment() const;
    class QToolButton *previewSegment() const;
    QLabel *wordAndCharCounter() const;

    // The full-screen writing mode's side of the window, and the notes open in
    // windows of their own.
    class FullScreenHandOver &fullScreen() const { return *fullScreen_; }

    NotebookStore &notebooks() const { return *store_; }
    // The note shown and its owner.
    ShownNote &session() const { return *session_; }
    // The size of the shown note's file on disk (0 when no note is shown).
    qint64 shownNoteFileSize() const;
    // The bar in which questions about the shown note's file are asked.
    class QuestionBar *questionBar() const { return questionBar_; }
    // The attachment pane beside the editor and its preview panel.
    AttachmentController &attachments() const { return *attachments_; }
    // The quick-notes pane below the note list.
    QuickNotesController &quickNotes() const { return *quickNotes_; }
    // The note list: its model, its selection and its relisting.
    NoteListController &noteList() const { return *noteList_; }

    // The folders the Edit-in pull-down reads application entries from.
    void setApplicationFoldersForTesting(const QStringList &folders)
    {
        applicationFolders_ = folders;
    }

    // ---- For tests only: nothing in the program calls these ----
    // The commands on one note: the note list's context menu, the File menu's note
    // items, the share button.
    class NoteActions &noteActions() const { return *noteActions_; }
    class NoteWindows &noteWindows() const { return *noteWindows_; }
    class NotebookFolderWatcher &folderWatcher() const { return *folderWatcher_; }
    // The floating batch-replace panel on the editor; searches whenever a note is shown.
    class BatchReplacePanel *batchReplacer() const { return batchReplacer_; }
    // Switching notebooks from the pop-up and the sidebar.
    NotebookSwitcher &notebookSwitcher() const { return *switcher_; }
    // The notebook preferences opened from the add-notebook button; null until then.
    NotebooksPane *notebookPreferences() const { return notebookPrefs_; }
    // The window appearance submenu (tag 1111) with the title-bar item (111102).
    QMenu *appearanceMenu() const { return appearanceMenu_; }
    // The bar asking about a web note in the view that had the keys, if any.
    class QuestionBar *webNoteViewBar() const { return webNoteViewBar_; }

public Q_SLOTS:
    // Lays the notebook strip out as the settings say (shown, slim).
    void setupSidebar();
    // Shows the notebook preferences in a window of their own (made on first use).
    void showNotebookPreferences();
    void toggleWindowTitlebar(QObject *sender = nullptr);
    // The window became active again: what changed on disk meanwhile is taken in.
    void windowDidBecomeMain();
    void windowDidResignMain();
    // The full-screen mode hands its text back.
    void fullscreenSync();
    // The program quits: the shown notebook and note are stored for the next start.
    void saveLastState();
    // An export is about to read the notes: every view of a note writes what it
    // holds first, so that its last keystrokes are exported too.
    void writeNotesBeforeExport();

    // While the first-run panel is up the window has nothing to show: a request to
    // show it (a later launch asking us forward) brings the panel forward instead.
    void setVisible(bool visible) override;

Q_SIGNALS:
    // Another notebook was selected (or the preferences changed how notebooks are
    // listed): its quick notes are listed anew and a name search stops.
    void notebookSelected();
    // The note shown changed, or its title did; "" when none is shown.
    void currentNoteTitleChanged(const QString &title);

protected:
    void changeEvent(QEvent *event) override;
    void activationChanged();
    void closeEvent(QCloseEvent *event) override;

private:
    void init();
    void showWindowTitlebar();
    void hideWindowTitleBar();
    bool isDarkMode() const;
    void rememberLastSelection();
    void loadRememberedLastSelection();
    void updateEditInPulldownWithExternalApp();
    void restoreLastNotebookAndNote();
    void notebookMenuInit();
    void followNotebookListUpdate();
    void followNotebookListReorder();
    void showNotebook(int index);
    void setupNotebookWindowTitleForSelection(int index);
    void showNoteOfRow(int row);
    void textHasChangedAndShouldBeSaved();
    void followAnnouncements();
    void setUpColorLabelPopup();
    void showNoEntrySelected();
    // `awaited`: the text read in the background for the note awaitNote() made room for.
    void showNote(const QString &text, int caret, bool editable, bool awaited = false);
    // The note's text is being read: the editor waits for it, showing nothing.
    void awaitNote();
    // The note's file changed on disk and its text is taken over.
    void showTextFromDisk(const QString &text);
    // The note's own window or the full-screen window when it has the keys; null
    // when the main window (or no window of ours) has them.
    QWidget *noteViewWithTheKeys() const;
    void askWebNoteInView(const QuestionBar::Question &question);
    void editInChosen(int index);
    void announceCurrentNoteTitle();

    std::unique_ptr<Ui::MainWindow> ui;
    UserDefaults &defaults_;
    FirstRunPanel::FolderChooser folderChooser_;
    std::function<void(int)> quit_;
    NotebookStore *store_ = nullptr;
    ShownNote *session_ = nullptr;
    NoteListController *noteList_ = nullptr;
    NotebookSwitcher *switcher_ = nullptr;
    class NoteActions *noteActions_ = nullptr;
    QMenu *editInMenu_ = nullptr;
    QMenu *appearanceMenu_ = nullptr;
    NotebooksPane *notebookPrefs_ = nullptr;
    class BatchReplacePanel *batchReplacer_ = nullptr;
    QPointer<FirstRunPanel> firstRunPanel_;
    QAction *titlebarItem_ = nullptr;
    QPointer<QAction> customEditInItem_;
    QList<EditInApplications::Application> editInApps_;
    QStringList applicationFolders_;

    // Whether the window (or the preview's window in it) was the active one last.
    bool isMain_ = false;
    bool sidebarHidden_ = false;
    bool sideBar_IsSlim_ = false;

    PreviewController *preview_ = nullptr;
    NameFieldController *nameField_ = nullptr;
    AttachmentController *attachments_ = nullptr;
    class NotebookFolderWatcher *folderWatcher_ = nullptr;
    QuickNotesController *quickNotes_ = nullptr;
    class FullScreenHandOver *fullScreen_ = nullptr;
    class EditorNoteView;
    std::unique_ptr<EditorNoteView> editorView_;
    class NoteWindows *noteWindows_ = nullptr;
    class QuestionBar *questionBar_ = nullptr;
    // A web note's question, asked in the view of a note that has the keys.
    QPointer<QuestionBar> webNoteViewBar_;
};
