#include "platform/log.h"
#include "platform/processrunner.h"

#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
QByteArray patternedBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}
} // namespace

TEST(ProcessRunner, PassesTwentyMegabytesThroughCatUnchanged)
{
    // Far larger than any pipe buffer: writing all input before reading would stall.
    const QByteArray input = patternedBytes(20 * 1024 * 1024);
    const ProcessResult result = ProcessRunner::run(QStringLiteral("cat"), {}, input);
    EXPECT_TRUE(result.ok()) << result.errorString.toStdString();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput.size(), input.size());
    EXPECT_TRUE(result.standardOutput == input);
    EXPECT_TRUE(result.errorString.isEmpty());
}

TEST(ProcessRunner, ProducesLargeOutputWithoutInput)
{
    // Empty input still closes standard input, so a program reading to its end
    // finishes; and output far beyond a pipe buffer arrives whole.
    const ProcessResult fromStdin = ProcessRunner::run(QStringLiteral("wc"), {"-c"});
    ASSERT_TRUE(fromStdin.ok());
    EXPECT_EQ(fromStdin.standardOutput.trimmed(), "0");

    const ProcessResult big =
        ProcessRunner::run(QStringLiteral("head"), {"-c", "8388608", "/dev/zero"});
    ASSERT_TRUE(big.ok());
    EXPECT_EQ(big.standardOutput.size(), 8 * 1024 * 1024);
}

TEST(ProcessRunner, ChildThatIgnoresItsInputDoesNotBreakTheRun)
{
    // The child ends without reading: writing the rest must not kill us (SIGPIPE)
    // nor hang.
    const ProcessResult result =
        ProcessRunner::run(QStringLiteral("true"), {}, patternedBytes(4 * 1024 * 1024));
    EXPECT_TRUE(result.started);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
}

TEST(ProcessRunner, KillsAHangingChildAtTheTimeLimit)
{
    LogCapture log;
    ProcessRequest request;
    request.program = QStringLiteral("sleep");
    request.arguments = {QStringLiteral("30")};
    request.standardInput = patternedBytes(1024 * 1024); // never read by sleep
    request.timeLimit = 300ms;

    QElapsedTimer clock;
    clock.start();
    const ProcessResult result = ProcessRunner::run(request);
    EXPECT_LT(clock.elapsed(), 10000); // a generous bound: only "not the full 30 s"
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.crashed);
    EXPECT_FALSE(result.ok());
    EXPECT_FALSE(result.errorString.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("did not finish within 300 ms")));
}

namespace {
// Running, as opposed to gone or a zombie nobody has reaped yet.
bool processIsAlive(const QByteArray &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() && line[close + 2] != 'Z';
}
} // namespace

TEST(ProcessRunner, KillsWhatTheChildStartedToo)
{
    // Killing only the shell would leave its background sleep running for 30 s.
    ProcessRequest request;
    request.program = QStringLiteral("sh");
    request.arguments = {QStringLiteral("-c"), QStringLiteral("sleep 30 & echo $!; wait")};
    // Time enough for the shell to start its sleep and say so even on loaded cores:
    // a shell killed before that leaves nothing to check.
    request.timeLimit = 3s;
    const ProcessResult result = ProcessRunner::run(request);
    EXPECT_TRUE(result.timedOut);
    const QByteArray sleepPid = result.standardOutput.trimmed();
    ASSERT_FALSE(sleepPid.isEmpty());
    QElapsedTimer clock;
    clock.start();
    while (processIsAlive(sleepPid) && clock.elapsed() < TestSupport::patienceMs)
        QThread::msleep(20);
    EXPECT_FALSE(processIsAlive(sleepPid));
}

TEST(ProcessRunner, ReportsAMissingProgramAsNotStarted)
{
    LogCapture log;
    const ProcessResult result =
        ProcessRunner::run(QStringLiteral("/nonexistent/lorewick-no-such-program"), {}, "x");
    EXPECT_FALSE(result.started);
    EXPECT_FALSE(result.timedOut);
    EXPECT_FALSE(result.ok());
    EXPECT_FALSE(result.errorString.isEmpty());
    EXPECT_TRUE(result.standardOutput.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Could not start")));

    for (const QString &program : {QStringLiteral("lorewick-no-such-program"), QString()}) {
        const ProcessResult other = ProcessRunner::run(program, {});
        EXPECT_FALSE(other.started);
        EXPECT_FALSE(other.errorString.isEmpty());
    }
}

TEST(ProcessRunner, ReportsExitCodesAndCrashes)
{
    struct Case
    {
        const char *script;
        int exitCode;
        bool crashed;
        bool ok;
    };
    const Case cases[] = {
        {"exit 0", 0, false, true},         {"exit 1", 1, false, false},
        {"exit 42", 42, false, false},      {"exit 255", 255, false, false},
        {"kill -SEGV $$", -1, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        const ProcessResult result =
            ProcessRunner::run(QStringLiteral("sh"), {"-c", QString::fromUtf8(c.script)});
        EXPECT_TRUE(result.started);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.crashed, c.crashed);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.ok(), c.ok);
        EXPECT_EQ(result.errorString.isEmpty(), c.ok);
    }
}

