/*
 * Checks the statistics record built from a note. Without a language, textStatsForString counts
 * characters, characters without white space, words, sentences, lines and paragraphs of the text
 * as written. With a language it also renders the text, takes characters and sentences from the
 * rendered plain text and adds norm pages. renderedPlainText and normPagesForString, the word wrap
 * behind norm pages, are tested alone. Every test starts from fresh user defaults with the
 * built-in converter flag on, and the page size comes from two stored integers set through
 * setPageSize.
 */
#include "editor/textstatistic.h"

#include "markup/conversionbudget.h"
#include "markup/conversiondriver.h"
#include "platform/userdefaults.h"

#include <gtest/gtest.h>

namespace {
// Expected entries for one text. wordsPerSentence is the record's text form of words over
// sentences with two decimals: 5 words in 2 sentences give "2.50", and no sentences give "0.00".
struct Counts
{
    qint64 chars;
    qint64 charsWOWhite;
    qint64 words;
    qint64 sentences;
    const char *wordsPerSentence;
    qint64 lines;
    qint64 paras;
};

// Checks the seven entries every record has; norm pages are checked apart, as only rendered
// records carry them.
void expectCounts(const QVariantMap &stats, const Counts &expected)
{
    EXPECT_EQ(stats.value(TextStatistic::CharsKey).toLongLong(), expected.chars);
    EXPECT_EQ(stats.value(TextStatistic::CharsWOWhiteKey).toLongLong(), expected.charsWOWhite);
    EXPECT_EQ(stats.value(TextStatistic::WordsKey).toLongLong(), expected.words);
    EXPECT_EQ(stats.value(TextStatistic::SentencesKey).toLongLong(), expected.sentences);
    EXPECT_EQ(stats.value(TextStatistic::WordsPerSentenceKey).toString(),
              QLatin1String(expected.wordsPerSentence));
    EXPECT_EQ(stats.value(TextStatistic::LinesKey).toLongLong(), expected.lines);
    EXPECT_EQ(stats.value(TextStatistic::ParasKey).toLongLong(), expected.paras);
}

class TextStatisticTest : public ::testing::Test
{
protected:
    // Fresh defaults each time, so page sizes stored by one test never reach the next; the
    // converter flag is set for the rendering cases.
    void SetUp() override
    {
        UserDefaults::resetStandardForTesting();
        UserDefaults::standard().setBool(true, QLatin1String(ConversionDriver::useBuiltinKey));
    }
    // Resets again, so later suites read untouched standard defaults.
    void TearDown() override { UserDefaults::resetStandardForTesting(); }

    // An empty optional removes the key, so the default page size applies, as in the "Nothing
    // stored" rows; any given value is stored as is, zero and negatives included.
    static void setPageSize(std::optional<qint64> lines, std::optional<qint64> chars)
    {
        UserDefaults &defaults = UserDefaults::standard();
        if (lines)
            defaults.setInteger(*lines, QLatin1String(TextStatistic::NormPageLinesKey));
        else
            defaults.removeObject(QLatin1String(TextStatistic::NormPageLinesKey));
        if (chars)
            defaults.setInteger(*chars, QLatin1String(TextStatistic::NormPageCharsKey));
        else
            defaults.removeObject(QLatin1String(TextStatistic::NormPageCharsKey));
    }
};
} // namespace

