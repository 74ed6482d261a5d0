/*
 * Reads and changes the file system's immutable flag with the FS_IOC_GETFLAGS and FS_IOC_SETFLAGS
 * ioctls. A Descriptor opens the file read-only, which these calls allow, and closes it when it
 * goes out of scope on every return path.
 */
#include "platform/fileflags.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

class Descriptor
{
public:
    // O_NONBLOCK keeps the open from hanging on FIFOs or devices, and O_CLOEXEC keeps the
    // descriptor out of child processes.
    explicit Descriptor(const QString &path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
    }
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

} // namespace

bool FileFlags::isImmutable(const QString &path)
{
    Descriptor file(path);
    // Returns false both for a file without the flag and for one that cannot be opened or queried.
    if (file.fd() < 0)
        return false;
    int flags = 0;
    if (::ioctl(file.fd(), FS_IOC_GETFLAGS, &flags) != 0)
        return false;
    return (flags & FS_IMMUTABLE_FL) != 0;
}

bool FileFlags::setImmutable(const QString &path, bool immutable, QString *error)
{
    Descriptor file(path);
    int flags = 0;
    if (file.fd() < 0 || ::ioctl(file.fd(), FS_IOC_GETFLAGS, &flags) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Every other flag is written back exactly as it was read.
    const int wanted = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    // Skips the set call when the flag already has the wanted state, so that case succeeds without
    // any change.
    if (wanted != flags && ::ioctl(file.fd(), FS_IOC_SETFLAGS, &wanted) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}
