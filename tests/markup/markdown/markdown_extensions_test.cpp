#include "markup/markdown/markdownconverter.h"
#include "platform/log.h"
#include "platform/userdefaults.h"

#include <gtest/gtest.h>

namespace {

// Each row: what it shows, the note, and the HTML for plain Markdown, Markdown Extra
// and MultiMarkdown.
struct Case
{
    const char *what;
    const char *input;
    const char *markdown;
    const char *markdownExtra;
    const char *multiMarkdown;
};

const Case extensionCases[] = {
    {"table with caption and alignment",
     "| Name | Qty |\n|:-----|----:|\n| Tea | 2 |\n[Stock list]\n",
     "<p>| Name | Qty |\n|:-----|----:|\n| Tea | 2 |\n[Stock list]</p>",
     "<table>\n\t<caption id=\"stocklist\">Stock list</caption>\n\t<colgroup>\n\t\t<col "
     "style=\"text-align:left;\" />\n\t\t<col style=\"text-align:right;\" "
     "/>\n\t</colgroup>\n\t<thead>\n\t\t<tr>\n\t\t\t<th>Name</th>\n\t\t\t<th>Qty</th>\n\t\t</"
     "tr>\n\t</thead>\n\t<tbody>\n\t\t<tr>\n\t\t\t<td "
     "style=\"text-align:left;\">Tea</td>\n\t\t\t<td "
     "style=\"text-align:right;\">2</td>\n\t\t</tr>\n\t</tbody>\n</table>",
     "<table>\n\t<caption id=\"stocklist\">Stock list</caption>\n\t<colgroup>\n\t\t<col "
     "style=\"text-align:left;\" />\n\t\t<col style=\"text-align:right;\" "
     "/>\n\t</colgroup>\n\t<thead>\n\t\t<tr>\n\t\t\t<th>Name</th>\n\t\t\t<th>Qty</th>\n\t\t</"
     "tr>\n\t</thead>\n\t<tbody>\n\t\t<tr>\n\t\t\t<td "
     "style=\"text-align:left;\">Tea</td>\n\t\t\t<td "
     "style=\"text-align:right;\">2</td>\n\t\t</tr>\n\t</tbody>\n</table>"},
    {"spans, empty cells, one-cell row", "| a || b |\n|---|---|\n| a | b ||\n| a |  | b |\n|x",
     "<p>| a || b |\n|---|---|\n| a | b ||\n| a |  | b |\n|x</p>",
     "<table>\n\t<colgroup>\n\t\t<col />\n\t\t<col "
     "/>\n\t</colgroup>\n\t<thead>\n\t\t<tr>\n\t\t\t<th "
     "colspan=\"2\">a</th>\n\t\t\t<th>b</th>\n\t\t</tr>\n\t</"
     "thead>\n\t<tbody>\n\t\t<tr>\n\t\t\t<td>a</td>\n\t\t\t<td "
     "colspan=\"2\">b</td>\n\t\t</tr>\n\t\t<tr>\n\t\t\t<td>a</td>\n\t\t\t<td></td>\n\t\t\t<td>b</"
     "td>\n\t\t</tr>\n\t\t<tr>\n\t\t\t<td>x</td>\n\t\t</tr>\n\t</tbody>\n</table>",
     "<table>\n\t<colgroup>\n\t\t<col />\n\t\t<col "
     "/>\n\t</colgroup>\n\t<thead>\n\t\t<tr>\n\t\t\t<th "
     "colspan=\"2\">a</th>\n\t\t\t<th>b</th>\n\t\t</tr>\n\t</"
     "thead>\n\t<tbody>\n\t\t<tr>\n\t\t\t<td>a</td>\n\t\t\t<td "
     "colspan=\"2\">b</td>\n\t\t</tr>\n\t\t<tr>\n\t\t\t<td>a</td>\n\t\t\t<td></td>\n\t\t\t<td>b</"
     "td>\n\t\t</tr>\n\t\t<tr>\n\t\t\t<td>x</td>\n\t\t</tr>\n\t</tbody>\n</table>"},
    {"blank line starts a body group", "| a | b |\n|:-:|---|\n| 1 | 2 |\n\n| 3 | 4 |\n\nafter",
     "<p>| a | b |\n|:-:|---|\n| 1 | 2 |</p>\n\n<p>| 3 | 4 |</p>\n\n<p>after</p>",
     "<table>\n\t<colgroup>\n\t\t<col style=\"text-align:center;\" />\n\t\t<col "
     "/>\n\t</colgroup>\n\t<thead>\n\t\t<tr>\n\t\t\t<th>a</th>\n\t\t\t<th>b</th>\n\t\t</tr>\n\t</"
     "thead>\n\t<tbody>\n\t\t<tr>\n\t\t\t<td "
     "style=\"text-align:center;\">1</td>\n\t\t\t<td>2</td>\n\t\t</tr>\n\t</"
     "tbody>\n\t<tbody>\n\t\t<tr>\n\t\t\t<td "
     "style=\"text-align:center;\">3</td>\n\t\t\t<td>4</td>\n\t\t</tr>\n\t</tbody>\n</"
     "table>\n\n<p>after</p>",
     "<table>\n\t<colgroup>\n\t\t<col style=\"text-align:center;\" />\n\t\t<col "
     "/>\n\t</colgroup>\n\t<thead>\n\t\t<tr>\n\t\t\t<th>a</th>\n\t\t\t<th>b</th>\n\t\t</tr>\n\t</"
     "thead>\n\t<tbody>\n\t\t<tr>\n\t\t\t<td "
     "style=\"text-align:center;\">1</td>\n\t\t\t<td>2</td>\n\t\t</tr>\n\t</"
     "tbody>\n\t<tbody>\n\t\t<tr>\n\t\t\t<td "
     "style=\"text-align:center;\">3</td>\n\t\t\t<td>4</td>\n\t\t</tr>\n\t</tbody>\n</"
     "table>\n\n<p>after</p>"},
    {"table without alignment row", "| a | b |\n| c | d |\n", "<p>| a | b |\n| c | d |</p>",
     "<table>\n\t<thead>\n\t\t<tr>\n\t\t\t<th>a</th>\n\t\t\t<th>b</th>\n\t\t</"
     "tr>\n\t\t<tr>\n\t\t\t<th>c</th>\n\t\t\t<th>d</th>\n\t\t</tr>\n\t</thead>\n</table>",
     "<table>\n\t<thead>\n\t\t<tr>\n\t\t\t<th>a</th>\n\t\t\t<th>b</th>\n\t\t</"
     "tr>\n\t\t<tr>\n\t\t\t<th>c</th>\n\t\t\t<th>d</th>\n\t\t</tr>\n\t</thead>\n</table>"},
    {"one alignment entry, no colgroup", "| a |\n|:--|\n| 1 |\n", "<p>| a |\n|:--|\n| 1 |</p>",
     "<table>\n\t<thead>\n\t\t<tr>\n\t\t\t<th>a</th>\n\t\t</tr>\n\t</"
     "thead>\n\t<tbody>\n\t\t<tr>\n\t\t\t<td "
     "style=\"text-align:left;\">1</td>\n\t\t</tr>\n\t</tbody>\n</table>",
     "<table>\n\t<thead>\n\t\t<tr>\n\t\t\t<th>a</th>\n\t\t</tr>\n\t</"
     "thead>\n\t<tbody>\n\t\t<tr>\n\t\t\t<td "
     "style=\"text-align:left;\">1</td>\n\t\t</tr>\n\t</tbody>\n</table>"},
    {"a lone pipe line stays text", "x\n\na | b\n\ny", "<p>x</p>\n\n<p>a | b</p>\n\n<p>y</p>",
     "<p>x</p>\n\n<p>a | b</p>\n\n<p>y</p>", "<p>x</p>\n\n<p>a | b</p>\n\n<p>y</p>"},
    {"emphasis in a cell", "| *a* | b |\n|---|---|\n| `c|d` | e |\n",
     "<p>| <em>a</em> | b |\n|---|---|\n| <code>c|d</code> | e |</p>",
     "<table>\n\t<colgroup>\n\t\t<col />\n\t\t<col "
     "/>\n\t</colgroup>\n\t<thead>\n\t\t<tr>\n\t\t\t<th><em>a</em></th>\n\t\t\t<th>b</th>\n\t\t</"
     "tr>\n\t</thead>\n\t<tbody>\n\t\t<tr>\n\t\t\t<td><code>c|d</code></td>\n\t\t\t<td>e</"
     "td>\n\t\t</tr>\n\t</tbody>\n</table>",
     "<table>\n\t<colgroup>\n\t\t<col />\n\t\t<col "
     "/>\n\t</colgroup>\n\t<thead>\n\t\t<tr>\n\t\t\t<th><em>a</em></th>\n\t\t\t<th>b</th>\n\t\t</"
     "tr>\n\t</thead>\n\t<tbody>\n\t\t<tr>\n\t\t\t<td><code>c|d</code></td>\n\t\t\t<td>e</"
     "td>\n\t\t</tr>\n\t</tbody>\n</table>"},
    {"footnotes",
     "Text[^1] and more[^2] and [^x].\n\n[^2]: Second\n[^1]: First\n\tcontinued here\n\nEnd",
     "<p>Text[^1] and more[^2] and [^x].</p>\n\n\tcontinued here\n\n<p>End</p>",
     "Text<a href=\"javascript:;\" onclick=\"document.location.hash='fn:1';\" id=\"fnref:1\" "
     "title=\"see footnote\" class=\"footnote\"><sup>1</sup></a> and more<a href=\"javascript:;\" "
     "onclick=\"document.location.hash='fn:2';\" id=\"fnref:2\" title=\"see footnote\" "
     "class=\"footnote\"><sup>2</sup></a> and [^x].\n\n\n\n<p>End</p>\n\n\n<div "
     "class=\"footnotes\">\n<hr />\n<ol>\n\t<li id=\"fn:1\">\n\t\t<p> First\n\tcontinued here <a "
     "href=\"javascript:;\" onclick=\"document.location.hash='fnref:1';\" title=\"return to "
     "article\" class=\"reversefootnote\">&#160;&#8617;</a></p>\n\t</li>\n\t<li "
     "id=\"fn:2\">\n\t\t<p> Second\n <a href=\"javascript:;\" "
     "onclick=\"document.location.hash='fnref:2';\" title=\"return to article\" "
     "class=\"reversefootnote\">&#160;&#8617;</a></p>\n\t</li>\n</ol>\n</div>",
     "Text<a href=\"javascript:;\" onclick=\"document.location.hash='fn:1';\" id=\"fnref:1\" "
     "title=\"see footnote\" class=\"footnote\"><sup>1</sup></a> and more<a href=\"javascript:;\" "
     "onclick=\"document.location.hash='fn:2';\" id=\"fnref:2\" title=\"see footnote\" "
     "class=\"footnote\"><sup>2</sup></a> and [^x].\n\n\n\n<p>End</p>\n\n\n<div "
     "class=\"footnotes\">\n<hr />\n<ol>\n\t<li id=\"fn:1\">\n\t\t<p> First\n\tcontinued here <a "
     "href=\"javascript:;\" onclick=\"document.location.hash='fnref:1';\" title=\"return to "
     "article\" class=\"reversefootnote\">&#160;&#8617;</a></p>\n\t</li>\n\t<li "
     "id=\"fn:2\">\n\t\t<p> Second\n <a href=\"javascript:;\" "
     "onclick=\"document.location.hash='fnref:2';\" title=\"return to article\" "
     "class=\"reversefootnote\">&#160;&#8617;</a></p>\n\t</li>\n</ol>\n</div>"},
    {"footnote used twice", "Text[^a] [^a]\n\n[^a]: Same", "<p>Text<a href=\"Same\">^a</a></p>",
     "Text<a href=\"javascript:;\" onclick=\"document.location.hash='fn:1';\" id=\"fnref:1\" "
     "title=\"see footnote\" class=\"footnote\"><sup>1</sup></a> <a href=\"javascript:;\" "
     "onclick=\"document.location.hash='fn:2';\" id=\"fnref:2\" title=\"see footnote\" "
     "class=\"footnote\"><sup>2</sup></a>\n\n\n\n<div class=\"footnotes\">\n<hr />\n<ol>\n\t<li "
     "id=\"fn:1\">\n\t\t<p> Same\n <a href=\"javascript:;\" "
     "onclick=\"document.location.hash='fnref:1';\" title=\"return to article\" "
     "class=\"reversefootnote\">&#160;&#8617;</a></p>\n\t</li>\n\t<li id=\"fn:2\">\n\t\t<p> Same\n "
     "<a href=\"javascript:;\" onclick=\"document.location.hash='fnref:2';\" title=\"return to "
     "article\" class=\"reversefootnote\">&#160;&#8617;</a></p>\n\t</li>\n</ol>\n</div>",
     "Text<a href=\"javascript:;\" onclick=\"document.location.hash='fn:1';\" id=\"fnref:1\" "
     "title=\"see footnote\" class=\"footnote\"><sup>1</sup></a> <a href=\"javascript:;\" "
     "onclick=\"document.location.hash='fn:2';\" id=\"fnref:2\" title=\"see footnote\" "
     "class=\"footnote\"><sup>2</sup></a>\n\n\n\n<div class=\"footnotes\">\n<hr />\n<ol>\n\t<li "
     "id=\"fn:1\">\n\t\t<p> Same\n <a href=\"javascript:;\" "
     "onclick=\"document.location.hash='fnref:1';\" title=\"return to article\" "
     "class=\"reversefootnote\">&#160;&#8617;</a></p>\n\t</li>\n\t<li id=\"fn:2\">\n\t\t<p> Same\n "
     "<a href=\"javascript:;\" onclick=\"document.location.hash='fnref:2';\" title=\"return to "
     "article\" class=\"reversefootnote\">&#160;&#8617;</a></p>\n\t</li>\n</ol>\n</div>"},
    {"footnote markers without definitions vanish", "No defs [^a] here", "<p>No defs [^a] here</p>",
     "<p>No defs  here</p>", "<p>No defs  here</p>"},
    {"citations",
     "See [p. 5][#doe] and [p. 5][#doe] and [p. 9][#doe] and [][#doe] and [x][#nope].\n\n[#doe]: "
     "Doe, J. Book.\n",
     "<p>See <a href=\"Doe,\">p. 5</a> and <a href=\"Doe,\">p. 5</a> and <a href=\"Doe,\">p. 9</a> "
     "and <a href=\"Doe,\"></a> and [x][#nope].</p>",
     "<p>See <a href=\"Doe,\">p. 5</a> and <a href=\"Doe,\">p. 5</a> and <a href=\"Doe,\">p. 9</a> "
     "and <a href=\"Doe,\"></a> and [x][#nope].</p>",
     "<p>See <a href=\"#cn:1\" id=\"cnref:1\" title=\"see citation\" class=\"citation\">(p. 5, "
     "1)</a> and <a href=\"#cn:1\" id=\"cnref:1\" title=\"see citation\" class=\"citation\">(p. 5, "
     "1)</a> and <a href=\"#cn:2\" id=\"cnref:2\" title=\"see citation\" class=\"citation\">(p. 9, "
     "2)</a> and <a href=\"#cn:3\" id=\"cnref:3\" title=\"see citation\" "
     "class=\"citation\">(3)</a> and [x][#nope].</p>\n\n\n\n\n\n<div class=\"cituation\">\n<hr "
     "/>\n<ol>\n<li id=\"cn:1\">Doe, J. Book.\n<a href=\"#cnref:1\" title=\"return to body\" "
     "class=\"reversecitation\">&#160;&#8617;</a></li><li id=\"cn:2\">Doe, J. Book.\n<a "
     "href=\"#cnref:2\" title=\"return to body\" "
     "class=\"reversecitation\">&#160;&#8617;</a></li><li id=\"cn:3\">Doe, J. Book.\n<a "
     "href=\"#cnref:3\" title=\"return to body\" "
     "class=\"reversecitation\">&#160;&#8617;</a></li></ol>\n</div>"},
    {"citation definition without blank", "See [p. 5][#doe].\n\n[#doe]:Text\n",
     "<p>See [p. 5][#doe].</p>\n\n<p>[#doe]:Text</p>",
     "<p>See [p. 5][#doe].</p>\n\n<p>[#doe]:Text</p>", "<p>See .</p>"},
    {"strikethrough", "~~gone~~ and ~~a\nb~~ and ~~ lone",
     "<p>~~gone~~ and ~~a\nb~~ and ~~ lone</p>",
     "<p><del>gone</del> and <del>a\nb</del> and ~~ lone</p>",
     "<p>~~gone~~ and ~~a\nb~~ and ~~ lone</p>"},
    {"definition list", "Apple\n: A fruit.\n: A company.", "<p>Apple\n: A fruit.\n: A company.</p>",
     "<dl>\n\t<dt>\n\t\tApple\n\t</dt>\n\t<dd>\n\t\t<p> A fruit.</p>\n\t</dd>\n\t<dd>\n\t\t<p> A "
     "company.</p>\n\t</dd>\n</dl>",
     "<dl>\n\t<dt>\n\t\tApple\n\t</dt>\n\t<dd>\n\t\t<p> A fruit.</p>\n\t</dd>\n\t<dd>\n\t\t<p> A "
     "company.</p>\n\t</dd>\n</dl>"},
    {"definition glued line and term above", "A\nB\n: def\nglued\n\nText",
     "<p>A\nB\n: def\nglued</p>\n\n<p>Text</p>",
     "<p>A\n<dl>\n\t<dt>\n\t\tB\n\t</dt>\n\t<dd>\n\t\t<p> "
     "defglued</p>\n\t</dd>\n</dl></p>\n\n\n<p>Text</p>",
     "<p>A\n<dl>\n\t<dt>\n\t\tB\n\t</dt>\n\t<dd>\n\t\t<p> "
     "defglued</p>\n\t</dd>\n</dl></p>\n\n\n<p>Text</p>"},
    {"term then blank line", "Term\n\n: def", "<p>Term</p>\n\n<p>: def</p>",
     "<dl>\n\t<dt>\n\t\tTerm\n\t</dt>\n</dl>\n\n\n<p>: def</p>",
     "<dl>\n\t<dt>\n\t\tTerm\n\t</dt>\n</dl>\n\n\n<p>: def</p>"},
    {"note starting with a colon line", ": start\n\nx", "<p>: start</p>\n\n<p>x</p>",
     "<p>: start</p>\n\n<p>x</p>", "<p>: start</p>\n\n<p>x</p>"},
    {"identical definition blocks", "T\n: d\n\nT\n: d", "<p>T\n: d</p>\n\n<p>T\n: d</p>",
     "<dl>\n\t<dt>\n\t\tT\n\t</dt>\n\t<dd>\n\t\t<p> "
     "d</p>\n\t</dd>\n</dl>\n\n\n<dl>\n\t<dt>\n\t\tT\n\t</dt>\n\t<dd>\n\t\t<p> "
     "d</p>\n\t</dd>\n</dl>",
     "<dl>\n\t<dt>\n\t\tT\n\t</dt>\n\t<dd>\n\t\t<p> "
     "d</p>\n\t</dd>\n</dl>\n\n\n<dl>\n\t<dt>\n\t\tT\n\t</dt>\n\t<dd>\n\t\t<p> "
     "d</p>\n\t</dd>\n</dl>"},
    {"abbreviation definition",
     "The HTML and XHTML.\n\n[>HTML]: Hyper Text Markup Language\nUse [>HTML] here.",
     "<p>The HTML and XHTML.</p>\n\n<p>Use [>HTML] here.</p>",
     "<p>The HTML and XHTML.</p>\n\n<p>Use [>HTML] here.</p>",
     "<p>The <abbr title=\"Hyper Text Markup Language\">HTML</abbr> and X<abbr title=\"Hyper Text "
     "Markup Language\">HTML</abbr>.</p>\n\n<p>Use Hyper Text Markup Language <abbr title=\"Hyper "
     "Text Markup Language\">(<abbr title=\"Hyper Text Markup Language\">HTML</abbr>)</abbr> "
     "here.</p>"},
    {"abbreviation inside markup is left alone",
     "[>ID]: Identifier\nThe ID is <span class=\"ID\">x</span>.",
     "<p>The ID is <span class=\"ID\">x</span>.</p>",
     "<p>The ID is <span class=\"ID\">x</span>.</p>",
     "<p>The <abbr title=\"Identifier\">ID</abbr> is <span class=\"ID\">x</span>.</p>"},
    {"inline abbreviation", "[>(CSS) Cascading Style Sheets] and CSS",
     "<p>[>(CSS) Cascading Style Sheets] and CSS</p>",
     "<p>[>(CSS) Cascading Style Sheets] and CSS</p>",
     "<p>Cascading Style Sheets <abbr title=\"Cascading Style Sheets\">(CSS)</abbr> and CSS</p>"},
    {"toc", "{{TOC}}\n\n## Getting Started\n\n### Set Up\n\n# Top",
     "<p>{{TOC}}</p>\n\n<h2>Getting Started</h2>\n\n<h3>Set Up</h3>\n\n<h1>Top</h1>",
     "<p>{{TOC}}</p>\n\n<h2>Getting Started</h2>\n\n<h3>Set Up</h3>\n\n<h1>Top</h1>",
     "<ul>\n<li><a href=\"#gettingstarted\">Getting Started</a>\n<ul>\n<li><a href=\"#setup\">Set "
     "Up</a></li>\n</ul></li>\n<li><a href=\"#top\">Top</a></li>\n</ul>\n\n<h2 "
     "id=\"gettingstarted\">Getting Started</h2>\n\n<h3 id=\"setup\">Set Up</h3>\n\n<h1 "
     "id=\"top\">Top</h1>"},
    {"toc with a range and identical titles",
     "{{TOC:2-3}}\n\n# One\n\n## Two\n\n### Three\n\n## Two",
     "<p>{{TOC:2-3}}</p>\n\n<h1>One</h1>\n\n<h2>Two</h2>\n\n<h3>Three</h3>\n\n<h2>Two</h2>",
     "<p>{{TOC:2-3}}</p>\n\n<h1>One</h1>\n\n<h2>Two</h2>\n\n<h3>Three</h3>\n\n<h2>Two</h2>",
     "<ul>\n<li><a href=\"#two\">Two</a>\n<ul>\n<li><a "
     "href=\"#three\">Three</a></li>\n</ul></li>\n<li><a "
     "href=\"#two\">Two</a></li>\n</ul>\n\n<h1>One</h1>\n\n<h2 id=\"two\">Two</h2>\n\n<h3 "
     "id=\"three\">Three</h3>\n\n<h2 id=\"two\">Two</h2>"},
    {"toc of one level", "{{TOC:3}}\n\n## Two\n\n### Three",
     "<p>{{TOC:3}}</p>\n\n<h2>Two</h2>\n\n<h3>Three</h3>",
     "<p>{{TOC:3}}</p>\n\n<h2>Two</h2>\n\n<h3>Three</h3>",
     "<ul>\n<li><a href=\"#three\">Three</a></li>\n</ul>\n\n<h2>Two</h2>\n\n<h3 "
     "id=\"three\">Three</h3>"},
    {"toc ranges that change nothing", "{{TOC:6}} {{TOC:4-2}}\n\n# One",
     "<p>{{TOC:6}} {{TOC:4-2}}</p>\n\n<h1>One</h1>", "<p>{{TOC:6}} {{TOC:4-2}}</p>\n\n<h1>One</h1>",
     "<p>{{TOC:6}} {{TOC:4-2}}</p>\n\n<h1>One</h1>"},
    {"toc without headings disappears", "a\n\n{{TOC}}\n\nb {{TOC}}",
     "<p>a</p>\n\n<p>{{TOC}}</p>\n\n<p>b {{TOC}}</p>",
     "<p>a</p>\n\n<p>{{TOC}}</p>\n\n<p>b {{TOC}}</p>", "<p>a</p>\n\n\n\n<p>b {{TOC}}</p>"},
};

class MarkdownExtensionsTest : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override { UserDefaults::resetStandardForTesting(); }
};

