#pragma once

#include "editor/editabletext.h"

#include <QChar>
#include <QString>

// Texts with their selection marked inside them, as the editor tests' tables write
// them: "a[bc]d" selects "bc", "ab[]cd" is a caret after "ab", and ⏎ stands for a
// line feed. Only the editor's tests and those above them include this header.
namespace TestSupport {

struct SelectionMarks
{
    QChar open;
    QChar close;
    // Marks an empty selection on its own; without one an empty pair does.
    QChar caret;
};

inline constexpr SelectionMarks bracketMarks{u'[', u']', QChar()};
// For texts whose brackets are their own (typed and paired ones): "ab‸cd" is a
// caret after "ab", "a‹bc›d" selects "bc".
inline constexpr SelectionMarks angleMarks{QChar(0x2039), QChar(0x203A), QChar(0x2038)};

struct MarkedText
{
    QString text;
    EditRange selection;
};

// The text and its selection; a text without marks has the caret at its end. The
// first opening mark counts, and the first closing mark after it, so a text may hold
// the marks' characters after the selection.
inline MarkedText parseMarked(const QString &marked, const SelectionMarks &marks = bracketMarks)
{
    QString text = marked;
    text.replace(QChar(0x23CE), u'\n');
    if (!marks.caret.isNull()) {
        const qsizetype caret = text.indexOf(marks.caret);
        if (caret >= 0) {
            text.remove(caret, 1);
            return {text, {caret, 0}};
        }
    }
    const qsizetype open = text.indexOf(marks.open);
    const qsizetype close = open < 0 ? -1 : text.indexOf(marks.close, open + 1);
    if (close < 0)
        return {text, {text.size(), 0}};
    text.remove(close, 1);
    text.remove(open, 1);
    return {text, {open, close - open - 1}};
}

inline MarkedText parseMarked(const char *marked, const SelectionMarks &marks = bracketMarks)
{
    return parseMarked(QString::fromUtf8(marked), marks);
}

// The text with its selection marked, line feeds shown as ⏎: what parseMarked reads.
inline QString showMarked(const QString &text, EditRange selection,
                          const SelectionMarks &marks = bracketMarks)
{
    QString shown = text;
    if (selection.length == 0 && !marks.caret.isNull()) {
        shown.insert(selection.location, marks.caret);
    } else {
        shown.insert(selection.end(), marks.close);
        shown.insert(selection.location, marks.open);
    }
    shown.replace(u'\n', QChar(0x23CE));
    return shown;
}

inline QString showMarked(const MarkedText &marked, const SelectionMarks &marks = bracketMarks)
{
    return showMarked(marked.text, marked.selection, marks);
}

} // namespace TestSupport
