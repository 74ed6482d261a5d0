#include "shell/singleinstance.h"

#include "platform/log.h"

#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(SingleInstanceTest, ASecondLaunchAsksTheFirstToComeForward)
{
    const QString name =
        QStringLiteral("lorewick-test-") + QUuid::createUuid().toString(QUuid::Id128);
    SingleInstance first(name);
    ASSERT_TRUE(first.becomePrimary());
    QSignalSpy activations(&first, &SingleInstance::activationRequested);

    SingleInstance second(name);
    EXPECT_FALSE(second.becomePrimary());
    EXPECT_TRUE(activations.wait(TestSupport::patienceMs));
    EXPECT_EQ(activations.count(), 1);
}

TEST(SingleInstanceTest, ALeftOverSocketOfACrashedRunDoesNotBlockStartUp)
{
    const QString name =
        QStringLiteral("lorewick-test-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        SingleInstance crashed(name);
        ASSERT_TRUE(crashed.becomePrimary());
    }
    SingleInstance next(name);
    EXPECT_TRUE(next.becomePrimary());
}

TEST(SingleInstanceTest, ALaunchHandsOnWhatItWasStartedFor)
{
    const QString name =
        QStringLiteral("lorewick-test-") + QUuid::createUuid().toString(QUuid::Id128);
    SingleInstance first(name);
    ASSERT_TRUE(first.becomePrimary());
    QSignalSpy toggles(&first, &SingleInstance::togglePopoverRequested);
    QSignalSpy urls(&first, &SingleInstance::urlReceived);
    QSignalSpy activations(&first, &SingleInstance::activationRequested);

    const QString address = QString::fromUtf8(
        "lorewick://webnote?TabrelImportSeperatorT\nwo lines TabrelImportSeperator"
        "https%3A%2F%2Fexample.org%2FTabrelImportSeperatorGr%C3%BC%C3%9Fe ü");
    const QList<SingleInstance::Request> requests = SingleInstance::requestsFromArguments(
        {"--toggle-popover", "--unknown", "/some/file.txt", address, "https://example.org/"});
    ASSERT_EQ(requests.size(), 2);
    SingleInstance second(name);
    EXPECT_FALSE(second.becomePrimary(requests));
    EXPECT_TRUE(urls.wait(TestSupport::patienceMs) || urls.count() == 1);
    ASSERT_EQ(urls.count(), 1);
    EXPECT_EQ(urls.first().first().toString(), address);
    EXPECT_EQ(toggles.count(), 1);
    EXPECT_EQ(activations.count(), 0);
}

TEST(SingleInstanceTest, LinesThatAreNoRequestAreIgnored)
{
    for (const QByteArray &line :
         {QByteArray("activate please\n"), QByteArray("open-url https://example.org/\n"),
          QByteArray("toggle-popover")}) {
        EXPECT_FALSE(SingleInstance::decode(line).has_value()) << line.constData();
    }
    const SingleInstance::Request request{SingleInstance::Request::Kind::OpenUrl, "lorewick:a\nb"};
    const QByteArray encoded = SingleInstance::encode(request);
    EXPECT_EQ(encoded.count('\n'), 1);
    EXPECT_EQ(SingleInstance::decode(encoded), request);
}

// A sender that never ends its line is cut off instead of filling the memory.
TEST(SingleInstanceTest, AnEndlessLineIsCutOff)
{
    const QString name =
        QStringLiteral("lorewick-test-") + QUuid::createUuid().toString(QUuid::Id128);
    SingleInstance first(name);
    ASSERT_TRUE(first.becomePrimary());
    QSignalSpy activations(&first, &SingleInstance::activationRequested);
    QLocalSocket flood;
    flood.connectToServer(first.socketPath());
    ASSERT_TRUE(flood.waitForConnected(2000));
    const QByteArray chunk(64 * 1024, 'x');
    for (int i = 0; i < 8 && flood.state() == QLocalSocket::ConnectedState; ++i) {
        flood.write(chunk);
        flood.waitForBytesWritten(2000);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return flood.state() == QLocalSocket::UnconnectedState; }, 10000));
    // The server still answers launches afterwards.
    SingleInstance second(name);
    EXPECT_FALSE(second.becomePrimary());
    EXPECT_TRUE(activations.wait(TestSupport::patienceMs));
}