TEST_F(TextStatisticTest, CountsOfTheWrittenText)
{
    struct Case
    {
        QString text;
        Counts counts;
    };
    // Worked rows: "Hello world. How are you?" has 25 characters, 4 of them blanks, with 5 words
    // and 2 sentences, so 2.50. Empty text still has one line and one paragraph. Paragraphs grow
    // by one for each pair of line feeds, so three feeds give two and four give three. No-break
    // and ideographic spaces count as white space and split words, and a run of 13 characters with
    // no blank is one word.
    const Case cases[] = {
        {QString(), {0, 0, 0, 0, "0.00", 1, 1}},
        {QStringLiteral(" \n\t "), {4, 0, 0, 0, "0.00", 2, 1}},
        {QStringLiteral("Hello world. How are you?"), {25, 21, 5, 2, "2.50", 1, 1}},
        {QStringLiteral("Hello world How are you"), {23, 19, 5, 1, "5.00", 1, 1}},
        {QStringLiteral("One. Two. Three four."), {21, 18, 4, 3, "1.33", 1, 1}},
        {QStringLiteral("A b. C."), {7, 5, 3, 2, "1.50", 1, 1}},
        // Punctuation and markup count as characters but make no words.
        {QStringLiteral("# Title\n\n**bold** text\n"), {23, 18, 3, 1, "3.00", 4, 2}},
        // Three line feeds separate two paragraphs; every one of them makes a line.
        {QStringLiteral("a\n\n\nb"), {5, 2, 2, 1, "2.00", 4, 2}},
        {QStringLiteral("a\n\n\n\nb"), {6, 2, 2, 1, "2.00", 5, 3}},
        // Lines are counted at line feeds only.
        {QStringLiteral("Line\r\nNext\u2028end"), {14, 11, 3, 1, "3.00", 2, 1}},
        {QStringLiteral("He said \u00ABStop!\u00BB and left."), {25, 21, 5, 1, "5.00", 1, 1}},
        {QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440! "
                        "\u041A\u0430\u043A \u0434\u0435\u043B\u0430?"),
         {22, 19, 4, 2, "2.00", 1, 1}},
        {QStringLiteral("\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8\u3002"
                        "\u6B21\u306E\u6587\u3002"),
         {13, 13, 1, 1, "1.00", 1, 1}},
        // A character beyond the BMP counts two code units.
        {QStringLiteral("\U0001F600 ok"), {5, 4, 1, 1, "1.00", 1, 1}},
        {QStringLiteral("a\u00A0b\u3000c"), {5, 3, 3, 1, "3.00", 1, 1}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.text.toStdString());
        const QVariantMap stats = TextStatistic::textStatsForString(row.text);
        // A plain record has exactly seven entries and no norm pages.
        EXPECT_EQ(stats.size(), 7);
        EXPECT_FALSE(stats.contains(TextStatistic::NormPagesKey));
        expectCounts(stats, row.counts);
    }
}

TEST_F(TextStatisticTest, RecordHoldsIntegersAndTheQuotientAsText)
{
    const QVariantMap stats =
        TextStatistic::textStatsForString(QStringLiteral("Two words."), QStringLiteral("html"));
    const QStringList expectedKeys = {"chars", "charsWOWhite", "lines", "norm_pages",
                                      "paras", "sentences",    "words", "wordsPerSentence"};
    // keys() of a QVariantMap come sorted, so the expected list is alphabetical; comparing the
    // whole list also proves no other key is present.
    EXPECT_EQ(stats.keys(), expectedKeys);
    for (const QString &key : expectedKeys) {
        SCOPED_TRACE(key.toStdString());
        const QMetaType::Type expected =
            key == QLatin1String("wordsPerSentence") ? QMetaType::QString : QMetaType::LongLong;
        // Comparing typeId() catches a count stored as int or double: the counts must be qint64,
        // and only the quotient a QString.
        EXPECT_EQ(stats.value(key).typeId(), int(expected));
    }
}

TEST_F(TextStatisticTest, RenderedTextGivesCharactersAndSentences)
{
    struct Case
    {
        QString text;
        const char *language;
        Counts counts;
    };
    // Rendered records have eight entries. In the markdown row the 31 characters are the length of
    // "Title Some bold text. And more!", while words, lines and paragraphs come from the written
    // text. In the last row 19 is the length of "Pi is 3.14 one. two", and the written text gives
    // 5 words and 3 lines.
    const Case cases[] = {
        {QString(), "markdown", {0, 0, 0, 0, "0.00", 1, 1}},
        // "Hi & bye." is rendered. The written text has three words: "<p>Hi" trims
        // to "p>Hi", "&amp;" to "amp" and "bye.</p>" to "bye.</p".
        {QStringLiteral("<p>Hi &amp; bye.</p>"), "html", {9, 14, 3, 1, "3.00", 1, 1}},
        {QStringLiteral("# Title\n\nSome **bold** text. And more!\n"),
         "markdown",
         {31, 24, 6, 2, "3.00", 4, 2}},
        // Raw words divided by rendered sentences.
        {QStringLiteral("Pi is 3.14\n\n* one. two"), "markdown", {19, 14, 5, 2, "2.50", 3, 2}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.text.toStdString());
        const QVariantMap stats =
            TextStatistic::textStatsForString(row.text, QLatin1String(row.language));
        EXPECT_EQ(stats.size(), 8);
        expectCounts(stats, row.counts);
    }
}

