/*
 * Runs EpubBuilder::createEpubBook end to end. Each test writes note HTML, attachments, a cover or
 * a style sheet into a staging folder and builds into a fresh work folder. It then reads back both
 * the unpacked book folder and the zipped book. The helpers parse the finished archive's central
 * directory by hand and pull element text out of the XML files, so the checks rest on the bytes
 * written rather than on the builder's own reading. Chapters are numbered from 2 because the table
 * of contents takes play order 1, and notes without HTML are skipped without using a number.
 */
#include "documents/epubbuilder.h"

#include "platform/filemanager.h"
#include "platform/ziparchive.h"
#include "shared/appsupportfilepaths.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace {
using TestSupport::readFile;
using TestSupport::writeFile;

// One entry of a zip's central directory, with what its local header says.
struct ZipEntry
{
    // Raw bytes of the entry's file name as stored in the central directory; no text decoding is
    // applied.
    QByteArray name;
    // Compression method from the central header: the tests expect 0 (stored) for mimetype and 8
    // (deflated) for a compressible picture.
    int method = -1;
    // Extra-field lengths from the local and the central header, which can differ, so both are
    // read; zipEntries fills all three numbers for every entry it returns, so the -1 defaults
    // never reach a check.
    int localExtraLength = -1;
    int centralExtraLength = -1;
};

// Reads two bytes as an unsigned little-endian number, the form of every zip header field; for
// example, bytes 0x34 0x12 give 0x1234.
quint32 le16(const QByteArray &b, qsizetype at)
{
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8;
}
// Joins two 16-bit halves with the second shifted up by 16, so bytes 01 02 03 04 read as
// 0x04030201.
quint32 le32(const QByteArray &b, qsizetype at)
{
    return le16(b, at) | le16(b, at + 2) << 16;
}

// The entries in the order of the central directory (the archive has no comment).
QList<ZipEntry> zipEntries(const QByteArray &zip)
{
    QList<ZipEntry> entries;
    // With an empty archive comment the end-of-central-directory record is exactly the last 22
    // bytes; a shorter file or a wrong signature there gives an empty list.
    if (zip.size() < 22 || le32(zip, zip.size() - 22) != 0x06054b50)
        return entries;
    // The total entry count sits 10 bytes into the record and the directory's start offset 16
    // bytes in, which is 12 and 6 bytes before the end.
    const quint32 count = le16(zip, zip.size() - 12);
    qsizetype at = le32(zip, zip.size() - 6);
    // Each central header has 46 fixed bytes before its name; the loop stops rather than read a
    // header that would not fit.
    for (quint32 i = 0; i < count && at + 46 <= zip.size(); ++i) {
        // A wrong signature means the walk has gone astray; the entries read so far are returned.
        if (le32(zip, at) != 0x02014b50)
            break;
        ZipEntry entry;
        // Fixed offsets within the central header: method at 10, name, extra and comment lengths
        // at 28, 30 and 32, and the offset of the entry's local header at 42.
        entry.method = int(le16(zip, at + 10));
        const quint32 nameLength = le16(zip, at + 28);
        entry.centralExtraLength = int(le16(zip, at + 30));
        const quint32 commentLength = le16(zip, at + 32);
        const quint32 local = le32(zip, at + 42);
        entry.name = zip.mid(at + 46, nameLength);
        // The local header keeps its own extra length at its offset 28.
        entry.localExtraLength = int(le16(zip, local + 28));
        entries.append(entry);
        // The next header follows the name, extra field and comment; for example, "2.html" with
        // neither extra nor comment advances 46 + 6 = 52 bytes.
        at += 46 + nameLength + entry.centralExtraLength + commentLength;
    }
    return entries;
}

