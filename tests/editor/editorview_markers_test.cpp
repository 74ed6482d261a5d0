/*
 * Tests of the marker and CriticMarkup commands as the Markup menu, the toolbar jump control and
 * the CriticMarkup popover reach them, on a view that counts its change notices. Each test sets
 * text and selection through the fixture, then triggers a menu item, clicks a control or calls the
 * view's commands object directly. It then checks the string, the selection, the undo manager's
 * state and the beep count. settle() moves the manual clock on so that the delayed notice has
 * fired before it is counted.
 */
#include "editor/criticmarkuppopover.h"
#include "editor/editorcommands.h"
#include "editor/editorview.h"
#include "editor/markerjumpcontrol.h"
#include "editor/responderchain.h"
#include "platform/delayedperform.h"

#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "editormenufixture.h"

#include <gtest/gtest.h>

namespace {
// Counts notices instead of posting them, so a test can see how many edits were announced.
class CountingView : public EditorView
{
public:
    using EditorView::EditorView;
    int notices = 0;
    void postTextChangedNotice() override { ++notices; }
};

// A window with the editor focused and the Markup menu, as the main window has them.
class MarkerViewTest : public EditorMenuFixture<CountingView>
{
protected:
    // The edit's notice comes 0.1 s after the edit (the text blend 0.2 s): the
    // clock is moved on exactly that far, so a count of notices is exact at once.
    DelayedPerform::ManualClock clock;
    void settle() { clock.advance(200); }
    CriticMarkupPopover *openPopover()
    {
        // If the menu lacks the item, the failure is recorded but the view's popover, which may
        // then be null, is still returned, and the callers assert on it.
        QAction *open = item("MENU_CRITIC_POPOVER");
        EXPECT_NE(open, nullptr);
        if (open)
            open->trigger();
        return view->criticMarkupPopover();
    }
};
} // namespace

// Worked numbers: {4, 4} selects "word", and wrapping puts "{* " before it, so the word moves to 7
// and stays selected with its length of 4.
TEST_F(MarkerViewTest, MarkerFromTheMenuIsOneUndoStepThatRestoresTextAndSelection)
{
    setText(QStringLiteral("see word here"), {4, 4});
    item("MENU_MARKUP_INSERT_MARKER")->trigger();
    EXPECT_EQ(view->string(), "see {* word *} here");
    EXPECT_EQ(view->selectedRange(), (EditRange{7, 4}));
    EXPECT_EQ(view->undoManager().undoActionName(), "Marker");
    settle();
    EXPECT_EQ(view->notices, 1);

    // Unwrapping the marker just made gives the word back.
    view->setSelectedRange({4, 10});
    // {4, 10} covers the whole "{* word *}", so the same command unwraps it and leaves the caret
    // at 8, the end of "word".
    view->commands().insertMarker();
    EXPECT_EQ(view->string(), "see word here");
    EXPECT_EQ(view->selectedRange(), (EditRange{8, 0}));

    // The selection is moved first, so the checks below show that undo puts back the selection
    // from before each edit, not the current one.
    view->setSelectedRange({0, 0});
    view->undo();
    EXPECT_EQ(view->string(), "see {* word *} here");
    EXPECT_EQ(view->selectedRange(), (EditRange{4, 10}));
    view->undo();
    EXPECT_EQ(view->string(), "see word here");
    EXPECT_EQ(view->selectedRange(), (EditRange{4, 4}));
    view->redo();
    EXPECT_EQ(view->string(), "see {* word *} here");
}

