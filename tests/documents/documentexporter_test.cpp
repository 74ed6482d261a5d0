/*
 * Tests of DocumentExporter and the helpers it works with: ExportReferences, StrayMarkup,
 * WorkFolder and ExportFormat. They call the exporter's static functions directly or export a
 * whole note through quickExportForFile. The fixture writes notes into a temporary folder. A note
 * is either a plain HTML file whose attachments sit in a folder named after it, or a .textbundle
 * package holding text.md, info.json and assets. Table-driven tests cover format routing, pandoc
 * arguments, page assembly, link and image rewriting and PDF layout. File-level tests cover
 * replacing destinations, clearing old work folders, refusing destinations inside the note,
 * keeping out files other than the note's own attachments, and making no network request; tests
 * that need the pandoc executable skip when it is not found.
 */
#include "documents/documentexporter.h"
#include "documents/exportformat.h"
#include "documents/exportreferences.h"
#include "documents/straymarkup.h"
#include "documents/workfolder.h"

#include "markup/conversiondriver.h"
#include "platform/filemanager.h"
#include "platform/log.h"
#include "platform/userdefaults.h"
#include "platform/ziparchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QPdfDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include "support/nonregularfiles.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
using Route = DocumentExporter::Route;
using TestSupport::readFile;
using TestSupport::writeFile;

// An anchor whose href does nothing and whose onclick sets the page hash. rewriteInPageLinks is
// expected to turn it into a plain href="#fn:1".
const char scriptLink[] =
    "<a href=\"javascript:;\" onclick=\"document.location.hash='fn:1';\">1</a>";

// A 4x4 red PNG.
QByteArray tinyPng()
{
    // Serves both as an attachment and as the bytes the tests search for in output documents,
    // either raw or hex-coded.
    return QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEElEQVR4nGP4z8AA"
                                  "RwzEcQCukw/x0F8jngAAAABJRU5ErkJggg==");
}

bool havePandoc()
{
    // Looks for pandocProgram() on the search path. Tests that need pandoc call GTEST_SKIP when it
    // is not found.
    return !QStandardPaths::findExecutable(DocumentExporter::pandocProgram()).isEmpty();
}

class DocumentExporterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        UserDefaults::standard().setBool(true, QLatin1String(ConversionDriver::useBuiltinKey));
    }

    // A plain note in HTML (which converts to itself), optionally with attachments.
    QString plainNote(const QByteArray &text, bool withPicture = false)
    {
        // A plain note's attachments live in a folder named after the note without its extension,
        // so "Note.html" has its attachments in "Note/".
        const QString note = dir.filePath("Note.html");
        writeFile(note, text);
        if (withPicture)
            writeFile(dir.filePath("Note/pic.png"), tinyPng());
        return note;
    }

    QString packageNote(const QByteArray &type, const QByteArray &text)
    {
        const QString package = dir.filePath("Pkg.textbundle");
        writeFile(package + "/text.md", text);
        writeFile(package + "/info.json", "{\"version\": 2, \"type\": \"" + type + "\"}");
        writeFile(package + "/assets/pic.png", tinyPng());
        return package;
    }

    // Destinations go under "out/", which does not exist until exportTo creates it.
    QString out(const QString &name) { return dir.filePath("out/" + name); }

    bool exportTo(const QString &note, const QString &format, const QString &dest,
                  const QString &language = QStringLiteral("html"), const QString &css = QString())
    {
        // Creates the destination's parent folder, since quickExportForFile is handed a path whose
        // folder may not exist yet.
        QDir().mkpath(QFileInfo(dest).absolutePath());
        return DocumentExporter::quickExportForFile(note, format, dest, language, css);
    }

    QTemporaryDir dir;
};
} // namespace

TEST(DocumentExporter, RouteAndLinkRewritePerFormat)
{
    struct Row
    {
        const char *format;
        Route route;
        bool rewrite;
    };
    // Lower-case "pdf" takes the Pdf route but "PDF" falls back to Converter, so format matching
    // is case-sensitive. In-page links are rewritten on every route except Pdf, Textbundle and
    // Textpack.
    const Row rows[] = {
        {"txt", Route::Converter, true},      {"rtf", Route::Converter, true},
        {"doc", Route::Converter, true},      {"odt", Route::Converter, true},
        {"rtfd", Route::RtfPackage, true},    {"html", Route::Html, true},
        {"pdf", Route::Pdf, false},           {"textbundle", Route::Textbundle, false},
        {"textpack", Route::Textpack, false}, {"docx", Route::Converter, true},
        {"PDF", Route::Converter, true},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(DocumentExporter::routeForFormat(row.format), row.route) << row.format;
        EXPECT_EQ(DocumentExporter::rewritesInPageLinks(row.format), row.rewrite) << row.format;
    }
}

