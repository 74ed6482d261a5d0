/*
 * Checks EpubZipWriter::writeBook, which packs a book folder into one archive. A folder without a
 * mimetype file gives an error text and neither the archive nor a partial file. Otherwise every
 * file unpacks unchanged through ZipArchive, while .DS_Store and the listed exclusions stay out.
 */
#include "documents/epubzipwriter.h"

#include "platform/ziparchive.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "support/testsupport.h"

#include <gtest/gtest.h>

using TestSupport::readFile;
using TestSupport::writeFile;

TEST(EpubZipWriter, FolderWithoutMimetypeGivesNoArchive)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("book/a.html"), "<p/>");
    QString error;
    EXPECT_FALSE(
        EpubZipWriter::writeBook(dir.filePath("book"), dir.filePath("out.zip"), {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("out.zip")));
    EXPECT_FALSE(QFile::exists(dir.filePath("out.zip.partial")));
}

TEST(EpubZipWriter, EveryFileComesBackWhateverItsNameOrContent)
{
    QTemporaryDir dir;
    const QString book = dir.filePath("book");
    QByteArray noise(20000, '\0');
    for (char &c : noise)
        c = char(QRandomGenerator::global()->bounded(256)); // does not shrink: stored
    // A non-ASCII name with a blank checks that names come back as written; the empty file checks
    // zero-length entries.
    const QList<std::pair<QString, QByteArray>> files = {
        {"mimetype", "application/epub+zip"},
        {QString::fromUtf8("images/files/gr\xc3\xbc\xc3\x9f\x65 pic.png"), noise},
        {"text.html", QByteArray(30000, 'a')},
        {"empty.css", ""},
    };
    for (const auto &[name, bytes] : files)
        writeFile(book + "/" + name, bytes);
    writeFile(book + "/.DS_Store", "finder");
    writeFile(book + "/skip.zip", "excluded");

    QString error;
    ASSERT_TRUE(EpubZipWriter::writeBook(book, dir.filePath("out.zip"), {"skip.zip"}, &error))
        << error.toStdString();

    QTemporaryDir unpacked;
    ASSERT_TRUE(ZipArchive::extract(dir.filePath("out.zip"), unpacked.path(), &error))
        << error.toStdString();
    for (const auto &[name, bytes] : files)
        EXPECT_EQ(readFile(unpacked.filePath(name)), bytes) << name.toStdString();
    EXPECT_FALSE(QFile::exists(unpacked.filePath(".DS_Store")));
    EXPECT_FALSE(QFile::exists(unpacked.filePath("skip.zip")));
    // The bound allows the stored noise plus a tenth of the repetitive text, so the text must have
    // been compressed and the noise not grown.
    EXPECT_LT(QFile(dir.filePath("out.zip")).size(), 20000 + 30000 / 10);
}
