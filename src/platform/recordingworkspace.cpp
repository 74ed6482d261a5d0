/*
 * Takes the place of the shared Workspace while it lives: each open, reveal or launch call is
 * appended to requests with its action and arguments, and answered with result.
 */
#include "platform/recordingworkspace.h"

RecordingWorkspace::RecordingWorkspace() : previous_(Workspace::setShared(this)) {}

RecordingWorkspace::~RecordingWorkspace()
{
    // Restores whatever setShared returned at construction, so nested instances must be destroyed
    // in reverse order.
    Workspace::setShared(previous_);
}

bool RecordingWorkspace::openUrl(const QUrl &url)
{
    requests.append({Action::OpenUrl, url.toString(), QString()});
    return result;
}

bool RecordingWorkspace::openFile(const QString &path, const QString &application)
{
    requests.append({Action::OpenFile, path, application});
    return result;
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