TEST(DocumentExporter, PageIsStyleThenFragment)
{
    struct Row
    {
        const char *css, *page;
    };
    // A blank or whitespace-only style sheet gives the fragment unchanged. Otherwise the trimmed
    // CSS goes inside a style element, followed by a space and the fragment. For example, "\n  p {
    // color: red; }  \n" becomes "<style type=\"text/css\"> p { color: red; } </style> <p>x</p>".
    const Row rows[] = {
        {"", "<p>x</p>"},
        {" \n\t \n", "<p>x</p>"},
        {"\n  p { color: red; }  \n",
         "<style type=\"text/css\"> p { color: red; } </style> <p>x</p>"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(DocumentExporter::pageForFragment("<p>x</p>", row.css), row.page) << row.css;
}

TEST(DocumentExporter, ScriptLinksBecomeAnchorReferences)
{
    // The script link becomes a plain in-page anchor, and an anchor that is already plain passes
    // through unchanged.
    EXPECT_EQ(DocumentExporter::rewriteInPageLinks(QString("<p>a") + scriptLink + "</p>"),
              "<p>a<a href=\"#fn:1\">1</a></p>");
    EXPECT_EQ(DocumentExporter::rewriteInPageLinks("<a href=\"#x\">y</a>"), "<a href=\"#x\">y</a>");
}

TEST(DocumentExporter, RemoteImagesAreDroppedLocalOnesKept)
{
    struct Row
    {
        const char *page, *expected;
    };
    // Local pictures are kept: relative paths, file: URLs and data: URLs. Network pictures lose
    // their whole tag, leaving "ab". These include http, unquoted upper-case https,
    // protocol-relative "//", ftp and an http address whose colon is written as the reference
    // "&#58;".
    const Row rows[] = {
        {"a<img src=\"pic.png\">b", "a<img src=\"pic.png\">b"},
        {"a<img alt=\"x\" src='sub/pic.png'/>b", "a<img alt=\"x\" src='sub/pic.png'/>b"},
        {"a<img src=\"file:///tmp/p.png\">b", "a<img src=\"file:///tmp/p.png\">b"},
        {"a<img src=\"data:image/png;base64,AA\">b", "a<img src=\"data:image/png;base64,AA\">b"},
        {"a<img src=\"http://example.invalid/p.png\">b", "ab"},
        {"a<IMG SRC=https://example.invalid/p.png>b", "ab"},
        {"a<img src=\"//example.invalid/p.png\">b", "ab"},
        {"a<img src=\"http&#58;//example.invalid/p.png\">b", "ab"},
        {"a<img src=\"ftp://example.invalid/p.png\" alt=\"x\">b", "ab"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(DocumentExporter::withoutRemoteImages(row.page), row.expected) << row.page;
}

TEST(DocumentExporter, PandocArgumentsPerFormat)
{
    // The page is read into pandoc's tree first; the document is written from the tree.
    EXPECT_EQ(DocumentExporter::pandocTreeArguments("/w/tempfile.html", "/w/tempfile.json"),
              (QStringList{"--sandbox", "-f", "html", "-t", "json", "-o", "/w/tempfile.json", "--",
                           "/w/tempfile.html"}));
    struct Row
    {
        const char *format;
        QStringList target;
    };
    const Row rows[] = {
        {"txt", {"-t", "plain", "--wrap=none"}},
        {"rtf", {"-s", "-t", "rtf"}},
        {"doc", {"-s", "-t", "rtf"}},
        {"odt", {"-t", "odt"}},
        {"docx", {"--to=docx"}},
    };
    for (const Row &row : rows) {
        // Every target has the same frame: read JSON, the format's own options, write to the
        // output, then "--" and the tree. For example, "doc" is written as standalone RTF ("-s -t
        // rtf").
        const QStringList expected = QStringList{"-f", "json"} + row.target +
                                     QStringList{"-o", "/o/-x.out", "--", "/w/tempfile.json"};
        EXPECT_EQ(DocumentExporter::pandocArguments(row.format, "/w/tempfile.json", "/o/-x.out"),
                  expected)
            << row.format;
    }
}

TEST(DocumentExporter, PdfMarginsAreHalfTheSharedOnes)
{
    // pdfPageLayout halves each margin, so 72,40,36,20 becomes 36,20,18,10, and keeps the page
    // size. The printable width is then the full width minus 36 + 18 = 54 points.
    const QPageLayout shared(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                             QMarginsF(72, 40, 36, 20), QPageLayout::Point);
    const QPageLayout pdf = DocumentExporter::pdfPageLayout(shared);
    EXPECT_EQ(pdf.margins(QPageLayout::Point), QMarginsF(36, 20, 18, 10));
    EXPECT_EQ(pdf.pageSize().id(), QPageSize::A4);
    EXPECT_DOUBLE_EQ(pdf.paintRect(QPageLayout::Point).width(),
                     shared.fullRect(QPageLayout::Point).width() - 54);
}

// A browser opening the file from disk has nothing but the file to tell it the
// encoding: the page goes out as a whole document that names UTF-8.
TEST_F(DocumentExporterTest, HtmlExportIsAWholeUtf8DocumentWithRewrittenLinks)
{
    // The note holds UTF-8 bytes for two non-ASCII characters, a local picture and the script
    // link. The export must keep both characters, the picture reference and the rewritten link.
    const QString note = plainNote(QByteArray("<p>Body \xc3\xa4\xe2\x82\xac<img src=\"pic.png\">") +
                                   scriptLink + "</p>");
    ASSERT_TRUE(exportTo(note, "html", out("a.html"), "html", "  p{}  "));
    const QString page = QString::fromUtf8(readFile(out("a.html")));
    // The output is a full document declaring UTF-8 in its head. Its body starts with the style
    // element built from the trimmed CSS "  p{}  ", then the note.
    EXPECT_TRUE(page.startsWith("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">"))
        << page.toStdString();
    const qsizetype bodyAt = page.indexOf("<body>");
    ASSERT_GE(bodyAt, 0) << page.toStdString();
    EXPECT_TRUE(page.mid(bodyAt + 6)
                    .trimmed()
                    .startsWith("<style type=\"text/css\"> p{} </style> <p>Body \u00e4\u20ac"))
        << page.toStdString();
    EXPECT_TRUE(page.trimmed().endsWith("</body>\n</html>")) << page.toStdString();
    EXPECT_TRUE(page.contains("href=\"#fn:1\"")) << page.toStdString();
    EXPECT_TRUE(page.contains("src=\"pic.png\"")) << page.toStdString();

    // Whitespace-only CSS gives no style element, and the note follows "<body>" directly after a
    // newline.
    ASSERT_TRUE(exportTo(note, "html", out("b.html"), "html", " \n "));
    EXPECT_FALSE(readFile(out("b.html")).contains("<style"));
    EXPECT_TRUE(readFile(out("b.html")).contains("<body>\n<p>Body"));

    // A title with signs in it stays text.
    EXPECT_TRUE(DocumentExporter::standaloneDocument("Fish & <Chips>", "<p>x</p>")
                    .contains("<title>Fish &amp; &lt;Chips&gt;</title>"));
}

TEST_F(DocumentExporterTest, PackageNoteIsConvertedInItsOwnLanguage)
{
    // The caller says Markdown, the package says HTML: the asterisks stay as written.
    const QString package = packageNote("public.html", "<p>*kept*</p>");
    ASSERT_TRUE(exportTo(package, "html", out("p.html"), "markdown"));
    EXPECT_TRUE(readFile(out("p.html")).contains("<body>\n<p>*kept*</p>\n</body>"));

    const QString markdown = dir.filePath("Md.textbundle");
    writeFile(markdown + "/text.md", "*em*");
    writeFile(markdown + "/info.json", "{\"type\": \"net.daringfireball.markdown\"}");
    ASSERT_TRUE(exportTo(markdown, "html", out("m.html"), "html"));
    EXPECT_TRUE(readFile(out("m.html")).contains("<em>em</em>"));
}

TEST_F(DocumentExporterTest, PackageNoteAsTextbundleIsCopiedUnchanged)
{
    // Exporting a package as a Textbundle copies every file in it, including one the format does
    // not define, with its bytes unchanged.
    const QString package = packageNote("public.html", "<p>x</p>");
    writeFile(package + "/custom.bin", "extra");
    ASSERT_TRUE(exportTo(package, "textbundle", out("Copy.textbundle")));
    EXPECT_EQ(FileManager::contentsOfDirectory(out("Copy.textbundle")),
              FileManager::contentsOfDirectory(package));
    EXPECT_EQ(readFile(out("Copy.textbundle/custom.bin")), "extra");
    EXPECT_EQ(readFile(out("Copy.textbundle/assets/pic.png")), tinyPng());
}

TEST_F(DocumentExporterTest, TextpackRootIsNamedAfterTheDestination)
{
    const QString package = packageNote("public.html", "<p>pkg</p>");
    const QString plain = plainNote("<p>plain</p>", true);
    struct Row
    {
        QString note;
        const char *textFile, *text;
    };
    const Row rows[] = {{package, "text.md", "<p>pkg</p>"}, {plain, "text.html", "<p>plain</p>"}};
    // A Textpack is a zip with a single root folder named after the destination plus
    // ".textbundle". A package keeps its text.md, while a plain note's text goes into text.html.
    // In both cases the picture lands under assets/.
    for (const Row &row : rows) {
        QTemporaryDir unpack;
        ASSERT_TRUE(exportTo(row.note, "textpack", out("Letter.textpack")));
        ASSERT_TRUE(ZipArchive::extract(out("Letter.textpack"), unpack.path()));
        EXPECT_EQ(FileManager::contentsOfDirectory(unpack.path()),
                  QStringList{"Letter.textbundle"});
        EXPECT_EQ(readFile(unpack.filePath("Letter.textbundle/") + row.textFile), row.text);
        EXPECT_EQ(readFile(unpack.filePath("Letter.textbundle/assets/pic.png")), tinyPng());
        FileManager::removeItem(out("Letter.textpack"));
    }
}

TEST_F(DocumentExporterTest, PlainNoteAsTextbundleTakesItsAttachmentFolder)
{
    // With no attachment folder, the bundle still gets an empty assets folder. Once the folder
    // exists, every file in it is copied, including hidden ones.
    const QString note = plainNote("<p>x</p>");
    ASSERT_TRUE(exportTo(note, "textbundle", out("Bare.textbundle"), "html"));
    EXPECT_TRUE(FileManager::contentsOfDirectory(out("Bare.textbundle/assets")).isEmpty());
    EXPECT_EQ(readFile(out("Bare.textbundle/text.html")), "<p>x</p>");

    writeFile(dir.filePath("Note/pic.png"), tinyPng());
    writeFile(dir.filePath("Note/.hidden"), "h");
    ASSERT_TRUE(exportTo(note, "textbundle", out("Full.textbundle"), "html"));
    EXPECT_EQ(FileManager::contentsOfDirectory(out("Full.textbundle/assets")),
              (QStringList{".hidden", "pic.png"}));
}

TEST_F(DocumentExporterTest, ExistingDestinationIsReplacedOnlyOnSuccess)
{
    const QString note = plainNote("<p>new</p>");
    struct Row
    {
        const char *name, *format;
    };
    // A file replaced by a folder and a folder replaced by a file, too.
    const Row rows[] = {
        {"a.html", "html"}, {"b.textbundle", "textbundle"}, {"c.textpack", "textpack"}};
    // Each destination is made a folder holding "old" before the export. The export then replaces
    // it whole with its result, whether that is a file (html) or a folder or zip.
    for (const Row &row : rows) {
        const QString dest = out(row.name);
        writeFile(dest + "/old", "old");
        ASSERT_TRUE(exportTo(note, row.format, dest)) << row.name;
        EXPECT_FALSE(QFileInfo::exists(dest + "/old")) << row.name;
        EXPECT_TRUE(QFileInfo::exists(dest)) << row.name;
    }

    // A conversion that fails leaves the old document where it was.
    writeFile(out("d.nosuchformat"), "old");
    // No exporter is known for "nosuchformat", so the export fails, and the existing file at the
    // destination keeps its bytes.
    EXPECT_FALSE(exportTo(note, "nosuchformat", out("d.nosuchformat")));
    EXPECT_EQ(readFile(out("d.nosuchformat")), "old");
    // No working folder is left beside the destination.
    for (const QString &name : FileManager::contentsOfDirectory(dir.filePath("out")))
        EXPECT_FALSE(name.startsWith(".lorewick-export")) << name.toStdString();
}

// An export killed midway leaves its work folder beside the destination; the next
// export into that folder removes it once its process is gone, but never one that
// may hold the document the export was replacing, nor the folder of an export
// going on.
TEST_F(DocumentExporterTest, AKilledExportsWorkFolderGoesAtTheNextExportThere)
{
    // The lock of a process of this program that is gone.
    const QByteArray dead = TestSupport::lockOfAnEndedProcess();
    // lockOfAnEndedProcess gives the contents of a lock file whose process has ended. An empty
    // result means the helper could not make one.
    ASSERT_FALSE(dead.isEmpty());

    const QString note = plainNote("<p>new</p>");
    const QString lock = WorkFolder::lockName();
    // Three leftover work folders are set up. Dead01 has a dead lock and a half-made file, and
    // should be removed. Park01 has a dead lock and a ".previous" file that may be the replaced
    // document, and should be kept. Live01 is locked by this test as if an export were still going
    // on.
    writeFile(out(".lorewick-export-Dead01/") + lock, dead);
    writeFile(out(".lorewick-export-Dead01/a.html"), "half made");
    writeFile(out(".lorewick-export-Park01/") + lock, dead);
    writeFile(out(".lorewick-export-Park01/.previous"), "the document before");
    QDir().mkpath(out(".lorewick-export-Live01"));
    QLockFile live(out(".lorewick-export-Live01/") + lock);
    live.setStaleLockTime(0);
    // tryLock(0) returns at once. The lock stays held through the export, and the test checks it
    // is still held afterwards.
    ASSERT_TRUE(live.tryLock(0));

    ASSERT_TRUE(exportTo(note, "html", out("a.html")));
    EXPECT_FALSE(FileManager::fileExists(out(".lorewick-export-Dead01")));
    EXPECT_EQ(readFile(out(".lorewick-export-Park01/.previous")), "the document before");
    EXPECT_TRUE(live.isLocked());
    QStringList left;
    for (const QString &name : FileManager::contentsOfDirectory(dir.filePath("out")))
        if (name.startsWith(".lorewick-export"))
            left << name;
    left.sort();
    // Of the three work folders, only the dead one without ".previous" has gone.
    EXPECT_EQ(left, (QStringList{".lorewick-export-Live01", ".lorewick-export-Park01"}));
}

TEST_F(DocumentExporterTest, DestinationThatWouldDestroyTheNoteIsRefused)
{
    const QString note = plainNote("<p>keep</p>", true);
    const QString package = packageNote("public.html", "<p>pkg</p>");
    struct Row
    {
        QString source, format, dest;
    };
    // Each destination would overwrite the note or something it depends on: the note itself, the
    // same path written with "./", a file in or the whole attachment folder, the folder that holds
    // the note, the package, its text, or a path inside its assets.
    const Row rows[] = {
        {note, "txt", note},
        {note, "html", dir.filePath("./Note.html")},
        {note, "html", dir.filePath("Note/pic.png")},
        {note, "textbundle", dir.filePath("Note")},
        {note, "html", dir.path()},
        {package, "textbundle", package},
        {package, "html", package + "/text.md"},
        {package, "textpack", package + "/assets/x.textpack"},
    };
    for (const Row &row : rows) {
        // Both the refusal text and the export are checked, and afterwards the note, its picture
        // and the package text must be unchanged.
        EXPECT_FALSE(DocumentExporter::refusalForDestination(row.source, row.dest).isEmpty())
            << row.dest.toStdString();
        EXPECT_FALSE(DocumentExporter::quickExportForFile(row.source, row.format, row.dest, "html"))
            << row.dest.toStdString();
    }
    EXPECT_EQ(readFile(note), "<p>keep</p>");
    EXPECT_EQ(readFile(dir.filePath("Note/pic.png")), tinyPng());
    EXPECT_EQ(readFile(package + "/text.md"), "<p>pkg</p>");
    // Names that only share the start "Note" with the note are allowed: "Note2.html" and a file in
    // "Notes/" are not the note or its attachment folder.
    EXPECT_TRUE(
        DocumentExporter::refusalForDestination(note, dir.filePath("Note2.html")).isEmpty());
    EXPECT_TRUE(
        DocumentExporter::refusalForDestination(note, dir.filePath("Notes/x.txt")).isEmpty());
}

TEST_F(DocumentExporterTest, PandocMakesEachDocument)
{
    if (!havePandoc())
        GTEST_SKIP() << "pandoc is not installed";
    const QString note = plainNote(
        QByteArray("<p>Hello <em>World</em><img src=\"pic.png\">") + scriptLink + "</p>", true);
    struct Row
    {
        const char *format;
        QByteArray start, contains;
    };
    // Each row gives the start and a telltale of the format. RTF starts "{\rtf1" and embeds the
    // picture as "\pict"; ODT is a zip (starts "PK") with content.xml.
    const Row rows[] = {
        {"txt", "Hello", "World"},
        {"rtf", "{\\rtf1", "\\pict"},
        {"doc", "{\\rtf1", "World"},
        {"odt", "PK", "content.xml"},
    };
    for (const Row &row : rows) {
        const QString dest = out(QString("doc.") + row.format);
        ASSERT_TRUE(exportTo(note, row.format, dest)) << row.format;
        const QByteArray bytes = readFile(dest);
        EXPECT_TRUE(bytes.startsWith(row.start)) << row.format << ": " << bytes.left(40).data();
        EXPECT_TRUE(bytes.contains(row.contains)) << row.format;
    }
    // The plain-text output must not contain the script link's "javascript".
    EXPECT_FALSE(readFile(out("doc.txt")).contains("javascript"));
}

TEST_F(DocumentExporterTest, RtfdIsAFolderWithTheTextAndItsPictures)
{
    if (!havePandoc())
        GTEST_SKIP() << "pandoc is not installed";
    // The picture is named relative to the package, as "assets/pic.png". The RTFD comes out as a
    // folder holding only TXT.rtf and the picture, copied byte for byte.
    const QString package = packageNote("public.html", "<p>Pic <img src=\"assets/pic.png\"></p>");
    ASSERT_TRUE(exportTo(package, "rtfd", out("r.rtfd")));
    EXPECT_EQ(FileManager::contentsOfDirectory(out("r.rtfd")), (QStringList{"TXT.rtf", "pic.png"}));
    EXPECT_TRUE(readFile(out("r.rtfd/TXT.rtf")).startsWith("{\\rtf1"));
    EXPECT_EQ(readFile(out("r.rtfd/pic.png")), tinyPng());
}

TEST_F(DocumentExporterTest, PdfHoldsTheText)
{
    const QString note =
        plainNote("<h1>Quarterly</h1><p>Saffron lighthouse <img src=\"pic.png\"></p>", true);
    ASSERT_TRUE(exportTo(note, "pdf", out("n.pdf")));
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(out("n.pdf")), QPdfDocument::Error::None);
    ASSERT_GE(pdf.pageCount(), 1);
    const QString text = pdf.getAllText(0).text();
    EXPECT_TRUE(text.contains("Quarterly")) << text.toStdString();
    EXPECT_TRUE(text.contains("Saffron lighthouse")) << text.toStdString();
    // Titled like the note.
    EXPECT_EQ(pdf.metaData(QPdfDocument::MetaDataField::Title).toString(), "Note");
}

TEST_F(DocumentExporterTest, PdfTextColumnSpansThePaperLessTheHalvedMargins)
{
    // The margins 144,72,100,72 halve to 72,36,50,36. The text must start within 6 points of x =
    // 72 and wrap at most 80 points short of the halved right margin (paper width - 50). A4 is 595
    // x 842 points.
    const QPageLayout shared(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                             QMarginsF(144, 72, 100, 72), QPageLayout::Point);
    const QPageLayout layout = DocumentExporter::pdfPageLayout(shared);
    const QString words = QString("lighthouse ").repeated(60);
    const QString pdfPath = dir.filePath("column.pdf");
    // The page is written directly, with the temporary folder as its base, so there are no
    // attachments.
    ASSERT_TRUE(DocumentExporter::writePdf("<p>" + words + "</p>", dir.path(), layout, pdfPath));
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(pdfPath), QPdfDocument::Error::None);
    const QRectF box = pdf.getAllText(0).boundingRectangle();
    const qreal paperWidth = shared.fullRect(QPageLayout::Point).width();
    // The text starts at the halved left margin and wraps close to the halved right one.
    EXPECT_NEAR(box.left(), 72, 6);
    EXPECT_LE(box.right(), paperWidth - 50 + 1);
    EXPECT_GE(box.right(), paperWidth - 50 - 80);
    EXPECT_EQ(pdf.pagePointSize(0).toSize(), QSize(595, 842));
}

// ---------------------------------------------------------------- local references

// A note names files outside its attachments in every way a reader might follow;
// none of them may end up in the document.
class ExportLocalReferencesTest : public DocumentExporterTest
{
protected:
    // The fixture sets up, in a separate temporary folder, a text file holding a marker and a 3x3
    // picture whose bytes differ from the attachment's. It also places a copy of that picture
    // beside the note, outside its attachment folder, and a symbolic link inside the attachment
    // folder pointing to the outside picture.
    void SetUp() override
    {
        DocumentExporterTest::SetUp();
        ASSERT_TRUE(outside.isValid());
        secretPath = outside.filePath("secret.txt");
        writeFile(secretPath, secret);
        secretPicture = outside.filePath("secret.png");
        writeFile(secretPicture, secretPng());
        // Beside the note, in the notebook, but not among its attachments.
        writeFile(dir.filePath("Other.png"), secretPng());
        // A link inside the attachment folder that points out of it.
        writeFile(dir.filePath("Note/pic.png"), tinyPng());
        // linked.png lies inside Note/ but leads out of it, so it must be treated as outside the
        // attachments.
        QFile::link(secretPicture, dir.filePath("Note/linked.png"));
    }

    // A 3x3 blue PNG: bytes that differ from the attachment's.
    static QByteArray secretPng()
    {
        return QByteArray::fromBase64(
            "iVBORw0KGgoAAAANSUhEUgAAAAMAAAADCAIAAADZSiLoAAAAD0lEQVR4nGNgi"
            "DoBRVhYAJIECjPCCYB8AAAAAElFTkSuQmCC");
    }

    QByteArray hostileNote() const
    {
        const QByteArray secretUrl = QUrl::fromLocalFile(secretPath).toEncoded();
        // Only paragraph "Own" names a real attachment. A to G each reach an outside file a
        // different way: absolute path, file URL, upper-case tag, "../", the symbolic link, "/"
        // instead of a space before src, and a leading "/" written as "&#47;". An iframe loads a
        // file URL, and H is a plain link, whose words must survive.
        return "<p>Own <img src=\"pic.png\" alt=\"own\"></p>"
               "<p>A <img src=\"" +
               secretPath.toUtf8() +
               "\" alt=\"abs\"></p>"
               "<p>B <img src=\"" +
               secretUrl +
               "\"></p>"
               "<p>C <IMG SRC=\"" +
               secretPicture.toUtf8() +
               "\"></p>"
               "<p>D <img src=\"../Other.png\"></p>"
               "<p>E <img src=\"linked.png\"></p>"
               "<p>F <img/src=\"" +
               secretPicture.toUtf8() +
               "\"></p>"
               "<p>G <img src=\"&#47;" +
               secretPicture.mid(1).toUtf8() +
               "\"></p>"
               "<iframe src=\"" +
               secretUrl +
               "\"></iframe>"
               "<p>H <a href=\"" +
               secretUrl + "\">a link stays a link</a></p>";
    }

    // Every file a document (a zip container or a folder) holds, as one byte string.
    static QByteArray everything(const QString &document)
    {
        // A folder contributes its top-level files. A file contributes its own bytes and, when it
        // is a zip (starts "PK"), every extracted entry, so compressed contents are searched in
        // the clear.
        QByteArray all;
        if (QFileInfo(document).isDir()) {
            for (const QString &name : FileManager::contentsOfDirectory(document))
                all += readFile(document + "/" + name);
            return all;
        }
        all = readFile(document);
        QTemporaryDir unpacked;
        if (all.startsWith("PK") && ZipArchive::extract(document, unpacked.path())) {
            QDirIterator files(unpacked.path(), QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext())
                all += readFile(files.next());
        }
        return all;
    }

    QTemporaryDir outside;
    QString secretPath;
    QString secretPicture;
    // A marker text that shows up in an output only if the outside text file was read into it.
    const QByteArray secret = "SECRET-HOSTNAME-7f3a";
};

TEST_F(ExportLocalReferencesTest, OnlyTheNotesOwnAttachmentsGoIntoADocument)
{
    if (!havePandoc())
        GTEST_SKIP() << "pandoc is not installed";
    // For each pandoc format, the outside text and the 3x3 picture must be absent and the 4x4
    // attachment present. Picture bytes are looked for raw (zip) or hex (RTF).
    const QString note = plainNote(hostileNote());
    const QByteArray ownPicture = tinyPng();
    const QByteArray otherPicture = secretPng();
    for (const char *format : {"docx", "odt", "rtf", "rtfd"}) {
        const QString dest = out(QString("hostile.") + format);
        ASSERT_TRUE(exportTo(note, format, dest)) << format;
        const QByteArray all = everything(dest);
        EXPECT_FALSE(all.contains(secret)) << format;
        // The picture bytes as stored in a zip or hex-coded in RTF.
        EXPECT_FALSE(all.contains(otherPicture) || all.contains(otherPicture.toHex())) << format;
        EXPECT_TRUE(all.contains(ownPicture) || all.contains(ownPicture.toHex())) << format;
    }
    // Words and links stay.
    ASSERT_TRUE(exportTo(note, "txt", out("hostile.txt")));
    const QByteArray text = readFile(out("hostile.txt"));
    EXPECT_TRUE(text.contains("a link stays a link")) << text.data();
    EXPECT_FALSE(text.contains(secret));
}

TEST_F(ExportLocalReferencesTest, PdfLoadsNoFileButTheAttachments)
{
    // The PDF route also gets a table cell whose background names the outside picture.
    const QString note = plainNote(hostileNote() + "<table><tr><td background=\"" +
                                   secretPicture.toUtf8() + "\">cell</td></tr></table>");
    ASSERT_TRUE(exportTo(note, "pdf", out("hostile.pdf")));
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(out("hostile.pdf")), QPdfDocument::Error::None);
    EXPECT_TRUE(pdf.getAllText(0).text().contains("Own"));

    // The same page through the layout alone: the attachment loads, nothing else does.
    const QString pdfPath = dir.filePath("direct.pdf");
    const QString page = QString::fromUtf8(hostileNote());
    // writePdf is given the page, the attachment folder as base, the halved layout, the output
    // path and the attachment folder. It writes twice to the same path: first the hostile page,
    // then a page holding only the attachment.
    ASSERT_TRUE(DocumentExporter::writePdf(
        page, dir.filePath("Note"),
        DocumentExporter::pdfPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                                    QMarginsF(72, 72, 72, 72), QPageLayout::Point)),
        pdfPath, dir.filePath("Note")));
    const QByteArray withAttachment = readFile(pdfPath);
    ASSERT_TRUE(DocumentExporter::writePdf(
        QStringLiteral("<p>Own <img src=\"pic.png\"></p>"), dir.filePath("Note"),
        DocumentExporter::pdfPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                                    QMarginsF(72, 72, 72, 72), QPageLayout::Point)),
        pdfPath, dir.filePath("Note")));
    const QByteArray ownOnly = readFile(pdfPath);
    // The attachment is the 4x4 picture; the 3x3 one outside never loads (whatever
    // stands in for a refused picture is no bigger than a point).
    EXPECT_TRUE(ownOnly.contains("/Width 4\n/Height 4")) << ownOnly.left(2000).data();
    EXPECT_TRUE(withAttachment.contains("/Width 4\n/Height 4"));
    EXPECT_FALSE(withAttachment.contains("/Width 3\n/Height 3"));
    // Images are counted as "/Subtype /Image" entries minus those one point wide. Exactly one real
    // image must remain, the attachment.
    EXPECT_EQ(withAttachment.count("/Subtype /Image") - withAttachment.count("/Width 1\n"), 1);
}

