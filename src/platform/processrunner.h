#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <memory>

// What to run. The program gets its arguments as a vector: nothing passes through
// a shell, so no argument can change what is run.
struct ProcessRequest
{
    // A path, or a bare name looked up in PATH.
    QString program;
    QStringList arguments;
    // Written to the program's standard input, which is then closed (an empty
    // input closes it at once, so a program reading to the end never waits).
    QByteArray standardInput;
    // Null: the caller's working directory. A folder that does not exist means the
    // program is not started.
    QString workingDirectory;
    // Added to (or replacing entries of) the caller's environment.
    QMap<QString, QString> extraEnvironment;
    // After this the program, and whatever it started in its process group, is
    // killed and the run reported as timed out. Always finite: nothing we start
    // may hang the program for good.
    std::chrono::milliseconds timeLimit = std::chrono::seconds(60);
    // Set from any thread to stop the run early: the program and its process group
    // are killed within a moment and the run is reported as cancelled. Lets a
    // caller drop a run whose answer nobody wants any more.
    std::shared_ptr<const std::atomic<bool>> cancel;
};

struct ProcessResult
{
    bool started = false;
    bool timedOut = false;
    // Stopped through the request's cancel flag.
    bool cancelled = false;
    // Ended by a signal (not counting our own kill at the time limit).
    bool crashed = false;
    // Meaningful only when the program started and ended on its own.
    int exitCode = -1;
    QByteArray standardOutput;
    // Empty after a clean run; otherwise says what went wrong, for the log or the user.
    QString errorString;

    // Started, ended on its own within the limit, and exited with code 0.
    bool ok() const { return started && !timedOut && !cancelled && !crashed && exitCode == 0; }
};

// Runs an external program synchronously on the caller's thread: feeds it its
// input while collecting its output (both may be many megabytes), and returns when
// it has ended or has been killed at the time limit. Standard error goes to the
// log, one line per message, under the category "process".
class ProcessRunner
{
public:
    static ProcessResult run(const ProcessRequest &request);
    static ProcessResult run(const QString &program, const QStringList &arguments,
                             const QByteArray &standardInput = QByteArray());
};
