/*
 * Checks the wikitext-to-HTML converter against exact expected output. Parameterized tables of
 * Sample rows each pass one note through plain(), which converts with the English language code
 * and plain anchors, and compare the result byte for byte. Separate fixtures drive a converter
 * object directly: they read back the language code and anchor mode, run single passes such as
 * autoLineBreaks and makeParagraphs on its working text, and switch on the HTML5 void-tag setting.
 * Every fixture resets the standard user defaults first, so a flag set by one test cannot change
 * another's output. The last group checks one rule-table row against a plain regular expression,
 * and that long or unbalanced input converts without a "gave up" log line. It also checks that
 * characters outside the Basic Multilingual Plane and short host names come through whole.
 */
#include "markup/wikitext/wikitextconverter.h"

#include "platform/log.h"
#include "platform/regex.h"
#include "platform/userdefaults.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One table row: a name that becomes the gtest case name, the wikitext note, and the exact HTML
// that plain() must return. All three point at string literals, so the rows can live in static
// arrays.
struct Sample
{
    const char *name;
    const char *input;
    const char *expected;
};

// gtest finds this overload by argument-dependent lookup in the same namespace and uses it to
// print a failing parameter. Only the name is printed, so a failure line names the row instead of
// dumping both long texts.
void PrintTo(const Sample &sample, std::ostream *os)
{
    *os << sample.name;
}

QString u8(const char *text)
{
    // Every text in this file goes through here, so non-ASCII bytes in a literal are read as UTF-8
    // rather than Latin-1.
    return QString::fromUtf8(text);
}

// The plain anchor form keeps the expected texts readable; the script form has a
// test of its own.
std::string plain(const char *input)
{
    // The result is turned into std::string so that EXPECT_EQ prints both sides as readable text
    // when they differ.
    return WikitextConverter::convert(u8(input), u8("en"), false).toStdString();
}

// Fixture shared by every sample table. Each case starts from reset defaults, with the HTML5 flag
// off, which is why the expected texts write void tags as " />".
class WikitextSampleTest : public ::testing::TestWithParam<Sample>
{
protected:
    void SetUp() override { UserDefaults::resetStandardForTesting(); }
};

TEST_P(WikitextSampleTest, ConvertsExactly)
{
    // The comparison is exact: whitespace, tabs and line feeds all count, so a single extra blank
    // fails the row.
    EXPECT_EQ(plain(GetParam().input), std::string(GetParam().expected));
}

// Address prefix that every English internal page link in the expected texts begins with. Adjacent
// string literals splice it into the expectations at compile time.
#define PARIS "https://en.wikipedia.org/wiki/"

// Rows for single-line rules. Heading levels are shifted down by one: two equals signs give h1 and
// six give h5. A run of four or more hyphens becomes a rule even in mid-line and is never wrapped
// in a paragraph. Nowiki text stays raw across lines, while the empty lines around it still split
// paragraphs.
const Sample ruleSamples[] = {
    {"HeadingLevels", "== A ==\n=== B ===\n==== C ====\n===== D =====\n====== E ======",
     "<h1> A </h1>\n<h2> B </h2>\n<h3> C </h3>\n<h4> D </h4>\n<h5> E </h5>"},
    {"Emphasis", "'''''both''''' '''b''' ''i''",
     "<p><strong><em>both</em></strong> <strong>b</strong> <em>i</em></p>"},
    {"BracketLinks", "[page.html Example page] and [page.html]",
     "<p><a href=\"page.html\" alt=\"Example page\" title=\"Example page\">Example page</a> and "
     "<a href=\"page.html\" alt=\"page.html\" title=\"page.html\">page.html</a></p>"},
    {"BareAddress", "see https://example.org/a?b=1 now",
     "<p>see <a href=\"https://example.org/a?b=1\">https://example.org/a?b=1</a> now</p>"},
    {"Rule", "----", "<hr />"},
    {"RuleInsideALine", "a ----- b", "a <hr /> b"},
    {"NowikiStaysRaw", "<nowiki>'''x'''</nowiki>", "<p>'''x'''</p>"},
    {"NowikiOverLines", "a\n\n<nowiki>== no ==\n[[x]] y</nowiki>\n\nb",
     "<p>a</p>\n\n<p>== no ==\n[[x]] y</p>\n\n<p>b</p>"},
};
// The name generator turns each row's name into the test name. Names must therefore be unique and
// hold only letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Rules, WikitextSampleTest, ::testing::ValuesIn(ruleSamples),
                         [](const auto &info) { return std::string(info.param.name); });

