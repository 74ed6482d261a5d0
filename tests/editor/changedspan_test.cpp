#include "editor/changedspan.h"
#include "editor/editordefaults.h"
#include "editor/editorview.h"
#include "platform/delayedperform.h"
#include "platform/userdefaults.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString face = QStringLiteral("\U0001F600");  // one character, two code units
const QString heart = QStringLiteral("\U0001F49C"); // shares its first code unit with face

} // namespace

TEST(ChangedSpan, IsTheLeastThatDiffersInWholeCharactersAndLineEnds)
{
    struct Case
    {
        const char *what;
        QString before;
        QString after;
        ChangedSpan expected;
    };
    const Case cases[] = {
        {"same text", "abc", "abc", {3, 0, 0}},
        {"both empty", "", "", {0, 0, 0}},
        {"from nothing", "", "abc", {0, 0, 3}},
        {"to nothing", "abc", "", {0, 3, 0}},
        {"one typed in the middle", "abcdef", "abcXdef", {3, 0, 1}},
        {"one deleted at the start", "abc", "bc", {0, 1, 0}},
        {"one replaced at the end", "abc", "abX", {2, 1, 1}},
        // Repeated letters: the prefix takes what it can, the suffix the rest.
        {"a doubled letter", "aa", "aaa", {2, 0, 1}},
        {"a letter taken from a run", "aaa", "aa", {2, 1, 0}},
        // Two characters whose first code unit is the same: the pair goes whole.
        {"surrogate pair changed", "x" + face + "y", "x" + heart + "y", {1, 2, 2}},
        {"surrogate pair removed", "x" + face + face + "y", "x" + face + "y", {3, 2, 0}},
        {"surrogate pair before a change", face + "a", face + "b", {2, 1, 1}},
        // Their second code units are the same: the suffix must not take it alone.
        {"pairs sharing a second half",
         "a" + QString(QChar(0xD83D)) + QChar(0xDE00),
         "a" + QString(QChar(0xD83E)) + QChar(0xDE00),
         {1, 2, 2}},
        // A line end turned from LF into CR LF, and the other way round.
        {"LF into CR LF", "a\nb", "a\r\nb", {1, 1, 2}},
        {"CR into CR LF", "a\rb", "a\r\nb", {1, 1, 2}},
        {"CR LF into CR", "a\r\nb", "a\rb", {1, 2, 1}},
        {"CR LF text into LF", "a\r\nb\r\n", "a\nb\n", {1, 5, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ChangedSpan span = ChangedSpan::between(c.before, c.after);
        EXPECT_EQ(span.start, c.expected.start);
        EXPECT_EQ(span.removed, c.expected.removed);
        EXPECT_EQ(span.added, c.expected.added);
        // Whatever the span, replacing it turns the one text into the other.
        QString made = c.before;
        made.replace(span.start, span.removed, c.after.mid(span.start, span.added));
        EXPECT_EQ(made, c.after);
    }
}

TEST(ChangedSpan, MapsPositionsAroundTheSpan)
{
    const ChangedSpan span{10, 4, 1};
    EXPECT_EQ(span.map(3), 3);   // before: stays
    EXPECT_EQ(span.map(10), 10); // at its start
    EXPECT_EQ(span.map(12), 11); // inside: to the new end
    EXPECT_EQ(span.map(14), 11); // at its old end
    EXPECT_EQ(span.map(20), 17); // after: moves with the text
}

TEST(ChangedSpan, ADocumentTakesTheSpanAsOneUndoStepAndKeepsItsCursors)
{
    QTextDocument document;
    document.setPlainText(QStringLiteral("first line\nsecond line\nthird line"));
    QTextCursor before(&document);
    before.setPosition(3);
    QTextCursor after(&document);
    after.setPosition(30);
    // The change sits in the second line only.
    ASSERT_TRUE(ChangedSpan::replace(
        &document, QStringLiteral("first line\nsecond LINE, longer\nthird line")));
    EXPECT_EQ(ChangedSpan::textOf(&document),
              QStringLiteral("first line\nsecond LINE, longer\nthird line"));
    EXPECT_EQ(before.position(), 3);
    EXPECT_EQ(after.position(), 38);
    EXPECT_FALSE(ChangedSpan::replace(
        &document, QStringLiteral("first line\nsecond LINE, longer\nthird line")));
    document.undo();
    EXPECT_EQ(ChangedSpan::textOf(&document),
              QStringLiteral("first line\nsecond line\nthird line"));
    EXPECT_FALSE(document.isUndoAvailable());
}

namespace {

class ChangedSpanViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::resetStandardForTesting();
        EditorDefaults::registerStandardEditorDefaults();
        view = std::make_unique<EditorView>();
        view->resize(400, 300);
        view->setUp();
    }
    void TearDown() override
    {
        view.reset();
        UserDefaults::resetStandardForTesting();
    }
    DelayedPerform::ManualClock clock;
    std::unique_ptr<EditorView> view;
};

} // namespace

TEST_F(ChangedSpanViewTest, AnEditorTakesTheSpanAsOneUndoStepAndKeepsTheSelection)
{
    view->setString(QStringLiteral("alpha\nbravo\ncharlie\ndelta"));
    // The caret's line is far from the change: it stays on its words.
    view->setSelectedRange({20, 3}); // "del"
    ASSERT_TRUE(ChangedSpan::replace(*view, QStringLiteral("alpha\nBRAVO!\ncharlie\ndelta")));
    EXPECT_EQ(view->string(), QStringLiteral("alpha\nBRAVO!\ncharlie\ndelta"));
    EXPECT_EQ(view->selectedRange(), (EditRange{21, 3}));
    EXPECT_EQ(view->string().mid(21, 3), QStringLiteral("del"));
    view->undo();
    EXPECT_EQ(view->string(), QStringLiteral("alpha\nbravo\ncharlie\ndelta"));
    EXPECT_FALSE(view->undoManager().canUndo());
}

TEST_F(ChangedSpanViewTest, AnEditorKeepsParagraphSeparatorsAndLineSpacing)
{
    const QString separator(QChar::ParagraphSeparator);
    view->setString(QStringLiteral("one") + separator + QStringLiteral("two"));
    const QString wanted = QStringLiteral("one") + separator + QStringLiteral("two\nthree") +
                           separator + QStringLiteral("four");
    ASSERT_TRUE(ChangedSpan::replace(*view, wanted));
    EXPECT_EQ(view->string(), wanted);
    // The new paragraphs carry the format every paragraph of the editor has.
    const QTextBlock first = view->document()->begin();
    for (QTextBlock block = first.next(); block.isValid(); block = block.next()) {
        EXPECT_EQ(block.blockFormat().lineHeight(), first.blockFormat().lineHeight());
        EXPECT_EQ(block.blockFormat().lineHeightType(), first.blockFormat().lineHeightType());
    }
}
