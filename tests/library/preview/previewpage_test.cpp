/*
 * Tests for the preview: how words and characters are counted, the HTML page template, conversion
 * by markup language, swapping image references for data URIs, the style sheet lookup, attachment
 * folder paths and their base64 picture dictionaries, and the request and link policy.
 * PreviewRenderer::makePage is then checked end to end. The PreviewPicturesTest fixture builds a
 * notebook with a plain note's folder and a package note's folder. Against it, makePage's page
 * must equal render() fed with every picture of the folder, and an inotify watch shows that only
 * the pictures the page refers to are opened.
 */
#include "documents/exportreferences.h"
#include "library/notefile/attachmentfolder.h"
#include "library/preview/previewpage.h"
#include "library/preview/previewpolicy.h"
#include "library/preview/previewrenderer.h"
#include "markup/conversiondriver.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

using TestSupport::writeFile;

// One counting row: the text, the three switches passed to PreviewPage::count, and the expected
// counterText, written as words:characters.
struct CountCase
{
    const char *text;
    // When false, blanks (space, tab, no-break space) are left out of the character count.
    bool whitespaces;
    // When false, line breaks (LF, CR, U+2028, U+2029) are left out of the character count.
    bool newlines;
    // When true, one-letter words count as words: "a" gives 1:1 instead of 0:1.
    bool charsAsWords;
    const char *counter;
};

class PreviewCounterTest : public testing::TestWithParam<CountCase>
{
};

TEST_P(PreviewCounterTest, CountsWordsAndCharactersAsTheSettingsSay)
{
    const CountCase &c = GetParam();
    const PreviewPage::Counts counts =
        PreviewPage::count(QString::fromUtf8(c.text), c.whitespaces, c.newlines, c.charsAsWords);
    EXPECT_EQ(PreviewPage::counterText(counts), QLatin1String(c.counter)) << c.text;
}

// "ab cd\nx" has seven characters. Dropping the space or the newline gives 6, dropping both gives
// 5. "x" is a third word only with charsAsWords on. The tab row has 12 characters; removing the
// tab and no-break space, or the CR and LF, leaves 10 either way. The U+2028/U+2029 row has 8
// characters; with newlines off, both separators drop, leaving 6.
INSTANTIATE_TEST_SUITE_P(
    Table, PreviewCounterTest,
    testing::Values(CountCase{"ab cd\nx", true, true, false, "2:7"},
                    CountCase{"ab cd\nx", true, true, true, "3:7"},
                    CountCase{"ab cd\nx", false, true, false, "2:6"},
                    CountCase{"ab cd\nx", true, false, false, "2:6"},
                    CountCase{"ab cd\nx", false, false, false, "2:5"},
                    // Tabs and no-break spaces are blanks; CR LF are two line breaks.
                    CountCase{"ab\tcd\xc2\xa0"
                              "ef\r\ngh",
                              false, true, false, "4:10"},
                    CountCase{"ab\tcd\xc2\xa0"
                              "ef\r\ngh",
                              true, false, false, "4:10"},
                    CountCase{"\xe2\x80\xa8one\xe2\x80\xa9two", true, false, false, "2:6"},
                    // Nothing counted: no words either, even with one-letter words on.
                    CountCase{" \n \t", false, false, true, "0:0"},
                    CountCase{"", true, true, true, "0:0"},
                    CountCase{"a", true, true, false, "0:1"},
                    CountCase{"a", true, true, true, "1:1"}));

// The template puts a fixed img width rule before the given style, and appends the fragment right
// after </head>, with no body element.
TEST(PreviewPageTest, PageIsTheTemplateWithStyleAndFragment)
{
    EXPECT_EQ(
        PreviewPage::pageWithStyle(QStringLiteral("body{color:red}"), QStringLiteral("<p>Hi</p>")),
        QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                       "charset=utf-8\" /><style type=\"text/css\"><!-- "
                       "img{width:100%; height:auto;}  body{color:red}--></style></head>"
                       "<p>Hi</p></html>"));
}

