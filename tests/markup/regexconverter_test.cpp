/*
 * Tests RegexConverter through a subclass that opens its protected working text, placeholder store
 * and first-occurrence put-back to the tests. Each test builds a converter from an input text and
 * a rule table, runs one stage (simpleTransform, saving and returning raw blocks, matching, or a
 * static string helper), then checks the working text, the saved blocks or the captured log. Saved
 * blocks stay behind numbered tokens until returnSavedHTMLBlocks puts them back, so tests that use
 * both call save first and return last. The fixture resets user defaults around every test, so the
 * HTML5 setting written by one test never reaches another.
 */
#include "markup/regexconverter.h"
#include "platform/log.h"
#include "platform/regex.h"
#include "platform/userdefaults.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// Opens the protected helpers to the tests.
class Converter : public RegexConverter
{
public:
    using RegexConverter::putBackFirstOccurrences;
    using RegexConverter::RegexConverter;
    // Writable reference to the inherited working text str.
    QString &text() { return str; }
    // Direct access to the inherited block store, so a test can insert tokens without going
    // through saveHTMLBlocksWithStart.
    PlaceholderStore &store() { return htmlBlocksEscaped; }
};

class RegexConverterTest : public ::testing::Test
{
protected:
    // Reset on both sides: a MARKUP_USE_HTML5 value written here would otherwise reach the
    // converters of the next test.
    void SetUp() override { UserDefaults::resetStandardForTesting(); }
    void TearDown() override { UserDefaults::resetStandardForTesting(); }
};

// ---- HTML_close ------------------------------------------------------------------

TEST_F(RegexConverterTest, VoidTagCloseFollowsTheHtml5Setting)
{
    // With the setting absent the close is the XHTML " />", the same as an explicit false.
    EXPECT_EQ(Converter(QString(), {}).htmlClose(), QStringLiteral(" />")); // absent

    UserDefaults::standard().setBool(false, QStringLiteral("MARKUP_USE_HTML5"));
    EXPECT_EQ(Converter(QString(), {}).htmlClose(), QStringLiteral(" />"));

    // Only a true setting switches the close to the bare ">".
    UserDefaults::standard().setBool(true, QStringLiteral("MARKUP_USE_HTML5"));
    EXPECT_EQ(Converter(QString(), {}).htmlClose(), QStringLiteral(">"));
}

// ---- simpleTransform ---------------------------------------------------------------

struct RuleCase
{
    // Label streamed with a failing expectation, so the row that broke can be told apart.
    const char *what;
    RegexRules rules;
    QString input;
    QString expected;
};

// Parameterised over ruleCases; it inherits the fixture, so user defaults are reset for every row
// too.
class SimpleTransformTest : public RegexConverterTest,
                            public ::testing::WithParamInterface<RuleCase>
{
};

TEST_P(SimpleTransformTest, RewritesTheWorkingText)
{
    const RuleCase &c = GetParam();
    // A fresh converter per row, so no row sees state left by another.
    Converter converter(c.input, c.rules);
    converter.simpleTransform();
    EXPECT_EQ(converter.workingText(), c.expected) << c.what;
}

// Builds a regex rule that also sets regexMultiLineReplace; the row using it shows the plain regex
// reading wins, since "a.b" cannot cross the line feed and only "a-b" becomes x.
RegexRule both(const QString &pattern, const QString &templateText)
{
    RegexRule r = RegexRule::regex(QStringLiteral("both"), pattern, templateText);
    r.regexMultiLineReplace = true;
    return r;
}