TEST_F(TextStatisticTest, RenderedPlainText)
{
    struct Case
    {
        QString html;
        QString plain;
    };
    // Tags go, runs of white space fold to one blank and the ends are trimmed, so
    // "\n<p>a</p>\n<p>b</p>\n" gives "a b". A "<" with no ">" after it stays, while in "<<b>x>y"
    // everything up to the first ">" goes.
    const Case cases[] = {
        {QString(), QString()},
        {QStringLiteral("\n<p>a</p>\n<p>b</p>\n"), QStringLiteral("a b")},
        {QStringLiteral("<h1 id=\"t\">Title</h1>\n\n\n<p>x  \t y</p>"),
         QStringLiteral("Title x y")},
        // References are decoded after the tags are gone, so they stay text.
        {QStringLiteral("<p>&lt;p&gt; 1 &lt; 2 &amp;&amp; &#233;&#x20AC;</p>"),
         QStringLiteral("<p> 1 < 2 && \u00E9\u20AC")},
        // A no-break space written as a reference is not collapsed.
        {QStringLiteral("a&nbsp;&nbsp;b"), QStringLiteral("a\u00A0\u00A0b")},
        {QStringLiteral("  <br> x <br/>  "), QStringLiteral("x")},
        {QStringLiteral("a < b"), QStringLiteral("a < b")},
        {QStringLiteral("<<b>x>y"), QStringLiteral("x>y")},
        {QStringLiteral("<p>\u65E5\u672C\u8A9E</p>"), QStringLiteral("\u65E5\u672C\u8A9E")},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.html.toStdString());
        EXPECT_EQ(TextStatistic::renderedPlainText(row.html), row.plain);
    }
}

TEST_F(TextStatisticTest, NormPagesFollowAWordWrap)
{
    // One line per page shows the line count itself.
    setPageSize(1, 10);
    struct Case
    {
        QString text;
        qint64 lines;
    };
    // The empty text gives 1 and a single word 2, and each wrap adds one. "abcd efgh" takes 5+5 =
    // 10 columns and fits, while "abcd efghi" needs 5+6 = 11 and wraps. "abcd  efg" needs 5+2+4 =
    // 11 and wraps, "ab  cd" needs 3+2+3 = 8 and does not. "a\r\nb" gives one more than "a\nb", so
    // the carriage return and the line feed each break.
    const Case cases[] = {
        {QString(), 1},
        {QStringLiteral("abcd"), 2},
        // Every word takes one blank after it: two words of four fill ten columns.
        {QStringLiteral("abcd efgh"), 2},
        {QStringLiteral("abcd efghi"), 3},
        {QStringLiteral("abcd efgh ij"), 3},
        // A further blank takes two columns.
        {QStringLiteral("abcd  efg"), 3},
        {QStringLiteral("ab  cd"), 2},
        // A word longer than a line is never split.
        {QStringLiteral("abcdefghijklmnop"), 2},
        {QStringLiteral("abcdefghijklmnop q"), 3},
        {QStringLiteral("a\nb"), 3},
        {QStringLiteral("a\r\nb"), 4},
        {QStringLiteral("a\u2029b\u0085c"), 4},
        {QStringLiteral("   "), 2},
        {QStringLiteral("\n"), 3},
        {QStringLiteral("abcd\u00A0efghi"), 3},
        {QStringLiteral("abcd\tefghi"), 3},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(TextStatistic::normPagesForString(row.text), row.lines);
    }
}

