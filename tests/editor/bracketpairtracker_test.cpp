/*
 * Tests a tracker of automatically inserted bracket pairs, fed the way an editor would feed it.
 * pairInserted records a pair. contentsChanged(position, removed, added) shifts or drops the pairs
 * it knows, and selectionChanged drops pairs the caret leaves. stepOver is then asked whether
 * typing a mark should move the caret over an existing closing mark: it returns the position after
 * that mark, or -1.
 */
#include "editor/bracketpairtracker.h"

#include <gtest/gtest.h>

// The tracker on its own: "(‸)" typed at the start of "f ", then what happens next.
namespace {
// In "f ()" the opening mark sits at 2 and the closing mark at 3. The caret is left between them,
// at 3.
BracketPairTracker trackerWithPair()
{
    BracketPairTracker tracker;
    tracker.pairInserted(2, 3, QStringLiteral(")"), QStringLiteral(")"));
    return tracker;
}
} // namespace

TEST(BracketPairTrackerTest, StepsOverOnlyTheClosingMarkRightAfterTheCaret)
{
    const BracketPairTracker tracker = trackerWithPair();
    const QString text = QStringLiteral("f ()");
    // With the caret at 3, no selection and a matching typed mark, the result is 4, one past the
    // closing mark.
    EXPECT_EQ(tracker.stepOver(text, 3, 0, QStringLiteral(")")), 4);
    EXPECT_EQ(tracker.stepOver(text, 3, 0, QStringLiteral("]")), -1) << "another closing mark";
    EXPECT_EQ(tracker.stepOver(text, 3, 0, QStringLiteral("x")), -1);
    EXPECT_EQ(tracker.stepOver(text, 2, 0, QStringLiteral(")")), -1) << "not before the mark";
    EXPECT_EQ(tracker.stepOver(text, 3, 1, QStringLiteral(")")), -1) << "a selection is replaced";
    // The tracker reads the text at the closing position itself, so a same-length replacement
    // there is caught.
    EXPECT_EQ(tracker.stepOver(QStringLiteral("f (]"), 3, 0, QStringLiteral(")")), -1)
        << "the mark was replaced by one of the same length";
}

TEST(BracketPairTrackerTest, EditsInsideAndBeforeThePairMoveIt)
{
    BracketPairTracker tracker = trackerWithPair();
    // Tracing the closing mark: 3, then 5 after "ab", then 8 after "xyz" at 0, then back to 6 once
    // "ab" is deleted at 6. The opening mark moves from 2 to 5.
    tracker.contentsChanged(3, 0, 2); // "ab" typed inside: "f (ab)"
    tracker.selectionChanged(5, 0);
    tracker.contentsChanged(0, 0, 3); // "xyz" put before the pair: "xyzf (ab)"
    tracker.selectionChanged(8, 0);
    EXPECT_EQ(tracker.stepOver(QStringLiteral("xyzf (ab)"), 8, 0, QStringLiteral(")")), 9);
    tracker.contentsChanged(6, 2, 0); // "ab" deleted again: "xyzf ()"
    tracker.selectionChanged(6, 0);
    EXPECT_EQ(tracker.stepOver(QStringLiteral("xyzf ()"), 6, 0, QStringLiteral(")")), 7);
    tracker.contentsChanged(2, 0, 1); // a change after the pair
    // None of the edits above touched a mark, so the pair survives them all.
    EXPECT_EQ(tracker.pairCount(), 1);
}

TEST(BracketPairTrackerTest, ForgetsAPairWhenTheCaretLeavesOrAMarkGoes)
{
    struct Case
    {
        const char *name;
        void (*after)(BracketPairTracker &);
    };
    // Each case starts from a fresh pair and must end with none. "a replacement over a mark"
    // replaces positions 1 to 4, which covers the opening mark at 2.
    const Case cases[] = {
        {"caret past the closing mark", [](BracketPairTracker &t) { t.selectionChanged(4, 0); }},
        {"caret before the opening mark", [](BracketPairTracker &t) { t.selectionChanged(2, 0); }},
        {"a selection",
         [](BracketPairTracker &t) { t.selectionChanged(3, 0), t.selectionChanged(2, 2); }},
        {"closing mark deleted", [](BracketPairTracker &t) { t.contentsChanged(3, 1, 0); }},
        {"opening mark deleted", [](BracketPairTracker &t) { t.contentsChanged(2, 1, 0); }},
        {"the pair taken back", [](BracketPairTracker &t) { t.contentsChanged(2, 2, 0); }},
        {"a replacement over a mark", [](BracketPairTracker &t) { t.contentsChanged(1, 3, 1); }},
        {"cleared", [](BracketPairTracker &t) { t.clear(); }},
    };
    for (const Case &c : cases) {
        BracketPairTracker tracker = trackerWithPair();
        c.after(tracker);
        EXPECT_EQ(tracker.pairCount(), 0) << c.name;
    }
    // Coming back into the pair does not bring it back.
    BracketPairTracker tracker = trackerWithPair();
    // Leaving the pair at 4 drops it for good.
    tracker.selectionChanged(4, 0);
    tracker.selectionChanged(3, 0);
    EXPECT_EQ(tracker.stepOver(QStringLiteral("f ()"), 3, 0, QStringLiteral(")")), -1);
}

TEST(BracketPairTrackerTest, AQuotationPairClosesWithTheStraightOrACurlyMark)
{
    BracketPairTracker tracker;
    // Typographic marks of a German style: the pair is „“ and the user types ".
    tracker.pairInserted(0, 1, QStringLiteral("\u201C"), QStringLiteral("\""));
    const QString text = QStringLiteral("\u201E\u201C");
    EXPECT_EQ(tracker.stepOver(text, 1, 0, QStringLiteral("\"")), 2);
    EXPECT_EQ(tracker.stepOver(text, 1, 0, QStringLiteral("\u201D")), 2)
        << "automatic quotation marks turn the typed mark into a curly one";
    EXPECT_EQ(tracker.stepOver(text, 1, 0, QStringLiteral("'")), -1);
}

TEST(BracketPairTrackerTest, NestedPairsCloseInnermostFirst)
{
    BracketPairTracker tracker;
    // Outer pair at 0 and 1. The typed space moves its closing mark to 2, and "[]" typed at 2
    // moves it on to 4.
    tracker.pairInserted(0, 1, QStringLiteral(")"), QStringLiteral(")")); // "(‸)"
    tracker.contentsChanged(1, 0, 1);                                     // "( ‸)"
    tracker.selectionChanged(2, 0);
    tracker.contentsChanged(2, 0, 2); // "( [‸])"
    tracker.pairInserted(2, 3, QStringLiteral("]"), QStringLiteral("]"));
    const QString text = QStringLiteral("( [])");
    // The character after the caret at 3 is "]", so ")" cannot step over anything here.
    EXPECT_EQ(tracker.stepOver(text, 3, 0, QStringLiteral(")")), -1);
    EXPECT_EQ(tracker.stepOver(text, 3, 0, QStringLiteral("]")), 4);
    // Moving the caret past "]" drops the inner pair. The outer one, with its closing mark at 4,
    // is left, and stepping over it gives 5.
    tracker.selectionChanged(4, 0);
    EXPECT_EQ(tracker.pairCount(), 1);
    EXPECT_EQ(tracker.stepOver(text, 4, 0, QStringLiteral(")")), 5);
}
