/*
 * Checks the Zephyl note converter end to end. Tables of Sample rows, grouped by feature, are
 * converted with ZephylConverter::transform and compared with their exact HTML. Each table runs
 * twice, with the HTML5 flag off and on, through the "{/>}" placeholder that withClose fills in.
 * Further fixtures read back the converter's set-up state, check that script-form anchor ids
 * cannot end their onclick string, and confine table files to a temporary notebook set through
 * TableFolderScope. The last groups feed long, repetitive or random notes that must convert to the
 * expected output. Each fixture resets the standard user defaults before and after each test.
 */
#include "markup/zephyl/zephylconverter.h"
#include "platform/log.h"
#include "platform/userdefaults.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Expected texts write the end of a void tag as "{/>}"; each case runs with both
// forms of it.
QString withClose(const char *expected, bool html5)
{
    // For example, "<hr{/>}" gives "<hr>" for HTML5 and "<hr />" otherwise.
    return QString::fromUtf8(expected).replace(QStringLiteral("{/>}"),
                                               html5 ? QStringLiteral(">") : QStringLiteral(" />"));
}

// Compared as UTF-8 so that a failure prints readable text.
std::string convert(const QString &note, bool scriptAnchors = false)
{
    // The constructor takes the note and the anchor mode. transform then runs every pass on the
    // converter's working text and returns the HTML.
    ZephylConverter converter(note, scriptAnchors);
    return converter.transform().toStdString();
}

// One case: a description printed on failure, the note, and the expected HTML with "{/>}" at each
// void-tag end. The last field says whether script anchors are used and defaults to false, so most
// rows give only three fields.
struct Sample
{
    const char *what;
    const char *note;
    const char *expected;
    bool scriptAnchors = false;
};

// ---- set-up, rule table and pass order ------------------------------------------------

