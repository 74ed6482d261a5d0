/*
 * Tests the Textile to HTML converter. Whole conversions of small notes are compared with exact
 * HTML. The attribute and table-cell readers are tested on their own, together with the script
 * anchor form, HTML5 void tags and the logging of signatures that cannot be read. A second group
 * checks that the converter's hand-written scans and sectioned passes give what the rule table's
 * regular expressions give on random texts grown from those same patterns. It uses
 * RegexDifferential grammars and fixed seeds, so every run draws the same texts. The last tests
 * bound the processor time spent on huge single lines through ConversionDriver's time limit.
 */
#include "markup/textile/textileconverter.h"

#include "../regexdifferential.h"
#include "markup/conversiondriver.h"
#include "markup/conversionprofile.h"
#include "platform/log.h"
#include "platform/regex.h"
#include "platform/userdefaults.h"
#include "shared/qtprinters.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <cstring>

namespace {

// One parameterised case: name becomes the gtest case name through the instantiation lambdas and
// PrintTo, input is the Textile note in UTF-8, and expected is the exact HTML.
struct Sample
{
    const char *name;
    const char *input;
    const char *expected;
};

// Lets gtest print a failing case by its name rather than as raw bytes.
void PrintTo(const Sample &sample, std::ostream *os)
{
    *os << sample.name;
}

QString u8(const char *text)
{
    // Decodes the UTF-8 literals, including Cyrillic and accented samples, into QString.
    return QString::fromUtf8(text);
}

class TextileTest : public ::testing::Test
{
protected:
    // Output depends on defaults such as MARKUP_USE_HTML5, so they are reset around each test.
    void SetUp() override { UserDefaults::resetStandardForTesting(); }
    void TearDown() override { UserDefaults::resetStandardForTesting(); }
};

// ---- whole conversions -------------------------------------------------------------------

class TextileSampleTest : public ::testing::TestWithParam<Sample>
{
protected:
    // Only SetUp resets here; the next test's SetUp clears whatever a sample leaves behind.
    void SetUp() override { UserDefaults::resetStandardForTesting(); }
};

TEST_P(TextileSampleTest, ConvertsExactly)
{
    const Sample &sample = GetParam();
    // The whole output is compared, framing line feeds included.
    EXPECT_EQ(TextileConverter::convert(u8(sample.input)).toStdString(),
              std::string(sample.expected));
}

// Output starts with a line feed and each block ends with an empty line, so even an empty note
// gives three line feeds. A phrase runs from the first mark on a line to the last: "a *b* and *c*
// d" yields one strong element around "b* and *c". Phrases after an h2 tag stay as written.
const Sample phraseAndGlyphSamples[] = {
    {"EmptyNoteKeepsFraming", "", "\n\n\n"},
    {"HeadingAlone", "h1. Title", "\n<h1>Title</h1>\n\n"},
    {"ThreeParagraphBlocksNeedTheSecondRun", "p. one\n\np. two\n\np. three",
     "\n<p>one</p>\n\n<p>two</p>\n\n<p>three</p>\n\n"},
    {"PhrasesOnConsecutiveLinesShareTheLineFeed", "*a*\n*b*",
     "\n<p><strong>a</strong><br />\n<strong>b</strong></p>\n\n"},
    {"PhraseIsGreedyWithinTheLine", "a *b* and *c* d",
     "\n<p>a <strong>b* and *c</strong> d</p>\n\n"},
    {"NestedPhrases", " _*a*_ ", "\n<p> <em><strong>a</strong></em> </p>\n\n"},
    {"PhraseLedByParagraphTag", "p. *Key* points", "\n<p><strong>Key</strong> points</p>\n\n"},
    {"PhraseAfterHeadingTagStays", "h2. *Key* points", "\n<h2>*Key* points</h2>\n\n"},
    {"AllPhraseKinds", "a **b** __c__ _d_ +e+ -f- ^g^ ~h~ z",
     "\n<p>a <b>b</b> <i>c</i> <em>d</em> <ins>e</ins> <del>f</del> <sup>g</sup> <sub>h</sub> "
     "z</p>\n\n"},
    {"EncapsulatedPhrases", "x[**b**]y[_e_]z[~s~]",
     "\n<p>x<b>b</b>y<em>e</em>z<sub>s</sub></p>\n\n"},
    {"CitationSpanInlineCode", "??Book?? %red% @x = 1@ end",
     "\n<p><cite>Book</cite> <span>red</span> <pre><code>x = 1</code></pre> end</p>\n\n"},
    {"ParenthesisedStartIsAClass", "p. (see note) text", "\n<p class=\"see note\"> text</p>\n\n"},
    {"DimensionsAndDashes", "2x3x4 and a - b and a--b",
     "\n<p>2&#215;3&#215;4 and a &#8211; b and a&#8212;b</p>\n\n"},
    {"FootnoteReferenceAndDestination", "word[1] more\n\nfn1. Note text",
     "\n<p>word<sup class=\"footnote\" id=\"rev_fn-1\"><a href=\"#fn-1\">1</a></sup>  more</p>\n\n"
     "<p class=\"footnote\" id=\"fn-1\"><sup>1</sup> Note text</p>\n\n"},
    {"FootnoteWithoutLinkAndBackLinkedDestination", "word[2!] more\n\nfn2^. Back",
     "\n<p>word<sup class=\"footnote\" id=\"rev_fn-2\">2</sup>  more</p>\n\n"
     "<p class=\"footnote\" id=\"fn-2\"><sup><a href=\"#rev_fn-2\">2</a></sup> Back</p>\n\n"},
    {"CitedBlockquote", "bq.:sources/page.html Quoted",
     "\n<blockquote cite=\"sources/page.html\">\n\t<p>Quoted</p>\n</blockquote>\n\n"},
    {"AcronymAndCapitals", "NASA(National Aeronautics) and CIA",
     "\n<p><abbr title=\"National Aeronautics\">NASA</abbr> and <span "
     "class=\"caps\">CIA</span></p>\n\n"},
    {"InternalCommentDisappears", "###. private remark", "\n"},
    {"GlyphsAndTheirLookAlikes", "(TM) (r) (c) (tm) (R) (C) Wait.... (1/2) cup (o) (+/-)",
     "\n<p>(TM) (r) (c) &#8482; &#174; &#169; Wait&#8230;. &#189; cup &#176; &#177;</p>\n\n"},
};
// The lambda turns each sample's name into the case name, so names must be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Phrases, TextileSampleTest, ::testing::ValuesIn(phraseAndGlyphSamples),
                         [](const auto &info) { return std::string(info.param.name); });