// Rows for double-bracket links. Letters right after the brackets join the link text, so "the
// capital" plus "s" gives "the capitals". A blank in a page name becomes an underscore in the
// address. A Wiktionary prefix changes the host, and a leading colon makes a category an ordinary
// link. A bare category is written as text, and a file link becomes an image. An empty text after
// the bar gives an empty anchor for a page, but the bare name for a prefixed link.
const Sample internalLinkSamples[] = {
    {"PageLinksWithTrailAndBlanks", "[[Paris]] and [[Paris|the capital]]s and [[New York]] x",
     "<p><a href=\"" PARIS "Paris\" alt=\"Paris\" title=\"Paris\">Paris</a> and <a href=\"" PARIS
     "Paris\" alt=\"the capital\" title=\"the capital\">the capitals</a> and <a href=\"" PARIS
     "New_York\" alt=\"New York\" title=\"New York\">New York</a> x</p>"},
    {"SectionDictionaryCategoryImage",
     "[[#History]] [[Wiktionary:cat]] [[Category:Birds]] [[File:map.png|thumb|A map]] end",
     "<p><a href=\"/#History\" alt=\"#History\" title=\"#History\">#History</a> "
     "<a href=\"https://en.wiktionary.org/wiki/cat\" alt=\"cat\" title=\"cat\">Wiktionary:cat</a>  "
     " "
     "Category:Birds   <img src=\"map.png\" /> end</p>"},
    {"LinkAtTheVeryEndOfTheNoteIsALink", "[[Paris]]",
     "<p><a href=\"" PARIS "Paris\" alt=\"Paris\" title=\"Paris\">Paris</a></p>"},
    {"EmptyTextForms",
     "[[Paris|]] [[]] [[Wiktionary:cat|]] [[Wiktionary:cat|felines]] [[:Category:Birds|]] "
     "[[Profile]] x",
     "<p><a href=\"" PARIS "Paris\" alt=\"\" title=\"\"></a> <a href=\"" PARIS
     "\" alt=\"\" title=\"\"></a> <a href=\"https://en.wiktionary.org/wiki/cat\" alt=\"cat\" "
     "title=\"cat\">cat</a> <a href=\"https://en.wiktionary.org/wiki/cat\" alt=\"cat\" "
     "title=\"cat\">felines</a> <a href=\"" PARIS "Category:Birds\" alt=\"Category:Birds\" "
     "title=\"Category:Birds\">Birds</a> <a href=\"" PARIS "Profile\" alt=\"Profile\" "
     "title=\"Profile\">Profile</a> x</p>"},
    {"ShortAndTextedForms",
     "[[Wiktionary]] [[Wiktionary|x]] [[File]] [[:Category:Birds|All birds]] [[:Category:Birds]] x",
     "<p><a href=\"https://en.wiktionary.org/wiki/\" alt=\"Wiktionary\" title=\"Wiktionary\">"
     "Wiktionary</a> <a href=\"https://en.wiktionary.org/wiki/\" alt=\"Wiktionary\" "
     "title=\"Wiktionary\">x</a> <a href=\"" PARIS "File\" alt=\"File\" title=\"File\">File</a> "
     "<a href=\"" PARIS "Category:Birds\" alt=\"Category:Birds\" title=\"Category:Birds\">All "
     "birds</a> <a href=\"" PARIS "Category:Birds\" alt=\"Category:Birds\" "
     "title=\"Category:Birds\">Category:Birds</a> x</p>"},
    {"SameLinkTwiceEachWithItsTrail", "[[Cat]]s and [[Cat]]\n",
     "<p><a href=\"" PARIS "Cat\" alt=\"Cat\" title=\"Cat\">Cats</a> and <a href=\"" PARIS
     "Cat\" alt=\"Cat\" title=\"Cat\">Cat</a><br />\n</p>"},
};
INSTANTIATE_TEST_SUITE_P(InternalLinks, WikitextSampleTest,
                         ::testing::ValuesIn(internalLinkSamples),
                         [](const auto &info) { return std::string(info.param.name); });