// The text of the first element with the given name (namespace prefix included);
// fails the test when the document is not well-formed XML.
QString xmlElementText(const QByteArray &xml, const QString &qualifiedName)
{
    QXmlStreamReader reader(xml);
    QString found;
    bool have = false;
    while (!reader.atEnd()) {
        reader.readNext();
        // Only the first match is kept, but reading goes on to the end, so a syntax error anywhere
        // in the document still fails the test.
        if (!have && reader.isStartElement() && reader.qualifiedName() == qualifiedName) {
            // IncludeChildElements joins the text of nested elements, which lets the navMap check
            // read all labels at once.
            found = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            have = true;
        }
    }
    EXPECT_FALSE(reader.hasError())
        << reader.errorString().toStdString() << " at line " << reader.lineNumber();
    return found;
}

// Staging plays the folder holding exported note HTML and attachments, and work is the run's
// output folder; book and bookFile are where the builder is expected to leave the unpacked book
// and the zip.
class EpubBuilderTest : public ::testing::Test
{
protected:
    QTemporaryDir staging;
    QTemporaryDir work; // the run's own folder, which the caller makes fresh
    QString book = work.filePath("temporaryFolder");
    QString bookFile = work.filePath("temp.epub");
    // Default book details; single tests overwrite or remove keys before building.
    QVariantMap metadata{{"title", "My Book"},
                         {"authorname", "Doe"},
                         {"authorforename", "Jane"},
                         {"isbn", "978-3-16-148410-0"},
                         {"languagecode", "en"}};

    // Every helper writes into these folders, so an invalid temporary directory stops the test
    // here.
    void SetUp() override { ASSERT_TRUE(staging.isValid() && work.isValid()); }

    // A note's HTML is found by base name plus .html, whatever extension the note has in the
    // order, as the tests passing One.md or Two.txt show.
    void note(const QString &base, const QByteArray &html)
    {
        writeFile(staging.filePath(base + ".html"), html);
    }
    // Attachments live under completeAttachments in staging; the default content is a short
    // placeholder.
    void attachment(const QString &name, const QByteArray &bytes = "bytes")
    {
        writeFile(staging.filePath("completeAttachments/" + name), bytes);
    }
    // A fresh builder on each call; the returned path is the book file, or empty on failure.
    QString build(const QStringList &order)
    {
        return EpubBuilder().createEpubBook(staging.path(), work.path(), metadata, order);
    }
    // Reads from the unpacked book folder, not from the zip, and decodes as UTF-8.
    QString bookText(const QString &name) const
    {
        return QString::fromUtf8(readFile(book + "/" + name));
    }
};
} // namespace

TEST_F(EpubBuilderTest, NotesBecomeChaptersTwoOnwardsAfterTheTableOfContents)
{
    note("One", "<p>first</p>");
    note("Two", "<p>second</p>");
    note("Three", "<p>third</p>");

    // Mixed extensions: only the base names matter, and they become the chapter titles.
    const QString result = build({"One.md", "Two.txt", "Three.md"});

    EXPECT_EQ(result, bookFile);
    EXPECT_TRUE(QFile::exists(result));
    // Chapter numbers start at 2 because 1 belongs to the table of contents.
    EXPECT_TRUE(bookText("2.html").contains("first"));
    EXPECT_TRUE(bookText("3.html").contains("second"));
    EXPECT_TRUE(bookText("4.html").contains("third"));
    // Three notes give exactly 2.html to 4.html.
    EXPECT_FALSE(QFile::exists(book + "/5.html"));

    const QString ncx = bookText("book.ncx");
    // Comparing the found positions proves the order; label and src are checked in full for the
    // first and last chapters.
    const qsizetype toc = ncx.indexOf("<navPoint id=\"tableOfContents\" playOrder=\"1\">");
    const qsizetype two = ncx.indexOf("<navPoint id=\"chapter2\" playOrder=\"2\">\n\t<navLabel>"
                                      "<text>One</text></navLabel>\n\t<content src=\"2.html\" />");
    const qsizetype three = ncx.indexOf("<navPoint id=\"chapter3\" playOrder=\"3\">");
    const qsizetype four = ncx.indexOf("<text>Three</text></navLabel>\n\t<content src=\"4.html\"");
    EXPECT_GE(toc, 0);
    EXPECT_GT(two, toc);
    EXPECT_GT(three, two);
    EXPECT_GT(four, three);

    const QString contents = bookText("TableOfContents.html");
    EXPECT_TRUE(contents.contains("Table of Contents"));
    EXPECT_TRUE(contents.contains("<a href=\"2.html\">One</a>"));
    EXPECT_TRUE(contents.contains("<a href=\"3.html\">Two</a>"));
    EXPECT_TRUE(contents.contains("<a href=\"4.html\">Three</a>"));

    const QString opf = bookText("book.opf");
    EXPECT_TRUE(opf.contains(
        "<item id=\"chapter4\" href=\"4.html\" media-type=\"application/xhtml+xml\" />"));
    // The spine lists the contents page before the chapters, and the chapters in their order.
    EXPECT_LT(opf.indexOf("<itemref idref=\"tableOfContents\" />"),
              opf.indexOf("<itemref idref=\"chapter2\" />"));
    EXPECT_LT(opf.indexOf("<itemref idref=\"chapter2\" />"),
              opf.indexOf("<itemref idref=\"chapter4\" />"));
}

