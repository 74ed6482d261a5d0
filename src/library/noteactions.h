#pragma once

#include "documents/printplaintext.h"
#include "editor/editabletext.h"
#include "editor/editorundomanager.h"
#include "library/editinapplications.h"
#include "library/notefileoperations.h"
#include "platform/backgroundwork.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class ColorLabelMenuView;
class NoteEditor;
class NoteListModel;
class NoteSession;
class NotebookStore;
class QAction;
class QBoxLayout;
class QComboBox;
class QListView;
class QMenu;
class QToolButton;
class QWidget;
class RenameNoteDialog;
class UserDefaults;

// The commands that act on one note of the current notebook: rename it, show it or
// its attachments in the file manager, move or duplicate it into a notebook, send it
// to the trash (with undo and redo), label it, export it quickly, share it, open it
// in another application and print it. They come from the note list's context menu
// (which this class owns), from the File menu along the responder chain (this class
// is a responder of the window) and from the share button it adds to the toolbar.
//
// The note a command works on is the row the context menu was opened on, else the
// selected row. Before anything happens to a note's files the edit waiting to be
// saved is written; when that fails the command does nothing.
class NoteActions : public QObject
{
    Q_OBJECT

public:
    // The window's parts the commands work with, and two things only the window does.
    struct Parts
    {
        QWidget *window = nullptr;
        QListView *noteList = nullptr;
        NoteEditor *editor = nullptr;
        QComboBox *labelPopup = nullptr;
        // The share button goes into this layout, before `toolbarAnchor`.
        QBoxLayout *toolbar = nullptr;
        QWidget *toolbarAnchor = nullptr;
        NotebookStore *notebooks = nullptr;
        NoteSession *session = nullptr;
        NoteListModel *notes = nullptr;
        // Lists the current notebook again and selects the note of that file name
        // (when it is not there, the row selected before stays selected).
        std::function<void(const QString &fileName)> relistSelecting;
        // Forgets the note shown (nothing is pending any more), empties the name field
        // and the editor, and lists the notebook with no row selected.
        std::function<void()> resetNoteList;
    };

    // Tags of the File menu's items: notebooks are tagged with their index plus
    // this, labels with their number plus labelTagBase, quick exports 1 to 9.
    static constexpr int notebookTagBase = 1;
    static constexpr int labelTagBase = 100;

    NoteActions(UserDefaults &defaults, const Parts &parts, QObject *parent = nullptr);
    ~NoteActions() override;

    // Where a quick export goes: asked with the proposed file name and the format,
    // answers a path or nothing (cancelled). A save dialog unless replaced.
    using ExportDestinationChooser = std::function<QString(
        QWidget *window, const QString &proposedFileName, const QString &format)>;
    void setExportDestinationChooser(ExportDestinationChooser chooser);
    // Shows the print dialog for a printout and prints it; the window-modal dialog
    // of PrintPlainText unless replaced.
    using PrintRunner =
        std::function<void(const PrintPlainText::PrintOperation &operation, QWidget *window)>;
    void setPrintRunner(PrintRunner runner);
    // Opens a note in a window of its own (the file holding its text). Without one,
    // the context menu's item is disabled.
    using SeparateWindowOpener = std::function<void(const QString &path)>;
    void setSeparateWindowOpener(SeparateWindowOpener opener);

    // The note list's context menu ("tableRightClick") and its parts.
    QMenu *contextMenu() const { return contextMenu_; }
    QMenu *moveMenu() const { return moveMenu_; }
    QMenu *duplicateMenu() const { return duplicateMenu_; }
    ColorLabelMenuView *labelView() const { return labelView_; }
    QToolButton *shareButton() const { return shareButton_; }
    // The rename sheet while it is open; null otherwise.
    RenameNoteDialog *renameSheet() const;
    // The steps "File Deletion" to undo and redo.
    EditorUndoManager &fileUndoManager() { return fileUndo_; }

    // Opens the context menu for a point of the list's viewport; the row there, if
    // any, is the clicked row until the menu has closed and its command has run.
    void showContextMenu(const QPoint &viewportPosition);
    // The row the context menu is open for; -1 when none.
    int clickedRow() const { return clickedRow_; }
    // Enables every item of the context menu when it is open for a row, else none.
    void validateContextMenu();