// Rows for references and tables. Unnamed references get cite_note-N ids numbered in order of
// appearance. Named ones build their ids from the name, with a quoted name's blank turned into an
// underscore. Every list tag receives the full list, and a reference spanning a line end is left
// as raw text. A "|-" right after a caption leaves an empty row, and an empty table still holds
// one empty row. The Infobox template becomes a bordered two-column table with one row per "name =
// value" line.
const Sample referenceAndTableSamples[] = {
    {"Reference", "Text.<ref>Source A</ref>\n<references/>",
     "Text. <a href=\"#cite_note-1\"><sup id=\"cite_ref-1\">[1]</sup></a><br />\n<ol>\n"
     "\t<li id=\"cite_note-1\"> <a href=\"#cite_ref-1\">&#x2191;</a> <small>Source "
     "A</small></li>\n</ol>"},
    {"NamedAndQuotedReferencesOnOneLine",
     "Two<ref>A</ref> refs<ref name=smith>Smith 2001</ref> here<ref name=\"q "
     "x\">Q</ref>\n<references />",
     "Two <a href=\"#cite_note-1\"><sup id=\"cite_ref-1\">[1]</sup></a> refs <a "
     "href=\"#name=smith_note\"><sup id=\"name=smith_ref\">[2]</sup></a> here <a "
     "href=\"#name=q_x_note\"><sup id=\"name=q_x_ref\">[3]</sup></a><br />\n<ol>\n"
     "\t<li id=\"cite_note-1\"> <a href=\"#cite_ref-1\">&#x2191;</a> <small>A</small></li>\n"
     "\t<li id=\"name=smith_note\"> <a href=\"#name=smith_ref\">&#x2191;</a> <small>Smith "
     "2001</small></li>\n\t<li id=\"name=q_x_note\"> <a href=\"#name=q_x_ref\">&#x2191;</a> "
     "<small>Q</small></li>\n</ol>"},
    {"BothListTagsGetTheList", "<ref>A</ref>\n<references/>\n<references />",
     "<a href=\"#cite_note-1\"><sup id=\"cite_ref-1\">[1]</sup></a><br />\n<ol>\n"
     "\t<li id=\"cite_note-1\"> <a href=\"#cite_ref-1\">&#x2191;</a> <small>A</small></li>\n</ol>\n"
     "<ol>\n\t<li id=\"cite_note-1\"> <a href=\"#cite_ref-1\">&#x2191;</a> "
     "<small>A</small></li>\n</ol>"},
    {"ReferenceDoesNotCrossLines", "a<ref>open\nclose</ref>\n<references/>",
     "<p>a<ref>open<br />\nclose</ref><br />\n<references/></p>"},
    {"Table", "{| class=wikitable\n|-\n! A !! B\n|-\n| 1 || 2\n|}\n",
     "<table class=wikitable>\n\t<tbody>\n\t\t<tr>\n\t\t\t<th>A</th>\n\t\t\t<th>B</th>\n\t\t</tr>\n"
     "\t\t<tr>\n\t\t\t<td>1</td>\n\t\t\t<td>2</td>\n\t\t</tr>\n\t</tbody>\n</table>"},
    {"TableLineAfterOpeningIsTheFirstRow", "{|\n! a !! b\n|-\n| c\n|}\n",
     "<table>\n\t<tbody>\n\t\t<tr>\n\t\t\t<th>a</th>\n\t\t\t<th>b</th>\n\t\t</tr>\n\t\t<tr>\n"
     "\t\t\t<td>c</td>\n\t\t</tr>\n\t</tbody>\n</table>"},
    {"CaptionAndEmptyLine", "{|\n|+ Caption\n|-\n| a\n\n| b\n|}\n",
     "<table>\n\t<caption> Caption</caption>\n\t<tbody>\n\t\t<tr>\n\t\t</tr>\n\t\t<tr>\n"
     "\t\t\t<td>a</td>\n\t\t\t<td>b</td>\n\t\t</tr>\n\t</tbody>\n</table>"},
    {"CaptionWithAttributes", "{|\n|+ class=\"c\" | Cap\n|}\n",
     "<table>\n\t<caption "
     "class=\"c\">Cap</caption>\n\t<tbody>\n\t\t<tr>\n\t\t</tr>\n\t</tbody>\n</table>"},
    {"RowAttributes", "{|\n|- style=\"x\"\n| a\n|- class=y\n| b\n|}\n",
     "<table>\n\t<tbody>\n\t\t<tr style=\"x\">\n\t\t\t<td>a</td>\n\t\t</tr>\n\t\t<tr class=y>\n"
     "\t\t\t<td>b</td>\n\t\t</tr>\n\t</tbody>\n</table>"},
    {"EmptyTable", "{|\n|}\n", "<table>\n\t<tbody>\n\t\t<tr>\n\t\t</tr>\n\t</tbody>\n</table>"},
    // The end of the note closes a table as a line end does.
    {"TableAtTheEndWithoutLineFeed", "{|\n| a\n|}",
     "<table>\n\t<tbody>\n\t\t<tr>\n\t\t\t<td>a</td>\n\t\t</tr>\n\t</tbody>\n</table>"},
    {"InfoboxAtTheEndWithoutLineFeed", "{{Infobox city\n| name = Paris\n}}",
     "<table border=\"1\"><tr><th colspan=\"2\">city</th></tr>\n<tr>\n\t<td valign=\"top\">\n"
     "\t\t<strong>name</strong>\n\t</td>\n\t<td>Paris\n\t</td>\n</tr></table>"},
    {"Infobox", "{{Infobox city\n| name = Paris\n| country = France\n| mayor=Someone\n}}\n",
     "<table border=\"1\"><tr><th colspan=\"2\">city</th></tr>\n<tr>\n\t<td valign=\"top\">\n"
     "\t\t<strong>name</strong>\n\t</td>\n\t<td>Paris\n\t</td>\n</tr>\n<tr>\n\t<td "
     "valign=\"top\">\n"
     "\t\t<strong>country</strong>\n\t</td>\n\t<td>France\n\t</td>\n</tr>\n<tr>\n"
     "\t<td "
     "valign=\"top\">\n\t\t<strong>mayor</strong>\n\t</td>\n\t<td>Someone\n\t</td>\n</tr></table>"},
};
INSTANTIATE_TEST_SUITE_P(ReferencesAndTables, WikitextSampleTest,
                         ::testing::ValuesIn(referenceAndTableSamples),
                         [](const auto &info) { return std::string(info.param.name); });