// A note whose attachment folder is a link to a folder elsewhere has no attachments:
// nothing of that folder goes into any document, as the preview shows nothing of it.
TEST_F(ExportLocalReferencesTest, ALinkedAttachmentFolderGivesNothingOfWhereItLeads)
{
    if (!havePandoc())
        GTEST_SKIP() << "pandoc is not installed";
    writeFile(outside.filePath("pic.png"), secretPng());
    writeFile(outside.filePath("key.pem"), secret);
    const QString note = dir.filePath("Linked.html");
    // The note's attachment folder "Linked" is made a symbolic link to the outside folder, which
    // holds a picture and a file with the marker. Both of those names appear in the note.
    writeFile(note, "<p>Words <img src=\"pic.png\" alt=\"picture\"> <img src=\"key.pem\"></p>");
    ASSERT_TRUE(QFile::link(outside.path(), dir.filePath("Linked")));
    // Everything a document holds: a zip's entries, a folder's files at any depth.
    const auto contents = [](const QString &document) {
        // Unlike everything(), folder outputs are walked at any depth and hidden files are
        // included, so an RTFD or Textbundle can hide nothing.
        if (!QFileInfo(document).isDir())
            return everything(document);
        QByteArray all;
        QDirIterator files(document, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext())
            all += readFile(files.next());
        return all;
    };
    for (const char *format :
         {"odt", "rtf", "rtfd", "doc", "docx", "pdf", "textbundle", "textpack"}) {
        const QString dest = out(QString("linked.") + format);
        ASSERT_TRUE(exportTo(note, format, dest)) << format;
        const QByteArray all = contents(dest);
        EXPECT_FALSE(all.contains(secret)) << format;
        EXPECT_FALSE(all.contains(secretPng()) || all.contains(secretPng().toHex())) << format;
        // For a PDF, the 3x3 outside picture must not appear as an embedded image either.
        if (QString(format) == "pdf")
            EXPECT_FALSE(all.contains("/Width 3\n/Height 3")) << format;
    }
    // A package whose pictures folder is such a link.
    const QString package = dir.filePath("Linked2.textbundle");
    writeFile(package + "/text.md", "Words ![picture](assets/pic.png)");
    writeFile(package + "/info.json",
              "{\"version\": 2, \"type\": \"net.daringfireball.markdown\"}");
    // Here the package's assets folder is the symbolic link, so a package gets the same check as
    // the plain note.
    ASSERT_TRUE(QFile::link(outside.path(), package + "/assets"));
    for (const char *format : {"odt", "rtfd", "pdf", "textbundle", "textpack"}) {
        const QString dest = out(QString("linked2.") + format);
        ASSERT_TRUE(exportTo(package, format, dest)) << format;
        const QByteArray all = contents(dest);
        EXPECT_FALSE(all.contains(secret)) << format;
        EXPECT_FALSE(all.contains(secretPng()) || all.contains(secretPng().toHex())) << format;
    }
}

