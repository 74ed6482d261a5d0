#include "platform/regularfile.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString failure(const QString &path, int error)
{
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
}
} // namespace

RegularFile::Contents RegularFile::read(const QString &path, qint64 maximumBytes)
{
    return read(path, maximumBytes, {});
}

RegularFile::Contents RegularFile::read(const QString &path, qint64 maximumBytes,
                                        const std::function<bool()> &stop)
{
    Contents contents;
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    int fd = -1;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        contents.error = failure(path, errno);
        return contents;
    }
    struct stat status = {};
    if (::fstat(fd, &status) != 0) {
        contents.error = failure(path, errno);
        ::close(fd);
        return contents;
    }
    if (!S_ISREG(status.st_mode)) {
        contents.error = QStringLiteral("%1: not a regular file").arg(path);
        ::close(fd);
        return contents;
    }
    // A regular file never blocks; plain reads from here on.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    const qint64 limit = qMax<qint64>(0, maximumBytes);
    // The reported size is only a hint for the first allocation.
    contents.bytes.reserve(qsizetype(qBound(qint64(0), qint64(status.st_size), limit)));
    char chunk[64 * 1024];
    constexpr qint64 stopEvery = 1024 * 1024;
    qint64 nextStop = stopEvery;
    for (;;) {
        if (stop && contents.bytes.size() >= nextStop) {
            nextStop = contents.bytes.size() + stopEvery;
            if (stop()) {
                contents.stopped = true;
                contents.error = QStringLiteral("%1: reading stopped").arg(path);
                contents.bytes = QByteArray();
                ::close(fd);
                return contents;
            }
        }
        // One byte past the limit tells whether the file goes on.
        const qint64 wanted = qMin<qint64>(qint64(sizeof chunk), limit + 1 - contents.bytes.size());
        const ssize_t got = ::read(fd, chunk, size_t(wanted));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            contents.error = failure(path, errno);
            contents.bytes.clear();
            ::close(fd);
            return contents;
        }
        if (got == 0) {
            contents.complete = true;
            break;
        }
        const qint64 room = limit - contents.bytes.size();
        if (got > room) {
            contents.bytes.append(chunk, qsizetype(room));
            break;
        }
        contents.bytes.append(chunk, qsizetype(got));
    }
    ::close(fd);
    contents.ok = true;
    return contents;
}
