/*
 * Routes each line to one process-wide sink under a mutex, or to standard error when none is set.
 * LogCapture swaps in a sink appending to a shared list and restores the previous one when
 * destroyed, so nested captures must end in reverse order. ThreadLogCapture chains through a
 * thread-local pointer; only a thread's innermost capture collects.
 */
#include "platform/log.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

namespace {
QMutex sinkMutex;
Log::Sink &currentSink()
{
    static Log::Sink sink;
    return sink;
}

thread_local ThreadLogCapture *threadCapture = nullptr;

// Categories ending in ".debug" say what a user never needs (a line per search hit):
// they reach standard error only when LOREWICK_DEBUG is set.
bool writesToStandardError(const QString &category)
{
    static const bool debugWanted = qEnvironmentVariableIsSet("LOREWICK_DEBUG");
    return debugWanted || !category.endsWith(QLatin1String(".debug"));
}
} // namespace

void Log::write(const QString &category, const QString &message)
{
    if (threadCapture)
        threadCapture->lines_.append(message);
    // Copied under the lock and called outside it, so a sink that logs or replaces the sink cannot
    // deadlock on the mutex.
    Sink sink;
    {
        QMutexLocker lock(&sinkMutex);
        sink = currentSink();
    }
    if (sink) {
        sink(category, message);
        return;
    }
    if (!writesToStandardError(category))
        return;
    const QByteArray line = QStringLiteral("[%1] %2\n").arg(category, message).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

Log::Sink Log::setSink(Sink sink)
{
    QMutexLocker lock(&sinkMutex);
    Sink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

struct LogCapture::Lines
{
    QMutex mutex;
    QStringList lines;
};

LogCapture::LogCapture() : lines_(std::make_shared<Lines>())
{
    // The lambda holds its own shared_ptr, so a copy of the sink still running in another thread's
    // write keeps the list alive after the capture is gone.
    std::shared_ptr<Lines> lines = lines_;
    previous_ = Log::setSink([lines](const QString &, const QString &message) {
        QMutexLocker lock(&lines->mutex);
        lines->lines.append(message);
    });
}

LogCapture::~LogCapture()
{
    Log::setSink(previous_);
}

QStringList LogCapture::messages() const
{
    QMutexLocker lock(&lines_->mutex);
    return lines_->lines;
}

bool LogCapture::contains(const QString &fragment) const
{
    for (const QString &line : messages())
        if (line.contains(fragment))
            return true;
    return false;
}

void LogCapture::clear()
{
    QMutexLocker lock(&lines_->mutex);
    lines_->lines.clear();
}

ThreadLogCapture::ThreadLogCapture() : outer_(threadCapture)
{
    threadCapture = this;
}

ThreadLogCapture::~ThreadLogCapture()
{
    threadCapture = outer_;
}