TEST(PreviewPageTest, RenderConvertsTheTextInTheChosenLanguage)
{
    // Resets the defaults so settings from earlier tests do not change the conversion; then the
    // builtin converter flag is set on.
    UserDefaults::resetStandardForTesting();
    UserDefaults::standard().setBool(true, QLatin1String(ConversionDriver::useBuiltinKey));
    // The fifth argument is the image dictionary, empty here, and the sixth is package mode, as in
    // the fixture test further down.
    const QString markdown = PreviewPage::render(
        QStringLiteral("# Title"), QStringLiteral("markdown"), false, QString(), {}, false);
    EXPECT_TRUE(markdown.contains(QStringLiteral("<h1")));
    EXPECT_TRUE(markdown.startsWith(QStringLiteral("<html><head>")));
    EXPECT_TRUE(markdown.endsWith(QStringLiteral("</html>")));
    const QString textile = PreviewPage::render(
        QStringLiteral("h1. Title"), QStringLiteral("textile"), false, QString(), {}, false);
    EXPECT_TRUE(textile.contains(QStringLiteral("<h1")));
}

// One replacement row: page HTML, package mode, and the HTML expected after
// replaceImageReferences.
struct ImageCase
{
    const char *page;
    bool packageMode;
    const char *expected;
};

TEST(PreviewPageTest, ImageReferencesBecomeDataUris)
{
    const QMap<QString, QString> images = {
        {QStringLiteral("pic.png"), QStringLiteral("data:image/png;base64, AAA")},
        {QStringLiteral("a b.png"), QStringLiteral("data:image/png;base64, BBB")}};
    // Matching depends on package mode: only assets/name in a package, only the bare name
    // otherwise. A %20 spelling matches the same dictionary key as the raw name. Only a whole src
    // value is replaced, so href attributes and longer names stay as they are.
    const ImageCase cases[] = {
        {"<img src=\"pic.png\" alt=\"x\">", false,
         "<img src=\"data:image/png;base64, AAA\" alt=\"x\">"},
        {"<img src=\"assets/pic.png\">", true, "<img src=\"data:image/png;base64, AAA\">"},
        // A package note's images live under assets/ only, a plain note's beside it.
        {"<img src=\"pic.png\">", true, "<img src=\"pic.png\">"},
        {"<img src=\"assets/pic.png\">", false, "<img src=\"assets/pic.png\">"},
        // Every occurrence, raw or as a dragged-in reference spells the name.
        {"<img src=\"a b.png\"><img src=\"a%20b.png\"><img src=\"pic.png\">", false,
         "<img src=\"data:image/png;base64, BBB\"><img src=\"data:image/png;base64, BBB\">"
         "<img src=\"data:image/png;base64, AAA\">"},
        // Only the whole value: another file that starts with the name stays.
        {"<img src=\"pic.png.jpg\"><a href=\"pic.png\">", false,
         "<img src=\"pic.png.jpg\"><a href=\"pic.png\">"},
    };
    for (const ImageCase &c : cases) {
        EXPECT_EQ(
            PreviewPage::replaceImageReferences(QString::fromUtf8(c.page), images, c.packageMode),
            QString::fromUtf8(c.expected))
            << c.page;
    }
}

// The sheet is read from CSSStyles/<name> under the support folder and decoded as UTF-8. A missing
// file or an empty name gives an empty string rather than an error.
TEST(PreviewPageTest, StyleSheetComesFromTheSupportFolderOrIsEmpty)
{
    QTemporaryDir support;
    writeFile(support.filePath("CSSStyles/Mine.css"), "h1 { color: \xc3\xa9; }");
    EXPECT_EQ(PreviewPage::styleSheetText(support.path(), QStringLiteral("Mine.css")),
              QStringLiteral("h1 { color: \u00e9; }"));
    EXPECT_EQ(PreviewPage::styleSheetText(support.path(), QStringLiteral("Gone.css")), QString());
    EXPECT_EQ(PreviewPage::styleSheetText(support.path(), QString()), QString());
}