// A request may open a dialog (a web note asks before it is added), whose event loop
// runs while the launch that sent it hangs up. The requests after it still arrive,
// and nothing touches the socket that is gone.
TEST(SingleInstanceTest, ADialogOpenedForARequestDoesNotLoseTheNextOne)
{
    const QString name =
        QStringLiteral("lorewick-test-") + QUuid::createUuid().toString(QUuid::Id128);
    SingleInstance first(name);
    ASSERT_TRUE(first.becomePrimary());
    QSignalSpy toggles(&first, &SingleInstance::togglePopoverRequested);
    int urls = 0;
    qsizetype togglesDuringTheQuestion = -1;
    QObject::connect(&first, &SingleInstance::urlReceived, &first, [&] {
        ++urls;
        // Stands in for the modal question: an event loop of its own, deleting what
        // was let go of meanwhile. Fixed: the next request may not be delivered
        // inside it.
        QTest::qWait(100);
        togglesDuringTheQuestion = toggles.count();
    });
    const QList<SingleInstance::Request> requests = SingleInstance::requestsFromArguments(
        {"lorewick://webnote?TabrelImportSeperatortTabrelImportSeperatorhttps%3A%2F%2Fexample.org"
         "TabrelImportSeperatortext",
         "--toggle-popover"});
    ASSERT_EQ(requests.size(), 2);
    SingleInstance second(name);
    EXPECT_FALSE(second.becomePrimary(requests));
    EXPECT_TRUE(QTest::qWaitFor([&] { return toggles.count() == 1; }, TestSupport::patienceMs));
    EXPECT_EQ(urls, 1);
    EXPECT_EQ(togglesDuringTheQuestion, 0);
    EXPECT_EQ(toggles.count(), 1);
}

// ---------------------------------------------------------------- whose socket

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char *name, const QByteArray &value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char *name_;
    bool had_;
    QByteArray old_;
};

constexpr uid_t otherUser = 65534;

int connectTo(const QString &path, bool nonBlocking = false)
{
    const int fd =
        ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int listenOn(const QString &path, int backlog)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// What was sent on `fd` and is not yet read by the other end; -1 when unknown.
int unreadBytes(int fd)
{
    int queued = 0;
    return ::ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : -1;
}

// True when the other end has hung up; looks without waiting.
bool hungUp(int fd)
{
    pollfd look{fd, POLLIN, 0};
    if (::poll(&look, 1, 0) <= 0)
        return false;
    char byte;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    return n == 0 || (n < 0 && errno != EAGAIN);
}

// True when the other end hangs up within `timeoutMs`.
bool hungUpWithin(int fd, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    char byte;
    while (clock.elapsed() < timeoutMs) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 50) > 0) {
            const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN))
                return true;
        }
    }
    return false;
}

// Sends a launch's bytes and waits until the running program is done with them
// (it hangs up once it has read all of them).
bool sendAndWaitForTheEnd(const QString &path, const QByteArray &bytes)
{
    const int fd = connectTo(path);
    if (fd < 0)
        return false;
    const bool done = sendAll(fd, bytes) && ::shutdown(fd, SHUT_WR) == 0 &&
                      hungUpWithin(fd, TestSupport::patienceMs);
    ::close(fd);
    return done;
}

qint64 residentKiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

const QString webNoteAddress = QStringLiteral(
    "lorewick://webnote?TabrelImportSeperatortitleTabrelImportSeperatorhttps%3A%2F%2Fexample.org"
    "TabrelImportSeperatortext");

class SingleInstanceGuardTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char *name = "s") const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

