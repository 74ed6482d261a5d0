/*
 * Tests text helpers behind editor commands. They cover completion lookup and what choosing an
 * entry inserts, line trimming, percent and URL escaping, and markup removal, including what it
 * reports when a conversion is forced to run out of memory or time. They also cover reading HTML
 * as plain text and reading tab actions from a property-list file. Tests that touch shared state
 * reset it on the way in and on the way out: user defaults, the tab action file, the conversion
 * time limit and the allocation-failure checkpoint.
 */
#include "editor/completionlist.h"
#include "editor/contexttextactions.h"
#include "editor/htmlplaintext.h"
#include "editor/tabactions.h"
#include "markup/conversionbudget.h"
#include "markup/conversiondriver.h"
#include "platform/log.h"
#include "platform/userdefaults.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

TEST(CompletionListTest, FiltersByCaseSensitivePrefixAndSortsWithoutCase)
{
    const QVariantMap actions = {{"sig", "Best regards"}, {"Sig", "Yours"}, {"sign", "x"},
                                 {"apple", "a"},          {"Banana", "b"},  {"cherry", "c"}};
    // The prefix match is case-sensitive: "S" finds "Sig" but neither "sig" nor "sign".
    EXPECT_EQ(CompletionList::completions(actions, "S", false), QStringList{"Sig"});
    EXPECT_EQ(CompletionList::completions(actions, "si", false), (QStringList{"sig", "sign"}));
    EXPECT_TRUE(CompletionList::completions(actions, "x", false).isEmpty());
    // An empty prefix finds nothing unless the last argument is true. With true it lists every
    // entry, sorted without regard to case, so "Banana" falls between "apple" and "cherry".
    EXPECT_TRUE(CompletionList::completions(actions, "", false).isEmpty());
    const QStringList all = CompletionList::completions(actions, "", true);
    ASSERT_EQ(all.size(), 6);
    EXPECT_EQ(all.mid(0, 3), (QStringList{"apple", "Banana", "cherry"}));
    EXPECT_TRUE(CompletionList::completions({}, "", true).isEmpty());
}

TEST(CompletionListTest, WhatChoosingInserts)
{
    const QVariantMap actions = {{"date", "Today: {*}"}, {"empty", ""}};
    // The first two flags decide whether the action's text or the name itself is inserted. An
    // unknown name always comes back as itself, and an empty action inserts an empty string.
    EXPECT_EQ(CompletionList::insertion("date", actions, false, false), "Today: {*}");
    EXPECT_EQ(CompletionList::insertion("date", actions, true, false), "Today: {*}");
    EXPECT_EQ(CompletionList::insertion("date", actions, true, true), "date");
    EXPECT_EQ(CompletionList::insertion("guess", actions, false, false), "guess");
    EXPECT_EQ(CompletionList::insertion("guess", actions, true, false), "guess");
    EXPECT_EQ(CompletionList::insertion("empty", actions, true, false), "");
    // The partial word runs back from the caret to the last space: 9 in "hello wor" gives 6. Right
    // after a space it gives the caret itself. "(" and "." do not end the word, so "(x.y" gives 0.
    EXPECT_EQ(CompletionList::partialWordStart("hello wor", 9), 6);
    EXPECT_EQ(CompletionList::partialWordStart("hello ", 6), 6);
    EXPECT_EQ(CompletionList::partialWordStart("(x.y", 4), 0);
}

