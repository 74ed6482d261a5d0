#include "shared/htmlescape.h"

#include <gtest/gtest.h>

using Quotes = HtmlEscape::Quotes;

namespace {

struct EscapeCase
{
    Quotes quotes;
    const char16_t *text;
    const char16_t *expected;
};

const EscapeCase escapeCases[] = {
    {Quotes::Kept, u"a&b<c>d\"e'f", u"a&amp;b&lt;c&gt;d\"e'f"},
    {Quotes::Double, u"a&b<c>d\"e'f", u"a&amp;b&lt;c&gt;d&quot;e'f"},
    {Quotes::Numeric, u"a&b<c>d\"e'f", u"a&amp;b&lt;c&gt;d&quot;e&#39;f"},
    {Quotes::Xml, u"a&b<c>d\"e'f", u"a&amp;b&lt;c&gt;d&quot;e&apos;f"},
    // A reference already written is escaped again: the text is text.
    {Quotes::Kept, u"&amp;&lt;", u"&amp;amp;&amp;lt;"},
    // Escapes at both ends and side by side; text without any comes back whole.
    {Quotes::Numeric, u"<<''>>", u"&lt;&lt;&#39;&#39;&gt;&gt;"},
    {Quotes::Xml, u"plain \u00e9 text", u"plain \u00e9 text"},
    {Quotes::Kept, u"", u""},
};

} // namespace

TEST(HtmlEscape, EscapesTheCharactersEachPlaceNeeds)
{
    for (const EscapeCase &c : escapeCases) {
        const QString text = QString::fromUtf16(c.text);
        const QString expected = QString::fromUtf16(c.expected);
        EXPECT_EQ(HtmlEscape::escaped(text, c.quotes), expected) << qPrintable(text);
        QString out = QStringLiteral("before ");
        HtmlEscape::append(out, text, c.quotes);
        EXPECT_EQ(out, QStringLiteral("before ") + expected) << qPrintable(text);
    }
    // Double is what Qt's own escape writes.
    const QString all = QStringLiteral("a&b<c>d\"e'f");
    EXPECT_EQ(HtmlEscape::escaped(all, Quotes::Double), all.toHtmlEscaped());
}
