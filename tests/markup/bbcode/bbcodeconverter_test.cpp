#include "markup/bbcode/bbcodeconverter.h"

#include "platform/log.h"
#include "platform/regex.h"
#include "platform/userdefaults.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {
QString convert(const QString &text)
{
    BBCodeConverter converter(text);
    return converter.transform();
}

// What the two empty lines appended to every note become (outside a table).
const QString kTail = u"\n<br />\n<br />"_qs;

struct Case
{
    const char16_t *input;
    const char16_t *expected; // without kTail
};

class BBCodeTest : public ::testing::Test
{
protected:
    void SetUp() override { UserDefaults::standard().removeObject(useHTML5()); }
    void TearDown() override { UserDefaults::standard().removeObject(useHTML5()); }
    static QString useHTML5() { return QLatin1String(RegexConverter::useHTML5Key); }
};

void expectCases(const Case *begin, const Case *end)
{
    for (const Case *c = begin; c != end; ++c) {
        const QString input = QString::fromUtf16(c->input);
        EXPECT_EQ(convert(input).toStdString(),
                  (QString::fromUtf16(c->expected) + kTail).toStdString())
            << "input: " << qPrintable(input);
    }
}
} // namespace

TEST_F(BBCodeTest, ConvertsEveryKindOfTag)
{
    static const Case cases[] = {
        {u"x", u"x<br />"},
        {u"", u"<br />"},
        {u"[b]bold[/b] and [B]Bold[/B], [b]mixed[/B]",
         u"<strong>bold</strong> and <strong>Bold</strong>, <strong>mixed</strong><br />"},
        {u"[i]x[/i] [I]x[/I]", u"<em>x</em> [I]x[/I]<br />"},
        {u"[u]x[/u] [U]x[/U] [s]y[/s] [S]y[/S]",
         u"<ins>x</ins> [U]x[/U] <del>y</del> [S]y[/S]<br />"},
        {u"[h2]Title[/h2]", u"<h2>Title</h2>"},
        {u"[H6]t[/h6]", u"<h6>t</h6>"},
        {u"[h1]x[/h3]", u"<h1>x</h3>"}, // opening and closing levels are taken apart
        {u"[h7]x[/h7]", u"[h7]x[/h7]<br />"},
        {u"E=mc[sup]2[/sup], x[sub]i[/sub]", u"E=mc<sup>2</sup>, x<sub>i</sub><br />"},
        {u"[url]http://a.example/[/url]",
         u"<a href=\"http://a.example/\">http://a.example/</a><br />"},
        {u"[url=http://a.example/]the site[/url]",
         u"<a href=\"http://a.example/\">the site</a><br />"},
        {u"[URL]x[/URL]", u"[URL]x[/URL]<br />"},
        {u"[email]al@example.org[/email] [mail]b@example.org[/mail]",
         u"<a href=\"mailto:al@example.org\">al@example.org</a> "
         u"<a href=\"mailto:b@example.org\">b@example.org</a><br />"},
        {u"[email=al@example.org]Al[/mail]", u"<a href=\"mailto:al@example.org\">Al</a><br />"},
        {u"[thread]12[/thread] [thread=12]the thread[/thread]",
         u"<a href=\"showthread.php?t=12\">12</a> <a href=\"showthread.php?t=12\">the "
         u"thread</a><br />"},
        {u"[post]7[/post] [post=7]the post[/post]",
         u"<a href=\"showthread.php?p=7\">7</a> <a href=\"showthread.php?p=7\">the post</a ><br "
         u"/>"},
        // A line that opens a div gets no break; one that only closes a div does.
        {u"[center]c[/center]", u"<div style=\"text-align: center;\">c</div>"},
        {u"[align=right]r", u"<div style=\"text-align: right;\">r"},
        {u"[justify]j\n[/justify]", u"<div style=\"text-align: justify;\">j\n</div><br />"},
        {u"[font=Arial]f[/font] [size=12px]s[/size] [color=red]c[/color]",
         u"<span style=\"font-family: Arial;\">f</span> <span style=\"font-size: 12px;\">s</span> "
         u"<span style=\"color: red;\">c</span><br />"},
        {u"[style font=Arial]f[/style][style size=2]s[/style][style color=#f00]c[/style]",
         u"<span style=\"font-family: Arial;\">f</span><span style=\"font-size: 2;\">s</span>"
         u"<span style=\"color: #f00;\">c</span><br />"},
        {u"[img]a.png[/img]", u" <img src=\"a.png\" /><br />"},
        {u"[img=10x20]a.png[/img]", u"<img width=\"10\" height=\"20\" src=\"a.png\" /><br />"},
        {u"[img width=10 height=20]a.png[/img]",
         u"<img width=\"10\" height=\"20\" src=\"a.png\" /><br />"},
        {u"[img=wide]a.png[/img]", u"[img=wide]a.png[/img]<br />"},
        {u"[quote]q[/quote]", u"<blockquote>q</blockquote><br />"},
        {u"[quote=Al;42]x", u"<blockquote><strong>Al</strong> <a "
                            u"href=\"showthread.php?p=42\">&gt;</a><br /><br />x<br />"},
        {u"[quote=Al]x[/quote]",
         u"<blockquote><strong>Al</strong><br /><br />x</blockquote><br />"},
        // The name may hold "]": it runs to the first ";" that a "]" follows.
        {u"[quote=a]b;c]", u"<blockquote><strong>a]b</strong> <a "
                           u"href=\"showthread.php?p=c\">&gt;</a><br /><br /><br />"},
        {u"[code]x[/code]", u"<pre>x</pre><br />"},
        {u"[list][*]a[*]b[/list]", u"<ul><li>a<li>b</ul>"},
        {u"[list=1][*]a[/list]", u"<ul style=\"list-style-type:decimal\"><li>a</ul>"},
        // Only a bare "<ul>" keeps a line free of its break.
        {u"[list=a]", u"<ul style=\"list-style-type:lower-alpha\"><br />"},
        {u"[list=A]", u"<ul style=\"list-style-type:upper-alpha\"><br />"},
        {u"[list=i]", u"<ul style=\"list-style-type:lower-roman\"><br />"},
        {u"[list=I]", u"<ul style=\"list-style-type:upper-roman\"><br />"},
        {u"[list=square]", u"<ul style=\"list-style-type:square\"><br />"},
        {u"[list=x]", u"[list=x]<br />"},
        {u"[ul][li]a[/li][/ul]", u"<ul><li>a</li></ul>"},
        {u"[OL][LI]a[/LI][/OL]", u"<OL><LI>a</LI></OL>"},
        {u"[Ol]a[/Ol]", u"[Ol]a[/Ol]<br />"},
        {u"[highlight]h[/highlight]", u"<strong><span style=\"color:red\">h</span></strong><br />"},
        {u"[comment]c[/comment]", u"<!--c--><br />"},
        {u"[column]t[/column]",
         u"<div style=\"-moz-column-count: 3;-moz-column-gap: 1em;-moz-column-rule: 1px solid "
         u"black;-webkit-column-count: 3;-webkit-column-gap: 1em;-webkit-column-rule: 1px solid "
         u"black;column-count: 3;column-gap: 1em;column-rule: 1px solid black;text-align: "
         u"justify;\">t</div>"},
        // Text outside the tags, HTML included, is copied as it stands.
        {u"a < b & \"c\" <i>d</i>", u"a < b & \"c\" <i>d</i><br />"},
    };
    expectCases(std::begin(cases), std::end(cases));
}