// Rules run in table order, each seeing the text the earlier ones left. A literal replaces left to
// right without rescanning, so "aa" over "aaaaa" takes positions 0 and 2 and keeps the last a:
// "bba". Without dot-all, `\*(.*?)\*` on "*a\nb* *c*" cannot get past the line feed from the first
// star, so its first match is "* *", giving "<em> </em>". The linking rows leave a match as
// written when the address its template builds, across literals and groups, starts javascript:,
// vbscript: or data:, whatever the case or an inner tab.
const RuleCase ruleCases[] = {
    {"empty table", {}, QStringLiteral("a *b* c"), QStringLiteral("a *b* c")},
    {"literal replaces all, left to right, no rescan",
     {RegexRule::literal("l", "aa", "b")},
     QStringLiteral("aaaaa"),
     QStringLiteral("bba")},
    {"literal replacement holding the search text is not rescanned",
     {RegexRule::literal("l", "a", "aa")},
     QStringLiteral("aba"),
     QStringLiteral("aabaa")},
    {"literal text is not a pattern",
     {RegexRule::literal("l", "a.b", "x")},
     QStringLiteral("a.b axb"),
     QStringLiteral("x axb")},
    {"literal with an empty search text changes nothing",
     {RegexRule::literal("l", "", "x")},
     QStringLiteral("ab"),
     QStringLiteral("ab")},
    {"regex: dot stops at line ends",
     {RegexRule::regex("r", "\\*(.*?)\\*", "<em>$1</em>")},
     QStringLiteral("*a\nb* *c*"),
     QStringLiteral("*a\nb<em> </em>c*")},
    {"dot-all: dot takes line ends",
     {RegexRule::dotAll("d", "\\*(.*?)\\*", "<em>$1</em>")},
     QStringLiteral("*a\nb* *c*"),
     QStringLiteral("<em>a\nb</em> <em>c</em>")},
    {"regexReplace wins over regexMultiLineReplace",
     {both("a.b", "x")},
     QStringLiteral("a\nb a-b"),
     QStringLiteral("a\nb x")},
    {"no flags: ^ and $ are the ends of the whole text",
     {RegexRule::regex("r", "^x|x$", "y")},
     QStringLiteral("x\nx\nx"),
     QStringLiteral("y\nx\ny")},
    {"inline (?m) makes them line anchors",
     {RegexRule::regex("r", "(?m)^x", "y")},
     QStringLiteral("x\nx\nx"),
     QStringLiteral("y\ny\ny")},
    {"case-sensitive",
     {RegexRule::regex("r", "a", "b")},
     QStringLiteral("aA"),
     QStringLiteral("bA")},
    {"template: $0, a missing group, an escaped dollar",
     {RegexRule::regex("r", "(b)", "[$0|$5|\\$1]")},
     QStringLiteral("abc"),
     QStringLiteral("a[b||$1]c")},
    {"rows see the text the earlier rows left",
     {RegexRule::literal("1", "a", "b"), RegexRule::regex("2", "b+", "<$0>")},
     QStringLiteral("ab"),
     QStringLiteral("<bb>")},
    {"a linking rule leaves a match whose address runs a script as it was written",
     {RegexRule::regex("r", "\\[(.*?)\\]\\((.*?)\\)", "<a href=\"$2\">$1</a>")},
     QStringLiteral("[a](JavaScript:x) [b](http://y) [c](java\tscript:x) [d](a:b) [e](:)"),
     QStringLiteral("[a](JavaScript:x) <a href=\"http://y\">b</a> [c](java\tscript:x) "
                    "<a href=\"a:b\">d</a> <a href=\":\">e</a>")},
    {"the address is read across the template's pieces and groups",
     {RegexRule::regex("r", "(\\w*)\\|(\\S*)", "<img src=\"$1$2\" alt=\"$2\" />")},
     QStringLiteral("java|script:1 vb|Script:2 http|://x da|ta:y |data:z da|t"),
     QStringLiteral("java|script:1 vb|Script:2 <img src=\"http://x\" alt=\"://x\" /> da|ta:y "
                    "|data:z <img src=\"dat\" alt=\"t\" />")},
    {"a literal before the group makes the scheme",
     {RegexRule::regex("r", "<([\\w:]*)>", "<a href=\"data$1\">$1</a>")},
     QStringLiteral("<> <x:> <:x>"),
     QStringLiteral("<a href=\"data\"></a> <a href=\"datax:\">x:</a> <:x>")},
    {"a pattern the linear matcher leaves to ICU keeps script addresses too",
     {RegexRule::regex("r", "<([\"'])(.*?)\\1>", "<a href=\"$2\">$2</a>")},
     QStringLiteral("<\"javascript:x\"> <'page'> <' data:y'>"),
     QStringLiteral("<\"javascript:x\"> <a href=\"page\">page</a> <' data:y'>")},
};