namespace {
// An HTTP server on 127.0.0.1 that answers every request with a page and counts
// the connections made to it.
class CountingHttpServer
{
public:
    CountingHttpServer()
    {
        // The address is zeroed, so the socket binds to port 0 on loopback and the kernel picks a
        // free port, which getsockname then reads back. On any failure port_ stays 0 and no thread
        // starts, which the test asserts against.
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~CountingHttpServer()
    {
        // The serving loop checks stop_ after each poll of at most 50 ms. The thread is therefore
        // joined before the listening socket is closed.
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            ::close(listener_);
    }
    int port() const { return port_; }
    int connections() const { return connections_; }
    QByteArray url(const char *path) const
    {
        return "http://127.0.0.1:" + QByteArray::number(port_) + path;
    }
    // A marker that would appear in a document only if a fetched page were put into it.
    static constexpr char page[] = "FETCHED-REMOTE-PAGE-5d1c";

private:
    void serve()
    {
        while (!stop_) {
            pollfd wait{listener_, POLLIN, 0};
            // A 50 ms timeout on the listening socket keeps the loop returning to check stop_.
            if (::poll(&wait, 1, 50) <= 0)
                continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            // Counted as soon as the connection is accepted, before anything is read, so a client
            // that connects and sends nothing still counts.
            ++connections_;
            char request[4096];
            pollfd readable{client, POLLIN, 0};
            // Waits up to 1 s for the request and reads at most 4096 bytes of it. The answer is
            // sent whatever arrives.
            if (::poll(&readable, 1, 1000) > 0)
                (void)::read(client, request, sizeof request);
            const QByteArray answer =
                QByteArray("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<p>") + page + "</p>";
            (void)::write(client, answer.constData(), size_t(answer.size()));
            ::close(client);
        }
    }
    int listener_ = -1;
    int port_ = 0;
    // Both counters are atomic because the serving thread writes them while the test thread reads
    // them.
    std::atomic<int> connections_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
} // namespace

// A note may name network addresses in every element that loads something; an
// export fetches none of them (the reader would put a frame's page into the
// document, and any request tells the address's owner that the note was exported).
TEST_F(DocumentExporterTest, NoExportMakesANetworkRequest)
{
    if (!havePandoc())
        GTEST_SKIP() << "pandoc is not installed";
    // The note points at the server from every element that can load something, including an
    // IFRAME whose quoted title holds ">" and a single-quoted SRC. After each format, the server
    // must have had no connection and its page must not be in the output.
    CountingHttpServer server;
    ASSERT_NE(server.port(), 0);
    const QByteArray note = "<p>Visible words</p>\n"
                            "<iframe src=\"" +
                            server.url("/frame") +
                            "\"></iframe>\n"
                            "<IFRAME title=\"a>b\" SRC='" +
                            server.url("/quoted") +
                            "'></IFRAME>\n"
                            "<frameset><frame src=\"" +
                            server.url("/f") +
                            "\"></frameset>\n"
                            "<object data=\"" +
                            server.url("/object") +
                            "\"></object>\n"
                            "<embed src=\"" +
                            server.url("/embed") +
                            "\">\n"
                            "<p><img src=\"" +
                            server.url("/img.png") +
                            "\" alt=\"remote picture\"></p>\n"
                            "<video src=\"" +
                            server.url("/v") + "\" poster=\"" + server.url("/p.png") +
                            "\"></video>\n"
                            "<audio><source src=\"" +
                            server.url("/a") +
                            "\"></audio>\n"
                            "<link rel=\"stylesheet\" href=\"" +
                            server.url("/s.css") +
                            "\">\n"
                            "<script src=\"" +
                            server.url("/s.js") + "\"></script>\n";
    const QString path = plainNote(note, true);
    for (const char *format : {"odt", "rtf", "doc", "rtfd", "docx", "txt"}) {
        const QString dest = out(QString("remote.") + format);
        ASSERT_TRUE(exportTo(path, format, dest)) << format;
        // An RTFD is a folder, so its TXT.rtf is read instead.
        const QByteArray all =
            QFileInfo(dest).isDir() ? readFile(dest + "/TXT.rtf") : readFile(dest);
        EXPECT_FALSE(all.contains(CountingHttpServer::page)) << format;
        EXPECT_EQ(server.connections(), 0) << format;
    }
    EXPECT_TRUE(readFile(out("remote.txt")).contains("Visible words"));
}

// The frame pandoc's reader fetches is gone from the page before pandoc sees it, and
// its reader runs sandboxed besides.
TEST(ExportReferences, FramesObjectsAndEmbedsGoWhateverTheyName)
{
    const QString page = QStringLiteral(
        "<p>a</p><iframe src=\"http://h/x\"></iframe><iframe title=\"1>2\" src=\"//h/y\">"
        "<frame src=\"data:text/html,x\"><object data=\"https://h/o\"></object>"
        "<embed src=\"ftp://h/e\"><script src=\"https://h/s.js\"></script><script>var a;</script>"
        "<img src=\"https://h/i.png\">");
    // limitedToAttachments removes frames, iframes, objects, embeds and scripts with a src,
    // whatever address they name, data: included. "/nowhere" serves as both base and attachment
    // folder.
    const QString limited = ExportReferences::limitedToAttachments(page, "/nowhere", "/nowhere");
    for (const char *gone :
         {"h/x", "h/y", "data:", "h/o", "h/e", "h/s.js", "<iframe", "<frame", "<object", "<embed"})
        EXPECT_FALSE(limited.contains(gone)) << gone << ": " << limited.toStdString();
    // Network images are the caller's (it drops them), inline scripts load nothing.
    EXPECT_TRUE(limited.contains("<img src=\"https://h/i.png\">"));
    EXPECT_TRUE(limited.contains("<script>var a;</script>"));
    // The first pandoc run, the one that reads the page, is sandboxed.
    EXPECT_EQ(DocumentExporter::pandocTreeArguments("/w/p.html", "/w/t.json").first(),
              QStringLiteral("--sandbox"));
}

TEST(ExportReferences, LocalSourcesOutsideTheAttachmentsAreRefused)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString attachments = root.filePath("Note");
    writeFile(attachments + "/pic.png", "x");
    writeFile(attachments + "/a b.png", "x");
    writeFile(root.filePath("Other.png"), "x");
    QDir().mkpath(attachments + "/sub");
    const QString own = QFileInfo(attachments + "/pic.png").canonicalFilePath();
    struct Row
    {
        QString source;
        QString expected;
    };
    // attachmentForSource returns the canonical path when the source resolves to an existing file
    // inside the attachment folder. This holds for a relative name, "./sub/../pic.png", a file
    // URL, an absolute path or a percent-encoded name ("a%20b.png" gives "a b.png"). It returns
    // empty for anything outside the folder, a subfolder, a missing file, a network address or a
    // data: URL.
    const Row rows[] = {
        {"pic.png", own},
        {"./sub/../pic.png", own},
        {QUrl::fromLocalFile(attachments + "/pic.png").toString(), own},
        {attachments + "/pic.png", own},
        {"a%20b.png", QFileInfo(attachments + "/a b.png").canonicalFilePath()},
        {"../Other.png", QString()},
        {root.filePath("Other.png"), QString()},
        {"/etc/hostname", QString()},
        {"file:///etc/hostname", QString()},
        {"sub", QString()},
        {"missing.png", QString()},
        {"https://example.org/pic.png", QString()},
        {"data:image/png;base64,eHl6", QString()},
    };
    for (const Row &row : rows)
        EXPECT_EQ(ExportReferences::attachmentForSource(row.source, attachments, attachments),
                  row.expected)
            << row.source.toStdString();
    // Of a package, the base is the package and only its assets are attachments.
    writeFile(root.filePath("P.textbundle/assets/p.png"), "x");
    writeFile(root.filePath("P.textbundle/text.md"), "x");
    // With a package, sources resolve against the package, but only files under assets/ count. So
    // text.md, though inside the package, gives empty.
    EXPECT_FALSE(ExportReferences::attachmentForSource("assets/p.png",
                                                       root.filePath("P.textbundle"),
                                                       root.filePath("P.textbundle/assets"))
                     .isEmpty());
    EXPECT_TRUE(ExportReferences::attachmentForSource("text.md", root.filePath("P.textbundle"),
                                                      root.filePath("P.textbundle/assets"))
                    .isEmpty());
}

TEST_F(DocumentExporterTest, NotesAreReadInTheEncodingTheLibraryLoadsThemIn)
{
    // Latin-1 bytes: read as UTF-8 regardless they would come out as replacement
    // characters.
    const QString expected =
        QString::fromUtf8("<p>La crème brûlée du café était très réussie, à côté des gâteaux.</p>");
    // In Latin-1, each accented letter is a single byte that is not valid UTF-8. The exported HTML
    // must still hold the accented text, for both the plain note and the package.
    const QByteArray latin1 = expected.toLatin1();

    const QString plain = plainNote(latin1);
    ASSERT_TRUE(exportTo(plain, "html", out("latin.html")));
    EXPECT_TRUE(QString::fromUtf8(readFile(out("latin.html"))).contains(expected));

    const QString package = dir.filePath("Latin.textbundle");
    writeFile(package + "/text.html", latin1);
    writeFile(package + "/info.json", "{\"type\": \"public.html\"}");
    ASSERT_TRUE(exportTo(package, "html", out("package.html")));
    EXPECT_TRUE(QString::fromUtf8(readFile(out("package.html"))).contains(expected));

    // A package made from the note holds its text as UTF-8.
    ASSERT_TRUE(exportTo(plain, "textbundle", out("made.textbundle")));
    // A Textbundle made from the note stores the same text, written as UTF-8.
    EXPECT_EQ(QString::fromUtf8(readFile(out("made.textbundle/text.html"))), expected);
}

// A picture the note names outside its attachments is never read; wherever the note
// goes it shows as its description, or as a short note naming the file.
TEST(ExportReferences, APictureOutsideTheAttachmentsGivesWayToItsDescription)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString attachments = root.filePath("Note");
    writeFile(attachments + "/pic.png", "x");
    writeFile(root.filePath("Pictures/a.png"), "x");
    const QString outside = root.filePath("Pictures/a.png");
    const QString notAttached = QStringLiteral(
        "<span class=\"picture-not-attached\">[Picture a.png is not an attachment]</span>");
    struct Row
    {
        QString tag;
        QString expected; // empty: the tag stays as it is
    };
    // With a description, an outside picture becomes a span holding the trimmed alt text, with
    // references kept and ">" written as "&gt;". With no alt, or an empty one, the span names the
    // picture's file name. Own attachments, network pictures and data: URLs stay as they are.
    const Row rows[] = {
        {"<img src=\"" + outside + "\" alt=\"Harbour &amp; boats\">",
         "<span class=\"picture-not-attached\">Harbour &amp; boats</span>"},
        {"<img alt='  Harbour  ' src=\"" + outside + "\">",
         "<span class=\"picture-not-attached\">Harbour</span>"},
        {"<img src=\"" + outside + "\">", notAttached},
        // A ">" inside a quoted value does not end the tag.
        {"<img alt=\"a > b\" src=\"" + outside + "\">",
         "<span class=\"picture-not-attached\">a &gt; b</span>"},
        {"<img src=\"" + QUrl::fromLocalFile(outside).toString() + "\" alt=\"\">", notAttached},
        {"<IMG SRC=\"../Pictures/a.png\">", notAttached},
        {"<img src=\"pic.png\" alt=\"own\">", QString()},
        {"<img src=\"https://example.org/a.png\">", QString()},
        {"<img src=\"data:image/png;base64,eHl6\">", QString()},
    };
    for (const Row &row : rows) {
        const QString page = "<p>A " + row.tag + " B</p>";
        const QString expected =
            "<p>A " + (row.expected.isEmpty() ? row.tag : row.expected) + " B</p>";
        EXPECT_EQ(ExportReferences::withOutsidePicturesReplaced(page, attachments, attachments),
                  expected)
            << row.tag.toStdString();
    }
    // The documents' own filter does the same for pictures (and removes the rest).
    EXPECT_EQ(ExportReferences::limitedToAttachments("<p><img src=\"" + outside + "\"></p>",
                                                     attachments, attachments),
              "<p>" + notAttached + "</p>");
    // pandoc's tree: a picture without description becomes the note's words.
    const QByteArray tree =
        "{\"pandoc-api-version\":[1,22],\"meta\":{},\"blocks\":[{\"t\":\"Para\",\"c\":[{\"t\":"
        "\"Image\",\"c\":[[\"\",[],[]],[],[\"" +
        outside.toUtf8() + "\",\"\"]]}]}]}";
    const std::optional<QByteArray> limited =
        ExportReferences::limitedPandocTree(tree, attachments, attachments);
    ASSERT_TRUE(limited.has_value());
    // The replacement words come back as separate strings, e.g. "[Picture" and "attachment]", and
    // the outside path is gone from the tree.
    EXPECT_TRUE(limited->contains("\"c\":\"[Picture\"")) << limited->data();
    EXPECT_TRUE(limited->contains("\"c\":\"attachment]\"")) << limited->data();
    EXPECT_FALSE(limited->contains(outside.toUtf8())) << limited->data();
}

