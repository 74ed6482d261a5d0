/*
 * Wraps the Linux extended-attribute calls so that callers never see the "user." namespace or
 * errno. fullName adds the prefix and rejects names that cannot be valid, and statusFromErrno
 * turns each system error into a Status. Reads and listings ask for the size first, then read into
 * a buffer of that size, and retry when the value grows between the two calls. readAll combines
 * list with one read per name. Path variants follow symbolic links; descriptor variants act on a
 * file that is already open.
 */
#include "platform/fileattributes.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <sys/xattr.h>

namespace {

// Added to every name before a system call and stripped again when listing.
const QByteArray userNamespace = QByteArrayLiteral("user.");
// The kernel's limit on an attribute name, namespace included (XATTR_NAME_MAX).
constexpr qsizetype longestName = 255;
// Another process may grow the value between asking for its size and reading it.
constexpr int readAttempts = 4;

using Status = FileAttributes::Status;

Status statusFromErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return Status::NoSuchFile;
    case ENODATA:
        return Status::NoSuchAttribute;
    case ENOTSUP:
        return Status::NotSupported;
    case EPERM:
    case EACCES:
    case EROFS:
        return Status::PermissionDenied;
    // E2BIG covers a value over the size limit, and ENOSPC or EDQUOT cover no room left; ERANGE
    // covers a buffer that is too small.
    case E2BIG:
    case ENOSPC:
    case EDQUOT:
    case ERANGE:
        return Status::TooLarge;
    default:
        return Status::Failed;
    }
}

// The full attribute name, or an empty array when the caller's name cannot be one.
QByteArray fullName(const QString &name)
{
    // An embedded NUL would silently cut the name short in the C call, so such names are refused.
    if (name.isEmpty() || name.contains(QChar(0)))
        return QByteArray();
    const QByteArray full = userNamespace + name.toUtf8();
    // Counted in UTF-8 bytes with the prefix, so a 250-byte name gives 255 and is accepted, while
    // a 251-byte name gives 256 and is refused.
    return full.size() > longestName ? QByteArray() : full;
}

void report(Status *out, Status status)
{
    if (out)
        *out = status;
}

} // namespace

std::optional<QByteArray> FileAttributes::read(const QString &path, const QString &name,
                                               Status *status)
{
    const QByteArray attribute = fullName(name);
    if (attribute.isEmpty()) {
        report(status, Status::InvalidName);
        return std::nullopt;
    }
    const QByteArray file = QFile::encodeName(path);
    for (int attempt = 0; attempt < readAttempts; ++attempt) {
        // A null buffer with zero size asks only for the current length of the value.
        const ssize_t size = ::getxattr(file.constData(), attribute.constData(), nullptr, 0);
        if (size < 0) {
            report(status, statusFromErrno(errno));
            return std::nullopt;
        }
        QByteArray value(qsizetype(size), Qt::Uninitialized);
        const ssize_t read =
            ::getxattr(file.constData(), attribute.constData(), value.data(), size_t(size));
        if (read >= 0) {
            // The value may have shrunk since the size query, so only the bytes actually read are
            // kept.
            value.truncate(qsizetype(read));
            report(status, Status::Ok);
            return value;
        }
        // ERANGE here means the value grew past the buffer, so the loop asks for the size again.
        if (errno != ERANGE) {
            report(status, statusFromErrno(errno));
            return std::nullopt;
        }
    }
    // Every attempt lost the race with a writer.
    report(status, Status::Failed);
    return std::nullopt;
}

FileAttributes::Status FileAttributes::write(const QString &path, const QString &name,
                                             const QByteArray &value)
{
    const QByteArray attribute = fullName(name);
    if (attribute.isEmpty())
        return Status::InvalidName;
    const QByteArray file = QFile::encodeName(path);
    if (::setxattr(file.constData(), attribute.constData(), value.constData(), size_t(value.size()),
                   0) != 0)
        return statusFromErrno(errno);
    return Status::Ok;
}

FileAttributes::Status FileAttributes::remove(const QString &path, const QString &name)
{
    const QByteArray attribute = fullName(name);
    if (attribute.isEmpty())
        return Status::InvalidName;
    const QByteArray file = QFile::encodeName(path);
    if (::removexattr(file.constData(), attribute.constData()) != 0)
        return statusFromErrno(errno);
    return Status::Ok;
}

QStringList FileAttributes::list(const QString &path, Status *status)
{
    const QByteArray file = QFile::encodeName(path);
    for (int attempt = 0; attempt < readAttempts; ++attempt) {
        // The names come back as one buffer of NUL-terminated strings.
        const ssize_t size = ::listxattr(file.constData(), nullptr, 0);
        if (size < 0) {
            report(status, statusFromErrno(errno));
            return {};
        }
        QByteArray names(qsizetype(size), Qt::Uninitialized);
        const ssize_t read = ::listxattr(file.constData(), names.data(), size_t(size));
        if (read < 0) {
            if (errno == ERANGE)
                continue;
            report(status, statusFromErrno(errno));
            return {};
        }
        names.truncate(qsizetype(read));
        QStringList result;
        // The final terminator leaves an empty last entry, and an entry that is exactly "user."
        // has no name; the two checks skip both.
        for (const QByteArray &entry : names.split('\0')) {
            if (entry.startsWith(userNamespace) && entry.size() > userNamespace.size())
                result.append(QString::fromUtf8(entry.mid(userNamespace.size())));
        }
        // Sorted so that the order does not depend on the file system.
        std::sort(result.begin(), result.end());
        report(status, Status::Ok);
        return result;
    }
    report(status, Status::Failed);
    return {};
}

QList<std::pair<QString, QByteArray>> FileAttributes::readAll(const QString &path, Status *status)
{
    Status listed = Status::Ok;
    const QStringList names = list(path, &listed);
    // Only the listing's status is passed on; a failed read of one value just leaves that pair
    // out.
    report(status, listed);
    QList<std::pair<QString, QByteArray>> attributes;
    for (const QString &name : names) {
        // One removed since it was listed is simply not there any more.
        if (std::optional<QByteArray> value = read(path, name))
            attributes.append({name, std::move(*value)});
    }
    return attributes;
}

// Takes the descriptor as given, with no path to encode, for a file that has no final name yet.
FileAttributes::Status FileAttributes::write(int descriptor, const QString &name,
                                             const QByteArray &value)
{
    const QByteArray attribute = fullName(name);
    if (attribute.isEmpty())
        return Status::InvalidName;
    if (::fsetxattr(descriptor, attribute.constData(), value.constData(), size_t(value.size()),
                    0) != 0)
        return statusFromErrno(errno);
    return Status::Ok;
}

FileAttributes::Status FileAttributes::remove(int descriptor, const QString &name)
{
    const QByteArray attribute = fullName(name);
    if (attribute.isEmpty())
        return Status::InvalidName;
    if (::fremovexattr(descriptor, attribute.constData()) != 0)
        return statusFromErrno(errno);
    return Status::Ok;
}
