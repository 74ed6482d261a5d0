/*
 * Exercises NoteFile's reading, encoding detection, encoding, writing, copying and path helpers
 * against files in a fresh temporary folder, using two small helpers that read a file whole and
 * write raw bytes. Each test writes known bytes, runs read, detect, encode, write, copyVersion or
 * the link and package helpers on them, and then checks the returned structs (ok, exists,
 * encoding, text, created, modified, failure, error) and the bytes left on disk. One rule recurs:
 * whatever encoding detection picks must encode the decoded text back to the exact original bytes.
 * Another is that a write which fails leaves the old file as it was.
 */
#include "documents/notetextreader.h"
#include "library/notefile/notefile.h"
#include "platform/fileattributes.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file and an empty one read
// alike here; tests that must tell them apart use NoteFile::read and its exists flag instead.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE inside a void helper only returns from this helper, so when the open fails a fatal
// failure is recorded but the calling test goes on with its next statement.
void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Each test gets its own temporary folder, which is removed with the fixture; SetUp stops the test
// if the folder could not be made, and path() names a file directly inside it.
class NoteFileTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir dir;
};

} // namespace

// The bytes are not valid UTF-8, so detection must choose another encoding that still yields the
// expected words; writing that text back under the same encoding must give an identical file, and
// created stays false because the file already existed.
TEST_F(NoteFileTest, Latin1NoteRoundTripsByteForByte)
{
    const QByteArray latin1 = "Gr\xFC\xDF"
                              "e aus K\xF6ln, caf\xE9 \xE0 la cr\xE8me.\nZeile 2\n";
    write(path("latin.txt"), latin1);
    const NoteFile::ReadResult read = NoteFile::read(path("latin.txt"));
    ASSERT_TRUE(read.ok);
    EXPECT_NE(read.encoding, "UTF-8");
    EXPECT_TRUE(read.text.startsWith(QStringLiteral("Grüße aus Köln"))) << read.text.toStdString();
    const NoteFile::WriteResult written =
        NoteFile::write(path("latin.txt"), read.text, read.encoding);
    ASSERT_TRUE(written.ok) << written.error.toStdString();
    EXPECT_FALSE(written.created);
    EXPECT_EQ(contents(path("latin.txt")), latin1);
}

// Each case gives the input bytes, whether detection should choose UTF-8, and how the decoded text
// should begin, spelled in UTF-8 whatever encoding the input uses.
TEST_F(NoteFileTest, DetectionTable)
{
    struct Case
    {
        QByteArray bytes;
        bool utf8;
        const char *startsWith;
    };
    // The NUL row names its length, 10, because the plain char pointer constructor would stop at
    // the NUL; an empty input counts as UTF-8 and must encode back to nothing.
    const Case cases[] = {
        {"plain ascii", true, "plain"},
        {"", true, ""},
        {"\xEF\xBB\xBFwith bom", true, "\xEF\xBB\xBFwith"},
        {"caf\xC3\xA9", true, "caf\xC3\xA9"},
        {"caf\xE9 cr\xE8me br\xFBl\xE9"
         "e",
         false, "caf\xC3\xA9"},
        {QByteArray("nul\0inside", 10), true, "nul"},
        {"\x81\x8D\x8F", false, ""},
    };
    for (const Case &c : cases) {
        // detect returns the encoding name and the decoded text as a pair, unpacked here by
        // structured binding.
        auto [encoding, text] = NoteFile::detect(c.bytes);
        EXPECT_EQ(encoding == "UTF-8", c.utf8) << c.bytes.toHex().constData();
        // The byte order mark stays in the text, so that it is written back.
        const QString start = c.bytes.startsWith("\xEF\xBB\xBF")
                                  ? QChar(0xFEFF) + QString::fromUtf8(c.startsWith + 3)
                                  : QString::fromUtf8(c.startsWith);
        // For the mark row, the expected start is U+FEFF followed by the UTF-8 rest after the
        // three mark bytes; an empty startsWith matches any text, so the last row checks only the
        // encoding choice and the round trip.
        EXPECT_TRUE(text.startsWith(start)) << c.bytes.toHex().constData();
        // Whatever was chosen writes the same bytes back.
        EXPECT_EQ(NoteFile::encode(text, encoding).value_or("<failed>"), c.bytes)
            << encoding.constData();
    }
}

