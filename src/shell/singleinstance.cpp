#include "shell/singleinstance.h"

#include "library/quicknotes/webnoterequest.h"
#include "platform/bundle.h"
#include "platform/log.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
constexpr int writeTimeoutMs = 2000;
constexpr int retryDelayMs = 50;
// Read from one client before the others get their turn.
constexpr qint64 readBudget = 64 * 1024;
const QByteArray activateWord("activate");
const QByteArray toggleWord("toggle-popover");
const QByteArray urlWord("open-url ");
} // namespace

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

namespace {

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The user id of the process at the other end of a connected local socket.
std::optional<uid_t> peerUid(int fd)
{
    ucred credentials = {};
    socklen_t length = sizeof credentials;
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

// A flood must not become a flood of log lines: one line at once, then at most one
// a second, telling how many were left out.
class ThrottledLog
{
public:
    void note(const QString &message)
    {
        if (clock_.isValid() && clock_.elapsed() < 1000) {
            ++left_;
            return;
        }
        QString line = message;
        if (left_ > 0)
            line += QStringLiteral(" (and %1 times more since the last such line)").arg(left_);
        left_ = 0;
        clock_.start();
        Log::message(line);
    }

private:
    QElapsedTimer clock_;
    qint64 left_ = 0;
};

} // namespace

// What the launches asked for, on its way from the socket's thread to the window's.
struct SingleInstance::Inbox
{
    QMutex mutex;
    QList<Request> waiting;
    int webNotes = 0;       // waiting, and the one the user is being asked about
    bool announced = false; // a delivery is on its way to the window's thread
    ThrottledLog refusals;
    SingleInstance *owner = nullptr; // outlives the socket's thread

    void offer(const Request &request)
    {
        QMutexLocker lock(&mutex);
        // Coming forward twice is coming forward once.
        if (request.kind == Request::Kind::Activate && waiting.contains(request))
            return;
        const bool webNote = request.kind == Request::Kind::OpenUrl;
        if ((webNote && webNotes >= maximumWaitingWebNotes) ||
            waiting.size() >= maximumWaitingRequests) {
            refusals.note(QStringLiteral("Launch: refused a %1 request, %2 are waiting already")
                              .arg(webNote ? QStringLiteral("web-note") : QStringLiteral("window"))
                              .arg(webNote ? webNotes : int(waiting.size())));
            return;
        }
        if (webNote)
            ++webNotes;
        waiting.append(request);
        if (!announced) {
            announced = true;
            SingleInstance *target = owner;
            QMetaObject::invokeMethod(
                target, [target] { target->deliver(); }, Qt::QueuedConnection);
        }
    }
};

// The listening end, on a thread of its own: reads each client on its own, a
// bounded amount at a time and within a deadline, and hands whole requests to
// the inbox.
class SingleInstance::Server : public QObject
{
public:
    explicit Server(std::shared_ptr<Inbox> inbox) : inbox_(std::move(inbox)) {}

    bool listen(const QString &path, QString *error, bool *inUse)
    {
        server_ = new QLocalServer(this);
        // Beyond the clients being read, launches wait in the queue: they knock again.
        server_->setMaxPendingConnections(maximumClients);
        if (!server_->listen(path)) {
            *error = server_->errorString();
            *inUse = server_->serverError() == QAbstractSocket::AddressInUseError;
            delete server_;
            server_ = nullptr;
            return false;
        }
        connect(server_, &QLocalServer::newConnection, this, [this] { takeWaiting(); });
        return true;
    }

private:
    struct Client
    {
        QByteArray line;
        int requests = 0;
        int ignored = 0;
    };

    void takeWaiting()
    {
        while (clients_.size() < maximumClients && server_->hasPendingConnections()) {
            QLocalSocket *socket = server_->nextPendingConnection();
            if (!socket)
                break;
            const std::optional<uid_t> peer = peerUid(int(socket->socketDescriptor()));
            if (!peer || *peer != ::getuid()) {
                log_.note(QStringLiteral("Launch: refused a connection of user %1")
                              .arg(peer ? QString::number(*peer) : QStringLiteral("unknown")));
                socket->abort();
                socket->deleteLater();
                continue;
            }
            // The socket reads no more than this ahead of us.
            socket->setReadBufferSize(readBudget);
            clients_.insert(socket, Client());
            const QPointer<QLocalSocket> guard(socket);
            auto *deadline = new QTimer(socket);
            deadline->setSingleShot(true);
            connect(deadline, &QTimer::timeout, this, [this, guard] {
                if (guard)
                    drop(guard, QStringLiteral("did not finish in time"));
            });
            deadline->start(clientDeadlineMs);
            connect(socket, &QLocalSocket::readyRead, this, [this, guard] {
                if (guard)
                    read(guard);
            });
            connect(socket, &QLocalSocket::disconnected, this, [this, guard] {
                if (guard)
                    finish(guard);
            });
            read(socket);
        }
    }

