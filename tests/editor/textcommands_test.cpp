/*
 * Tests of the TextCommands functions, each of which takes a text and an EditRange and returns a
 * TextCommandResult saying what to do: edit, beep, do nothing or move the caret. Rows are written
 * as marked strings that parseMarked splits into text and selection, and results are turned back
 * into marked strings with showMarked, so a failure shows text and selection together. One
 * table-driven suite checks edits together with the undo step rebuilt by undone; a second checks
 * commands that must leave the text alone. A few single tests cover cases that fit neither table.
 */
#include "editor/textcommands.h"
#include "support/markedtext.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {
using Outcome = TextCommandResult::Outcome;
using Command = TextCommandResult (*)(const QString &, EditRange);
using TestSupport::MarkedText;
using TestSupport::parseMarked;
using TestSupport::showMarked; // the tables mark the selection as "l1⏎[l2]⏎l3"

// The text that the command's undo step gives back, and the range it selects.
MarkedText undone(const MarkedText &before, const TextCommandResult &result)
{
    // Undoes the edit by hand: after applying it, the replacement.size() characters written at
    // range.location are swapped back for the characters that range covered in the original text.
    // This inverts the edit when applied() put replacement in place of range. For example, a range
    // {1, 3} over "xa⏎by" with replacement "\ta⏎\tb" (5 characters) is undone by putting "a⏎b"
    // back over those 5 characters at 1.
    QString after = result.applied(before.text);
    const QString old = before.text.mid(result.range.location, result.range.length);
    after.replace(result.range.location, result.replacement.size(), old);
    // With no undo selection the returned range is {-1, 0}, which is not a valid position in any
    // text.
    return {after, result.undoSelection.value_or(EditRange{-1, 0})};
}

// One row of the edit table: the command, the marked text before and after, the selection undo
// must restore, and the undo action's key.
struct EditCase
{
    const char *name;
    Command command;
    const char *before;
    const char *after;
    const char *undoSelects; // nullptr: undo leaves the selection to the view
    // Compared with EXPECT_STREQ, so the key's characters must match, not the pointer.
    const char *undoKey;
};

// Lets googletest print a failing row by its name instead of dumping the struct's bytes.
void PrintTo(const EditCase &c, std::ostream *os)
{
    *os << c.name;
}

// Empty fixture; it only gives the parameterised tests their row type.
class TextCommandEditTest : public ::testing::TestWithParam<EditCase>
{
};

TEST_P(TextCommandEditTest, ChangesTheTextAndUndoRestoresIt)
{
    const EditCase &c = GetParam();
    const MarkedText before = parseMarked(c.before);
    const MarkedText expected = parseMarked(c.after);
    // The command sees only the plain text and the parsed selection, never the markers.
    const TextCommandResult result = c.command(before.text, before.selection);
    // A row in this table must produce an edit; beeps and caret moves belong in otherCases.
    ASSERT_EQ(result.outcome, Outcome::Edit);
    // The applied text and the new selection are compared as one marked string, so a wrong text
    // and a wrong selection both show up in the same message.
    EXPECT_EQ(showMarked(result.applied(before.text), result.selection),
              showMarked(expected.text, expected.selection));
    EXPECT_STREQ(result.undoKey, c.undoKey);

    // Undo must give back exactly the original text, whatever the command did.
    const MarkedText restored = undone(before, result);
    EXPECT_EQ(restored.text, before.text);
    if (c.undoSelects) {
        const MarkedText undoSelection = parseMarked(c.undoSelects);
        // The undo selection is written over the same text as before; a mismatch means the row
        // itself is miswritten.
        ASSERT_EQ(undoSelection.text, before.text) << "bad table row";
        ASSERT_TRUE(result.undoSelection.has_value());
        EXPECT_EQ(showMarked(restored.text, *result.undoSelection),
                  showMarked(before.text, undoSelection.selection));
    } else {
        // A row with nullptr requires the command to leave the undo selection unset.
        EXPECT_FALSE(result.undoSelection.has_value());
    }
}

