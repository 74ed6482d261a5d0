/*
 * Tests DocumentText, which follows a QTextDocument and keeps a string copy of its text along with
 * a change counter. After each edit the copy is compared with ChangedSpan::textOf of the document.
 * The edits come from cursors, undo and redo, format changes, setPlainText and clear, and random
 * sequences of these. Strings taken from the copy earlier must not change under their holder. The
 * counter must move whenever the text does. Following a new document replaces the old one.
 */
#include "editor/changedspan.h"
#include "editor/documenttext.h"

#include <QPlainTextDocumentLayout>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A document as a note window holds it: plain-text layout, undo on.
struct Followed
{
    // The layout and text are set before follow is called, so the copy starts from
    // "alpha\nbeta\ngamma".
    Followed()
    {
        document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
        document.setPlainText(QStringLiteral("alpha\nbeta\ngamma"));
        text.follow(&document);
    }
    // Without a second position the cursor is a bare caret. With one, it selects from the first
    // position to the second.
    QTextCursor at(int from, int to = -1)
    {
        QTextCursor cursor(&document);
        cursor.setPosition(from);
        if (to >= 0)
            cursor.setPosition(to, QTextCursor::KeepAnchor);
        return cursor;
    }
    // characterCount counts the closing paragraph separator every QTextDocument holds, so this is
    // the last position text can be typed at.
    int end() const { return document.characterCount() - 1; }

    QTextDocument document;
    DocumentText text;
};

} // namespace