TEST(ContextTextActionsTest, TrimLinesAndEscapes)
{
    // Spaces and tabs are stripped from both ends of each line. A line holding only blanks becomes
    // empty but stays a line.
    EXPECT_EQ(ContextTextActions::trimLines(" \t one  \n\t two\t "), "one\ntwo");
    EXPECT_EQ(ContextTextActions::trimLines("a\n\n  \nb"), "a\n\n\nb");
    // Only spaces are escaped here; tabs and line ends pass through unchanged.
    EXPECT_EQ(ContextTextActions::percentEscapeWhitespace("a b\tc\nd  e"), "a%20b\tc\nd%20%20e");

    struct Case
    {
        const char *in;
        const char *out;
    };
    // Non-ASCII text is escaped as its UTF-8 bytes, so "é" becomes two escapes. Query and path
    // characters such as "&", "=", "/", "?" and ":" are kept. "%", quotes, angle brackets, "#" and
    // line ends are escaped.
    const Case cases[] = {
        {"é", "%C3%A9"},
        {"a b", "a%20b"},
        {"x=1&y=ü/?@:", "x=1&y=%C3%BC/?@:"},
        {"100% \"sure\"", "100%25%20%22sure%22"},
        {"€ 😀", "%E2%82%AC%20%F0%9F%98%80"},
        {"-._~!$'()*+,;", "-._~!$'()*+,;"},
        {"<tag>#\n", "%3Ctag%3E%23%0A"},
    };
    for (const Case &row : cases)
        EXPECT_EQ(ContextTextActions::urlEncode(QString::fromUtf8(row.in)),
                  QString::fromUtf8(row.out))
            << row.in;
}

TEST(ContextTextActionsTest, RemoveMarkupLeavesTheReadableText)
{
    // The heading mark is stripped, and "&amp;" comes out as a plain "&".
    EXPECT_EQ(ContextTextActions::removeMarkup("# The Title\n", "markdown"), "The Title");
    const QString list = ContextTextActions::removeMarkup("- one\n- two &amp; three\n", "markdown");
    EXPECT_TRUE(list.contains("one")) << list.toStdString();
    EXPECT_TRUE(list.contains("two & three")) << list.toStdString();
    EXPECT_FALSE(list.contains("- ")) << list.toStdString();
    EXPECT_FALSE(list.contains('<')) << list.toStdString();
    EXPECT_EQ(ContextTextActions::removeMarkup("[b]bold[/b] text", "bbcode"), "bold text");
}

// A conversion that fails has no text to give: the note must not get its message.
TEST(ContextTextActionsTest, RemoveMarkupOfAFailedConversionGivesNoTextAndSaysWhy)
{
    // The guard puts back the real time limit and stops the forced allocation failure when the
    // test ends, however it ends.
    const auto limit = ConversionDriver::builtinTimeLimit();
    const auto restore = qScopeGuard([limit] {
        ConversionDriver::setBuiltinTimeLimitForTesting(limit);
        ConversionBudget::failAllocationAtCheckpointForTesting(0);
    });
    struct Case
    {
        const char *name;
        std::function<void()> fail;
        QString message;
    };
    const Case cases[] = {
        {"out of memory", [] { ConversionBudget::failAllocationAtCheckpointForTesting(1); },
         ConversionDriver::failedConversionText()},
        {"out of time",
         [] { ConversionDriver::setBuiltinTimeLimitForTesting(std::chrono::milliseconds(0)); },
         ConversionDriver::timedOutConversionText()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *language : {"markdown", "textile", "bbcode"}) {
            SCOPED_TRACE(language);
            c.fail();
            // Starting from a non-empty value proves that removeMarkup writes the message on
            // failure and clears it on success.
            QString failure = "stale";
            EXPECT_EQ(ContextTextActions::removeMarkup("# The Title\n", language, &failure),
                      QString());
            EXPECT_EQ(failure, c.message);
            ConversionDriver::setBuiltinTimeLimitForTesting(limit);
            ConversionBudget::failAllocationAtCheckpointForTesting(0);
            EXPECT_FALSE(
                ContextTextActions::removeMarkup("# The Title\n", language, &failure).isEmpty());
            EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        }
    }
}

