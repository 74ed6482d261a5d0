#pragma once

#include "platform/window/workspace.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The applications that open text notes, for the Edit-in pull-down: found from the
// desktop's application entries (freedesktop .desktop files) that declare one of
// the note MIME types. An entry's command line is split into an argument vector
// by the entry format's own quoting rules and started without a shell, so a note's
// name can never become part of a command.
class EditInApplications
{
public:
    struct Application
    {
        QString id;          // the desktop file id ("org.gnome.TextEditor.desktop")
        QString name;        // display name
        QString icon;        // icon name or path
        QString exec;        // the command line as written in the entry
        QString desktopFile; // the entry's path
        QStringList mimeTypes;
        bool terminal = false; // a program that runs in a terminal ("Terminal=true")
    };

    // The MIME types asked for: plain text and Markdown (under both names in use).
    static QStringList noteMimeTypes();

    // The folders searched, most important first: the user's, then the system's.
    static QStringList applicationFolders();

    // Every application entry of the folders (an id found twice counts in its first
    // folder only); hidden and non-application entries left out.
    static QList<Application> allApplications(const QStringList &folders);

    // Those that open one of `mimeTypes`, sorted case-insensitively by display name,
    // each display name once. Programs that need a terminal are left out when the
    // desktop has no terminal emulator to run them in.
    static QList<Application> applicationsForTypes(const QList<Application> &all,
                                                   const QStringList &mimeTypes);
    static QList<Application> applicationsForTypes(const QList<Application> &all,
                                                   const QStringList &mimeTypes,
                                                   const QString &terminal);

    // The desktop's terminal emulator (Debian's "x-terminal-emulator" alternative);
    // empty when there is none.
    static QString terminalEmulator();

    // The application called `name` (display name, ignoring case, or desktop id);
    // for a program found on PATH but without an entry, one that runs it with the
    // file as its argument.
    static std::optional<Application> applicationNamed(const QList<Application> &all,
                                                       const QString &name);

    static std::optional<Application> parseDesktopFile(const QString &path, const QString &id);

    // The entry's command line split into words; nothing when its quoting is broken.
    static std::optional<QStringList> splitExec(const QString &exec);
    // The argument vector that opens `path` with the application: the file field
    // codes (%f %F %u %U) become the path (or its file URL for %u %U), %i the icon
    // option, %c the name, %k the entry's path, %% a percent sign; deprecated codes
    // are dropped. Without a file code the path is added at the end. A terminal
    // program runs as `terminal -e program arguments...`; without a terminal it
    // cannot run and there is no command.
    static std::optional<Workspace::Command> commandForFile(const Application &application,
                                                            const QString &path);
    static std::optional<Workspace::Command>
    commandForFile(const Application &application, const QString &path, const QString &terminal);
};