TEST_F(TextStatisticTest, NormPagesRoundUpToWholePages)
{
    // Builds count lines of "word" joined by line feeds, which wrap to count lines at the widths
    // used here.
    const auto paragraphs = [](int count) {
        QStringList words;
        for (int i = 0; i < count; ++i)
            words.append(QStringLiteral("word"));
        return words.join(QLatin1Char('\n'));
    };
    struct Case
    {
        std::optional<qint64> lines;
        std::optional<qint64> chars;
        QString text;
        qint64 pages;
    };
    // A count that reaches a full page already opens the next: at 30 lines per page, 29 lines give
    // 1 and 30 give 2. With the default 60 columns, 57 x's and a blank take 58 and "y " the last
    // 2; a 58th x makes 61, and "y" wraps.
    const Case cases[] = {
        // Nothing stored: 30 lines of 60 characters.
        {std::nullopt, std::nullopt, QString(), 1},
        {std::nullopt, std::nullopt, paragraphs(29), 1},
        {std::nullopt, std::nullopt, paragraphs(30), 2},
        {1, std::nullopt, QStringLiteral("x").repeated(57) + QStringLiteral(" y"), 2},
        {1, std::nullopt, QStringLiteral("x").repeated(58) + QStringLiteral(" y"), 3},
        {30, std::nullopt, paragraphs(59), 2},
        {30, std::nullopt, paragraphs(60), 3},
        {10, 60, paragraphs(9), 1},
        {10, 60, paragraphs(10), 2},
        // Lines per page of 0 or less give no pages.
        {0, 60, paragraphs(5), 0},
        {-3, 60, paragraphs(5), 0},
        {0, std::nullopt, QString(), 0},
        // No characters per line: every further word opens a line.
        {1, 0, QStringLiteral("a b c"), 4},
        {1, -1, QStringLiteral("a b c"), 4},
    };
    for (const Case &row : cases) {
        // -99 shows an unset value in the trace.
        SCOPED_TRACE(testing::Message()
                     << (row.lines ? *row.lines : -99) << "x" << (row.chars ? *row.chars : -99)
                     << " " << row.text.left(20).toStdString());
        // Set for each row, since a key left over from an earlier row would change the figure.
        setPageSize(row.lines, row.chars);
        EXPECT_EQ(TextStatistic::normPagesForString(row.text), row.pages);
    }
}

TEST_F(TextStatisticTest, NormPagesOnlyWithMarkup)
{
    // Two lines per page: the three one-letter lines give 2 with markdown, and without a language
    // the entry is absent.
    setPageSize(2, std::nullopt);
    const QString text = QStringLiteral("a\nb\nc");
    EXPECT_EQ(TextStatistic::textStatsForString(text, QStringLiteral("markdown"))
                  .value(TextStatistic::NormPagesKey)
                  .toLongLong(),
              2);
    EXPECT_FALSE(TextStatistic::textStatsForString(text).contains(TextStatistic::NormPagesKey));
}

// A conversion that fails (here out of memory at its first checkpoint) is no text
// of the note: the figures are those of the note as written, never of the failure's
// message.
TEST_F(TextStatisticTest, AFailedConversionCountsTheNoteAsWritten)
{
    const QString text = QStringLiteral("# Title\n\nSome **bold** text. And more!\n");
    // The hook is lifted on the next line, before any check, so later tests convert normally
    // whatever the expectations find.
    ConversionBudget::failAllocationAtCheckpointForTesting(1);
    const QVariantMap failed = TextStatistic::textStatsForString(text, QStringLiteral("markdown"));
    ConversionBudget::failAllocationAtCheckpointForTesting(0);
    // text.size() is 39, while a successful rendering of this note counts 31, so the figure shows
    // which text was counted.
    EXPECT_EQ(failed.value(QLatin1String(TextStatistic::CharsKey)).toLongLong(), text.size());
    EXPECT_EQ(failed.value(QLatin1String(TextStatistic::WordsKey)).toLongLong(), 6);
}
