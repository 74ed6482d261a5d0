#pragma once

#include <QString>

class QTextDocument;

// The owner of the note the main window shows, as its other views reach it: the one
// object that reads, writes and watches the note's file, and asks about it. A view
// (the note's own window) mirrors the owner's text, tells it of the edits made in
// the view, and leaves the file, the questions and the history of edits to it.
class NoteOwner
{
public:
    virtual ~NoteOwner() = default;

    // The file holding the text of the note shown; empty when none is shown.
    virtual QString shownTextFile() const = 0;
    // The owner's text of that note, mirrored both ways by its views.
    virtual QTextDocument *document() const = 0;
    // The text is in and may be typed into (not being opened, not read-only).
    virtual bool isEditable() const = 0;
    // Writes the pending edit of the note shown.
    virtual void writeNow() = 0;
    // An edit made in a view reached the owner's text.
    virtual void viewEdited() = 0;
    // A view is about to take the keys: the owner's other views hand over what
    // they hold.
    virtual void handOver() = 0;
    // A button of the owner's question was pressed in a view's bar.
    virtual void answer(int index) = 0;
    // Undo and Redo in a view: the views of a note share the owner's one history of
    // edits, whichever view made them.
    virtual void undo() = 0;
    virtual void redo() = 0;
};