TEST_F(EpubBuilderTest, NoteWithoutHtmlIsLeftOutAndTakesNoNumber)
{
    note("A", "<p>alpha</p>");
    note("B", "<p>beta</p>");

    // Missing.md has no HTML in staging, yet B still gets number 3, so numbers follow only the
    // notes found.
    build({"A.md", "Missing.md", "B.md"});

    EXPECT_TRUE(bookText("2.html").contains("alpha"));
    EXPECT_TRUE(bookText("3.html").contains("beta"));
    EXPECT_FALSE(QFile::exists(book + "/4.html"));
    EXPECT_FALSE(bookText("book.ncx").contains("Missing"));
    EXPECT_FALSE(bookText("TableOfContents.html").contains("Missing"));
}

TEST_F(EpubBuilderTest, AttachmentWithBlankIsFoundEncodedAndCopiedUnderItsPlainName)
{
    attachment("my pic.png");
    // The link carries the blank percent-encoded, so the builder must decode it to find the
    // attachment under its plain name.
    note("A", "<p><img src=\"my%20pic.png\" alt=\"\" /></p>");

    build({"A.md"});

    EXPECT_TRUE(QFile::exists(book + "/images/files/my pic.png"));
    // Tidy writes the blank of the link as "%20" again.
    EXPECT_TRUE(bookText("2.html").contains("src=\"images/files/my%20pic.png\""))
        << bookText("2.html").toStdString();
    // The manifest uses the plain name with a literal blank, and images are numbered from 1.
    EXPECT_TRUE(bookText("book.opf")
                    .contains("<item id=\"image_1\" href=\"images/files/my pic.png\" "
                              "media-type=\"image/png\" />"));
}

TEST_F(EpubBuilderTest, ImageUsedByTwoChaptersIsCopiedOnceAndLinkedInBoth)
{
    attachment("shared.png");
    attachment("unused.png");
    note("A", "<p><img src=\"shared.png\" alt=\"\" /></p>");
    // SHARED.png differs only in case and is still expected to be rewritten, so both links in B
    // end up pointing at the one copied file.
    note("B", "<p><img src=\"SHARED.png\" alt=\"\" /> and <img src=\"shared.png\" alt=\"\" /></p>");

    build({"A.md", "B.md"});

    // unused.png is never linked, so it is not copied.
    EXPECT_EQ(FileManager::contentsOfDirectory(book + "/images/files"), QStringList{"shared.png"});
    // One manifest item even though two chapters use the picture.
    EXPECT_EQ(bookText("book.opf").count("images/files/shared.png"), 1);
    EXPECT_TRUE(bookText("2.html").contains("src=\"images/files/shared.png\""));
    EXPECT_EQ(bookText("3.html").count("src=\"images/files/shared.png\""), 2)
        << bookText("3.html").toStdString();
}

