/*
 * Checks that XhtmlTidy::tidyFile rewrites an HTML file in place as XHTML. Each test writes a
 * page, tidies it and reads the same file back. The first looks for the XHTML namespace, entities
 * resolved, UTF-8 text kept, void elements self-closed and an escaped attribute URL. The second
 * checks that unknown tags come out as escaped text, and that a missing file gives false with an
 * error message.
 */
#include "documents/xhtmltidy.h"

#include <QTemporaryDir>

#include "support/testsupport.h"

#include <gtest/gtest.h>

using TestSupport::readFile;
using TestSupport::writeFile;

TEST(XhtmlTidy, RewritesHtmlAsXhtmlInUtf8)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("page.html");
    // The p, br and img elements are left unclosed here, so the checks below also show tidy
    // closing them; the text after "gr" is written as raw UTF-8 bytes.
    writeFile(path, "<html><head><title>T&period;</title></head><body><p>gr\xc3\xbc\xc3\x9f"
                    "<br><img src=\"a b.png\"></body></html>");

    ASSERT_TRUE(XhtmlTidy::tidyFile(path));

    const QString page = QString::fromUtf8(readFile(path));
    EXPECT_TRUE(page.contains("xmlns=\"http://www.w3.org/1999/xhtml\"")) << page.toStdString();
    EXPECT_TRUE(page.contains("<title>T.</title>"));
    EXPECT_TRUE(page.contains(QString::fromUtf8("gr\xc3\xbc\xc3\x9f<br />")));
    // The space inside the source value is expected back as %20.
    EXPECT_TRUE(page.contains("<img src=\"a%20b.png\" />"));
    EXPECT_TRUE(page.contains("</p>"));
}

// Tags HTML does not know are what a writer typed as text ("press <Ctrl>"): tidy
// refuses them, so they become text; everything else on the page stays markup.
TEST(XhtmlTidy, UnknownTagsBecomeTextAndAnUnreadableFileIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("page.html");
    writeFile(path, "<html><head><title>T</title></head><body><p>Press <Ctrl>+C, "
                    "<BLINK2 a=\"1\">y</blink2> &amp; <em>go</em><Ctrl/></p></body></html>");
    ASSERT_TRUE(XhtmlTidy::tidyFile(path));
    const QString page = QString::fromUtf8(readFile(path));
    EXPECT_TRUE(page.contains("Press &lt;Ctrl&gt;+C, &lt;BLINK2 a=\"1\"&gt;y&lt;/blink2&gt; "
                              "&amp; <em>go</em>&lt;Ctrl/&gt;"))
        << page.toStdString();

    QString error;
    EXPECT_FALSE(XhtmlTidy::tidyFile(dir.filePath("missing.html"), &error));
    EXPECT_FALSE(error.isEmpty());
}