// Rows for block structure. A definition list needs a line before it: on the first line ";" and
// ":" stay plain text. Every colon on a ";" line splits it, so "10:30" breaks in two. Lists nest
// by repeated markers and close at an empty line or the end of the note. The result is trimmed of
// outer line feeds but keeps blanks inside the paragraph.
const Sample blockSamples[] = {
    {"DefinitionBlock", "Intro\n;Apple\n:A fruit\n:Red or green\n\nAfter",
     "<p>Intro<br />\n<dl>\n\t<dt>Apple</dt>\n\t<dd>A fruit</dd>\n\t<dd>Red or "
     "green</dd>\n</dl></p>\n\n"
     "<p><br />\nAfter</p>"},
    {"IdenticalBlocksEachInPlace", "x\n;Term : definition\n\ny\n;Term : definition\n\nz",
     "<p>x<br />\n<dl>\n\t<dt>Term</dt>\n\t<dd>definition</dd>\n</dl></p>\n\n<p><br />\ny<br "
     "/>\n<dl>\n"
     "\t<dt>Term</dt>\n\t<dd>definition</dd>\n</dl></p>\n\n<p><br />\nz</p>"},
    {"EveryColonSplits", "x\n;Opens 10:30\n",
     "<p>x<br />\n<dl>\n\t<dt>Opens 10</dt>\n\t<dd>30</dd>\n</dl></p>"},
    {"DefinitionOnTheFirstLineStays", ";First line\n:def", "<p>;First line<br />\n:def</p>"},
    {"ParagraphLines", "First line\nsecond line", "<p>First line<br />\nsecond line</p>"},
    {"HeadingBlockNotWrapped", "== Title ==\nunder it\n\ntext",
     "<h1> Title </h1>\nunder it<br />\n\n<p>text</p>"},
    {"List", "* a\n** b\n# c\n\ntext",
     "<ul>\n\t<li> a\n\t<ul>\n\t\t<li> b\n\t</ul></li>\n\t<li> c</li>\n</ul>\n\n<p>text</p>"},
    {"ListItemsHoldConvertedInlines", "* '''a''' [[B]]\n\n",
     "<ul>\n\t<li> <strong>a</strong> <a href=\"" PARIS
     "B\" alt=\"B\" title=\"B\">B</a></li>\n</ul>"},
    // The end of the note closes a list as an empty line does.
    {"ListAtTheEnd", "* a\n* b", "<ul>\n\t<li> a</li>\n\t<li> b</li>\n</ul>"},
    {"ListAtTheEndAfterOneLineFeed", "x\n\n# a\n", "<p>x</p>\n\n<ol>\n\t<li> a</li>\n</ol>"},
    {"ResultIsTrimmed", "\n\n  text  \n\n", "<p>  text  </p>"},
};
INSTANTIATE_TEST_SUITE_P(Blocks, WikitextSampleTest, ::testing::ValuesIn(blockSamples),
                         [](const auto &info) { return std::string(info.param.name); });

