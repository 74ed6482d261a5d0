/*
 * Tests the Markdown converter end to end and through its rule tables. The fixture resets the
 * shared user defaults around each test, so a MARKUP_USE_HTML5 value set in one test never reaches
 * the next. convert() builds a fresh converter, gives it the flavour map the Flavour value picks,
 * and transforms. The tests cover several things: the block and emphasis table run in every
 * flavour with both HTML settings, the flavour maps and the anchor strings they set, a pass that
 * throws, the order of the rule rows, and regex rewrites held to the patterns they stand for.
 */
#include "markup/markdown/markdownconverter.h"
#include "platform/log.h"
#include "platform/userdefaults.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Selects the flavour map convert() installs; Markdown installs none and keeps the converter's
// default, which the anchor test shows is empty.
enum class Flavour { Markdown, Extra, Multi };

// A new converter per call keeps any state a transform leaves behind out of later cases.
QString convert(const QString &text, Flavour flavour)
{
    MarkdownConverter converter(text);
    if (flavour == Flavour::Extra)
        converter.setFlavour(MarkdownFlavour::markdownExtra());
    else if (flavour == Flavour::Multi)
        converter.setFlavour(MarkdownFlavour::multiMarkdown());
    return converter.transform();
}

class MarkdownSetupTest : public ::testing::Test
{
protected:
    // UserDefaults::standard() is shared, so a reset on both sides isolates each test whatever
    // order gtest runs them in.
    void SetUp() override { UserDefaults::resetStandardForTesting(); }
    void TearDown() override { UserDefaults::resetStandardForTesting(); }
};

// One conversion case as UTF-8 text; expected is written with XHTML void tags (" />") and adjusted
// for HTML5 by the test.
struct Case
{
    const char *input;
    const char *expected;
};

// Headings, rules and emphasis come out alike in the three languages.
const Case blockCases[] = {
    {"", ""},
    {" \n\t\n  ", " \n\t\n  "}, // only white space: unchanged
    {"Title\n=====\n\nText", "<h1>Title</h1>\n<p>Text</p>"},
    {"Title\n---\n\nText", "<h2>Title</h2>\n<p>Text</p>"},
    {"Title  \n-\nText", "<h2>Title</h2>\n<p>Text</p>"},
    {"a\n\n---\n", "<p>a</p>\n\n<hr />"},
    {"a\n\n   - - -", "<p>a</p>\n\n<hr />"},
    {"* * *", "<hr />"},
    {"text\n___", "<p>text\n<hr /></p>"},
    {"# One", "<h1>One</h1>"},
    {"## T ##", "<h2>T</h2>"},
    {"###### Six", "<h6>Six</h6>"},
    {"####### Seven", "<p>####### Seven</p>"},
    {"#T", "<p>#T</p>"},
    {"# A\n\n## B", "<h1>A</h1>\n\n<h2>B</h2>"},
    {"a    b", "<p>a\tb</p>"},
    {"**a** *b* __c__ _d_", "<p><strong>a</strong> <em>b</em> <strong>c</strong> <em>d</em></p>"},
    {"snake_case_name", "<p>snake<em>case</em>name</p>"},
    {"_one\n\ntwo_", "<p><em>one</p>\n\n<p>two</em></p>"},
    {"***x***", "<p><strong><em>x</em></strong></p>"},
    {"___x___ **a *b***", "<p><strong><em>x</em></strong> <strong>a <em>b</em></strong></p>"},
};

// Each parameter is a flavour, a case and the HTML5 flag; Combine yields 3 flavours × 21 cases × 2
// settings = 126 tests.
class MarkdownBlocksTest : public MarkdownSetupTest,
                           public ::testing::WithParamInterface<std::tuple<Flavour, Case, bool>>
{
};

TEST_P(MarkdownBlocksTest, ConvertsExactly)
{
    // The tuple is unpacked in the order Combine lists its generators.
    const auto &[flavour, c, html5] = GetParam();
    // With MARKUP_USE_HTML5 the void tags lose their slash, and nothing else changes.
    UserDefaults::standard().setBool(html5, QStringLiteral("MARKUP_USE_HTML5"));
    QString expected = QString::fromUtf8(c.expected);
    // For example "<p>a</p>\n\n<hr />" is expected as "<p>a</p>\n\n<hr>"; only the " />" sequence
    // changes.
    if (html5)
        expected.replace(QStringLiteral(" />"), QStringLiteral(">"));
    // Streaming the input names the failing case in the gtest report.
    EXPECT_EQ(convert(QString::fromUtf8(c.input), flavour), expected) << c.input;
}

