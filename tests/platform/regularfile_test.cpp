#include "platform/regularfile.h"
#include "support/folderswapper.h"
#include "support/nonregularfiles.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each test runs twice: with the kernel's one-call resolution beneath the folder
// (where there is one) and with the walk step by step that stands in for it.
class RegularFileBeneathTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        RegularFile::setStepwiseOpenForTesting(GetParam());
        ASSERT_TRUE(notebook.isValid());
        ASSERT_TRUE(outside.isValid());
    }
    void TearDown() override { RegularFile::setStepwiseOpenForTesting(false); }

    QString inNotebook(const QString &relative) const
    {
        return notebook.path() + QLatin1Char('/') + relative;
    }

    QTemporaryDir notebook;
    QTemporaryDir outside;
};

TEST_P(RegularFileBeneathTest, ReadsOnlyRegularFilesReachedThroughNoLink)
{
    TestSupport::writeFile(inNotebook(QStringLiteral("Note/pic.png")), "inside");
    TestSupport::writeFile(outside.filePath(QStringLiteral("secret")), "outside");
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("secret")),
                            inNotebook(QStringLiteral("Note/link.png"))));
    ASSERT_TRUE(QFile::link(outside.path(), inNotebook(QStringLiteral("Linked"))));
    ASSERT_TRUE(
        QFile::link(inNotebook(QStringLiteral("Note")), inNotebook(QStringLiteral("Same"))));
    ASSERT_EQ(::link(QFile::encodeName(outside.filePath(QStringLiteral("secret"))).constData(),
                     QFile::encodeName(inNotebook(QStringLiteral("Note/hard.png"))).constData()),
              0);
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(inNotebook(QStringLiteral("Note/pipe.png"))).constData(), 0600),
        0);

    const RegularFile::Contents read =
        RegularFile::readBeneath(notebook.path(), QStringLiteral("Note/pic.png"), 100);
    EXPECT_TRUE(read.ok && read.complete) << read.error.toStdString();
    EXPECT_EQ(read.bytes, QByteArray("inside"));
    // A folder given by a link is followed: it is where the notebook is.
    const QString linkToNotebook = outside.filePath(QStringLiteral("notebook"));
    ASSERT_TRUE(QFile::link(notebook.path(), linkToNotebook));
    EXPECT_EQ(RegularFile::readBeneath(linkToNotebook, QStringLiteral("Note/pic.png"), 100).bytes,
              QByteArray("inside"));

    for (const char *refused : {"Note/link.png", "Linked/secret", "Same/pic.png", "Note/hard.png",
                                "Note/pipe.png", "Note", "Note/missing.png", "Note/../Note/pic.png",
                                "./Note/pic.png", "/etc/hostname", "", "../x"}) {
        QString error;
        const int fd =
            RegularFile::openBeneath(notebook.path(), QString::fromLatin1(refused), &error);
        EXPECT_EQ(fd, -1) << refused;
        EXPECT_FALSE(error.isEmpty()) << refused;
        if (fd >= 0)
            ::close(fd);
        EXPECT_FALSE(
            RegularFile::readBeneath(notebook.path(), QString::fromLatin1(refused), 100).ok)
            << refused;
    }
}

TEST_P(RegularFileBeneathTest, ReadingIsBounded)
{
    // Sparse: 8 GB of zeros that take no room.
    const QString huge = inNotebook(QStringLiteral("huge"));
    TestSupport::writeFile(huge, "x");
    ASSERT_TRUE(QFile::resize(huge, qint64(8) * 1024 * 1024 * 1024));
    const RegularFile::Contents read =
        RegularFile::readBeneath(notebook.path(), QStringLiteral("huge"), 1024 * 1024);
    EXPECT_TRUE(read.ok);
    EXPECT_FALSE(read.complete);
    EXPECT_EQ(read.bytes.size(), 1024 * 1024);
}

// The note's folder is swapped for a link out of the notebook and back, again and
// again, while it is read from: no read ever returns the outside file.
TEST_P(RegularFileBeneathTest, AFolderSwappedForALinkLeadsNowhereOutside)
{
    TestSupport::writeFile(inNotebook(QStringLiteral("Note/pic.png")), "inside");
    TestSupport::writeFile(outside.filePath(QStringLiteral("pic.png")), "outside");
    ASSERT_TRUE(QFile::link(outside.path(), inNotebook(QStringLiteral("Swap"))));

    int inside = 0;
    int leaked = 0;
    {
        TestSupport::FolderSwapper swapper(inNotebook(QStringLiteral("Note")),
                                           inNotebook(QStringLiteral("Swap")));
        for (int i = 0; i < 3000 || swapper.swaps() < 100; ++i) {
            const RegularFile::Contents read =
                RegularFile::readBeneath(notebook.path(), QStringLiteral("Note/pic.png"), 100);
            inside += read.bytes == "inside";
            leaked += read.bytes == "outside";
            ASSERT_LT(i, 1000000) << "the folder was never swapped";
        }
    }
    EXPECT_EQ(leaked, 0);
    EXPECT_GT(inside, 0);
}

