/*
 * Tests ContentSearch, which runs a search program over a notes folder in the background and
 * reports the request together with the matching file names through its finished signal. A script
 * that records its process id and then sleeps is set as the program, so that the tests can check
 * that a superseded, cancelled or destroyed search kills its process and never reports. Process
 * liveness is read from /proc, where a zombie counts as gone.
 */
#include "library/notelist/contentsearch.h"
#include "support/testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

#include <signal.h>

namespace {

using TestSupport::readFile;
using TestSupport::writeFile;

// Alive, as opposed to gone or a zombie nobody has reaped yet.
bool processIsAlive(const QByteArray &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The process name in /proc/<pid>/stat sits in parentheses and may itself contain spaces or
    // ')', so the state letter is taken two characters after the last ')'; the letter Z marks a
    // zombie.
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() && line[close + 2] != 'Z';
}

class ContentSearchTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        writeFile(dir.filePath("Notes/First.txt"), "alpha beta");
        writeFile(dir.filePath("Notes/Second.txt"), "beta gamma");
        // A grep that never answers: it notes its process id and waits.
        hanging = dir.filePath("hanging-grep");
        // The script writes its own pid into the fixture folder and then uses exec to replace the
        // shell with sleep, so that same pid is the sleeping process a cancel has to kill.
        writeFile(hanging,
                  "#!/bin/sh\necho $$ > \"" + dir.filePath("pid").toUtf8() + "\"\nexec sleep 60\n");
        QFile::setPermissions(hanging, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    ContentSearch::Request request(const QString &text) const
    {
        return {dir.filePath("Notes") + "/", text, QStringLiteral("txt")};
    }

    // The hanging grep's process id, once it has started.
    QByteArray hangingPid()
    {
        // Polls every 10 ms for up to ten seconds until the script has written its pid; an empty
        // result means it never started.
        QElapsedTimer clock;
        clock.start();
        while (readFile(dir.filePath("pid")).trimmed().isEmpty() && clock.elapsed() < 10000)
            QThread::msleep(10);
        return readFile(dir.filePath("pid")).trimmed();
    }

    QTemporaryDir dir;
    QString hanging;
};

} // namespace

// finished carries the request as its first argument and bare file names in no set order as its
// second, hence the sort; BETA matching lowercase beta shows this search ignores case.
TEST_F(ContentSearchTest, DeliversTheHitsOnItsOwnThread)
{
    ContentSearch search;
    QSignalSpy finished(&search, &ContentSearch::finished);
    search.start(request("BETA"));
    EXPECT_TRUE(search.isRunning());
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(search.isRunning());
    const ContentSearch::Request done = finished.at(0).at(0).value<ContentSearch::Request>();
    EXPECT_EQ(done.text, "BETA");
    QStringList hits = finished.at(0).at(1).toStringList();
    hits.sort();
    EXPECT_EQ(hits, (QStringList{"First.txt", "Second.txt"}));
}

// Starting a new search while the hanging one runs must kill the old process and deliver only the
// new result; clearing the program before the second start makes that run return real hits.
TEST_F(ContentSearchTest, TheNewestSearchWinsAndTheObsoleteGrepIsKilled)
{
    ContentSearch search;
    QSignalSpy finished(&search, &ContentSearch::finished);
    search.setProgram(hanging);
    search.start(request("alpha"));
    const QByteArray pid = hangingPid();
    ASSERT_FALSE(pid.isEmpty());
    EXPECT_TRUE(processIsAlive(pid));

    search.setProgram(QString());
    search.start(request("gamma"));
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(finished.at(0).at(0).value<ContentSearch::Request>().text, "gamma");
    EXPECT_EQ(finished.at(0).at(1).toStringList(), QStringList{"Second.txt"});

    QElapsedTimer clock;
    clock.start();
    while (processIsAlive(pid) && clock.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_FALSE(processIsAlive(pid));
    // The obsolete search never reports, however long we listen.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(search.runsStarted(), 2);
}

// cancel stops the search at once, and destroying ContentSearch mid-run kills its process: the
// second pid is dead as soon as the scope ends, while the cancelled first gets up to ten seconds
// to exit.
TEST_F(ContentSearchTest, CancellingOrDestroyingStopsARunningSearch)
{
    QByteArray first;
    QByteArray pid;
    {
        ContentSearch search;
        QSignalSpy finished(&search, &ContentSearch::finished);
        search.setProgram(hanging);
        search.start(request("alpha"));
        pid = hangingPid();
        ASSERT_FALSE(pid.isEmpty());
        search.cancel();
        EXPECT_FALSE(search.isRunning());
        // Removing the pid file makes hangingPid wait for the second script's own pid instead of
        // returning the first one again.
        QFile::remove(dir.filePath("pid"));
        search.start(request("beta"));
        const QByteArray second = hangingPid();
        ASSERT_FALSE(second.isEmpty());
        EXPECT_NE(second, pid);
        first = pid;
        pid = second;
        // Leaving the scope destroys the search while its grep hangs.
    }
    EXPECT_FALSE(processIsAlive(pid));
    QElapsedTimer clock;
    clock.start();
    while (processIsAlive(first) && clock.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_FALSE(processIsAlive(first));
}