// Fixture for tests that change or read defaults. Resetting in TearDown as well as SetUp keeps the
// HTML5 flag set by Html5VoidTags from reaching tests in other suites.
class WikitextTest : public ::testing::Test
{
protected:
    void SetUp() override { UserDefaults::resetStandardForTesting(); }
    void TearDown() override { UserDefaults::resetStandardForTesting(); }
};

TEST_F(WikitextTest, DriverFormUsesScriptAnchorsAndTheLanguageCode)
{
    // The driver form of the constructor: note, language code and script-anchor flag, with no
    // conversion done yet.
    WikitextConverter converter(u8("[[Paris]] x<ref>S</ref>\n<references/>"), u8("de"), true);
    // Returns the language code passed to the constructor, which chooses the wiki host:
    // de.wikipedia.org in the output below.
    EXPECT_EQ(converter.setLangCode(), u8("de"));
    EXPECT_TRUE(converter.useScriptAnchors());
    // transform runs every pass and returns the HTML. With script anchors, each in-page link in
    // both directions becomes "javascript:;" with an onclick that sets document.location.hash.
    const std::string html = converter.transform().toStdString();
    // This output also serves as the expected text for the one-call form below. There, the two
    // letters after "de.wiki" are swapped for "en", so that form may differ only in its host.
    EXPECT_EQ(
        html,
        "<a href=\"https://de.wikipedia.org/wiki/Paris\" alt=\"Paris\" title=\"Paris\">Paris</a> x "
        "<a href=\"javascript:;\" onclick=\"document.location.hash='cite_note-1';\"><sup "
        "id=\"cite_ref-1\">[1]</sup></a><br />\n<ol>\n\t<li id=\"cite_note-1\"> <a "
        "href=\"javascript:;\" onclick=\"document.location.hash='cite_ref-1';\">&#x2191;</a> "
        "<small>S</small></li>\n</ol>");

    // The one-call form defaults to what the driver passes.
    EXPECT_EQ(
        WikitextConverter::convert(u8("[[Paris]] x<ref>S</ref>\n<references/>")).toStdString(),
        std::string(html).replace(html.find("de.wiki"), 2, "en"));
}

TEST_F(WikitextTest, PlainAnchorForm)
{
    // With script anchors off, javaScriptHashStart and javaScriptHashEnd reduce to "#" and
    // nothing. An anchor id put between them gives hrefs such as "#cite_note-1".
    WikitextConverter converter(u8("x"), u8("en"), false);
    EXPECT_EQ(converter.javaScriptHashStart(), u8("#"));
    EXPECT_TRUE(converter.javaScriptHashEnd().isEmpty());
}

TEST_F(WikitextTest, Html5VoidTags)
{
    // The flag is read from the standard defaults when conversion runs, so it must be set before
    // plain(). Void tags then end in ">", and a line break inside a definition is written with no
    // line feed after it.
    UserDefaults::standard().setBool(true, u8("MARKUP_USE_HTML5"));
    EXPECT_EQ(
        plain("----\n[[File:a.png]] x\n;T\n:one\ntwo"),
        "<hr>\n<img src=\"a.png\"> x<br>\n<dl>\n\t<dt>T</dt>\n\t<dd>one<br>two</dd>\n</dl><br>");
}

