#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <limits>

// Where each line of a text starts: lines are paragraphs, ended by a line feed, a
// carriage return, CR LF, U+0085, U+2028 or U+2029, not rows on the screen. Entry i
// is the position at which line i starts (the ruler shows it as i + 1). The first
// entry is always 0; a text that ends with a line break has one more, empty, line
// starting at the text's length, so that the line the caret sits on has a number too.
//
// The index is rebuilt lazily and only from the first changed line on: notes run to
// thousands of lines and the ruler asks for the index at every paint.
class LineIndex
{
public:
    // An index that is valid.
    static constexpr qsizetype valid = std::numeric_limits<qsizetype>::max();

    // The text has changed from `characterIndex` on; the next request rebuilds.
    void invalidateLineIndicesFromCharacterIndex(qsizetype characterIndex);
    // Everything is out of date (a new text).
    void invalidateAll() { invalidateLineIndicesFromCharacterIndex(0); }
    bool isValid() const { return invalidCharacterIndex_ == valid; }

    // Follows an edit that replaced `removed` characters at `position` by `added`
    // ones; `text` is the text after it. An edit that makes and removes no line
    // break (typing within a line) only moves the lines after it, which is done here
    // at once: rebuilding from the edit on would read the rest of a long text at
    // every key. False, the index untouched, for any other edit or an index not
    // valid: the caller invalidates from `position`.
    bool followEdit(const QString &text, qsizetype position, qsizetype removed, qsizetype added);

    // Rebuilds from `text` if needed, then gives the index.
    const QList<qsizetype> &lineIndices(const QString &text);
    // Rebuilds from the first out-of-date line on.
    void calculateLines(const QString &text);

    // The 0-based line that holds the character: binary search over the index as it
    // stands (it is not rebuilt). Fewer than two entries give 0.
    qsizetype lineNumberForCharacterIndex(qsizetype characterIndex) const;
    static qsizetype lineNumberForCharacterIndex(const QList<qsizetype> &starts,
                                                 qsizetype characterIndex);

    // The position just after the line break that ends the line starting at
    // `start` (CR LF counts as one break), or the text's length.
    static qsizetype endOfLine(const QString &text, qsizetype start);
    static bool isLineBreak(QChar c);

private:
    QList<qsizetype> lineIndices_;
    qsizetype invalidCharacterIndex_ = 0;
};
