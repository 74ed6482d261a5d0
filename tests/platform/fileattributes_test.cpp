/*
 * Checks FileAttributes, which reads, writes, lists and removes named extended attributes on a
 * file and reports each outcome as a Status. The fixture creates a small file in a fresh temporary
 * folder and skips the test when that folder's file system keeps no user attributes. rawValue goes
 * around the layer to check the stored name, which the layer puts in the "user." namespace. The
 * tests cover overwrites, empty and binary values, size and name limits, and how a missing
 * attribute differs from a missing file. The procfs test runs without the fixture.
 */
#include "platform/fileattributes.h"
#include "support/testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/xattr.h>

using Status = FileAttributes::Status;

namespace {

class FileAttributesTest : public testing::Test
{
protected:
    // The file gets four bytes of content so a later check can show that attribute writes leave
    // the content alone. The skip check runs on the folder that holds the file, after the file
    // exists.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("note.txt"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("text");
        file.close();
        if (!TestSupport::keepsUserAttributes(QFileInfo(path).absolutePath()))
            GTEST_SKIP() << "the temporary folder's file system takes no user attributes";
    }

    // Read straight from the system, to see what the layer really stored.
    QByteArray rawValue(const char *fullName) const
    {
        // A 256-byte buffer is enough for the short values compared here. getxattr returns -1 both
        // for a missing attribute and for a value longer than the buffer, so either case reads
        // back as an empty array.
        char buffer[256];
        const ssize_t size =
            ::getxattr(QFile::encodeName(path).constData(), fullName, buffer, sizeof buffer);
        // A failed call gives a null QByteArray, which never compares equal to an expected
        // non-empty value.
        return size < 0 ? QByteArray() : QByteArray(buffer, size);
    }

    // QTemporaryDir deletes the folder and note.txt when the fixture is destroyed, so no test sees
    // another test's attributes.
    QTemporaryDir dir;
    QString path;
};

} // namespace

TEST_F(FileAttributesTest, RoundTripKeepsTheOtherAttributes)
{
    const QString cursor = QStringLiteral("com.quendra.metadata:DocumentCursorPosition");
    ASSERT_EQ(FileAttributes::write(path, QStringLiteral("other"), "keep me"), Status::Ok);
    ASSERT_EQ(FileAttributes::write(path, cursor, "1234"), Status::Ok);

    // The status starts as Failed, so reading Ok afterwards proves that read set it.
    Status status = Status::Failed;
    EXPECT_EQ(FileAttributes::read(path, cursor, &status), QByteArray("1234"));
    EXPECT_EQ(status, Status::Ok);
    EXPECT_EQ(FileAttributes::read(path, QStringLiteral("other")), QByteArray("keep me"));
    // Stored in the user namespace under the caller's name.
    EXPECT_EQ(rawValue("user.com.quendra.metadata:DocumentCursorPosition"), "1234");
    // The expected list holds the names without the "user." prefix and puts cursor first, even
    // though "other" was written first. The order of list is therefore not the order of writing.
    EXPECT_EQ(FileAttributes::list(path, &status), QStringList({cursor, QStringLiteral("other")}));
    EXPECT_EQ(status, Status::Ok);

    // The file's content is not touched.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "text");
}

// The shorter second value must replace the longer first one completely. Reading "2" shows that no
// bytes of "a long first value" are left behind.
TEST_F(FileAttributesTest, OverwriteReplacesOnlyThatValue)
{
    ASSERT_EQ(FileAttributes::write(path, QStringLiteral("a"), "a long first value"), Status::Ok);
    ASSERT_EQ(FileAttributes::write(path, QStringLiteral("b"), "b"), Status::Ok);
    ASSERT_EQ(FileAttributes::write(path, QStringLiteral("a"), "2"), Status::Ok);
    EXPECT_EQ(FileAttributes::read(path, QStringLiteral("a")), QByteArray("2"));
    EXPECT_EQ(FileAttributes::read(path, QStringLiteral("b")), QByteArray("b"));
    // A count of two shows that the overwrite did not add a second entry named "a".
    EXPECT_EQ(FileAttributes::list(path).size(), 2);
}

// An empty value gives an engaged optional that holds an empty array. A missing attribute gives
// std::nullopt, so callers can tell the two apart.
TEST_F(FileAttributesTest, EmptyValueIsPresentNotAbsent)
{
    ASSERT_EQ(FileAttributes::write(path, QStringLiteral("empty"), QByteArray()), Status::Ok);
    const std::optional<QByteArray> value = FileAttributes::read(path, QStringLiteral("empty"));
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(value->isEmpty());
}

TEST_F(FileAttributesTest, RemoveTakesOneAttributeAway)
{
    ASSERT_EQ(FileAttributes::write(path, QStringLiteral("gone"), "x"), Status::Ok);
    ASSERT_EQ(FileAttributes::write(path, QStringLiteral("stays"), "y"), Status::Ok);
    EXPECT_EQ(FileAttributes::remove(path, QStringLiteral("gone")), Status::Ok);
    EXPECT_FALSE(FileAttributes::read(path, QStringLiteral("gone")).has_value());
    EXPECT_EQ(FileAttributes::list(path), QStringList{QStringLiteral("stays")});
    // Removing again reports NoSuchAttribute rather than Ok, so remove does not ignore an absent
    // attribute.
    EXPECT_EQ(FileAttributes::remove(path, QStringLiteral("gone")), Status::NoSuchAttribute);
}

