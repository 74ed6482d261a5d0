#include "library/attachments/attachmentpreviewpanel.h"
#include "library/preview/previewschemehandler.h"
#include "library/preview/previewview.h"
#include "support/folderswapper.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMediaPlayer>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include <gtest/gtest.h>

#include <unistd.h>

using TestSupport::writeFile;

namespace {

void appendLittleEndian(QByteArray &bytes, quint32 value, int size = 4)
{
    for (int i = 0; i < size; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
}

QByteArray chunk(const char *id, const QByteArray &data)
{
    QByteArray bytes(id, 4);
    appendLittleEndian(bytes, quint32(data.size()));
    bytes += data;
    if (data.size() % 2)
        bytes.append('\0');
    return bytes;
}

QByteArray list(const char *type, const QByteArray &data)
{
    return chunk("LIST", QByteArray(type, 4) + data);
}

// A short silent video: an AVI file of Motion-JPEG frames, one colour each.
QByteArray motionJpegVideo(int frames, int width, int height)
{
    QList<QByteArray> pictures;
    for (int i = 0; i < frames; ++i) {
        QImage frame(width, height, QImage::Format_RGB32);
        frame.fill(QColor::fromHsv((i * 40) % 360, 255, 255));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        frame.save(&buffer, "JPEG");
        pictures.append(jpeg);
    }
    QByteArray mainHeader;
    for (quint32 value : {quint32(40000), quint32(0), quint32(0), quint32(0x10), quint32(frames),
                          quint32(0), quint32(1), quint32(0), quint32(width), quint32(height),
                          quint32(0), quint32(0), quint32(0), quint32(0)})
        appendLittleEndian(mainHeader, value);
    QByteArray streamHeader("vidsMJPG", 8);
    for (quint32 value : {quint32(0), quint32(0), quint32(0), quint32(1), quint32(25), quint32(0),
                          quint32(frames), quint32(0), quint32(0xFFFFFFFF), quint32(0)})
        appendLittleEndian(streamHeader, value);
    appendLittleEndian(streamHeader, 0, 2);
    appendLittleEndian(streamHeader, 0, 2);
    appendLittleEndian(streamHeader, quint32(width), 2);
    appendLittleEndian(streamHeader, quint32(height), 2);
    QByteArray format;
    for (quint32 value : {quint32(40), quint32(width), quint32(height)})
        appendLittleEndian(format, value);
    appendLittleEndian(format, 1, 2);
    appendLittleEndian(format, 24, 2);
    format += QByteArray("MJPG", 4);
    for (quint32 value :
         {quint32(width * height * 3), quint32(0), quint32(0), quint32(0), quint32(0)})
        appendLittleEndian(format, value);
    QByteArray movie;
    QByteArray index;
    for (const QByteArray &picture : pictures) {
        appendLittleEndian(index, 0x63643030); // "00dc"
        appendLittleEndian(index, 0x10);
        appendLittleEndian(index, quint32(4 + movie.size()));
        appendLittleEndian(index, quint32(picture.size()));
        movie += chunk("00dc", picture);
    }
    const QByteArray headers =
        list("hdrl", chunk("avih", mainHeader) +
                         list("strl", chunk("strh", streamHeader) + chunk("strf", format)));
    return chunk("RIFF",
                 QByteArray("AVI ", 4) + headers + list("movi", movie) + chunk("idx1", index));
}

} // namespace

TEST(AttachmentPreviewPanelTest, TextIsReadWholeCharactersOnlyAndShownEscaped)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("notes.txt");
    // "aé" is three bytes: cut after two, the "é" is left out whole.
    writeFile(path, QByteArray("a\xC3\xA9z"));
    bool truncated = false;
    EXPECT_EQ(AttachmentPreviewPanel::readText(path, 2, &truncated), "a");
    EXPECT_TRUE(truncated);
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
    writeFile(dir.filePath("page.html"),
              QByteArray("<html><body><img id=\"own\" src=\"pic.png\">"
                         "<iframe src=\"../outside.txt\"></iframe></body></html>"));

    AttachmentPreviewPanel panel;
    panel.resize(400, 300);
    panel.show();
    panel.showFile(dir.filePath("page.html"));
    ASSERT_EQ(panel.page(), AttachmentPreviewPanel::Page::WebPage);
    ASSERT_NE(panel.webView(), nullptr);
    const QString own = QFileInfo(dir.filePath("pic.png")).canonicalFilePath();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return panel.webView()->schemeHandler()->servedFiles().contains(own); }, 60000));
    EXPECT_EQ(panel.webView()->schemeHandler()->servedFiles(), QStringList{own});
}