const Sample ruleSamples[] = {
    {"rooted link without a directive", "[[page]]",
     R"(<p><a href="page" alt="page" title="page">page</a></p>)"},
    {"named rooted link", "[[page::text]]",
     R"(<p><a href="page" alt="page" title="page">text</a></p>)"},
    {"directive gives the root", "[[page]][![notes/]!]\n\n[[b::c]]",
     "<p><a href=\"notes/page\" alt=\"page\" title=\"page\">page</a></p>\n\n"
     "<p><a href=\"notes/b\" alt=\"b\" title=\"b\">c</a></p>"},
    {"first directive wins, its copies go, another root stays", "[![a/]!][[p]] [![b/]!] [![a/]!]",
     R"(<p><a href="a/p" alt="p" title="p">p</a> [![b/]!] </p>)"},
    {"in-page link", "[^ top::Back]", R"(<p><a href="#top">Back</a></p>)"},
    {"in-page link, script form", "[^ top::Back]",
     R"(<p><a href="javascript:;" onclick="document.location.hash='top';">Back</a></p>)", true},
    {"anchor", "[^ top]", R"(<p><a name="top"> </a></p>)"},
    {"named link", "[http://example.org/a::Site]",
     R"(<p><a href="http://example.org/a" alt="Site" title="Site">Site</a></p>)"},
    {"underlined heading eats the blank line after it", "Title\n===\n\nNext",
     "<h1>Title</h1>\nNext<br{/>}"},
    {"hash headings", "# One\n\n##### Five\n\n###### Six",
     "<h1>One</h1>\n\n<h5>Five</h5>\n\n<h6>Six</h6>"},
    {"no blank after the hashes, or seven of them", "#x\n\n####### x",
     "<p>#x</p>\n\n<p>####### x</p>"},
    {"inline marks", "**b** __u__ ~~s~~ ++e++ ^^p^^ ??m??",
     "<p><strong>b</strong> <ins>u</ins> <sub>s</sub> <em>e</em> <sup>p</sup> "
     "<mark>m</mark></p>"},
    {"three hyphens are a rule before strike-through sees them", "---", "<hr{/>}"},
    {"strike-through across a line end", "--x\ny--", "<p><del>x<br{/>}\ny</del></p>"},
    {"bold across a line end", "**a\nb**", "<p><strong>a<br{/>}\nb</strong></p>"},
    {"keywords mid-line", "a +quote+ b +endquote+ c", "<p>a <blockquote> b </blockquote> c</p>"},
    {"code block gets no line breaks", "+code+\nx = 1\ny = 2\n+endcode+",
     "<pre><code>\nx = 1\ny = 2\n</code></pre>"},
    {"HTML comment keywords", "+comment+hidden+endcomment+", "<!--hidden-->"},
    {"an opened comment then a blank reads as a bullet line", "+comment+ hidden +endcomment+",
     "<br{/>}<!-- hidden -->"},
    {"span keywords", "+span+x+endspan+", "<p><span>x</span></p>"},
    {"empty note", "", ""},
};

// ---- protected pieces ------------------------------------------------------------------

const Sample protectedSamples[] = {
    {"escaped parentheses", R"(\(x\))", "<p>(x)</p>"},
    {"escaped stars are no bold", R"(\*\*x\*\*)", "<p>**x**</p>"},
    {"escaped angle brackets reach the HTML bare", R"(\<b\>)", "<p><b></p>"},
    {"escaped backslash", R"(a\\b)", R"(<p>a\b</p>)"},
    {"escaped hash is no heading", R"(\# x)", "<p># x</p>"},
    {"escaped dollar opens no comment", "\\$ kept\n\nnext", "<p>$ kept</p>\n\n<p>next</p>"},
    {"comment block dropped", "text\n\n$ a comment\nstill the comment\n\nafter",
     "<p>text</p>\n\n<p>after</p>"},
    {"comment at the end of the note", "text\n\n  $$ last words", "<p>text</p>"},
    {"inline HTML", "@@<b>x</b>@@", "<p><b>x</b></p>"},
    {"inline HTML does not cross a line end", "@@a\nb@@", "<p>@@a<br{/>}\nb@@</p>"},
    {"raw HTML block keeps its @@", "+html+\n<i>@@raw@@ & **x**</i>\n+endhtml+",
     "<p>\n<i>@@raw@@ & **x**</i>\n</p>"},
    {"inline HTML: the nearest pair closes, the pairs inside go", "@@@x@@ @@@@@@ @@a@@@",
     "<p>@x  a@@@</p>"},
    {"inline HTML: a token typed before the piece's own takes the piece, once",
     "%%SavedHTMLInline1%% @@<b>x</b>@@ @@<i>y</i>@@ %%SavedHTMLInline2%%",
     "<p><b>x</b> %%SavedHTMLInline1%% <i>y</i> %%SavedHTMLInline2%%</p>"},
    {"inline HTML and HTML blocks: a piece put back is not swept again",
     "+html+<u>%%SavedHTMLInline1%%</u>+endhtml+ @@%%SavedHTMLBlock(1)%%@@",
     "<p><u>%%SavedHTMLInline1%%</u> %%SavedHTMLBlock(1)%%</p>"},
    {"in-page link target holding inline HTML, script form",
     "[^ a@@<b>t</b>@@+html+<q>+endhtml+::z] @@<i>u</i>@@",
     R"(<p><a href="javascript:;" onclick="document.location.hash='a<b>t</b><q>';">z</a> <i>u</i></p>)",
     true},
    {"named-link target held back from the rule table", "[docs/x__y__z.html::site]",
     R"(<p><a href="docs/x__y__z.html" alt="site" title="site">site</a></p>)"},
    {"in-page link left to its row", "[^ note::see]", R"(<p><a href="#note">see</a></p>)"},
    {"image", "(A photo)[pics/a.jpg]",
     R"(<p><img src="pics/a.jpg" alt="A photo" title="A photo"{/>}</p>)"},
    {"image text starts at the first bracket of the line", "See (this) and (A photo)[pics/a.jpg]",
     R"(<p>See <img src="pics/a.jpg" alt="this) and (A photo" title="this) and (A photo"{/>}</p>)"},
    {"bare image path", "see photo.png here", R"(<p>see <img src="photo.png"{/>} here</p>)"},
    {"image path in an attribute stays", R"(src="photo.png")", R"(<p>src="photo.png"</p>)"},
    {"video and audio", "movie.mp4 song.mp3",
     R"(<p><video src="movie.mp4" type="video/mp4" controls="controls">Not supported</video> )"
     R"(<audio src="song.mp3" type="audio/mp3" controls="controls">Not supported</audio></p>)"},
    {"upper-case extension is text", "PHOTO.PNG", "<p>PHOTO.PNG</p>"},
    {"web address", "see http://www.example.com/a?b=1&c=2 now",
     R"(<p>see <a href="http://www.example.com/a?b=1&c=2">http://www.example.com/a?b=1&c=2</a> now</p>)"},
    {"entities", "A & B <i> \"q\" Über", "<p>A &amp; B &lt;i&gt; &quot;q&quot; &Uuml;ber</p>"},
    {"attribute value keeps its ampersand", R"(class="a&b")", R"(<p>class="a&b"</p>)"},
};

// ---- table of contents, keyword tags, references -------------------------------------

const Sample contentsSamples[] = {
    {"table of contents", "+tableofcontents+\n\n# A\n\n## B\n\n# C",
     "<ul>\n\t<li><a href=\"#toc_1\">A</a>\n\t<ul>\n\t<li><a href=\"#toc_2\">B</a></li>\n"
     "\t</ul>\n</li>\n<li><a href=\"#toc_3\">C</a></li>\n</ul>\n\n\n"
     "<a name=\"toc_1\"></a><h1>A</h1>\n\n<a name=\"toc_2\"></a><h2>B</h2>\n\n"
     "<a name=\"toc_3\"></a><h1>C</h1>"},
    {"table of contents, script form", "+tableofcontents+\n\n# A",
     "<ul>\n\t<li><a href=\"javascript:;\" "
     "onclick=\"document.location.hash='toc_1';\">A</a></li>\n</ul>\n\n\n"
     "<a name=\"toc_1\"></a><h1>A</h1>",
     true},
    {"identical headings: both anchors before the first", "+tableofcontents+\n\n# A\n\n# A",
     "<ul>\n\t<li><a href=\"#toc_1\">A</a></li>\n<li><a href=\"#toc_2\">A</a></li>\n</ul>\n\n\n"
     "<a name=\"toc_1\"></a><a name=\"toc_2\"></a><h1>A</h1>\n\n<h1>A</h1>"},
    {"heading lines holding an anchor of their own",
     "+tableofcontents+\n\n# [^ x] A\n\n# B\n\n# [^ x] A",
     "<ul>\n\t<li><a href=\"#toc_1\"><a name=\"x\"> </a> A</a></li>\n"
     "<li><a href=\"#toc_2\">B</a></li>\n<li><a href=\"#toc_3\"><a name=\"x\"> </a> A</a></li>\n"
     "</ul>\n\n\n<a name=\"toc_1\"></a><a name=\"toc_3\"></a><h1><a name=\"x\"> </a> A</h1>\n\n"
     "<a name=\"toc_2\"></a><h1>B</h1>\n\n<h1><a name=\"x\"> </a> A</h1>"},
    // Lines holding a tag that begins with "<h" are found in one pass as well.
    {"heading lines holding rules", "+tableofcontents+\n\n# A ---\n\n## B\n\n# A ---\n\n# C --- x",
     "<ul>\n\t<li><a href=\"#toc_1\">A <hr{/>}</a>\n\t<ul>\n\t<li><a href=\"#toc_2\">B</a></li>\n"
     "\t</ul>\n</li>\n<li><a href=\"#toc_3\">A <hr{/>}</a></li>\n"
     "<li><a href=\"#toc_4\">C <hr{/>} x</a></li>\n</ul>\n\n\n"
     "<a name=\"toc_1\"></a><a name=\"toc_3\"></a><h1>A <hr{/>}</h1>\n\n"
     "<a name=\"toc_2\"></a><h2>B</h2>\n\n<h1>A <hr{/>}</h1>\n\n"
     "<a name=\"toc_4\"></a><h1>C <hr{/>} x</h1>"},
    {"table of contents without headings", "+tableofcontents+\n\ntext", "<p>text</p>"},
    {"no marker, no anchors", "# A", "<h1>A</h1>"},
    {"quote with legend", "+quote:Note+\ntext\n+endquote+",
     "<p><blockquote><legend>Note</legend>text<br{/>}\n</blockquote></p>"},
    {"identical quote openers", "+quote:A+x+endquote+ +quote:A+y+endquote+",
     "<p><blockquote><legend>A</legend>x</blockquote> "
     "<blockquote><legend>A</legend>y</blockquote></p>"},
    {"quote with legend and attributes", "+quote: Note |class=\"tip\"+x+endquote+",
     R"(<p><blockquote class="tip"><legend>Note</legend>x</blockquote></p>)"},
    {"quote with attributes", "+quote|class=\"tip\"+x+endquote+",
     R"(<p><blockquote class="tip">x</blockquote></p>)"},
    {"paragraph with attributes", "+para|class=\"lead\"+\nz\n+endpara+",
     "<p class=\"lead\"><br{/>}\nz<br{/>}\n</p>"},
    {"division with attributes", "+div|class=\"box\"+\nw\n+enddiv+",
     "<p><div class=\"box\">\nw<br{/>}\n</div></p>"},
    {"span with attributes, a keyword without a bar stays", "+span|id=\"s\"+x+endspan+ +spanish+",
     R"(<p><span id="s">x</span> +spanish+</p>)"},
    // The opener with attributes opens the preformatted block that "+endcode+" closes.
    {"code with attributes", "+code|class=\"c\"+x+endcode+",
     R"(<pre><code class="c">x</code></pre>)"},
    {"references and their list", "A==first==B==second==\n\n+showreferences+",
     "<p>A<sup id=\"cite_ref-1\"><a href=\"#cite_note-1\">[1]</a></sup>B<sup "
     "id=\"cite_ref-2\"><a href=\"#cite_note-2\">[2]</a></sup></p>\n\n"
     "<ol class=\"references\">\n"
     "<li id=\"cite_note-1\"> <a href=\"#cite_ref-1\">&#x2191;</a> <small>first</small></li>\n"
     "<li id=\"cite_note-2\"> <a href=\"#cite_ref-2\">&#x2191;</a> <small>second</small></li>\n"
     "</ol>"},
    {"reference, script form", "A==x==\n\n+showreferences+",
     "<p>A<sup id=\"cite_ref-1\"><a href=\"javascript:;\" "
     "onclick=\"document.location.hash='cite_note-1';\">[1]</a></sup></p>\n\n"
     "<ol class=\"references\">\n<li id=\"cite_note-1\"> <a href=\"javascript:;\" "
     "onclick=\"document.location.hash='cite_ref-1';\">&#x2191;</a> <small>x</small></li>\n"
     "</ol>",
     true},
    {"identical references", "a==x==b==x==",
     "<p>a<sup id=\"cite_ref-1\"><a href=\"#cite_note-1\">"
     "[1]</a></sup>b<sup id=\"cite_ref-2\"><a href=\"#cite_note-2\">[2]</a></sup></p>"},
    {"reference across a line end, no list without the marker", "a==x\ny==b",
     "<p>a<sup id=\"cite_ref-1\"><a href=\"#cite_note-1\">[1]</a></sup>b</p>"},
    {"list marker without references", "text\n\n+showreferences+", "<p>text</p>"},
};

// ---- lists and definition lists -------------------------------------------------------

const Sample listSamples[] = {
    {"numbered", "1. a\n2. b", "<ol>\n\t<li>a</li>\n<li>b</li>\n</ol>"},
    {"bullets", "- a\n- b", "<ul>\n\t<li>a</li>\n<li>b</li>\n</ul>"},
    {"plus and star bullets", "+ a\n* b", "<ul>\n\t<li>a</li>\n<li>b</li>\n</ul>"},
    {"bullets then numbers stay one unordered list", "- a\n1. b",
     "<ul>\n\t<li>a</li>\n<li>b</li>\n</ul>"},
    {"continuation line joins its item", "- a\nmore\n- b",
     "<ul>\n\t<li>a<br{/>}more</li>\n<li>b</li>\n</ul>"},
    {"nested by a tab", "* a\n\t* b\n* c",
     "<ul>\n\t<li>a\n\t<ul>\n\t<li>b</li>\n\t</ul>\n</li>\n<li>c</li>\n</ul>"},
    {"nested numbered", "1. a\n\t1. b\n2. c",
     "<ol>\n\t<li>a\n<ol>\n\t<li>b</li>\n</ol></li>\n<li>c</li>\n</ol>"},
    {"first line indented by one tab", "\t- a\n\t- b",
     "<ul>\n\t<li>a\n\t<ul>\n\t<li>b</li>\n\t</ul>\n</li>\n</ul>"},
    {"a tab inside the text counts", "- a\n- b\tc",
     "<ul>\n\t<li>a\n\t<ul>\n\t<li>bc</li>\n\t</ul>\n</li>\n</ul>"},
    {"a jump of two levels closes one list on the way back", "- a\n\t- b\n\t\t\t- c\n\t- d",
     "<ul>\n\t<li>a\n\t<ul>\n\t<li>b\n\t\t<ul>\n\t\t<li>c</li>\n\t\t</ul>\n</li>\n"
     "\t<li>d</li>\n\t</ul>\n</li>\n</ul>"},
    {"not lists", "2x faster\n\n3.14 is pi", "<p>2x faster</p>\n\n<p>3.14 is pi</p>"},
    {"lines of digits above a numbered list join it", "12\n1. a",
     "<br{/>}12<ol>\n\t<li>a</li>\n</ol>"},
    {"but not a bullet list", "12\n- a", "12<br{/>}\n<ul>\n\t<li>a</li>\n</ul>"},
    {"the same text earlier in a paragraph keeps its place", "bread - milk\n\nbuy\n- milk",
     "<p>bread - milk</p>\n\nbuy<br{/>}\n<ul>\n\t<li>milk</li>\n</ul>"},
    {"one-line definition list", ":: HTML : HyperText Markup Language",
     "<p><dl>\n\t<dt>HTML</dt>\n\t<dd>HyperText Markup Language</dd>\n</dl></p>"},
    {"a colon starts another definition", ":: Shop : Opens 10:30",
     "<p><dl>\n\t<dt>Shop</dt>\n\t<dd>Opens 10</dd>\n\t<dd>30</dd>\n</dl></p>"},
    {"two terms, a definition over two lines",
     ":: Term : first : second\n:: Other : its meaning\ngoes on",
     "<p><dl>\n\t<dt>Term</dt>\n\t<dd>first</dd>\n\t<dd>second</dd>\n\t<dt>Other</dt>\n"
     "\t<dd>its meaning<br{/>}goes on</dd>\n</dl></p>"},
};

// ---- tables, paragraphs and line breaks -----------------------------------------------

const Sample tableSamples[] = {
    {"cells one per line, a blank line ends the row", "+table+\na\nb\n\nc\n+endtable+",
     "<table>\n\t<tr>\n\t\t<td>a</td>\n\t\t<td>b</td>\n\t</tr>\n\t<tr>\n\t\t<td>c</td>\n"
     "</table>"},
    {"caption, head, attributes",
     "+table|class=\"fruit\"+\n+caption:Prices+\n+tablehead\nFruit\nPrice\n+endtablehead+\n"
     "Apple\nclass=\"num\"\n3\n\nPear\n4\n+endtable+",
     "<table class=\"fruit\">\n\t<caption>Prices</caption>\n\t<thead>\n\t\t<th>Fruit</th>\n"
     "\t\t<th>Price</th>\n\t</thead>\n\t<tr>\n\t\t<td>Apple</td>\n\t\t<td class=\"num\">3</td>\n"
     "\t</tr>\n\t<tr>\n\t\t<td>Pear</td>\n\t\t<td>4</td>\n</table>"},
    {"separator", "+table [;]+\nApple;3\nPear;4\n+endtable+",
     "<table>\n\t<tr>\n\t\t<td>Apple</td>\n\t\t<td>3</td>\n\t</tr>\n\t<tr>\n\t\t<td>Pear</td>\n"
     "\t\t<td>4</td>\n\t</tr>\n</table>"},
    {"bar as separator", "+table [|]+\na|b\n+endtable+",
     "<table>\n\t<tr>\n\t\t<td>a</td>\n\t\t<td>b</td>\n\t</tr>\n</table>"},
    {"separator and attributes", "+table [;]|border=\"1\"+\na;b\n+endtable+",
     "<table border=\"1\">\n\t<tr>\n\t\t<td>a</td>\n\t\t<td>b</td>\n\t</tr>\n</table>"},
    {"head and foot with attributes, header cell",
     "+table+\n+tablehead|class=\"h\"\n!!x\n+endtablehead+\n!!y\nz\n+tablefoot\nf\n"
     "+endtablefoot+\n+endtable+",
     "<table>\n\t<thead class=\"h\">\n\t\t<th>x</th>\n\t</thead>\n\t<tr>\n\t\t<th>y</th>\n"
     "\t\t<td>z</td>\n\t<tfoot>\n\t<tr>\n\t\t<td>f</td>\n\t</tfoot>\n</table>"},
    {"a cell holding href= is a cell", "+table+\n[x.html::y]\n+endtable+",
     "<table>\n\t<tr>\n\t\t<td><a href=\"x.html\" alt=\"y\" title=\"y\">y</a></td>\n</table>"},
    {"short caption", "+table+\n+caption:+\na\n+endtable+",
     "<table>\n\t<caption></caption>\n\t<tr>\n\t\t<td>a</td>\n</table>"},
    {"no end keyword, no table", "+table+\na", "<p>+table+<br{/>}\na</p>"},
    {"paragraph line breaks", "line one\nline two", "<p>line one<br{/>}\nline two</p>"},
    {"a del line gets its break", "--x--\ny", "<p><del>x</del><br{/>}\ny</p>"},
    {"a division line gets none", "+div+\nx\n+enddiv+", "<p><div>\nx<br{/>}\n</div></p>"},
};

// The parameter is the HTML5 flag. Each TEST_P checks a whole table in a loop, so one failing row
// does not stop the rest, but all rows of a table share one test name.
class ZephylSampleTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        // The reset comes first and the flag is set after it. The converter reads the flag from
        // the standard defaults when it converts.
        UserDefaults::resetStandardForTesting();
        UserDefaults::standard().setBool(GetParam(), QStringLiteral("MARKUP_USE_HTML5"));
    }
    void TearDown() override { UserDefaults::resetStandardForTesting(); }

    // Takes the array by reference so that its length N is known. Each row is converted, compared
    // with its expectation filled in for this run's flag, and named in the failure message.
    template <size_t N> void check(const Sample (&samples)[N])
    {
        for (const Sample &sample : samples) {
            EXPECT_EQ(convert(QString::fromUtf8(sample.note), sample.scriptAnchors),
                      withClose(sample.expected, GetParam()).toStdString())
                << sample.what;
        }
    }
};

// Each TEST_P below runs one sample table under both flag values.
TEST_P(ZephylSampleTest, RuleTable)
{
    check(ruleSamples);
}
TEST_P(ZephylSampleTest, ProtectedPieces)
{
    check(protectedSamples);
}
TEST_P(ZephylSampleTest, ContentsQuotesReferences)
{
    check(contentsSamples);
}
TEST_P(ZephylSampleTest, Lists)
{
    check(listSamples);
}
TEST_P(ZephylSampleTest, TablesParagraphsBreaks)
{
    check(tableSamples);
}

// The two parameter values appear as "Xhtml" and "Html5" in the test names.
INSTANTIATE_TEST_SUITE_P(VoidTagForms, ZephylSampleTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Html5" : "Xhtml"; });

// Fixture for the single tests. They run on reset defaults, so their expectations, written out in
// full, end void tags in " />".
class ZephylTest : public ::testing::Test
{
protected:
    void SetUp() override { UserDefaults::resetStandardForTesting(); }
    void TearDown() override { UserDefaults::resetStandardForTesting(); }
};

TEST_F(ZephylTest, SetUpReadsTheDirectiveAndTheAnchorMode)
{
    // The note holds the directive twice, then a different one.
    const ZephylConverter plain(QStringLiteral("[![a/]!] x [![a/]!] [![b/]!]"));
    // Only the first directive sets linkRoot.
    EXPECT_EQ(plain.linkRoot(), QStringLiteral("a/"));
    EXPECT_FALSE(plain.usesJavascriptAnchors());
    // Both copies of the first directive are taken out of the working text while "[![b/]!]" stays.
    // Set-up also appends two line feeds to the note.
    EXPECT_EQ(plain.workingText(), QStringLiteral(" x  [![b/]!]\n\n"));

    // Without a directive the root is empty. The second argument turns script anchors on.
    const ZephylConverter script(QStringLiteral("x"), true);
    EXPECT_EQ(script.linkRoot(), QString());
    EXPECT_TRUE(script.usesJavascriptAnchors());
    // The rule table holds 32 rows, so adding or removing a row means changing this count.
    EXPECT_EQ(script.rules().size(), 32);
}

// The id of an in-page link is note text inside a JavaScript string inside the
// onclick attribute: neither a quote nor a backslash may end either.
TEST_F(ZephylTest, ScriptAnchorIdCannotLeaveTheOnclick)
{
    // Each case puts a hazard into the id: a single quote, a backslash followed by a quote, a
    // double quote, or an image path. A single quote gets a backslash before it, and a backslash
    // is doubled. A double quote becomes &quot;, so the attribute stays open. An image path is
    // converted first, and the quotes of the resulting img tag become &quot; as well.
    const struct
    {
        const char *note;
        const char *expected;
    } cases[] = {
        {"[^ x';alert(1);'::y]",
         R"(<p><a href="javascript:;" onclick="document.location.hash='x\';alert(1);\'';">y</a></p>)"},
        {R"([^ a\\';alert(1)//::z])",
         R"(<p><a href="javascript:;" onclick="document.location.hash='a\\\';alert(1)//';">z</a></p>)"},
        {"[^ a\\\";b::z]",
         R"(<p><a href="javascript:;" onclick="document.location.hash='a\\&quot;;b';">z</a></p>)"},
        {"[^ pic.png::z]",
         R"(<p><a href="javascript:;" onclick="document.location.hash='<img src=&quot;pic.png&quot; />';">z</a></p>)"},
    };
    // Every expected text ends the onclick string with the converter's own "';" and nothing from
    // the note.
    for (const auto &c : cases)
        EXPECT_EQ(convert(QString::fromUtf8(c.note), true), std::string(c.expected)) << c.note;

    // Text that looks like the marks the converter uses inside does not confuse it.
    const QString marks =
        QString(QChar(0xFDD0)) + u'0' + QChar(0xFDD0) + QChar(0xFDD1) + u'0' + QChar(0xFDD1);
    // The marks, a "0" wrapped in each of the two characters, pass to the output unchanged, and
    // the quote in the id after them is still escaped.
    EXPECT_EQ(convert(marks + QStringLiteral("[^ q'::z]"), true),
              (QStringLiteral("<p>") + marks +
               QStringLiteral(
                   R"(<a href="javascript:;" onclick="document.location.hash='q\'';">z</a></p>)"))
                  .toStdString());
}

// The comment line "$ 5" also stands at the end of "costs $ 5". The removal must take the comment
// block itself and leave the earlier occurrence in the first paragraph.
TEST_F(ZephylTest, CommentIsRemovedWhereItStands)
{
    // The same text ends the paragraph above; only the comment goes.
    EXPECT_EQ(convert(QStringLiteral("costs $ 5\n\n$ 5\n\nend")), "<p>costs $ 5</p>\n\n<p>end</p>");
}

// ---- table files -------------------------------------------------------------------------

// Tables read their files from inside the note's notebook, a folder of its own here.
class ZephylTableFileTest : public ZephylTest
{
protected:
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        // Names may hold a subfolder, which the caller must create first.
        const QString path = notebook.path() + QStringLiteral("/") + name;
        // The QFile closes and flushes when it leaves scope at return, so the file is complete
        // before the caller converts.
        QFile file(path);
        // A failed open is recorded, but the path is still returned.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }
    // The table a file that is not read makes, with its one log line.
    void expectNotRead(const QString &path)
    {
        // The capture starts before the conversion, so the read error logged while converting is
        // collected.
        LogCapture log;
        // A ";" table fed only from the file. When the file is refused, the table holds one cell
        // whose message names the path.
        const std::string html = convert(QStringLiteral("+table [;]->%1+\n+endtable+").arg(path));
        EXPECT_EQ(html, QStringLiteral("<table>\n\t<tr>\n\t\t<td>Couldn't load file named %1</td>\n"
                                       "\t</tr>\n</table>")
                            .arg(path)
                            .toStdString())
            << path.toStdString();
        // Exactly one log line per refused file. ASSERT stops here so that first() below is never
        // called on an empty list.
        ASSERT_EQ(log.messages().size(), 1) << path.toStdString();
        EXPECT_TRUE(log.messages().first().startsWith(QStringLiteral("Read-Error: ")))
            << log.messages().first().toStdString();
    }

    // Members are built in order, so both folders exist before the scope is made. The scope,
    // declared last, is destroyed first, before either folder is removed.
    QTemporaryDir notebook;
    // A second folder outside the notebook holds the files that must never be read.
    QTemporaryDir outside;
    // Makes the notebook the folder that table files come from in every test of this fixture.
    ZephylConverter::TableFolderScope scope{notebook.path()};
};

TEST_F(ZephylTableFileTest, RowsComeFromTheFile)
{
    // The file holds UTF-8 with non-ASCII letters, which must reach the cells unchanged. The note
    // gives no rows of its own, so every row comes from the file.
    const QString path = writeFile(QStringLiteral("prices.csv"), "Äpfel;3\nBirnen;4\n");
    const QString html =
        QString::fromStdString(convert(QStringLiteral("+table [;]->%1+\n+endtable+").arg(path)));
    EXPECT_EQ(html,
              QStringLiteral("<table>\n\t<tr>\n\t\t<td>Äpfel</td>\n\t\t<td>3</td>\n\t</tr>\n"
                             "\t<tr>\n\t\t<td>Birnen</td>\n\t\t<td>4</td>\n\t</tr>\n</table>"));
}

TEST_F(ZephylTableFileTest, FileRowsFollowTheNoteRows)
{
    // A file in a subfolder of the notebook is allowed.
    ASSERT_TRUE(QDir(notebook.path()).mkdir(QStringLiteral("data")));
    const QString path = writeFile(QStringLiteral("data/more.csv"), "c|d");
    // Attributes after a second "|" go on the table tag, and the file's row follows the row
    // written in the note.
    const std::string html =
        convert(QStringLiteral("+table [|]->%1|class=\"t\"+\na|b\n+endtable+").arg(path));
    EXPECT_EQ(html, QStringLiteral("<table class=\"t\">\n\t<tr>\n\t\t<td>a</td>\n\t\t<td>b</td>\n"
                                   "\t</tr>\n\t<tr>\n\t\t<td>c</td>\n\t\t<td>d</td>\n\t</tr>\n"
                                   "</table>")
                        .toStdString());
}

TEST_F(ZephylTableFileTest, UnreadableFileShowsItsMessageAndIsLogged)
{
    // A missing file, a file that is not valid UTF-8, the notebook folder itself and a device are
    // each refused with the same cell and one log line.
    const QString missing = notebook.path() + QStringLiteral("/missing.csv");
    const QString invalidUtf8 = writeFile(QStringLiteral("latin1.csv"), "caf\xe9;1");
    // A folder, a device: read neither (a device like /dev/zero would never end).
    for (const QString &path : {missing, invalidUtf8, notebook.path(), QStringLiteral("/dev/zero")})
        expectNotRead(path);
}

// Only regular files inside the notebook, reached through no link, and no larger than a
// note may be: a note cannot show the machine's other files through a table.
TEST_F(ZephylTableFileTest, NothingOutsideTheNotebookNorUnboundedIsRead)
{
    // The secret file lies in the outside folder. The set-up below reaches it from inside the
    // notebook by a symbolic link to the file, a symbolic link to the folder, and a hard link.
    const QString secret = outside.path() + QStringLiteral("/secret.csv");
    TestSupport::writeFile(secret, "secret;1");
    ASSERT_TRUE(QFile::link(secret, notebook.path() + QStringLiteral("/link.csv")));
    ASSERT_TRUE(QFile::link(outside.path(), notebook.path() + QStringLiteral("/linked")));
    // QFile has no call for a hard link, so POSIX link makes one. It returns 0 on success.
    ASSERT_EQ(::link(QFile::encodeName(secret).constData(),
                     QFile::encodeName(notebook.path() + QStringLiteral("/hard.csv")).constData()),
              0);
    const QString fifo = notebook.path() + QStringLiteral("/fifo.csv");
    // A named pipe: opening it to read would wait for a writer, so it must be refused without
    // being opened to read.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Sparse: it takes no room on the disk, and reads as 8 GB of zeros.
    const QString huge = writeFile(QStringLiteral("huge.csv"), "a;b\n");
    // The qint64 factor keeps the product from overflowing int. The file then holds its four bytes
    // of text followed by zeros up to 8 GiB.
    ASSERT_TRUE(QFile::resize(huge, qint64(8) * 1024 * 1024 * 1024));

    // Each path must be refused: a system file, the outside file by its own path, the two symbolic
    // links, a ".." path back out of the notebook, the hard link, the pipe and the oversized file.
    for (const QString &path :
         {QStringLiteral("/proc/self/environ"), secret,
          notebook.path() + QStringLiteral("/link.csv"),
          notebook.path() + QStringLiteral("/linked/secret.csv"),
          notebook.path() + QStringLiteral("/../") + QFileInfo(outside.path()).fileName() +
              QStringLiteral("/secret.csv"),
          notebook.path() + QStringLiteral("/hard.csv"), fifo, huge})
        expectNotRead(path);
}

TEST_F(ZephylTableFileTest, WithoutANotebookNoFileIsRead)
{
    const QString path = writeFile(QStringLiteral("prices.csv"), "a;1");
    // An inner scope with an empty folder. A file that the notebook scope alone would allow must
    // now be refused.
    const ZephylConverter::TableFolderScope none{QString()};
    expectNotRead(path);
}

// ---- inputs on which the patterns as first written backtrack for seconds or more ---

TEST_F(ZephylTest, RunOfFullStopsBeforeAnImagePath)
{
    // Runs of 3000 full stops surround the paths. The image path is taken alone, while the run
    // before "b.mp4" becomes part of the video source.
    const QString dots(3000, u'.');
    EXPECT_EQ(convert(dots + QStringLiteral(" a.png ") + dots + QStringLiteral("b.mp4")),
              (QStringLiteral("<p>") + dots + QStringLiteral(" <img src=\"a.png\" /> ") +
               QStringLiteral("<video src=\"") + dots +
               QStringLiteral("b.mp4\" type=\"video/mp4\" controls=\"controls\">Not "
                              "supported</video></p>"))
                  .toStdString());
}

TEST_F(ZephylTest, LongWordBeforeAnImagePath)
{
    // A 60,000-letter word with no blank, then an image path. The word must stay text and the path
    // must still become an image.
    const QString word(60000, u'x');
    EXPECT_EQ(convert(word + QStringLiteral(" a.gif")),
              (QStringLiteral("<p>") + word + QStringLiteral(" <img src=\"a.gif\" /></p>"))
                  .toStdString());
}

// Every line start used to rescan the whole run of digit lines below it.
TEST_F(ZephylTest, ManyDigitLinesBeforeAList)
{
    QString note;
    QString expected;
    // 20000 digit lines, then an empty line and a bullet. Each digit line gets a break, and the
    // bullet list stays outside any paragraph.
    for (int i = 0; i < 20000; ++i) {
        note += QStringLiteral("2024\n");
        expected += QStringLiteral("2024<br />\n");
    }
    note += QStringLiteral("\n- a");
    expected += QStringLiteral("<ul>\n\t<li>a</li>\n</ul>");
    EXPECT_EQ(convert(note), expected.toStdString());
}

TEST_F(ZephylTest, ManyPunctuationLinesWithoutADefinitionList)
{
    // 20000 lines of two full stops, none of them a definition list, end up in one paragraph with
    // a break after each line.
    QString note;
    QString expected = QStringLiteral("<p>");
    for (int i = 0; i < 20000; ++i) {
        note += QStringLiteral("..\n");
        expected += QStringLiteral("..<br />\n");
    }
    note += QStringLiteral("end");
    expected += QStringLiteral("end</p>");
    EXPECT_EQ(convert(note), expected.toStdString());
}

TEST_F(ZephylTest, UnclosedTableWithManyPlusSigns)
{
    // "+table" followed by 20000 "+" and no closing keyword. Only the first 20 characters are
    // checked, showing the text left as a paragraph.
    QString note = QStringLiteral("+table x");
    for (int i = 0; i < 20000; ++i)
        note += QStringLiteral(" a+");
    const std::string html = convert(note);
    EXPECT_EQ(html.substr(0, 20), "<p>+table x a+ a+ a+");
}

} // namespace

namespace {

// Random notes made of the dialect's pieces: every conversion returns, and in
// the script form every onclick string ends where the converter ended it.
TEST_F(ZephylTest, RandomNotesConvertAndKeepTheirScriptsClosed)
{
    // The pieces include in-page link parts, quotes, backslashes, block openers and closers, a
    // token-like text and a CRLF, so random joins produce broken links and unmatched keyword
    // pairs.
    const QStringList pieces{QStringLiteral("[^ "),
                             QStringLiteral("::"),
                             QStringLiteral("]"),
                             QStringLiteral("'"),
                             QStringLiteral("\\"),
                             QStringLiteral("\""),
                             QStringLiteral("\n"),
                             QStringLiteral("\n\n"),
                             QStringLiteral("\t"),
                             QStringLiteral("- "),
                             QStringLiteral("1. "),
                             QStringLiteral(":: "),
                             QStringLiteral("# "),
                             QStringLiteral("=="),
                             QStringLiteral("**"),
                             QStringLiteral("--"),
                             QStringLiteral("@@"),
                             QStringLiteral("+html+"),
                             QStringLiteral("+endhtml+"),
                             QStringLiteral("+table+"),
                             QStringLiteral("+endtable+"),
                             QStringLiteral("+quote:"),
                             QStringLiteral("|"),
                             QStringLiteral("+"),
                             QStringLiteral("a.png"),
                             QStringLiteral("http://x.org/a"),
                             QStringLiteral("[["),
                             QStringLiteral("]]"),
                             QStringLiteral("(a)[b]"),
                             QStringLiteral("$ "),
                             QStringLiteral("text"),
                             QStringLiteral(" "),
                             QStringLiteral("="),
                             QStringLiteral("+tableofcontents+"),
                             QStringLiteral("+showreferences+"),
                             QStringLiteral("%%SavedLink1%%"),
                             QStringLiteral("\r\n")};
    // With a fixed seed, the 3000 notes of 1 to 39 pieces are the same on every run.
    QRandomGenerator random(99);
    for (int round = 0; round < 3000; ++round) {
        QString note;
        const int count = random.bounded(1, 40);
        for (int i = 0; i < count; ++i)
            note += pieces.at(random.bounded(pieces.size()));
        // The plain form only has to return; its output is not checked.
        convert(note, false);
        const QString html = QString::fromStdString(convert(note, true));
        // Neither of the converter's inner mark characters may reach the output.
        EXPECT_FALSE(html.contains(QChar(0xFDD0)) || html.contains(QChar(0xFDD1)));
        static const QString opening = QStringLiteral("document.location.hash='");
        // Visits every onclick string start. Searching from at + 1 moves past the one just found.
        for (qsizetype at = html.indexOf(opening); at >= 0; at = html.indexOf(opening, at + 1)) {
            qsizetype i = at + opening.size();
            // Walks the string, stepping over two characters at each backslash so that an escaped
            // quote does not end it. The walk stops at the first unescaped quote of either kind.
            while (i < html.size() && html.at(i) != u'\'' && html.at(i) != u'"')
                i += html.at(i) == u'\\' ? 2 : 1;
            // That first unescaped quote must be the converter's own closing "';" followed by the
            // attribute's double quote. On failure the note and the HTML are printed.
            ASSERT_TRUE(QStringView(html).mid(i).startsWith(u"';\""))
                << "note \"" << note.toStdString() << "\"\nhtml \"" << html.toStdString() << "\"";
        }
    }
}

// A link target that also stands earlier in the note as plain text is held back
// where the link is, so the rule table cannot reach into it.
TEST_F(ZephylTest, LinkTargetIsHeldBackWhereTheLinkIs)
{
    // The target text first stands bare, where the rule table may work on its double underscores.
    // The link's own target must stay whole.
    const std::string html = convert(QString::fromUtf8("x__y__z.html and [x__y__z.html::Link]"));
    EXPECT_NE(html.find("href=\"x__y__z.html\""), std::string::npos) << html;
    EXPECT_EQ(html.find("href=\"x<ins>"), std::string::npos) << html;
}

// "+code|attributes+" and "+endcode+" make one whole element, and no line break is
// written inside it.
TEST_F(ZephylTest, CodeWithAttributesIsAWholePreformattedBlock)
{
    // Unlike the sample with attributes, this note has line feeds inside the block. They must stay
    // bare line feeds, with no break tags added.
    const std::string html =
        convert(QString::fromUtf8("+code|class=\"c\"+\nfirst\nsecond\n+endcode+"));
    EXPECT_EQ(html, "<pre><code class=\"c\">\nfirst\nsecond\n</code></pre>") << html;
}

TEST_F(ZephylTest, ShortFirstHostLabelsAreLinked)
{
    // The first host label is two letters, and the whole address, single underscores included,
    // must end up in the href.
    const std::string html =
        convert(QString::fromUtf8("see https://en.wikipedia.org/wiki/A_b_c now"));
    EXPECT_NE(html.find("<a href=\"https://en.wikipedia.org/wiki/A_b_c\">"), std::string::npos)
        << html;
}

} // namespace
