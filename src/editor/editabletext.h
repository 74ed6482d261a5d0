#pragma once

#include "editor/textrewrite.h"

#include <QString>
#include <QtGlobal>

// A range of UTF-16 positions of a text that an edit covers: {location, length}.
// Unlike the platform's TextRange it has no "not found" state: it starts at 0.
struct EditRange
{
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }
    bool operator==(const EditRange &other) const = default;
};

// The text an editor command works on: what the undoable replacement needs of the
// view, so that its undo and redo rules can be driven without a window.
class EditableText
{
public:
    virtual ~EditableText() = default;
    virtual QString string() const = 0;
    // Replaces the characters directly: no edit check, no undo step, no notice.
    virtual void replaceCharacters(EditRange range, const QString &replacement) = 0;
    // Makes all the changes of a rewrite of the text as it is: no edit check, no undo
    // step, no notice. Here one replaceCharacters() a span, the last first.
    virtual void rewriteCharacters(const TextRewrite &rewrite)
    {
        for (auto span = rewrite.spans.crbegin(); span != rewrite.spans.crend(); ++span)
            replaceCharacters(
                {span->from, span->to - span->from},
                rewrite.result.mid(span->resultFrom, span->resultTo - span->resultFrom));
    }
    // An edit is going into the text a piece at a time, the window's events running
    // between pieces: what only follows the text waits until it is whole (reading
    // it now would put all the rest in at once).
    virtual bool isEditGoingIn() const { return false; }
    virtual EditRange selectedRange() const = 0;
    virtual void setSelectedRange(EditRange range) = 0;
};
