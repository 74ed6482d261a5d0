#pragma once

#include <QString>
#include <QtGlobal>

// A range of UTF-16 positions of a text: {location, length}.
struct TextRange
{
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }
    bool operator==(const TextRange &other) const = default;
};

// The text an editor command works on: what the undoable replacement needs of the
// view, so that its undo and redo rules can be driven without a window.
class EditableText
{
public:
    virtual ~EditableText() = default;
    virtual QString string() const = 0;
    // Replaces the characters directly: no edit check, no undo step, no notice.
    virtual void replaceCharacters(TextRange range, const QString &replacement) = 0;
    virtual TextRange selectedRange() const = 0;
    virtual void setSelectedRange(TextRange range) = 0;
};