TEST_F(EpubBuilderTest, ImagesGetNumberedItemsByExtension)
{
    // The extension check ignores case (PNG, Gif); d.txt is not an image.
    for (const char *name : {"a.jpg", "b.jpeg", "c.PNG", "d.txt", "e.Gif"})
        attachment(name);
    note("A", "<p><img src=\"a.jpg\" /><img src=\"b.jpeg\" /><img src=\"c.PNG\" />"
              "<a href=\"d.txt\">d</a><img src=\"e.Gif\" /></p>");

    build({"A.md"});

    // Item numbers count images only, so e.Gif is image_4 once d.txt is passed over.
    const QString opf = bookText("book.opf");
    EXPECT_TRUE(opf.contains(
        "<item id=\"image_1\" href=\"images/files/a.jpg\" media-type=\"image/jpeg\" />"));
    EXPECT_TRUE(opf.contains(
        "<item id=\"image_2\" href=\"images/files/b.jpeg\" media-type=\"image/jpeg\" />"));
    EXPECT_TRUE(opf.contains(
        "<item id=\"image_3\" href=\"images/files/c.PNG\" media-type=\"image/png\" />"));
    EXPECT_TRUE(opf.contains(
        "<item id=\"image_4\" href=\"images/files/e.Gif\" media-type=\"image/gif\" />"));
    EXPECT_FALSE(opf.contains("d.txt"));
    EXPECT_TRUE(QFile::exists(book + "/images/files/d.txt")); // used, so copied
    EXPECT_TRUE(bookText("2.html").contains("href=\"images/files/d.txt\""));
}

TEST_F(EpubBuilderTest, NameInsideAnotherNameIsNeitherUsedNorRewritten)
{
    attachment("a.png");
    attachment("data.png");
    attachment("b.png");
    // b.png.bak contains b.png without linking to it, so b.png is not copied and the text stays as
    // written; data.png has a.png inside its name.
    note("A", "<p><img src=\"data.png\" alt=\"\" /> see b.png.bak</p>");
    note("B", "<p><img src=\"a.png\" alt=\"\" /><img src=\"data.png\" alt=\"\" /></p>");

    build({"A.md", "B.md"});

    EXPECT_EQ(FileManager::contentsOfDirectory(book + "/images/files"),
              (QStringList{"a.png", "data.png"}));
    const QString first = bookText("2.html");
    EXPECT_TRUE(first.contains("src=\"images/files/data.png\"")) << first.toStdString();
    EXPECT_TRUE(first.contains("see b.png.bak"));
    const QString second = bookText("3.html");
    EXPECT_TRUE(second.contains("src=\"images/files/a.png\"")) << second.toStdString();
    EXPECT_TRUE(second.contains("src=\"images/files/data.png\"")) << second.toStdString();
    // Rewriting a.png must not touch the a.png ending the already rewritten data.png path, which
    // would nest the folder prefix twice.
    EXPECT_FALSE(second.contains("images/files/images")) << second.toStdString();
}

TEST_F(EpubBuilderTest, FullDocumentKeepsOnlyItsBodyAndFragmentIsTakenWhole)
{
    struct Row
    {
        const char *html;
        const char *kept;
        const char *dropped;
    };
    // First row: a full document whose head and the comment after its body must go. Second row: a
    // bare fragment kept whole, with no leftover of the first row's body tag.
    const Row rows[] = {
        {"<html><head><title>Old head</title></head><body class=\"x\"><p>inside</p></body>"
         "<!-- after --></html>",
         "inside", "Old head"},
        {"<p>fragment one</p><p>fragment two</p>", "fragment two", "<body class"},
    };
    for (const Row &row : rows) {
        // The same note name each round, so the second build must show no trace of the first.
        note("Note", row.html);
        build({"Note.html"});
        const QString chapter = bookText("2.html");
        EXPECT_TRUE(chapter.contains(row.kept)) << row.html;
        EXPECT_FALSE(chapter.contains(row.dropped)) << row.html;
        EXPECT_FALSE(chapter.contains("after")) << row.html;
        // Exactly one body: the kept part is wrapped in the builder's own page, whose title comes
        // from the metadata.
        EXPECT_EQ(chapter.count("<body"), 1) << chapter.toStdString();
        EXPECT_TRUE(chapter.contains("<title>My Book</title>")) << chapter.toStdString();
    }
}