// From the caret at 8, the next marker is "{* b *}" at 13 with length 7. Next again wraps round to
// the first at 0, and previous wraps back to 13. Jumps only select, so there is no undo step and
// no beep.
TEST_F(MarkerViewTest, NextAndPreviousSelectTheMarkersAndBeepWithoutAny)
{
    setText(QStringLiteral("{* a *} text {* b *}"), {8, 0});
    item("MENU_MARKUP_NEXT_MARKER")->trigger();
    EXPECT_EQ(view->selectedRange(), (EditRange{13, 7}));
    item("MENU_MARKUP_NEXT_MARKER")->trigger();
    EXPECT_EQ(view->selectedRange(), (EditRange{0, 7}));
    item("MENU_MARKUP_PREVIOUS_MARKER")->trigger();
    EXPECT_EQ(view->selectedRange(), (EditRange{13, 7}));
    EXPECT_EQ(view->beeps(), 0);
    EXPECT_FALSE(view->undoManager().canUndo());

    // "{* at all" has no closing part, so it is no marker: each direction beeps once and leaves
    // text and selection as they were.
    setText(QStringLiteral("no markers {* at all"), {3, 4});
    view->commands().findMarkers();
    view->commands().findMarkersBackwards();
    EXPECT_EQ(view->beeps(), 2);
    EXPECT_EQ(view->selectedRange(), (EditRange{3, 4}));
    EXPECT_EQ(view->string(), "no markers {* at all");
}

TEST_F(MarkerViewTest, TheToolbarJumpGoesByItsSegmentAndLeavesTheKeyboardWithTheEditor)
{
    MarkerJumpControl jump(view, window.get());
    setText(QStringLiteral("{* a *} text {* b *}"), {8, 0});
    // The next button reports segment 0 and the previous button segment 1. The jump reads the
    // segment to choose a direction, and keyboard focus stays with the editor.
    jump.findChild<QToolButton *>(QStringLiteral("markerJumpNext"))->click();
    EXPECT_EQ(jump.selectedSegment(), 0);
    EXPECT_EQ(view->selectedRange(), (EditRange{13, 7}));
    jump.findChild<QToolButton *>(QStringLiteral("markerJumpPrevious"))->click();
    EXPECT_EQ(jump.selectedSegment(), 1);
    EXPECT_EQ(view->selectedRange(), (EditRange{0, 7}));
    EXPECT_TRUE(view->hasFocus());

    // A sender without a segment, or another segment, does nothing.
    QObject plain;
    // The first sender has no selectedSegment property at all, and the second has segment 2, which
    // is neither button's. Neither moves the selection or beeps.
    view->commands().findMarkersToolbarJump(&plain);
    plain.setProperty("selectedSegment", 2);
    view->commands().findMarkersToolbarJump(&plain);
    EXPECT_EQ(view->selectedRange(), (EditRange{0, 7}));
    EXPECT_EQ(view->beeps(), 0);
}

TEST_F(MarkerViewTest, EveryMarkerAndCriticMarkupItemHasAReceiverInTheEditor)
{
    const char *const titles[] = {
        "MENU_MARKUP_INSERT_MARKER", "MENU_MARKUP_NEXT_MARKER", "MENU_MARKUP_PREVIOUS_MARKER",
        "MENU_CRITIC_POPOVER",       "MENU_CRITIC_HIGHLIGHT",   "MENU_CRITIC_ADDITION",
        "MENU_CRITIC_COMMENT",       "MENU_CRITIC_DELETION",    "MENU_CRITIC_SUBSTITUTION"};
    for (const char *title : titles) {
        QAction *found = item(title);
        ASSERT_NE(found, nullptr) << title;
        // Each item is disabled first, so being enabled afterwards can only come from the menu's
        // validation finding it enabled.
        found->setEnabled(false);
        ResponderChain::validateMenuItems(qobject_cast<QMenu *>(found->parent()));
        EXPECT_TRUE(found->isEnabled()) << title;
    }
}

TEST_F(MarkerViewTest, CriticMarkupFromTheMenuIsUndoneToTheOldTextAndSelection)
{
    setText(QStringLiteral("say hi now"), {4, 2});
    // Worked numbers: "{~~" and "hi~>" go in at 4, so the caret lands at 11, just where the
    // replacement text is typed.
    item("MENU_CRITIC_SUBSTITUTION")->trigger();
    EXPECT_EQ(view->string(), "say {~~hi~>~~} now");
    EXPECT_EQ(view->selectedRange(), (EditRange{11, 0}));
    EXPECT_EQ(view->undoManager().undoActionName(), "CriticMarkup");
    view->undo();
    EXPECT_EQ(view->string(), "say hi now");
    EXPECT_EQ(view->selectedRange(), (EditRange{4, 2}));

    // The empty construct of tag 210 with nothing selected at the end changes nothing.
    view->setSelectedRange({10, 0});
    QObject sender;
    // The construct is chosen by the sender's tag, which addCriticsMarkup reads through
    // ResponderChain.
    ResponderChain::setTag(&sender, 210);
    view->commands().addCriticsMarkup(&sender);
    EXPECT_EQ(view->string(), "say hi now");
    EXPECT_EQ(view->selectedRange(), (EditRange{10, 0}));
}

