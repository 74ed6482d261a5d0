#pragma once

#include "editor/editorundomanager.h"
#include "library/notes/notefileoperations.h"
#include "library/notes/notetarget.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class NoteSession;
class QComboBox;
class RenameNoteDialog;
struct NotebookRecord;

// The commands that change where a note is or what it is called, and its label:
// rename, duplicate, move or duplicate into a notebook, send to the trash (with undo
// and redo), label; and the ones that show it elsewhere: in the file manager, in a
// window of its own. NoteFileOperations does the work on the files; this class asks
// the user, reports failures and lists the notebook again. A responder of the window
// (the File and Edit menus and the note list's context menu send these commands).
class NoteFileCommands : public QObject
{
    Q_OBJECT

public:
    // Tags of the File menu's items: notebooks are tagged with their index plus
    // this, labels with their number plus labelTagBase.
    static constexpr int notebookTagBase = 1;
    static constexpr int labelTagBase = 100;

    // `labelPopup` (optional) is the window's label pop-up, which follows the label of
    // the note shown.
    NoteFileCommands(NoteTarget &target, QComboBox *labelPopup, QObject *parent = nullptr);
    ~NoteFileCommands() override;

    // Whether anything opens notes in windows of their own (separateWindowWanted is
    // connected); the context menu's item is disabled otherwise.
    bool canOpenSeparately() const;

    // Whether the notebook is the one listed now (a note is not moved to where it is).
    bool isCurrentNotebook(const NotebookRecord &record) const;
    // Gives the note that label; the label pop-up follows when it is the note shown.
    void labelNote(const NoteTarget::Note &note, int label);

    // The note to select after deleting the note at `targetRow`: the selected note
    // when another row was the target; for the selected row, the note above it (below
    // it for the first row); nothing (empty) when the list is left without choice.
    static QString nameToSelectAfterDeleting(const QStringList &files, int targetRow,
                                             int selectedRow);

    // ---- For tests only: nothing in the program calls these ----
    // The steps "File Deletion" to undo and redo.
    EditorUndoManager &fileUndoManager() { return fileUndo_; }
    // The rename sheet while it is open; null otherwise.
    RenameNoteDialog *renameSheet() const;

public Q_SLOTS:
    // Responder-chain commands; `sender` is the menu item (its tag tells notebooks and
    // labels apart).
    void openNoteInSeparateWindow(QObject *sender = nullptr);
    void renameNote(QObject *sender = nullptr);
    void revealNote(QObject *sender = nullptr);
    void revealAttachments(QObject *sender = nullptr);
    void moveNoteToNotebook(QObject *sender);
    void duplicateNoteToNotebook(QObject *sender);
    void duplicateNote(QObject *sender = nullptr);
    void moveNoteToTrash(QObject *sender = nullptr);
    void setNoteLabel(QObject *sender);
    // Edit > Undo and Redo when no text field has the focus.
    void undo();
    void redo();
    // Whether a menu item sending `action` can do anything now (see ResponderChain):
    // Undo and Redo only with a deletion to take back or do again, Move not to the
    // note's own notebook.
    Q_INVOKABLE bool validateAction(const QByteArray &action, QObject *item) const;

    // The rename itself (the sheet's OK): false when it was refused or failed, and
    // the note keeps its name.
    bool renameNoteTo(const QString &fileName, const QString &newTitle);

Q_SIGNALS:
    // The note of the file `path` (the file holding its text) is to open in a window
    // of its own.
    void separateWindowWanted(const QString &path);

private:
    // The owner of the note while a view shows it, its pending edit written first
    // (false when that failed: the command does nothing).
    bool writeOwner(const QString &folder, const QString &fileName,
                    std::shared_ptr<NoteSession> *owner) const;
    void copyOrMove(bool move, std::optional<int> notebook);
    bool trash(const QString &folder, const QString &fileName);
    void restore(const NoteFileOperations::Trashed &trashed);
    void registerRestore(const NoteFileOperations::Trashed &trashed);
    void registerTrash(const QString &notePath);
    void relistAfterChange(const QString &folder, const QString &select);

    NoteTarget &target_;
    const NoteTarget::Parts &parts_;
    QComboBox *labelPopup_;
    QPointer<RenameNoteDialog> renameSheet_;
    EditorUndoManager fileUndo_;
};
