#pragma once

#include <QString>

#include <chrono>

// What a test run of a PHP interpreter found.
struct InterpreterTestResult
{
    // The interpreter was started and ended within the time limit. A program that
    // cannot be started, or that has to be killed, failed the test.
    bool ran = false;
    // Its output decoded as UTF-8 without error.
    bool outputIsUtf8 = false;
    // The first line of its output, trimmed; empty when it printed nothing.
    QString versionLine;
    // Why it failed, for the log.
    QString failure;
};

// Runs a PHP interpreter the user chose with the single argument "-v". A chosen
// file runs at every launch, so the run has a short time limit: a program that
// never ends cannot block start-up or the preferences.
class InterpreterTester
{
public:
    static InterpreterTestResult test(const QString &interpreterPath);

    static std::chrono::milliseconds timeLimit();
    static void setTimeLimit(std::chrono::milliseconds limit);
};