TEST_F(DocumentExporterTest, APdfShowsAPictureOutsideTheAttachmentsByItsDescription)
{
    QTemporaryDir elsewhere;
    writeFile(elsewhere.filePath("harbour.png"), tinyPng());
    // The same outside picture appears twice, once with a description and once without. The PDF
    // text shows the description for the first and the not-attached notice for the second.
    const QString note =
        plainNote("<p>Trip <img src=\"" + elsewhere.filePath("harbour.png").toUtf8() +
                  "\" alt=\"Harbour at dusk\"></p><p>Then <img src=\"" +
                  elsewhere.filePath("harbour.png").toUtf8() + "\"></p>");
    ASSERT_TRUE(exportTo(note, "pdf", out("trip.pdf")));
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(out("trip.pdf")), QPdfDocument::Error::None);
    const QString text = pdf.getAllText(0).text().simplified();
    EXPECT_TRUE(text.contains("Trip Harbour at dusk")) << text.toStdString();
    EXPECT_TRUE(text.contains("Then [Picture harbour.png is not an attachment]"))
        << text.toStdString();
}

// A picture attached to a note goes into the documents pandoc writes whatever it is
// called and wherever the document goes: pandoc reads a local path as a URL (it
// ends at "?" or "#", "%xx" is decoded), which must not cost it the picture. The
// note names it as the editor does when an attachment is dropped into it.
TEST_F(DocumentExporterTest, AnAttachedPictureGoesIntoConvertedDocumentsWhateverItsName)
{
    if (!havePandoc())
        GTEST_SKIP() << "pandoc is not installed";
    struct Case
    {
        const char *picture;
        const char *folder; // where the document goes
    };
    // The picture names hold "#", "%", "%41", non-ASCII letters and "&", and the destination
    // folders hold "#", "?" and "%41".
    const Case cases[] = {
        {"pic.png", "out #1"},     {"pic.png", "out?"}, {"pic.png", "out%41"},
        {"photo #1.png", "out"},   {"100%.png", "out"}, {"p%41.png", "out"},
        {"Föto 2 & 3.png", "out"},
    };
    for (const Case &c : cases) {
        const QString picture = QString::fromUtf8(c.picture);
        SCOPED_TRACE(std::string(c.picture) + " into " + c.folder);
        // The reference is percent-encoded except for the listed characters. For example, "photo
        // #1.png" becomes "photo%20%231.png" and "100%.png" becomes "100%25.png"; the title keeps
        // the raw name.
        const QByteArray reference = QUrl::toPercentEncoding(picture, "!$&'()*+,/:;=?@");
        QDir(dir.filePath("Trip")).removeRecursively();
        writeFile(dir.filePath("Trip/" + picture), tinyPng());
        const QString note = dir.filePath("Trip.md");
        writeFile(note,
                  "Before ![altText](" + reference + " \"" + picture.toUtf8() + "\") after\n");
        for (const char *format : {"odt", "rtf"}) {
            const QString dest = dir.filePath(QString::fromUtf8(c.folder) + "/Trip." + format);
            ASSERT_TRUE(exportTo(note, format, dest, "markdown")) << format;
            QByteArray all = readFile(dest);
            QTemporaryDir unpacked;
            if (all.startsWith("PK") && ZipArchive::extract(dest, unpacked.path())) {
                QDirIterator files(unpacked.path(), QDir::Files, QDirIterator::Subdirectories);
                while (files.hasNext())
                    all += readFile(files.next());
            }
            // The picture must be embedded (raw in ODT's zip, hex in RTF), the note's words must
            // be there, and the description "altText" must not appear in its place.
            EXPECT_TRUE(all.contains(tinyPng()) || all.contains(tinyPng().toHex())) << format;
            EXPECT_FALSE(all.contains("altText")) << format;
            EXPECT_TRUE(all.contains("Before")) << format;
        }
    }
}

