/*
 * Tests NestedListBuilder::performLists, which rewrites list blocks of a string in place. A block
 * needs an empty line after it; "*" and "#" choose <ul> and <ol>; the marker count sets the depth;
 * continuation lines join with "<br" plus the given close. The case table shows which text is left
 * alone: no closing empty line, CR line ends, no list. Two long notes check that large input is
 * converted or left alone without a search logging "gave up".
 */
#include "markup/nestedlistbuilder.h"

#include "platform/log.h"
#include "shared/qtprinters.h"

#include <gtest/gtest.h>

namespace {

QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// Copies the text so callers keep their input. htmlClose finishes each continuation "<br": " />"
// by default, ">" for HTML5.
QString listed(const QString &text, const QString &htmlClose = u8(" />"))
{
    QString working = text;
    NestedListBuilder::performLists(working, htmlClose);
    return working;
}

TEST(NestedListBuilder, ConvertsBlocksInPlace)
{
    // Each case pairs a name used in failure traces with an input and its exact expected output.
    const struct
    {
        const char *name;
        const char *input;
        const char *expected;
    } cases[] = {
        {"worked example", "\n* one\n** two\n** three\n* four\n\n",
         "\n<ul>\n\t<li> one\n\t<ul>\n\t\t<li> two</li>\n\t\t<li> three\n\t</ul></li>\n\t<li> "
         "four</li>\n</ul>\n\n"},
        {"block after text", "text\n\n* a\n* b\n\nafter",
         "text\n\n<ul>\n\t<li> a</li>\n\t<li> b</li>\n</ul>\n\nafter"},
        {"outer kind fixed by first item", "# a\n* b\n\n",
         "\n<ol>\n\t<li> a</li>\n\t<li> b</li>\n</ol>\n\n"},
        {"deep first item opens at depth one", "** a\n** b\n\n",
         "\n<ul>\n\t<li> a\n\t<ul>\n\t\t<li> b</li>\n\t</ul></li>\n</ul>\n\n"},
        {"one nested list per deeper line", "* a\n*** b\n*** c\n* d\n\n",
         "\n<ul>\n\t<li> a\n\t<ul>\n\t\t<li> b\n\t\t<ul>\n\t\t\t<li> "
         "c\n\t\t</ul></li>\n\n\t</ul></li>\n"
         "\t<li> d</li>\n</ul>\n\n"},
        {"nested kind from first character", "* a\n#* b\n*# c\n\n",
         "\n<ul>\n\t<li> a\n\t<ol>\n\t\t<li> b</li>\n\t\t<li> c</li>\n\t</ol></li>\n</ul>\n\n"},
        {"lists still open at the end close innermost first", "# a\n## b\n### c\n\n",
         "\n<ol>\n\t<li> a\n\t<ol>\n\t\t<li> b\n\t\t<ol>\n\t\t\t<li> "
         "c</li>\n\t\t</ol></li>\n\t</ol></li>\n"
         "</ol>\n\n"},
        {"continuation lines", "* a\n  more text\ntext\n\n",
         "\n<ul>\n\t<li> a<br />  more text<br />text</li>\n</ul>\n\n"},
        {"blanks before the first marker", "x\n\n  * a\n* b\n\n",
         "x\n<br />  * a\n<ul>\n\t<li> b</li>\n</ul>\n\n"},
        {"marker line without a blank is kept as text", "* a\n*\n#tag\n* b\n\n",
         "\n<ul>\n\t<li> a<br />*<br />#tag</li>\n\t<li> b</li>\n</ul>\n\n"},
        {"tab after the marker", "*\ta\n\n", "\n<ul>\n\t<li>\ta</li>\n</ul>\n\n"},
        {"identical blocks each replaced", "* a\n\nx\n\n* a\n\n",
         "\n<ul>\n\t<li> a</li>\n</ul>\n\nx\n\n<ul>\n\t<li> a</li>\n</ul>\n\n"},
        {"unicode line separators split items", "* a\u2028* b\n\n",
         "\n<ul>\n\t<li> a</li>\n\t<li> b</li>\n</ul>\n\n"},
        {"same text inside an earlier line stays", "x ** a\n\ny\n** a\n\n",
         "x ** a\n\ny\n\n<ul>\n\t<li> a</li>\n</ul>\n\n"},
        {"letters of other scripts end the run before a marker",
         "Текст\n\n* один\n* два\n\nТекст\n\n* три\n\n",
         "Текст\n\n<ul>\n\t<li> один</li>\n\t<li> два</li>\n</ul>\n\nТекст\n\n<ul>\n\t<li> "
         "три</li>\n</ul>\n\n"},
        {"no empty line after the list", "* a\n* b", "* a\n* b"},
        {"carriage returns leave no block", "\r\n* a\r\n* b\r\n\r\n", "\r\n* a\r\n* b\r\n\r\n"},
        {"no list", "plain\n\ntext\n\n", "plain\n\ntext\n\n"},
    };
    for (const auto &c : cases) {
        // The case name is attached to any failure raised inside this loop iteration.
        SCOPED_TRACE(c.name);
        // Comparing as std::string makes gtest print readable text for both sides.
        EXPECT_EQ(listed(u8(c.input)).toStdString(), std::string(c.expected));
    }
}

TEST(NestedListBuilder, ContinuationUsesTheVoidTagClose)
{
    // With ">" the continuation of "* a\nb" joins as "a<br>b".
    EXPECT_EQ(listed(u8("* a\nb\n\n"), u8(">")), u8("\n<ul>\n\t<li> a<br>b</li>\n</ul>\n\n"));
}

// 3000 Cyrillic paragraphs of 22 characters each make 66,000 characters before the list, and the
// one list at the end must still be found.
TEST(NestedListBuilder, LongNoteInAnotherScriptConvertsItsLists)
{
    LogCapture log;
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += u8("Привет мир, как дела\n\n");
    const QString listed = text + u8("* пункт\n\n");
    QString working = listed;
    NestedListBuilder::performLists(working, u8(" />"));
    // The block starts on the empty line above the list.
    EXPECT_EQ(working.toStdString(),
              (text.chopped(1) + u8("\n<ul>\n\t<li> пункт</li>\n</ul>\n\n")).toStdString());
    // No regex search gave up on the long text.
    EXPECT_FALSE(log.contains(u8("gave up")));
}

// 5000 items with no closing empty line form no block, so the text comes back unchanged, as in the
// short "no empty line after the list" case, and no search gives up on the way.
TEST(NestedListBuilder, LongListWithoutClosingLineIsLeftAlone)
{
    LogCapture log;
    QString text;
    for (int i = 0; i < 5000; ++i)
        text += u8("* item %1\n").arg(i);
    EXPECT_EQ(listed(text), text);
    EXPECT_FALSE(log.contains(u8("gave up")));
}

} // namespace
