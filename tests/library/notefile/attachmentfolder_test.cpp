/*
 * Tests the rules AttachmentFolder applies to the folder holding a note's attachments. These cover
 * which entries are listed, which title and extension resolve to a folder path, what text a
 * dragged file becomes, how a clashing name is renumbered, and how a dropped image is named and
 * typed. Each test works in a fresh temporary notebook folder. A second temporary tree outside it
 * serves as the target of symbolic links, so links leading out of the notebook can be checked.
 * Most checks are case tables compared against exact expected strings.
 */
#include "library/notefile/attachmentfolder.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using TestSupport::writeFile;

// dir holds the notebook, and outside is a separate tree that symbolic links point into.
class AttachmentFolderRulesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(outside.isValid());
        notebook = dir.filePath("Notebook");
        QDir().mkpath(notebook);
    }

    // Builds a path inside the notebook with no checks, so tests can place files and folders
    // anywhere.
    QString at(const QString &relative) const { return notebook + "/" + relative; }

    QTemporaryDir dir;
    QTemporaryDir outside;
    QString notebook;
};

} // namespace

TEST_F(AttachmentFolderRulesTest, ListsFilesAndPackagesButNotBookkeepingOrPlainFolders)
{
    const QString folder = at("Trip");
    // The expected listing drops .DS_Store and .video.html but keeps .notes. Its order is not byte
    // order, since b.png comes before Doc.rtfd.
    for (const char *name : {".DS_Store", ".video.html", "b.png", "A.txt", "a.txt", ".notes"})
        writeFile(folder + "/" + name, "x");
    QDir().mkpath(folder + "/old");      // a plain subfolder
    QDir().mkpath(folder + "/.cache");   // a dot does not make an extension
    QDir().mkpath(folder + "/Doc.rtfd"); // a package
    writeFile(folder + "/Doc.rtfd/TXT.rtf", "{\\rtf1}");
    QDir().mkpath(outside.filePath("far"));
    // The link leads to a folder outside the notebook and is expected to be absent from the
    // listing.
    ASSERT_TRUE(QFile::link(outside.filePath("far"), folder + "/linked")); // leads to a folder

    // Folders appear only when their name has an extension, as Doc.rtfd does; old, .cache and
    // linked do not.
    EXPECT_EQ(AttachmentFolder::listedEntries(folder + "/"),
              (QStringList{".notes", "A.txt", "a.txt", "b.png", "Doc.rtfd"}));
    // A missing folder and an empty path both give an empty list rather than an error.
    EXPECT_TRUE(AttachmentFolder::listedEntries(at("Missing/")).isEmpty());
    EXPECT_TRUE(AttachmentFolder::listedEntries(QString()).isEmpty());
}

TEST_F(AttachmentFolderRulesTest, OnlyATitleOfItsOwnGetsAFolder)
{
    writeFile(at("Trip.txt"), "note");
    writeFile(at("Trip/a.png"), "png");
    QDir().mkpath(at("Archive")); // a folder that is no note's
    writeFile(at("Archive/keep.txt"), "keep");
    writeFile(at("Loose"), "a file where a folder would be");
    writeFile(at("Loose.txt"), "note");
    QDir().mkpath(outside.filePath("elsewhere"));
    writeFile(at("Linked.txt"), "note");
    ASSERT_TRUE(QFile::link(outside.filePath("elsewhere"), at("Linked")));
    QDir().mkpath(at("Book.textbundle/assets"));
    QDir().mkpath(at("Bare.textbundle"));
    QDir().mkpath(at("Odd.textbundle"));
    ASSERT_TRUE(QFile::link(outside.filePath("elsewhere"), at("Odd.textbundle/assets")));

    struct Case
    {
        const char *title;
        const char *extension;
        QString expected;
    };
    // For txt notes the folder is title/ beside the note, and it is returned even before it
    // exists. For textbundle notes it is assets/ inside the bundle; the bundle must exist, but
    // assets may not. An empty or dot title, a slash, or a plain file, symbolic link or note-less
    // folder in the way gives a null string.
    const Case cases[] = {
        {"Trip", "txt", at("Trip/")},
        {"New note", "txt", at("New note/")}, // made with its first attachment
        {"", "txt", QString()},
        {".", "txt", QString()},
        {"..", "txt", QString()},
        {"a/b", "txt", QString()},
        {"../Notebook", "txt", QString()},
        {"Archive", "txt", QString()},
        {"Loose", "txt", QString()},
        {"Linked", "txt", QString()},
        {"Book", "textbundle", at("Book.textbundle/assets/")},
        {"Bare", "textbundle", at("Bare.textbundle/assets/")},
        {"Unwritten", "textbundle", QString()},
        {"Odd", "textbundle", QString()},
        {"..", "textbundle", QString()},
    };
    for (const Case &c : cases) {
        // Each case is run with and without a trailing slash on the notebook path, and the result
        // must be the same.
        EXPECT_EQ(AttachmentFolder::checkedPathForNote(notebook, c.title, c.extension), c.expected)
            << c.title << "." << c.extension;
        EXPECT_EQ(AttachmentFolder::checkedPathForNote(notebook + "/", c.title, c.extension),
                  c.expected)
            << c.title << "." << c.extension << " (folder with slash)";
    }
    // A notebook folder that does not exist gives a null path even for a title that would
    // otherwise qualify.
    EXPECT_EQ(AttachmentFolder::checkedPathForNote(dir.filePath("Gone"), "Trip", "txt"), QString());
}

