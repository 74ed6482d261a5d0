#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QLocalServer;
class QLocalSocket;

// One running program per user: the first launch listens on a local socket; a later
// launch finds it there, hands it what it was started for (come forward, toggle the
// tray popover, a web-note address) and leaves.
//
// The socket is the user's own, but a line on it is still only a request: at most
// maximumLineLength bytes, one of the known words, and a web-note address is
// checked again where it is used.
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

    // `serverName` names the socket; the default one is per user and per program.
    explicit SingleInstance(const QString &serverName = defaultServerName(),
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    static QString defaultServerName();

    // What the command line asks for: "--toggle-popover", and each "lorewick:"
    // address (as a desktop entry's %u passes it). Nothing else counts.
    static QList<Request> requestsFromArguments(const QStringList &arguments);
    // One request as a line on the socket, and back; nothing for a line that is
    // not a request.
    static QByteArray encode(const Request &request);
    static std::optional<Request> decode(const QByteArray &line);

    // True when this process is now the one that runs; false when another one was
    // found and has been handed `requests` (an empty list asks it to come forward).
    bool becomePrimary(const QList<Request> &requests = {});

Q_SIGNALS:
    // Another launch asked this one to show itself.
    void activationRequested();
    void togglePopoverRequested();
    void urlReceived(const QString &url);

private:
    void readRequests(QLocalSocket *client);
    void perform(const Request &request);

    QString serverName_;
    QLocalServer *server_ = nullptr;
};
