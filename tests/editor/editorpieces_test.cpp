/*
 * Table-driven unit tests for the editor's standalone helpers, each given plain values rather than
 * a view or stored settings. They cover quote-style pairs, caret size and lift, parsing of the
 * text inset, typewriter scrolling, the ranges of paragraph dimming, detection and conversion of
 * line endings, smart quote and dash substitution, and blanks added or removed around pasted and
 * cut words. Every row carries its own input and expected output, and the key input of the row is
 * streamed into the failure message so that a failing row can be told apart.
 */
#include "editor/caretmetrics.h"
#include "editor/lineendings.h"
#include "editor/paragraphdimming.h"
#include "editor/quotestylepairs.h"
#include "editor/smartinsertdelete.h"
#include "editor/textsubstitutions.h"
#include "editor/typewriterscrolling.h"

#include <gtest/gtest.h>

TEST(QuoteStylePairsTest, RowsAndOutOfRangeValues)
{
    struct Case
    {
        qint64 row;
        const char16_t *open;
        const char16_t *close;
    };
    // Rows 0, 11 and -1 all give the plain double quote, so values past either end of the table
    // fall back to row 0's pair. Row 9 pads its marks with a space on the inner side.
    const Case cases[] = {
        {0, u"\"", u"\""},          {2, u"\u201E", u"\u201C"},
        {5, u"\u201D", u"\u201C"},  {9, u"\u00AB\u2005", u"\u2005\u00BB"},
        {10, u"\u300C", u"\u300D"}, {11, u"\"", u"\""},
        {-1, u"\"", u"\""},
    };
    for (const Case &row : cases) {
        const QuoteStylePairs::Pair pair = QuoteStylePairs::pairForStyle(row.row);
        EXPECT_EQ(pair.openTag, QString::fromUtf16(row.open)) << row.row;
        EXPECT_EQ(pair.closeTag, QString::fromUtf16(row.close)) << row.row;
    }
}

TEST(CaretMetricsTest, WidthHeightAndLift)
{
    struct Case
    {
        qint64 width, height;
        bool addOffset;
        qreal expectedWidth, expectedHeight, expectedOffset;
    };
    // With font size 12, width codes 1 to 4 give twice their value in pixels, and codes 0, 5 and
    // -2 give 1. Height codes 0, 1 and 2 give 14, 16.8 (14 × 1.2) and 21 (14 × 1.5), while the
    // out-of-range 7 gives 14. The lift is non-zero only with addOffset and a non-zero height
    // code.
    const Case cases[] = {
        {0, 0, true, 1, 14, 0},   {5, 0, false, 1, 14, 0},   {1, 0, false, 2, 14, 0},
        {3, 1, true, 6, 16.8, 2}, {4, 1, false, 8, 16.8, 0}, {2, 2, true, 4, 21, 4},
        {-2, 7, true, 1, 14, 0},
    };
    for (const Case &row : cases) {
        const CaretMetrics metrics =
            CaretMetrics::forSettings(row.width, row.height, row.addOffset, 12);
        EXPECT_DOUBLE_EQ(metrics.width, row.expectedWidth) << row.width;
        // EXPECT_NEAR is used because 16.8 has no exact binary floating-point form.
        EXPECT_NEAR(metrics.height, row.expectedHeight, 1e-9) << row.height;
        EXPECT_DOUBLE_EQ(metrics.heightOffset, row.expectedOffset) << row.height;
    }
}

TEST(CaretMetricsTest, InsetSettings)
{
    // Insets parse as non-negative numbers and keep fractions. The placeholder " - ", empty text,
    // words and negative numbers all read as 0.
    EXPECT_EQ(CaretMetrics::insetForSetting(QStringLiteral(" - ")), 0);
    EXPECT_EQ(CaretMetrics::insetForSetting(QStringLiteral("8")), 8);
    EXPECT_EQ(CaretMetrics::insetForSetting(QStringLiteral("12.5")), 12.5);
    EXPECT_EQ(CaretMetrics::insetForSetting(QString()), 0);
    EXPECT_EQ(CaretMetrics::insetForSetting(QStringLiteral("wide")), 0);
    EXPECT_EQ(CaretMetrics::insetForSetting(QStringLiteral("-5")), 0);
}

