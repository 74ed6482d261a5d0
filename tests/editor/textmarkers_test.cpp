/*
 * Exercises the marker commands on texts whose brackets mark the selection, so text and selection
 * are compared as one string. insertMarker wraps the selection, trimmed of blanks and tabs, in "{*
 * ... *}". With nothing selected it inserts a selected placeholder, and a selection that holds
 * markers is unwrapped; in every case its result must undo cleanly. findMarkersInString finds the
 * next or previous complete marker, going round at the text's ends and holding a selection beyond
 * the text to its end.
 */
#include "editor/textmarkers.h"
#include "support/markedtext.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {
using Direction = TextMarkers::Direction;
using TestSupport::MarkedText;
using TestSupport::parseMarked;
using TestSupport::showMarked; // the tables mark the selection as "a[bc]d"

// One row of the insert table: name also names the test instance, and before and after are marked
// texts.
struct InsertCase
{
    const char *name;
    const char *before;
    const char *after;
};

// gtest picks this printer up by argument lookup, so a failing row is shown by its name.
void PrintTo(const InsertCase &c, std::ostream *os)
{
    *os << c.name;
}

class InsertMarkerTest : public ::testing::TestWithParam<InsertCase>
{
};
} // namespace

TEST_P(InsertMarkerTest, ReplacesTheSelectionAndUndoGivesItBack)
{
    const InsertCase &c = GetParam();
    const MarkedText before = parseMarked(c.before);
    const MarkedText expected = parseMarked(c.after);
    // Every row must give an edit; applied() yields the new text, which is checked together with
    // the new selection.
    const TextCommandResult result = TextMarkers::insertMarker(before.text, before.selection);
    ASSERT_EQ(result.outcome, TextCommandResult::Outcome::Edit);
    EXPECT_EQ(showMarked(result.applied(before.text), result.selection),
              showMarked(expected.text, expected.selection));
    EXPECT_STREQ(result.undoName, "Marker");
    EXPECT_EQ(result.undoKey, nullptr);

    // The undo step puts the old characters where the new ones are and re-selects.
    QString undone = result.applied(before.text);
    // range is the replaced span of the old text and replacement is what stands there now, so
    // writing the old span back over replacement.size() characters at range.location must restore
    // the old text.
    undone.replace(result.range.location, result.replacement.size(),
                   before.text.mid(result.range.location, result.range.length));
    EXPECT_EQ(undone, before.text);
    ASSERT_TRUE(result.undoSelection.has_value());
    EXPECT_EQ(*result.undoSelection, before.selection);
}