TEST_F(FileAttributesTest, MissingAttributeAndMissingFileAreToldApart)
{
    // The status starts as Ok, so NoSuchAttribute afterwards shows that read replaced it.
    Status status = Status::Ok;
    EXPECT_FALSE(FileAttributes::read(path, QStringLiteral("never set"), &status).has_value());
    EXPECT_EQ(status, Status::NoSuchAttribute);
    // A file with no attributes lists as empty with Ok, so an empty list alone does not signal an
    // error; callers must check the status.
    EXPECT_TRUE(FileAttributes::list(path, &status).isEmpty());
    EXPECT_EQ(status, Status::Ok);

    const QString missing = dir.filePath(QStringLiteral("missing.txt"));
    // This path runs through a regular file, so the system reports not-a-directory here. The layer
    // still maps it to NoSuchFile, the same as a missing file.
    const QString underAFile = path + QStringLiteral("/child");
    for (const QString &file : {missing, underAFile}) {
        // Tags any failure with the path being tried, since both paths run the same checks.
        SCOPED_TRACE(file.toStdString());
        EXPECT_FALSE(FileAttributes::read(file, QStringLiteral("a"), &status).has_value());
        EXPECT_EQ(status, Status::NoSuchFile);
        EXPECT_EQ(FileAttributes::write(file, QStringLiteral("a"), "1"), Status::NoSuchFile);
        EXPECT_EQ(FileAttributes::remove(file, QStringLiteral("a")), Status::NoSuchFile);
        EXPECT_TRUE(FileAttributes::list(file, &status).isEmpty());
        EXPECT_EQ(status, Status::NoSuchFile);
    }
    EXPECT_FALSE(QFileInfo::exists(missing)); // a write never creates the file
}

TEST_F(FileAttributesTest, LargeAndBinaryValues)
{
    // Every byte value, NULs included; 3000 bytes still fit what ext4 keeps per attribute.
    QByteArray binary(3000, Qt::Uninitialized);
    // i % 256 cycles through 0 to 255, and 3000 bytes is more than eleven full cycles, so every
    // byte value appears.
    for (qsizetype i = 0; i < binary.size(); ++i)
        binary[i] = char(i % 256);
    ASSERT_EQ(FileAttributes::write(path, QStringLiteral("binary"), binary), Status::Ok);
    EXPECT_EQ(FileAttributes::read(path, QStringLiteral("binary")), binary);

    // Beyond the kernel's limit for any file system: refused, old value kept.
    const QByteArray huge(64 * 1024 + 1, 'x');
    EXPECT_EQ(FileAttributes::write(path, QStringLiteral("binary"), huge), Status::TooLarge);
    // The old 3000-byte value survives the refused write, so a TooLarge write changes nothing.
    EXPECT_EQ(FileAttributes::read(path, QStringLiteral("binary")), binary);
}

TEST_F(FileAttributesTest, InvalidNamesAreRefused)
{
    // An empty name, a name with an embedded NUL, and a name one byte too long are all refused
    // before anything is stored.
    const QString names[] = {QString(), QString(QStringLiteral("a")) + QChar(0) + "b",
                             QString(251, QLatin1Char('n'))}; // 256 with "user."
    for (const QString &name : names) {
        Status status = Status::Ok;
        EXPECT_EQ(FileAttributes::write(path, name, "1"), Status::InvalidName);
        EXPECT_FALSE(FileAttributes::read(path, name, &status).has_value());
        EXPECT_EQ(status, Status::InvalidName);
        EXPECT_EQ(FileAttributes::remove(path, name), Status::InvalidName);
    }
    // An empty list shows that the NUL name was not cut short to "a" and stored.
    EXPECT_TRUE(FileAttributes::list(path).isEmpty()); // nothing was stored, not even "a"

    // 250 characters plus the five of "user." makes 255, the longest name accepted and one byte
    // below the refused case.
    const QString longest(250, QLatin1Char('n'));
    EXPECT_EQ(FileAttributes::write(path, longest, "1"), Status::Ok);
}

// The non-ASCII name must come back from list as the same QString. This shows that names are
// encoded on write and decoded on list in a consistent way.
TEST_F(FileAttributesTest, NonAsciiNamesRoundTrip)
{
    const QString name = QStringLiteral("Notiz-Größe");
    ASSERT_EQ(FileAttributes::write(path, name, "9"), Status::Ok);
    EXPECT_EQ(FileAttributes::list(path), QStringList{name});
    EXPECT_EQ(FileAttributes::read(path, name), QByteArray("9"));
}

// This test does not use the fixture, whose skip check would skip it. write must report exactly
// NotSupported, while read and remove only need to report some status other than Ok.
TEST(FileAttributes, FileSystemWithoutAttributesReportsNotSupported)
{
    // procfs takes no user attributes.
    const QString path = QStringLiteral("/proc/self/status");
    if (!QFileInfo::exists(path))
        GTEST_SKIP() << "no /proc here";
    EXPECT_EQ(FileAttributes::write(path, QStringLiteral("a"), "1"), Status::NotSupported);
    Status status = Status::Ok;
    EXPECT_FALSE(FileAttributes::read(path, QStringLiteral("a"), &status).has_value());
    EXPECT_NE(status, Status::Ok);
    EXPECT_NE(FileAttributes::remove(path, QStringLiteral("a")), Status::Ok);
}
