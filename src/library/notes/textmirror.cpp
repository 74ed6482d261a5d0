#include "library/notes/textmirror.h"

#include "editor/changedspan.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

int length(QTextDocument *document)
{
    return document->characterCount() - 1;
}

QString rangeText(QTextDocument *document, int from, int to)
{
    QTextCursor cursor(document);
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

// Replaces [from, from + old.size()) of `target`, which holds `old`, by `text`,
// touching only the characters between the common start and end.
bool replaceMiddle(QTextDocument *target, int from, const QString &old, const QString &text)
{
    const ChangedSpan span = ChangedSpan::between(old, text);
    if (span.isEmpty())
        return false;
    QTextCursor cursor(target);
    cursor.setPosition(int(from + span.start));
    cursor.setPosition(int(from + span.start + span.removed), QTextCursor::KeepAnchor);
    cursor.insertText(text.mid(span.start, span.added));
    return true;
}

} // namespace

TextMirror::TextMirror(QTextDocument *owner, QTextDocument *view, QObject *parent)
    : QObject(parent), owner_(owner), view_(view)
{
    // A document reports its changes only once it has a layout (an editor gives it
    // one; a document shown nowhere yet gets its own here).
    owner->documentLayout();
    view->documentLayout();
    connect(owner, &QTextDocument::contentsChange, this,
            [this](int position, int removed, int added) {
                forward(owner_, view_, position, removed, added);
            });
    connect(view, &QTextDocument::contentsChange, this,
            [this](int position, int removed, int added) {
                forward(view_, owner_, position, removed, added);
            });
}

TextMirror::~TextMirror() = default;

QString TextMirror::textOf(QTextDocument *document)
{
    return ChangedSpan::textOf(document);
}

void TextMirror::syncViewFromOwner()
{
    if (!owner_ || !view_ || busy_)
        return;
    busy_ = true;
    ChangedSpan::replace(view_, textOf(owner_));
    busy_ = false;
}

void TextMirror::forward(QTextDocument *from, QTextDocument *to, int position, int removed,
                         int added)
{
    if (busy_ || !from || !to)
        return;
    busy_ = true;
    bool changed = false;
    const int fromLength = length(from);
    const int toLength = length(to);
    const int start = std::clamp(position, 0, fromLength);
    const int end = std::clamp(position + added, start, fromLength);
    if (position + removed <= toLength && toLength - removed + added == fromLength) {
        // The two held one text before this change: only its range can differ
        // (a range reported for a change of formats alone holds the same text).
        changed = replaceMiddle(to, start, rangeText(to, start, position + removed),
                                rangeText(from, start, end));
    } else {
        // A report that does not add up (a whole new text): compare everything.
        changed = replaceMiddle(to, 0, textOf(to), textOf(from));
    }
    busy_ = false;
    if (changed && from == view_ && viewEdited_)
        viewEdited_();
}
