#include "markup/attributetext.h"

#include <gtest/gtest.h>

namespace {

TEST(AttributeText, EscapesEveryCharacterThatCouldEndTheValue)
{
    EXPECT_EQ(AttributeText::escaped(u"a&b<c>d\"e'f"),
              QStringLiteral("a&amp;b&lt;c&gt;d&quot;e&#39;f"));
    EXPECT_EQ(AttributeText::escaped(u"plain: text/1"), QStringLiteral("plain: text/1"));
}

// As a browser reads a scheme: blanks and control characters before it, tabs and
// line ends inside it and letter case do not hide it.
TEST(AttributeText, KnowsTheAddressesThatRunAScript)
{
    for (const char16_t *address :
         {u"javascript:alert(1)", u"JavaScript:x", u"  javascript:x", u"\x01\x1fjavascript:x",
          u"java\tscr\nipt:x", u"java\r\nscript:x", u"vbscript:msgbox", u"data:text/html,x",
          u"DATA:image/png;base64,AA"}) {
        EXPECT_TRUE(AttributeText::isScriptAddress(address))
            << QStringView(address).toString().toStdString();
    }
    for (const char16_t *address :
         {u"http://example.org/javascript:x", u"page.html", u"javascriptx:1", u"java script:x",
          u"./javascript:x", u"data", u"mailto:a@b.org", u"", u"https://x.org/?data:1"}) {
        EXPECT_FALSE(AttributeText::isScriptAddress(address))
            << QStringView(address).toString().toStdString();
    }
}

// An address read in pieces (a template's literals and a match's groups) is judged as
// the whole address is, wherever it is cut.
TEST(AttributeText, ReadsAnAddressInPiecesAsAWhole)
{
    for (const char16_t *address :
         {u"javascript:alert(1)", u" \tJava\nScript:x", u"\x01vbscript:m", u"data:x", u"datax:1",
          u"javascriptx:1", u"page.html", u"a:b", u":", u"", u"\t\n", u"javascrip", u"DATA",
          u"abcdefghijk:", u"abcdefghij:"}) {
        const QStringView whole(address);
        const bool expected = AttributeText::isScriptAddress(whole);
        for (qsizetype first = 0; first <= whole.size(); ++first) {
            for (qsizetype second = first; second <= whole.size(); ++second) {
                AttributeText::ScriptAddressReader reader;
                if (reader.read(whole.first(first)) &&
                    reader.read(whole.sliced(first, second - first)))
                    reader.read(whole.sliced(second));
                EXPECT_EQ(reader.isScriptAddress(), expected)
                    << whole.toString().toStdString() << " cut at " << first << ", " << second;
            }
        }
    }
    EXPECT_TRUE(AttributeText::isScriptAddress(u"\tdata:"));
    EXPECT_FALSE(AttributeText::isScriptAddress(u"abcdefghijk:"));
}

// The values a rule's template writes into href and src: what the rule engine
// expands to see whether a match would link to a script.
TEST(AttributeText, FindsTheAddressValuesOfATemplate)
{
    struct Case
    {
        const char16_t *templateText;
        QStringList values;
    };
    const Case cases[] = {
        {uR"(<a href=\"$1\" alt=\"$2\">$2</a>)", {u"$1"_qs}},
        {u"<a href=\"root/$1\">$1</a>", {u"root/$1"_qs}},
        {u"<img width=\"$1\" src=\"$3\" /> <a href=\"#x\">y</a>", {u"#x"_qs, u"$3"_qs}},
        {u"<span data-src=\"$1\">$1</span>", {}},
        {u"<em>$1</em>", {}},
        {u"<a href=$1>$1</a>", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AttributeText::addressTemplates(c.templateText), c.values)
            << QStringView(c.templateText).toString().toStdString();
}

} // namespace
