/*
 * Finds the smallest differing span of two texts by scanning for a common prefix and suffix, then
 * applies only that span to an EditorView or a QTextDocument. between() yields the span. map()
 * carries old positions through it, so the view's selection survives the edit. textOf() gives a
 * document's text in the same position numbering that the document replace() uses for its cursor.
 */
#include "editor/changedspan.h"

#include "editor/editorview.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// Whether a cut between `text[at - 1]` and `text[at]` falls inside one character
// or one line end.
bool splits(QStringView text, qsizetype at)
{
    // A cut at either end of the text splits nothing.
    if (at <= 0 || at >= text.size())
        return false;
    const QChar before = text.at(at - 1);
    const QChar after = text.at(at);
    return (before.isHighSurrogate() && after.isLowSurrogate()) ||
           (before == QLatin1Char('\r') && after == QLatin1Char('\n'));
}

} // namespace

ChangedSpan ChangedSpan::between(QStringView before, QStringView after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    // Compared as plain code units: the fastest loop the library has for it.
    const auto *b = reinterpret_cast<const char16_t *>(before.utf16());
    const auto *a = reinterpret_cast<const char16_t *>(after.utf16());
    qsizetype prefix = std::mismatch(b, b + shorter, a).first - b;
    const auto fromEndBefore = std::make_reverse_iterator(b + before.size());
    const auto fromEndAfter = std::make_reverse_iterator(a + after.size());
    // The suffix may only use what the prefix left of the shorter text, so the two never overlap:
    // for "aa" and "aaa" the prefix is 2 and the suffix 0, giving {2, 0, 1}.
    const qsizetype suffixLimit = shorter - prefix;
    qsizetype suffix =
        std::mismatch(fromEndBefore, fromEndBefore + suffixLimit, fromEndAfter).first -
        fromEndBefore;
    // Equal texts give an empty span at their end.
    if (prefix == before.size() && prefix == after.size())
        return {prefix, 0, 0};
    // Widen the span to whole characters and whole line ends on both sides.
    while (prefix > 0 && (splits(before, prefix) || splits(after, prefix)))
        --prefix;
    // Shrinking the suffix widens the span to the right: a CR LF straddling the cut drops the
    // suffix by one, so both halves fall inside the span.
    while (suffix > 0 &&
           (splits(before, before.size() - suffix) || splits(after, after.size() - suffix)))
        --suffix;
    // Widening only shrinks the prefix and suffix, so both lengths stay non-negative.
    return {prefix, before.size() - prefix - suffix, after.size() - prefix - suffix};
}

qsizetype ChangedSpan::map(qsizetype position) const
{
    // Example with span {5, 3, 1}: position 4 stays 4, position 10 becomes 8, and position 6
    // becomes 6, the span's new end (5 + 1).
    if (position <= start)
        return position;
    if (position >= start + removed)
        return position - removed + added;
    return start + added;
}

bool ChangedSpan::replace(EditorView &view, const QString &text)
{
    // The span is found in the whole text, never in the first screenful of one
    // still being put in.
    view.finishOpening();
    const ChangedSpan span = between(view.string(), text);
    if (span.isEmpty())
        return false;
    // The selection is read before the edit so that its old positions can be mapped into the new
    // text afterwards.
    const EditRange selection = view.selectedRange();
    view.undoCustomInsertionInRange({span.start, span.removed}, text.mid(span.start, span.added));
    const qsizetype from = span.map(selection.location);
    const qsizetype to = span.map(selection.end());
    // map never reverses the order of positions, so to - from is never negative; a selection end
    // inside the span lands on the span's new end.
    view.setSelectedRange({from, to - from});
    return true;
}

QString ChangedSpan::textOf(const QTextDocument *document)
{
    QString text;
    // characterCount counts each block break and one more, which covers the text built here.
    text.reserve(document->characterCount());
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // One "\n" between blocks, none after the last, so each block break takes one position, as
        // it does for a document cursor.
        if (block != document->begin())
            text += QLatin1Char('\n');
        text += block.text();
    }
    return text;
}

bool ChangedSpan::replace(QTextDocument *document, const QString &text)
{
    return replace(document, textOf(document), text);
}

bool ChangedSpan::replace(QTextDocument *document, const QString &current, const QString &text)
{
    const ChangedSpan span = between(current, text);
    if (span.isEmpty())
        return false;
    QTextCursor cursor(document);
    cursor.setPosition(int(span.start));
    cursor.setPosition(int(span.start + span.removed), QTextCursor::KeepAnchor);
    // Inserting over the selected span is a single edit, so the document's undo takes it back in
    // one step.
    cursor.insertText(text.mid(span.start, span.added));
    return true;
}
