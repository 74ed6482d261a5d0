/*
 * Runs the editor's text commands on a `CountingView`, both through the Markup menu items and
 * straight through `commands()`. Each test checks the text, the selection, the name of the
 * recorded undo step, the beep count and the delayed change notices. The fixture keeps the view
 * focused in a window that has the menu. The view counts notices and can refuse each proposed
 * edit, and `settle` moves the manual clock far enough that the notice count is final.
 */
#include "editor/editorcommands.h"
#include "editor/editordefaults.h"
#include "editor/editorview.h"
#include "editor/markupmenu.h"
#include "platform/delayedperform.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "editormenufixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
// Counts change notices instead of posting them, and answers the edit gate from `refuse`, so a
// test can block every proposed edit.
class CountingView : public EditorView
{
public:
    using EditorView::EditorView;
    int notices = 0;
    bool refuse = false;
    void postTextChangedNotice() override { ++notices; }
    // Allows every edit while `refuse` is false; the hard line break test sets it to check that
    // its insertion passes through this gate.
    bool shouldChangeTextInRange(EditRange, const QString &) override { return !refuse; }
};

QString localized(const char *key)
{
    // Undo and redo names are compared with the entries of the Localizable table, the strings the
    // user sees in the Edit menu.
    return StringsTable::text(QStringLiteral("Localizable"), QString::fromLatin1(key));
}

// A window with the editor focused and the Markup menu, as the main window has them.
class TextCommandViewTest : public EditorMenuFixture<CountingView>
{
protected:
    // The edit's notice comes 0.1 s after the edit (the text blend 0.2 s): the
    // clock is moved on exactly that far, so a count of notices is exact at once.
    DelayedPerform::ManualClock clock;
    // 200 ms passes both the 0.1 s notice and the 0.2 s blend, so after one call a notice count is
    // exact.
    void settle() { clock.advance(200); }
};
} // namespace

// In "l1\nl2\nl3\nl4" the range {6, 2} is "l3"; moving it up swaps it with "l2", and the selection
// follows it to {3, 2}.
TEST_F(TextCommandViewTest, MenuItemReachesTheFocusedEditorAndOneUndoRestoresTextAndSelection)
{
    // The menu item is expected to act on the focused editor, so focus must be here first.
    ASSERT_EQ(QApplication::focusWidget(), view);
    setText(QStringLiteral("l1\nl2\nl3\nl4"), {6, 2});
    QAction *moveUp = item("MENU_TEXT_MOVE_UP");
    ASSERT_NE(moveUp, nullptr);
    moveUp->trigger();
    EXPECT_EQ(view->string(), "l1\nl3\nl2\nl4");
    EXPECT_EQ(view->selectedRange(), (EditRange{3, 2}));
    EXPECT_EQ(view->undoManager().undoActionName(), localized("UNDO_MOVE_UP"));
    settle();
    EXPECT_EQ(view->notices, 1);

    // Collapsing the selection first shows that the undo puts back the recorded selection {6, 2}
    // and does not keep the current one.
    view->setSelectedRange({0, 0});
    view->undo();
    EXPECT_EQ(view->string(), "l1\nl2\nl3\nl4");
    EXPECT_EQ(view->selectedRange(), (EditRange{6, 2}));
    // A redo followed by an undo must replay the same step, not a copy that drifts.
    view->redo();
    EXPECT_EQ(view->string(), "l1\nl3\nl2\nl4");
    view->undo();
    EXPECT_EQ(view->string(), "l1\nl2\nl3\nl4");
}

TEST_F(TextCommandViewTest, EveryTextMenuItemHasAReceiverInTheEditor)
{
    const char *const titles[] = {"MENU_TEXT_INDENT",
                                  "MENU_TEXT_OUTDENT",
                                  "MENU_TEXT_MOVE_UP",
                                  "MENU_TEXT_MOVE_DOWN",
                                  "MENU_TEXT_MOVE_LEFT",
                                  "MENU_TEXT_MOVE_RIGHT",
                                  "MENU_TEXT_DUPLICATE_AFTER",
                                  "MENU_TEXT_DUPLICATE_BEFORE",
                                  "MENU_TEXT_DUPLICATE_LEFT",
                                  "MENU_TEXT_DUPLICATE_RIGHT",
                                  "MENU_TEXT_PARAGRAPH_START",
                                  "MENU_TEXT_PARAGRAPH_END",
                                  "MENU_TEXT_PREVIOUS_EMPTY_LINE",
                                  "MENU_TEXT_NEXT_EMPTY_LINE",
                                  "MENU_TEXT_HARD_LINE_BREAK",
                                  "MENU_TEXT_TO_TAG"};
    for (const char *title : titles) {
        // The text and the selection "two" at {4, 3} are reset for each item, so no item depends
        // on what the one before it did.
        setText(QStringLiteral("one two\n\nthree four"), {4, 3});
        QAction *found = item(title);
        ASSERT_NE(found, nullptr) << title;
        const int beeps = view->beeps();
        const std::size_t steps = view->undoManager().undoCount();
        const EditRange before = view->selectedRange();
        found->trigger();
        // Each item did something here: recorded a step, moved the caret or beeped.
        EXPECT_TRUE(view->undoManager().undoCount() > steps || view->selectedRange() != before ||
                    view->beeps() > beeps)
            << title;
        // An item records at most one undo step, never several.
        EXPECT_LE(view->undoManager().undoCount(), steps + 1) << title;
    }
}