// Each row reads: name, command, text before, text after, undo selection (or nullptr), undo key.
// The undo selection can differ from the original one: in DownLine the selection "[l2]" becomes
// "[l2⏎]" on undo, since the moved line takes its break with it.
const EditCase editCases[] = {
    // Indent and outdent: every line of the selection, the result selected.
    {"IndentLines", &TextCommands::indentSelectedText, "x[a⏎b]y", "x[\ta⏎\tb]y", nullptr,
     "UNDO_INDENTION_CHANGE"},
    {"IndentKeepsFinalBreakWithoutTab", &TextCommands::indentSelectedText, "[a⏎⏎b⏎]c",
     "[\ta⏎\t⏎\tb⏎]c", nullptr, "UNDO_INDENTION_CHANGE"},
    {"IndentTurnsOtherBreaksIntoLineFeeds", &TextCommands::indentSelectedText,
     "[a\u2028b\rc\u0085d]", "[\ta⏎\tb⏎\tc⏎\td]", nullptr, "UNDO_INDENTION_CHANGE"},
    {"IndentCarriageReturnLineFeedIsOneBreak", &TextCommands::indentSelectedText, "[a\r\nb]",
     "[\ta⏎\tb]", nullptr, "UNDO_INDENTION_CHANGE"},
    {"OutdentRemovesOneTabPerLine", &TextCommands::deIndentSelectedText, "[\t\ta⏎  b⏎⏎\tc⏎]",
     "[\ta⏎  b⏎⏎c⏎]", nullptr, "UNDO_INDENTION_CHANGE"},
    {"OutdentWithoutTabsChangesNothing", &TextCommands::deIndentSelectedText, "[a b]", "[a b]",
     nullptr, "UNDO_INDENTION_CHANGE"},

    // Shift+Tab: whole lines lose one level, the selection stays on its characters.
    {"ShiftTabOutdentsTheCaretLine", &TextCommands::outdentLines, "a⏎\tb[]c⏎\td", "a⏎b[]c⏎\td",
     "a⏎\tb[]c⏎\td", "UNDO_INDENTION_CHANGE"},
    {"ShiftTabOutdentsEveryTouchedLine", &TextCommands::outdentLines, "\t\tx⏎  y[y⏎    z]z⏎\tw",
     "\t\tx⏎y[y⏎z]z⏎\tw", "\t\tx⏎  y[y⏎    z]z⏎\tw", "UNDO_INDENTION_CHANGE"},
    {"ShiftTabRemovesATabOrAtMostFourSpaces", &TextCommands::outdentLines, "[      a⏎\t  b⏎  \tc]",
     "[  a⏎  b⏎\tc]", "[      a⏎\t  b⏎  \tc]", "UNDO_INDENTION_CHANGE"},
    {"ShiftTabWithTheCaretInTheIndentation", &TextCommands::outdentLines, "\t[]\ta", "[]\ta",
     "\t[]\ta", "UNDO_INDENTION_CHANGE"},
    {"ShiftTabLeavesTheLineAfterASelectedBreak", &TextCommands::outdentLines, "[\ta⏎]\tb",
     "[a⏎]\tb", "[\ta⏎]\tb", "UNDO_INDENTION_CHANGE"},
    {"ShiftTabSkipsLinesWithoutIndentation", &TextCommands::outdentLines, "[a⏎⏎\tb]⏎\tc",
     "[a⏎⏎b]⏎\tc", "[a⏎⏎\tb]⏎\tc", "UNDO_INDENTION_CHANGE"},

    // Duplicates: the selection stays on the characters that were selected.
    {"DuplicateBefore", &TextCommands::insertSelectedTextBeforeSelection, "a[bc]d", "abc⏎[bc]d",
     nullptr, "UNDO_INDENTION_CHANGE"},
    {"DuplicateAfter", &TextCommands::insertSelectedTextAfterSelection, "a[bc]d", "a[bc]⏎bcd",
     nullptr, "UNDO_INDENTION_CHANGE"},
    {"DuplicateLeft", &TextCommands::insertSelectedTextLeftToSelection, "a[bc]d", "abc [bc]d",
     nullptr, "UNDO_COPYPAST_LEFT"},
    {"DuplicateRight", &TextCommands::insertSelectedTextRightToSelection, "a[bc]d", "a[bc] bcd",
     nullptr, "UNDO_COPYPAST_RIGHT"},

    // Move up.
    {"UpLine", &TextCommands::moveSelectionUp, "l1⏎l2⏎[l3]⏎l4", "l1⏎[l3]⏎l2⏎l4", "l1⏎l2⏎[l3]⏎l4",
     "UNDO_MOVE_UP"},
    {"UpLineWithBreakToTop", &TextCommands::moveSelectionUp, "l1⏎[l2⏎]l3", "[l2]⏎l1⏎l3",
     "l1⏎[l2]⏎l3", "UNDO_MOVE_UP"},
    {"UpLastLineWithoutBreak", &TextCommands::moveSelectionUp, "l1⏎[l2]", "[l2]⏎l1", "l1⏎[l2]",
     "UNDO_MOVE_UP"},
    {"UpLastOfThreeStaysWithoutFinalBreak", &TextCommands::moveSelectionUp, "l1⏎l2⏎[l3]",
     "l1⏎[l3]⏎l2", "l1⏎l2⏎[l3]", "UNDO_MOVE_UP"},
    {"UpTwoLines", &TextCommands::moveSelectionUp, "l1⏎[l2⏎l3]⏎l4", "[l2⏎l3]⏎l1⏎l4",
     "l1⏎[l2⏎l3]⏎l4", "UNDO_MOVE_UP"},
    {"UpFragment", &TextCommands::moveSelectionUp, "l1⏎ab[XY]cd", "l1[XY]⏎abcd", "l1⏎ab[XY]cd",
     "UNDO_MOVE_UP"},
    {"UpFragmentOutOfFirstLine", &TextCommands::moveSelectionUp, "ab[XY]cd", "[XY]⏎abcd",
     "ab[XY]cd", "UNDO_MOVE_UP"},
    {"UpLineStartEndingInsideLineLosesNothing", &TextCommands::moveSelectionUp, "l1⏎[ab]cd",
     "l1[ab]⏎cd", "l1⏎[ab]cd", "UNDO_MOVE_UP"},

    // Move down.
    {"DownLine", &TextCommands::moveSelectionDown, "l1⏎[l2]⏎l3⏎l4", "l1⏎l3⏎[l2]⏎l4",
     "l1⏎[l2⏎]l3⏎l4", "UNDO_MOVE_DOWN"},
    {"DownLineToEnd", &TextCommands::moveSelectionDown, "l1⏎[l2]⏎l3", "l1⏎l3⏎[l2]", "l1⏎[l2⏎]l3",
     "UNDO_MOVE_DOWN"},
    {"DownLineTailJoinsNextLine", &TextCommands::moveSelectionDown, "l1⏎ab[XY]⏎l3", "l1⏎abl3⏎[XY]",
     "l1⏎ab[XY⏎]l3", "UNDO_MOVE_DOWN"},
    {"DownFragment", &TextCommands::moveSelectionDown, "l1⏎ab[XY]cd⏎l3", "l1⏎abcd⏎[XY]l3",
     "l1⏎ab[XY]cd⏎l3", "UNDO_MOVE_DOWN"},
    {"DownFragmentOutOfLastLine", &TextCommands::moveSelectionDown, "ab[XY]cd", "abcd⏎[XY]",
     "ab[XY]cd", "UNDO_MOVE_DOWN"},
    {"DownWholeLinesWithBreak", &TextCommands::moveSelectionDown, "l1⏎[l2⏎]l3⏎l4", "l1⏎l3⏎[l2⏎]l4",
     "l1⏎[l2⏎]l3⏎l4", "UNDO_MOVE_DOWN"},
    {"DownWholeLineBelowLastLine", &TextCommands::moveSelectionDown, "l1⏎[l2⏎]l3", "l1⏎l3⏎[l2⏎]",
     "l1⏎[l2⏎]l3", "UNDO_MOVE_DOWN"},

    // Move left.
    {"LeftWord", &TextCommands::moveSelectionLeft, "one two [three] four", "one [three] two four",
     "one two [three] four", "UNDO_MOVE_DOWN"},
    {"LeftWithOwnSpace", &TextCommands::moveSelectionLeft, "one two[ three]", "one[ three] two",
     "one two[ three]", "UNDO_MOVE_DOWN"},
    {"LeftBeforeFirstWord", &TextCommands::moveSelectionLeft, "one [two] three", "[two] one three",
     "one [two] three", "UNDO_MOVE_DOWN"},
    {"LeftAcrossLineBreak", &TextCommands::moveSelectionLeft, "a one⏎[two] x", "a⏎[two] one x",
     "a one⏎[two] x", "UNDO_MOVE_DOWN"},
    {"LeftFirstWordKeepsLineBreak", &TextCommands::moveSelectionLeft, "one⏎[two] x", "[two]⏎one x",
     "one⏎[two] x", "UNDO_MOVE_DOWN"},
    {"LeftAtEndOfText", &TextCommands::moveSelectionLeft, "one [two]", "[two] one", "one [two]",
     "UNDO_MOVE_DOWN"},

    // Move right.
    {"RightWord", &TextCommands::moveSelectionRight, "one [two] three four", "one three [two] four",
     "one [two] three four", "UNDO_MOVE_DOWN"},
    {"RightInsideWord", &TextCommands::moveSelectionRight, "ab[cd]ef gh", "abef [cd]gh",
     "ab[cd]ef gh", "UNDO_MOVE_DOWN"},
    {"RightBehindLastWord", &TextCommands::moveSelectionRight, "one [two] three", "one three [two]",
     "one [two] three", "UNDO_MOVE_DOWN"},
    {"RightAcrossLineBreak", &TextCommands::moveSelectionRight, "one [two]⏎three",
     "one ⏎[two]three", "one [two]⏎three", "UNDO_MOVE_DOWN"},
};