INSTANTIATE_TEST_SUITE_P(AllFlavours, MarkdownBlocksTest,
                         ::testing::Combine(::testing::Values(Flavour::Markdown, Flavour::Extra,
                                                              Flavour::Multi),
                                            ::testing::ValuesIn(blockCases), ::testing::Bool()));

// Checks both void tags directly: a rule gives "<hr>", and two trailing spaces give "<br>" with
// one space kept before it ("a  \nb" → "<p>a <br>\nb</p>").
TEST_F(MarkdownSetupTest, Html5SettingChangesTheVoidTags)
{
    UserDefaults::standard().setBool(true, QStringLiteral("MARKUP_USE_HTML5"));
    EXPECT_EQ(convert(QStringLiteral("a\n\n***\n"), Flavour::Markdown),
              QStringLiteral("<p>a</p>\n\n<hr>"));
    EXPECT_EQ(convert(QStringLiteral("a  \nb"), Flavour::Markdown),
              QStringLiteral("<p>a <br>\nb</p>"));
}

// Null and empty are told apart here: without a flavour both anchor halves are null, while a
// flavour with footnotes sets the end half to a non-null empty string.
TEST_F(MarkdownSetupTest, FlavourSetsTheAnchorHalves)
{
    MarkdownConverter plain(QStringLiteral("x"));
    EXPECT_TRUE(plain.flavour().isEmpty());
    EXPECT_TRUE(plain.hashStart().isNull());
    EXPECT_TRUE(plain.hashEnd().isNull());

    MarkdownConverter scripted(QStringLiteral("x"));
    // The value is false, yet the javascript halves are set, because only the key's presence is
    // tested.
    scripted.setFlavour({{QStringLiteral("javascript_anchors"), false}}); // presence counts
    EXPECT_EQ(scripted.hashStart(),
              QStringLiteral("javascript:;\" onclick=\"document.location.hash='"));
    EXPECT_EQ(scripted.hashEnd(), QStringLiteral("';"));

    MarkdownConverter hashed(QStringLiteral("x"));
    hashed.setFlavour({{QStringLiteral("footnotes"), true}});
    EXPECT_EQ(hashed.hashStart(), QStringLiteral("#"));
    // The end half is explicitly set to an empty string, not left unset.
    EXPECT_TRUE(hashed.hashEnd().isEmpty() && !hashed.hashEnd().isNull());
}

// QVariantMap::value on an absent key gives an invalid QVariant whose toBool() is false, so the
// bibliography check passes whether the key is absent or false; contains() is used where absence
// itself matters.
TEST_F(MarkdownSetupTest, TheDriversFlavoursHaveTheirSwitches)
{
    const QVariantMap extra = MarkdownFlavour::markdownExtra();
    EXPECT_TRUE(extra.value("tables_piped").toBool());
    EXPECT_TRUE(extra.value("tilde_strike").toBool());
    EXPECT_FALSE(extra.contains("toc_create"));
    EXPECT_FALSE(extra.contains("abbreviations"));
    EXPECT_FALSE(extra.value("bibliography").toBool());
    const QVariantMap multi = MarkdownFlavour::multiMarkdown();
    EXPECT_TRUE(multi.value("toc_create").toBool());
    EXPECT_TRUE(multi.value("abbreviations").toBool());
    EXPECT_TRUE(multi.value("bibliography").toBool());
    EXPECT_FALSE(multi.value("tilde_strike").toBool());
    // Only presence is checked, which is what turns on the javascript anchor halves.
    EXPECT_TRUE(multi.contains("javascript_anchors"));
}