// Runs of whitespace collapse and numeric entities are decoded. List items get a bullet or a
// number, and table cells are split by tabs. Script content and comments vanish. A lone "<" stays
// text, and a ">" inside a quoted attribute does not end the tag.
TEST(HtmlPlainTextTest, ReadsHtmlAsAReaderShowsIt)
{
    struct Case
    {
        const char *html;
        const char *text;
    };
    const Case cases[] = {
        {"<h1>Title</h1>\n<p>One   two\nthree</p>", "Title\nOne two three"},
        {"<p>a &amp; b &lt;c&gt; &#233;&#x41;&nbsp;x</p>", "a & b <c> éA\u00A0x"},
        {"<ul>\n<li>one</li>\n<li>two</li>\n</ul>", "\u2022 one\n\u2022 two"},
        {"<ol><li>a</li><li>b</li></ol>", "1. a\n2. b"},
        {"<pre><code>x  =  1\n  y</code></pre>", "x  =  1\n  y"},
        {"<table><tr><th>A</th><th>B</th></tr><tr><td>1</td><td>2</td></tr></table>", "A\tB\n1\t2"},
        {"<p>before<script>alert('x<p>')</script> after</p><!-- <p>hidden</p> -->", "before after"},
        {"a<br />b", "a\nb"},
        {"<p>1 < 2</p>", "1 < 2"},
        {"<p><a href=\"x>y\" title='q'>link</a> <em>it</em></p>", "link it"},
    };
    for (const Case &row : cases)
        EXPECT_EQ(HtmlPlainText::plainTextFromHtml(QString::fromUtf8(row.html)),
                  QString::fromUtf8(row.text))
            << row.html;
}

class TabActionsTest : public ::testing::Test
{
protected:
    // No tab action file is left behind, so every test starts from a missing file.
    void SetUp() override
    {
        UserDefaults::resetStandardForTesting();
        QFile::remove(TabActions::tabActionFilePath());
    }
    void TearDown() override
    {
        QFile::remove(TabActions::tabActionFilePath());
        UserDefaults::resetStandardForTesting();
    }
};

TEST_F(TabActionsTest, AMissingFileGivesNoActionsAndNoError)
{
    // A missing file must not only give no actions but also log nothing.
    LogCapture log;
    EXPECT_TRUE(TabActions::tabActionFilePath().endsWith("/lorewick/tabactions.plist"));
    EXPECT_TRUE(TabActions::availableTabActions().isEmpty());
    EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join('\n').toStdString();
}

TEST_F(TabActionsTest, TheFileIsReadAfreshOnEveryCall)
{
    const QString path = TabActions::tabActionFilePath();
    // The directory is created first, so the write has somewhere to go.
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(TabActions::writeTabActions({{"sig", "Regards,\n{*}"}}, path));
    EXPECT_EQ(TabActions::availableTabActions(), (QVariantMap{{"sig", "Regards,\n{*}"}}));
    ASSERT_TRUE(TabActions::writeTabActions({{"sig", "Bye"}, {"hr", "---"}}, path));
    // The second write replaces the first, and the read reflects it at once.
    EXPECT_EQ(TabActions::availableTabActions().size(), 2);

    // Not a dictionary, or damaged: nothing, and no failure.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // This is a well-formed property list whose root is an array, not a dictionary.
    file.write(
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>");
    file.close();
    EXPECT_TRUE(TabActions::availableTabActions().isEmpty());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not a list at all");
    file.close();
    EXPECT_TRUE(TabActions::availableTabActions().isEmpty());
}

TEST_F(TabActionsTest, AnExternalFileWithoutItsBookmarkIsUnreachable)
{
    const QString path = TestSupport::scratchPath() + "/mine.tabActions";
    ASSERT_TRUE(TabActions::writeTabActions({{"x", "y"}}, path));
    // The settings name the external file by its path only, and that alone is not enough to read
    // it.
    UserDefaults::standard().setBool(true, TabActions::useExternalFileKey);
    UserDefaults::standard().setString(path, TabActions::externalFilePathKey);
    EXPECT_TRUE(TabActions::availableTabActions().isEmpty());
}