// A trailing slash on the notebook folder is not doubled. Empty, dot, dot-dot and slash-containing
// titles, and an empty folder, all give an empty path.
TEST(AttachmentFolderTest, FolderBesideThePlainNoteOrThePackagesAssets)
{
    EXPECT_EQ(AttachmentFolder::pathForNote(QStringLiteral("/n"), QStringLiteral("Idea"), false),
              QStringLiteral("/n/Idea/"));
    EXPECT_EQ(AttachmentFolder::pathForNote(QStringLiteral("/n/"), QStringLiteral("Idea"), true),
              QStringLiteral("/n/Idea.textbundle/assets/"));
    for (const char *title : {"", ".", "..", "../x", "a/b"})
        EXPECT_EQ(AttachmentFolder::pathForNote(QStringLiteral("/n"), QLatin1String(title), false),
                  QString())
            << title;
    EXPECT_EQ(AttachmentFolder::pathForNote(QString(), QStringLiteral("Idea"), false), QString());
}

// Only image extensions are taken, matched case-insensitively (pic.PNG). Text and dot-files are
// skipped. The keys come back sorted, so photo.jpeg comes before pic.PNG.
TEST(AttachmentFolderTest, ImagesBecomeDataUrisTiffAsPng)
{
    QTemporaryDir folder;
    writeFile(folder.filePath("pic.PNG"), "abc");
    writeFile(folder.filePath("photo.jpeg"), "xyz");
    writeFile(folder.filePath("notes.txt"), "text");
    writeFile(folder.filePath(".hidden.png"), "no");
    QImage red(2, 2, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray tiff;
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    // Stops the test here if this Qt build cannot write TIFF.
    ASSERT_TRUE(red.save(&buffer, "TIFF")) << "TIFF support missing";
    writeFile(folder.filePath("scan.tif"), tiff);

    // Each value is "data:<mime>;base64, " with a space before the payload; "abc" encodes as YWJj.
    const QMap<QString, QString> images = AttachmentFolder::base64ImagesDictionary(folder.path());
    EXPECT_EQ(images.keys(), (QStringList{QStringLiteral("photo.jpeg"), QStringLiteral("pic.PNG"),
                                          QStringLiteral("scan.tif")}));
    EXPECT_EQ(images.value(QStringLiteral("pic.PNG")),
              QStringLiteral("data:image/png;base64, YWJj"));
    EXPECT_EQ(images.value(QStringLiteral("photo.jpeg")),
              QStringLiteral("data:image/jpeg;base64, eHl6"));
    const QString scan = images.value(QStringLiteral("scan.tif"));
    ASSERT_TRUE(scan.startsWith(QStringLiteral("data:image/png;base64, "))) << scan.toStdString();
    // The payload starts after the first space; decoding it as PNG shows the TIFF was converted,
    // not copied.
    const QImage decoded = QImage::fromData(
        QByteArray::fromBase64(scan.mid(scan.indexOf(QLatin1Char(' ')) + 1).toLatin1()), "PNG");
    EXPECT_EQ(decoded.pixelColor(1, 1), QColor(Qt::red));

    EXPECT_TRUE(AttachmentFolder::base64ImagesDictionary(folder.filePath("missing")).isEmpty());
    EXPECT_TRUE(AttachmentFolder::base64ImagesDictionary(QString()).isEmpty());
}

// Query-style encoding: a space becomes %20, # becomes %23, and ä becomes its UTF-8 bytes %C3%A4,
// while ( ) & = stay literal.
TEST(AttachmentFolderTest, ReferenceNamesArePercentEncodedLikeAQuery)
{
    EXPECT_EQ(AttachmentFolder::referenceName(QStringLiteral("a b.png")),
              QStringLiteral("a%20b.png"));
    EXPECT_EQ(AttachmentFolder::referenceName(QStringLiteral("x(1)&y=z.png")),
              QStringLiteral("x(1)&y=z.png"));
    EXPECT_EQ(AttachmentFolder::referenceName(QStringLiteral("\u00e4#.png")),
              QStringLiteral("%C3%A4%23.png"));
}

TEST(PreviewPolicyTest, OnlyThePreviewsOwnRequestsAreAllowed)
{
    for (const char *url : {"lorewick-preview://note/pic.png", "data:text/html,hi",
                            "blob:lorewick-preview://note/x", "about:blank"})
        EXPECT_TRUE(PreviewPolicy::isAllowedRequest(QUrl(QLatin1String(url)))) << url;
    // Local files are out of reach as much as the network.
    for (const char *url :
         {"file:///home/a/pic.png", "FILE:///x", "http://example.org/t.png", "https://example.org/",
          "ws://h/", "wss://h/", "ftp://h/x", "mailto:a@b.c", "javascript:alert(1)"})
        EXPECT_FALSE(PreviewPolicy::isAllowedRequest(QUrl(QLatin1String(url)))) << url;
}

// A fragment on the very page being shown stays in the view. The same scheme with another query
// (page=2) is ignored. http, https and mailto go outside, and file, ftp and javascript are
// ignored.
TEST(PreviewPolicyTest, ClickedLinksLeaveTheViewExceptJumpsWithinThePage)
{
    using Action = PreviewPolicy::LinkAction;
    const QUrl page(QStringLiteral("lorewick-preview://note/?page=3"));
    struct
    {
        const char *target;
        Action action;
    } cases[] = {
        {"lorewick-preview://note/?page=3#section", Action::StayInPage},
        {"lorewick-preview://note/pic.png", Action::Ignore},
        {"https://example.org/", Action::OpenExternally},
        {"http://example.org/#x", Action::OpenExternally},
        {"mailto:a@b.c", Action::OpenExternally},
        {"file:///etc/passwd", Action::Ignore},
        {"lorewick-preview://note/?page=2#section", Action::Ignore},
        {"ftp://h/x", Action::Ignore},
        {"javascript:alert(1)", Action::Ignore},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PreviewPolicy::actionForLink(QUrl(QLatin1String(c.target)), page), c.action)
            << c.target;
}

} // namespace

