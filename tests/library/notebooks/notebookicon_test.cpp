/*
 * Tests NotebookIcon's resizing, icon path, save, load, reset, text drawing and built-in icon
 * listing, and IconWell's turning of drag data into an image. Three helpers build the inputs: a
 * solid image of known size, a count of visible pixels, and a record whose path and bookmark both
 * point at one folder. Tests that write files use a QTemporaryDir, so each icon lands in a folder
 * that is removed afterwards.
 */
#include "library/notebooks/iconwell.h"
#include "library/notebooks/notebookicon.h"
#include "platform/window/alertpresenter.h"
#include "shared/sandboxaccess.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Red unless another color is given; ARGB32 so it has an alpha channel like the icons it stands in
// for.
QImage filled(int width, int height, QColor color = Qt::red)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Converts first so that qAlpha reads every pixel the same way, whatever format the icon came back
// in; any alpha above zero counts as visible.
int opaquePixels(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            count += qAlpha(argb.pixel(x, y)) > 0;
    return count;
}

// save, load and reset take a record rather than a path, so the folder goes in both as the
// document path and as bookmark data.
NotebookRecord recordFor(const QString &folder)
{
    NotebookRecord record;
    record.name = "Book";
    record.documentPath = folder;
    record.bookmark = SandboxAccess::bookmarkDataForPath(folder);
    return record;
}

} // namespace