// A quick export of a note that is a huge sparse file or a link to a file that never
// ends fails with the reason logged, leaves the destination alone, and neither follows
// the file to its end nor runs out of memory on it.
TEST_F(DocumentExporterTest, AHugeOrEndlessNoteFailsWithItsReasonLogged)
{
    // "Huge.html" and the package's text are sparse files of 8 GiB (8 << 30 bytes). Two notes are
    // symbolic links: one to /proc/self/pagemap, one to /dev/zero.
    ASSERT_TRUE(TestSupport::makeSparseFile(dir.filePath("Huge.html"), qint64(8) << 30));
    ASSERT_TRUE(QFile::link("/proc/self/pagemap", dir.filePath("Pages.html")));
    ASSERT_TRUE(QFile::link("/dev/zero", dir.filePath("Zero.html")));
    const QString package = dir.filePath("Pkg.textbundle");
    writeFile(package + "/info.json", R"({"type": "public.html"})");
    ASSERT_TRUE(TestSupport::makeSparseFile(package + "/text.html", qint64(8) << 30));
    // Each note comes with the reason the log must give: the two sparse files and the pagemap link
    // are over 64 MiB, while /dev/zero is not a regular file.
    const struct
    {
        const char *note;
        const char *reason;
    } cases[] = {{"Huge.html", "larger than 64 MiB"},
                 {"Pages.html", "larger than 64 MiB"},
                 {"Zero.html", "not a regular file"},
                 {"Pkg.textbundle", "larger than 64 MiB"}};
    for (const auto &test : cases) {
        for (const QString format : {"html", "txt", "textbundle"}) {
            // A package exported as a package is copied, not read.
            if (QString::fromLatin1(test.note).endsWith(QLatin1String(".textbundle")) &&
                format == QLatin1String("textbundle"))
                continue;
            const QString label = QStringLiteral("%1 as %2").arg(QLatin1String(test.note), format);
            const QString dest = out(QStringLiteral("Doc.") + format);
            // The destination already holds "earlier", which the failed export must leave in
            // place.
            writeFile(dest, "earlier");
            LogCapture log;
            bool exported = true;
            // The export runs under a 2 GiB memory limit, and must fail, log its reason and leave
            // the destination as it was.
            EXPECT_TRUE(TestSupport::fitsInMemory(qint64(2) << 30, [&] {
                exported = exportTo(dir.filePath(test.note), format, dest);
            })) << label.toStdString();
            EXPECT_FALSE(exported) << label.toStdString();
            EXPECT_TRUE(log.contains(test.reason))
                << label.toStdString() << ": " << log.messages().join("\n").toStdString();
            EXPECT_EQ(readFile(dest), "earlier") << label.toStdString();
            QFile::remove(dest);
        }
    }
}