INSTANTIATE_TEST_SUITE_P(Walks, RegularFileBeneathTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("Stepwise") : std::string("AtOnce");
                         });

// Reading a file whole, or opening it for a reader that wants a descriptor: a FIFO
// is refused without waiting for a writer, a device and a folder are refused, a file
// longer than the bound is refused (whatever size it reports) with a message that
// names the bound, and a plain file reads in full.
TEST(RegularFileWhole, RefusesWhatIsNoPlainFileOfAtMostTheBound)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.txt");
    TestSupport::writeFile(plain, "text");
    const QString fifo = dir.filePath("pipe.txt");
    ASSERT_TRUE(TestSupport::makeFifo(fifo));
    const QString huge = dir.filePath("huge.txt");
    ASSERT_TRUE(TestSupport::makeSparseFile(huge, qint64(8) << 30));
    const QString zero = dir.filePath("zero.txt");
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    const QString pages = dir.filePath("pages.txt");
    ASSERT_TRUE(QFile::link("/proc/self/pagemap", pages));

    const struct
    {
        QString path;
        const char *error; // nullptr: read
    } cases[] = {{plain, nullptr},
                 {fifo, "not a regular file"},
                 {zero, "not a regular file"},
                 {dir.path(), "not a regular file"},
                 {huge, "larger than 64 MiB"},
                 {pages, "larger than 64 MiB"},
                 {dir.filePath("gone.txt"), "No such file"}};
    for (const auto &test : cases) {
        SCOPED_TRACE(test.path.toStdString());
        RegularFile::Contents whole;
        bool blocked = true;
        EXPECT_TRUE(TestSupport::fitsInMemory(qint64(2) << 30, [&] {
            blocked =
                TestSupport::blocksOnFifo(fifo, [&] { whole = RegularFile::readWhole(test.path); });
        }));
        EXPECT_FALSE(blocked);
        EXPECT_EQ(whole.ok, test.error == nullptr);
        if (test.error) {
            EXPECT_TRUE(whole.error.contains(test.error)) << whole.error.toStdString();
            EXPECT_TRUE(whole.bytes.isEmpty());
        } else {
            EXPECT_TRUE(whole.complete);
            EXPECT_EQ(whole.bytes, "text");
        }
    }

    // A descriptor: the same refusals (the size as the file reports it).
    QString error;
    bool missing = false;
    int fd = -1;
    EXPECT_FALSE(
        TestSupport::blocksOnFifo(fifo, [&] { fd = RegularFile::open(fifo, -1, &error); }));
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(RegularFile::open(huge, 1024, &error), -1);
    EXPECT_TRUE(error.contains("larger than 1024 bytes")) << error.toStdString();
    EXPECT_EQ(RegularFile::open(dir.filePath("gone.txt"), -1, &error, &missing), -1);
    EXPECT_TRUE(missing);
    fd = RegularFile::open(plain, 4, &error, &missing);
    ASSERT_GE(fd, 0) << error.toStdString();
    EXPECT_FALSE(missing);
    // Opened again through the descriptor, the file is the one that was checked even
    // once a FIFO has taken its name.
    ASSERT_TRUE(QFile::remove(plain));
    ASSERT_TRUE(TestSupport::makeFifo(plain));
    QFile again(RegularFile::pathOfOpened(fd));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), "text");
    ::close(fd);
}

TEST(RegularFileRelativeInside, NamesInsideTheFolderAsWritten)
{
    QTemporaryDir notebook;
    ASSERT_TRUE(notebook.isValid());
    const QString root = notebook.path();
    EXPECT_EQ(RegularFile::relativeInside(root, root + QStringLiteral("/a/b.csv")),
              QStringLiteral("a/b.csv"));
    EXPECT_EQ(RegularFile::relativeInside(root, root + QStringLiteral("/a/../b.csv")),
              QStringLiteral("b.csv"));
    EXPECT_TRUE(RegularFile::relativeInside(root, root + QStringLiteral("/../b.csv")).isNull());
    EXPECT_TRUE(RegularFile::relativeInside(root, root).isNull());
    EXPECT_TRUE(RegularFile::relativeInside(root, root + QStringLiteral("x/b.csv")).isNull());
    EXPECT_TRUE(RegularFile::relativeInside(root, QStringLiteral("/etc/passwd")).isNull());
    EXPECT_TRUE(RegularFile::relativeInside(QString(), QStringLiteral("/etc/passwd")).isNull());
}

} // namespace