TEST_F(EpubBuilderTest, StyleAttributesGoAndLineBreaksAreClosed)
{
    // Upper-case STYLE, a tab before an attribute and an unclosed upper-case BR show the clean-up
    // is not tied to one spelling.
    note("A", "<p STYLE=\"color: red\">one<BR>two</p><span\tstyle=\"x\" class=\"k\">three</span>");

    build({"A.md"});

    const QString chapter = bookText("2.html");
    EXPECT_FALSE(chapter.contains("style=", Qt::CaseInsensitive)) << chapter.toStdString();
    EXPECT_TRUE(chapter.contains("<br />")) << chapter.toStdString();
    // Other attributes on the same element survive.
    EXPECT_TRUE(chapter.contains("class=\"k\""));
    EXPECT_TRUE(chapter.contains("three"));
}

TEST_F(EpubBuilderTest, EmptyOrderGivesCoverAndEmptyTableOfContents)
{
    // Cover and style sheet are taken from fixed names in staging.
    writeFile(staging.filePath("cover.png"), "\x89PNG\r\n\x1a\n....");
    writeFile(staging.filePath("css.css"), "body { margin: 0 }");

    const QString result = build({});

    EXPECT_TRUE(QFile::exists(result));
    EXPECT_TRUE(bookText("CoverPage.html").contains("images/cover.png"));
    // The cover is copied byte for byte.
    EXPECT_EQ(readFile(book + "/images/cover.png"), QByteArray("\x89PNG\r\n\x1a\n...."));
    EXPECT_EQ(bookText("styles.css"), "body { margin: 0 }");
    EXPECT_TRUE(bookText("TableOfContents.html").contains("Table of Contents"));
    EXPECT_FALSE(bookText("TableOfContents.html").contains("<a href"));
    // With no chapters the ncx has no chapter nav points and the contents page has no links.
    EXPECT_FALSE(bookText("book.ncx").contains("chapter"));
    EXPECT_TRUE(bookText("book.opf").contains("media-type=\"image/png\""));
    EXPECT_FALSE(QFile::exists(book + "/2.html"));
    // Nothing is copied to images/files.
    EXPECT_TRUE(FileManager::contentsOfDirectory(book + "/images/files").isEmpty());
}

TEST_F(EpubBuilderTest, JpegCoverIsDeclaredAsJpeg)
{
    // Named .png but with different contents; the declared media type follows the contents, not
    // the extension.
    writeFile(staging.filePath("cover.png"), "\xff\xd8\xff\xe0....JFIF");

    build({});

    EXPECT_TRUE(
        bookText("book.opf").contains("href=\"images/cover.png\" media-type=\"image/jpeg\""));
}

TEST_F(EpubBuilderTest, XmlFilesStayWellFormedWithSignsInMetadataAndNoteNames)
{
    // Ampersands, angle brackets and quotes in every field: the XML must still parse and give each
    // text back unchanged.
    metadata = {{"title", "Fish & Chips. Vol. 2"},
                {"authorname", "O'Brien <Sr.>"},
                {"authorforename", "\"Pat\""},
                {"isbn", "id:1&2"},
                {"publishername", "Smith & Sons"},
                {"publisherurl", "https://example.org/?a=1&b=2"},
                {"copyright", "© 2024"},
                {"subject", "Food & Drink"},
                {"description", "Fish: <b>fried</b>."},
                {"bookurl", "https://example.org/book"},
                {"languagecode", "en"}};
    note("Salt & Pepper", "<p>seasoning</p>");

    build({"Salt & Pepper.md"});

    const QByteArray opf = readFile(book + "/book.opf");
    const QByteArray ncx = readFile(book + "/book.ncx");
    EXPECT_EQ(xmlElementText(opf, "dc:title"), "Fish & Chips. Vol. 2");
    // The creator reads forename, a blank, then surname.
    EXPECT_EQ(xmlElementText(opf, "dc:creator"), "\"Pat\" O'Brien <Sr.>");
    EXPECT_EQ(xmlElementText(opf, "dc:identifier"), "id:1&2");
    EXPECT_EQ(xmlElementText(opf, "dc:relation"), "https://example.org/?a=1&b=2");
    EXPECT_EQ(xmlElementText(opf, "dc:description"), "Fish: <b>fried</b>.");
    // The date is the day of the build.
    EXPECT_EQ(xmlElementText(opf, "dc:date"), QDate::currentDate().toString("yyyy-MM-dd"));
    EXPECT_EQ(xmlElementText(ncx, "docTitle").trimmed(), "Fish & Chips. Vol. 2");
    // simplified() folds the whitespace between nav labels; the contents label comes first.
    EXPECT_EQ(xmlElementText(ncx, "navMap").simplified(), "Table of Contents Salt & Pepper");
    // Only well-formedness is checked here; the container holds no text.
    EXPECT_EQ(xmlElementText(readFile(book + "/META-INF/container.xml"), "container").trimmed(),
              "");
    // The chapter head carries the title with named references; tidy writes the
    // references it need not keep as plain characters.
    EXPECT_TRUE(bookText("2.html").contains("<title>Fish &amp; Chips. Vol. 2</title>"))
        << bookText("2.html").toStdString();
    EXPECT_TRUE(bookText("TableOfContents.html").contains("Salt &amp; Pepper"));
}

