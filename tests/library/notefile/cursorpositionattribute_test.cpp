/*
 * Tests how CursorPositionAttribute keeps a note's caret in an extended attribute. The value is
 * saved as decimal digits, read back leniently and clamped into int range, and written without
 * touching the note's text, modification time or other attributes. The fixture writes a small note
 * in a temporary folder and skips every test when that file system keeps no user attributes. Raw
 * values are read with getxattr and written through FileAttributes, so the stored format is
 * checked apart from the code under test.
 */
#include "library/notefile/cursorpositionattribute.h"

#include "platform/fileattributes.h"
#include "support/testsupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/xattr.h>

namespace {
class CursorPositionAttributeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("note.txt"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the note's text");
        file.close();
        if (!TestSupport::keepsUserAttributes(QFileInfo(path).absolutePath()))
            GTEST_SKIP() << "the temporary folder's file system takes no user attributes";
    }

    // The bytes the system really holds under the Linux name.
    QByteArray stored() const
    {
        // 64 bytes holds every value these tests store; a larger value would make getxattr fail
        // and read as empty.
        char buffer[64];
        const ssize_t size =
            ::getxattr(QFile::encodeName(path).constData(),
                       "user.com.quendra.metadata:DocumentCursorPosition", buffer, sizeof buffer);
        // A missing attribute makes getxattr return −1, which gives an empty array.
        return size < 0 ? QByteArray() : QByteArray(buffer, size);
    }
    void store(const QByteArray &value)
    {
        ASSERT_EQ(FileAttributes::write(
                      path, CursorPositionAttribute::DocumentCursorPositionAttribute, value),
                  FileAttributes::Status::Ok);
    }

    QTemporaryDir dir;
    QString path;
};
} // namespace

TEST_F(CursorPositionAttributeTest, SavesTheIndexAsDigitsAndReadsItBack)
{
    struct Case
    {
        qint64 index;
        QByteArray bytes;
        int readBack;
    };
    // Negative positions are stored as written but read back as 0, and values above the int
    // maximum read back as 2147483647.
    const Case cases[] = {
        {1234, "1234", 1234},
        {0, "0", 0},
        {1, "1", 1},
        {-5, "-5", 0},
        {2147483647, "2147483647", 2147483647},
        {99999999999, "99999999999", 2147483647},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(CursorPositionAttribute::saveCursorPosition(c.index, path));
        EXPECT_EQ(stored(), c.bytes) << c.index;
        EXPECT_EQ(CursorPositionAttribute::getCursorPositionForDocument(path), c.readBack)
            << c.index;
    }
}

TEST_F(CursorPositionAttributeTest, ReadsWhatOthersStoredLeniently)
{
    struct Case
    {
        QByteArray bytes;
        int position;
    };
    // Leading spaces, a plus sign, trailing text and leading zeros are accepted. A value not
    // starting with a number, an empty value, a negative value and bytes that are not UTF-8 all
    // read as 0.
    const Case cases[] = {
        {"  42", 42}, {"+42", 42}, {"42 and more", 42}, {"0042", 42},    {"x42", 0},
        {"", 0},      {"-0", 0},   {"-99999999999", 0}, {"\xff\xfe", 0}, // not UTF-8
    };
    for (const Case &c : cases) {
        store(c.bytes);
        EXPECT_EQ(CursorPositionAttribute::getCursorPositionForDocument(path), c.position)
            << c.bytes.data();
    }
}

TEST_F(CursorPositionAttributeTest, MissingAttributeFileOrPathReadAsZero)
{
    // The fresh note has no caret attribute yet, which reads as 0, just like a missing file or an
    // empty path.
    EXPECT_EQ(CursorPositionAttribute::getCursorPositionForDocument(path), 0);
    EXPECT_EQ(CursorPositionAttribute::getCursorPositionForDocument(dir.filePath("gone.txt")), 0);
    EXPECT_EQ(CursorPositionAttribute::getCursorPositionForDocument(QString()), 0);
}

TEST_F(CursorPositionAttributeTest, NullPathIsRefusedAndAMissingFileIsNotCreated)
{
    // An empty path is refused, but a path to a missing file reports success without creating the
    // file.
    EXPECT_FALSE(CursorPositionAttribute::saveCursorPosition(5, QString()));
    const QString missing = dir.filePath("gone.txt");
    EXPECT_TRUE(CursorPositionAttribute::saveCursorPosition(5, missing));
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(CursorPositionAttributeTest, SavingAgainReplacesOnlyTheCursorAttribute)
{
    ASSERT_EQ(FileAttributes::write(path, "com.example.tag", "keep me"),
              FileAttributes::Status::Ok);
    // The modification time is set a week back so that any write to the note's contents would show
    // as a changed time.
    const QDateTime lastWeek = QDateTime::currentDateTime().addDays(-7);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(lastWeek, QFileDevice::FileModificationTime));
    }
    const QDateTime modified = QFileInfo(path).lastModified();

    EXPECT_TRUE(CursorPositionAttribute::saveCursorPosition(10, path));
    EXPECT_TRUE(CursorPositionAttribute::saveCursorPosition(7, path));

    EXPECT_EQ(CursorPositionAttribute::getCursorPositionForDocument(path), 7);
    // The listing gives names without the user. prefix, and the second save replaced the first
    // value rather than adding an entry.
    EXPECT_EQ(FileAttributes::list(path),
              (QStringList{"com.example.tag", "com.quendra.metadata:DocumentCursorPosition"}));
    EXPECT_EQ(FileAttributes::read(path, "com.example.tag"), QByteArray("keep me"));
    EXPECT_EQ(QFileInfo(path).lastModified(), modified);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("the note's text"));
}