// Every kind of change a view, the undo stack or a program makes: the copy is what
// the document holds, position for position, after each of them in turn.
TEST(DocumentText, FollowsEveryKindOfChange)
{
    Followed f;
    struct Step
    {
        const char *what;
        std::function<void(Followed &)> change;
    };
    const QChar paragraph(QChar::ParagraphSeparator);
    const QChar line(QChar::LineSeparator);
    const QChar noBreak(QChar::Nbsp);
    // The steps run in order on one document, so each undo and redo acts on the steps before it.
    const Step steps[] = {
        {"a key at the start", [](Followed &f) { f.at(0).insertText("x"); }},
        {"a key in the middle", [](Followed &f) { f.at(8).insertText("y"); }},
        {"a key at the end", [](Followed &f) { f.at(f.end()).insertText("z"); }},
        {"lines put in", [](Followed &f) { f.at(3).insertText("one\ntwo\n"); }},
        {"separators put in",
         [&](Followed &f) {
             // Paragraph and line separators, a no-break space, CR LF and a lone CR all go in at
             // once. The copy must render each of them as textOf does.
             f.at(2).insertText(QString("p") + paragraph + "l" + line + "n" + noBreak +
                                "c\r\nr\rs");
         }},
        {"lines taken out across blocks", [](Followed &f) { f.at(1, 12).removeSelectedText(); }},
        {"a word replaced across a break", [](Followed &f) { f.at(4, 9).insertText("W\nW"); }},
        {"undone", [](Followed &f) { f.document.undo(); }},
        {"undone again", [](Followed &f) { f.document.undo(); }},
        {"redone", [](Followed &f) { f.document.redo(); }},
        {"a block's format",
         [](Followed &f) {
             // A change of block or character format alone must leave the copy equal to the text.
             QTextBlockFormat format;
             format.setIndent(2);
             f.at(5, 15).setBlockFormat(format);
         }},
        {"a character format",
         [](Followed &f) {
             QTextCharFormat format;
             format.setFontWeight(QFont::Bold);
             f.at(1, 10).mergeCharFormat(format);
         }},
        {"several edits as one",
         [](Followed &f) {
             // The edit block makes three edits one undo step, which the next step undoes as a
             // whole.
             QTextCursor cursor = f.at(0);
             cursor.beginEditBlock();
             cursor.insertText("first\n");
             cursor.setPosition(f.end());
             cursor.insertText("\nlast");
             cursor.setPosition(3);
             cursor.setPosition(9, QTextCursor::KeepAnchor);
             cursor.removeSelectedText();
             cursor.endEditBlock();
         }},
        {"the edits as one undone", [](Followed &f) { f.document.undo(); }},
        {"a line end after the last line", [](Followed &f) { f.at(f.end()).insertText("\n"); }},
        {"the last line end taken",
         [](Followed &f) { f.at(f.end() - 1, f.end()).removeSelectedText(); }},
        {"everything taken", [](Followed &f) { f.at(0, f.end()).removeSelectedText(); }},
        {"typed into nothing", [](Followed &f) { f.at(0).insertText("new\nstart"); }},
        {"everything replaced", [](Followed &f) { f.at(0, f.end()).insertText("all\nnew"); }},
        {"a new plain text", [](Followed &f) { f.document.setPlainText("set\nanew\n"); }},
        {"cleared", [](Followed &f) { f.document.clear(); }},
        {"typed after clearing", [](Followed &f) { f.at(0).insertText("again"); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        const QString before = f.text.text();
        // The count is taken before the change, so a changed text can be shown to have moved it.
        const quint64 changes = f.text.changes();
        step.change(f);
        EXPECT_EQ(f.text.text(), ChangedSpan::textOf(&f.document));
        // A text that changed moved the count: a copy taken at the old count is old.
        if (f.text.text() != before)
            EXPECT_NE(f.text.changes(), changes);
    }
}

// Random edits, undos and redos, with the copy read between some of them only (a
// copy shared with a reader must not change under it).
TEST(DocumentText, FollowsRandomEditsAndItsCopiesStayAsTaken)
{
    Followed f;
    // A fixed seed makes the 400 rounds the same on every run.
    QRandomGenerator random(17);
    const QString pieces[] = {"a",
                              "bc",
                              "\n",
                              "d\ne",
                              QString(QChar(QChar::ParagraphSeparator)),
                              QString(QChar(QChar::Nbsp)) + "f",
                              "\U0001F600",
                              "g\r\nh"};
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        const int size = f.end();
        const int kind = random.bounded(10);
        // from may equal size, the end of the text, and to is clamped so a selection never runs
        // past it.
        const int from = random.bounded(size + 1);
        const int to = std::min(size, from + random.bounded(12));
        const QString taken = f.text.text();
        const quint64 takenAt = f.text.changes();
        // Copying from constData gives a string with its own buffer. If the tracker wrote into the
        // shared one, taken would drift from before.
        const QString before(taken.constData(), taken.size()); // a copy of its own
        if (kind < 5) {
            f.at(from).insertText(pieces[random.bounded(int(std::size(pieces)))]);
        } else if (kind < 7) {
            f.at(from, to).removeSelectedText();
        } else if (kind < 8) {
            f.at(from, to).insertText(pieces[random.bounded(int(std::size(pieces)))]);
        } else if (kind < 9) {
            f.document.undo();
        } else {
            f.document.redo();
        }
        EXPECT_EQ(taken, before);
        // An unchanged count means the taken copy must still be the document's text.
        if (f.text.changes() == takenAt)
            ASSERT_EQ(ChangedSpan::textOf(&f.document), taken);
        // The copy is read only every third round, so several edits pile up between reads.
        if (round % 3 == 0)
            ASSERT_EQ(f.text.text(), ChangedSpan::textOf(&f.document));
    }
    EXPECT_EQ(f.text.text(), ChangedSpan::textOf(&f.document));
}

// Given what the document holds, it takes that as its copy; following another
// document, it no longer hears the first.
TEST(DocumentText, TakesAKnownTextAndFollowsOneDocumentAtATime)
{
    Followed f;
    QTextDocument other;
    other.setPlainText(QStringLiteral("other\ntext"));
    const QString known = ChangedSpan::textOf(&other);
    // Given known, the tracker takes that string as its copy instead of reading other.
    f.text.follow(&other, &known);
    EXPECT_EQ(f.text.text(), known);
    // Taken as it is, not read again from the document: the very same string.
    EXPECT_EQ(f.text.text().constData(), known.constData());
    // Only the edit to other reaches the copy; the first document is no longer heard.
    f.at(0).insertText("not followed");
    QTextCursor(&other).insertText(">");
    EXPECT_EQ(f.text.text(), QStringLiteral(">other\ntext"));
    // Following nothing leaves an empty text.
    f.text.follow(nullptr);
    EXPECT_EQ(f.text.text(), QString());
}
