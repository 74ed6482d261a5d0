#include "shell/singleinstance.h"

#include "platform/bundle.h"
#include "platform/log.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace {
constexpr int connectTimeoutMs = 500;
const QByteArray activateMessage("activate\n");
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

bool SingleInstance::becomePrimary()
{
    if (server_)
        return true;
    {
        QLocalSocket socket;
        socket.connectToServer(serverName_);
        if (socket.waitForConnected(connectTimeoutMs)) {
            socket.write(activateMessage);
            socket.waitForBytesWritten(connectTimeoutMs);
            socket.disconnectFromServer();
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
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                // Only our own greeting counts; anything else on the socket is ignored.
                while (client->canReadLine()) {
                    if (client->readLine(64) == activateMessage)
                        Q_EMIT activationRequested();
                }
            });
        }
    });
    return true;
}