// Instances are named after their rows. A lone "{*" or "*}" counts as plain text and is wrapped
// with the rest, while selected whole markers lose their braces and keep the text between them,
// blanks included.
INSTANTIATE_TEST_SUITE_P(
    Cases, InsertMarkerTest,
    ::testing::Values(
        InsertCase{"NothingSelectedInsertsThePlaceholder", "ab[]cd", "ab{* [MarkPoint] *}cd"},
        InsertCase{"AtTheEnd", "ab[]", "ab{* [MarkPoint] *}"},
        InsertCase{"AWordIsWrappedAndStaysSelected", "a [word] b", "a {* [word] *} b"},
        InsertCase{"BlanksAndTabsAreTrimmedBeforeWrapping", "a[ \tword  ]b", "a{* [word] *}b"},
        InsertCase{"OnlyBlanksGiveAnEmptyMarker", "a[   ]b", "a{* [] *}b"},
        InsertCase{"AMarkerIsUnwrappedCaretAfter", "x[{* word *}]y", "xword[]y"},
        InsertCase{"SeveralMarkersAreAllUnwrapped", "[{* a *} and {* b *}]", "a  and  b[]"},
        InsertCase{"AnOpeningWithoutClosingIsWrapped", "x[{* half]", "x{* [{* half] *}"},
        InsertCase{"AClosingWithoutOpeningIsWrapped", "x[half *}]", "x{* [half *}] *}"},
        InsertCase{"NonBmpTextIsKeptWhole", "[😀 ok]", "{* [😀 ok] *}"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TextMarkers, FindsForwardAndBackwardWrappingRound)
{
    // Markers at 2..9 ("{* a *}" is 7 long: 2..8) and 12..18.
    const QString text = QStringLiteral("xx{* a *}yy {* b *}zz");
    const EditRange first{2, 7};
    const EditRange second{12, 7};
    struct Case
    {
        EditRange selection;
        Direction direction;
        EditRange found;
    };
    // At caret 13 only the "{" at 12 lies before it, so the backward search passes over the second
    // marker to the first; at 14 all of "{*" does.
    const Case cases[] = {
        {{0, 0}, Direction::Forward, first},
        {first, Direction::Forward, second},
        {{5, 0}, Direction::Forward, second},
        // After the last marker the search goes round to the first.
        {second, Direction::Forward, first},
        {{text.size(), 0}, Direction::Forward, first},
        {second, Direction::Backward, first},
        {{text.size(), 0}, Direction::Backward, second},
        // Before the first marker the search goes round to the last.
        {first, Direction::Backward, second},
        {{0, 0}, Direction::Backward, second},
        // A "{*" has to lie wholly before the caret to count as before it.
        {{13, 0}, Direction::Backward, first},
        {{14, 0}, Direction::Backward, second},
    };
    for (const Case &c : cases) {
        const std::optional<EditRange> found =
            TextMarkers::findMarkersInString(text, c.selection, c.direction);
        // ASSERT ends the whole test at the first miss, since the next line reads the optional.
        ASSERT_TRUE(found.has_value()) << showMarked(text, c.selection).toStdString();
        EXPECT_EQ(showMarked(text, *found), showMarked(text, c.found))
            << "from " << showMarked(text, c.selection).toStdString() << " direction "
            << int(c.direction);
    }
}

// Pairing runs from an opening to the first closing after it: in "{* x {* y *}" the forward search
// gives all 12 characters, not the inner marker at {5,7}.
TEST(TextMarkers, AnOpeningWithoutClosingIsNoMarker)
{
    for (const Direction direction : {Direction::Forward, Direction::Backward}) {
        EXPECT_FALSE(
            TextMarkers::findMarkersInString(QStringLiteral("no markers here"), {3, 2}, direction));
        EXPECT_FALSE(TextMarkers::findMarkersInString(QString(), {0, 0}, direction));
        EXPECT_FALSE(
            TextMarkers::findMarkersInString(QStringLiteral("a {* open"), {0, 0}, direction));
        EXPECT_FALSE(
            TextMarkers::findMarkersInString(QStringLiteral("*} {* reversed"), {0, 0}, direction));
    }
    // An unclosed "{*" does not hide the real markers beyond it.
    const QString text = QStringLiteral("{* a *} mid {* open");
    // From caret 8 the only opening ahead, at 12, is unclosed, so the forward search goes round to
    // the marker at {0,7}.
    EXPECT_EQ(TextMarkers::findMarkersInString(text, {8, 0}, Direction::Forward),
              (EditRange{0, 7}));
    EXPECT_EQ(TextMarkers::findMarkersInString(text, {text.size(), 0}, Direction::Backward),
              (EditRange{0, 7}));
    // The closing of the next marker ends an opening that has none of its own.
    EXPECT_EQ(TextMarkers::findMarkersInString(QStringLiteral("{* x {* y *}"), {0, 0},
                                               Direction::Forward),
              (EditRange{0, 12}));
}

TEST(TextMarkers, ASelectionBeyondTheTextIsHeldToIt)
{
    const QString text = QStringLiteral("ab {* c *}");
    // The text is 10 characters long, and a selection at 40 acts as one at 10: nothing lies ahead,
    // so the forward search goes round to {3,7}.
    EXPECT_EQ(TextMarkers::findMarkersInString(text, {40, 9}, Direction::Forward),
              (EditRange{3, 7}));
    EXPECT_EQ(TextMarkers::findMarkersInString(text, {40, 0}, Direction::Backward),
              (EditRange{3, 7}));
    const TextCommandResult result = TextMarkers::insertMarker(text, {40, 3});
    // The command's range is the empty span at the end, 10.
    EXPECT_EQ(result.range, (EditRange{text.size(), 0}));
}
