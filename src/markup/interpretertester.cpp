/*
 * Runs a chosen interpreter once with "-v" under an adjustable time limit. It reports whether the
 * interpreter started and finished, whether its output decoded as valid UTF-8, and the first line
 * of that output.
 */
#include "markup/interpretertester.h"

#include "platform/processrunner.h"

#include <QStringDecoder>

#include <atomic>

namespace {
// "php -v" answers at once; ten seconds allow for a slow first start from disk.
std::atomic<qint64> limitMilliseconds{10 * 1000};

bool isLineEnd(QChar c)
{
    switch (c.unicode()) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}
} // namespace

std::chrono::milliseconds InterpreterTester::timeLimit()
{
    return std::chrono::milliseconds(limitMilliseconds.load());
}

void InterpreterTester::setTimeLimit(std::chrono::milliseconds limit)
{
    // A zero or negative limit is raised to one millisecond, so the runner never gets a limit
    // below that.
    limitMilliseconds.store(std::max<qint64>(1, limit.count()));
}

InterpreterTestResult InterpreterTester::test(const QString &interpreterPath)
{
    InterpreterTestResult outcome;
    if (interpreterPath.isEmpty()) {
        outcome.failure = QStringLiteral("no interpreter chosen");
        return outcome;
    }
    ProcessRequest request;
    request.program = interpreterPath;
    request.arguments = {QStringLiteral("-v")};
    request.timeLimit = timeLimit();
    const ProcessResult result = ProcessRunner::run(request);
    // The exit status is not looked at: any run that started and ended in time counts as having
    // run.
    if (!result.started || result.timedOut) {
        outcome.failure = result.errorString;
        return outcome;
    }
    outcome.ran = true;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString output = decoder.decode(result.standardOutput);
    outcome.outputIsUtf8 = !decoder.hasError();
    // Output with no line end gives the whole output, trimmed, as the version line.
    qsizetype end = 0;
    while (end < output.size() && !isLineEnd(output.at(end)))
        ++end;
    outcome.versionLine = output.left(end).trimmed();
    return outcome;
}
