#pragma once

#include "platform/window/workspace.h"

#include <QList>

// A workspace for tests: records every request instead of carrying it out, and
// answers with `result`. Installs itself as the shared workspace while it lives.
class RecordingWorkspace : public Workspace
{
public:
    enum class Action { OpenUrl, OpenFile, RevealFile, Launch };
    struct Request
    {
        Action action;
        QString target; // the URL as text or the file path as given
        QString application;
        QStringList arguments; // of a launch; the program is `target`
        bool operator==(const Request &other) const = default;
    };

    RecordingWorkspace();
    ~RecordingWorkspace() override;

    bool openUrl(const QUrl &url) override;
    // Recorded as an OpenUrl request; with `nothingOpensLater`, reports after the
    // current event that no program took it.
    bool openAddress(const QUrl &url, std::function<void()> nothingOpened) override;
    bool openFile(const QString &path, const QString &application = QString()) override;
    // Recorded as an OpenFile request without application; reports as openAddress.
    bool openFileWithDefaultApplication(const QString &path,
                                        std::function<void()> nothingOpened) override;
    bool revealFile(const QString &path) override;
    bool launch(const Command &command) override;

    QList<Request> requests;
    bool result = true;
    bool nothingOpensLater = false;

private:
    Workspace *previous_ = nullptr;
};
