#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// Opening URLs and files and showing files in the file manager. The desktop
// implementation is this class itself; tests install a stand-in (see
// RecordingWorkspace) with setShared so that nothing is launched.
class Workspace
{
public:
    Workspace() = default;
    virtual ~Workspace() = default;
    Workspace(const Workspace &) = delete;
    Workspace &operator=(const Workspace &) = delete;

    // The installed stand-in, else the desktop workspace.
    static Workspace &shared();
    // Installs a stand-in (not owned) and returns the one it replaces; nullptr puts
    // the desktop workspace back.
    static Workspace *setShared(Workspace *workspace);

    // Opens the URL with the desktop's handler for its scheme (the browser for web
    // addresses). False when it is empty or invalid or no handler took it.
    virtual bool openUrl(const QUrl &url);
    // Opens an address that is not a file as openUrl does, and finds out whether
    // some program took it: the desktop's opener tells so only when it is done, so
    // `nothingOpened` is called later (on this thread) when it turns out that none
    // did. False, without that call, when it failed at once.
    virtual bool openAddress(const QUrl &url, std::function<void()> nothingOpened);
    // Opens an existing file or folder: with its default application when
    // `application` is empty, else with that program (a name found on PATH or an
    // absolute path), which gets the file's absolute path as its one argument.
    virtual bool openFile(const QString &path, const QString &application = QString());
    // Opens an existing file with its default application and finds out, as
    // openAddress does, whether some program took it: `nothingOpened` is called later
    // when none did. False, without that call, when it failed at once.
    virtual bool openFileWithDefaultApplication(const QString &path,
                                                std::function<void()> nothingOpened);
    // Shows an existing file selected in the file manager (the freedesktop
    // FileManager1 service); without that service, opens the folder it is in.
    virtual bool revealFile(const QString &path);

    struct Command
    {
        QString program;
        QStringList arguments;
        bool operator==(const Command &other) const = default;
    };
    // Starts a program from an argument vector (no shell) and does not wait for it.
    // False when it could not be started.
    virtual bool launch(const Command &command);
    // How openFile starts a named application; nothing when there is no such program.
    static std::optional<Command> commandForOpening(const QString &path,
                                                    const QString &application);

private:
    // Hands the URL to the desktop's opener and hears from it whether a program took it.
    bool runOpener(const QUrl &url, std::function<void()> nothingOpened);
};
