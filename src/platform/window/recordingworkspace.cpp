/*
 * Installs itself as the shared workspace on construction, keeps the one that setShared hands
 * back, and puts that one back on destruction, so nested instances have to end in the reverse
 * order of their creation. Every request is appended to `requests` and answered with `result`.
 */
#include "platform/window/recordingworkspace.h"

#include <QTimer>

RecordingWorkspace::RecordingWorkspace() : previous_(Workspace::setShared(this)) {}

RecordingWorkspace::~RecordingWorkspace()
{
    Workspace::setShared(previous_);
}

bool RecordingWorkspace::openUrl(const QUrl &url)
{
    requests.append({Action::OpenUrl, url.toString(), QString()});
    return result;
}

bool RecordingWorkspace::openAddress(const QUrl &url, std::function<void()> nothingOpened)
{
    if (!openUrl(url))
        return false;
    // The report is posted with a zero timer, so it runs from the event loop after the caller has
    // returned, never while openAddress is still on the stack. A false result posts nothing.
    if (nothingOpensLater && nothingOpened)
        QTimer::singleShot(0, std::move(nothingOpened));
    return true;
}

bool RecordingWorkspace::openFile(const QString &path, const QString &application)
{
    requests.append({Action::OpenFile, path, application});
    return result;
}

bool RecordingWorkspace::openFileWithDefaultApplication(const QString &path,
                                                        std::function<void()> nothingOpened)
{
    if (!openFile(path))
        return false;
    if (nothingOpensLater && nothingOpened)
        QTimer::singleShot(0, std::move(nothingOpened));
    return true;
}

bool RecordingWorkspace::revealFile(const QString &path)
{
    requests.append({Action::RevealFile, path, QString()});
    return result;
}

bool RecordingWorkspace::launch(const Command &command)
{
    requests.append({Action::Launch, command.program, QString(), command.arguments});
    return result;
}