TEST_F(EpubBuilderTest, EmptyIdentifierIsReplacedByOneUuidInBothFiles)
{
    // No isbn key at all.
    metadata.remove("isbn");

    build({});

    const QString identifier = xmlElementText(readFile(book + "/book.opf"), "dc:identifier");
    // The same generated identifier must appear in the ncx metadata, so both files name the one
    // book.
    EXPECT_TRUE(identifier.startsWith("urn:uuid:")) << identifier.toStdString();
    EXPECT_TRUE(bookText("book.ncx").contains("content=\"" + identifier + "\""));
}

TEST_F(EpubBuilderTest, BookIsAZipWithStoredMimetypeFirstAndNoFolderEntries)
{
    // 5000 equal bytes compress well, so this picture, the last entry, is expected to be deflated.
    attachment("pic.png", QByteArray(5000, 'x'));
    note("A", "<p><img src=\"pic.png\" alt=\"\" /></p>");

    const QByteArray zip = readFile(build({"A.md"}));

    // Readers look for the media type right after the first local header.
    ASSERT_GT(zip.size(), 58);
    // With no extra field the name and the stored content follow the 30-byte local header: 8 name
    // bytes plus 20 content bytes.
    EXPECT_EQ(zip.left(4), QByteArray("PK\x03\x04"));
    EXPECT_EQ(zip.mid(30, 28), QByteArray("mimetypeapplication/epub+zip"));

    const QList<ZipEntry> entries = zipEntries(zip);
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.first().name, "mimetype");
    EXPECT_EQ(entries.first().method, 0);
    QStringList names;
    for (const ZipEntry &entry : entries) {
        names.append(QString::fromUtf8(entry.name));
        // No folder entries: folders appear only inside file paths.
        EXPECT_FALSE(entry.name.endsWith('/')) << entry.name.constData();
        EXPECT_EQ(entry.localExtraLength, 0) << entry.name.constData();
        EXPECT_EQ(entry.centralExtraLength, 0) << entry.name.constData();
    }
    // After mimetype the entries follow in byte order of their paths, upper case first; styles.css
    // and the cover are absent because none was staged.
    EXPECT_EQ(names, (QStringList{"mimetype", "2.html", "CoverPage.html", "META-INF/container.xml",
                                  "TableOfContents.html", "book.ncx", "book.opf",
                                  "images/files/pic.png"}));
    EXPECT_EQ(entries.last().method, 8); // compressible, so compressed

    // Another reader unpacks it to the same files.
    QTemporaryDir unpacked;
    QString error;
    ASSERT_TRUE(ZipArchive::extract(zip.isEmpty() ? QString() : bookFile, unpacked.path(), &error))
        << error.toStdString();
    // A separate unpacker must give back every file exactly as it is in the book folder.
    for (const QString &name : std::as_const(names))
        EXPECT_EQ(readFile(unpacked.filePath(name)), readFile(book + "/" + name))
            << name.toStdString();
}

