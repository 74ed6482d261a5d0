/*
 * Opens and reads regular files with checks, and opens or copies entries beneath a folder without
 * following links or leaving it. Paths beneath a folder go through walkBeneath, which tries a
 * single openat2 call and falls back to opening one step at a time with openat when that call is
 * refused. Two process-wide atomic flags decide which way is taken: one set for tests, one set
 * once openat2 has failed with ENOSYS or EPERM. Reads go through readOpened, which caps the bytes
 * kept, reports whether the file ended within the cap, and asks an optional callback whether to
 * stop.
 */
#include "platform/regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>

#include <dirent.h>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// Formats "path: reason", taking the reason from strerror of the given errno value.
QString failure(const QString &path, int error)
{
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

// Set only through setStepwiseOpenForTesting; while true, openBeneathAtOnce returns -2 at once, so
// every walk goes step by step.
std::atomic<bool> stepwiseOnly{false};
// Set once the kernel (or a filter in front of it) turned openat2 down.
std::atomic<bool> openat2Missing{false};

// Repeats the call only while it fails with EINTR, so on any other failure errno still holds that
// call's own error.
int retrying(const std::function<int()> &call)
{
    int result = -1;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

// One call: the kernel refuses links and every way up and out itself.
// -2 when openat2 is not there.
constexpr int fileFlags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
// Used for the middle steps of a walk and for the folders of a copy: O_DIRECTORY makes a step that
// is not a folder fail, and O_NOFOLLOW makes a step that is a link fail.
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Any failure other than ENOSYS or EPERM returns -1 with errno set. Once openat2Missing is stored,
// later calls return -2 without trying the call again.
int openBeneathAtOnce(int folder, const QByteArray &relative, int lastFlags)
{
    if (stepwiseOnly.load() || openat2Missing.load())
        return -2;
    // Zeroed so that mode is 0, which openat2 requires when O_CREAT is not given.
    struct open_how how = {};
    how.flags = quint64(lastFlags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const int fd = retrying([&] {
        return int(::syscall(SYS_openat2, folder, relative.constData(), &how, sizeof how));
    });
    // EPERM: a seccomp filter (as in some containers) stands in for a missing call.
    if (fd < 0 && (errno == ENOSYS || errno == EPERM)) {
        openat2Missing.store(true);
        return -2;
    }
    return fd;
}

// Step by step: each folder opened beneath the one before, none followed if it is
// a link.
int openBeneathStepwise(int folder, const QStringList &steps, int lastFlags)
{
    // A duplicate, so the loop can close each folder it leaves, this first one included, without
    // closing the caller's descriptor.
    int current = ::dup(folder);
    if (current < 0)
        return -1;
    // For the steps "a", "b", "c", the steps "a" and "b" are opened with folderFlags and "c" with
    // lastFlags.
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const bool last = i + 1 == steps.size();
        const QByteArray name = QFile::encodeName(steps.at(i));
        const int flags = last ? lastFlags : folderFlags;
        const int next = retrying([&] { return ::openat(current, name.constData(), flags); });
        // Kept because close may overwrite errno, and the caller reports the failure of openat.
        const int saved = errno;
        ::close(current);
        if (next < 0) {
            errno = saved;
            return -1;
        }
        current = next;
    }
    return current;
}

// Reads the open regular file `fd` (closed here) as read() does.
RegularFile::Contents readOpened(int fd, const struct stat &status, const QString &path,
                                 qint64 maximumBytes, const std::function<bool()> &stop);
} // namespace

namespace {
// The walk beneath `folder` to `relativePath`, its last step opened with `lastFlags`.
int walkBeneath(const QString &folder, const QString &relativePath, int lastFlags, QString *error)
{
    // Used only in error messages.
    const QString shown = folder + QLatin1Char('/') + relativePath;
    // Empty parts are skipped, so "a//b" becomes the steps "a" and "b". "/etc", "a/../b", "./a"
    // and "" are all refused before anything is opened.
    QStringList steps = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const bool plain = !steps.isEmpty() && !relativePath.startsWith(QLatin1Char('/')) &&
                       !relativePath.contains(QChar(0)) &&
                       std::none_of(steps.cbegin(), steps.cend(), [](const QString &step) {
                           return step == QLatin1String(".") || step == QLatin1String("..");
                       });
    if (folder.isEmpty() || !plain) {
        *error = QStringLiteral("%1: not a path inside the folder").arg(shown);
        return -1;
    }
    // The folder itself is opened following links; only the walk beneath it is held to the
    // stricter rules.
    const int top = retrying([&] {
        return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    });
    if (top < 0) {
        *error = failure(folder, errno);
        return -1;
    }
    // The steps are joined again, so doubled slashes are gone before openat2 sees the path.
    int fd = openBeneathAtOnce(top, QFile::encodeName(steps.join(QLatin1Char('/'))), lastFlags);
    if (fd == -2)
        fd = openBeneathStepwise(top, steps, lastFlags);
    // Saved before close so that the error message reports the failure of the open.
    const int saved = errno;
    ::close(top);
    if (fd < 0) {
        *error = failure(shown, saved);
        return -1;
    }
    return fd;
}

// Whether the open `fd` is a regular file of one name and at most `maximumBytes`
// (any size when negative); closes it when not.
bool keepRegular(int fd, const QString &shown, qint64 maximumBytes, QString *error)
{
    // Closes `fd` on every refusal and leaves it open only when it returns true. A file with more
    // than one hard link is refused even when every other check passes.
    struct stat status = {};
    if (::fstat(fd, &status) != 0)
        *error = failure(shown, errno);
    else if (!S_ISREG(status.st_mode))
        *error = QStringLiteral("%1: not a regular file").arg(shown);
    else if (status.st_nlink > 1)
        *error = QStringLiteral("%1: the file has other names").arg(shown);
    else if (maximumBytes >= 0 && status.st_size > maximumBytes)
        *error = QStringLiteral("%1: the file is too large").arg(shown);
    else
        return true;
    ::close(fd);
    return false;
}

// Creates `to` with mode 0700 and fails if it already exists. All names are listed first, and then
// each entry is handled. Entries that cannot be examined or opened, are links or other non-regular
// files, have other names, or are too large are added to `skipped`. A failure to create or write a
// copy stops the whole copy with false. A subfolder below the remaining depth is not regular, so
// it is skipped. `from` stays open for the caller to close.
bool copyOpenFolder(int from, const QString &to, const QString &shown, qint64 maximumBytes,
                    int depthLeft, QString *error, QStringList *skipped)
{
    if (::mkdir(QFile::encodeName(to).constData(), 0700) != 0) {
        *error = failure(to, errno);
        return false;
    }
    // fdopendir takes over the descriptor and closedir closes it, so a duplicate is handed over
    // and `from` stays usable for fstatat and openat.
    const int listed = ::dup(from);
    DIR *entries = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!entries) {
        *error = failure(shown, errno);
        if (listed >= 0)
            ::close(listed);
        return false;
    }
    QStringList names;
    while (const dirent *entry = ::readdir(entries)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names.append(name);
    }
    ::closedir(entries);
    bool ok = true;
    for (const QString &name : std::as_const(names)) {
        const QByteArray encoded = QFile::encodeName(name);
        const QString inner = shown.isEmpty() ? name : shown + QLatin1Char('/') + name;
        const QString target = to + QLatin1Char('/') + name;
        struct stat status = {};
        // With AT_SYMLINK_NOFOLLOW a link shows up as a link, neither folder nor regular file, so
        // it ends up in `skipped`.
        if (::fstatat(from, encoded.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (skipped)
                skipped->append(inner);
            continue;
        }
        if (S_ISDIR(status.st_mode) && depthLeft > 0) {
            // O_NOFOLLOW makes this open fail, and the entry be skipped, if the name became a link
            // after fstatat.
            const int folder =
                retrying([&] { return ::openat(from, encoded.constData(), folderFlags); });
            if (folder < 0) {
                if (skipped)
                    skipped->append(inner);
                continue;
            }
            ok = copyOpenFolder(folder, target, inner, maximumBytes, depthLeft - 1, error, skipped);
            ::close(folder);
            if (!ok)
                break;
            continue;
        }
        const int file =
            S_ISREG(status.st_mode)
                ? retrying([&] { return ::openat(from, encoded.constData(), fileFlags); })
                : -1;
        QString why;
        if (file < 0 || !keepRegular(file, inner, maximumBytes, &why)) {
            if (skipped)
                skipped->append(inner);
            continue;
        }
        ::fcntl(file, F_SETFL, ::fcntl(file, F_GETFL) & ~O_NONBLOCK);
        QFile source;
        QFile copy(target);
        // With AutoCloseHandle the QFile closes `file` once it is done with it; only when the open
        // fails is it closed here.
        if (!source.open(file, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(file);
            if (skipped)
                skipped->append(inner);
            continue;
        }
        // NewOnly fails when the target already exists instead of overwriting it.
        if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            *error = QStringLiteral("%1: %2").arg(target, copy.errorString());
            ok = false;
            break;
        }
        // Never more than the limit, whatever the file does meanwhile.
        qint64 left = maximumBytes >= 0 ? maximumBytes : std::numeric_limits<qint64>::max();
        char chunk[64 * 1024];
        // With a limit of 100000 bytes, the first read takes 65536 bytes, the second at most
        // 34464, and the loop then ends with `left` at 0. It also ends at end of file.
        for (;;) {
            const qint64 got = source.read(chunk, qMin<qint64>(qint64(sizeof chunk), left));
            if (got <= 0)
                break;
            if (copy.write(chunk, got) != got) {
                *error = QStringLiteral("%1: %2").arg(target, copy.errorString());
                ok = false;
                break;
            }
            left -= got;
            if (left == 0)
                break;
        }
        if (!ok)
            break;
    }
    return ok;
}
} // namespace

// Walks with fileFlags, checks the result with keepRegular at any size, then clears O_NONBLOCK.
// The caller owns the descriptor that is returned.
int RegularFile::openBeneath(const QString &folder, const QString &relativePath, QString *error)
{
    const int fd = walkBeneath(folder, relativePath, fileFlags, error);
    if (fd < 0 || !keepRegular(fd, folder + QLatin1Char('/') + relativePath, -1, error))
        return -1;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool RegularFile::copyFolderBeneath(const QString &folder, const QString &relativePath,
                                    const QString &destination, qint64 maximumBytes, QString *error,
                                    QStringList *skipped, int maximumDepth)
{
    // Opened with folderFlags, so the last step must be a folder and must not be a link.
    const int from = walkBeneath(folder, relativePath, folderFlags, error);
    if (from < 0)
        return false;
    // A negative limit is raised to 0 here.
    const bool ok = copyOpenFolder(from, destination, QString(), qMax<qint64>(0, maximumBytes),
                                   maximumDepth, error, skipped);
    ::close(from);
    return ok;
}

// Same result as read(), but the file is reached through openBeneath. An fstat failure is reported
// with the relative path only.
RegularFile::Contents RegularFile::readBeneath(const QString &folder, const QString &relativePath,
                                               qint64 maximumBytes,
                                               const std::function<bool()> &stop)
{
    Contents contents;
    const int fd = openBeneath(folder, relativePath, &contents.error);
    if (fd < 0)
        return contents;
    struct stat status = {};
    if (::fstat(fd, &status) != 0) {
        contents.error = failure(relativePath, errno);
        ::close(fd);
        return contents;
    }
    return readOpened(fd, status, folder + QLatin1Char('/') + relativePath, maximumBytes, stop);
}

// Compares the path as written, made absolute and cleaned but with its links not resolved, against
// the folder's cleaned path and its canonical path. With folder "/data", the path "/data/x/y"
// gives "x/y", while "/data" itself and "/database" give an empty string, because of the trailing
// slash and the length check.
QString RegularFile::relativeInside(const QString &folder, const QString &path)
{
    if (folder.isEmpty() || path.isEmpty() || path.contains(QChar(0)))
        return QString();
    const QString written = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList roots{QDir::cleanPath(QFileInfo(folder).absoluteFilePath())};
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (!real.isEmpty())
        roots.append(real);
    for (const QString &root : std::as_const(roots)) {
        const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
        if (written.startsWith(prefix) && written.size() > prefix.size())
            return written.mid(prefix.size());
    }
    return QString();
}

void RegularFile::setStepwiseOpenForTesting(bool stepwise)
{
    stepwiseOnly.store(stepwise);
}

RegularFile::Contents RegularFile::read(const QString &path, qint64 maximumBytes)
{
    return read(path, maximumBytes, {});
}

RegularFile::Contents RegularFile::read(const QString &path, qint64 maximumBytes,
                                        const std::function<bool()> &stop)
{
    Contents contents;
    // No size check at open: the limit is applied while reading, so the result can report a
    // cut-short file.
    const int fd = open(path, -1, &contents.error);
    if (fd < 0)
        return contents;
    struct stat status = {};
    if (::fstat(fd, &status) != 0) {
        contents.error = failure(path, errno);
        ::close(fd);
        return contents;
    }
    return readOpened(fd, status, path, maximumBytes, stop);
}

// `missing` is true only when the open fails with ENOENT. The path is followed through links. A
// failure leaves the descriptor closed and returns -1.
int RegularFile::open(const QString &path, qint64 maximumBytes, QString *error, bool *missing)
{
    if (missing)
        *missing = false;
    if (path.isEmpty() || path.contains(QChar(0))) {
        *error = QStringLiteral("%1: not a file name").arg(path);
        return -1;
    }
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = retrying(
        [&] { return ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); });
    if (fd < 0) {
        if (missing)
            *missing = errno == ENOENT;
        *error = failure(path, errno);
        return -1;
    }
    struct stat status = {};
    if (::fstat(fd, &status) != 0)
        *error = failure(path, errno);
    else if (!S_ISREG(status.st_mode))
        *error = QStringLiteral("%1: not a regular file").arg(path);
    else if (maximumBytes >= 0 && status.st_size > maximumBytes)
        *error = tooLarge(path, maximumBytes);
    else {
        // A regular file never blocks; plain reads from here on.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
    ::close(fd);
    return -1;
}

QString RegularFile::pathOfOpened(int fd)
{
    // A Linux procfs path that names the descriptor of the calling process.
    return QStringLiteral("/proc/self/fd/%1").arg(fd);
}

// Turns a read that stopped at the limit into a failure with no bytes and the tooLarge message.
// Stop and read errors already come back with ok false.
RegularFile::Contents RegularFile::readWhole(const QString &path, qint64 maximumBytes,
                                             const std::function<bool()> &stop)
{
    Contents contents = read(path, maximumBytes, stop);
    if (contents.ok && !contents.complete) {
        contents.ok = false;
        contents.bytes = QByteArray();
        contents.error = tooLarge(path, maximumBytes);
    }
    return contents;
}

QString RegularFile::tooLarge(const QString &path, qint64 maximumBytes)
{
    constexpr qint64 mebibyte = 1024 * 1024;
    // 2097152 gives "2 MiB"; 1572864 is not a whole number of MiB, so it gives "1572864 bytes"; a
    // negative limit gives "0 bytes".
    const QString limit = maximumBytes >= mebibyte && maximumBytes % mebibyte == 0
                              ? QStringLiteral("%1 MiB").arg(maximumBytes / mebibyte)
                              : QStringLiteral("%1 bytes").arg(qMax<qint64>(0, maximumBytes));
    return QStringLiteral("%1: the file is larger than %2, the most that is read of such a file")
        .arg(path, limit);
}

namespace {
// `ok` is set only when reading ends at end of file or at the limit. `complete` is set only at end
// of file. A negative limit acts as 0: an empty file is complete, and any other file gives no
// bytes, incomplete.
RegularFile::Contents readOpened(int fd, const struct stat &status, const QString &path,
                                 qint64 maximumBytes, const std::function<bool()> &stop)
{
    RegularFile::Contents contents;
    const qint64 limit = qMax<qint64>(0, maximumBytes);
    // The reported size is only a hint for the first allocation.
    contents.bytes.reserve(qsizetype(qBound(qint64(0), qint64(status.st_size), limit)));
    char chunk[64 * 1024];
    constexpr qint64 stopEvery = 1024 * 1024;
    qint64 nextStop = stopEvery;
    for (;;) {
        // Without a callback this is never checked. With one, the first check comes once 1 MiB is
        // held, and each next check comes after another MiB.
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
        // Whole pieces, also at the limit: a byte past it tells whether the file goes
        // on, and some files (/proc's page maps) take only reads of whole records.
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            contents.error = failure(path, errno);
            contents.bytes.clear();
            ::close(fd);
            return contents;
        }
        // With a limit of 100, a file of exactly 100 bytes fills the room on the first read and is
        // complete on the next one, which returns 0.
        if (got == 0) {
            contents.complete = true;
            break;
        }
        const qint64 room = limit - contents.bytes.size();
        // A file of 101 bytes with a limit of 100: 100 bytes are kept and `complete` stays false,
        // which tells the caller the file goes on.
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
} // namespace
