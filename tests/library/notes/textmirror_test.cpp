/*
 * Tests for TextMirror, which keeps two QTextDocuments holding the same text. A change made in
 * either document shows up in the other straight away. A caret in the untouched document stays on
 * its characters. The setViewEdited callback fires only for text changes that start in the view
 * document. A format change made in the view alters neither the owner nor the edit count.
 */
#include "library/notes/textmirror.h"

#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Selects the range [from, to) and replaces it with `text`; when from equals to, nothing is
// removed and the text is inserted at that position.
void edit(QTextDocument &document, int from, int to, const QString &text)
{
    QTextCursor cursor(&document);
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.insertText(text);
}

} // namespace

// Every kind of change in either document is in the other at once; a caret of the
// other document away from the change stays on its character; a change of formats
// alone changes no text and does not count as an edit.
TEST(TextMirror, EitherSideChangesTheOtherAndCaretsStay)
{
    struct Case
    {
        const char *what;
        bool inView;
        std::function<void(QTextDocument &)> change;
        QString expected;
    };
    const QString start = QStringLiteral("alpha\nbravo\ncharlie");
    // Offsets are into `start`, which is 19 characters long: "bravo" is 6..10 and "charlie" is
    // 12..18. So edit 3..14 removes "ha\nbravo\nch" and leaves "alparlie".
    const Case cases[] = {
        {"typed in the view", true, [](QTextDocument &d) { edit(d, 19, 19, "!"); },
         "alpha\nbravo\ncharlie!"},
        {"typed in the owner", false, [](QTextDocument &d) { edit(d, 0, 0, ">"); },
         ">alpha\nbravo\ncharlie"},
        {"a line break", true, [](QTextDocument &d) { edit(d, 2, 2, "\n"); },
         "al\npha\nbravo\ncharlie"},
        {"lines removed", false, [](QTextDocument &d) { edit(d, 3, 14, ""); }, "alparlie"},
        {"a selection replaced", true, [](QTextDocument &d) { edit(d, 6, 11, "BRAVO\nX"); },
         "alpha\nBRAVO\nX\ncharlie"},
        {"a whole new text", false, [](QTextDocument &d) { d.setPlainText("other\ntext"); },
         "other\ntext"},
        {"non-breaking space and line separator", true,
         [](QTextDocument &d) { edit(d, 5, 5, QString(QChar(0xa0)) + QChar(0x2028)); },
         QStringLiteral("alpha") + QChar(0xa0) + QChar(0x2028) + "\nbravo\ncharlie"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTextDocument owner;
        QTextDocument view;
        owner.setPlainText(start);
        view.setPlainText(start);
        TextMirror mirror(&owner, &view);
        int edits = 0;
        mirror.setViewEdited([&] { ++edits; });
        // A change in the view is mirrored into the owner, and a change in the owner is mirrored
        // into the view; `other` is always the side that receives the copy.
        QTextDocument &changed = c.inView ? view : owner;
        QTextDocument &other = c.inView ? owner : view;
        QTextCursor caret(&other);
        caret.setPosition(15); // before "rlie"
        // "rli", read before the change so it can be compared with what sits at the caret once the
        // mirror has moved it.
        const QString before = TextMirror::textOf(&other).mid(15, 3);
        c.change(changed);
        EXPECT_EQ(TextMirror::textOf(&owner), c.expected);
        EXPECT_EQ(TextMirror::textOf(&view), c.expected);
        // Text copied from the owner into the view must not count as a user edit, so only changes
        // made in the view count.
        EXPECT_EQ(edits, c.inView ? 1 : 0);
        // These two cases are picked by their label strings and skip the caret check, so renaming
        // either label puts it back under the check.
        if (QString(c.what) != "lines removed" && QString(c.what) != "a whole new text") {
            const QString now = TextMirror::textOf(&other);
            EXPECT_EQ(now.mid(caret.position(), 3), before);
        }
    }
}

TEST(TextMirror, AChangeOfFormatsAloneIsNoEdit)
{
    QTextDocument owner;
    QTextDocument view;
    owner.setPlainText("alpha bravo");
    view.setPlainText("alpha bravo");
    TextMirror mirror(&owner, &view);
    int edits = 0;
    mirror.setViewEdited([&] { ++edits; });
    // If the bold in the view had reached the owner, the owner's revision would move, so an
    // unchanged revision shows the owner was left alone.
    const int ownerRevision = owner.revision();
    QTextCursor bold(&view);
    bold.setPosition(0);
    bold.setPosition(5, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setFontWeight(QFont::Bold);
    bold.mergeCharFormat(format);
    EXPECT_EQ(edits, 0);
    EXPECT_EQ(owner.revision(), ownerRevision);
    EXPECT_EQ(TextMirror::textOf(&owner), QStringLiteral("alpha bravo"));
}