// Test names come from each row's name, so names must be unique and made of characters googletest
// accepts, or registration fails.
INSTANTIATE_TEST_SUITE_P(Table, TextCommandEditTest, ::testing::ValuesIn(editCases),
                         [](const auto &info) { return std::string(info.param.name); });

// One row of the table for commands that must not change the text.
struct OtherCase
{
    const char *name;
    Command command;
    const char *before;
    Outcome outcome;
    // Rows that do not move the caret carry 0 here; it is read only for MoveCaret.
    qsizetype caret; // for caret moves
};

// Prints the row name in failure messages, as for EditCase.
void PrintTo(const OtherCase &c, std::ostream *os)
{
    *os << c.name;
}

class TextCommandOtherTest : public ::testing::TestWithParam<OtherCase>
{
};

// Beeps, no-ops and caret moves all leave the text untouched; for a caret move, only the caret's
// position is checked as well.
TEST_P(TextCommandOtherTest, BeepsDoesNothingOrMovesTheCaret)
{
    const OtherCase &c = GetParam();
    const MarkedText before = parseMarked(c.before);
    const TextCommandResult result = c.command(before.text, before.selection);
    ASSERT_EQ(result.outcome, c.outcome);
    // Whatever the outcome, applying the result must not change the text.
    EXPECT_EQ(result.applied(before.text), before.text);
    if (c.outcome == Outcome::MoveCaret)
        EXPECT_EQ(result.selection, (EditRange{c.caret, 0}));
}