// Without a flavour, strikethrough, footnote references, pipe tables and definition lists all stay
// paragraph text.
TEST_F(MarkdownSetupTest, PlainMarkdownLeavesTheExtensionsAlone)
{
    EXPECT_EQ(convert(QStringLiteral("a ~~b~~ c[^1]"), Flavour::Markdown),
              QStringLiteral("<p>a ~~b~~ c[^1]</p>"));
    EXPECT_EQ(convert(QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |"), Flavour::Markdown),
              QStringLiteral("<p>| a | b |\n|---|---|\n| 1 | 2 |</p>"));
    EXPECT_EQ(convert(QStringLiteral("Term\n: Definition"), Flavour::Markdown),
              QStringLiteral("<p>Term\n: Definition</p>"));
}

// A pass that fails is logged with its step's text; the passes after it still run.
class FailingLineBreaks : public MarkdownConverter
{
public:
    using MarkdownConverter::MarkdownConverter;

protected:
    // Throwing here stands for any pass that fails. The expected output keeps "  \n" instead of a
    // <br>, yet the heading and emphasis passes still ran.
    void nl2br() override { throw std::runtime_error("boom"); }
};

TEST_F(MarkdownSetupTest, AFailingPassIsLoggedAndTheOthersRun)
{
    // Collects log messages for as long as it lives, so the assertion below sees what transform()
    // logged.
    LogCapture log;
    FailingLineBreaks converter(QStringLiteral("# T\n\n*a*  \nb"));
    EXPECT_EQ(converter.transform(), QStringLiteral("<h1>T</h1>\n\n<p><em>a</em>  \nb</p>"));
    // The logged form is "EXCEPTION: - " followed by the pass name, " - " and the exception's
    // what() text.
    EXPECT_TRUE(log.messages().contains(QStringLiteral("EXCEPTION: - nl2br - boom")));
}

// Row order matters because rows are applied in sequence. Bold comes before the inverse emphasis
// rows, and headline6 down to headline1 runs so that "######" is taken before a shorter "#" prefix
// can match.
TEST_F(MarkdownSetupTest, RuleTablesHaveTheirRowsInOrder)
{
    MarkdownConverter converter(QStringLiteral("x"));
    QStringList names;
    for (const RegexRule &row : converter.regexMarkdown())
        names << row.name;
    EXPECT_EQ(names, QStringList({"boldAlternative", "bold", "inverseAlternative", "inverseRegular",
                                  "headline6", "headline5", "headline4", "headline3", "headline2",
                                  "headline1"}));
    // rules() also reports ten entries.
    EXPECT_EQ(converter.rules().size(), 10);
    // The bold row replaces across lines, while headline6 (row 4) uses the plain replacement.
    EXPECT_TRUE(converter.regexMarkdown().at(0).regexMultiLineReplace);
    EXPECT_TRUE(converter.regexMarkdown().at(4).regexReplace);
    // Rows 2 to 4 of this table are the horizontal-rule rows that the possessive-pattern test
    // compares.
    EXPECT_EQ(converter.firstRegexMarkdown().at(2).templateText, QStringLiteral("<hr />"));
    // The template holds backslash-escaped quotes; $2 is the image source and $1 the alt text.
    EXPECT_EQ(converter.regexMarkdownLinks().at(1).templateText,
              QStringLiteral("<img src=\\\"$2\\\" alt=\\\"$1\\\" />"));
}

// The rule rows are written with possessive quantifiers; they must take exactly the
// lines the plain greedy patterns take.
TEST_F(MarkdownSetupTest, PossessiveRuleRowsMatchLikeTheGreedyOnes)
{
    // Lines cover the edges of a rule: up to three leading spaces versus four, trailing spaces,
    // mixed markers, a tab, a single marker and the empty line.
    const QString lines[] = {"---",  "  - - -", "-",     "--x",  "- -x",    "    ---", "---   ",
                             "***",  "* *",     "*x",    "___",  "_ _ _ _", "_a_",     "-- --",
                             "\t--", " ---- ",  "- - *", "***-", ""};
    // Greedy references for "-", "*" and "_", in the same order as rows 2, 3 and 4.
    const char *greedy[] = {"(?m)^[ ]{0,3}([-]{1,})[ -]{0,}$", "(?m)^[ ]{0,3}([*]{1,})[ *]{0,}$",
                            "(?m)^[ ]{0,3}([_]{1,})[ _]{0,}$"};
    MarkdownConverter converter(QStringLiteral("x"));
    const RegexRules rows = converter.firstRegexMarkdown();
    for (int r = 0; r < 3; ++r) {
        const Regex plain{QString::fromLatin1(greedy[r])};
        const Regex possessive{rows.at(2 + r).pattern};
        for (const QString &line : lines) {
            // Wrapping the line as "a\n…\nb" (for example "a\n---\nb") makes the (?m) anchors work
            // on an inner line, not on the text's ends.
            const QString text = QStringLiteral("a\n") + line + QStringLiteral("\nb");
            // Comparing replaceAll output checks where matches fall, not just whether one exists.
            EXPECT_EQ(plain.replaceAll(text, QStringLiteral("<hr />")),
                      possessive.replaceAll(text, QStringLiteral("<hr />")))
                << line.toStdString();
        }
    }
}

} // namespace