// Each row of ruleCases becomes its own test case under the Rows prefix.
INSTANTIATE_TEST_SUITE_P(Rows, SimpleTransformTest, ::testing::ValuesIn(ruleCases));

TEST_F(RegexConverterTest, BadPatternIsLoggedAndTheNextRowsStillRun)
{
    LogCapture log;
    // Two rules with patterns that do not compile, then a literal that must still run.
    Converter converter(QStringLiteral("a(b"),
                        {RegexRule::regex("bad", "(", "x"), RegexRule::dotAll("bad2", "[", "x"),
                         RegexRule::literal("ok", "a", "z")});
    converter.simpleTransform();
    EXPECT_EQ(converter.workingText(), QStringLiteral("z(b"));
    // Counts only lines carrying the simpleTransform prefix: one per bad row, so exactly two.
    int lines = 0;
    for (const QString &line : log.messages())
        lines += line.startsWith(QStringLiteral("Error Markup/simpleTransform/performRegex : "));
    EXPECT_EQ(lines, 2);
}

// ---- placeholder store ---------------------------------------------------------------

TEST_F(RegexConverterTest, RawBlocksHideBehindNumberedTokensAndComeBack)
{
    // Two identical raw blocks: each still gets its own token, numbered from 1 in the order found.
    const QString input = QStringLiteral("x +html+<b>*a*</b>+endhtml+ y +html+<b>*a*</b>+endhtml+");
    Converter converter(input, {RegexRule::regex("em", "\\*(.*?)\\*", "<em>$1</em>")});
    converter.saveHTMLBlocksWithStart(QStringLiteral("\\+html\\+"), QStringLiteral("\\+endhtml\\+"),
                                      QStringLiteral("+html+"), QStringLiteral("+endhtml+"));
    EXPECT_EQ(converter.workingText(),
              QStringLiteral("x %%SavedHTMLBlock(1)%% y %%SavedHTMLBlock(2)%%"));
    EXPECT_EQ(converter.savedHTMLBlocks().value(QStringLiteral("%%SavedHTMLBlock(1)%%")),
              QStringLiteral("<b>*a*</b>"));
    EXPECT_EQ(converter.savedHTMLBlocks().value(QStringLiteral("%%SavedHTMLBlock(2)%%")),
              QStringLiteral("<b>*a*</b>"));

    // The em rule would rewrite "*a*", but inside blocks it only meets tokens, so the returned
    // blocks come back untouched.
    converter.simpleTransform();
    converter.returnSavedHTMLBlocks();
    EXPECT_EQ(converter.workingText(), QStringLiteral("x <b>*a*</b> y <b>*a*</b>"));
}

TEST_F(RegexConverterTest, BlocksSpanLinesAndStripOnlyTheOuterMarks)
{
    // The block runs from the first opening mark to the first closing one, so the inner "[c]"
    // stays in the saved text and the second "[/c]" stays in the working text.
    Converter converter(QStringLiteral("[c]a\n[c]b[/c]\n[/c]"), {});
    converter.saveHTMLBlocksWithStart(QStringLiteral("\\[c\\]"), QStringLiteral("\\[/c\\]"),
                                      QStringLiteral("[c]"), QStringLiteral("[/c]"));
    EXPECT_EQ(converter.workingText(), QStringLiteral("%%SavedHTMLBlock(1)%%\n[/c]"));
    EXPECT_EQ(converter.savedHTMLBlocks().value(QStringLiteral("%%SavedHTMLBlock(1)%%")),
              QStringLiteral("a\n[c]b"));
}