    // At most readBudget bytes now; the rest in a later turn, after the others.
    void read(QLocalSocket *socket)
    {
        qint64 budget = readBudget;
        char chunk[16 * 1024];
        while (budget > 0 && clients_.contains(socket) && socket->bytesAvailable() > 0) {
            const qint64 got = socket->read(chunk, qMin<qint64>(qint64(sizeof chunk), budget));
            if (got <= 0)
                break;
            budget -= got;
            if (!take(socket, chunk, got))
                return;
        }
        if (clients_.contains(socket) && socket->bytesAvailable() > 0) {
            const QPointer<QLocalSocket> guard(socket);
            QMetaObject::invokeMethod(
                this,
                [this, guard] {
                    if (guard)
                        read(guard);
                },
                Qt::QueuedConnection);
        }
    }

    // False when the client was dropped.
    bool take(QLocalSocket *socket, const char *bytes, qint64 size)
    {
        Client &client = clients_[socket];
        qint64 start = 0;
        while (start < size) {
            const void *found = std::memchr(bytes + start, '\n', size_t(size - start));
            const qint64 stop = found ? static_cast<const char *>(found) - bytes + 1 : size;
            if (client.line.size() + (stop - start) > maximumLineLength + 1) {
                drop(socket, QStringLiteral("sent a line longer than any request"));
                return false;
            }
            client.line.append(bytes + start, qsizetype(stop - start));
            start = stop;
            if (!found)
                break;
            const std::optional<Request> request = decode(client.line);
            client.line.clear();
            if (!request) {
                if (++client.ignored > maximumIgnoredLinesPerClient) {
                    drop(socket, QStringLiteral("sent lines that are no requests"));
                    return false;
                }
                continue;
            }
            if (++client.requests > maximumRequestsPerClient) {
                drop(socket, QStringLiteral("sent more requests than a launch makes"));
                return false;
            }
            inbox_->offer(*request);
        }
        return true;
    }

    void drop(QLocalSocket *socket, const QString &why)
    {
        if (!clients_.remove(socket))
            return;
        log_.note(QStringLiteral("Launch: dropped a client that %1").arg(why));
        socket->abort();
        socket->deleteLater();
        takeWaiting();
    }

    // The client hung up: what it still had buffered counts, a cut-off line does not.
    void finish(QLocalSocket *socket)
    {
        char chunk[16 * 1024];
        while (clients_.contains(socket) && socket->bytesAvailable() > 0) {
            const qint64 got = socket->read(chunk, qint64(sizeof chunk));
            if (got <= 0 || !take(socket, chunk, got))
                break;
        }
        if (!clients_.remove(socket))
            return;
        socket->deleteLater();
        takeWaiting();
    }