TEST_F(EpubBuilderTest, LeftoversOfAnEarlierBuildAreGone)
{
    // Stale files in the book folder and an old book file, as an earlier run would leave them.
    writeFile(book + "/9.html", "<p>stale</p>");
    writeFile(book + "/images/files/old.png", "old");
    writeFile(bookFile, "old book");
    note("A", "<p>fresh</p>");

    const QString result = build({"A.md"});

    EXPECT_FALSE(QFile::exists(book + "/9.html"));
    EXPECT_FALSE(QFile::exists(book + "/images/files/old.png"));
    // The old book file is replaced.
    EXPECT_NE(readFile(result), QByteArray("old book"));
    for (const ZipEntry &entry : zipEntries(readFile(result)))
        EXPECT_NE(entry.name, "9.html");
}

// The book is built only in the folder its run made for it: never in one of a name
// known in advance, which another build could be using or a link could stand in for.
TEST_F(EpubBuilderTest, TheBookIsBuiltOnlyInTheFolderGivenForTheRun)
{
    // The support folder is listed before and after to show that the build leaves nothing there.
    const QString support = AppSupportFilePaths::appSupportFilePath();
    const QStringList before = FileManager::contentsOfDirectory(support);
    note("A", "<p>fresh</p>");

    EXPECT_EQ(build({"A.md"}), bookFile);
    EXPECT_TRUE(QFileInfo(bookFile).size() > 0);
    // An empty or nonexistent work folder gives an empty result, and the missing folder is not
    // created.
    for (const QString &missing : {QString(), work.filePath("gone")})
        EXPECT_EQ(EpubBuilder().createEpubBook(staging.path(), missing, metadata, {"A.md"}),
                  QString())
            << missing.toStdString();
    EXPECT_FALSE(QFileInfo::exists(work.filePath("gone")));
    EXPECT_EQ(FileManager::contentsOfDirectory(support), before);
}

// The creator's sorting form comes from the names given; without any it is left out
// (a reader would otherwise file the book under ", "), and so is the creator itself
// (a reader would show a blank author).
TEST_F(EpubBuilderTest, TheCreatorsSortingFormHoldsOnlyTheNamesGiven)
{
    struct Case
    {
        const char *last;
        const char *first;
        std::optional<QString> fileAs;
        std::optional<QString> creator;
    };
    // Blanks count as no name, so the last row behaves like the empty one.
    const Case cases[] = {
        {"Doe", "Jane", QStringLiteral("Doe, Jane"), QStringLiteral("Jane Doe")},
        {"Doe", "", QStringLiteral("Doe"), QStringLiteral("Doe")},
        {"", "Jane", QStringLiteral("Jane"), QStringLiteral("Jane")},
        {"", "", std::nullopt, std::nullopt},
        {"  ", " ", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        metadata.insert("authorname", QString::fromUtf8(c.last));
        metadata.insert("authorforename", QString::fromUtf8(c.first));
        build({});
        // The check reads the creator start element, its namespaced file-as attribute and its
        // text.
        QXmlStreamReader reader(readFile(book + "/book.opf"));
        bool found = false;
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isStartElement() && reader.qualifiedName() == QLatin1String("dc:creator")) {
                found = true;
                const QXmlStreamAttributes attributes = reader.attributes();
                // file-as is looked up in the opf namespace, not by its prefix.
                const bool has = attributes.hasAttribute("http://www.idpf.org/2007/opf", "file-as");
                EXPECT_EQ(has, c.fileAs.has_value()) << c.last << "|" << c.first;
                if (has && c.fileAs)
                    EXPECT_EQ(
                        attributes.value("http://www.idpf.org/2007/opf", "file-as").toString(),
                        *c.fileAs);
                if (c.creator)
                    EXPECT_EQ(reader.readElementText(), *c.creator) << c.last << "|" << c.first;
            }
        }
        EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
        // A creator element appears exactly when some name is given.
        EXPECT_EQ(found, c.creator.has_value()) << c.last << "|" << c.first;
    }
}