// Two exclamation marks anywhere on a line make an image of what lies between them. A link's text
// starts at the earliest quote on the line, and $ as the text shows the target. An alias needs a
// line of its own, and the first definition of a name is kept.
const Sample linkAndImageSamples[] = {
    {"Image", "!images/photo.png! ", "\n<p><img src=\"images/photo.png\" /> </p>\n\n"},
    {"LinkedImageWithAlignmentAndTitle", "!<images/photo.png(Sunset)!:page.html ",
     "\n<p><a href=\"page.html\"><img src=\"images/photo.png\" alt=\"Sunset\" title=\"Sunset\" "
     "class=\"align-left\" /></a> </p>\n\n"},
    {"ImageClassAndAlignmentClass", "!(framed)photo.png! and !>(framed)photo.png! ",
     "\n<p><img src=\"photo.png\" class=\"framed\" /> and <img src=\"photo.png\" "
     "class=\"framed align-right\" /> </p>\n\n"},
    {"TwoExclamationMarksMakeAnImage", "Hello! Anyone there! ",
     "\n<p>Hello<img src=\" Anyone there\" /> </p>\n\n"},
    {"EmptyImageSource", "!!:x ", "\n<p><a href=\"x\"><img src=\"\" /></a> </p>\n\n"},
    {"LinkTitle", "\"Home(Start page)\":index.html ",
     "\n<p><a href=\"index.html\" title=\"Start page\">Home</a> </p>\n\n"},
    {"LinkClassAndStyle", "\"(nav){color:red}Home\":index.html ",
     "\n<p><a href=\"index.html\" class=\"nav\" style=\"color:red\">Home</a> </p>\n\n"},
    {"LinkAlignment", "\"=Home\":index.html ",
     "\n<p><a href=\"index.html\" style=\"text-align:center;\">Home</a> </p>\n\n"},
    {"DollarShowsTheTarget", "\"$\":index.html ",
     "\n<p><a href=\"index.html\">index.html</a> </p>\n\n"},
    {"AliasDefinedAndUsed", "[docs]manual/index.html\n\n\"Manual\":docs ",
     "\n<p><a href=\"manual/index.html\">Manual</a> </p>\n\n"},
    {"FirstAliasDefinitionWins", "[d]first.html\n[d]second.html\n\n\"M\":d ",
     "\n<p><a href=\"first.html\">M</a> </p>\n\n"},
    {"BracketedWordInTextIsNoAlias", "see [1]. Next", "\n<p>see [1]. Next</p>\n\n"},
    {"BracketedLink", "[\"Manual\":manual.html]",
     "\n<p><a href=\"manual.html\">Manual</a></p>\n\n"},
    {"EarlierQuoteStartsTheLinkText", "He said \"hi\" to \"Home\":index.html ",
     "\n<p>He said <a href=\"index.html\">hi\" to \"Home</a> </p>\n\n"},
    {"EmptyLinkText", "\"\":page.html ", "\n<p><a href=\"page.html\"></a> </p>\n\n"},
};
INSTANTIATE_TEST_SUITE_P(LinksAndImages, TextileSampleTest,
                         ::testing::ValuesIn(linkAndImageSamples),
                         [](const auto &info) { return std::string(info.param.name); });