// Caret positions count every character from 0. In "ab⏎cd⏎e[f]", beginning-of-paragraph gives 5,
// the break ending "cd". For "a⏎⏎b⏎⏎c[]", the previous empty line gives 5, the second break of the
// pair at 4 and 5. In "a⏎⏎b⏎[]⏎c", the pair at 4 and 5 spans the caret, so the result is 2.
// Searching forward in "[a⏎⏎b]⏎⏎c" starts from the selection's end (4) and skips the pair inside
// the selection, giving 5.
const OtherCase otherCases[] = {
    {"IndentWithoutSelection", &TextCommands::indentSelectedText, "a[]b", Outcome::Nothing, 0},
    {"OutdentWithoutSelection", &TextCommands::deIndentSelectedText, "\ta[]", Outcome::Nothing, 0},
    {"TagWithoutSelection", &TextCommands::transformSelectedTextToTag, "p[]", Outcome::Nothing, 0},
    {"ShiftTabWithoutIndentation", &TextCommands::outdentLines, "a[]b⏎\tc", Outcome::Nothing, 0},
    {"ShiftTabInAnEmptyText", &TextCommands::outdentLines, "[]", Outcome::Nothing, 0},
    {"DuplicateBeforeWithoutSelection", &TextCommands::insertSelectedTextBeforeSelection, "a[]",
     Outcome::Beep, 0},
    {"DuplicateAfterWithoutSelection", &TextCommands::insertSelectedTextAfterSelection, "a[]",
     Outcome::Beep, 0},
    {"DuplicateLeftWithoutSelection", &TextCommands::insertSelectedTextLeftToSelection, "a[]",
     Outcome::Beep, 0},
    {"DuplicateRightWithoutSelection", &TextCommands::insertSelectedTextRightToSelection, "a[]",
     Outcome::Beep, 0},
    {"UpAtStart", &TextCommands::moveSelectionUp, "[l1]⏎l2", Outcome::Beep, 0},
    {"UpWithoutSelection", &TextCommands::moveSelectionUp, "l1⏎l2[]", Outcome::Beep, 0},
    {"DownReachingEnd", &TextCommands::moveSelectionDown, "l1⏎[l2]", Outcome::Beep, 0},
    {"DownWithoutSelection", &TextCommands::moveSelectionDown, "[]l1⏎l2", Outcome::Beep, 0},
    {"LeftAtPositionOne", &TextCommands::moveSelectionLeft, "a[b] c", Outcome::Beep, 0},
    {"LeftInsideFirstWord", &TextCommands::moveSelectionLeft, "ab[c] d", Outcome::Beep, 0},
    {"RightOneCharacterLeft", &TextCommands::moveSelectionRight, "one [two] ", Outcome::Beep, 0},
    {"RightAtEnd", &TextCommands::moveSelectionRight, "one [two]", Outcome::Beep, 0},
    {"EndOfParagraph", &TextCommands::moveCursorToTheEndOfParagraph, "a[b]c⏎d", Outcome::MoveCaret,
     3},
    {"EndOfParagraphInLastLine", &TextCommands::moveCursorToTheEndOfParagraph, "a⏎[b]c",
     Outcome::MoveCaret, 4},
    {"EndOfParagraphOnLineFeed", &TextCommands::moveCursorToTheEndOfParagraph, "ab[]⏎c",
     Outcome::MoveCaret, 2},
    {"BeginningInFirstLine", &TextCommands::moveCursorToTheBeginningOfParagraph, "ab[c]⏎d",
     Outcome::MoveCaret, 0},
    {"BeginningAtZero", &TextCommands::moveCursorToTheBeginningOfParagraph, "[]ab",
     Outcome::MoveCaret, 0},
    {"BeginningGoesToEndOfPreviousLine", &TextCommands::moveCursorToTheBeginningOfParagraph,
     "ab⏎cd⏎e[f]", Outcome::MoveCaret, 5},
    {"BeginningStepsUpFromLineEnd", &TextCommands::moveCursorToTheBeginningOfParagraph,
     "ab⏎cd[]⏎ef", Outcome::MoveCaret, 2},
    {"PreviousEmptyLine", &TextCommands::moveCursorToPreviousEmptyLine, "a⏎⏎b⏎⏎c[]",
     Outcome::MoveCaret, 5},
    {"PreviousEmptyLinePairMustLieBefore", &TextCommands::moveCursorToPreviousEmptyLine,
     "a⏎⏎b⏎[]⏎c", Outcome::MoveCaret, 2},
    {"PreviousEmptyLineNone", &TextCommands::moveCursorToPreviousEmptyLine, "a⏎b[]", Outcome::Beep,
     0},
    {"PreviousEmptyLineAtStart", &TextCommands::moveCursorToPreviousEmptyLine, "[]⏎⏎a",
     Outcome::Beep, 0},
    {"NextEmptyLine", &TextCommands::moveCursorToNextEmptyLine, "[a]⏎b⏎⏎c", Outcome::MoveCaret, 4},
    {"NextEmptyLineFromSelectionEnd", &TextCommands::moveCursorToNextEmptyLine, "[a⏎⏎b]⏎⏎c",
     Outcome::MoveCaret, 5},
    {"NextEmptyLineNone", &TextCommands::moveCursorToNextEmptyLine, "[a]⏎b", Outcome::Beep, 0},
};