// A child process that runs as another user; it answers through a pipe.
struct OtherUser
{
    pid_t pid = -1;
    int answer = -1;
    int wait()
    {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }
};

} // namespace

TEST_F(SingleInstanceGuardTest, TheSocketGoesIntoAFolderOnlyTheUserMayEnter)
{
    const QByteArray uid = QByteArray::number(::getuid());
    const QString own = path("runtime");
    ASSERT_TRUE(QDir().mkpath(own));
    QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString open = path("open");
    ASSERT_TRUE(QDir().mkpath(open));
    QFile::setPermissions(open, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadOther | QFile::ExeOther);
    const QString temporary = path("tmp");
    ASSERT_TRUE(QDir().mkpath(temporary));
    const QString fallback = temporary + "/lorewick-" + QString::fromLatin1(uid);
    ScopedEnvironment tmp("TMPDIR", QFile::encodeName(temporary));
    const QString cache = path("cache");
    ScopedEnvironment cacheHome("XDG_CACHE_HOME", QFile::encodeName(cache));

    {
        ScopedEnvironment runtime("XDG_RUNTIME_DIR", QFile::encodeName(own));
        EXPECT_EQ(SingleInstance::runtimeFolder(), own);
        EXPECT_EQ(SingleInstance("name").socketPath(), own + "/name");
    }
    for (const QByteArray &runtime :
         {QFile::encodeName(open), QByteArray("relative"), QByteArray()}) {
        ScopedEnvironment variable("XDG_RUNTIME_DIR", runtime.isEmpty() ? QByteArray() : runtime);
        EXPECT_EQ(SingleInstance::runtimeFolder(), fallback) << runtime.constData();
        struct stat status = {};
        ASSERT_EQ(::lstat(QFile::encodeName(fallback).constData(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        EXPECT_EQ(status.st_uid, ::getuid());
    }
    ScopedEnvironment runtime("XDG_RUNTIME_DIR", QByteArray());
    // A folder of ours left open is closed again.
    ::chmod(QFile::encodeName(fallback).constData(), 0755);
    EXPECT_EQ(SingleInstance::runtimeFolder(), fallback);
    struct stat status = {};
    ASSERT_EQ(::stat(QFile::encodeName(fallback).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // A link in the folder's place is someone else's doing: the socket goes into a
    // folder of the user's cache instead, said once, and from then on stays there.
    ASSERT_TRUE(QDir(fallback).removeRecursively());
    ASSERT_TRUE(QFile::link(own, fallback));
    const QString inCache = cache + "/lorewick-" + QString::fromLatin1(uid);
    {
        LogCapture log;
        EXPECT_EQ(SingleInstance::runtimeFolder(), inCache);
        EXPECT_EQ(SingleInstance::runtimeFolder(), inCache);
        EXPECT_EQ(log.messages().size(), 1) << log.messages().join('\n').toStdString();
        EXPECT_TRUE(log.contains(inCache)) << log.messages().join('\n').toStdString();
        ASSERT_EQ(::lstat(QFile::encodeName(inCache).constData(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0700u);
    }
    // With neither to be had the program runs on its own, saying why.
    ASSERT_TRUE(QDir(inCache).removeRecursively());
    ASSERT_TRUE(QFile::link(own, inCache));
    QString why;
    EXPECT_TRUE(SingleInstance::runtimeFolder(&why).isEmpty());
    EXPECT_FALSE(why.isEmpty());
    LogCapture log;
    SingleInstance alone(SingleInstance::defaultServerName());
    EXPECT_TRUE(alone.socketPath().isEmpty());
    EXPECT_TRUE(alone.becomePrimary());
    EXPECT_FALSE(alone.isListening());
    EXPECT_TRUE(log.contains("running on its own")) << log.messages().join('\n').toStdString();
    EXPECT_TRUE(QFileInfo(fallback).isSymLink());
}

// Another account made the socket's folder first: it is not used, and the launches
// still meet, in a folder of the user's own, so that a second launch hands over
// instead of opening a second window on the same notebook.
TEST_F(SingleInstanceGuardTest, AFolderOfAnotherUserInTheSocketsPlaceIsNotUsed)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    ScopedEnvironment tmp("TMPDIR", QFile::encodeName(dir.path()));
    ScopedEnvironment runtime("XDG_RUNTIME_DIR", QByteArray());
    ScopedEnvironment cache("XDG_CACHE_HOME", QFile::encodeName(path("cache")));
    const QString folder = path("lorewick-0");
    ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), otherUser, otherUser), 0);
    LogCapture log;
    SingleInstance first(SingleInstance::defaultServerName());
    EXPECT_TRUE(first.socketPath().startsWith(path("cache") + "/"))
        << first.socketPath().toStdString();
    ASSERT_TRUE(first.becomePrimary());
    EXPECT_TRUE(first.isListening());
    QSignalSpy activations(&first, &SingleInstance::activationRequested);
    SingleInstance second(SingleInstance::defaultServerName());
    EXPECT_FALSE(second.becomePrimary());
    EXPECT_TRUE(activations.wait(TestSupport::patienceMs));
    EXPECT_EQ(log.messages().filter("belongs to user 65534").size(), 1)
        << log.messages().join('\n').toStdString();
    struct stat status = {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &status), 0);
    EXPECT_EQ(status.st_uid, otherUser);
}

// Someone else listens under our name first: the launch hands nothing over, leaves
// their socket alone, and the program starts by itself.
TEST_F(SingleInstanceGuardTest, ASocketOfAnotherUserIsNeitherUsedNorRemoved)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "only root can give a socket to another user";
    const int listener = listenOn(path(), 8);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(::chown(QFile::encodeName(path()).constData(), otherUser, otherUser), 0);
    LogCapture log;
    SingleInstance launch(path());
    EXPECT_TRUE(launch.becomePrimary({{SingleInstance::Request::Kind::OpenUrl, webNoteAddress}}));
    EXPECT_FALSE(launch.isListening());
    EXPECT_TRUE(log.contains("belongs to user 65534")) << log.messages().join('\n').toStdString();
    // Nobody knocked, and the socket is still theirs.
    pollfd knock{listener, POLLIN, 0};
    EXPECT_EQ(::poll(&knock, 1, 0), 0);
    struct stat status = {};
    ASSERT_EQ(::lstat(QFile::encodeName(path()).constData(), &status), 0);
    EXPECT_EQ(status.st_uid, otherUser);
    ::close(listener);
}

// The socket file is ours, but the process listening on it runs as another user
// (it made the socket before it changed user): it is handed nothing.
TEST_F(SingleInstanceGuardTest, AListenerOfAnotherUserReceivesNothing)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "only root can run a listener as another user";
    int ready[2];
    int answer[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(answer, O_CLOEXEC), 0);
    const QByteArray name = QFile::encodeName(path());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls from here on.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        if (fd < 0 ||
            ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
            ::setgid(otherUser) != 0 || ::setuid(otherUser) != 0 || ::listen(fd, 8) != 0)
            ::_exit(2);
        (void)::write(ready[1], "r", 1);
        long received = -1;
        pollfd knock{fd, POLLIN, 0};
        if (::poll(&knock, 1, 5000) > 0) {
            const int client = ::accept(fd, nullptr, nullptr);
            received = 0;
            char buffer[4096];
            pollfd data{client, POLLIN, 0};
            while (::poll(&data, 1, 2000) > 0) {
                const ssize_t n = ::read(client, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                received += n;
            }
        }
        (void)::write(answer[1], &received, sizeof received);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(answer[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);

    LogCapture log;
    SingleInstance launch(path());
    EXPECT_TRUE(launch.becomePrimary({{SingleInstance::Request::Kind::OpenUrl, webNoteAddress}}));
    EXPECT_FALSE(launch.isListening());
    EXPECT_TRUE(log.contains("runs as user 65534")) << log.messages().join('\n').toStdString();
    long received = -2;
    EXPECT_EQ(::read(answer[0], &received, sizeof received), ssize_t(sizeof received));
    EXPECT_LE(received, 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(QFileInfo::exists(path()));
    ::close(ready[0]);
    ::close(answer[0]);
}

// The running program reads nothing from a process of another user, even when the
// socket's folder and file let it in.
TEST_F(SingleInstanceGuardTest, AClientOfAnotherUserIsNotServed)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "only root can run a client as another user";
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    SingleInstance first(path());
    ASSERT_TRUE(first.becomePrimary());
    ::chmod(QFile::encodeName(path()).constData(), 0777);
    QSignalSpy activations(&first, &SingleInstance::activationRequested);
    LogCapture log;
    const QByteArray name = QFile::encodeName(path());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(otherUser) != 0 || ::setuid(otherUser) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
            ::_exit(3);
        (void)::send(fd, "activate\n", 9, MSG_NOSIGNAL);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the other user's client did not connect";
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.contains("refused a connection of user 65534"); },
                                TestSupport::patienceMs))
        << log.messages().join('\n').toStdString();
    QTest::qWait(100); // fixed: nothing of the refused client may be delivered
    EXPECT_EQ(activations.count(), 0);
    // Our own launches still come through.
    SingleInstance second(path());
    EXPECT_FALSE(second.becomePrimary());
    EXPECT_TRUE(activations.wait(TestSupport::patienceMs));
}