    std::shared_ptr<Inbox> inbox_;
    QLocalServer *server_ = nullptr;
    QHash<QLocalSocket *, Client> clients_;
    ThrottledLog log_;
};

SingleInstance::SingleInstance(const QString &socket, QObject *parent)
    : QObject(parent), inbox_(std::make_shared<Inbox>())
{
    inbox_->owner = this;
    if (socket.contains(QLatin1Char('/'))) {
        path_ = socket;
    } else if (const QString folder = runtimeFolder(&noPathReason_); !folder.isEmpty()) {
        path_ = folder + QLatin1Char('/') + socket;
    }
    if (!path_.isEmpty() &&
        QFile::encodeName(path_).size() >= qsizetype(sizeof(sockaddr_un::sun_path))) {
        noPathReason_ = QStringLiteral("the socket's path %1 is too long").arg(path_);
        path_.clear();
    }
}

SingleInstance::~SingleInstance()
{
    if (thread_) {
        // The server goes with its thread; it closes (and removes) the socket.
        thread_->quit();
        thread_->wait();
        delete thread_;
    }
}

QString SingleInstance::defaultServerName()
{
    return QStringLiteral("%1-%2").arg(Bundle::executableName()).arg(::getuid());
}

QString SingleInstance::runtimeFolder(QString *why)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        struct stat status = {};
        QString reason;
        if (!QDir::isAbsolutePath(runtime))
            reason = QStringLiteral("XDG_RUNTIME_DIR (%1) is no absolute path").arg(runtime);
        else if (::stat(QFile::encodeName(runtime).constData(), &status) != 0)
            reason = QStringLiteral("%1: %2").arg(runtime, errorText(errno));
        else if (!S_ISDIR(status.st_mode) || status.st_uid != ::getuid() ||
                 (status.st_mode & 077) != 0)
            reason = QStringLiteral("%1 is no folder of this user's closed to others").arg(runtime);
        else
            return QDir::cleanPath(runtime);
        Log::message(
            QStringLiteral("Launch: %1; the socket goes into a folder of our own").arg(reason));
    }

    const QString name = QStringLiteral("%1-%2").arg(Bundle::executableName()).arg(::getuid());
    // Another account may make the shared temporary folder's entry first; then the
    // socket goes into the user's cache folder, where no one else can make anything.
    // Once that folder is there, every launch uses it, so that all launches meet in
    // one place whatever becomes of the other.
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    const QString ownFallback = QDir::cleanPath(cache) + QLatin1Char('/') + name;
    QString reason;
    if (ownedFolder(ownFallback, false, &reason))
        return ownFallback;
    const QString folder = QDir::tempPath() + QLatin1Char('/') + name;
    reason.clear();
    if (ownedFolder(folder, true, &reason))
        return folder;
    QString fallbackReason;
    QDir().mkpath(QDir::cleanPath(cache));
    if (ownedFolder(ownFallback, true, &fallbackReason)) {
        // Said once: the next launches find this folder and use it without a word.
        Log::message(QStringLiteral("Launch: %1; the socket goes into %2 from now on")
                         .arg(reason, ownFallback));
        return ownFallback;
    }
    if (why)
        *why = reason + QStringLiteral("; ") + fallbackReason;
    return QString();
}

bool SingleInstance::ownedFolder(const QString &folder, bool create, QString *reason)
{
    const QByteArray name = QFile::encodeName(folder);
    if (create && ::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        *reason = QStringLiteral("%1: %2").arg(folder, errorText(errno));
        return false;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // A link or a file in its place: someone else's doing.
        *reason = QStringLiteral("%1: %2").arg(folder, errorText(errno));
        return false;
    }
    struct stat status = {};
    if (::fstat(fd, &status) != 0)
        *reason = QStringLiteral("%1: %2").arg(folder, errorText(errno));
    else if (status.st_uid != ::getuid())
        *reason = QStringLiteral("%1 belongs to user %2").arg(folder).arg(status.st_uid);
    else if ((status.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)
        *reason = QStringLiteral("%1: %2").arg(folder, errorText(errno));
    ::close(fd);
    return reason->isEmpty();
}

bool SingleInstance::isListening() const
{
    return server_ != nullptr;
}

bool SingleInstance::becomePrimary(const QList<Request> &requests)
{
    if (server_)
        return true;
    if (path_.isEmpty()) {
        Log::message(QStringLiteral("Launch: running on its own, taking no launches: %1")
                         .arg(noPathReason_));
        return true;
    }
    QByteArray message;
    for (const Request &request : requests)
        message += encode(request);
    if (message.isEmpty())
        message = encode({});

    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QString why;
        switch (handOver(message, &why)) {
        case HandOver::Delivered:
            return false;
        case HandOver::NotOurs:
            Log::message(
                QStringLiteral("Launch: %1; running on its own, taking no launches").arg(why));
            return true;
        case HandOver::Nobody: {
            QString error;
            bool inUse = false;
            if (listen(&error, &inUse))
                return true;
            if (!inUse) {
                // Running without the guard beats not running at all.
                Log::message(QStringLiteral("Launch: cannot listen on %1 (%2); taking no launches")
                                 .arg(path_, error));
                return true;
            }
            // Another launch was quicker: it is the one to hand over to.
            break;
        }
        case HandOver::Busy:
            // The running program's queue is full: it is there, so no second one starts.
            break;
        }
        if (waited.elapsed() > handOverPatienceMs) {
            Log::message(QStringLiteral("Launch: the running program took no launch for %1 s; "
                                        "this launch ends")
                             .arg(handOverPatienceMs / 1000));
            return false;
        }
        QThread::msleep(retryDelayMs);
    }
}