TEST_P(MarkdownExtensionsTest, EachFlavourConvertsExactly)
{
    const Case &c = GetParam();
    const QString input = QString::fromUtf8(c.input);
    EXPECT_EQ(MarkdownConverter(input).transform(), QString::fromUtf8(c.markdown)) << c.what;
    EXPECT_EQ(MarkdownConverter(input, MarkdownFlavour::markdownExtra()).transform(),
              QString::fromUtf8(c.markdownExtra))
        << c.what;
    EXPECT_EQ(MarkdownConverter(input, MarkdownFlavour::multiMarkdown()).transform(),
              QString::fromUtf8(c.multiMarkdown))
        << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, MarkdownExtensionsTest, ::testing::ValuesIn(extensionCases));

TEST(MarkdownExtensionsLog, CitationDefinitionsAreLogged)
{
    LogCapture log;
    MarkdownConverter(QStringLiteral("[a][#k]\n\n[#k]: Text\n[#j]:Bad\n"),
                      MarkdownFlavour::multiMarkdown())
        .transform();
    EXPECT_TRUE(
        log.messages().contains(QStringLiteral("TheFootnoteDestinationString [#k]: Text\n")));
    EXPECT_TRUE(
        log.messages().contains(QStringLiteral("Hier haben wir einen Fehler gemacht [#j]:Bad\n")));
}

