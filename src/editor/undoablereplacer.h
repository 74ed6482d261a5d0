#pragma once

#include "editor/editabletext.h"
#include "editor/editorundomanager.h"

#include <QString>

#include <functional>
#include <memory>

// The editor's two ways of changing text with undo.
//
// undoCustomInsertionInRange: the replacement every command uses. It registers the
// inverse replacement (plain form), names the step, replaces the characters and
// schedules one text-changed notice. The form with a range to select registers the
// same plain inverse, so that the command's own undo, which a command registers
// through the selecting form, re-selects while a redo does not.
//
// replaceTyped: an ordinary edit that passed the edit check (a key, a paste, a drop,
// an input-method commit, a cut). Successive typed characters at the end of the
// previous ones join one undo step, as a user expects "Undo Typing" to take back a
// word, not a letter.
class UndoableReplacer
{
public:
    using Notice = std::function<void()>;

    UndoableReplacer(EditableText &text, EditorUndoManager &undoManager, Notice scheduleNotice);

    void undoCustomInsertionInRange(EditRange range, const QString &withString);
    void undoCustomInsertionInRange(EditRange range, const QString &withString,
                                    EditRange andSelectRange);

    // A rewrite of the whole text (see TextRewrite) as one step, named as
    // undoCustomInsertionInRange names its steps; its undo is the inverse rewrite.
    void undoCustomRewrite(const TextRewrite &rewrite);
    // The same in two halves, for a caller that groups the step with actions of its
    // own: registers the step's undo and names it, and gives the edit, to be made
    // once the grouping is closed (an edit in pieces runs the window's events, and an
    // edit made between two pieces is a step of its own, after this one).
    std::function<void()> registerRewrite(const TextRewrite &rewrite);

    // The name given to steps of undoCustomInsertionInRange (UNDO_TEXT_ACTION).
    void setTextActionName(const QString &name) { textActionName_ = name; }

    enum class EditKind { Typing, Other };
    // Replaces `range` (clamped to the text) by `replacement`, puts the caret after
    // it and records the undo step; `name` names a step that is not typing.
    void replaceTyped(EditRange range, const QString &replacement, EditKind kind,
                      const QString &name);
    // Typing that follows starts a new undo step (after a caret move, a command).
    // (A run of changes made elsewhere goes on: the caret moves here with them.)
    void breakTypingCoalescing() { typing_.reset(); }
    // A change already made by someone else: `inserted` now holds what replaced
    // `oldText`. Records the step that puts it back and announces the change; a
    // change that continues the last one as typing does (an insertion at its end, a
    // deletion of what it inserted) joins its step.
    void recordOutsideChange(EditRange inserted, const QString &oldText, const QString &name);

private:
    struct TypingRun
    {
        qsizetype start = 0;
        qsizetype insertedLength = 0;
        QString replaced;
    };
    EditRange clamped(EditRange range) const;
    void registerInverse(EditRange range, const QString &oldText);

    EditableText &text_;
    EditorUndoManager &undo_;
    Notice notice_;
    QString textActionName_;
    QString typingName_;
    std::shared_ptr<TypingRun> typing_;
    quint64 typingGroup_ = 0;
    // The run of changes made by someone else that the next one may join.
    std::shared_ptr<TypingRun> outside_;
    quint64 outsideGroup_ = 0;
};
