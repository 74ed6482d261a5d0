#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <algorithm>

// A text changed in many places at once (every hit of a search replaced): which
// ranges of the text before became which ranges of the text after, and the whole
// text after. The text after is made where the changes are found, away from the
// window's thread; whoever makes the changes in a document takes its copy of the
// text from it rather than following each change. Its inverse needs nothing but the
// text before.
struct TextRewrite
{
    struct Span
    {
        qsizetype from = 0; // the range of the text before
        qsizetype to = 0;
        qsizetype resultFrom = 0; // the range of `result` it became
        qsizetype resultTo = 0;

        qsizetype delta() const { return (resultTo - resultFrom) - (to - from); }
        bool operator==(const Span &other) const = default;
    };

    QList<Span> spans; // in order, none overlapping
    QString result;

    bool isEmpty() const { return spans.isEmpty(); }
    // The length of the text before.
    qsizetype sourceSize() const;
    // The rewrite that turns `result` back into `before`, the text this one was made
    // from.
    TextRewrite inverted(const QString &before) const;
    // A position of the text before in the text after: between the spans it moves
    // with the text, inside one it goes to the end of what the span became.
    qsizetype map(qsizetype position) const;
};

// The size a text's buffer is given for the keys typed after it: typing into a text
// of millions of characters that has no room left copies all of it.
inline qsizetype sizeWithRoomForTyping(qsizetype size)
{
    return size + std::max<qsizetype>(4096, size / 64);
}