// Signatures read classes in parentheses, ids after #, styles in braces, a language in brackets,
// and alignment and padding marks. One ( pads 1em and (( pads 2em, and a style is copied with no
// separator added. bq and bc put the attributes on their inner p and code. A signature line not
// preceded by an empty line stays in the text with its §§ marker.
const Sample blockSamples[] = {
    {"HeadingClass", "h2(intro). Welcome", "\n<h2 class=\"intro\">Welcome</h2>\n\n"},
    {"HeadingId", "h2(#top). Welcome", "\n<h2 id=\"top\">Welcome</h2>\n\n"},
    {"HeadingClassAndId", "h2(intro#top). Welcome",
     "\n<h2 class=\"intro\" id=\"top\">Welcome</h2>\n\n"},
    {"Alignments", "p<. Text\n\np<>. Text\n\np>. Text\n\np=. Text",
     "\n<p style=\"text-align:left;\">Text</p>\n\n<p style=\"text-align:justify;\">Text</p>\n\n"
     "<p style=\"text-align:right;\">Text</p>\n\n<p style=\"text-align:center;\">Text</p>\n\n"},
    {"PaddingAndParenthesisClasses", "p((. Text\n\np)). Text\n\np(). Text\n\np()). Text",
     "\n<p style=\"padding-left:2em;\">Text</p>\n\n<p style=\"padding-right:2em;\">Text</p>\n\n"
     "<p class=\"\">Text</p>\n\n<p class=\")\">Text</p>\n\n"},
    {"StyleLanguageAlignment", "p{color:red}[fr]<. Texte",
     "\n<p style=\"text-align:left;color:red\" lang=\"fr\">Texte</p>\n\n"},
    {"StyleTakenAsWritten", "p{color:red}(. Text",
     "\n<p style=\"color:redpadding-left:1em;\">Text</p>\n\n"},
    {"AttributesGoToTheInnerElement", "bq(aside). Quoted\n\nbc(shell). ls\n\npre(x). raw",
     "\n<blockquote>\n\t<p class=\"aside\">Quoted</p>\n</blockquote>\n\n"
     "<pre><code class=\"shell\">ls</code></pre>\n\n<pre class=\"x\">raw</pre>\n\n"},
    {"UnreadableSignaturesStayAsText", "p[]. Text\n\np{}. Text\n\np{color:red. Text\n\np(a]. Text",
     "\n<p>p[]. Text</p>\n\n<p>p{}. Text</p>\n\n<p>p{color:red. Text</p>\n\n<p>p(a]. Text</p>\n\n"},
    {"IdenticalSignaturesBothConverted", "p(x). one\n\np(x). two",
     "\n<p class=\"x\">one</p>\n\n<p class=\"x\">two</p>\n\n"},
    {"SignatureWithoutEmptyLineLeavesItsMarker", "Intro line\nh1(x). Title",
     "\n<p>Intro line<br />\nh1. §§class=\"x\"§§Title</p>\n\n"},
    {"AllHeadingLevels", "h3. c\n\nh4. d\n\nh5. e\n\nh6. f",
     "\n<h3>c</h3>\n\n<h4>d</h4>\n\n<h5>e</h5>\n\n<h6>f</h6>\n\n"},
    {"NotextileKeptRaw", "notextile. <b>raw</b> *kept*", "\n<b>raw</b> *kept*\n\n"},
    {"TwoNotextileBlocks", "notextile. one\n\nx\n\nnotextile. two", "\none\n\n<p>x</p>\n\ntwo\n\n"},
    {"NotextileRightAfterAnotherIsText", "notextile. one\n\nnotextile. two",
     "\none\n\n<p>notextile. two</p>\n\n"},
    {"NotextileKeepsFurtherBlanks", "notextile.   body", "\n  body\n\n"},
    {"LineBreaksInParagraph", "Line one\nLine two", "\n<p>Line one<br />\nLine two</p>\n\n"},
    {"LineBreaksInHeading", "h1. Line one\nLine two", "\n<h1>Line one<br />\nLine two</h1>\n\n"},
    {"BlockTagsStartNoParagraph", "<div>x</div>\n\n<blockquote>y</blockquote>\n\n<pre>z</pre>",
     "\n<p><div>x</div></p>\n\n<blockquote>y</blockquote>\n\n<pre>z</pre>\n\n"},
    {"LoneAngleBracketStartsAParagraph", "<", "\n<p><</p>\n\n"},
    {"ParagraphAfterCodeBlockGetsNoBreaks", "bc. code\nmore\n\nAfter one\nAfter two",
     "\n<pre><code>code\nmore</code></pre>\n\n<p>After one\nAfter two</p>\n\n"},
};
INSTANTIATE_TEST_SUITE_P(Blocks, TextileSampleTest, ::testing::ValuesIn(blockSamples),
                         [](const auto &info) { return std::string(info.param.name); });

// Note lists (references, definitions and the list they make) are kept in the golden
// files cases/textile/note-list-*.

const Sample listSamples[] = {
    {"NestedList", "* one\n** two\n** three\n* four",
     "\n<ul>\n\t<li> one\n\t<ul>\n\t\t<li> two</li>\n\t\t<li> three\n\t</ul></li>\n\t<li> "
     "four</li>\n</ul>\n\n"},
    {"ClosingTwoLevelsAtOnce", "* a\n*** b\n*** c\n* d",
     "\n<ul>\n\t<li> a\n\t<ul>\n\t\t<li> b\n\t\t<ul>\n\t\t\t<li> "
     "c\n\t\t</ul></li>\n\n\t</ul></li>\n"
     "\t<li> d</li>\n</ul>\n\n"},
    {"MixedKindsAndDepths", "# a\n*# b\n*# c\n##  d\n# e",
     "\n<ol>\n\t<li> a\n\t<ul>\n\t\t<li> b</li>\n\t\t<li> c</li>\n\t\t<li>  d\n\t</ul></li>\n"
     "\t<li> e</li>\n</ol>\n\n"},
    {"ListItemsGetInlineRules", "* *bold* item\n* -gone-",
     "\n<ul>\n\t<li> <strong>bold</strong> item</li>\n\t<li> <del>gone</del></li>\n</ul>\n\n"},
};
// Lists: the count of * or # marks gives the depth, a change of mark opens a list of the new kind,
// and the item keeps the spaces after the marks.
INSTANTIATE_TEST_SUITE_P(Lists, TextileSampleTest, ::testing::ValuesIn(listSamples),
                         [](const auto &info) { return std::string(info.param.name); });

