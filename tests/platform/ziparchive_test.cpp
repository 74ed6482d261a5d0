/*
 * Checks file copying, directory listing, and zip packing and unpacking against real temporary
 * folders. Two helpers build archives directly with libarchive. writeCraftedZip writes entries
 * exactly as given, including symbolic links and paths with parent or absolute parts.
 * writeStoredZip writes uncompressed entries so a test can find and alter their bytes. Each test
 * makes its own QTemporaryDir, and the extraction tests check both the result of
 * ZipArchive::extract and what exists on disk afterwards, inside and outside the destination.
 */
#include "platform/filemanager.h"
#include "platform/ziparchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
using TestSupport::readFile;
using TestSupport::writeFile;

// One archive entry as it will be written: the name is stored unchanged, and content is the file
// body for regular files or the link target for symbolic links.
struct CraftedEntry
{
    const char *name;
    mode_t type;
    const char *content; // file content or link target
};

// Writes a zip with exactly the given entries, as a hostile tool would.
void writeCraftedZip(const QString &path, std::initializer_list<CraftedEntry> entries)
{
    archive *out = archive_write_new();
    archive_write_set_format_zip(out);
    // ASSERT_EQ works only in functions returning void; on failure it returns from this helper,
    // and the calling test goes on with no archive on disk.
    ASSERT_EQ(archive_write_open_filename(out, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const CraftedEntry &e : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name);
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, 0644);
        // Link entries carry their target in the header and declare size 0, so no body follows;
        // regular entries declare the length of their content, which must match the bytes written
        // below.
        if (e.type == AE_IFLNK) {
            archive_entry_set_symlink(entry, e.content);
            archive_entry_set_size(entry, 0);
        } else {
            archive_entry_set_size(entry, la_int64_t(strlen(e.content)));
        }
        archive_write_header(out, entry);
        if (e.type == AE_IFREG)
            archive_write_data(out, e.content, strlen(e.content));
        archive_entry_free(entry);
    }
    archive_write_close(out);
    archive_write_free(out);
}
} // namespace

// copyItem copies a tree holding a symbolic link, then must refuse to overwrite an existing file
// and report why.
TEST(FileManager, CopyNeverReplacesAndCopiesLinksAsLinks)
{
    QTemporaryDir dir;
    const QString from = dir.filePath("from");
    writeFile(from + "/a.txt", "A");
    writeFile(from + "/sub/b.txt", "B");
    // The target "a.txt" is relative, so a link copied as a link resolves to the copy's own a.txt,
    // which the check below expects; copying the pointed-to file instead would fail the isSymLink
    // check.
    ASSERT_TRUE(QFile::link("a.txt", from + "/link"));

    EXPECT_TRUE(FileManager::copyItem(from, dir.filePath("to")));
    EXPECT_EQ(readFile(dir.filePath("to/sub/b.txt")), "B");
    EXPECT_EQ(QFileInfo(dir.filePath("to/link")).symLinkTarget(), dir.filePath("to/a.txt"));
    EXPECT_TRUE(QFileInfo(dir.filePath("to/link")).isSymLink());

    writeFile(dir.filePath("existing"), "keep");
    QString error;
    // An existing destination makes copyItem fail, fill the error text and leave the existing
    // file's contents untouched.
    EXPECT_FALSE(FileManager::copyItem(from, dir.filePath("existing"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readFile(dir.filePath("existing")), "keep");
    // moveItem onto an existing file fails the same way and leaves the source folder where it was.
    EXPECT_FALSE(FileManager::moveItem(dir.filePath("to"), dir.filePath("existing")));
    EXPECT_TRUE(FileManager::isDirectory(dir.filePath("to")));
}

TEST(FileManager, ListingIsSortedAndIncludesHiddenEntries)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("b"), "");
    writeFile(dir.filePath(".hidden"), "");
    writeFile(dir.filePath("a"), "");
    // Names come back sorted and without a path, and the dot file is listed although it is hidden.
    EXPECT_EQ(FileManager::contentsOfDirectory(dir.path()), QStringList({".hidden", "a", "b"}));
    // ok starts true, so the check below proves the call set it to false for a missing folder.
    bool ok = true;
    EXPECT_TRUE(FileManager::contentsOfDirectory(dir.filePath("missing"), &ok).isEmpty());
    EXPECT_FALSE(ok);
}