TEST(ProcessRunner, PassesArgumentsVerbatimWithoutAShell)
{
    // Each argument arrives as one word, with no expansion of any kind.
    const QStringList arguments = {QStringLiteral("$HOME"),      QStringLiteral("a b"),
                                   QStringLiteral("; rm -rf x"), QStringLiteral("*"),
                                   QStringLiteral("`id`"),       QString()};
    const ProcessResult result =
        ProcessRunner::run(QStringLiteral("printf"), QStringList{"[%s]\\n"} + arguments);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.standardOutput, "[$HOME]\n[a b]\n[; rm -rf x]\n[*]\n[`id`]\n[]\n");
}

TEST(ProcessRunner, SendsStandardErrorToTheLogLineByLine)
{
    LogCapture log;
    const ProcessResult result = ProcessRunner::run(
        QStringLiteral("sh"),
        {"-c", "echo out; printf 'first problem\\nsecond problem\\nno newline' >&2"});
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.standardOutput, "out\n"); // standard error never mixes in
    const QStringList lines = log.messages();
    EXPECT_TRUE(lines.contains(QStringLiteral("sh: first problem")));
    EXPECT_TRUE(lines.contains(QStringLiteral("sh: second problem")));
    EXPECT_TRUE(lines.contains(QStringLiteral("sh: no newline")));
}

TEST(ProcessRunner, UsesTheWorkingDirectoryAndExtraEnvironment)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ProcessRequest request;
    request.program = QStringLiteral("sh");
    request.arguments = {QStringLiteral("-c"), QStringLiteral("pwd; echo \"$LOREWICK_PROBE\"; "
                                                              "test -n \"$PATH\" && echo path")};
    request.workingDirectory = dir.path();
    request.extraEnvironment = {{QStringLiteral("LOREWICK_PROBE"), QStringLiteral("a value")}};
    const ProcessResult result = ProcessRunner::run(request);
    ASSERT_TRUE(result.ok()) << result.errorString.toStdString();
    const QList<QByteArray> lines = result.standardOutput.split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(QFileInfo(QString::fromUtf8(lines[0])).canonicalFilePath(),
              QFileInfo(dir.path()).canonicalFilePath());
    EXPECT_EQ(lines[1], "a value");
    EXPECT_EQ(lines[2], "path"); // the rest of the environment is kept

    request.workingDirectory = dir.path() + QStringLiteral("/missing");
    LogCapture log;
    const ProcessResult missing = ProcessRunner::run(request);
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.errorString.isEmpty());
}

TEST(ProcessRunner, ChildThatStopsReadingEarlyStillEndsCleanly)
{
    // head closes its input after ten bytes while megabytes are still queued for it.
    const QByteArray input = patternedBytes(8 * 1024 * 1024);
    const ProcessResult result = ProcessRunner::run(QStringLiteral("head"), {"-c", "10"}, input);
    EXPECT_TRUE(result.ok()) << result.errorString.toStdString();
    EXPECT_EQ(result.standardOutput, input.left(10));
}

TEST(ProcessRunner, ACancelFlagStopsTheRunAndWhatItStarted)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    ProcessRequest request;
    request.program = QStringLiteral("sh");
    request.arguments = {QStringLiteral("-c"), QStringLiteral("sleep 30 & echo $! > \"$1\"; wait"),
                         QStringLiteral("sh"), pidFile};
    request.timeLimit = 20s;

    // Set before the start: nothing runs at all.
    request.cancel = std::make_shared<std::atomic<bool>>(true);
    const ProcessResult notRun = ProcessRunner::run(request);
    EXPECT_FALSE(notRun.started);
    EXPECT_TRUE(notRun.cancelled);
    EXPECT_FALSE(QFileInfo::exists(pidFile));

    // Set from another thread once the program runs: it ends long before its time
    // limit, as cancelled rather than timed out, and its child goes with it.
    auto flag = std::make_shared<std::atomic<bool>>(false);
    request.cancel = flag;
    QThread *canceller = QThread::create([flag, pidFile] {
        QElapsedTimer clock;
        clock.start();
        while (!QFileInfo(pidFile).size() && clock.elapsed() < 10000)
            QThread::msleep(10);
        flag->store(true);
    });
    canceller->start();
    const ProcessResult result = ProcessRunner::run(request);
    canceller->wait();
    delete canceller;
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.timedOut);
    EXPECT_FALSE(result.ok());
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray sleepPid = file.readAll().trimmed();
    ASSERT_FALSE(sleepPid.isEmpty());
    QElapsedTimer clock;
    clock.start();
    while (processIsAlive(sleepPid) && clock.elapsed() < TestSupport::patienceMs)
        QThread::msleep(20);
    EXPECT_FALSE(processIsAlive(sleepPid));
}