TEST(TypewriterScrollingTest, StaysPutWhereItShould)
{
    TypewriterScrolling::Input input;
    input.enabled = true;
    input.textLength = 500;
    input.caret = 200;
    input.caretTop = 900;
    input.viewportHeight = 400;

    // last starts as TypewriterScrolling::unset, and adjustedTop updates it in place with the
    // caret position it saw.
    qsizetype last = TypewriterScrolling::unset;
    // The first look only remembers where the caret is.
    EXPECT_FALSE(TypewriterScrolling::adjustedTop(input, last).has_value());
    EXPECT_EQ(last, 200);

    // Once the caret has moved, the caret line at 900 in a 400-high viewport gives a top of 700,
    // which puts the line at the middle (900 − 400/2).
    input.caret = 230;
    const auto top = TypewriterScrolling::adjustedTop(input, last);
    ASSERT_TRUE(top.has_value());
    EXPECT_DOUBLE_EQ(*top, 700);
    EXPECT_EQ(last, 230);

    // A caret line in the upper half stays where it is.
    input.caret = 240;
    input.caretTop = 150;
    EXPECT_FALSE(TypewriterScrolling::adjustedTop(input, last).has_value());

    struct Off
    {
        const char *why;
        bool enabled, selectionEmpty;
        qsizetype length;
    };
    // Each row turns off one condition: scrolling disabled, a non-empty selection, a text of 10
    // characters, or one of 25,000. In every case no top comes back, even though the caret moved
    // from the remembered 3 to 5.
    const Off offs[] = {{"off", false, true, 500},
                        {"selection", true, false, 500},
                        {"ten characters", true, true, 10},
                        {"25,000 characters", true, true, 25000}};
    for (const Off &off : offs) {
        TypewriterScrolling::Input other = input;
        other.enabled = off.enabled;
        other.selectionEmpty = off.selectionEmpty;
        other.textLength = off.length;
        other.caret = 5;
        other.caretTop = 900;
        qsizetype remembered = 3;
        EXPECT_FALSE(TypewriterScrolling::adjustedTop(other, remembered).has_value()) << off.why;
    }
}

TEST(ParagraphDimmingTest, TheCaretsParagraphStaysFull)
{
    const QString text = QStringLiteral("one\ntwo\nthree");
    {
        const auto ranges = ParagraphDimming::rangesForCaret(text, 1, false);
        EXPECT_EQ(ranges.dimmedBefore, (EditRange{0, 0}));
        EXPECT_EQ(ranges.full, (EditRange{0, 3}));
        EXPECT_EQ(ranges.dimmedAfter, (EditRange{3, 10}));
    }
    {
        // Caret 5 lies in "two". The full range {3,4} starts at the line break before that word,
        // so the dimmed ranges are {0,3} and {7,6}, and together the three cover all 13
        // characters.
        const auto ranges = ParagraphDimming::rangesForCaret(text, 5, false);
        EXPECT_EQ(ranges.dimmedBefore, (EditRange{0, 3}));
        EXPECT_EQ(ranges.full, (EditRange{3, 4}));
        EXPECT_EQ(ranges.dimmedAfter, (EditRange{7, 6}));
    }
    {
        // Just after a typed line break the new (empty) line is the paragraph.
        const auto ranges = ParagraphDimming::rangesForCaret(text, 3, true);
        EXPECT_EQ(ranges.full, (EditRange{3, 0}));
    }
    {
        // Without any line break the whole text is the paragraph, and both dimmed ranges are
        // empty.
        const auto ranges = ParagraphDimming::rangesForCaret(QStringLiteral("no breaks"), 4, false);
        EXPECT_EQ(ranges.full, (EditRange{0, 9}));
        EXPECT_EQ(ranges.dimmedBefore.length + ranges.dimmedAfter.length, 0);
    }
}

TEST(LineEndingsTest, DetectAndRestore)
{
    struct Case
    {
        const char *text;
        LineEndings::Style style;
    };
    // A text with no line end counts as LF. Mixed rows skip the round trip, because no single
    // style can restore both kinds of ending.
    const Case cases[] = {{"a\nb\n", LineEndings::Style::LF},
                          {"a\r\nb\r\n", LineEndings::Style::CRLF},
                          {"a\rb", LineEndings::Style::CR},
                          {"a\r\nb\nc", LineEndings::Style::Mixed},
                          {"no line end", LineEndings::Style::LF}};
    for (const Case &row : cases) {
        const QString text = QString::fromLatin1(row.text);
        EXPECT_EQ(LineEndings::detect(text), row.style) << row.text;
        // Whatever the style, toLineFeeds must leave no carriage return.
        const QString lf = LineEndings::toLineFeeds(text);
        EXPECT_FALSE(lf.contains(QLatin1Char('\r')));
        if (row.style != LineEndings::Style::Mixed)
            EXPECT_EQ(LineEndings::fromLineFeeds(lf, row.style), text) << row.text;
    }
}