// Any side above 200 sends the whole image to exactly 200 x 200, even 201 x 10, without keeping
// its proportions; images within 200 on both sides, such as 200 x 20, keep their size.
TEST(NotebookIcon, LargeIconsAreStretchedToTwoHundred)
{
    struct Case
    {
        QSize in, out;
    } cases[] = {
        {{512, 300}, {200, 200}}, {{64, 64}, {64, 64}},    {{200, 200}, {200, 200}},
        {{201, 10}, {200, 200}},  {{10, 201}, {200, 200}}, {{200, 20}, {200, 20}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NotebookIcon::imageForStoring(filled(c.in.width(), c.in.height())).size(), c.out)
            << c.in.width() << "x" << c.in.height();
}

TEST(NotebookIcon, IconPathNeedsAFolder)
{
    // An empty path and the root give a null path; a folder with or without a trailing slash gets
    // the file name appended once.
    EXPECT_TRUE(NotebookIcon::iconPath("").isNull());
    EXPECT_TRUE(NotebookIcon::iconPath("/").isNull());
    EXPECT_EQ(NotebookIcon::iconPath("/home/ann/Notes/"), "/home/ann/Notes/.DiaryIcon.png");
    EXPECT_EQ(NotebookIcon::iconPath("/home/ann/Notes"), "/home/ann/Notes/.DiaryIcon.png");
    // With no folder there is nowhere to write, so save reports failure.
    EXPECT_FALSE(NotebookIcon::save(filled(8, 8), recordFor("")));
}

TEST(NotebookIcon, SaveLoadAndReset)
{
    QTemporaryDir dir;
    const NotebookRecord record = recordFor(dir.path());
    ASSERT_TRUE(NotebookIcon::save(filled(512, 300), record));
    const QString path = dir.filePath(".DiaryIcon.png");
    QImageReader reader(path);
    // Read from disk with QImageReader, apart from load, so the stored file itself is checked for
    // PNG format and the 200 x 200 size.
    EXPECT_EQ(reader.format(), "png");
    EXPECT_EQ(reader.size(), QSize(200, 200));
    EXPECT_EQ(NotebookIcon::load(record).size(), QSize(200, 200));

    // A smaller icon replaces it unchanged.
    ASSERT_TRUE(NotebookIcon::save(filled(64, 64, Qt::blue), record));
    EXPECT_EQ(NotebookIcon::load(record).size(), QSize(64, 64));
    // The pixel color proves the blue icon replaced the red one, not just that the sizes match.
    EXPECT_EQ(NotebookIcon::load(record).pixelColor(3, 3), QColor(Qt::blue));

    EXPECT_TRUE(NotebookIcon::reset(record));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(NotebookIcon::load(record).isNull());
    EXPECT_TRUE(NotebookIcon::reset(record)) << "a missing icon is no error";
}

// A plain letter and a multi-byte UTF-8 character must both give a 250 x 250 canvas with more than
// 100 visible pixels and a fully transparent corner.
TEST(NotebookIcon, TextIsDrawnWhiteOnTransparent)
{
    for (const QString &text : {QString("A"), QString::fromUtf8("\xF0\x9F\x98\x80")}) {
        const QImage image = NotebookIcon::imageFromText(text);
        EXPECT_EQ(image.size(), QSize(250, 250));
        EXPECT_GT(opaquePixels(image), 100) << text.toStdString();
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    }
    // The scan stops at the first fully opaque white pixel, which proves the glyph is drawn in
    // white.
    const QImage letter = NotebookIcon::imageFromText("A").convertToFormat(QImage::Format_ARGB32);
    bool white = false;
    for (int y = 0; y < letter.height() && !white; ++y)
        for (int x = 0; x < letter.width() && !white; ++x)
            white = letter.pixel(x, y) == qRgba(255, 255, 255, 255);
    EXPECT_TRUE(white);
}

// One QMimeData per case goes through imageFromMimeData. A PNG file keeps its 30 x 20 size even
// with its path also given as text; a file that is not a picture still yields a 250 x 250 image,
// the same size as drawn text; raw image data keeps 40 x 50; empty text is NoData and an unknown
// MIME type is Unsupported.
TEST(IconWell, DropsBecomeImages)
{
    QTemporaryDir dir;
    filled(30, 20).save(dir.filePath("pic.png"));
    QFile text(dir.filePath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    using R = IconWell::DropResult;

    struct Case
    {
        const char *what;
        std::function<void(QMimeData &)> fill;
        R result;
        QSize size;
    } cases[] = {
        {"image file",
         [&](QMimeData &d) {
             d.setUrls({QUrl::fromLocalFile(dir.filePath("pic.png"))});
             // File managers add the path as text: the file wins.
             d.setText(dir.filePath("pic.png"));
         },
         R::Image,
         {30, 20}},
        {"other file",
         [&](QMimeData &d) { d.setUrls({QUrl::fromLocalFile(dir.filePath("notes.txt"))}); },
         R::Image,
         {250, 250}},
        {"image data", [](QMimeData &d) { d.setImageData(filled(40, 50)); }, R::Image, {40, 50}},
        {"text", [](QMimeData &d) { d.setText("Z"); }, R::Image, {250, 250}},
        {"empty text", [](QMimeData &d) { d.setText(""); }, R::NoData, {}},
        {"other type",
         [](QMimeData &d) { d.setData("application/x-other", "x"); },
         R::Unsupported,
         {}},
    };
    for (const Case &c : cases) {
        QMimeData data;
        c.fill(data);
        QImage image;
        EXPECT_EQ(IconWell::imageFromMimeData(data, &image), c.result) << c.what;
        // Only Image results carry a picture, so only they have a size to check.
        if (c.result == R::Image)
            EXPECT_EQ(image.size(), c.size) << c.what;
    }
}

// ScriptedAlertPresenter records alerts instead of showing them. An empty drop fails, raises
// exactly one alert and emits no iconDropped; a real image is then kept at its size in the well
// and emitted once.
TEST(IconWell, ADropWithoutDataIsReportedAndAnImageAnnounced)
{
    ScriptedAlertPresenter alerts;
    IconWell well;
    int announced = 0;
    QObject::connect(&well, &IconWell::iconDropped, [&] { ++announced; });
    QMimeData empty;
    empty.setText("");
    EXPECT_FALSE(well.performDrop(empty));
    ASSERT_EQ(alerts.requests().size(), 1);
    EXPECT_EQ(alerts.requests().at(0).messageText, "Paste Error");
    EXPECT_EQ(alerts.requests().at(0).informativeText, "Sorry, but the paste operation failed");
    EXPECT_EQ(announced, 0);

    QMimeData image;
    image.setImageData(filled(40, 50));
    EXPECT_TRUE(well.performDrop(image));
    EXPECT_EQ(well.image().size(), QSize(40, 50));
    EXPECT_EQ(announced, 1);
}

// All six files hold PNG data, yet only names ending in lower-case ".png" are listed, so the
// choice goes by name; hidden files are kept. The order ignores case, putting "A.png" before
// "b.png", and a folder that does not exist gives an empty list.
TEST(NotebookIcon, BuiltInIconsArePngFilesSortedIgnoringCase)
{
    QTemporaryDir dir;
    for (const char *name : {"b.png", "A.png", "c.PNG", "d.pdf", "e.txt", ".hidden.png"})
        filled(4, 4).save(dir.filePath(name), "PNG");
    EXPECT_EQ(NotebookIcon::builtInIconNames(dir.path()),
              (QStringList{".hidden.png", "A.png", "b.png"}));
    EXPECT_TRUE(NotebookIcon::builtInIconNames(dir.filePath("missing")).isEmpty());
}