namespace {

// Patterns that were rewritten for speed must take the same matches as the ones they
// replace, on the same texts.
TEST(MarkdownRewrittenPatterns, MatchLikeTheOriginals)
{
    // Texts for setext headings (including CRLF), autolinks with and without a preceding =",
    // definition lists, titled links and the empty string.
    const QString texts[] = {
        "Title\n=====\n\ntext\n-\n- a\n--x\n",
        "a  \n---  \n\n\n",
        "x\r\n===\n",
        "<http://www.example.com/a_b> =\"<http://www.x.org> http://a.bc.de/x?y=1 ="
        "\"http://q.rs.tu <https://go.dev/doc> <http://localhost:8080/>",
        "Term\n: def\n\nT2\n\n: d2\n:x\n a\n:\tb\n",
        "[a](b \"t\") [c](d) ![e](f \"g\") [h](i) \"x\")\n[j](k) \"l\")\n",
        "",
    };
    // Each rewrite adds a lookahead that drops a start position unless the marker follows on a
    // later line, or moves the lookbehind past the first literal character, so fewer positions are
    // tried.
    const struct
    {
        const char *original;
        const char *rewritten;
    } pairs[] = {
        {"(?m)^(.+?)[ ]*\\n(=+)[ ]*\\n+", "(?m)^(?=.*+\\n=)(.+?)[ ]*\\n(=+)[ ]*\\n+"},
        {"(?m)^(.+?)[ ]*\\n(-+)[ ]*\\n+", "(?m)^(?=.*+\\n-)(.+?)[ ]*\\n(-+)[ ]*\\n+"},
        {R"((?<!=\")<(http[s]{0,1}:\/\/[a-zA-Z0-9-]?+\.?)(([a-zA-Z0-9-][a-zA-Z0-9-]+\.)+[a-zA-Z0-9-\.\/\_\?\%\#\&amp;\=\;\~\!\(\)]+)>)",
         R"(<(?<!=\"<)(http[s]{0,1}:\/\/[a-zA-Z0-9-]?+\.?)(([a-zA-Z0-9-][a-zA-Z0-9-]+\.)+[a-zA-Z0-9-\.\/\_\?\%\#\&amp;\=\;\~\!\(\)]+)>)"},
        {R"((?<!=\")(http[s]{0,1}:\/\/[a-zA-Z0-9-]?+\.?)(([a-zA-Z0-9-][a-zA-Z0-9-]+\.)+[a-zA-Z0-9-\.\/\_\?\%\#\&amp;\=\;\~\!\(\)]+))",
         R"((h(?<!=\"h)ttp[s]{0,1}:\/\/[a-zA-Z0-9-]?+\.?)(([a-zA-Z0-9-][a-zA-Z0-9-]+\.)+[a-zA-Z0-9-\.\/\_\?\%\#\&amp;\=\;\~\!\(\)]+))"},
        {"(?m)^(.*?)[\\n]{1,2}:[ \\t]{1,}(.*?)$",
         "(?m)^(?=.*+\\n\\n?:[ \\t])(.*?)[\\n]{1,2}:[ \\t]{1,}(.*?)$"},
    };
    for (const auto &pair : pairs) {
        const Regex original{QString::fromUtf8(pair.original)};
        const Regex rewritten{QString::fromUtf8(pair.rewritten)};
        // ASSERT stops the test here, since an invalid rewrite would make every comparison below
        // meaningless.
        ASSERT_TRUE(rewritten.isValid()) << pair.rewritten;
        for (const QString &text : texts) {
            const auto a = original.matches(text);
            const auto b = rewritten.matches(text);
            // Match counts must agree before spans are compared index by index.
            ASSERT_EQ(a.size(), b.size()) << pair.rewritten << " on " << text.toStdString();
            for (qsizetype i = 0; i < a.size(); ++i) {
                // Group 0 is the whole match, so the loop runs up to groupCount inclusive.
                for (qsizetype g = 0; g <= a[i].groupCount(); ++g)
                    EXPECT_EQ(a[i].range(g), b[i].range(g)) << pair.rewritten;
            }
        }
    }
}

// The converter's link rows are the rewritten ones, and the titled rows, which run
// line by line on candidate lines only, give what the whole-text replacement gives.
TEST(MarkdownRewrittenPatterns, TitledLinkRowsLineByLine)
{
    // This test has no fixture, so defaults are reset by hand, which keeps the " />" forms in the
    // templates.
    UserDefaults::resetStandardForTesting();
    const QString note = QStringLiteral(
        "[a](b \"t\") and [c](d) and [e](f \"g\")\n[x](y) \"z\")\nno link \"here\")\n"
        "![i](j \"k\") [l](m)");
    MarkdownConverter converter(note);
    const RegexRules rows = converter.regexMarkdownLinks();
    QString expected = note;
    // The expected text comes from applying every link row in order to the whole note.
    for (const RegexRule &row : rows)
        expected = Regex(row.pattern).replaceAll(expected, row.templateText);
    const QString html = converter.transform();
    // The converter's result must equal those whole-text replacements wrapped in one paragraph, so
    // its other passes leave this note unchanged.
    EXPECT_EQ(html, QStringLiteral("<p>") + expected + QStringLiteral("</p>"));
}

} // namespace