TEST_F(AttachmentFolderRulesTest, DragSnippetsFollowTheLanguageAndThePackagePrefix)
{
    struct Case
    {
        qint64 index;
        const char *plain;
        const char *package;
    };
    // The index picks the markup: 1, 7 and 8 give Markdown image syntax, 2 a !name! form, 3 and 6
    // an HTML img tag, and 4 a bracketed img tag. 5 gives the bare name, and 0 and 9 give the bare
    // name with no assets/ prefix even in a package. Spaces become %20 in the link, while the
    // Markdown title keeps the raw name.
    const Case cases[] = {
        {1, "![altText](a%20b.png \"a b.png\")", "![altText](assets/a%20b.png \"a b.png\")"},
        {7, "![altText](a%20b.png \"a b.png\")", "![altText](assets/a%20b.png \"a b.png\")"},
        {8, "![altText](a%20b.png \"a b.png\")", "![altText](assets/a%20b.png \"a b.png\")"},
        {2, "!a%20b.png!", "!assets/a%20b.png!"},
        {3, "<img src=\"a%20b.png\" />", "<img src=\"assets/a%20b.png\" />"},
        {6, "<img src=\"a%20b.png\" />", "<img src=\"assets/a%20b.png\" />"},
        {4, "[img]a%20b.png[/img]", "[img]assets/a%20b.png[/img]"},
        {5, "a%20b.png", "assets/a%20b.png"},
        {0, "a%20b.png", "a%20b.png"},
        {9, "a%20b.png", "a%20b.png"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AttachmentFolder::dragSnippet("a b.png", c.index, false), c.plain) << c.index;
        EXPECT_EQ(AttachmentFolder::dragSnippet("a b.png", c.index, true), c.package) << c.index;
    }
    // Characters a query allows stay as they are; the rest is encoded.
    EXPECT_EQ(AttachmentFolder::dragSnippet("Ü&#1.png", 5, false), "%C3%9C&%231.png");
}

TEST_F(AttachmentFolderRulesTest, TakenNamesGetTheNextFreeNumber)
{
    const QString folder = at("Trip");
    for (const char *name : {"a b.png", "a b (2).png", "README", "Doc.rtfd", ".profile"})
        writeFile(folder + "/" + name, "x");
    struct Case
    {
        const char *name;
        const char *expected;
    };
    // Numbering starts at 2 and skips taken numbers, so with a b (2).png present, a b.png becomes
    // a b (3).png. The number goes before the extension, or at the end when there is none, and a
    // leading dot does not start an extension.
    const Case cases[] = {
        {"free.png", "free.png"},     {"a b.png", "a b (3).png"},   {"README", "README (2)"},
        {"Doc.rtfd", "Doc (2).rtfd"}, {".profile", ".profile (2)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AttachmentFolder::availableName(folder, c.name), c.expected) << c.name;
}

TEST_F(AttachmentFolderRulesTest, DroppedImagesAreNamedSafelyFromTheirUrl)
{
    struct Case
    {
        QList<QUrl> urls;
        const char *expected;
    };
    // Names come from the percent-decoded last path segment, and a URL ending in a slash gives way
    // to the next URL. A segment of .., plain or encoded, falls back to No Title.jpg. Encoded
    // slashes leave only the final component, and a leading dot and a newline are removed.
    const Case cases[] = {
        {{}, "No Title.jpg"},
        {{QUrl("https://example.org/img/cat%20pic.png?size=2")}, "cat pic.png"},
        {{QUrl("https://example.org/folder/"), QUrl("https://example.org/b.gif")}, "b.gif"},
        {{QUrl("https://example.org/..")}, "No Title.jpg"},
        {{QUrl("https://example.org/x/..%2F..%2Fetc%2Fpasswd")}, "passwd"},
        {{QUrl("https://example.org/%2E%2E")}, "No Title.jpg"},
        {{QUrl("https://example.org/.hidden.png")}, "hidden.png"},
        {{QUrl("https://example.org/a%0Ab.png")}, "ab.png"},
    };
    for (const Case &c : cases) {
        const QString name = AttachmentFolder::nameForDroppedImage(c.urls);
        EXPECT_EQ(name, c.expected);
        // Every result, the fallback included, must pass isPlainName.
        EXPECT_TRUE(AttachmentFolder::isPlainName(name)) << name.toStdString();
    }
    // 300 two-byte characters make 600 UTF-8 bytes before the extension, so the name must be cut
    // to at most 200 bytes.
    const QString longName = QString(300, QChar(0x00E9)) + ".png";
    EXPECT_LE(AttachmentFolder::nameForDroppedImage({QUrl("https://example.org/" + longName)})
                  .toUtf8()
                  .size(),
              200);
}

TEST_F(AttachmentFolderRulesTest, DroppedImageFormatsAndTheNamesThatSayThem)
{
    struct Case
    {
        const char *name;
        const char *format;
        const char *written;
    };
    // JPEG matches jpg ignoring case but keeps its spelling. gif is written as png, and webp or a
    // name with no extension as tiff, with the extension replaced or added to match the format.
    const Case cases[] = {
        {"No Title.jpg", "jpg", "No Title.jpg"},
        {"photo.JPEG", "jpg", "photo.JPEG"},
        {"shot.png", "png", "shot.png"},
        {"anim.gif", "png", "anim.png"},
        {"scan.tif", "tiff", "scan.tif"},
        {"pic.webp", "tiff", "pic.tiff"},
        {"noextension", "tiff", "noextension.tiff"},
    };
    for (const Case &c : cases) {
        const QByteArray format = AttachmentFolder::imageFormatForName(c.name);
        EXPECT_EQ(format, QByteArray(c.format)) << c.name;
        EXPECT_EQ(AttachmentFolder::imageFileName(c.name, format), c.written) << c.name;
    }
}
