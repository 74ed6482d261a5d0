// A FIFO or a device where a note or the quick-notes list should be: reading it
// neither blocks nor fills the memory; it simply fails.

#include "library/notefile/diskchangecheck.h"
#include "library/notefile/notefile.h"
#include "library/notelist/noterowbuilder.h"
#include "library/notes/notesession.h"
#include "library/quicknotes/quicknotesfile.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"

#include "support/nonregularfiles.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs `read` on this thread. Should it still be inside after far longer than any
// read of a small file takes, even on loaded cores, a writer opens and closes the
// FIFO at `fifo`, which lets a reader stuck in open() go on (it then reads nothing),
// and the run counts as blocked. Only a blocked read waits that long.
bool blocksOn(const QString &fifo, const std::function<void()> &read)
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool blocked = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (finished.wait_for(lock, std::chrono::milliseconds(TestSupport::patienceMs),
                              [&] { return done; }))
            return;
        blocked = true;
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    });
    read();
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_one();
    watchdog.join();
    return blocked;
}

class NonRegularFilesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + "/nb/";
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    QString makeFifo(const QString &name)
    {
        const QString path = folder + name;
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        return path;
    }

    QTemporaryDir dir;
    QString folder;
    ScriptedAlertPresenter alerts;
};

} // namespace

TEST_F(NonRegularFilesTest, AFifoNamedLikeANoteFailsTheReadWithoutBlocking)
{
    const QString fifo = makeFifo("b.txt");
    NoteFile::ReadResult whole;
    NoteFile::ReadResult beginning;
    EXPECT_FALSE(blocksOn(fifo, [&] { whole = NoteFile::read(fifo); }));
    EXPECT_FALSE(blocksOn(fifo, [&] { beginning = NoteFile::readBeginning(fifo, 1000); }));
    for (const NoteFile::ReadResult *result : {&whole, &beginning}) {
        EXPECT_TRUE(result->exists);
        EXPECT_FALSE(result->ok);
        EXPECT_TRUE(result->error.contains("not a regular file")) << result->error.toStdString();
    }

    // The note list's preview of its text.
    QString preview = QStringLiteral("unset");
    EXPECT_FALSE(blocksOn(fifo, [&] { preview = NoteRowBuilder::previewText(fifo, 40); }));
    EXPECT_TRUE(preview.isEmpty());

    UserDefaults defaults(dir.filePath("defaults.json"));
    NoteSession session(defaults);
    NoteSession::Loaded loaded;
    EXPECT_FALSE(blocksOn(fifo, [&] { loaded = session.load(folder, "b.txt"); }));
    EXPECT_FALSE(loaded.editable);
    EXPECT_TRUE(loaded.text.isEmpty());
}