// What a reader of a document sees of it, as plain text: the PDF's text, and what
// pandoc reads from the other documents (from the RTF inside an RTFD; the note's own
// text inside a Textbundle or TextPack).
QString documentText(const QString &path, const QString &format)
{
    // PDF text is gathered from every page. A Textbundle or Textpack gives its text.md, found
    // anywhere in the unpacked zip. The other formats are read back with pandoc, using the RTF
    // reader for an RTFD's TXT.rtf and for "doc". If pandoc fails, its error output is returned
    // instead, so the phrase checks fail and show it.
    if (format == "pdf") {
        QPdfDocument pdf;
        if (pdf.load(path) != QPdfDocument::Error::None)
            return QString();
        QString text;
        for (int page = 0; page < pdf.pageCount(); ++page)
            text += pdf.getAllText(page).text() + "\n";
        return text;
    }
    if (format == "txt")
        return QString::fromUtf8(readFile(path));
    if (format == "textbundle")
        return QString::fromUtf8(readFile(path + "/text.md"));
    if (format == "textpack") {
        QTemporaryDir unpacked;
        if (!ZipArchive::extract(path, unpacked.path()))
            return QString();
        QDirIterator files(unpacked.path(), {"text.md"}, QDir::Files, QDirIterator::Subdirectories);
        return files.hasNext() ? QString::fromUtf8(readFile(files.next())) : QString();
    }
    QString source = path;
    QString reader = format;
    if (format == "rtfd")
        source = path + "/TXT.rtf";
    if (format == "rtfd" || format == "doc")
        reader = "rtf";
    QProcess pandoc;
    pandoc.start(DocumentExporter::pandocProgram(),
                 {"--sandbox", "-f", reader, "-t", "plain", "--wrap=none", "--", source});
    if (!pandoc.waitForFinished(60000) || pandoc.exitCode() != 0)
        return "pandoc failed: " + QString::fromUtf8(pandoc.readAllStandardError());
    return QString::fromUtf8(pandoc.readAllStandardOutput());
}

