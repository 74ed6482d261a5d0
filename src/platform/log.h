#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Stand-in for the system log. Messages go to standard error with their category
// (those of a category ending in ".debug" only when LOREWICK_DEBUG is set); tests
// install a sink to read what was logged.
class Log
{
public:
    using Sink = std::function<void(const QString &category, const QString &message)>;

    static void write(const QString &category, const QString &message);
    // Shorthand for the general category most messages use.
    static void message(const QString &message) { write(QStringLiteral("lorewick"), message); }

    // Replaces the current sink and returns the previous one (empty = standard error).
    static Sink setSink(Sink sink);
};

// Collects every log line written while it lives; restores the previous sink after.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList messages() const;
    bool contains(const QString &fragment) const;
    void clear();

private:
    Log::Sink previous_;
    struct Lines;
    std::shared_ptr<Lines> lines_;
};

// Collects the lines that the thread which made it writes while it lives (they are
// logged as usual too), so that a worker can tell why one step of its job failed.
// Captures nest; the innermost one of a thread collects.
class ThreadLogCapture
{
public:
    ThreadLogCapture();
    ~ThreadLogCapture();
    ThreadLogCapture(const ThreadLogCapture &) = delete;
    ThreadLogCapture &operator=(const ThreadLogCapture &) = delete;

    const QStringList &messages() const { return lines_; }

private:
    friend class Log;
    QStringList lines_;
    ThreadLogCapture *outer_ = nullptr;
};