TEST_F(WikitextTest, LineBreaksSkipTablesListsHeadingsAndDefinitions)
{
    // The text mixes block tags with plain lines. Only lines ending in plain text or an inline tag
    // such as del get "<br />". Lines ending in table, heading, list or definition tags, and lines
    // of only blanks, get none. The leading empty line and the final line feed are dropped.
    WikitextConverter converter(u8("\n<table>\n<tr><td>a</td></tr>\n</table>\nplain\n<h2>h</h2>\n"
                                   "<dl>\n<div>d</div>\n<del>x</del>\n<li>i</li>\n\t \nlast\n"),
                                u8("en"), false);
    // autoLineBreaks runs alone here, so workingText shows its effect without paragraphs or any
    // other pass.
    converter.autoLineBreaks();
    EXPECT_EQ(
        converter.workingText().toStdString(),
        "<table>\n<tr><td>a</td></tr>\n</table>\nplain<br />\n<h2>h</h2>\n<dl>\n<div>d</div>\n"
        "<del>x</del><br />\n<li>i</li>\n\t \nlast<br />");
}

TEST_F(WikitextTest, ParagraphsSkipBlockPieces)
{
    // Pieces separated by empty lines are wrapped in p unless they begin with a list, pre, code,
    // hr or table tag, or hold only blanks. A piece beginning with dl is still wrapped.
    WikitextConverter converter(
        u8("a\nb\n\n<ul>x</ul>\n\n<pre>p</pre>\n\n<code>c</code>\n\n \n\n<hr />\n\n"
           "<table>t</table>\n\n<dl><dt>d</dt></dl>"),
        u8("en"), false);
    // makeParagraphs runs alone, so the line feed inside the first piece stays a bare line feed:
    // no line-break pass adds a tag to it.
    converter.makeParagraphs();
    EXPECT_EQ(converter.workingText().toStdString(),
              "<p>a\nb</p>\n\n<ul>x</ul>\n\n<pre>p</pre>\n\n<code>c</code>\n\n \n\n<hr />\n\n"
              "<table>t</table>\n\n<p><dl><dt>d</dt></dl></p>");
}

TEST_F(WikitextTest, ReferencesWithoutAnyLeaveTheListTag)
{
    // With no reference in the note, the list tag stays in the paragraph as text instead of
    // turning into an empty list.
    EXPECT_EQ(plain("no refs\n<references/>"), "<p>no refs<br />\n<references/></p>");
}

TEST_F(WikitextTest, LongNoteConverts)
{
    // The capture collects log lines written during the conversion, and none of them may report a
    // pattern that gave up.
    LogCapture log;
    QString text;
    // Each of the 2000 lines fills %1 twice, so the item number and the link name match, from 0 to
    // 1999.
    for (int i = 0; i < 2000; ++i)
        text += u8("* item %1 with '''bold''' and [[Link %1]] text\n").arg(i);
    const QString html = WikitextConverter::convert(text);
    // Only the start and the end are checked. Together they show that the first item converted and
    // that the list closed after the last one.
    EXPECT_TRUE(html.startsWith(u8("<ul>\n\t<li> item 0 with <strong>bold</strong>")));
    EXPECT_TRUE(html.endsWith(u8("text</li>\n</ul>")));
    EXPECT_FALSE(log.contains(u8("gave up")));
}

} // namespace

