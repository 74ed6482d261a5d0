#include "../hostiletexts.h"
#include "markup/linearregex.h"
#include "markup/markdown/markdownconverter.h"
#include "platform/regex.h"
#include "platform/userdefaults.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// Picks which flavour convert() sets on the converter; Markdown sets none at all.
enum class Flavour { Markdown, Extra, Multi };

// The random source returns the same number on every draw, so an address in the input gives the
// same encoded text on every run; 95 is the draw that bodyCases' expected HTML is written for.
QString convert(const QString &text, Flavour flavour = Flavour::Markdown, int random = 95)
{
    MarkdownConverter converter(text);
    // Flavour::Markdown calls no setter and leaves the converter with the flavour it was
    // constructed with.
    if (flavour == Flavour::Extra)
        converter.setFlavour(MarkdownFlavour::markdownExtra());
    else if (flavour == Flavour::Multi)
        converter.setFlavour(MarkdownFlavour::multiMarkdown());
    // The number is captured by value, so every draw the converter makes for the rest of its life
    // returns it.
    converter.setRandomSourceForTesting([random] { return random; });
    return converter.transform();
}

class MarkdownBodyTest : public ::testing::Test
{
protected:
    // ConvertsExactly sets MARKUP_USE_HTML5 on the standard defaults; without this reset a true
    // value left by one case would change the void tags of every later test.
    void SetUp() override { UserDefaults::resetStandardForTesting(); }
};

// One body case: a label printed when it fails, the Markdown input, and the HTML it must give,
// written with XHTML void tags such as "<br />".
struct Case
{
    const char *what;
    const char *input;
    const char *expected;
};