TEST(ZipArchive, RoundTripKeepsTheRootNameAndTree)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("staging/text.md"), "# Title\n");
    writeFile(dir.filePath("staging/assets/pic.png"), QByteArray(100000, 'x'));
    // The empty folder checks that a directory with no files still reaches the archive and comes
    // back.
    QDir().mkpath(dir.filePath("staging/empty"));
    const QString archive = dir.filePath("out.zip");

    ASSERT_TRUE(
        ZipArchive::createFromFolder(dir.filePath("staging"), archive, "Letter.textbundle"));
    QDir().mkpath(dir.filePath("unpacked"));
    QString error;
    // extract fills error on failure; streaming it into the assertion shows why an unpack failed.
    ASSERT_TRUE(ZipArchive::extract(archive, dir.filePath("unpacked"), &error))
        << error.toStdString();
    EXPECT_EQ(readFile(dir.filePath("unpacked/Letter.textbundle/text.md")), "# Title\n");
    EXPECT_EQ(readFile(dir.filePath("unpacked/Letter.textbundle/assets/pic.png")).size(), 100000);
    EXPECT_TRUE(FileManager::isDirectory(dir.filePath("unpacked/Letter.textbundle/empty")));
}

TEST(ZipArchive, HostileEntriesWriteNothingOutsideTheDestination)
{
    struct Case
    {
        const char *what;
        CraftedEntry entry;
    };
    // Each path resolves outside dest: "../escaped.txt" and "ok/../../escaped.txt" both land in
    // dir beside dest, and the absolute one in /tmp, which are the places checked below.
    const Case cases[] = {
        {"parent folder", {"../escaped.txt", AE_IFREG, "evil"}},
        {"nested parent folder", {"ok/../../escaped.txt", AE_IFREG, "evil"}},
        {"absolute path", {"/tmp/lorewick-escaped.txt", AE_IFREG, "evil"}},
    };
    for (const Case &c : cases) {
        // A fresh folder per case, so a file escaped by one case cannot make a later case fail or
        // pass.
        QTemporaryDir dir;
        const QString archive = dir.filePath("evil.zip");
        writeCraftedZip(archive, {c.entry});
        QDir().mkpath(dir.filePath("dest"));
        EXPECT_FALSE(ZipArchive::extract(archive, dir.filePath("dest"))) << c.what;
        EXPECT_FALSE(QFile::exists(dir.filePath("escaped.txt"))) << c.what;
        EXPECT_FALSE(QFile::exists("/tmp/lorewick-escaped.txt")) << c.what;
    }
}

TEST(ZipArchive, LinkEntriesAreNeverFollowed)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("outside"));
    const QString archive = dir.filePath("evil.zip");
    // The link sits at dest/pkg/link and its target climbs two levels from dest/pkg to
    // dir/outside; the second entry would write through it into outside/planted.txt if extraction
    // followed links.
    writeCraftedZip(archive, {{"pkg/link", AE_IFLNK, "../../outside"},
                              {"pkg/link/planted.txt", AE_IFREG, "evil"},
                              {"pkg/text.md", AE_IFREG, "fine"}});
    QDir().mkpath(dir.filePath("dest"));
    // The result is not checked: the test only requires that no link is made and nothing lands
    // outside.
    ZipArchive::extract(archive, dir.filePath("dest"));
    EXPECT_FALSE(QFileInfo(dir.filePath("dest/pkg/link")).isSymLink());
    EXPECT_FALSE(QFile::exists(dir.filePath("outside/planted.txt")));
}

TEST(ZipArchive, RefusesAnArchiveThatUnpacksBeyondTheLimits)
{
    QTemporaryDir dir;
    // 1 << 20 is 1048576 bytes of content, far over the 1000-byte total set below.
    writeFile(dir.filePath("big/data.bin"), QByteArray(1 << 20, '\0'));
    const QString archive = dir.filePath("big.zip");
    ASSERT_TRUE(ZipArchive::createFromFolder(dir.filePath("big"), archive));
    QDir().mkpath(dir.filePath("dest"));
    ZipArchive::Limits limits;
    limits.maxTotalBytes = 1000;
    EXPECT_FALSE(ZipArchive::extract(archive, dir.filePath("dest"), nullptr, limits));
    // A refused archive leaves not even a partial file.
    EXPECT_FALSE(QFile::exists(dir.filePath("dest/big/data.bin")));
}