TEST_F(BBCodeTest, NestedAndMalformedTags)
{
    static const Case cases[] = {
        {u"[b][i]x[/i][/b]", u"<strong><em>x</em></strong><br />"},
        {u"[url=http://a/][img]p.png[/img][/url]",
         u"<a href=\"http://a/\"> <img src=\"p.png\" /></a><br />"},
        {u"[quote=Al][b]hi[/b][/quote]",
         u"<blockquote><strong>Al</strong><br /><br /><strong>hi</strong></blockquote><br />"},
        // The same tag inside itself: the first closer ends the first opener.
        {u"[b]a [b]b[/b] c[/b]", u"<strong>a [b]b</strong> c[/b]<br />"},
        // No rule reaches across a line end.
        {u"[b]a\nb[/b]", u"[b]a<br />\nb[/b]<br />"},
        {u"[url=a\n]b[/url]", u"[url=a<br />\n]b[/url]<br />"},
        // Unclosed pairs stay; the literal marks are replaced on their own.
        {u"[b]never closed", u"[b]never closed<br />"},
        {u"[url=a]b", u"[url=a]b<br />"},
        {u"[quote]\nx\n[/quote]", u"<blockquote><br />\nx<br />\n</blockquote><br />"},
        {u"[/quote] [quote]", u"</blockquote> <blockquote><br />"},
        // The link text runs to the first closer; the address to the first "]".
        {u"[url=a]x] y[/url]", u"<a href=\"a\">x] y</a><br />"},
        {u"[url=a[/url]b[/url]", u"<a href=\"a[/url\">b</a><br />"},
        {u"[url=a]b[url=c]d[/url]", u"<a href=\"a\">b[url=c]d</a><br />"},
        {u"[url=]x[/url]", u"<a href=\"\">x</a><br />"},
        {u"[]x[/] [b][/b]", u"[]x[/] <strong></strong><br />"},
    };
    expectCases(std::begin(cases), std::end(cases));
}