// What the body passes write; the same in the three languages.
const Case bodyCases[] = {
    // code spans and blocks
    {"span escapes its HTML", "`a<b & c>`", "<p><code>a&lt;b &amp; c&gt;</code></p>"},
    {"double-backtick span keeps single ones", "``a`b``", "<p><code>a`b</code></p>"},
    {"a fence is one double-backtick span", "```js\nx\n```", "<p><code>`js\nx\n`</code></p>"},
    {"a lone backtick pairs paragraphs away", "a `one\n\ntwo` b",
     "<p>a <code>one</p>\n\n<p>two</code> b</p>"},
    {"indented block", "x\n\n    line\n    a\n", "<p>x</p>\n\n<pre><code>line\na</code></pre>"},
    {"eight spaces keep one tab", "x\n\n        deep\n",
     "<p>x</p>\n\n<pre><code>\tdeep</code></pre>"},
    {"backticks inside a block are spans first", "x\n\n    code `y` here\n    z\n",
     "<p>x</p>\n\n<pre><code>code <code>y</code> here\nz</code></pre>"},
    {"one-character line after a code line", "x\n\n    code\nz\n\nafter",
     "<p>x</p>\n\n<pre><code>code</code></pre>\n\n\n<p>after</p>"},
    {"the same span twice", "`same` and `same`", "<p><code>same</code> and <code>same</code></p>"},
    {"escape inside code stays", "`\\*x` and \\*y\\*",
     "<p><code>\\*x</code> and \\<em>y\\</em></p>"},
    {"escapes", "\\\\ \\* \\q \\` x\\`", "<p>\\ * \\q ` x `</p>"},
    {"escaped asterisk still pairs", "*a\\* b*", "<p><em>a\\</em> b*</p>"},
    {"link syntax in code stays literal", "a `[x](y)` b\n\n    <b>[x](y)</b> ![i](j)\n",
     "<p>a <code>[x](y)</code> b</p>\n\n<pre><code>&lt;b&gt;[x](y)&lt;/b&gt; ![i](j)</code></pre>"},
    {"a code span in a link text comes back", "[see `x`](page.html)",
     "<p><a href=\"page.html\">see <code>x</code></a></p>"},
    // paragraphs and breaks
    {"paragraphs", "one\ntwo\n\nthree", "<p>one\ntwo</p>\n\n<p>three</p>"},
    {"digit lines are not wrapped", "2019 was\na year\n\n2020", "2019 was\n<p>a year</p>\n\n2020"},
    {"one digit line is wrapped", "2020 was a year", "<p>2020 was a year</p>"},
    {"a dash line in a paragraph", "text\n- a\n\nnext", "<p>text\n- a</p>\n\n<p>next</p>"},
    {"line breaks", "a  \nb\t\nc \nd", "<p>a <br />\nb <br />\nc \nd</p>"},
    {"raw HTML passes", "<b>x</b>\n\n&amp; y", "<p><b>x</b></p>\n\n<p>&amp; y</p>"},
    // e-mail (the random source gives 95: only "@" and unsafe characters encoded)
    {"address link", "Mail <me@x.org> now",
     "<p>Mail <a href=\"mailto:me&#64;x.org\">me&#64;x.org</a> now</p>"},
    {"a tag before the address is not swallowed", "<strong>Mail</strong> <me@x.org>",
     "<p><strong>Mail</strong> <a href=\"mailto:me&#64;x.org\">me&#64;x.org</a></p>"},
    {"no dot or no brackets: no link", "<me@localhost> and me@x.org",
     "<p><me@localhost> and me@x.org</p>"},
    // block quotes
    {"quote", "> a\n> b", "<blockquote>\n<p>a\nb</p>\n</blockquote>"},
    {"lazy continuation", "> a\nb\n\nc", "<blockquote>\n<p>a\nb</p>\n</blockquote>\n\n<p>c</p>"},
    {"nested quote", "> > a\n> > b",
     "<blockquote>\n<blockquote>\n<p>a\nb\n</blockquote></p>\n</blockquote>"},
    {"one nested line stays text", "> > a", "<blockquote>\n<p>> a</p>\n</blockquote>"},
    {"a quote needs no blank line above", "para\n> q",
     "<p>para\n<blockquote>\n<p>q</p>\n</blockquote></p>"},
    {"a lone > starts nothing", ">\n> a", ">\n<blockquote>\n<p>a</p>\n</blockquote>"},
    {"four spaces before > is code", "x\n\n    > q\n",
     "<p>x</p>\n\n<pre><code>&gt; q</code></pre>"},
    // lists
    {"nested unordered", "- a\n\t- b\n\t\t- c\n- d",
     "<ul>\n<li>a\n<ul>\n<li>b\n<ul>\n<li>c</li>\n</ul></li>\n</ul></li>\n<li>d</li>\n</ul>"},
    {"lazy and indented continuation", "- a\nlazy line\n\tmore\n- b",
     "<ul>\n<li>a\nlazy line\nmore</li>\n<li>b</li>\n</ul>"},
    {"ordered inside unordered", "- a\n\t1. b\n\t2. c\n- d",
     "<ul>\n<li>a\n<ol>\n<li>b</li>\n<li>c</li>\n</ol></li>\n<li>d</li>\n</ul>"},
    {"numbers are dropped", "3. a\n4. b", "<ol>\n<li>a</li>\n<li>b</li>\n</ol>"},
    {"tab after the number", "1.\ta\n2.\tb", "<ol>\n<li>a</li>\n<li>b</li>\n</ol>"},
    {"asterisk bullets make a list", "* a\n* b *c*",
     "<ul>\n<li>a</li>\n<li>b <em>c</em></li>\n</ul>"},
    {"plus bullets", "+ a\n+ b", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>"},
    {"no list without a blank line", "text\n- a", "<p>text\n- a</p>"},
    {"no list starts", "1) a\n\n1.a\n\n 1. b", "1) a\n\n1.a\n\n<p> 1. b</p>"},
    {"three spaces before a marker", "   - a", "<ul>\n<li>a</li>\n</ul>"},
    {"numbered lines join an unordered list", "- a\n1. b", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>"},
    {"a year is an item", "2019. A good year\n. x",
     "<ol>\n<li>A good year</li>\n<li>x</li>\n</ol>"},
    {"-5 is drawn in", "- a\n\n-5 degrees\n\nPara",
     "<ul>\n<li>a\n\n-5 degrees</li>\n</ul>\n\n<p>Para</p>"},
    {"a sentence ends the block", "- a\nDone. Next\nplain",
     "<ul>\n<li>a\nDone. Next</li>\n</ul>\n<p>plain</p>"},
    {"two dots in an item", "1. Buy milk. Then eggs. Done",
     "<ol>\n<li>Buy milk. Then eggs. Done</li>\n</ol>"},
    {"an identical text above the list is left alone", "bread - milk\n\n- milk\n",
     "<p>bread - milk</p>\n\n<ul>\n<li>milk</li>\n</ul>"},
    {"an identical text above the code is left alone", "Run    ls\n\n    ls\n",
     "<p>Run\tls</p>\n\n<pre><code>ls</code></pre>"},
    // links and images
    {"reference in either case", "[Text][ID]\n\n[id]: page.html",
     "<p><a href=\"page.html\">Text</a></p>"},
    {"implicit ids", "[Text][]\n\n![Alt][]\n\n[text]: t.html\n[alt]: a.png \"T\"",
     "<p><a href=\"t.html\">Text</a></p>\n\n<p><img src=\"a.png\" title=\"T\" alt=\"Alt\" /></p>"},
    {"image reference", "![img][logo]\n\n[logo]: logo.png",
     "<p><img src=\"logo.png\" alt=\"img\" /></p>"},
    {"one space, not two", "[Text] [id] and [Text]  [id]\n\n[id]: p.html",
     "<p><a href=\"p.html\">Text</a> and [Text]  [id]</p>"},
    {"undefined reference stays", "[Text][nope]", "<p>[Text][nope]</p>"},
    {"definition anywhere in a line", "see [a] or [b]: note\nnext", "<p>see next</p>"},
    {"no definition with ][", "[a][b]: note", "<p>[a][b]: note</p>"},
    {"three title forms",
     "[x][1] [y][2] [z][3]\n\n[1]: a.html \"T1\"\n[2]: b.html 'T2'\n[3]: c.html (T3)",
     "<p><a href=\"a.html\" title=\"T1\">x</a> <a href=\"b.html\" title=\"T2\">y</a> "
     "<a href=\"c.html\" title=\"T3\">z</a></p>"},
    {"title on the next line", "[x][1]\n\n[1]: a.html\n  \"Title\"\n",
     "<p><a href=\"a.html\" title=\"Title\">x</a></p>"},
    {"later definition wins", "[x][1]\n\n[1]: a.html\n[1]: b.html",
     "<p><a href=\"b.html\">x</a></p>"},
    {"definition reused", "[x][1] [y][1]\n\n[1]: http://example.com/p",
     "<p><a href=\"http://example.com/p\">x</a> <a href=\"http://example.com/p\">y</a></p>"},
    {"no space, no title: references stay", "[x][1]\n\n[1]:page.html",
     "<p>[x][1]</p>\n\n<p>[1]:page.html</p>"},
    {"inline link with title", "[a](b \"t\") and ![i](s.png \"u\")",
     "<p><a href=\"b\" title=\"t\">a</a> and <img src=\"s.png\" alt=\"i\" title=\"u\" /></p>"},
    {"titled link merges with an earlier one", "[a](b) and [c](d \"t\")",
     "<p><a href=\"b) and [c](d\" title=\"t\">a</a></p>"},
    {"link around an image", "[![Logo](logo.png)](page.html)",
     "<p><a href=\"page.html\"><img src=\"logo.png\" alt=\"Logo\" /></a></p>"},
    {"addresses", "<http://example.com> and http://example.com/a_b_c_d",
     "<p><a href=\"http://example.com\">http://example.com</a> and http://example.com/a_b_c_d</p>"},
    {"short hosts and ports in brackets", "<https://go.dev/doc> <http://localhost:8080/>",
     "<p><a href=\"https://go.dev/doc\">https://go.dev/doc</a> "
     "<a href=\"http://localhost:8080/\">http://localhost:8080/</a></p>"},
    {"emphasis in link text stays", "*[a*b](c)*", "<p><em><a href=\"c\">a*b</a></em></p>"},
    {"escaped brackets do not stop an inline link", "\\[x\\](y)", "<p>\\<a href=\"y\">x\\</a></p>"},
    {"escaped brackets stop a reference", "\\[x\\][1]\n\n[1]: a.html", "<p>[x][1]</p>"},
    {"a link across a line end is none", "[a\nb](c)", "<p>[a\nb](c)</p>"},
};

// Each parameter is a flavour, a case and whether HTML5 output is on; the suite below runs every
// case in each of the six combinations.
class MarkdownBodyCases : public MarkdownBodyTest,
                          public ::testing::WithParamInterface<std::tuple<Flavour, Case, bool>>
{
};

TEST_P(MarkdownBodyCases, ConvertsExactly)
{
    // The tuple unpacks into the flavour, the case and the HTML5 flag.
    const auto &[flavour, c, html5] = GetParam();
    // With MARKUP_USE_HTML5 the void tags lose their slash, and nothing else changes.
    UserDefaults::standard().setBool(html5, QStringLiteral("MARKUP_USE_HTML5"));
    // Expected texts are written once, in the XHTML form, for both settings.
    QString expected = QString::fromUtf8(c.expected);
    // In HTML5 mode "<br />" becomes "<br>" and "<img src=\"a.png\" alt=\"i\" />" becomes "<img
    // src=\"a.png\" alt=\"i\">"; every " />" goes, as no case writes one outside a void tag.
    if (html5)
        expected.replace(QStringLiteral(" />"), QStringLiteral(">"));
    // The case's label is printed with the difference, so a failure names the case and not only
    // its tuple index.
    EXPECT_EQ(convert(QString::fromUtf8(c.input), flavour), expected) << c.what;
}

// Combine forms the cartesian product: three flavours times every body case times false and true.
INSTANTIATE_TEST_SUITE_P(AllFlavours, MarkdownBodyCases,
                         ::testing::Combine(::testing::Values(Flavour::Markdown, Flavour::Extra,
                                                              Flavour::Multi),
                                            ::testing::ValuesIn(bodyCases), ::testing::Bool()));

// ---- list HTML on its own ----------------------------------------------------------

TEST(MarkdownLists, MakeHTMLListExamples)
{
    // A list block as the list pass receives it, with its final line end, and the HTML
    // makeHTMLList must return.
    const struct
    {
        const char *block;
        const char *html;
    } cases[] = {
        {"- a\n\t- b\n\t\t- c\n- d\n",
         "<ul>\n<li>a\n<ul>\n<li>b\n<ul>\n<li>c</li>\n</ul></li>\n</ul></li>\n<li>d</li>\n</ul>"},
        {"- a\nlazy line\n\tmore\n- b\n", "<ul>\n<li>a\nlazy line\nmore</li>\n<li>b</li>\n</ul>"},
        {"- a\n\t1. b\n\t2. c\n- d\n",
         "<ul>\n<li>a\n<ol>\n<li>b</li>\n<li>c</li>\n</ol></li>\n<li>d</li>\n</ul>"},
        {"- \n- b\n", "<ul>\n<li></li>\n<li>b</li>\n</ul>"}, // an empty item
        // two tabs deeper opens one level; the next such item opens another
        {"- a\n\t\t- b\n\t\t- c\n",
         "<ul>\n<li>a\n<ul>\n<li>b\n<ul>\n<li>c</li>\n</ul></li>\n</ul></li>\n</ul>"},
    };
    // makeHTMLList is called statically on the bare block, so none of the paragraph, emphasis or
    // code passes run around it here.
    for (const auto &c : cases)
        EXPECT_EQ(MarkdownConverter::makeHTMLList(QString::fromUtf8(c.block)),
                  QString::fromUtf8(c.html))
            << c.block;
}

// Lines separated by carriage returns or line separators: the list pass must end,
// and the list is still made.
TEST_F(MarkdownBodyTest, ListsWithOtherLineEndsEnd)
{
    // A lone CR, CR LF and U+2028 each separate the items; none of them is a plain line feed.
    for (const QString &separator :
         {QStringLiteral("\r"), QStringLiteral("\r\n"), QStringLiteral("\u2028")}) {
        // The separator also follows the last item, so the note ends on that line end as well.
        const QString note = QStringLiteral("- a") + separator + QStringLiteral("- b") + separator;
        const QString html = convert(note);
        // The note must open with the list, so the first item must not be swallowed into a
        // paragraph or left as text.
        EXPECT_TRUE(html.startsWith(QStringLiteral("<ul>"))) << html.toStdString();
        EXPECT_TRUE(html.contains(QStringLiteral("<li>b"))) << html.toStdString();
    }
}

TEST_F(MarkdownBodyTest, WindowsLineEndsConvertLikeLineFeeds)
{
    // One line for each block kind: a heading, emphasis in a paragraph, a list, a quote and an
    // indented code block.
    const QString note = QStringLiteral("# T\n\nSome *text*.\n\n- a\n- b\n\n> q\n\n    code\n");
    QString windows = note;
    // Every "\n" becomes "\r\n", so each block boundary and each blank line carries a CR.
    windows.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    // The outputs must be equal, so no CR may reach the HTML or change where a block starts or
    // ends.
    EXPECT_EQ(convert(windows), convert(note));
}

// ---- e-mail obfuscation ------------------------------------------------------------------

QString decodeReferences(const QString &html)
{
    // Compiled once for all calls; it reads "&#x" with lower-case hex digits, or "&#" with decimal
    // digits, up to ";". A reference written with upper-case hex digits would be left as it
    // stands.
    static const Regex reference(QStringLiteral("&#(x[0-9a-f]+|[0-9]+);"));
    return reference.replaceAll(html, [](const RegexMatch &m) {
        // Group 1 is the code without its "&#" and ";", for example "x40" or "64".
        const QString code = m.captured(1);
        // A leading "x" means hex: "x40" parses as 0x40 and "64" parses as decimal 64, and both
        // give "@".
        const char32_t value =
            code.startsWith(u'x') ? code.mid(1).toUInt(nullptr, 16) : code.toUInt();
        // A code point above 0xFFFF, such as U+1F600, becomes two UTF-16 units, so a reference to
        // a whole emoji decodes back to its surrogate pair.
        return QString::fromUcs4(&value, 1);
    });
}

TEST_F(MarkdownBodyTest, ObfuscatedAddressesReadAsWritten)
{
    // The addresses carry a space in quotes, an apostrophe, an ampersand, a "<" and a character
    // outside the Basic Multilingual Plane, each of which could end an attribute, open markup or
    // split a pair.
    const QString addresses[] = {QStringLiteral("jane.doe@example.org"),
                                 QStringLiteral("\"j d\"@x.org"), QStringLiteral("a'b&c<@x.org"),
                                 QStringLiteral("\U0001F600@x.org")};
    // A fixed seed makes the 200 encodings repeat from run to run; the draws fall between 1 and
    // 99.
    QRandomGenerator random(42);
    for (const QString &address : addresses) {
        for (int round = 0; round < 50; ++round) {
            MarkdownConverter converter(QStringLiteral("x"));
            // The generator is captured by reference, so its draws carry on across converters and
            // rounds instead of starting over for each one.
            converter.setRandomSourceForTesting([&random] { return int(random.bounded(1, 100)); });
            const QString encoded = converter.obfuscateEmail(QStringLiteral("mailto:") + address);
            EXPECT_EQ(decodeReferences(encoded), QStringLiteral("mailto:") + address);
            EXPECT_TRUE(encoded.startsWith(QStringLiteral("mailto:")) ||
                        encoded.contains(QStringLiteral(":"))); // ":" never encoded
            EXPECT_FALSE(encoded.contains(u'@'));
            // nothing that ends the attribute or opens markup is left as it stands
            for (const QChar c : {u'"', u'\'', u'<', u'>'})
                EXPECT_FALSE(encoded.contains(c)) << encoded.toStdString();
            // Counting the high and the low surrogate of U+1F600 proves the pair is either kept
            // whole or encoded whole, never left with one plain half.
            EXPECT_EQ(encoded.count(QChar(0xD83D)), encoded.count(QChar(0xDE00))); // whole pairs
        }
    }
}

// The scan for e-mail links finds what their pattern finds: on the shapes that
// decide it, on every hostile family and on random mixtures of addresses and tags.
TEST_F(MarkdownBodyTest, EmailLinkScanFindsWhatThePatternFinds)
{
    // The characters no part of an address may hold: both angle brackets and every line end ICU
    // knows, written as regex escapes so the pattern text stays printable.
    const QString excluded = QStringLiteral("<>\\n\\r\\x{0B}\\x{0C}\\x{85}\\x{2028}\\x{2029}");
    // arg() fills all three %1 with the same set; the three lazy groups are the part before "@",
    // the host up to a dot, and the rest up to ">".
    const QString pattern = QStringLiteral("<([^%1]*?)@([^%1]*?)\\.([^%1]*?)>").arg(excluded);
    // Shapes that decide the scan: no closing bracket, a second "<" before the address, a line end
    // or a VT inside, a second "@", two addresses side by side, blanks, an empty text and a lone
    // "<".
    QStringList texts = {
        u"<a@b.c>"_qs,
        u"<a.b@c>"_qs,
        u"<a@.>"_qs,
        u"<a@b.c"_qs,
        u"<<a@b.c>"_qs,
        u"<a@b<c.d>"_qs,
        u"<a@b\nc.d>"_qs,
        u"<a@b.c>>"_qs,
        u"x<a@b@c.d>y"_qs,
        u"<a@b.c><d@e.f>"_qs,
        u"<a@b\u2028.c>"_qs,
        u"<@.>"_qs,
        u"<a@b.c\x0b>"_qs,
        u"< a @ b . c >"_qs,
        u"<\U0001F600@x.org>"_qs,
        u"<>"_qs,
        u"<a@b.c> <x@y>"_qs,
        u"<a.b>@c.d>"_qs,
        u""_qs,
        u"<"_qs,
    };
    // Every hostile family at 3000, ICU's own reading being the reference for each.
    for (const HostileTexts::Family &family : HostileTexts::families())
        texts.append(family.make(3000));
    // Forty seeded mixtures of brackets, "@", dots, letters, line ends and whole addresses, so the
    // pieces meet in many orders.
    for (quint32 seed = 1; seed <= 40; ++seed)
        texts.append(HostileTexts::mixture(
            seed,
            {u"<"_qs, u">"_qs, u"@"_qs, u"."_qs, u"a"_qs, u"\n"_qs, u"<a@b.c>"_qs, u"\u2029"_qs},
            400));
    // The pattern's whole-match ranges, found through MarkupRegex, are what emailLinkRanges must
    // return, range for range.
    for (const QString &text : texts) {
        QList<TextRange> expected;
        for (const RegexMatch &m : MarkupRegex::matches(text, pattern, {}))
            expected.append(m.range(0));
        const QList<TextRange> found = MarkdownConverter::emailLinkRanges(text);
        // Stops this test on a count mismatch, so the loop below never indexes past the end of
        // expected; the first 200 characters of the text are printed.
        ASSERT_EQ(found.size(), expected.size()) << text.left(200).toStdString();
        for (qsizetype k = 0; k < found.size(); ++k) {
            EXPECT_EQ(found[k].location, expected[k].location) << text.left(200).toStdString();
            EXPECT_EQ(found[k].length, expected[k].length) << text.left(200).toStdString();
        }
    }
}

TEST_F(MarkdownBodyTest, ObfuscationFormsFollowTheDraw)
{
    // One converter is reused; each setRandomSourceForTesting replaces the previous source.
    MarkdownConverter converter(QStringLiteral("x"));
    converter.setRandomSourceForTesting([] { return 10; });
    // A draw of 10 gives hex references for every character but ":", a line feed included, with
    // two hex digits as in "&#x0a;".
    EXPECT_EQ(converter.obfuscateEmail(QStringLiteral("a:@\n")),
              QStringLiteral("&#x61;:&#x40;&#x0a;"));
    converter.setRandomSourceForTesting([] { return 50; });
    // A draw of 50 gives decimal references, "a" as "&#97;" and "@" as "&#64;".
    EXPECT_EQ(converter.obfuscateEmail(QStringLiteral("a:@")), QStringLiteral("&#97;:&#64;"));
    converter.setRandomSourceForTesting([] { return 91; });
    // A draw of 91 leaves "a" and ":" as they stand; "@" is still encoded.
    EXPECT_EQ(converter.obfuscateEmail(QStringLiteral("a:@")), QStringLiteral("a:&#64;"));
}

TEST_F(MarkdownBodyTest, ShippedObfuscationIsRandom)
{
    // A long address means many draws, so two equal encodings are improbable.
    const QString note = QStringLiteral("<someone.with.a.long.name@example.org>");
    // No random source is set here, so both converters use the one they ship with.
    MarkdownConverter first(note);
    MarkdownConverter second(note);
    const QString a = first.transform();
    const QString b = second.transform();
    // The texts differ and decode to the same address.
    EXPECT_NE(a, b);
    EXPECT_EQ(decodeReferences(a), decodeReferences(b));
}

// ---- helpers of the paragraph pass --------------------------------------------------------

TEST_F(MarkdownBodyTest, AddPBlocksIsTrimmedAndKeepsBlockLines)
{
    // Blank lines around the text and the spaces before its first line go; what remains becomes
    // one paragraph.
    MarkdownConverter converter(QStringLiteral("x"));
    EXPECT_EQ(converter.addPBlocks(QStringLiteral("\n\n  a\nb\n\n")),
              QStringLiteral("<p>a\nb</p>"));
    // A text that is one block element is returned unwrapped.
    EXPECT_EQ(converter.addPBlocks(QStringLiteral("<h1>T</h1>")), QStringLiteral("<h1>T</h1>"));
    // A line holding an inline tag is left unwrapped, while the line after it and the next block
    // each become their own paragraph.
    EXPECT_EQ(converter.addPBlocks(QStringLiteral("a <sup>1</sup>\nb\n\nc")),
              QStringLiteral("a <sup>1</sup>\n<p>b</p>\n\n<p>c</p>"));
    // A code block stays as it is; only the text after it is wrapped.
    EXPECT_EQ(converter.addPBlocks(QStringLiteral("<pre><code>x</code></pre>\n\nafter")),
              QStringLiteral("<pre><code>x</code></pre>\n\n<p>after</p>"));
    // The lines inside a quote are left as they stand; only "out" after the closing tag becomes a
    // paragraph.
    EXPECT_EQ(
        converter.addPBlocks(
            QStringLiteral("<blockquote>\n<pre><code>x</code></pre>\nin\n</blockquote>\nout")),
        QStringLiteral("<blockquote>\n<pre><code>x</code></pre>\nin\n</blockquote>\n<p>out</p>"));
}

// ---- odd input ----------------------------------------------------------------------------------

QString repeated(const QString &piece, int times)
{
    QString out;
    // Reserving first means a call such as "word " times 40000 fills 200000 characters without
    // growing the string again and again.
    out.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

TEST_F(MarkdownBodyTest, OddInputConvertsWithoutHangOrCrash)
{
    // Item i is indented by i tabs, so the items step from none to 299 tabs deep, one level more
    // per line.
    QString deepList;
    for (int i = 0; i < 300; ++i)
        deepList += QString(i, u'\t') + QStringLiteral("- item\n");
    // Each note pushes one pass to its limit: a long line, deep quotes, deep lists, runs of
    // emphasis marks, brackets, backticks, half addresses, list items with other line ends,
    // definitions, dashes and heading marks.
    const QString notes[] = {
        repeated(QStringLiteral("word "), 40000),                        // a very long line
        repeated(QStringLiteral(">"), 2000) + QStringLiteral(" deep\n"), // deep quote
        repeated(QStringLiteral("> "), 300) + QStringLiteral("a\n") +
            repeated(QStringLiteral("> "), 300) + QStringLiteral("b\n"),
        deepList,
        repeated(QStringLiteral("*"), 5000),
        repeated(QStringLiteral("_ "), 5000),
        repeated(QStringLiteral("["), 5000) + QStringLiteral("](x \"t\")"),
        repeated(QStringLiteral("[a](b) "), 3000) + QStringLiteral("[c](d \"t\")"),
        repeated(QStringLiteral("`"), 5001),
        repeated(QStringLiteral("<a@b."), 5000),
        repeated(QStringLiteral("<"), 5000),
        repeated(QStringLiteral("- a\r"), 3000),
        repeated(QStringLiteral("1. a\u2028"), 3000),
        repeated(QStringLiteral("[x]: y\n"), 2000),
        repeated(QStringLiteral("-"), 20000) + QStringLiteral("x"),
        repeated(QStringLiteral("# "), 10000) + QStringLiteral("x"),
    };
    for (const Flavour flavour : {Flavour::Markdown, Flavour::Extra, Flavour::Multi}) {
        for (const QString &note : notes) {
            const QString html = convert(note, flavour);
            // Only that a result comes back is checked; the test is that each conversion finishes,
            // in every flavour.
            EXPECT_FALSE(html.isNull());
        }
    }
}

TEST_F(MarkdownBodyTest, ABigNoteConverts)
{
    // One section holds every kind of block and span the converter reads, including a table, a
    // footnote definition, a reference definition and an address.
    const QString section = QStringLiteral(
        "## Section\n\nSome *text* with a [link](http://x.org/a \"t\") and `code`.\n\n"
        "- a\n\t- b\n1. c\n\n> quote\n\n    code\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
        "[^1]: note\n[r]: http://r.org\n\n<me@x.org>\n\n");
    // The section is repeated until the note is about 5 Mi characters long, counted in UTF-16
    // units and not bytes.
    const QString note = repeated(section, int(5 * 1024 * 1024 / section.size()));
    for (const Flavour flavour : {Flavour::Markdown, Flavour::Extra, Flavour::Multi})
        EXPECT_FALSE(convert(note, flavour).isNull());
}

// A citation reference takes every occurrence of its text, also one inside a longer
// match: the footnote definition after "[^n]: " keeps its mark and its text.
TEST_F(MarkdownBodyTest, CitationReferenceTakesEveryOccurrenceOfItsText)
{
    // The citation "[][#k]" stands once in the body text and once inside the footnote definition
    // that follows "[^n]: ".
    const QString html = convert(
        QStringLiteral("A[][#k] B.[^n]\n\n[^n]: [][#k] note\n\n[#k]: Doe 2001\n"), Flavour::Multi);
    // The footnote reference became the numbered mark 1.
    EXPECT_TRUE(html.contains(QStringLiteral("class=\"footnote\"><sup>1</sup></a>")))
        << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<div class=\"footnotes\">"))) << html.toStdString();
    // Two citation links: the one in the body and the one kept inside the footnote text.
    EXPECT_EQ(html.count(QStringLiteral("class=\"citation\">(1)</a>")), 2) << html.toStdString();
    // No footnote mark is left as written, in the body or at the definition.
    EXPECT_FALSE(html.contains(QStringLiteral("[^n]"))) << html.toStdString();
}