    // The format string of a quick-export tag (1 to 9); null for other tags.
    static QString quickExportFormat(int tag);
    // The note to select after deleting the note at `targetRow`: the selected note
    // when another row was the target; for the selected row, the note above it (below
    // it for the first row); nothing (empty) when the list is left without choice.
    static QString nameToSelectAfterDeleting(const QStringList &files, int targetRow,
                                             int selectedRow);
    // What is shared of a text: the selection when it holds two characters or more,
    // else the whole text.
    static QString sharedText(const QString &text, EditRange selection);
    // A mailto: address that opens a message with the subject and body.
    static QUrl mailtoUrl(const QString &subject, const QString &body);
    // The longest mailto: address handed to the desktop; a longer body goes by the
    // clipboard instead.
    static constexpr int maximumMailtoLength = 32 * 1024;

    // Opens the current note with that application of the Edit-in pull-down.
    void editInApplication(const EditInApplications::Application &application);

public Q_SLOTS:
    // Responder-chain commands; `sender` is the menu item (its tag tells notebooks,
    // labels and formats apart).
    void openNoteInSeparateWindow(QObject *sender = nullptr);
    void renameNote(QObject *sender = nullptr);
    void revealNote(QObject *sender = nullptr);
    void revealAttachments(QObject *sender = nullptr);
    void moveNoteToNotebook(QObject *sender);
    void duplicateNoteToNotebook(QObject *sender);
    void duplicateNote(QObject *sender = nullptr);
    void moveNoteToTrash(QObject *sender = nullptr);
    void setNoteLabel(QObject *sender);
    void quickExportNote(QObject *sender);
    void copyNoteText(QObject *sender = nullptr);
    void copyNoteHtml(QObject *sender = nullptr);
    void emailNote(QObject *sender = nullptr);
    void openNoteWithDefaultApplication(QObject *sender = nullptr);
    void printNote(QObject *sender = nullptr);
    // Edit > Undo and Redo when no text field has the focus.
    void undo();
    void redo();

    // The rename itself (the sheet's OK): false when it was refused or failed, and
    // the note keeps its name.
    bool renameNoteTo(const QString &fileName, const QString &newTitle);

Q_SIGNALS:
    // A quick export ended; `ok` is false when no document was written.
    void quickExportFinished(const QString &destination, bool ok);
    // The note's HTML is on the clipboard.
    void noteHtmlCopied();

private:
    struct Target
    {
        QString folder; // with its trailing "/"
        QString fileName;
    };
    std::optional<Target> target(bool alertWhenNone = true) const;
    int selectedRow() const;
    QString selectedFileName() const;
    bool isLoaded(const QString &folder, const QString &fileName) const;
    bool hasShownNote() const;
    bool saveEdits();
    void copyOrMove(QObject *sender, bool move, std::optional<int> notebook);
    void applyLabel(const Target &note, int label);
    void labelChosenInMenu(int label);
    bool trash(const QString &folder, const QString &fileName);
    void restore(const NoteFileOperations::Trashed &trashed);
    void registerRestore(const NoteFileOperations::Trashed &trashed);
    void registerTrash(const QString &notePath);
    void relistAfterChange(const QString &folder, const QString &select);
    void fillNotebookMenu(QMenu *menu, bool move);
    void buildContextMenu();
    void buildShareButton();

    UserDefaults &defaults_;
    Parts parts_;
    ExportDestinationChooser chooseDestination_;
    PrintRunner print_;
    SeparateWindowOpener openSeparately_;
    QMenu *contextMenu_ = nullptr;
    QMenu *moveMenu_ = nullptr;
    QMenu *duplicateMenu_ = nullptr;
    QAction *openItem_ = nullptr;
    ColorLabelMenuView *labelView_ = nullptr;
    QToolButton *shareButton_ = nullptr;
    QPointer<RenameNoteDialog> renameSheet_;
    EditorUndoManager fileUndo_;
    int clickedRow_ = -1;
    // Copies of the selection as HTML: the newest request wins.
    LatestRequest htmlCopies_{this};
    QString lastExportFolder_;
};