// Before a save the note's file is looked at and then read, to compare its bytes with
// ours. A FIFO in the file's place is never read; nor is one that takes the place
// between the look and the read (here it swaps places with the file again and again,
// to hit that moment).
TEST_F(NonRegularFilesTest, AFifoInPlaceOfTheNoteNeverHoldsTheCheckBeforeASave)
{
    const QString note = folder + "Note.txt";
    const QByteArray text = "the note as it was saved";
    {
        QFile file(note);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(text), text.size());
    }
    const QString fifo = makeFifo("fifo");
    const QByteArray notePath = QFile::encodeName(note);
    const QByteArray fifoPath = QFile::encodeName(fifo);
    const QByteArray asidePath = QFile::encodeName(folder + "aside");
    const auto swap = [&] {
        if (::renameat2(AT_FDCWD, notePath.constData(), AT_FDCWD, fifoPath.constData(),
                        RENAME_EXCHANGE) == 0 ||
            errno != EINVAL)
            return;
        // A file system without exchange: three renames do the same, less quickly.
        ::rename(notePath.constData(), asidePath.constData());
        ::rename(fifoPath.constData(), notePath.constData());
        ::rename(asidePath.constData(), fifoPath.constData());
    };

    // The FIFO in place: the note counts as having no file.
    {
        DiskChangeCheck check;
        check.remember(note, text);
        swap();
        DiskChangeCheck::Change change = DiskChangeCheck::Change::Modified;
        EXPECT_FALSE(blocksOn(note, [&] { change = check.check(); }));
        EXPECT_EQ(change, DiskChangeCheck::Change::None);
        swap();
    }

    std::atomic<bool> stop = false;
    std::atomic<bool> done = false;
    std::atomic<int> checks = 0;
    std::thread swapper([&] {
        while (!stop)
            swap();
    });
    // At least a second and a half of checks racing the swaps, and at least
    // `enoughChecks` of them however slowly a loaded machine lets them run.
    constexpr int enoughChecks = 200;
    std::thread checker([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        while (!stop && (std::chrono::steady_clock::now() < until || checks < enoughChecks)) {
            DiskChangeCheck check;
            check.remember(note, text);
            check.check();
            ++checks;
        }
        done = true;
    });
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, TestSupport::patienceMs);
    stop = true;
    swapper.join();
    // A check stuck in open() on the FIFO goes on once a writer comes and goes.
    while (!done) {
        for (const QByteArray &path : {notePath, fifoPath}) {
            const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    checker.join();
    EXPECT_TRUE(finished) << "a check waited on the FIFO";
    EXPECT_GE(checks.load(), enoughChecks);
}

TEST_F(NonRegularFilesTest, AFifoInPlaceOfTheQuickNotesListLeavesItUnreadable)
{
    const QString fifo = makeFifo(QString::fromLatin1(QuickNotesFile::fileName));
    QuickNotesFile::Content content;
    EXPECT_FALSE(blocksOn(fifo, [&] { content = QuickNotesFile::read(folder); }));
    // Unreadable, so nothing writes a new list over it either.
    EXPECT_EQ(content.status, QuickNotesFile::Status::Unreadable);
    EXPECT_TRUE(content.records.isEmpty());
    QString error;
    EXPECT_FALSE(blocksOn(fifo, [&] {
        EXPECT_FALSE(QuickNotesFile::update(
                         folder, [](QVariantList &) { return true; }, &error)
                         .has_value());
    }));
    EXPECT_FALSE(error.isEmpty());
}

// /dev/zero reports the size 0 and never ends: no read may follow it to its end.
TEST_F(NonRegularFilesTest, ALinkToAnEndlessDeviceIsNotReadAsANote)
{
    const QString zero = folder + "z.txt";
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    const NoteFile::ReadResult whole = NoteFile::read(zero);
    EXPECT_FALSE(whole.ok);
    EXPECT_TRUE(whole.bytes.isEmpty());

    UserDefaults defaults(dir.filePath("defaults.json"));
    NoteSession session(defaults);
    const NoteSession::Loaded loaded = session.load(folder, "z.txt");
    EXPECT_FALSE(loaded.editable);
    EXPECT_TRUE(loaded.text.isEmpty());

    const QString list = folder + QString::fromLatin1(QuickNotesFile::fileName);
    ASSERT_TRUE(QFile::link("/dev/zero", list));
    // Refused before a byte is read: the link leads out of the notebook.
    EXPECT_EQ(QuickNotesFile::read(folder).status, QuickNotesFile::Status::LinkOutside);
}

// A regular file that grows while it is read (or lies about its size, as files
// under /proc do) is read only up to the limit.
TEST_F(NonRegularFilesTest, ARegularFileIsReadNoFurtherThanTheLimit)
{
    const QString path = folder + "Long.txt";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(5000, 'a'));
    file.close();

    const NoteFile::ReadResult beginning = NoteFile::readBeginning(path, 1000);
    EXPECT_TRUE(beginning.ok);
    EXPECT_FALSE(beginning.complete);
    EXPECT_EQ(beginning.bytes.size(), 1000);
    const NoteFile::ReadResult exact = NoteFile::readBeginning(path, 5000);
    EXPECT_TRUE(exact.ok);
    EXPECT_TRUE(exact.complete);
    EXPECT_EQ(exact.bytes.size(), 5000);

    // /proc/self/status reports the size 0 but has text: the size is not trusted.
    const NoteFile::ReadResult proc = NoteFile::readBeginning("/proc/self/status", 10);
    EXPECT_TRUE(proc.ok);
    EXPECT_FALSE(proc.complete);
    EXPECT_EQ(proc.bytes.size(), 10);
}

// A package note whose text or info.json is a FIFO or a link to a device that never
// ends: opening the note reads the package's language before its text, and neither
// read waits for a writer or follows the device to its end.
TEST_F(NonRegularFilesTest, APackageNoteWhosePartIsAFifoOrADeviceOpensWithoutBlocking)
{
    for (const char *part : {"text.md", "info.json"}) {
        for (const bool device : {false, true}) {
            SCOPED_TRACE(std::string(part) + (device ? " as /dev/zero" : " as a FIFO"));
            const QString package = folder + QStringLiteral("P%1%2.textbundle")
                                                 .arg(QLatin1String(part).left(4))
                                                 .arg(int(device));
            ASSERT_TRUE(QDir().mkpath(package));
            const QString broken = package + "/" + part;
            if (QLatin1String(part) != QLatin1String("text.md"))
                TestSupport::writeFile(package + "/text.md", "Body");
            else
                TestSupport::writeFile(package + "/info.json",
                                       R"({"type": "net.daringfireball.markdown"})");
            if (device)
                ASSERT_TRUE(QFile::link("/dev/zero", broken));
            else
                ASSERT_EQ(::mkfifo(QFile::encodeName(broken).constData(), 0600), 0);

            UserDefaults defaults(dir.filePath("defaults.json"));
            NoteSession session(defaults);
            NoteSession::Loaded loaded;
            bool fitted = false;
            const bool blocked = blocksOn(broken, [&] {
                fitted = TestSupport::fitsInMemory(qint64(2) << 30, [&] {
                    loaded = session.load(folder, QFileInfo(package).fileName());
                });
            });
            EXPECT_FALSE(blocked) << "opening the note waited on the FIFO";
            EXPECT_TRUE(fitted) << "a read followed the device past its bound";
            if (QLatin1String(part) == QLatin1String("text.md")) {
                EXPECT_FALSE(loaded.editable);
                EXPECT_TRUE(loaded.text.isEmpty());
            } else {
                EXPECT_EQ(loaded.text, "Body");
            }
        }
    }
}