// ---------------------------------------------------------------- floods and stalls

// 10,000 web notes and 3,000 lines of junk arrive while the window's thread is
// busy: the program is never in danger, at most the capped number of web notes
// waits for the user, and the memory goes back to about where it was.
TEST_F(SingleInstanceGuardTest, AFloodIsAnsweredInBoundedMemory)
{
    SingleInstance first(path());
    ASSERT_TRUE(first.becomePrimary());
    int urls = 0;
    QObject::connect(&first, &SingleInstance::urlReceived, &first, [&urls] { ++urls; });
    LogCapture log;
    const QByteArray webNote =
        SingleInstance::encode({SingleInstance::Request::Kind::OpenUrl, webNoteAddress});
    // Warm up, so that what is measured is the flood.
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(sendAndWaitForTheEnd(path(), webNote));
    ASSERT_TRUE(QTest::qWaitFor([&] { return urls == SingleInstance::maximumWaitingWebNotes; },
                                TestSupport::patienceMs));
    urls = 0;
    const qint64 before = residentKiB();

    // This (the window's) thread sends, so nothing is delivered meanwhile; each
    // request is read before the next one is sent.
    int answered = 0;
    for (int i = 0; i < 10000; ++i)
        answered += sendAndWaitForTheEnd(path(), webNote) ? 1 : 0;
    EXPECT_EQ(answered, 10000);
    const QByteArray junk = QByteArray(16 * 1024, 'j') + '\n';
    int fd = -1;
    for (int line = 0; line < 3000; ++line) {
        if (fd < 0)
            fd = connectTo(path());
        if (fd >= 0 && !sendAll(fd, junk)) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd >= 0)
        ::close(fd);
    EXPECT_EQ(urls, 0);

    EXPECT_TRUE(
        QTest::qWaitFor([&] { return urls == SingleInstance::maximumWaitingWebNotes; }, 10000))
        << urls;
    QTest::qWait(100); // fixed: no web note beyond the cap may follow
    EXPECT_EQ(urls, SingleInstance::maximumWaitingWebNotes);
    EXPECT_TRUE(log.contains("refused a web-note request"))
        << log.messages().join('\n').toStdString();
    EXPECT_TRUE(log.contains("sent lines that are no requests"));
    // The log stays short too.
    EXPECT_LT(log.messages().size(), 100);
    const qint64 after = residentKiB();
    EXPECT_LT(after - before, 16 * 1024) << before << " KiB before, " << after << " after";

    // And the program still takes launches.
    QSignalSpy activations(&first, &SingleInstance::activationRequested);
    SingleInstance next(path());
    EXPECT_FALSE(next.becomePrimary());
    EXPECT_TRUE(activations.wait(TestSupport::patienceMs));
}