TEST_F(RegexConverterTest, TextWithoutACompleteBlockIsLeftAlone)
{
    // Neither plain text nor an opener without its close yields a block: the text is unchanged and
    // the store empty.
    for (const QString &input :
         {QStringLiteral("plain text"), QStringLiteral("+html+ never closed")}) {
        Converter converter(input, {});
        converter.saveHTMLBlocksWithStart(QStringLiteral("\\+html\\+"),
                                          QStringLiteral("\\+endhtml\\+"), QStringLiteral("+html+"),
                                          QStringLiteral("+endhtml+"));
        EXPECT_EQ(converter.workingText(), input);
        EXPECT_TRUE(converter.savedHTMLBlocks().isEmpty());
    }
}

TEST_F(RegexConverterTest, ASecondSaveCallKeepsThePiecesOfTheFirst)
{
    Converter converter(QStringLiteral("<<a>> [[b]]"), {});
    converter.saveHTMLBlocksWithStart("<<", ">>", "<<", ">>");
    // The second call numbers on from the first call's store, giving token 2 rather than a second
    // token 1.
    converter.saveHTMLBlocksWithStart("\\[\\[", "\\]\\]", "[[", "]]");
    EXPECT_EQ(converter.workingText(),
              QStringLiteral("%%SavedHTMLBlock(1)%% %%SavedHTMLBlock(2)%%"));
    converter.returnSavedHTMLBlocks();
    EXPECT_EQ(converter.workingText(), QStringLiteral("a b"));
}

TEST_F(RegexConverterTest, SaveWithABadPatternLogsAndChangesNothing)
{
    LogCapture log;
    Converter converter(QStringLiteral("a((b)x"), {});
    // "(" does not compile, so the text is left as it was; the expected log prefix is matched
    // exactly as the converter writes it.
    converter.saveHTMLBlocksWithStart(QStringLiteral("("), QStringLiteral("x"), "(", "x");
    EXPECT_EQ(converter.workingText(), QStringLiteral("a((b)x"));
    EXPECT_TRUE(log.contains(QStringLiteral("Error Markuo/SaveHTMLBlocks: ")));
}

TEST_F(RegexConverterTest, PutBackSkipsMissingTokensAndTakesOnlyTheFirstOccurrence)
{
    Converter converter(QStringLiteral("%%SavedHTMLBlock(12)%% %%SavedHTMLBlock(1)%% "
                                       "%%SavedHTMLBlock(1)%%"),
                        {});
    // Token 3 is stored but absent from the text and is skipped; token 1 appears twice, and only
    // its first occurrence is replaced.
    converter.store().insert(PlaceholderToken::savedHTMLBlock(1), QStringLiteral("one"));
    converter.store().insert(PlaceholderToken::savedHTMLBlock(12), QStringLiteral("twelve"));
    converter.store().insert(PlaceholderToken::savedHTMLBlock(3), QStringLiteral("gone"));
    converter.returnSavedHTMLBlocks();
    EXPECT_EQ(converter.workingText(), QStringLiteral("twelve one %%SavedHTMLBlock(1)%%"));
}

// The one-scan put-back must give what "replace the first occurrence of each token,
// one token after the other" gives.
TEST_F(RegexConverterTest, PutBackAgreesWithTokenByTokenReplacement)
{
    // A fixed seed of 7 makes the 200 rounds the same on every run.
    QRandomGenerator random(7);
    for (int round = 0; round < 200; ++round) {
        PlaceholderStore store;
        const int tokens = 1 + random.bounded(30);
        for (int n = 1; n <= tokens; ++n)
            store.insert(QStringLiteral("\u00a7T%1\u00a7").arg(n), QStringLiteral("<p%1>").arg(n));
        QString text;
        for (int i = 0; i < 60; ++i) {
            if (random.bounded(3) == 0)
                text += QStringLiteral("\u00a7T%1\u00a7").arg(1 + random.bounded(tokens + 3));
            else
                text += QStringLiteral("ab\u00a7 ").mid(random.bounded(4), 1);
        }
        QString expected = text;
        // Reference result: one first-occurrence replacement per stored token, in the store's
        // iteration order.
        for (auto it = store.cbegin(); it != store.cend(); ++it)
            RegexConverter::replaceFirstOccurrenceOfString(expected, it.key(), it.value());
        QString actual = text;
        Converter::putBackFirstOccurrences(actual, store);
        // The generated text is printed on failure so the round can be replayed.
        ASSERT_EQ(actual, expected) << text.toStdString();
    }
}