// Without definitions every occurrence of each reference text goes; a longer match
// that held one is then no longer there.
TEST_F(MarkdownBodyTest, UndefinedCitationsGoAtEveryOccurrence)
{
    // With no "[#k]" definition both "[][#k]" are removed and the sentence keeps only its words;
    // "[a]" stays as written.
    EXPECT_EQ(convert(QStringLiteral("Z[][#k] and [a] [][#k]."), Flavour::Multi).toStdString(),
              "<p>Z and [a] .</p>");
}

// One definition the pass cannot read (neither a delimiter nor a blank after the
// colon) stays as text; the other references are converted.
TEST_F(MarkdownBodyTest, UnreadableReferenceDefinitionHoldsUpNoOtherLink)
{
    // "[x]:nothing" has no blank after the colon, so it stays text, while "[b][y]" still becomes a
    // link.
    const QString html =
        convert(QStringLiteral("[a][x] and [b][y]\n\n[x]:nothing\n[y]: http://b.example\n"));
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"http://b.example\">b</a>")))
        << html.toStdString();
}

// Addresses whose first host label is short are addresses: a bare one stays as
// written (underscores and all), a linked one is linked.
TEST_F(MarkdownBodyTest, ShortFirstHostLabelsAreAddresses)
{
    // Each address holds underscores that would pair as emphasis if the address were read as
    // prose.
    for (const char *url : {"https://en.wikipedia.org/wiki/Snake_case_name", "https://go.dev/a_b_c",
                            "https://x.com/a_b_c", "http://t.co/a_b_c"}) {
        const QString address = QString::fromLatin1(url);
        // The "_now_" after the address is there to show emphasis still works on the same line.
        const QString bare = convert(QStringLiteral("see ") + address + QStringLiteral(" _now_"));
        EXPECT_TRUE(bare.contains(address)) << bare.toStdString();
        // Exactly one "<em>": the one from "_now_", none from inside the address.
        EXPECT_EQ(bare.count(QStringLiteral("<em>")), 1) << bare.toStdString();
        // The address as an inline link target and as an address in angle brackets.
        for (const QString &note :
             {QStringLiteral("[x](") + address + u')', u'<' + address + u'>'}) {
            const QString html = convert(note);
            // The href must hold the address exactly, underscores and all.
            EXPECT_TRUE(html.contains(QStringLiteral("href=\"") + address + u'"'))
                << note.toStdString() << " gave " << html.toStdString();
            EXPECT_FALSE(html.contains(QStringLiteral("<em>"))) << html.toStdString();
        }
    }
}

// A definition line written twice defines the abbreviation once: its uses are not
// wrapped in a second abbr element.
TEST_F(MarkdownBodyTest, AbbreviationDefinedTwiceIsWrappedOnce)
{
    // The definition lines are identical, so both define "HTML" as "Hyper Text".
    const QString html = convert(
        QStringLiteral("HTML rocks\n\n[>HTML]: Hyper Text\n[>HTML]: Hyper Text\n"), Flavour::Multi);
    // One "<abbr" in all: the single use in "HTML rocks" is wrapped once.
    EXPECT_EQ(html.count(QStringLiteral("<abbr")), 1) << html.toStdString();
}

} // namespace