TEST_F(SingleInstanceGuardTest, ALaunchDuringAStalledClientIsServedBeforeItsDeadline)
{
    SingleInstance first(path());
    ASSERT_TRUE(first.becomePrimary());
    QSignalSpy urls(&first, &SingleInstance::urlReceived);
    // Half a line, and then nothing.
    const int stalled = connectTo(path());
    ASSERT_GE(stalled, 0);
    ASSERT_TRUE(sendAll(stalled, "open-url lorewick%3A%2F%2Fweb"));
    // Until the running program has taken the half line in: the stalled client is
    // then one it reads.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return unreadBytes(stalled) == 0; }, TestSupport::patienceMs));

    // The running program lets the stalled client go at its deadline, not before. A
    // launch that had to wait for that would be served only after the stalled client
    // is gone: so the launch must arrive while the stalled client is still held.
    // (This asks of a loaded machine only that the launch gets through within the
    // stalled client's deadline, rather than within a second of its start.)
    QElapsedTimer clock;
    clock.start();
    SingleInstance launch(path());
    EXPECT_FALSE(launch.becomePrimary({{SingleInstance::Request::Kind::OpenUrl, webNoteAddress}}));
    bool stalledLetGoFirst = false;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            stalledLetGoFirst = stalledLetGoFirst || hungUp(stalled);
            return urls.count() == 1;
        },
        TestSupport::patienceMs))
        << clock.elapsed() << " ms";
    ASSERT_EQ(urls.count(), 1);
    EXPECT_FALSE(stalledLetGoFirst)
        << "the launch waited for the stalled client, " << clock.elapsed() << " ms";
    EXPECT_EQ(urls.first().first().toString(), webNoteAddress);
    // The silent client is let go after the deadline.
    EXPECT_TRUE(hungUpWithin(stalled, SingleInstance::clientDeadlineMs + TestSupport::patienceMs));
    ::close(stalled);
}