// Characters that readers of HTML take for the start of markup reach every document
// as the text they are, however the page was written: the Markdown converter leaves
// "<" that opens nothing as it is.
TEST_F(DocumentExporterTest, TextThatLooksLikeMarkupReachesEveryFormatWhole)
{
    if (!havePandoc())
        GTEST_SKIP() << "pandoc is not installed: it makes and reads back most formats";
    const QString note = dir.filePath("Signs.md");
    // The Markdown note is full of "<", "<<", "&", "<!" and "</" that open no markup. Each phrase
    // must come through as text once whitespace is collapsed.
    writeFile(note, "Start {>>a comment<<}. after the comment\n\n"
                    "Less 3 < 4 and x << y here\n\n"
                    "Amp fish & chips &more; and &#;\n\n"
                    "Bang a <! not a declaration\n\n"
                    "Slash a </ not an end tag and </3 too\n\n"
                    "Last line\n");
    const char *const phrases[] = {
        "{>>a comment<<}. after the comment", "3 < 4 and x << y here",
        "fish & chips &more; and &#;",        "a <! not a declaration",
        "a </ not an end tag and </3 too",    "Last line",
    };
    // The count is pinned at ten, so the loop covers exactly the known set of formats.
    ASSERT_EQ(ExportFormat::formats().size(), 10);
    for (const QString &format : ExportFormat::formats()) {
        SCOPED_TRACE(format.toStdString());
        const QString dest = out("Signs." + format);
        ASSERT_TRUE(exportTo(note, format, dest, "markdown"));
        // Line breaks and runs of spaces are the document's own.
        const QString text = documentText(dest, format).simplified();
        for (const char *phrase : phrases)
            EXPECT_TRUE(text.contains(QString::fromUtf8(phrase))) << phrase << "\n"
                                                                  << text.toStdString();
    }
}

TEST(StrayMarkup, WhatOpensNoMarkupIsWrittenAsAReference)
{
    struct Case
    {
        const char *page, *expected;
    };
    // A "<" or "&" that starts no markup becomes "&lt;" or "&amp;"; ">" is left alone. A tag cut
    // short by another "<", an unclosed quoted value and an unclosed comment are all escaped at
    // their opening "<". A reference is kept only when its name is known or its number is a valid
    // code point: "&#0;", "&#xD800;" and "&#12345678;" are escaped, while "&#x10FFFF;" is kept.
    const Case cases[] = {
        // Stray marks.
        {"<p>{&gt;&gt;a<<}.</p>", "<p>{&gt;&gt;a&lt;&lt;}.</p>"},
        {"a < b <3 <", "a &lt; b &lt;3 &lt;"},
        {"<! x> <!> </ x> </3> <? x", "&lt;! x> &lt;!> &lt;/ x> &lt;/3> &lt;? x"},
        {"<p>x</p", "<p>x&lt;/p"},
        {"<a href=\"x\" <b>", "&lt;a href=\"x\" <b>"},
        {"<a title=\"open>", "&lt;a title=\"open>"},
        {"<!-- open", "&lt;!-- open"},
        {"fish & chips &amp; &copy; &nosuch; &#38; &#x26; &#; &#x; &#12345678; &#0; &#xD800; "
         "&#x10FFFF;",
         "fish &amp; chips &amp; &copy; &amp;nosuch; &#38; &#x26; &amp;#; &amp;#x; &amp;#12345678; "
         "&amp;#0; &amp;#xD800; &#x10FFFF;"},
        // Markup stays as it is.
        {"<p class=\"a<b\" id='c>d' data-x=1 hidden>t</p >",
         "<p class=\"a<b\" id='c>d' data-x=1 hidden>t</p >"},
        {"<br/><br /><img src=x.png alt=\"\"/>", "<br/><br /><img src=x.png alt=\"\"/>"},
        {"<!DOCTYPE html><!-- a < b & c --><!----><!-->x<![CDATA[ < ]]><?php x ?>",
         "<!DOCTYPE html><!-- a < b & c --><!----><!-->x<![CDATA[ < ]]><?php x ?>"},
        {"<script>if (a < b && c) {}</script><style>a<b{}</STYLE >&",
         "<script>if (a < b && c) {}</script><style>a<b{}</STYLE >&amp;"},
        {"<script>a < b", "<script>a < b"},
        {"<o:p>x</o:p><math:mi>y</math:mi>", "<o:p>x</o:p><math:mi>y</math:mi>"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StrayMarkup::escaped(QString::fromUtf8(c.page)).toStdString(), c.expected)
            << c.page;
    // Escaped once, the page has nothing left to escape.
    for (const Case &c : cases)
        EXPECT_EQ(StrayMarkup::escaped(QString::fromUtf8(c.expected)).toStdString(), c.expected);
}

// A page of many declarations and comments that are never closed is read in one
// pass: looking for each one's end afresh would read the rest of the page each time.
TEST(StrayMarkup, UnclosedMarkupIsLookedForOnce)
{
    // The pattern has 100000 unclosed openers, each escaped at its "<". A search that rescanned
    // the rest of the page for each one's end would take time quadratic in the page length.
    const QString page = QString("<!x <!-- <? ").repeated(100000);
    const QString escaped = StrayMarkup::escaped(page);
    EXPECT_EQ(escaped, QString("&lt;!x &lt;!-- &lt;? ").repeated(100000));
}