// The preview reads attachments only; a picture named elsewhere shows as it does in
// the exported documents, by its description, not as an empty frame.
TEST(PreviewPageTest, APictureOutsideTheAttachmentsShowsItsDescription)
{
    // Restores the previous StringsTable language when the test ends, including an early return
    // from a failed ASSERT.
    struct LanguageBack
    {
        QString language = StringsTable::language();
        ~LanguageBack() { StringsTable::setLanguage(language); }
    } back;
    // English so that the placeholder text below matches word for word.
    StringsTable::setLanguage(QStringLiteral("en"));
    UserDefaults::standard().setBool(true, QLatin1String(ConversionDriver::useBuiltinKey));
    QTemporaryDir notebook;
    QTemporaryDir elsewhere;
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(QDir().mkpath(notebook.filePath("Trip")));
    ASSERT_TRUE(picture.save(notebook.filePath("Trip/map.png")));
    ASSERT_TRUE(picture.save(elsewhere.filePath("harbour.png")));
    PreviewRenderer::Request request;
    // Three pictures: an outside one with a description, the same one without a description, and
    // the attachment map.png.
    request.text = "![Harbour at dusk](" + elsewhere.filePath("harbour.png") + ")\n\n![](" +
                   elsewhere.filePath("harbour.png") + ")\n\n![Map](map.png)\n";
    request.language = QStringLiteral("markdown");
    request.attachmentFolder = notebook.filePath("Trip");
    request.baseFolder = request.attachmentFolder;
    const QString page = PreviewRenderer::makePage(request);
    // The outside path must appear nowhere, not even in an attribute.
    EXPECT_FALSE(page.contains(elsewhere.path())) << page.toStdString();
    EXPECT_TRUE(page.contains("<span class=\"picture-not-attached\">Harbour at dusk</span>"))
        << page.toStdString();
    // Without a description, the placeholder names the file instead.
    EXPECT_TRUE(page.contains(
        "<span class=\"picture-not-attached\">[Picture harbour.png is not an attachment]</span>"))
        << page.toStdString();
    // The attachment itself comes along as data.
    EXPECT_TRUE(page.contains("src=\"data:image/png;base64")) << page.toStdString();
}