TEST(MarkdownExtensionsLog, UnreadableTocRangeFailsTheStepOnly)
{
    LogCapture log;
    const QString html =
        MarkdownConverter(QStringLiteral("{{TOC:}}\n\n# A *b*"), MarkdownFlavour::multiMarkdown())
            .transform();
    EXPECT_EQ(html, QStringLiteral("<p>{{TOC:}}</p>\n\n<h1>A <em>b</em></h1>"));
    EXPECT_TRUE(log.contains(QStringLiteral("EXCEPTIOM: - toc_create - ")));
}

TEST(MarkdownExtensionsLog, WrongAbbreviationsAreLoggedAndStay)
{
    LogCapture log;
    const QString html = MarkdownConverter(QStringLiteral("[>(X) a) b] text\n\n[>A]: b]: c\n"),
                                           MarkdownFlavour::multiMarkdown())
                             .transform();
    EXPECT_TRUE(log.contains(QStringLiteral("MMD Abbreviation wrong format: [>(X) a) b]")));
    EXPECT_TRUE(
        log.contains(QStringLiteral("Irgendwas stimmt mit dem Teil nicht : [>A]: b]: c\n")));
    EXPECT_TRUE(html.contains(QStringLiteral("[>(X) a) b]")));
}

// A flavour with footnotes but without the script anchors gets plain "#" links.
TEST(MarkdownExtensionsAnchors, HashFormWithoutScriptAnchors)
{
    UserDefaults::resetStandardForTesting();
    const QString html = MarkdownConverter(QStringLiteral("x[^n]\n\n[^n]: Note"),
                                           {{QStringLiteral("footnotes"), true}})
                             .transform();
    EXPECT_EQ(
        html,
        QStringLiteral(
            "x<a href=\"#fn:1\" id=\"fnref:1\" title=\"see footnote\" "
            "class=\"footnote\"><sup>1</sup></a>\n\n\n\n<div class=\"footnotes\">\n<hr />\n"
            "<ol>\n\t<li id=\"fn:1\">\n\t\t<p> Note\n <a href=\"#fnref:1\" title=\"return to "
            "article\" class=\"reversefootnote\">&#160;&#8617;</a></p>\n\t</li>\n</ol>\n</div>"));
}

TEST(MarkdownExtensionsHtml5, VoidTagsFollowTheSetting)
{
    UserDefaults::resetStandardForTesting();
    UserDefaults::standard().setBool(true, QStringLiteral("MARKUP_USE_HTML5"));
    const QString html =
        MarkdownConverter(QStringLiteral("| a | b |\n|:--|--:|\n| 1 | 2 |\n\nx[^1]\n\n[^1]: n"),
                          MarkdownFlavour::markdownExtra())
            .transform();
    EXPECT_TRUE(html.contains(QStringLiteral("<col style=\"text-align:left;\">\n")));
    EXPECT_TRUE(html.contains(QStringLiteral("<div class=\"footnotes\">\n<hr>\n<ol>")));
    UserDefaults::resetStandardForTesting();
}

} // namespace