// An HTML attachment is read, and its pictures served, from beneath the notebook's
// folder as the note's preview reads its attachments: an attachment folder that is a
// link out of the notebook (or is swapped for one while the page is read), a page
// with a second name outside, shows nothing from outside.
TEST(AttachmentPreviewPanelTest, AnHtmlAttachmentIsReadBeneathTheNotebookThroughNoLink)
{
    QTemporaryDir notebook;
    QTemporaryDir outside;
    ASSERT_TRUE(notebook.isValid() && outside.isValid());
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString note = notebook.filePath("Note");
    writeFile(note + "/page.html", "<html><body><p>inside</p><img src=\"pic.png\"></body></html>");
    ASSERT_TRUE(picture.save(note + "/pic.png"));
    writeFile(outside.filePath("page.html"),
              "<html><body><p>outside</p><img src=\"pic.png\"></body></html>");
    ASSERT_TRUE(picture.save(outside.filePath("pic.png")));
    ASSERT_TRUE(QFile::link(outside.path(), notebook.filePath("Linked")));
    ASSERT_EQ(::link(QFile::encodeName(outside.filePath("page.html")).constData(),
                     QFile::encodeName(note + "/second.html").constData()),
              0);

    AttachmentPreviewPanel panel;
    panel.resize(400, 300);
    panel.show();
    // A folder that is a link out of the notebook, and a page with a second name.
    for (const QString &path : {notebook.filePath("Linked/page.html"), note + "/second.html"}) {
        SCOPED_TRACE(path.toStdString());
        panel.showFile(path, notebook.path());
        EXPECT_EQ(panel.page(), AttachmentPreviewPanel::Page::NotDisplayable);
    }
    // The note's own page shows, with its own picture.
    panel.showFile(note + "/page.html", notebook.path());
    ASSERT_EQ(panel.page(), AttachmentPreviewPanel::Page::WebPage);
    ASSERT_NE(panel.webView(), nullptr);
    const QString own = QFileInfo(note + "/pic.png").canonicalFilePath();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return panel.webView()->schemeHandler()->servedFiles().contains(own); }, 60000));
    EXPECT_EQ(panel.webView()->schemeHandler()->servedFiles(), QStringList{own});

    // The note's folder swapped back and forth with a link out of the notebook while
    // the page is read: never the page outside.
    int inside = 0;
    int leaked = 0;
    ASSERT_TRUE(QFile::link(outside.path(), notebook.filePath("Swap")));
    {
        TestSupport::FolderSwapper swapper(note, notebook.filePath("Swap"));
        for (int i = 0; i < 3000 || swapper.swaps() < 100; ++i) {
            const QByteArray bytes = AttachmentPreviewPanel::readBeneath(
                note + "/page.html", notebook.path(), AttachmentPreviewPanel::maximumTextBytes);
            inside += bytes.contains("inside");
            leaked += bytes.contains("outside");
            ASSERT_LT(i, 1000000) << "the folder was never swapped";
        }
    }
    EXPECT_EQ(leaked, 0);
    EXPECT_GT(inside, 0);
}

// The video's picture is a native window inside the panel; the web view that a page
// needs makes the panel's window anew. Going from a playing video to a page, and
// moving the panel after, must leave nothing of the video behind.
TEST(AttachmentPreviewPanelTest, GoingFromAVideoToAPageAndMovingThePanelIsSafe)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("a.avi"), motionJpegVideo(50, 64, 48));
    writeFile(dir.filePath("b.html"), QByteArray("<html><body><p>page</p></body></html>"));

    AttachmentPreviewPanel panel;
    panel.resize(400, 300);
    panel.move(40, 40);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    panel.showFile(dir.filePath("a.avi"));
    ASSERT_EQ(panel.page(), AttachmentPreviewPanel::Page::Media);
    QMediaPlayer *player = panel.mediaPlayer();
    ASSERT_NE(player, nullptr);
    const bool playing = QTest::qWaitFor(
        [&] {
            return panel.page() != AttachmentPreviewPanel::Page::Media ||
                   (player->hasVideo() && panel.videoWidget()->isVisible());
        },
        20000);
    if (!playing || panel.page() != AttachmentPreviewPanel::Page::Media)
        GTEST_SKIP() << "this system plays no Motion-JPEG video, so no video window was shown";
    // The picture is on screen in its own native window.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return panel.videoWidget()->videoSink()->videoFrame().isValid(); }, 20000));

    panel.showFile(dir.filePath("b.html"));
    ASSERT_EQ(panel.page(), AttachmentPreviewPanel::Page::WebPage);
    ASSERT_NE(panel.webView(), nullptr);
    EXPECT_EQ(panel.mediaPlayer(), nullptr);
    for (int step = 1; step <= 5; ++step) {
        panel.move(40 + step * 10, 40 + step * 5);
        QCoreApplication::processEvents();
    }
    QTest::qWait(100); // fixed: what follows the moves may not bring the video back
    EXPECT_EQ(panel.page(), AttachmentPreviewPanel::Page::WebPage);

    // A video after the page plays in the same panel again.
    panel.showFile(dir.filePath("a.avi"));
    EXPECT_EQ(panel.page(), AttachmentPreviewPanel::Page::Media);
    EXPECT_NE(panel.mediaPlayer(), nullptr);
    panel.hide();
}