TEST(TextSubstitutionsTest, SmartQuotesAndDashes)
{
    struct Case
    {
        const char16_t *before;
        const char16_t *typed;
        bool quotes, dashes;
        qsizetype location, length;
        const char16_t *text;
    };
    // Each row types at the end of before, and the expected range is what the edit replaces. A
    // double quote opens at the start or after a blank and closes after a word. A single quote
    // after "(" opens, and after a letter it becomes an apostrophe. With dashes on, a hyphen after
    // "a-" replaces {1,1}, the first hyphen, with an em dash. After a blank, or with dashes off,
    // the hyphen stays. With quotes off, a quote stays straight.
    const Case cases[] = {
        {u"", u"\"", true, false, 0, 0, u"\u201C"},
        {u"say ", u"\"", true, false, 4, 0, u"\u201C"},
        {u"say \u201Chi", u"\"", true, false, 7, 0, u"\u201D"},
        {u"(", u"'", true, false, 1, 0, u"\u2018"},
        {u"it", u"'", true, false, 2, 0, u"\u2019"},
        {u"it", u"'", false, true, 2, 0, u"'"},
        {u"a-", u"-", false, true, 1, 1, u"\u2014"},
        {u"a-", u"-", true, false, 2, 0, u"-"},
        {u"a ", u"-", false, true, 2, 0, u"-"},
        {u"x", u"y", true, true, 1, 0, u"y"},
    };
    for (const Case &row : cases) {
        const QString before = QString::fromUtf16(row.before);
        // The selection is an empty caret at the end of before, so unchanged rows expect the
        // location to equal before's length.
        const EditRange range{before.size(), 0};
        const auto edit = TextSubstitutions::substitute(
            before, range, QString::fromUtf16(row.typed), row.quotes, row.dashes);
        EXPECT_EQ(edit.range, (EditRange{row.location, row.length})) << before.toStdString();
        EXPECT_EQ(edit.text, QString::fromUtf16(row.text)) << before.toStdString();
    }
}

TEST(SmartInsertDeleteTest, BlanksAroundPastedAndCutWords)
{
    struct Insert
    {
        const char *text;
        qsizetype location, length;
        const char *pasted, *expected;
    };
    // Pasting "new" between two letters pads both sides. Next to a blank, only the side without
    // one is padded. Text that starts with punctuation or holds a line break goes in unchanged,
    // and replacing "xx" between two blanks adds nothing.
    const Insert inserts[] = {
        {"onetwo", 3, 0, "new", " new "},   {"one two", 4, 0, "new", "new "},
        {"one two", 3, 0, "new", " new"},   {"one ", 4, 0, "new", "new"},
        {"onetwo", 3, 0, "(new)", "(new)"}, {"onetwo", 3, 0, "two\nlines", "two\nlines"},
        {"one xx two", 4, 2, "new", "new"},
    };
    for (const Insert &row : inserts)
        EXPECT_EQ(
            SmartInsertDelete::smartInsertion(row.text, {row.location, row.length}, row.pasted),
            QString(row.expected))
            << row.text;

    struct Delete
    {
        const char *text;
        qsizetype location, length;
        qsizetype expectedLocation, expectedLength;
    };
    const Delete deletes[] = {
        {"one two three", 4, 3, 3, 4}, // the blank before goes along
        {"one two", 4, 3, 3, 4},       // at the end
        {"one two.", 4, 3, 3, 4},      // before punctuation
        {"two three", 0, 3, 0, 4},     // at the start: the blank after
        {"one twothree", 4, 3, 4, 3},  // part of a word
        {"one two three", 3, 5, 3, 5}, // not word-like (begins with a blank)
    };
    // A word-like selection widens to take one neighbouring blank: the one before it where there
    // is one, otherwise the one after it.
    for (const Delete &row : deletes)
        EXPECT_EQ(SmartInsertDelete::smartDeleteRange(row.text, {row.location, row.length}),
                  (EditRange{row.expectedLocation, row.expectedLength}))
            << row.text;
}
