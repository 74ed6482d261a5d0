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
    writeFile(path, "<html><head><title>T&period;</title></head><body><p>gr\xc3\xbc\xc3\x9f"
                    "<br><img src=\"a b.png\"></body></html>");

    ASSERT_TRUE(XhtmlTidy::tidyFile(path));

    const QString page = QString::fromUtf8(readFile(path));
    EXPECT_TRUE(page.contains("xmlns=\"http://www.w3.org/1999/xhtml\"")) << page.toStdString();
    EXPECT_TRUE(page.contains("<title>T.</title>"));
    EXPECT_TRUE(page.contains(QString::fromUtf8("gr\xc3\xbc\xc3\x9f<br />")));
    EXPECT_TRUE(page.contains("<img src=\"a%20b.png\" />"));
    EXPECT_TRUE(page.contains("</p>"));
}

TEST(XhtmlTidy, DocumentWithErrorsIsRefusedAndTheFileKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("page.html");
    const QByteArray html = "<html><body><p>x<blink2>y</blink2></p></body></html>";
    writeFile(path, html);

    QString error;
    EXPECT_FALSE(XhtmlTidy::tidyFile(path, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readFile(path), html);
    EXPECT_FALSE(XhtmlTidy::tidyFile(dir.filePath("missing.html")));
}