TEST(PlaceholderTokenTest, HasTheSavedBlockForm)
{
    // The number is written in decimal inside the parentheses.
    EXPECT_EQ(PlaceholderToken::savedHTMLBlock(1), QStringLiteral("%%SavedHTMLBlock(1)%%"));
    EXPECT_EQ(PlaceholderToken::savedHTMLBlock(105), QStringLiteral("%%SavedHTMLBlock(105)%%"));
}

// ---- regex operations -----------------------------------------------------------------

TEST_F(RegexConverterTest, MatchRangesAreUtf16Positions)
{
    // The emoji takes two UTF-16 units.
    Converter converter(QStringLiteral("\U0001F600 ab\nab"), {});
    // Three groups with the middle one optional, so one group can be absent from a match.
    const QList<RegexMatch> matches = converter.matchesForPattern(QStringLiteral("(a)(x)?(b)"));
    ASSERT_EQ(matches.size(), 2);
    // The emoji fills units 0 and 1 and the space unit 2, so the first "ab" starts at 3 with
    // length 2.
    EXPECT_EQ(matches[0].range(0), (TextRange{3, 2}));
    EXPECT_EQ(matches[0].range(1), (TextRange{3, 1}));
    // Group 2 took no part in the match, so its range reports not found.
    EXPECT_FALSE(matches[0].range(2).isFound());
    EXPECT_EQ(matches[0].range(3), (TextRange{4, 1}));
    // The line feed is unit 5, so the second "ab" starts at 6.
    EXPECT_EQ(matches[1].range(0), (TextRange{6, 2}));
}

TEST_F(RegexConverterTest, DotMatchedPatternCrossesLineEnds)
{
    Converter converter(QStringLiteral("<a>1\n2</a>"), {});
    // Without dot matching, ".*" stops at the line feed and the pattern finds nothing.
    EXPECT_TRUE(converter.matchesForPattern(QStringLiteral("<a>.*</a>")).isEmpty());
    const auto matches = converter.matchesForDotMatchedPattern(QStringLiteral("<a>(.*)</a>"));
    ASSERT_EQ(matches.size(), 1);
    EXPECT_EQ(matches[0].captured(1), QStringLiteral("1\n2"));
}