SingleInstance::HandOver SingleInstance::handOver(const QByteArray &message, QString *why)
{
    const QByteArray name = QFile::encodeName(path_);
    struct stat status = {};
    if (::lstat(name.constData(), &status) != 0) {
        if (errno == ENOENT)
            return HandOver::Nobody;
        *why = QStringLiteral("%1: %2").arg(path_, errorText(errno));
        return HandOver::NotOurs;
    }
    if (!S_ISSOCK(status.st_mode) || status.st_uid != ::getuid()) {
        *why = QStringLiteral("%1 is no socket of this user's (it belongs to user %2)")
                   .arg(path_)
                   .arg(status.st_uid);
        return HandOver::NotOurs;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *why = QStringLiteral("no socket: %1").arg(errorText(errno));
        return HandOver::NotOurs;
    }
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    int result = 0;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EAGAIN || error == EWOULDBLOCK)
            return HandOver::Busy;
        if (error == ENOENT)
            return HandOver::Nobody;
        if (error == ECONNREFUSED) {
            // Left by a run that ended without closing it, and ours (see above): the
            // new listener takes its place.
            struct stat again = {};
            if (::lstat(name.constData(), &again) == 0 && again.st_dev == status.st_dev &&
                again.st_ino == status.st_ino)
                ::unlink(name.constData());
            return HandOver::Nobody;
        }
        *why = QStringLiteral("%1: %2").arg(path_, errorText(error));
        return HandOver::NotOurs;
    }
    const std::optional<uid_t> peer = peerUid(fd);
    if (!peer || *peer != ::getuid()) {
        ::close(fd);
        *why = QStringLiteral("the program listening on %1 runs as user %2")
                   .arg(path_, peer ? QString::number(*peer) : QStringLiteral("unknown"));
        return HandOver::NotOurs;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const timeval limit{writeTimeoutMs / 1000, (writeTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    qsizetype sent = 0;
    while (sent < message.size()) {
        const ssize_t written =
            ::send(fd, message.constData() + sent, size_t(message.size() - sent), MSG_NOSIGNAL);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        sent += written;
    }
    ::close(fd);
    if (sent == 0)
        return HandOver::Busy;
    if (sent < message.size())
        Log::message(QStringLiteral("Launch: the running program took only part of this launch's "
                                    "requests"));
    return HandOver::Delivered;
}

bool SingleInstance::listen(QString *error, bool *inUse)
{
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("launches"));
    auto *server = new Server(inbox_);
    server->moveToThread(thread);
    QObject::connect(thread, &QThread::finished, server, &QObject::deleteLater);
    thread->start();
    bool listening = false;
    QMetaObject::invokeMethod(
        server, [&] { listening = server->listen(path_, error, inUse); },
        Qt::BlockingQueuedConnection);
    if (!listening) {
        thread->quit();
        thread->wait();
        delete thread;
        return false;
    }
    thread_ = thread;
    server_ = server;
    return true;
}

void SingleInstance::deliver()
{
    // A request may open a dialog (a web note asks before it is added), whose event
    // loop would deliver the next one inside it, and so on without end: the requests
    // that arrive meanwhile wait until it is answered, one question at a time.
    if (delivering_)
        return;
    delivering_ = true;
    const QPointer<SingleInstance> self(this);
    const std::shared_ptr<Inbox> inbox = inbox_;
    for (;;) {
        Request request;
        {
            QMutexLocker lock(&inbox->mutex);
            if (inbox->waiting.isEmpty()) {
                inbox->announced = false;
                break;
            }
            request = inbox->waiting.takeFirst();
        }
        perform(request);
        if (request.kind == Request::Kind::OpenUrl) {
            QMutexLocker lock(&inbox->mutex);
            --inbox->webNotes;
        }
        if (!self)
            return;
    }
    delivering_ = false;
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