namespace {

// A notebook with a plain note's attachment folder and a package note's, holding
// the pictures the cases below refer to and some they do not.
class PreviewPicturesTest : public testing::Test
{
protected:
    // Both the plain folder and the package's assets/ get the same names, including near-misses
    // the cases rely on: a quote, a literal %20, a prefix sharing pic.png, and case variants.
    void SetUp() override
    {
        UserDefaults::resetStandardForTesting();
        UserDefaults::standard().setBool(true, QLatin1String(ConversionDriver::useBuiltinKey));
        ASSERT_TRUE(notebook.isValid());
        QImage red(2, 2, QImage::Format_RGB32);
        red.fill(Qt::red);
        QByteArray tiff;
        QBuffer buffer(&tiff);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(red.save(&buffer, "TIFF")) << "TIFF support missing";
        // A package keeps its pictures in the assets subfolder, unlike a plain note.
        for (const QString &folder : {plain(), package() + QStringLiteral("/assets")}) {
            for (const char *name : {"pic.png", "a b.png", "pic.png.jpg", "q\"uote.png",
                                     "unused.png", "Unused.JPG", "x%20y.gif"})
                writeFile(folder + QLatin1Char('/') + QLatin1String(name),
                          QByteArray("bytes of ") + name);
            writeFile(folder + QStringLiteral("/scan.tif"), tiff);
        }
        // Gives each attachment folder a note file: Trip.txt beside Trip, text.md inside the
        // package.
        writeFile(notebook.filePath(QStringLiteral("Trip.txt")), "note");
        writeFile(package() + QStringLiteral("/text.md"), "note");
    }

    // Clears the builtin flag set in SetUp so it does not carry into other tests.
    void TearDown() override { UserDefaults::resetStandardForTesting(); }

    QString plain() const { return notebook.filePath(QStringLiteral("Trip")); }
    QString package() const { return notebook.filePath(QStringLiteral("Box.textbundle")); }

    // The attachment folder always ends with '/'. The base folder is the package root in package
    // mode and the attachment folder otherwise.
    PreviewRenderer::Request request(const QString &text, const QString &language,
                                     bool packageMode) const
    {
        PreviewRenderer::Request request;
        request.text = text;
        request.language = language;
        request.packageMode = packageMode;
        request.attachmentFolder =
            packageMode ? package() + QStringLiteral("/assets/") : plain() + QLatin1Char('/');
        request.baseFolder = packageMode ? package() : request.attachmentFolder;
        request.notebookFolder = notebook.path();
        return request;
    }

    QTemporaryDir notebook;
};

} // namespace

