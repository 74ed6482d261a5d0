#include "shell/singleinstance.h"

#include "library/webnoterequest.h"
#include "platform/bundle.h"
#include "platform/log.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace {
constexpr int connectTimeoutMs = 500;
constexpr int writeTimeoutMs = 2000;
const QByteArray activateWord("activate");
const QByteArray toggleWord("toggle-popover");
const QByteArray urlWord("open-url ");
} // namespace

SingleInstance::SingleInstance(const QString &serverName, QObject *parent)
    : QObject(parent), serverName_(serverName)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultServerName()
{
    return QStringLiteral("%1-%2").arg(Bundle::executableName()).arg(::getuid());
}

QList<SingleInstance::Request> SingleInstance::requestsFromArguments(const QStringList &arguments)
{
    QList<Request> requests;
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--toggle-popover"))
            requests.append({Request::Kind::TogglePopover, {}});
        else if (WebNoteRequest::isWebNoteAddress(argument))
            requests.append({Request::Kind::OpenUrl, argument});
    }
    return requests;
}

QByteArray SingleInstance::encode(const Request &request)
{
    switch (request.kind) {
    case Request::Kind::Activate:
        return activateWord + '\n';
    case Request::Kind::TogglePopover:
        return toggleWord + '\n';
    case Request::Kind::OpenUrl: {
        // Percent-encoded, so that no line break of the address ends the line early.
        const QByteArray url = request.url.toUtf8().toPercentEncoding();
        return urlWord + url + '\n';
    }
    }
    return QByteArray();
}

std::optional<SingleInstance::Request> SingleInstance::decode(const QByteArray &line)
{
    // A request is a whole line; a cut-off one is not acted on.
    if (!line.endsWith('\n'))
        return std::nullopt;
    const QByteArray body = line.chopped(1);
    if (body == activateWord)
        return Request{Request::Kind::Activate, {}};
    if (body == toggleWord)
        return Request{Request::Kind::TogglePopover, {}};
    if (body.startsWith(urlWord)) {
        const QString url =
            QString::fromUtf8(QByteArray::fromPercentEncoding(body.mid(urlWord.size())));
        if (WebNoteRequest::isWebNoteAddress(url))
            return Request{Request::Kind::OpenUrl, url};
    }
    return std::nullopt;
}

bool SingleInstance::becomePrimary(const QList<Request> &requests)
{
    if (server_)
        return true;
    {
        QLocalSocket socket;
        socket.connectToServer(serverName_);
        if (socket.waitForConnected(connectTimeoutMs)) {
            QByteArray message;
            for (const Request &request : requests)
                message += encode(request);
            if (message.isEmpty())
                message = encode({});
            socket.write(message);
            while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(writeTimeoutMs)) {
            }
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(connectTimeoutMs);
            return false;
        }
    }
    // Nobody answered: a socket file left by a crashed run would block listen().
    QLocalServer::removeServer(serverName_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(serverName_)) {
        // Running without the guard beats not running at all.
        Log::message(QStringLiteral("ERROR: %1").arg(server_->errorString()));
        return true;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *client = server_->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, this,
                    [this, client] { readRequests(client); });
        }
    });
    return true;
}

void SingleInstance::readRequests(QLocalSocket *client)
{
    while (client->canReadLine()) {
        const QByteArray line = client->readLine(maximumLineLength + 1);
        if (!line.endsWith('\n')) {
            // Longer than any request: whoever sent it is not a launch of ours.
            client->abort();
            return;
        }
        if (const std::optional<Request> request = decode(line)) {
            // Acted on from the event loop, not from inside this socket's handler: a
            // request may open a dialog, whose own event loop may delete the socket.
            QMetaObject::invokeMethod(
                this, [this, request = *request] { perform(request); }, Qt::QueuedConnection);
        }
    }
    if (client->bytesAvailable() > maximumLineLength)
        client->abort();
}

void SingleInstance::perform(const Request &request)
{
    switch (request.kind) {
    case Request::Kind::Activate:
        Q_EMIT activationRequested();
        break;
    case Request::Kind::TogglePopover:
        Q_EMIT togglePopoverRequested();
        break;
    case Request::Kind::OpenUrl:
        Q_EMIT urlReceived(request.url);
        break;
    }
}