TEST_F(MarkerViewTest, PopoverArrowsWrapRoundAndReturnInsertsTheSelectedConstruct)
{
    setText(QStringLiteral("say hi now"), {4, 2});
    CriticMarkupPopover *popover = openPopover();
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(popover->isVisible());
    const QList<QPushButton *> &buttons = popover->buttons();
    ASSERT_EQ(buttons.size(), 5);
    EXPECT_EQ(ResponderChain::tag(buttons.first()), 211);
    EXPECT_EQ(popover->selectedButton(), buttons.first());

    // Four presses move from the first to the fifth button and check it. A fifth press wraps to
    // the first and unchecks the last. Left from the first wraps back to the last, and one more
    // Left lands on the fourth, the deletion that Return inserts. Letter keys are ignored.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(popover, Qt::Key_Right);
    EXPECT_EQ(popover->selectedButton(), buttons.last());
    EXPECT_TRUE(buttons.last()->isChecked());
    QTest::keyClick(popover, Qt::Key_Right);
    EXPECT_EQ(popover->selectedButton(), buttons.first());
    EXPECT_FALSE(buttons.last()->isChecked());
    QTest::keyClick(popover, Qt::Key_Left);
    EXPECT_EQ(popover->selectedButton(), buttons.last());
    QTest::keyClick(popover, Qt::Key_Left);
    QTest::keyClick(popover, Qt::Key_A); // ignored
    EXPECT_EQ(view->string(), "say hi now");

    QTest::keyClick(popover, Qt::Key_Return);
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(view->string(), "say {--hi--} now");
    EXPECT_EQ(view->undoManager().undoActionName(), "CriticMarkup");
}

TEST_F(MarkerViewTest, EscClosesThePopoverWithoutInsertingAndTheFirstButtonKeepsItsTag)
{
    setText(QStringLiteral("say hi now"), {4, 2});
    CriticMarkupPopover *popover = openPopover();
    ASSERT_NE(popover, nullptr);
    QTest::keyClick(popover, Qt::Key_Right);
    // Escape after moving the selection inserts nothing and adds no undo step.
    QTest::keyClick(popover, Qt::Key_Escape);
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(view->string(), "say hi now");
    EXPECT_EQ(view->selectedRange(), (EditRange{4, 2}));
    EXPECT_FALSE(view->undoManager().canUndo());
    EXPECT_EQ(ResponderChain::tag(popover->buttons().first()), 211);

    // Opened again, it starts on the first button, and a click inserts too.
    popover = openPopover();
    ASSERT_TRUE(popover->isVisible());
    EXPECT_EQ(popover->selectedButton(), popover->buttons().first());
    popover->buttons().at(1)->click();
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(view->string(), "say {++hi++} now");
}

TEST_F(MarkerViewTest, AReadOnlyTextTakesNoMarkerAndNoPopover)
{
    setText(QStringLiteral("locked"), {0, 6});
    view->setReadOnly(true);
    // Each refused command beeps once, so the two calls give two beeps. The popover either was
    // never made or stays hidden.
    view->commands().insertMarker();
    view->commands().criticMarkup_popoverShow();
    EXPECT_EQ(view->string(), "locked");
    EXPECT_EQ(view->beeps(), 2);
    EXPECT_TRUE(view->criticMarkupPopover() == nullptr ||
                !view->criticMarkupPopover()->isVisible());
    // Jumping to a marker only selects, which a read-only text allows.
    view->setString(QStringLiteral("{* x *}"));
    view->commands().findMarkers();
    EXPECT_EQ(view->selectedRange(), (EditRange{0, 7}));
}
