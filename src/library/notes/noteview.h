#pragma once

#include "editor/lineendings.h"
#include "library/notes/loadednote.h"
#include "shared/window/questionbar.h"

#include <QString>

class QTextDocument;

// A place where a note is shown and edited: the main window's editor, the note's own
// window. A view attaches to the note's one owner (the NoteSession that OpenNotes
// keeps for the note's file) and detaches from it; it never reads, writes or watches
// the file itself. The owner asks the view for the text it writes and tells it what
// becomes of the note.
//
// A view joins the others once its document holds the whole note (viewIsWhole()):
// the views' documents are then kept one text by mirrors, and one of them leads (the
// main editor when it is among them): its text is the one written, its history of
// edits the one Undo and Redo take back, whichever view made them. Until it has
// joined (its text still being read or put into its document) a view shows nothing
// editable and holds the keys typed into it, and types them into the whole note once
// it has joined.
class NoteView
{
public:
    virtual ~NoteView() = default;

    // Where a view stands among the views of its note.
    enum class Standing {
        Waiting,   // its document does not hold the whole note (yet): keys wait
        Leading,   // its text is written, its history takes back every view's edits
        Following, // its document mirrors the leading view's
    };

    // ---- What the owner asks

    // The document holding the whole note, once the view has one: the owner joins it
    // to the other views' documents. Null for a view that mirrors nothing (the
    // owner then takes its text as it is).
    virtual QTextDocument *noteDocument() const = 0;
    // The view's text, with the note's line ends apart (taking it costs nothing).
    virtual LineEndings::Text noteTextParts() const = 0;
    // What noteDocument() holds, position for position (block breaks as "\n").
    virtual QString documentText() const = 0;
    // The caret stored with the file at each save.
    virtual int caret() const = 0;
    // True when the view made an edit whose notice it has not given yet (it comes a
    // moment after the edit): the notice is given now, as this answer.
    virtual bool takeUnannouncedEdit() = 0;
    // Keys held while the note's text was on its way go in now: the view finishes
    // putting the text into its document first (the owner finished reading it).
    virtual void bringInWaitingInput() = 0;
    // Undo and Redo, asked of the leading view for every view of the note.
    virtual void undoEdit() = 0;
    virtual void redoEdit() = 0;

    // ---- What the owner tells

    // The view leads, follows or waits from now on (see Standing).
    virtual void standingChanged(Standing standing) = 0;
    // The text read in the background is in: the view shows it (and says viewIsWhole()
    // once its document holds it).
    virtual void noteRead(const LoadedNote &loaded) = 0;
    // The file's text, changed by another program, replaces the view's (the user
    // chose it, or nothing was edited): only what differs, as one step Undo takes back.
    virtual void textReplacedFromDisk(const QString &text) = 0;
    // A question about the file is to be shown in the view's bar, or it was settled.
    virtual void questionRaised(const QuestionBar::Question &question) = 0;
    virtual void questionSettled() = 0;
    // The note was renamed or moved by the program: its file is the owner's
    // textFilePath() now.
    virtual void noteMoved() = 0;
    // The note is gone and is never written again: `why` says where it went (the
    // trash), or the user let it go after another program deleted it (`why` empty).
    virtual void noteGone(const QString &why) = 0;
};
