#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QThread;

// One running program per user: the first launch listens on a local socket; a later
// launch finds it there, hands it what it was started for (come forward, toggle the
// tray popover, a web-note address) and leaves.
//
// The socket lives in the user's own runtime folder, and each end checks that the
// other one runs as the same user before a byte passes: a socket, or a listener,
// of another account is never used and never removed; the program then runs on
// its own and logs why.
//
// A line on the socket is still only a request: at most maximumLineLength bytes,
// one of the known words, and a web-note address is checked again where it is used.
// The running program reads its launches on a thread of its own, each one
// independently and within a deadline, so that a slow or hostile client neither
// holds up another launch nor the window; and what waits for the window is bounded.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // What a launch asks the running program to do.
    struct Request
    {
        enum class Kind { Activate, TogglePopover, OpenUrl };
        Kind kind = Kind::Activate;
        QString url; // OpenUrl only

        bool operator==(const Request &other) const = default;
    };
    static constexpr qsizetype maximumLineLength = 256 * 1024;
    // Clients read at once; later ones wait in the socket's queue for their turn.
    static constexpr int maximumClients = 32;
    // A launch sends one request per argument, all at once.
    static constexpr int maximumRequestsPerClient = 64;
    static constexpr int maximumIgnoredLinesPerClient = 8;
    static constexpr int clientDeadlineMs = 2000;
    // Web notes waiting for the user's answer (the one asked about included), and
    // requests of any kind waiting for the window; more are refused.
    static constexpr int maximumWaitingWebNotes = 16;
    static constexpr int maximumWaitingRequests = 64;
    // How long a launch keeps knocking while the running program's queue is full.
    static constexpr int handOverPatienceMs = 10000;

    // `socket` is the socket's path; a bare name stands for that name inside
    // runtimeFolder().
    explicit SingleInstance(const QString &socket = defaultServerName(), QObject *parent = nullptr);
    ~SingleInstance() override;

    static QString defaultServerName();
    // The user's own folder for the socket: $XDG_RUNTIME_DIR when it is a folder of
    // the user's that no one else may enter, else "<temporary folder>/<program>-<uid>",
    // made with mode 0700 when it is not there. When that one is not the user's
    // (another account made it first, or a link stands there), the folder
    // "<cache folder>/<program>-<uid>" ($XDG_CACHE_HOME or ~/.cache) takes its place,
    // said once in the log, and from then on every launch uses it. Empty (and why, in
    // `why`) when neither can be had.
    static QString runtimeFolder(QString *why = nullptr);

    // What the command line asks for: "--toggle-popover", and each "lorewick:"
    // address (as a desktop entry's %u passes it). Nothing else counts.
    static QList<Request> requestsFromArguments(const QStringList &arguments);
    // One request as a line on the socket, and back; nothing for a line that is
    // not a request.
    static QByteArray encode(const Request &request);
    static std::optional<Request> decode(const QByteArray &line);

    // True when this process is to run: it now listens, or it runs on its own because
    // the socket's place is not the user's (logged). False when another one was found
    // and has been handed `requests` (an empty list asks it to come forward), or when
    // it holds the socket but took no launch for handOverPatienceMs: never two.
    bool becomePrimary(const QList<Request> &requests = {});

    // ---- For tests only: nothing in the program calls these ----
    bool isListening() const;
    // Where the socket is; empty when there is no safe place for it.
    QString socketPath() const { return path_; }

Q_SIGNALS:
    // Another launch asked this one to show itself.
    void activationRequested();
    void togglePopoverRequested();
    void urlReceived(const QString &url);

private:
    struct Inbox;
    class Server;
    enum class HandOver { Delivered, Nobody, Busy, NotOurs };

    HandOver handOver(const QByteArray &message, QString *why);
    // Whether `folder` is a real folder of this user's (made, mode 0700, when `create`
    // and it is missing), closed to others (closed here when it was open); why not in
    // `reason`.
    static bool ownedFolder(const QString &folder, bool create, QString *reason);
    bool listen(QString *error, bool *inUse);
    void deliver();
    void perform(const Request &request);

    QString path_;
    QString noPathReason_;
    std::shared_ptr<Inbox> inbox_;
    QThread *thread_ = nullptr;
    Server *server_ = nullptr;
    bool delivering_ = false;
};
