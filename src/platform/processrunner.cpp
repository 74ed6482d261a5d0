#include "platform/processrunner.h"

#include "platform/log.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>

#include <signal.h>
#include <unistd.h>

namespace {

const QString logCategory = QStringLiteral("process");

// How long one wait may last before we look at the clock and the error pipe again.
constexpr qint64 sliceMilliseconds = 50;
// A killed process is reaped within this; SIGKILL cannot be ignored, so this only
// guards against a kernel that is very slow to deliver it.
constexpr int reapMilliseconds = 5000;
// An error line longer than this is logged in pieces rather than held back forever.
constexpr qsizetype longestErrorLine = 64 * 1024;

// Passes the program's standard error to the log line by line, holding back an
// unfinished last line until its end arrives (or the program ends).
class ErrorLineLogger
{
public:
    explicit ErrorLineLogger(QString programName) : programName_(std::move(programName)) {}

    void append(const QByteArray &bytes)
    {
        pending_ += bytes;
        qsizetype start = 0;
        for (;;) {
            const qsizetype newline = pending_.indexOf('\n', start);
            if (newline < 0)
                break;
            emitLine(pending_.mid(start, newline - start));
            start = newline + 1;
        }
        pending_.remove(0, start);
        if (pending_.size() > longestErrorLine) {
            emitLine(pending_);
            pending_.clear();
        }
    }

    void finish()
    {
        if (!pending_.isEmpty())
            emitLine(pending_);
        pending_.clear();
    }

private:
    void emitLine(QByteArray line)
    {
        if (line.endsWith('\r'))
            line.chop(1);
        Log::write(logCategory, programName_ + QStringLiteral(": ") + QString::fromUtf8(line));
    }

    QString programName_;
    QByteArray pending_;
};

void drain(QProcess &process, QByteArray &output, ErrorLineLogger &errors)
{
    output += process.readAllStandardOutput();
    const QByteArray errorBytes = process.readAllStandardError();
    if (!errorBytes.isEmpty())
        errors.append(errorBytes);
}

} // namespace

ProcessResult ProcessRunner::run(const QString &program, const QStringList &arguments,
                                 const QByteArray &standardInput)
{
    ProcessRequest request;
    request.program = program;
    request.arguments = arguments;
    request.standardInput = standardInput;
    return run(request);
}

ProcessResult ProcessRunner::run(const ProcessRequest &request)
{
    ProcessResult result;
    const QString programName = QFileInfo(request.program).fileName();
    if (request.cancel && request.cancel->load()) {
        result.cancelled = true;
        return result;
    }
    const qint64 limit = std::max<qint64>(1, request.timeLimit.count());

    QProcess process;
    process.setProgram(request.program);
    process.setArguments(request.arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    if (!request.workingDirectory.isNull())
        process.setWorkingDirectory(request.workingDirectory);
    if (!request.extraEnvironment.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (auto it = request.extraEnvironment.cbegin(); it != request.extraEnvironment.cend();
             ++it)
            environment.insert(it.key(), it.value());
        process.setProcessEnvironment(environment);
    }
    // Its own process group, so that at the time limit we also stop whatever it
    // started (an interpreter's helper would otherwise live on with our pipes).
    process.setChildProcessModifier([] { ::setpgid(0, 0); });

    QDeadlineTimer deadline(limit);
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(int(std::max<qint64>(1, deadline.remainingTime())))) {
        result.errorString = process.errorString();
        Log::write(
            logCategory,
            QStringLiteral("Could not start %1: %2").arg(request.program, result.errorString));
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(reapMilliseconds);
        }
        return result;
    }
    result.started = true;
    const qint64 processGroup = process.processId();

    // Qt writes the input in pieces as the pipe takes them while it waits below,
    // and reads both output pipes meanwhile, so neither side can fill up and stall.
    if (!request.standardInput.isEmpty())
        process.write(request.standardInput);
    process.closeWriteChannel();

    ErrorLineLogger errors(programName);
    const auto cancelled = [&request] { return request.cancel && request.cancel->load(); };
    while (process.state() != QProcess::NotRunning) {
        const bool stop = cancelled();
        if (stop || deadline.hasExpired()) {
            result.cancelled = stop;
            result.timedOut = !stop;
            if (processGroup > 0)
                ::kill(-pid_t(processGroup), SIGKILL);
            process.kill();
            process.waitForFinished(reapMilliseconds);
            break;
        }
        process.waitForFinished(int(std::min(sliceMilliseconds, deadline.remainingTime())));
        drain(process, result.standardOutput, errors);
    }
    drain(process, result.standardOutput, errors);
    errors.finish();

    if (result.cancelled) {
        result.errorString =
            QStringLiteral("%1 was stopped: its result is no longer wanted").arg(programName);
    } else if (result.timedOut) {
        result.errorString = QStringLiteral("%1 did not finish within %2 ms and was killed")
                                 .arg(programName)
                                 .arg(limit);
        Log::write(logCategory, result.errorString);
    } else if (process.exitStatus() == QProcess::CrashExit) {
        result.crashed = true;
        result.errorString = QStringLiteral("%1 crashed").arg(programName);
        Log::write(logCategory, result.errorString);
    } else {
        result.exitCode = process.exitCode();
        if (result.exitCode != 0)
            result.errorString =
                QStringLiteral("%1 exited with code %2").arg(programName).arg(result.exitCode);
    }
    return result;
}
