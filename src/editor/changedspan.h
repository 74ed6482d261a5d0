#pragma once

#include <QString>
#include <QStringView>

class EditorView;
class QTextDocument;

// The part of a text that differs from another: everything before it and after it
// is the same in both. A text handed from one view of a note to another (the
// full-screen mode, a separate window, the file read again) mostly differs from
// what the receiving view holds in a few characters, and replacing only those keeps
// the view's layout, caret and scroll position, where replacing the whole text
// would lay out every line again.
//
// The span never cuts a surrogate pair or a CR LF line end in two: an edit that
// starts or ends inside one would leave half a character or half a line end.
struct ChangedSpan
{
    qsizetype start = 0;   // where the two texts part
    qsizetype removed = 0; // the length of the differing part in the old text
    qsizetype added = 0;   // and in the new one

    bool isEmpty() const { return removed == 0 && added == 0; }
    bool operator==(const ChangedSpan &other) const = default;

    static ChangedSpan between(QStringView before, QStringView after);

    // A position of the old text in the new one: before the span it stays, after it
    // it moves with the text, inside it it goes to the span's new end.
    qsizetype map(qsizetype position) const;

    // Makes `view` hold `text`, replacing only the span: one edit and one undo
    // step, as a command's replacement is (paragraph formats and separators as the
    // editor makes them). The selection follows the text around it. False when the
    // view held the text already.
    static bool replace(EditorView &view, const QString &text);
    // The same for a plain document, as one edit its own undo takes back at once.
    // Its text is read block by block, breaks as "\n"; `text` has "\n" line ends.
    static bool replace(QTextDocument *document, const QString &text);
    // The same, for a caller that holds what the document holds now (textOf()).
    static bool replace(QTextDocument *document, const QString &current, const QString &text);
    // The text of a document position for position (block breaks as "\n").
    static QString textOf(const QTextDocument *document);
};