TEST_F(RegexConverterTest, BadPatternGivesNoMatchesAndALogLine)
{
    LogCapture log;
    Converter converter(QStringLiteral("a(b"), {});
    // A pattern that does not compile gives an empty list and a log line with this prefix.
    EXPECT_TRUE(converter.matchesForPattern(QStringLiteral("(")).isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Error for Pattern ( - ")));
    // Cleared so the next check proves replaceMatchesWithPattern logs on its own.
    log.clear();
    converter.replaceMatchesWithPattern(QStringLiteral("("), QStringLiteral("x"), true);
    EXPECT_EQ(converter.workingText(), QStringLiteral("a(b"));
    EXPECT_TRUE(log.contains(QStringLiteral("Error for Pattern ( - ")));
}

TEST_F(RegexConverterTest, ReplaceMatchesHonoursDotMatch)
{
    Converter plain(QStringLiteral("<a>\n</a><a></a>"), {});
    // With false the lazy dot cannot cross the line feed, so only the second pair matches; with
    // true each pair becomes x.
    plain.replaceMatchesWithPattern(QStringLiteral("<a>.*?</a>"), QStringLiteral("x"), false);
    EXPECT_EQ(plain.workingText(), QStringLiteral("<a>\n</a>x"));
    Converter dotted(QStringLiteral("<a>\n</a><a></a>"), {});
    dotted.replaceMatchesWithPattern(QStringLiteral("<a>.*?</a>"), QStringLiteral("x"), true);
    EXPECT_EQ(dotted.workingText(), QStringLiteral("xx"));
}

// ---- string helpers -----------------------------------------------------------------------

TEST(RegexConverterHelpers, TrimRightAgreesWithItsRegularExpression)
{
    const QString inputs[] = {
        "",        " ",     "a",   "  a b \t\n\n", "a \n b", "\n\t x", "x\u00a0\u2028",
        "\u3000y", "a\r\n", " \t "};
    // Reference: the pattern \s+$ with an empty replacement; the inputs include a no-break space,
    // line separator, ideographic space and CR LF, so trimRight must count the same characters as
    // blanks.
    const Regex right(QStringLiteral("\\s+$"));
    for (const QString &input : inputs) {
        EXPECT_EQ(RegexConverter::trimRight(input), right.replaceAll(input, QString()));
    }
    // Only the trailing run goes; the inner space stays.
    EXPECT_EQ(RegexConverter::trimRight(QStringLiteral("a b  \n \n")), QStringLiteral("a b"));
}

TEST(RegexConverterHelpers, HtmlEntities)
{
    // Angle brackets, double quotes, ampersands, umlauts and ß become named references; the single
    // quote stays as it is.
    EXPECT_EQ(
        RegexConverter::htmlentities(QStringLiteral("<a href=\"x\">'Äpfel' & Öl, Füße, äöÜ</a>")),
        QStringLiteral("&lt;a href=&quot;x&quot;&gt;'&Auml;pfel' &amp; &Ouml;l, F&uuml;&szlig;e, "
                       "&auml;&ouml;&Uuml;&lt;/a&gt;"));
    // Its own references are not escaped twice; one already in the input is.
    EXPECT_EQ(RegexConverter::htmlentities(QStringLiteral("&amp; ü")),
              QStringLiteral("&amp;amp; &uuml;"));
}

TEST(RegexConverterHelpers, ReplaceFirstOccurrence)
{
    QString text = QStringLiteral("a-b-a");
    // True only when a replacement was made; the search is case-sensitive and an empty search text
    // replaces nothing and returns false.
    EXPECT_TRUE(RegexConverter::replaceFirstOccurrenceOfString(text, "a", "xy"));
    EXPECT_EQ(text, QStringLiteral("xy-b-a"));
    EXPECT_FALSE(RegexConverter::replaceFirstOccurrenceOfString(text, "A", "z"));
    EXPECT_EQ(text, QStringLiteral("xy-b-a"));
    EXPECT_FALSE(RegexConverter::replaceFirstOccurrenceOfString(text, "", "z"));
    EXPECT_EQ(text, QStringLiteral("xy-b-a"));
}

// Each entry pairs a range {location, length} in the original text with its replacement. Unit 12
// is the line feed, so {13, 6} is the second "- milk"; {0, 3} and {2, 2} overlap at unit 2, so "Y"
// is dropped and "def" survives.
TEST(RegexConverterHelpers, ReplaceRangesWritesAtEachRangeInOnePass)
{
    const QString text = QStringLiteral("bread - milk\n- milk");
    // Given out of order; the list item's "- milk" is the second one.
    EXPECT_EQ(RegexConverter::replaceRanges(text, {{{13, 6}, "<li>milk</li>"}, {{0, 5}, "B"}}),
              QStringLiteral("B - milk\n<li>milk</li>"));
    // Overlapping ranges: the later one is dropped rather than corrupting the text.
    EXPECT_EQ(
        RegexConverter::replaceRanges(QStringLiteral("abcdef"), {{{0, 3}, "X"}, {{2, 2}, "Y"}}),
        QStringLiteral("Xdef"));
    // An empty list returns the text unchanged.
    EXPECT_EQ(RegexConverter::replaceRanges(QStringLiteral("abc"), {}), QStringLiteral("abc"));
}

} // namespace
