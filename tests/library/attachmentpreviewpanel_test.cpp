/*
 * Exercises AttachmentPreviewPanel's static text helpers and the web page it shows for an HTML
 * attachment. The tests check that text is cut only on whole UTF-8 characters and that HTML inside
 * text is escaped. They also check that the page's scheme handler serves only the picture the page
 * may show.
 */
#include "library/attachmentpreviewpanel.h"
#include "library/previewschemehandler.h"
#include "library/previewview.h"
#include "support/testsupport.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using TestSupport::writeFile;

TEST(AttachmentPreviewPanelTest, TextIsReadWholeCharactersOnlyAndShownEscaped)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("notes.txt");
    // "aé" is three bytes: cut after two, the "é" is left out whole.
    writeFile(path, QByteArray("a\xC3\xA9z"));
    bool truncated = false;
    // The limit counts bytes: two bytes hold the a and only the first byte of the é, which is
    // dropped, and truncated reports the cut.
    EXPECT_EQ(AttachmentPreviewPanel::readText(path, 2, &truncated), "a");
    EXPECT_TRUE(truncated);
    // A limit past the four bytes returns everything and clears truncated.
    EXPECT_EQ(AttachmentPreviewPanel::readText(path, 100, &truncated), QString::fromUtf8("aéz"));
    EXPECT_FALSE(truncated);

    const QString page = AttachmentPreviewPanel::textPage("<script>alert(1)</script> & more", true);
    EXPECT_FALSE(page.contains("<script>"));
    EXPECT_TRUE(page.contains("&lt;script&gt;alert(1)&lt;/script&gt; &amp; more"));
}

TEST(AttachmentPreviewPanelTest, AnHtmlAttachmentShowsThePicturesBesideItAndNothingElse)
{
    QTemporaryDir dir;
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(dir.filePath("pic.png")));
    writeFile(dir.filePath("other.txt"), QByteArray("not for the page"));
    // The page pulls a picture from its own folder and tries an iframe on a file one folder up;
    // other.txt is never referenced.
    writeFile(dir.filePath("page.html"),
              QByteArray("<html><body><img id=\"own\" src=\"pic.png\">"
                         "<iframe src=\"../outside.txt\"></iframe></body></html>"));

    AttachmentPreviewPanel panel;
    panel.resize(400, 300);
    panel.show();
    panel.showFile(dir.filePath("page.html"));
    ASSERT_EQ(panel.page(), AttachmentPreviewPanel::Page::WebPage);
    ASSERT_NE(panel.webView(), nullptr);
    // The handler's list is matched against the picture's canonical path.
    const QString own = QFileInfo(dir.filePath("pic.png")).canonicalFilePath();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return panel.webView()->schemeHandler()->servedFiles().contains(own); }, 30000));
    // Exactly one file is served: the picture, and neither the iframe's target nor other.txt.
    EXPECT_EQ(panel.webView()->schemeHandler()->servedFiles(), QStringList{own});
}