// encode signals failure with an empty optional and fills the error text; write must then fail
// without touching the file, for characters ISO-8859-1 has no byte for.
TEST_F(NoteFileTest, CharactersTheEncodingCannotHoldFailTheWrite)
{
    write(path("latin.txt"), "caf\xE9");
    QString error;
    EXPECT_FALSE(NoteFile::encode(QStringLiteral("caf\u00E9 \u20AC"), "ISO-8859-1", &error));
    EXPECT_FALSE(error.isEmpty());
    const NoteFile::WriteResult written =
        NoteFile::write(path("latin.txt"), QStringLiteral("caf\u00E9 \U0001F600"), "ISO-8859-1");
    EXPECT_FALSE(written.ok);
    EXPECT_FALSE(written.error.isEmpty());
    // The four original bytes are still on disk, so a refused encoding neither truncates the note
    // nor leaves it half written.
    EXPECT_EQ(contents(path("latin.txt")), QByteArray("caf\xE9"));
    // A lone surrogate cannot be written as UTF-8 either.
    EXPECT_FALSE(NoteFile::encode(QString(QChar(0xD800)), "UTF-8"));
}

// write creates the missing parent folders deep/er, encodes as UTF-8, reports created, and returns
// a modification time equal to the one the file system shows afterwards.
TEST_F(NoteFileTest, NewNotesAreUtf8InANewFolder)
{
    const QString target = dir.filePath("deep/er/New.txt");
    const NoteFile::WriteResult written =
        NoteFile::write(target, QStringLiteral("Ünïcødé ✓"), "UTF-8");
    ASSERT_TRUE(written.ok) << written.error.toStdString();
    EXPECT_TRUE(written.created);
    EXPECT_EQ(contents(target), QStringLiteral("Ünïcødé ✓").toUtf8());
    EXPECT_EQ(written.modified, QFileInfo(target).lastModified());
}