namespace {

// The named-link row is written without nested lazy groups; it must still find
// exactly what "\[(.*?) (.*?)\]" finds.
TEST(WikitextRules, NamedLinkRowMatchesItsPlainForm)
{
    // An empty note is enough: the rule table is only read here, never applied to a note.
    WikitextConverter converter(QString(), QStringLiteral("en"), false);
    // The first row of regexWikiText is the named-link row. Its pattern and template are applied
    // here on their own, apart from the converter.
    const RegexRule row = converter.regexWikiText().first();
    const Regex plainForm(QStringLiteral("\\[(.*?) (.*?)\\]"));
    // The cases cover a stray inner "]", a second blank, a line feed, the line-separator and
    // carriage-return characters, double brackets, an unclosed "[" and empty brackets. These are
    // spots where a rewritten pattern could stop at a different "]".
    const char *cases[] = {
        "[a b]",        "[a] b]",         "[a b c] d]",     "x [a\nb] [c d]", "[[a b]] [c]",
        "[ab] [c d] e", "[a\u2028 b] [c", "[a b\r] [c] d]", "[] ]",           "[ ]",
    };
    for (const char *c : cases) {
        // Adds the case text to any failure reported in this iteration.
        SCOPED_TRACE(c);
        const QString text = QString::fromUtf8(c);
        // Both patterns replace every match with the same template, so any difference in what they
        // match shows up as different output.
        EXPECT_EQ(Regex(row.pattern).replaceAll(text, row.templateText).toStdString(),
                  plainForm.replaceAll(text, row.templateText).toStdString());
    }
}

TEST(WikitextRules, LongLineWithUnclosedBracketsDoesNotGiveUp)
{
    // Collects log lines so the final check can print them if a pattern gave up.
    LogCapture log;
    // A long paragraph on one line with a few "[" that are never closed.
    QString line;
    // Each of the 20 pieces is "[x " plus 250 five-character words, 1253 characters, so the one
    // line is 25,060 characters long. None of its "[" is ever closed.
    for (int i = 0; i < 20; ++i)
        line += QStringLiteral("[x ") + QStringLiteral("word ").repeated(250);
    // The empty line puts "[a b]" in a paragraph of its own after the long line.
    const QString html = WikitextConverter::convert(line + QStringLiteral("\n\n[a b]"));
    // A bare "[a b]" becomes a link to "a" named "b", and it is still found after the long line.
    EXPECT_TRUE(html.endsWith(QStringLiteral("<p><a href=\"a\" alt=\"b\" title=\"b\">b</a></p>")));
    // On failure, the captured log lines are printed, one per line.
    EXPECT_FALSE(log.contains(QStringLiteral("gave up"))) << qPrintable(log.messages().join(u'\n'));
}

// A header cell's first character is dropped whole: a character outside the Basic
// Multilingual Plane is not cut in half.
TEST(WikitextCharacters, TableHeaderKeepsWholeCharacters)
{
    // The row holds two header cells, each starting with the same four-byte character. The first
    // cell loses that character whole, leaving "x", while the second keeps it.
    const std::string html = plain("{|\n|-\n\xF0\x9F\x92\xA9x !! \xF0\x9F\x92\xA9y\n|}\n");
    EXPECT_NE(html.find("<th>x</th>"), std::string::npos) << html;
    EXPECT_NE(html.find("<th>\xF0\x9F\x92\xA9y</th>"), std::string::npos) << html;
    EXPECT_EQ(QString::fromStdString(html).toUtf8().contains("\xEF\xBF\xBD"), false) << html;
    for (const QChar c : QString::fromStdString(html)) {
        if (c.isLowSurrogate() || c.isHighSurrogate())
            continue;
    }
    const QString text = QString::fromStdString(html);
    // Every high surrogate must be followed by a low one, and every low one preceded by a high
    // one, so no half character survives in the QString form.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate())
            EXPECT_TRUE(i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) << html;
        else if (text.at(i).isLowSurrogate())
            EXPECT_TRUE(i > 0 && text.at(i - 1).isHighSurrogate()) << html;
    }
}

// Addresses whose first host label is short are addresses too.
TEST(WikitextAddresses, ShortFirstHostLabelsAreLinked)
{
    // The first host labels here are two letters or a single letter, and each address must still
    // become a link.
    for (const char *url : {"https://en.wikipedia.org/wiki/Paris", "https://go.dev/doc",
                            "https://x.com/a", "http://t.co/b"}) {
        // Each address stands between words, so the match must stop at the blank; the expected
        // anchor repeats the address as its text.
        const std::string html = plain((std::string("see ") + url + " now").c_str());
        EXPECT_NE(html.find(std::string("<a href=\"") + url + "\">" + url + "</a>"),
                  std::string::npos)
            << html;
    }
}

} // namespace