// Reading only the pictures a page refers to changes nothing of the page: it is
// the page that every picture of the folder, read and encoded, would have made.
TEST_F(PreviewPicturesTest, ThePageIsTheOneAllPicturesWouldMake)
{
    struct Row
    {
        const char *language;
        bool packageMode;
        const char *text;
    };
    // The rows mix encoded names (a%20b, double-encoded x%2520y), prefix and case mismatches, an
    // unencoded "x y.gif", a quote inside src, text that only looks like src=, and a page with no
    // pictures.
    const Row rows[] = {
        {"markdown", false,
         "![a](pic.png) ![b](a%20b.png) ![c](pic.png.jpg) ![d](scan.tif) ![e](x%2520y.gif)\n"},
        {"markdown", true, "![a](assets/pic.png) ![b](pic.png) ![c](assets/a%20b.png)\n"},
        {"textile", false, "!pic.png! !a%20b.png!\n"},
        {"html", false,
         "<img src=\"q\"uote.png\"><img src=\"q%22uote.png\"><p>src=\"src=\"pic.png\"</p>"
         "<img src=\"unused.png.jpg\"><img src=\"UNUSED.JPG\"><img src=\"x y.gif\">"},
        {"html", true, "<img src=\"assets/scan.tif\"><img src=\"assets/q%22uote.png\">"},
        {"markdown", false, "No pictures at all.\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        const PreviewRenderer::Request asked =
            request(QString::fromUtf8(row.text), QLatin1String(row.language), row.packageMode);
        // The reference page: render with every picture of the folder, limited to the notebook,
        // then pass it through the same outside-picture replacement the exported documents use.
        const QString everyPicture = ExportReferences::withOutsidePicturesReplaced(
            PreviewPage::render(asked.text, asked.language, false, QString(),
                                AttachmentFolder::base64ImagesDictionary(asked.attachmentFolder,
                                                                         asked.notebookFolder),
                                asked.packageMode),
            asked.baseFolder, asked.attachmentFolder);
        // Compared as std::string so that a failure prints both pages in full.
        EXPECT_EQ(PreviewRenderer::makePage(asked).toStdString(), everyPicture.toStdString());
    }
    // The cases show pictures at all.
    EXPECT_TRUE(PreviewRenderer::makePage(
                    request(QString::fromUtf8(rows[0].text), QStringLiteral("markdown"), false))
                    .contains(QStringLiteral("src=\"data:image/png;base64, ")));
}

// A picture of the folder that the page does not show is not even opened, so that a
// folder of large pictures costs a page nothing; the system's own record of every
// open in the folder says so.
TEST_F(PreviewPicturesTest, APictureThePageDoesNotShowIsNotRead)
{
    for (const bool packageMode : {false, true}) {
        SCOPED_TRACE(packageMode ? "package" : "plain");
        const QString folder = packageMode ? package() + QStringLiteral("/assets") : plain();
        // Non-blocking, so the draining read below returns once the queue is empty instead of
        // waiting.
        const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watcher, 0);
        // IN_OPEN on the folder reports every open of the folder itself and of each entry in it.
        ASSERT_GE(::inotify_add_watch(watcher, QFile::encodeName(folder).constData(), IN_OPEN), 0);
        const QString page = PreviewRenderer::makePage(
            request(packageMode ? QStringLiteral("![a](assets/a%20b.png)\n")
                                : QStringLiteral("![a](a%20b.png)\n"),
                    QStringLiteral("markdown"), packageMode));
        // The encoded file bytes show the picture really was read, so its open must appear below.
        EXPECT_TRUE(page.contains(QStringLiteral("src=\"data:image/png;base64, ") +
                                  QString::fromLatin1(QByteArray("bytes of a b.png").toBase64())))
            << page.toStdString();
        QStringList opened;
        // Aligned so the buffer can be read as inotify_event records.
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t got = ::read(watcher, buffer, sizeof buffer);
            // With IN_NONBLOCK, an empty queue makes read fail (EAGAIN), which ends the loop.
            if (got <= 0)
                break;
            // Each record is the header plus len name bytes. Records with len 0 concern the
            // watched folder itself, such as opening it to list it, and are not counted as picture
            // reads.
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len > 0)
                    opened << QFile::decodeName(event->name);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        ::close(watcher);
        // The watch saw the picture the page shows being read: it would see any other.
        EXPECT_EQ(opened, QStringList{QStringLiteral("a b.png")});
    }
}

// A conversion that fails shows its short message where the note's page would be.
TEST(PreviewPageTest, AFailedConversionShowsItsMessageInsteadOfThePage)
{
    UserDefaults::standard().setBool(true, QLatin1String(ConversionDriver::useBuiltinKey));
    PreviewRenderer::Request request;
    request.text = QStringLiteral("# Heading\n\nSome *text*\n");
    request.language = QStringLiteral("markdown");
    // A zero limit makes the builtin conversion time out. The old limit is restored right after
    // the call, before any expectation can fail.
    const std::chrono::milliseconds saved = ConversionDriver::builtinTimeLimit();
    ConversionDriver::setBuiltinTimeLimitForTesting(std::chrono::milliseconds(0));
    const QString page = PreviewRenderer::makePage(request);
    ConversionDriver::setBuiltinTimeLimitForTesting(saved);
    // The failure page is the normal template with an empty style and the timed-out text as the
    // fragment.
    EXPECT_EQ(page,
              PreviewPage::pageWithStyle(QString(), ConversionDriver::timedOutConversionText()));
    EXPECT_FALSE(page.contains(QStringLiteral("<h1>"))) << page.toStdString();
    // Within the limit the same note gives its page.
    EXPECT_TRUE(PreviewRenderer::makePage(request).contains(QStringLiteral("<h1>Heading</h1>")));
}