// Tables: a |=. row before any other row is the caption; ^, - and ~ open thead, tbody and tfoot,
// and the foot is written before the body. A first cell starting "Mr. " loses "Mr." as a prefix,
// while " Mr. Smith" with a leading space keeps it. A row without a closing bar continues on the
// next line unless that line starts a row. Definition items need ":=", and an item with two
// separators is dropped.
const Sample tableSamples[] = {
    {"PlainTable", "|a|b|\n|c|d|",
     "\n<table>\n\t<tr>\n\t\t<td>a</td>\n\t\t<td>b</td>\n\t</tr>\n\t<tr>\n\t\t<td>c</"
     "td>\n\t\t<td>d</td>\n"
     "\t</tr>\n</table>\n\n"},
    {"HeaderCellsSpansAlignment", "|_. Name|_. Size|\n|\\2. wide|\n|/3. tall|=. mid|",
     "\n<table>\n\t<tr>\n\t\t<th>Name</th>\n\t\t<th>Size</th>\n\t</tr>\n\t<tr>\n"
     "\t\t<td colspan=\"2\">wide</td>\n\t</tr>\n\t<tr>\n\t\t<td rowspan=\"3\">tall</td>\n"
     "\t\t<td style=\"text-align:center;\">mid</td>\n\t</tr>\n</table>\n\n"},
    {"EverySection", "|=. Prices\n|^.\n|_. Item|_. Cost|\n|-.\n|tea|3|\n|~.\n|total|3|",
     "\n<table>\n<caption>Prices</caption>\n\t<thead>\n\t<tr>\n\t\t<th>Item</th>\n\t\t<th>Cost</"
     "th>\n"
     "\t</tr>\n\t</thead>\n\t<tfoot>\n\t<tr>\n\t\t<td>total</td>\n\t\t<td>3</td>\n\t</tr>\n"
     "\t</tfoot>\n\t<tbody>\n\t<tr>\n\t\t<td>tea</td>\n\t\t<td>3</td>\n\t</tr>\n\t</tbody>\n"
     "</table>\n\n"},
    {"SectionAttributes", "|=(cap). Prices\n|^(hd).\n|a|\n|~{color:red}.\n|b|",
     "\n<table>\n<caption class=\"cap\">Prices</caption>\n\t<thead class=\"hd\">\n\t<tr>\n"
     "\t\t<td>a</td>\n\t</tr>\n\t</thead>\n\t<tfoot style=\"color:red\">\n\t<tr>\n\t\t<td>b</td>\n"
     "\t</tr>\n\t</tfoot>\n\t<tbody>\n\t</tbody>\n</table>\n\n"},
    {"FootOnly", "|a|b|\n|~.\n|total|3|",
     "\n<table>\n\t<tfoot>\n\t<tr>\n\t\t<td>total</td>\n\t\t<td>3</td>\n\t</tr>\n\t</tfoot>\n"
     "\t<tbody>\n\t<tr>\n\t\t<td>a</td>\n\t\t<td>b</td>\n\t</tr>\n\t</tbody>\n</table>\n\n"},
    {"LateCaptionIsARow", "|a|b|\n|=. Late\n|c|d|",
     "\n<table>\n\t<tr>\n\t\t<td>a</td>\n\t\t<td>b</td>\n\t</tr>\n\t<tr>\n"
     "\t\t<td "
     "style=\"text-align:center;\">Late</td>\n\t</tr>\n\t<tr>\n\t\t<td>c</td>\n\t\t<td>d</td>\n"
     "\t</tr>\n</table>\n\n"},
    {"RowContinuesOnNextLine", "|a|b\nmore\n|c|d|",
     "\n<table>\n\t<tr>\n\t\t<td>a</td>\n\t\t<td>b<br "
     "/>more</td>\n\t</tr>\n\t<tr>\n\t\t<td>c</td>\n"
     "\t\t<td>d</td>\n\t</tr>\n</table>\n\n"},
    {"OpenRowBeforeNextRowKeepsItsCell", "|a|b\n|c|d|",
     "\n<table>\n\t<tr>\n\t\t<td>a</td>\n\t\t<td>b</td>\n\t</tr>\n\t<tr>\n\t\t<td>c</td>\n"
     "\t\t<td>d</td>\n\t</tr>\n</table>\n\n"},
    {"PrefixBeforeFullStop", "|Mr. Smith| Mr. Smith|",
     "\n<table>\n\t<tr>\n\t\t<td>Smith</td>\n\t\t<td> Mr. Smith</td>\n\t</tr>\n</table>\n\n"},
    {"CaptionWithoutPrefix", "|=Prices|\n|a|",
     "\n<table>\n<caption>Prices</caption>\n\t<tr>\n\t\t<td>a</td>\n\t</tr>\n</table>\n\n"},
    {"TableSignature", "table(grid#t1).\n|a|",
     "\n<table class=\"grid\" id=\"t1\">\n\t<tr>\n\t\t<td>a</td>\n\t</tr>\n</table>\n\n"},
    {"DefinitionList", "- apple := a fruit\n- pear := another fruit",
     "\n<dl>\n\t<dt>apple</dt>\n\t<dd>a fruit</dd>\n\t<dt>pear</dt>\n\t<dd>another "
     "fruit</dd>\n</dl>\n\n"},
    {"DefinitionOverLines", "- term := first line\nsecond line =:",
     "\n<dl>\n\t<dt>term</dt>\n\t<dd>first line<br />second line</dd>\n</dl>\n\n"},
    {"DefinitionWithTwoSeparatorsIsDropped", "- a := b := c", "\n<dl>\n</dl>\n\n"},
    {"DefinitionListAfterParagraphInAnotherScript", "Текст\n\n- яблоко := фрукт",
     "\n<p>Текст</p>\n\n<dl>\n\t<dt>яблоко</dt>\n\t<dd>фрукт</dd>\n</dl>\n\n"},
    {"DashLinesWithoutSeparatorAreText", "- one\n- two", "\n<p>- one<br />\n- two</p>\n\n"},
};
INSTANTIATE_TEST_SUITE_P(TablesAndDefinitions, TextileSampleTest, ::testing::ValuesIn(tableSamples),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- anchor form, void tags ----------------------------------------------------------------

TEST_F(TextileTest, ScriptAnchorFormReachesFootnotesAndNoteLists)
{
    // With true as the second argument, each internal link becomes a javascript: href whose
    // onclick sets document.location.hash, for footnotes, their back links and the notelist's
    // links alike.
    const QString html =
        TextileConverter::convert(u8("a[1] b[#x]\n\nfn1^. F\n\nnote#x. X\n\nnotelist."), true);
    const QString start = u8("javascript:;\" onclick=\"document.location.hash='");
    EXPECT_TRUE(html.contains(u8("<a href=\"") + start + u8("fn-1';\">1</a>"))) << qPrintable(html);
    EXPECT_TRUE(html.contains(u8("<a href=\"") + start + u8("rev_fn-1';\">1</a>")))
        << qPrintable(html);
    EXPECT_TRUE(html.contains(u8("<a href=\"") + start + u8("note-x-1';\"><span id=\"note-x-2\">")))
        << qPrintable(html);
    EXPECT_TRUE(html.contains(u8("<a href=\"") + start + u8("note-x-2';\">a</a>")))
        << qPrintable(html);

    // Without the flag, a plain # comes before the target and nothing after it.
    TextileConverter plain(u8("x"));
    EXPECT_FALSE(plain.useScriptAnchors());
    EXPECT_EQ(plain.javaScriptHashStart(), u8("#"));
    EXPECT_TRUE(plain.javaScriptHashEnd().isEmpty());
}

TEST_F(TextileTest, Html5VoidTags)
{
    // With MARKUP_USE_HTML5 set, img and br lose the " /" closing, in paragraphs and table cells
    // alike.
    UserDefaults::standard().setBool(true, u8("MARKUP_USE_HTML5"));
    EXPECT_EQ(TextileConverter::convert(u8("!a.png! x\ny\n\n|a|b\nc|")),
              u8("\n<p><img src=\"a.png\"> x<br>\ny</p>\n\n<table>\n\t<tr>\n\t\t<td>a</td>\n"
                 "\t\t<td>b<br>c</td>\n\t</tr>\n</table>\n\n"));
}

// ---- pieces on their own ---------------------------------------------------------------------

struct AttributeCase
{
    const char *text;
    // True reads the text as link text, where alignment becomes a text-align style; false reads it
    // as an image source, where alignment becomes an align- class.
    bool onText;
    const char *classAttribute;
    const char *style;
    const char *title;
    const char *display;
};

TEST(TextileAttributes, ReadsPrefixesAndTitles)
{
    // Class and style may come in either order, and a trailing (…) is a title only when text
    // precedes it, so "(open" keeps its parenthesis and "x()" gives an empty title.
    const AttributeCase cases[] = {
        {"Home(Start page)", true, "", "", " title=\"Start page\"", "Home"},
        {"(nav){color:red}Home", true, " class=\"nav\"", " style=\"color:red\"", "", "Home"},
        {"{color:red}(nav)Home", true, " class=\"nav\"", " style=\"color:red\"", "", "Home"},
        {"<{color:red}Home", true, "", " style=\"color:red text-align:left;\"", "", "Home"},
        {"<(c)a.png", false, " class=\"c align-left\"", "", "", "a.png"},
        {"=a.png", false, " class=\"align-center\"", "", "", "a.png"},
        {"(open", true, "", "", "", "(open"},
        {"x(y)", true, "", "", " title=\"y\"", "x"},
        {"x()", true, "", "", " title=\"\"", "x"},
        {"", true, "", "", "", ""},
    };
    for (const AttributeCase &c : cases) {
        SCOPED_TRACE(c.text);
        const TextileConverter::Attributes a =
            TextileConverter::checkAttributesOnString(u8(c.text), c.onText);
        EXPECT_EQ(a.classAttribute, u8(c.classAttribute));
        EXPECT_EQ(a.style, u8(c.style));
        EXPECT_EQ(a.title, u8(c.title));
        // alt is the title with the attribute renamed: ' title="Sunset"' gives ' alt="Sunset"',
        // and an empty title gives an empty alt.
        EXPECT_EQ(a.alt, QString(a.title).replace(u8(" title="), u8(" alt=")));
        EXPECT_EQ(a.display, u8(c.display));
    }
}

TEST(TextileCellAttributes, ReadsSpansAlignmentClassAndStyle)
{
    // _ makes a th, \N sets colspan, /N sets rowspan, and < > = set alignment. A second colspan is
    // ignored, a non-number gives colspan 0, and an overlong number is held at 999999999. In
    // "_(total)>" the alignment after the class is not applied, and "Mr" gives a plain td.
    const struct
    {
        const char *prefix;
        const char *tag;
        const char *attributes;
    } cases[] = {
        {"_\\2>(total){color:red}", "th",
         " colspan=\"2\" class=\"total\" style=\"color:red text-align:right;\""},
        {"_(total)>", "th", " class=\"total\""},
        {"\\2/3", "td", " colspan=\"2\" rowspan=\"3\""},
        {"/3\\2", "td", " rowspan=\"3\" colspan=\"2\""},
        {"\\2\\3", "td", " colspan=\"2\""},
        {"\\x", "td", " colspan=\"0\""},
        {"\\99999999999999999999", "td", " colspan=\"999999999\""},
        {"<", "td", " style=\"text-align:left;\""},
        {"<}{", "td", ""},
        {"Mr", "td", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.prefix);
        const TextileConverter::CellAttributes cell =
            TextileConverter::attrForTableCell(u8(c.prefix));
        EXPECT_EQ(cell.tag, u8(c.tag));
        EXPECT_EQ(cell.attributes, u8(c.attributes));
    }
}

TEST_F(TextileTest, UnreadableSignaturesAreLogged)
{
    LogCapture log;
    TextileConverter::convert(u8("p{color:red. Text"));
    // The unmatched brace is logged once as the reason and once with the signature text left
    // unconverted.
    EXPECT_TRUE(log.contains(u8("Block signature with an unmatched brace")));
    EXPECT_TRUE(log.contains(u8("Block signature not applied: p{color:red. ")));
}

// A "(" without its partner once made the class search backtrack exponentially.
TEST_F(TextileTest, UnclosedParenthesisInSignatureReturnsAtOnce)
{
    LogCapture log;
    const QString text = u8("p(see the remark without a bracket and more words. Text");
    // The paragraph comes back as plain text with no "gave up" message, so the class search ends
    // without reaching a limit; balanced inner parentheses still become part of the class.
    EXPECT_EQ(TextileConverter::convert(text), u8("\n<p>") + text + u8("</p>\n\n"));
    EXPECT_FALSE(log.contains(u8("gave up"))) << qPrintable(log.messages().join(u8("\n")));

    EXPECT_EQ(TextileConverter::convert(u8("p(a (b) c). Text")),
              u8("\n<p class=\"a (b) c\">Text</p>\n\n"));
}

TEST_F(TextileTest, BackLinksBeyondTheAlphabetGetTwoLetters)
{
    QString text;
    // There are 28 references to note n. The reference numbered i from 1 gets id note-n-(i+1) and
    // a letter label: a to z for the first 26, then aa and ab.
    for (int i = 0; i < 28; ++i)
        text += u8("w[#n] ");
    text += u8("\n\nnote#n. N\n\nnotelist.");
    const QString html = TextileConverter::convert(text);
    EXPECT_TRUE(html.contains(u8("<a href=\"#note-n-2\">a</a> ")));
    EXPECT_TRUE(html.contains(u8("<a href=\"#note-n-27\">z</a> ")));
    EXPECT_TRUE(html.contains(u8("<a href=\"#note-n-28\">aa</a> ")));
    EXPECT_TRUE(html.contains(u8("<a href=\"#note-n-29\">ab</a> </sup>")));
}

TEST_F(TextileTest, OnlyTheFirstNotelistLineIsReplaced)
{
    const QString html =
        TextileConverter::convert(u8("a[#x]\n\nnote#x. X\n\nnotelist!.\n\nnotelist!."));
    // With two identical notelist lines, one ordered list is made and the second line stays as a
    // paragraph.
    EXPECT_EQ(html.count(u8("<ol>")), 1);
    EXPECT_TRUE(html.contains(u8("<p>notelist!.</p>")));
}

// A start character is not used, but the variant's marks after it are: each line
// gives the list its line without the start character gives.
TEST_F(TextileTest, NotelistStartCharacterKeepsTheVariantMarksAfterIt)
{
    // Note y is never referenced, so whether its item appears shows the + mark; whether note x's
    // back link "a" appears shows the ! mark.
    const QString notes = u8("a[#x]\n\nnote#x. text\n\nnote#y. other\n\n");
    const struct
    {
        const char *line;
        const char *withoutStart;
        bool unreferencedListed;
        bool backLinksShown;
    } cases[] = {
        {"notelist:1+.", "notelist+.", true, true},
        {"notelist{color:red}:α!+.", "notelist{color:red}!+.", true, false},
        {"notelist:a!.", "notelist!.", false, false},
        {"notelist(n):10^+.", "notelist(n)^+.", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const QString html = TextileConverter::convert(notes + u8(c.line));
        EXPECT_EQ(html, TextileConverter::convert(notes + u8(c.withoutStart)));
        EXPECT_TRUE(html.contains(u8("<ol")));
        EXPECT_EQ(html.contains(u8("\t<li>other</li>")), c.unreferencedListed);
        EXPECT_EQ(html.contains(u8("<sup><a href=\"#note-x-2\">a</a>")), c.backLinksShown);
    }
}

TEST_F(TextileTest, LongNoteWithoutMarkupConverts)
{
    LogCapture log;
    QString text;
    // The test uses 2000 lines, each with capitals and an unclosed parenthesis. The output must
    // open as a paragraph with NASA in a caps span, and nothing may hit the give-up limit.
    for (int i = 0; i < 2000; ++i)
        text += u8("- line %1 with NASA words and (brackets\n").arg(i);
    const QString html = TextileConverter::convert(text);
    EXPECT_TRUE(html.startsWith(u8("\n<p>- line 0 with <span class=\"caps\">NASA</span>")));
    EXPECT_FALSE(log.contains(u8("gave up")));
}

} // namespace

namespace {

TEST(TextileCapitals, LinearRowGivesWhatItsPatternGives)
{
    // Builds the main rule table with a plain # anchor start and no end, then picks the upperCase
    // row; the test stops if that row is missing.
    const RegexRules rules = TextileConverter::regexTextileWithjavaScriptStart(u8("#"), QString());
    const auto row = std::find_if(rules.cbegin(), rules.cend(),
                                  [](const RegexRule &r) { return r.name == u8("upperCase"); });
    ASSERT_NE(row, rules.cend());
    const Regex pattern(row->pattern);
    const char *cases[] = {
        "NASA and CIA",
        "<h1>NASA</h1> and FBI <b>x",
        "<abbr title=\"x\">NASA</abbr> FBI",
        "ABCD</x> EFG",
        "xABC >ABC AB ABC",
        "ABC<p>DEF</p> GHI",
        "ABC DEF GHI</i>",
        "ABC <",
        "ABC <x",
        "AÄBCD ÜBER",
    };
    for (const char *c : cases) {
        SCOPED_TRACE(c);
        QString linear = u8(c);
        // capitalsRow must give exactly what the pattern's replaceAll gives with the row's
        // template. The cases cover tags around capitals, an existing abbr, an unclosed < and
        // non-ASCII capitals.
        TextileConverter::capitalsRow(linear);
        EXPECT_EQ(linear.toStdString(), pattern.replaceAll(u8(c), row->templateText).toStdString());
    }
}

// The main table's rows as runMainTable() runs them (scans written for a row, the
// matcher given only the stretches that may hold matches) against the row's pattern
// over the whole text, on random texts grown from each pattern's own pieces; some
// of them far apart in lines of words, where the stretches are given one by one.
TEST(TextileMainTable, EveryRowGivesWhatItsPatternGivesOnTheWholeText)
{
    const RegexRules rules = TextileConverter::regexTextileWithjavaScriptStart(u8("#"), QString());
    // More than 30 rows are required, so a table cut short fails here.
    ASSERT_GT(rules.size(), 30);
    // A fixed seed makes every run draw the same texts, so a failure repeats.
    QRandomGenerator random(20261217);
    // On every fourth round, 400 lines of plain words go between two random texts, so matches lie
    // far apart and the row is given separate stretches.
    const QString apart = u8("some words\n").repeated(400);
    int changed = 0;
    for (const RegexRule &rule : rules) {
        SCOPED_TRACE(rule.name.toStdString());
        const RegexDifferential::Grammar grammar(rule.pattern, RegexOption::None);
        for (int k = 0; k < 200; ++k) {
            QString text = RegexDifferential::randomText(grammar, random, 2048);
            if (k % 4 == 3)
                text += apart + RegexDifferential::randomText(grammar, random, 2048);
            // On every third round carriage returns become line feeds, so both line ends are
            // exercised.
            if (k % 3 == 0)
                text.replace(u"\r"_qs, u"\n"_qs);
            // The reference is one simpleTransform pass of this single rule over the whole text.
            RegexConverter whole(text, {rule});
            whole.simpleTransform();
            QString byRow = text;
            TextileConverter::runMainTableRow(byRow, rule);
            ASSERT_EQ(RegexDifferential::shown(byRow),
                      RegexDifferential::shown(whole.workingText()))
                << "on \"" << RegexDifferential::shown(text) << "\"";
            // Counts the texts the row changed. With 200 texts per row, the bound below asks that
            // more than half of all texts change.
            changed += byRow != text;
        }
    }
    // The texts are to the point: most rows change most of them.
    EXPECT_GT(changed, int(rules.size()) * 100);
}

// The tables are found by a scan of their own: where the table pattern finds them.
TEST(TextileTables, BlocksAreWhereThePatternFindsThem)
{
    const QString pattern = TextileConverter::tablePattern();
    // Dots must match line separators so a table block can span lines; tableBlocks must match
    // every pattern match in order, location and length.
    const RegexDifferential::Grammar grammar(pattern, RegexOption::DotMatchesLineSeparators);
    QRandomGenerator random(20261217);
    int found = 0;
    for (int k = 0; k < 3000; ++k) {
        QString text = RegexDifferential::randomText(grammar, random, 2048);
        if (k % 2 == 0)
            text.replace(u8("\r"), u8("\n"));
        QList<TextRange> expected;
        for (const RegexMatch &match :
             MarkupRegex::matches(text, pattern, RegexOption::DotMatchesLineSeparators))
            expected.append(match.range());
        const QList<TextRange> blocks = TextileConverter::tableBlocks(text);
        ASSERT_EQ(blocks.size(), expected.size()) << RegexDifferential::shown(text);
        for (qsizetype b = 0; b < blocks.size(); ++b) {
            EXPECT_EQ(blocks[b].location, expected[b].location) << RegexDifferential::shown(text);
            EXPECT_EQ(blocks[b].length, expected[b].length) << RegexDifferential::shown(text);
        }
        found += int(blocks.size());
    }
    // More than 1000 blocks over 3000 texts shows that the grammar's texts do hold tables.
    EXPECT_GT(found, 1000);
}

// The note references are found by a scan of their own: where their two patterns
// find them.
TEST(TextileNoteLists, ReferencesAreWhereThePatternsFindThem)
{
    const QStringList patterns = {TextileConverter::noteReferencePattern(),
                                  TextileConverter::classedNoteReferencePattern()};
    const RegexDifferential::Grammar grammars[] = {{patterns.at(0), RegexOption::None},
                                                   {patterns.at(1), RegexOption::None}};
    QRandomGenerator random(20261217);
    int found = 0;
    for (int k = 0; k < 2000; ++k) {
        // Each text joins a longer piece from one grammar and a shorter one from the other,
        // alternating the order, so both reference forms appear together.
        QString text = RegexDifferential::randomText(grammars[k % 2], random, 2048) +
                       RegexDifferential::randomText(grammars[1 - k % 2], random, 512);
        QList<qsizetype> expected;
        for (const QString &pattern : patterns) {
            for (const RegexMatch &match : MarkupRegex::matches(text, pattern, RegexOption::None))
                expected.append(match.range().location * 100000 + match.range().length);
        }
        std::sort(expected.begin(), expected.end());
        QList<qsizetype> references;
        for (const TextRange &r : TextileConverter::noteReferences(text))
            references.append(r.location * 100000 + r.length);
        // The merged, sorted matches of both patterns must equal noteReferences' list exactly.
        ASSERT_EQ(references, expected) << RegexDifferential::shown(text);
        found += int(references.size());
    }
    EXPECT_GT(found, 2000);
}

// A block signature stands on one line, from its start: the signatures of a text are
// rewritten as those of each of its lines alone are, whatever ends the lines.
TEST(TextileSignatures, TextIsRewrittenAsItsLinesAlone)
{
    LogCapture log;
    std::vector<RegexDifferential::Grammar> grammars;
    for (const RegexRule &row : TextileConverter::regexAttributedBlockTextile())
        grammars.emplace_back(row.pattern, RegexOption::None);
    QRandomGenerator random(20261217);
    int rewritten = 0;
    for (int k = 0; k < 200; ++k) {
        QString text;
        for (int piece = 0; piece < 40; ++piece) {
            // Signature lines far apart are given to the matcher one by one.
            if (k % 2 == 0 && piece == 20)
                text += u8("\n") + u8("x").repeated(5000) + u8("\n");
            const auto &grammar = grammars.at(random.bounded(int(grammars.size())));
            // A third of the parts are pattern fragments and the rest whole samples; half are
            // followed by a line end taken from RegexDifferential::lineEnds().
            text += random.bounded(3) == 0 ? grammar.piece(random) : grammar.sample(random);
            if (random.bounded(2) == 0)
                text += RegexDifferential::lineEnds().at(
                    random.bounded(int(RegexDifferential::lineEnds().size())));
        }
        QString byLine;
        qsizetype from = 0;
        // Cuts after each line-end character (LF, VT, FF, CR, NEL, LS, PS), keeping the end with
        // its line, so CR LF splits into two pieces. The loop runs one past the end so a last line
        // without an end is converted too.
        for (qsizetype at = 0; at <= text.size(); ++at) {
            const char16_t c = at < text.size() ? text.at(at).unicode() : u'\n';
            if (at < text.size() &&
                !((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029))
                continue;
            TextileConverter line(text.mid(from, at + 1 - from));
            line.preBlockTransform();
            byLine += line.workingText();
            from = at + 1;
        }
        TextileConverter whole(text);
        whole.preBlockTransform();
        ASSERT_EQ(RegexDifferential::shown(whole.workingText()), RegexDifferential::shown(byLine))
            << RegexDifferential::shown(text);
        rewritten += whole.workingText() != text;
    }
    // More than 150 of the 200 texts must change, so the check is not passed on texts with no
    // signatures.
    EXPECT_GT(rewritten, 150);
}

// A long working text goes through the main table in sections, each alone, and a
// row is passed over where the text lacks a character it needs: the text must come
// out as it does whole through every row, wherever the matches stand near the cuts,
// and when a text holds only the pieces of a few rows (which other rows' templates
// may give characters to).
TEST(TextileMainTable, LongTextInSectionsComesOutAsWhole)
{
    const RegexRules rules = TextileConverter::regexTextileWithjavaScriptStart(u8("#"), QString());
    std::vector<RegexDifferential::Grammar> grammars;
    for (const RegexRule &rule : rules)
        grammars.emplace_back(rule.pattern, RegexOption::None);
    // What may stand around a cut: capitals before an opening or a closing tag, a
    // block that a footnote row ends at an empty line, marks closing after a line end.
    const QStringList aroundCuts = {
        u8("\n\n<p>"),
        u8("\n\n</p>\n"),
        u8("\n\n<h1>ABC</h1>"),
        u8(" NASA\n\n"),
        u8("fn1^. x\n\n"),
        u8("??a\n??\n"),
        u8("\n\n<[1] x"),
        u8("@a\n@ "),
        u8("*a*\n\n"),
        u8("\n\n<b>*a*</b>"),
        u8("table(#t).\n\n<table>"),
        u8("\n"),
    };
    for (quint32 seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        QRandomGenerator random(seed);
        // Seeds 1 to 3 use every grammar, add aroundCuts pieces about a third of the time, and
        // grow the text to 160 KiB so it is cut into sections. Other seeds build 4 KiB texts from
        // a few grammars.
        const bool cut = seed <= 3;
        std::vector<const RegexDifferential::Grammar *> chosen;
        while (chosen.empty()) {
            for (const auto &grammar : grammars) {
                // Each grammar is taken with a chance of 2 in the number of grammars, and the
                // outer loop repeats until at least one is chosen.
                if (cut || random.bounded(int(grammars.size())) < 2)
                    chosen.push_back(&grammar);
            }
        }
        QString text;
        while (text.size() < (cut ? 160 * 1024 : 4 * 1024)) {
            if (cut && random.bounded(3) == 0) {
                text += aroundCuts.at(random.bounded(int(aroundCuts.size())));
            } else {
                const auto &grammar = *chosen.at(random.bounded(int(chosen.size())));
                text += random.bounded(2) == 0 ? grammar.sample(random) : grammar.piece(random);
            }
        }
        // Two whole-text simpleTransform passes are the reference for runMainTable(2) on the
        // sectioned converter.
        RegexConverter whole(text, rules);
        whole.simpleTransform();
        whole.simpleTransform();
        TextileConverter sections(text);
        sections.runMainTable(2);
        ASSERT_EQ(sections.workingText().size(), whole.workingText().size());
        // Sizes are asserted first and the text is compared with ==, so a failure does not print
        // 160 KiB of text.
        EXPECT_TRUE(sections.workingText() == whole.workingText());
    }
}

// A single line of megabytes of the marks Textile works longest on is stopped near
// the conversion's time limit, however long each pass takes over it.
// The processor time of the conversion is weighed, not the time on the clock. A
// loaded machine stretches the work between two looks at the limit (slower memory,
// slower page faults), so twice the limit is allowed: a line converted whole takes
// seconds to minutes.
TEST_F(TextileTest, HugeSingleLineIsStoppedNearTheLimit)
{
    // The previous limit is saved and put back at the end, so later tests keep it.
    const auto saved = ConversionDriver::builtinTimeLimit();
    constexpr auto bound = std::chrono::milliseconds(300);
    // Twice the 300 ms limit, in nanoseconds, the unit of the threadTime differences.
    constexpr qint64 allowedNanoseconds = 600LL * 1000 * 1000;
    ConversionDriver::setBuiltinTimeLimitForTesting(bound);
    // Table rows of millions of cells, references to notes, marks, capitals.
    for (const char *unit : {"|", "|a", "[#c][] ", "[#a]", "*a", "ABC("}) {
        // Each unit is repeated to about 8 Mi characters ("|a" 4194304 times), and then its first
        // character is added, so the line does not end on a whole unit.
        const QString note =
            u8(unit).repeated(8 * 1024 * 1024 / qsizetype(std::strlen(unit))) + u8(unit).left(1);
        // Measures this thread's processor time around the conversion.
        const qint64 start = ConversionProfile::threadTime();
        const QString html = ConversionDriver::builtinConversion(note, u8("textile"));
        const qint64 spent = ConversionProfile::threadTime() - start;
        // Each of these takes seconds: it is stopped, not converted.
        EXPECT_TRUE(html == ConversionDriver::timedOutConversionText())
            << unit << ": converted whole in " << spent / 1000000 << " ms";
        EXPECT_LT(spent, allowedNanoseconds)
            << unit << ": " << spent / 1000000 << " ms of processor time under a limit of "
            << bound.count() << " ms";
    }
    ConversionDriver::setBuiltinTimeLimitForTesting(saved);
}

// A quoted link whose match starts at the '":' has an empty link text; the rest of
// the match is its target, not its text.
TEST_F(TextileTest, QuotedLinkStartingAtItsColonHasAnEmptyText)
{
    // The match starting at the first '":' takes 'b c":d' as its target, so the href holds the
    // second quote and colon as written.
    EXPECT_EQ(TextileConverter::convert(u8("a\":b c\":d e")).trimmed().toStdString(),
              "<p>a<a href=\"b c\":d\"></a> e</p>");
}

} // namespace