TEST_F(BBCodeTest, RawHtmlBlocksComeBackUntouched)
{
    static const Case cases[] = {
        {u"+html+<b>[b]x[/b]</b>+endhtml+", u"<b>[b]x[/b]</b><br />"},
        {u"[b]a[/b] +html+[i]raw[/i]+endhtml+ [i]b[/i]",
         u"<strong>a</strong> [i]raw[/i] <em>b</em><br />"},
        // Two identical blocks each come back in their own place.
        {u"+html+[b]+endhtml+ and +html+[b]+endhtml+", u"[b] and [b]<br />"},
        // A block ends at the first end mark.
        {u"+html+[b]+endhtml+[i]x[/i]+endhtml+", u"[b]<em>x</em>+endhtml+<br />"},
        // Without its end mark a block is not protected.
        {u"+html+[b]x[/b]", u"+html+<strong>x</strong><br />"},
        // Lines of a block still get breaks, unless the line rules leave them out.
        {u"+html+<span>a\n<p>b</p>+endhtml+", u"<span>a<br />\n<p>b</p>"},
    };
    expectCases(std::begin(cases), std::end(cases));

    EXPECT_EQ(
        convert(u"+html+\n<table>\n<tr><td>[b]x[/b]</td></tr>\n</table>\n+endhtml+\nafter"_qs)
            .toStdString(),
        (u"<br />\n<table>\n<tr><td>[b]x[/b]</td></tr>\n</table>\n<br />\nafter<br />"_qs + kTail)
            .toStdString());
}

TEST_F(BBCodeTest, TableLinesGetNoBreaks)
{
    EXPECT_EQ(
        convert(u"[table]\n[tr][td]a[/td]\n[td]b[/td][/tr]\n[/table]\nafter"_qs).toStdString(),
        (u"<table>\n<tr><td>a</td>\n<td>b</td></tr>\n</table>\nafter<br />"_qs + kTail)
            .toStdString());
    // A table on one line is over by the end of that line: the text after it keeps its
    // breaks.
    EXPECT_EQ(convert(u"[table][tr][td]a[/td][/tr][/table]\nafter"_qs).toStdString(),
              (u"<table><tr><td>a</td></tr></table>\nafter<br />"_qs + kTail).toStdString());
    // Closing one table and opening the next on the same line keeps the second going.
    EXPECT_EQ(convert(u"[table]\n[/table][table]\nin\n[/table]\nout"_qs).toStdString(),
              (u"<table>\n</table><table>\nin\n</table>\nout<br />"_qs + kTail).toStdString());
    // The table test is case-sensitive.
    EXPECT_EQ(convert(u"[TABLE]\nx"_qs).toStdString(),
              (u"<TABLE><br />\nx<br />"_qs + kTail).toStdString());
}

TEST_F(BBCodeTest, LineBreakRules)
{
    static const Case cases[] = {
        {u"<hr>", u"<hr>"}, // "<h" excludes any line holding it
        {u"<H3>x</H3>", u"<H3>x</H3>"},
        {u"<DIV>x", u"<DIV>x"},
        {u"<del>x</del> <div>", u"<del>x</del> <div><br />"}, // "<del" wins over "<div"
        {u"<LI>x", u"<LI>x"},
        {u"a</P>", u"a</P>"},
        {u"<p>a", u"<p>a<br />"},
    };
    expectCases(std::begin(cases), std::end(cases));
}

TEST_F(BBCodeTest, HTML5SettingChangesTheVoidTags)
{
    UserDefaults::standard().setBool(true, useHTML5());
    EXPECT_EQ(
        convert(u"[img]a.png[/img]\n[quote=Al;1]"_qs).toStdString(),
        (u" <img src=\"a.png\"><br>\n"
         u"<blockquote><strong>Al</strong> <a href=\"showthread.php?p=1\">&gt;</a><br><br><br>"
         u"\n<br>\n<br>"_qs)
            .toStdString());
    UserDefaults::standard().setBool(false, useHTML5());
    EXPECT_EQ(convert(u"[img=1x2]a[/img]"_qs).toStdString(),
              (u"<img width=\"1\" height=\"2\" src=\"a\" /><br />"_qs + kTail).toStdString());
}

