/*
 * Answers whether the caller runs on the application's thread and, in check(), logs or aborts off
 * it according to a process-wide atomic flag.
 */
#include "platform/guithread.h"

#include "platform/log.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace {
std::atomic<bool> fatalOffThread{false};
} // namespace

bool GuiThread::isCurrent()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return !application || QThread::currentThread() == application->thread();
}

bool GuiThread::check(const char *what)
{
    if (isCurrent())
        return true;
    const QString message =
        QStringLiteral("%1 refused off the window's thread").arg(QLatin1String(what));
    // The flag is atomic, so tests can set it while workers run; qFatal does not return.
    if (fatalOffThread)
        qFatal("%s", qPrintable(message));
    Log::message(message);
    return false;
}

void GuiThread::setFatal(bool fatal)
{
    fatalOffThread = fatal;
}

bool GuiThread::fatal()
{
    return fatalOffThread;
}