TEST_F(TextCommandViewTest, ACommandThatCannotApplyBeepsAndRecordsNothing)
{
    // "l1" is on the first line, so moving it up cannot apply.
    setText(QStringLiteral("l1\nl2"), {0, 2});
    view->commands().moveSelectionUp();
    EXPECT_EQ(view->beeps(), 1);
    EXPECT_EQ(view->string(), "l1\nl2");
    EXPECT_EQ(view->selectedRange(), (EditRange{0, 2}));
    EXPECT_FALSE(view->undoManager().canUndo());

    // Indent without a selection stays silent.
    view->setSelectedRange({1, 0});
    // With no selection, indent does not apply, yet the beep count stays 1 and no notice follows.
    view->commands().indentSelectedText();
    EXPECT_EQ(view->beeps(), 1);
    EXPECT_EQ(view->string(), "l1\nl2");
    settle();
    EXPECT_EQ(view->notices, 0);
}

TEST_F(TextCommandViewTest, ADuplicateAfterTheSelectionUndoesToTheExactText)
{
    // The selection {2, 2} is "bc"; the copy goes on a new line after it, and the original
    // selection is kept.
    setText(QStringLiteral("a bc d"), {2, 2});
    view->commands().insertSelectedTextAfterSelection();
    EXPECT_EQ(view->string(), "a bc\nbc d");
    EXPECT_EQ(view->selectedRange(), (EditRange{2, 2}));
    EXPECT_EQ(view->undoManager().undoActionName(), localized("UNDO_INDENTION_CHANGE"));
    view->undo();
    EXPECT_EQ(view->string(), "a bc d");
}

TEST_F(TextCommandViewTest, TagTransformNamesUndoAndRedoApart)
{
    // The selection {2, 1} is "p"; it becomes an empty tag pair, and the caret lands at 5, between
    // "<p>" and "</p>".
    setText(QStringLiteral("x p y"), {2, 1});
    view->commands().transformSelectedTextToTag();
    EXPECT_EQ(view->string(), "x <p></p> y");
    EXPECT_EQ(view->selectedRange(), (EditRange{5, 0}));
    EXPECT_EQ(view->undoManager().undoActionName(), localized("UNDO_REMOVE_TAG_TRANSFORMATION"));
    view->undo();
    EXPECT_EQ(view->string(), "x p y");
    EXPECT_EQ(view->undoManager().redoActionName(), localized("UNDO_RETRANSFORM_INTO_TAG"));
    view->redo();
    EXPECT_EQ(view->string(), "x <p></p> y");
    view->undo();
    EXPECT_EQ(view->string(), "x p y");
}

TEST_F(TextCommandViewTest, HardLineBreakIsTypedThroughTheEditGate)
{
    // The caret at 1 moves to the paragraph end at 2, where two spaces and a newline are typed:
    // "ab  \n\ncd", with the caret at 5.
    setText(QStringLiteral("ab\ncd"), {1, 0});
    view->commands().moveCursorToTheEndOfParagraphAndPerformHardLineBreak();
    EXPECT_EQ(view->string(), "ab  \n\ncd");
    EXPECT_EQ(view->selectedRange(), (EditRange{5, 0}));
    EXPECT_EQ(view->undoManager().undoActionName(), localized("UNDO_TYPING"));
    view->undo();
    EXPECT_EQ(view->string(), "ab\ncd");

    // The same command with the gate refusing leaves the text unchanged.
    view->refuse = true;
    view->commands().moveCursorToTheEndOfParagraphAndPerformHardLineBreak();
    EXPECT_EQ(view->string(), "ab\ncd");
}

TEST_F(TextCommandViewTest, ReadOnlyTextIsNotChangedByACommand)
{
    setText(QStringLiteral("l1\nl2"), {3, 2});
    view->setReadOnly(true);
    // Moving "l2" up would apply on editable text, so read-only alone keeps the text and the
    // history unchanged.
    view->commands().moveSelectionUp();
    EXPECT_EQ(view->string(), "l1\nl2");
    EXPECT_FALSE(view->undoManager().canUndo());
}