TEST_F(BBCodeTest, EveryRowOfTheTableIsUsable)
{
    BBCodeConverter converter(QString{});
    const RegexRules table = converter.regexBBCode();
    EXPECT_EQ(table.size(), 50);
    for (const RegexRule &rule : table) {
        EXPECT_FALSE(rule.regexMultiLineReplace) << qPrintable(rule.name);
        if (rule.regexReplace)
            EXPECT_TRUE(Regex(rule.pattern).isValid())
                << qPrintable(rule.name) << ": " << qPrintable(Regex(rule.pattern).errorString());
        else
            EXPECT_FALSE(rule.pattern.isEmpty()) << qPrintable(rule.name);
    }
}

// The attributed pairs are written without a second lazy group; on any text they must
// do what the lazy forms did.
TEST_F(BBCodeTest, AttributedPairsMatchLikeTheirLazyForms)
{
    const struct
    {
        const char *name;
        QString lazyPattern;
    } rows[] = {
        {"urlComplex", uR"(\[url\=(.*?)\](.*?)\[\/url\])"_qs},
        {"mailComplex", uR"(\[(mail|email)\=(.*?)\](.*?)\[\/(mail|email)\])"_qs},
        {"threadComplex", uR"(\[thread\=(.*?)\](.*?)\[\/thread\])"_qs},
        {"postComplex", uR"(\[post\=(.*?)\](.*?)\[\/post\])"_qs},
        {"startQuoteTitleAndPostLink", uR"(\[quote\=(.*?);(.*?)\])"_qs},
    };
    BBCodeConverter converter(QString{});
    const RegexRules table = converter.regexBBCode();
    const QStringList pieces = {
        u"[url="_qs,  u"[/url]"_qs,  u"[mail="_qs,  u"[/email]"_qs, u"[thread="_qs, u"[/thread]"_qs,
        u"[post="_qs, u"[/post]"_qs, u"[quote="_qs, u"]"_qs,        u";"_qs,        u"a"_qs,
        u"["_qs,      u"="_qs,       u"\n"_qs,      u"\r"_qs,       u"\u2028"_qs,   u" "_qs};
    QRandomGenerator random(4711);
    for (const auto &row : rows) {
        const auto rule = std::find_if(table.begin(), table.end(), [&](const RegexRule &r) {
            return r.name == QLatin1String(row.name);
        });
        ASSERT_NE(rule, table.end()) << row.name;
        ASSERT_TRUE(rule->regexReplace);
        const Regex fast(rule->pattern);
        const Regex lazy(row.lazyPattern);
        ASSERT_TRUE(fast.isValid()) << row.name;
        for (int round = 0; round < 3000; ++round) {
            QString text;
            for (int n = random.bounded(1, 14); n > 0; --n)
                text += pieces.at(random.bounded(pieces.size()));
            ASSERT_EQ(fast.replaceAll(text, rule->templateText).toStdString(),
                      lazy.replaceAll(text, rule->templateText).toStdString())
                << row.name << " on " << qPrintable(text);
        }
    }
}

// The rows with an attribute and a content group used to take cubic time on a line of
// many unclosed openers. The match budget below is about ten times what the line needs
// now and a fiftieth of what the lazy forms needed; a match that runs out of it is
// logged and gives no match.
TEST_F(BBCodeTest, ManyUnclosedOpenersOnOneLineStayCheap)
{
    const int previousLimit = Regex::timeLimit();
    Regex::setTimeLimit(10000);
    for (const QString opener :
         {u"[url=a]b"_qs, u"[email=a]b"_qs, u"[thread=a]b"_qs, u"[post=a]b"_qs, u"[quote=a;b"_qs}) {
        const QString line = opener.repeated(1000);
        LogCapture log;
        EXPECT_TRUE(convert(line) == line + u"<br />"_qs + kTail) << qPrintable(opener);
        EXPECT_TRUE(log.messages().isEmpty())
            << qPrintable(opener) << ": " << qPrintable(log.messages().join(u'\n'));
    }
    Regex::setTimeLimit(previousLimit);
}