// The running program's queue is full for a moment: a launch knocks again until it
// gets in, and never starts a second program.
TEST_F(SingleInstanceGuardTest, WithTheQueueFullALaunchWaitsAndHandsOver)
{
    const int listener = listenOn(path(), 0);
    ASSERT_GE(listener, 0);
    std::vector<int> waiting;
    for (int i = 0; i < 64; ++i) {
        const int fd = connectTo(path(), true);
        if (fd < 0)
            break;
        waiting.push_back(fd);
    }
    ASSERT_LT(waiting.size(), 64u) << "the queue never filled";
    ASSERT_EQ(connectTo(path(), true), -1);

    // The running program gets to its queue after a while.
    std::atomic<bool> gotIt{false};
    std::thread program([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        std::vector<int> clients;
        QByteArray received;
        QElapsedTimer clock;
        clock.start();
        while (!gotIt && clock.elapsed() < 8000) {
            pollfd knock{listener, POLLIN, 0};
            if (::poll(&knock, 1, 20) > 0) {
                const int client =
                    ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (client >= 0)
                    clients.push_back(client);
            }
            for (const int client : clients) {
                char buffer[256];
                const ssize_t n = ::read(client, buffer, sizeof buffer);
                if (n > 0)
                    received.append(buffer, n);
            }
            gotIt = received.contains("activate\n");
        }
        for (const int client : clients)
            ::close(client);
    });
    SingleInstance launch(path());
    const bool primary = launch.becomePrimary();
    program.join();
    EXPECT_FALSE(primary);
    EXPECT_FALSE(launch.isListening());
    EXPECT_TRUE(gotIt);
    for (const int fd : waiting)
        ::close(fd);
    ::close(listener);
}