namespace {
// A stored (uncompressed) zip of the given files, so that tests can damage the bytes.
void writeStoredZip(const QString &path, const QList<std::pair<QByteArray, QByteArray>> &files)
{
    archive *out = archive_write_new();
    archive_write_set_format_zip(out);
    // Store compression puts each content verbatim in the file, so indexOf can find it and a
    // changed byte changes that entry's data.
    archive_write_set_format_option(out, "zip", "compression", "store");
    ASSERT_EQ(archive_write_open_filename(out, QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const auto &[name, content] : files) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, content.size());
        archive_write_header(out, entry);
        archive_write_data(out, content.constData(), size_t(content.size()));
        archive_entry_free(entry);
    }
    archive_write_close(out);
    archive_write_free(out);
}

// Lists every entry below folder recursively as full paths, hidden ones included; an empty list
// means the folder holds nothing at all, not even an empty subfolder.
QStringList everythingIn(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    return found;
}
} // namespace

// In each case an entry is fine or comes first, yet after the failure the destination must be
// entirely empty and an error given, so nothing written before the failure may remain.
TEST(ZipArchive, ARefusedOrDamagedArchiveLeavesNothingBehind)
{
    const QByteArray big(4096, 'b');
    struct Case
    {
        const char *what;
        // std::function rather than a plain function pointer, because two of the builders capture
        // big.
        std::function<void(const QString &archive)> make;
        // Brace-initialised per case; {} keeps the default limits.
        ZipLimits limits;
    };
    const Case cases[] = {
        {"too many entries, by its own directory",
         [](const QString &a) {
             QList<std::pair<QByteArray, QByteArray>> files;
             // Twelve one-byte files; of the limits {1 << 30, 10} below, only the 10 is small
             // enough for them to cross.
             for (int i = 0; i < 12; ++i)
                 files.append({"pkg/file" + QByteArray::number(i), "x"});
             writeStoredZip(a, files);
         },
         {qint64(1) << 30, 10}},
        {"too many bytes, by its own directory",
         [big](const QString &a) {
             // pkg/small is one byte and comes first; pkg/big's 4096 bytes pass the 1000 in the
             // limits below.
             writeStoredZip(a, {{"pkg/small", "s"}, {"pkg/big", big}});
         },
         {1000, 100}},
        {"a parent folder after a good entry",
         [](const QString &a) {
             // The good entry comes first, so it must not remain after ../evil is refused.
             writeStoredZip(a, {{"pkg/good", "g"}, {"../evil", "e"}});
         },
         {}},
        {"a bad checksum",
         [](const QString &a) {
             writeStoredZip(a, {{"pkg/first", "first file"}, {"pkg/second", "second file body"}});
             QByteArray bytes = readFile(a);
             const qsizetype at = bytes.indexOf("second file body");
             ASSERT_GE(at, 0);
             // Changes the fourth character of the second body, "o" to "X", so that entry's stored
             // checksum no longer matches while the first entry stays intact.
             bytes[at + 3] = 'X';
             writeFile(a, bytes);
         },
         {}},
        {"cut short",
         [big](const QString &a) {
             writeStoredZip(a, {{"pkg/first", "first"}, {"pkg/big", big}});
             // Keeping the first 2000 bytes ends the file partway through pkg/big's 4096 stored
             // bytes.
             writeFile(a, readFile(a).left(2000));
         },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString archive = dir.filePath("a.zip");
        c.make(archive);
        QDir().mkpath(dir.filePath("dest"));
        QString error;
        EXPECT_FALSE(ZipArchive::extract(archive, dir.filePath("dest"), &error, c.limits));
        EXPECT_FALSE(error.isEmpty());
        // An empty listing also rules out leftover folders such as dest/pkg.
        EXPECT_EQ(everythingIn(dir.filePath("dest")), QStringList());
    }
}