// Named from the rows as well; the shared "Table" prefix is kept apart by the two suite names.
INSTANTIATE_TEST_SUITE_P(Table, TextCommandOtherTest, ::testing::ValuesIn(otherCases),
                         [](const auto &info) { return std::string(info.param.name); });
} // namespace

// In contrast to the RightOneCharacterLeft row, which beeps with only " " after the selection, "
// bc" here leaves room to move.
TEST(TextCommands, MovingRightWithTwoCharactersLeftStillMoves)
{
    const MarkedText before = parseMarked("[a] bc");
    // The selection "a" jumps over " bc", and the space is put before it: "bc [a]".
    const TextCommandResult result =
        TextCommands::moveSelectionRight(before.text, before.selection);
    ASSERT_EQ(result.outcome, Outcome::Edit);
    EXPECT_EQ(showMarked(result.applied(before.text), result.selection), "bc [a]");
}

// The tag result puts a caret, not a selection, between the tags, so it is checked here rather
// than in the edit table.
TEST(TextCommands, TagTransformLeavesTheCaretBetweenTheTags)
{
    const MarkedText before = parseMarked("x [p] y");
    const TextCommandResult result =
        TextCommands::transformSelectedTextToTag(before.text, before.selection);
    ASSERT_EQ(result.outcome, Outcome::Edit);
    // In "x <p>[]</p> y" the caret lands at 5, just after the opening tag.
    EXPECT_EQ(showMarked(result.applied(before.text), result.selection), "x <p>[]</p> y");
    // Only the undone text is checked, because the edit table's undo-selection check does not
    // apply to this result.
    EXPECT_EQ(undone(before, result).text, before.text);
}

// The two character classes overlap but differ in both directions.
TEST(TextCommands, WhiteSpaceAndNewlineClasses)
{
    // Tab, no-break space and ideographic space count as white space, as do the line and paragraph
    // separators.
    for (const char16_t c :
         {u' ', u'\t', u'\n', u'\r', u'\u00A0', u'\u2028', u'\u2029', u'\u0085', u'\u3000'})
        EXPECT_TRUE(TextCommands::isWhiteSpace(QChar(c))) << int(c);
    // The zero-width space U+200B is not white space, although it separates words visually.
    for (const char16_t c : {u'a', u'-', u'\u200B', u'.'})
        EXPECT_FALSE(TextCommands::isWhiteSpace(QChar(c))) << int(c);
    // Vertical tab and form feed count as newline characters; tab and no-break space do not.
    for (const char16_t c : {u'\n', u'\v', u'\f', u'\r', u'\u0085', u'\u2028', u'\u2029'})
        EXPECT_TRUE(TextCommands::isNewlineCharacter(QChar(c))) << int(c);
    for (const char16_t c : {u' ', u'\t', u'\u00A0'})
        EXPECT_FALSE(TextCommands::isNewlineCharacter(QChar(c))) << int(c);
}