// A save must keep extended user attributes (a probe and the colour label), keep the permission
// bits, and still move the modification time forward; the attribute checks need a file system that
// stores user attributes, hence the skip.
TEST_F(NoteFileTest, SaveKeepsAttributesAndModeAndMovesTheModificationDate)
{
    const QString note = path("kept.txt");
    write(note, "old");
    if (!TestSupport::keepsUserAttributes(QFileInfo(note).absolutePath()))
        GTEST_SKIP() << "no user attributes on this file system";
    ASSERT_EQ(FileAttributes::write(note, "probe", "1"), FileAttributes::Status::Ok);
    ASSERT_EQ(FileAttributes::write(note, "com.quendra.metadata:ColorLabel", "6"),
              FileAttributes::Status::Ok);
    ASSERT_TRUE(
        QFile::setPermissions(note, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    // The file is backdated 30 days, so requiring written.modified to be more than 29 days after
    // that shows the save set a new time instead of keeping the old one.
    const QDateTime past = QDateTime::currentDateTime().addDays(-30);
    {
        QFile file(note);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(past, QFileDevice::FileModificationTime));
    }

    const NoteFile::WriteResult written = NoteFile::write(note, "new", "UTF-8");
    ASSERT_TRUE(written.ok);
    EXPECT_EQ(contents(note), "new");
    EXPECT_EQ(FileAttributes::read(note, "probe").value_or("-"), "1");
    EXPECT_EQ(FileAttributes::read(note, "com.quendra.metadata:ColorLabel").value_or("-"), "6");
    // The mask 0x7077 keeps Qt's owner, group and other permission bits and drops the user bits
    // (0x0700), which describe whoever runs the test rather than the file's mode.
    EXPECT_EQ(QFile::permissions(note) & 0x7077, // owner, group, other
              (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    EXPECT_GT(written.modified, past.addDays(29));
    EXPECT_EQ(written.modified, QFileInfo(note).lastModified());
}

// Writing through a link must change the file it points to and leave the link in place, not
// replace it with a regular file.
TEST_F(NoteFileTest, SymbolicLinkStaysALink)
{
    write(path("real.txt"), "old");
    ASSERT_TRUE(QFile::link(path("real.txt"), path("link.txt")));
    ASSERT_TRUE(NoteFile::write(path("link.txt"), "new", "UTF-8").ok);
    EXPECT_TRUE(QFileInfo(path("link.txt")).isSymLink());
    EXPECT_EQ(contents(path("real.txt")), "new");
}

// A missing file is not an error: read succeeds with exists false and empty text.
TEST_F(NoteFileTest, MissingFileReadsEmpty)
{
    const NoteFile::ReadResult read = NoteFile::read(path("nothing.txt"));
    EXPECT_TRUE(read.ok);
    EXPECT_FALSE(read.exists);
    EXPECT_TRUE(read.text.isEmpty());
}

// pathForTitle joins folder, title and extension, expanding a leading tilde to the home folder;
// textFileInPackage gives a null string while the package holds no text file, and among the three
// candidates here it picks text.txt.
TEST_F(NoteFileTest, PathsAndPackages)
{
    EXPECT_EQ(NoteFile::pathForTitle("/n/", "Idea", "txt"), "/n/Idea.txt");
    EXPECT_EQ(NoteFile::pathForTitle("~/n/", "Idea", "md"), QDir::homePath() + "/n/Idea.md");
    ASSERT_TRUE(QDir(dir.path()).mkpath("P.textbundle/assets"));
    EXPECT_TRUE(NoteFile::textFileInPackage(path("P.textbundle")).isNull());
    write(path("P.textbundle/text.markdown"), "a");
    write(path("P.textbundle/text.txt"), "b");
    write(path("P.textbundle/textual.md"), "c");
    EXPECT_EQ(NoteFile::textFileInPackage(path("P.textbundle")), path("P.textbundle/text.txt"));
}

// A dangling link and a two-link loop both count as broken: writing through either fails with
// Failure::Link and leaves it a link, and reading it fails too.
TEST_F(NoteFileTest, WritingThroughALinkNeverCreatesOrReplacesAnythingElse)
{
    QDir().mkpath(path("outside"));
    ASSERT_TRUE(QFile::link(path("outside/newdir/x.txt"), path("dangling.txt")));
    ASSERT_TRUE(QFile::link(path("loop2.txt"), path("loop1.txt")));
    ASSERT_TRUE(QFile::link(path("loop1.txt"), path("loop2.txt")));
    for (const char *name : {"dangling.txt", "loop1.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(NoteFile::isBrokenLink(path(name)));
        const NoteFile::WriteResult written = NoteFile::write(path(name), "typed", "UTF-8");
        EXPECT_FALSE(written.ok);
        EXPECT_EQ(written.failure, NoteFile::Failure::Link);
        EXPECT_TRUE(QFileInfo(path(name)).isSymLink());
        EXPECT_FALSE(NoteFile::read(path(name)).ok);
    }
    // Unlike a new note, which gets its parent folders made, the dangling link's target folder
    // must not be created by the refused write.
    EXPECT_FALSE(QFileInfo::exists(path("outside/newdir")));
    write(path("real.txt"), "r");
    EXPECT_FALSE(NoteFile::isBrokenLink(path("real.txt")));
}

// Empty input, Latin-1, UTF-8 with its mark and UTF-16 with its mark are text; an embedded NUL or
// control bytes in every candidate encoding are not, while a trailing 0x1A and one control byte
// after 200 letters are still text.
TEST_F(NoteFileTest, WhatCountsAsText)
{
    struct Case
    {
        QByteArray bytes;
        bool notText;
    };
    const Case cases[] = {
        {"plain", false},
        {"", false},
        {"cr\xE8me br\xFBl\xE9"
         "e",
         false},
        {"\xEF\xBB\xBFwith bom", false},
        {QByteArray("\xFF\xFEh\0i\0", 6), false}, // UTF-16 with its mark
        {QByteArray("nul\0inside", 10), true},
        {"\x81\x8D\x8F\x90\x9D", true}, // control characters in every candidate
        {"old file\r\n\x1A", false},    // the end-of-file mark of old editors
        {QByteArray(200, 'a') + "\x01", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NoteFile::isNotText(c.bytes), c.notText) << c.bytes.toHex().constData();
}

// Short Latin-1 samples can decode validly under a Central European encoding too; the chosen
// decoding must not produce U+010D, and whichever encoding is chosen must encode the text back to
// the same bytes.
TEST_F(NoteFileTest, ShortWesternTextsAreNotTakenForCentralEuropean)
{
    for (const QByteArray &bytes : {QByteArray("cr\xE8me"),
                                    QByteArray("caf\xE9 cr\xE8me br\xFBl\xE9"
                                               "e"),
                                    QByteArray("Gr\xFC\xDF"
                                               "e aus K\xF6ln, caf\xE9 \xE0 la cr\xE8me.\n")}) {
        const auto [encoding, text] = NoteFile::detect(bytes);
        EXPECT_FALSE(text.contains(QChar(0x010D))) << encoding.constData(); // č
        EXPECT_EQ(NoteFile::encode(text, encoding).value_or("<failed>"), bytes);
    }
}

// Each sample is loaded both by NoteFile::read and by NoteTextReader::readTextFile, and both must
// return the same text and encoding for the Latin-1, single-byte and UTF-8 samples alike.
TEST_F(NoteFileTest, ExportReadsANoteAsLoadingDoes)
{
    // Short Western texts tie between encodings; both readers must fall back alike.
    const QList<QByteArray> notes = {QByteArray("cr\xE8me"),
                                     QByteArray("caf\xE9 cr\xE8me br\xFBl\xE9"
                                                "e"),
                                     QByteArray("\x93quoted\x94 \x96 na\xEFve"),
                                     QString::fromUtf8("Grüße – “ok”").toUtf8(),
                                     QByteArray("Gr\xFC\xDF"
                                                "e aus K\xF6ln, caf\xE9 \xE0 la cr\xE8me.\n")};
    for (const QByteArray &bytes : notes) {
        write(path("note.txt"), bytes);
        const NoteFile::ReadResult loaded = NoteFile::read(path("note.txt"));
        const NoteTextReader::Result exported = NoteTextReader::readTextFile(path("note.txt"));
        ASSERT_TRUE(loaded.ok && exported.ok) << bytes.toHex().constData();
        EXPECT_EQ(exported.text, loaded.text) << bytes.toHex().constData();
        EXPECT_EQ(exported.encoding, loaded.encoding) << bytes.toHex().constData();
        EXPECT_FALSE(loaded.text.contains(QChar(0x010D))) << loaded.encoding.constData(); // č
    }
}

// A version of a note kept beside it is a copy of its own: of the file a link leads
// to, never a second link; and a copy that fails says why, in the system's words.
TEST_F(NoteFileTest, AVersionIsCopiedAsItsOwnFileAndAFailureSaysWhy)
{
    // Note.txt is a link to elsewhere.txt; copying it must make Copy.txt a regular file holding
    // the target's contents, and later changes to the target must not reach the copy.
    const QString target = dir.filePath("elsewhere.txt");
    TestSupport::writeFile(target, "theirs");
    ASSERT_TRUE(QFile::link(target, dir.filePath("Note.txt")));
    QString error;
    ASSERT_TRUE(NoteFile::copyVersion(dir.filePath("Note.txt"), dir.filePath("Copy.txt"), &error))
        << error.toStdString();
    EXPECT_FALSE(QFileInfo(dir.filePath("Copy.txt")).isSymLink());
    TestSupport::writeFile(target, "mine");
    EXPECT_EQ(TestSupport::readFile(dir.filePath("Copy.txt")), "theirs");

    // The destination folder does not exist, so the copy fails and the error must contain the
    // system's ENOENT message as strerror gives it, decoded from the local encoding.
    EXPECT_FALSE(NoteFile::copyVersion(target, dir.filePath("missing/Copy.txt"), &error));
    EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(ENOENT))))
        << error.toStdString();
}
