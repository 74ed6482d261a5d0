#pragma once

#include <QString>

#include <optional>

class NoteEditor;
class NoteListController;
class ShownNote;
class NotebookStore;
class QWidget;

// The note a command on one note works on, and the window's parts such commands
// share. The note is the row the note list's context menu was opened on, else the
// selected row. Before anything happens to a note's files the edit waiting to be
// saved is written (saveEdits); when that fails the command does nothing.
class NoteTarget
{
public:
    struct Parts
    {
        QWidget *window = nullptr;
        NoteListController *list = nullptr;
        NoteEditor *editor = nullptr;
        NotebookStore *notebooks = nullptr;
        ShownNote *session = nullptr;
    };

    struct Note
    {
        QString folder; // with its trailing "/"
        QString fileName;
    };

    explicit NoteTarget(const Parts &parts) : parts_(parts) {}

    const Parts &parts() const { return parts_; }

    // The note of the clicked row, else of the selected row; none when no row is
    // either or no notebook folder is chosen (the user is told so when
    // `alertWhenNone`).
    std::optional<Note> note(bool alertWhenNone = true) const;
    // The row the context menu is open for; -1 when none.
    int clickedRow() const { return clickedRow_; }
    void setClickedRow(int row) { clickedRow_ = row; }
    // Whether `clickedRow()` names a listed note.
    bool hasClickedNote() const;

    QString selectedFileName() const;
    // Whether that note is the one the editor shows.
    bool isLoaded(const QString &folder, const QString &fileName) const;
    // Whether the editor shows a note it lets the user edit.
    bool hasShownNote() const;
    // Writes the edit waiting to be saved; false when it could not be written.
    bool saveEdits();

private:
    Parts parts_;
    int clickedRow_ = -1;
};
