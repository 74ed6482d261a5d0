/*
 * Implements the file operations over POSIX calls, examining paths with lstat so that links are
 * looked at rather than followed, and naming the system's errno text in each failure. Copies
 * recurse through copyRecursively and copyFile. Moves try a no-replace rename before falling back
 * to copy and remove. replaceItem renames or exchanges, with a parking fallback. Atomic writes
 * make a mkstemp temporary beside the target and register its device and inode in a mutex-guarded
 * set, which removeLeftoverTemporaryFiles consults; they then write, fsync, set the mode and
 * attributes, rename and flush the folder, telling a test hook each named step.
 */
#include "platform/filemanager.h"

#include "platform/fileattributes.h"
#include "platform/regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSet>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The temporary files the atomic writes of this process are writing now.
QMutex temporariesMutex;
// By device and inode: a folder reached through a link has two spellings.
QSet<std::pair<quint64, quint64>> temporariesInUse;

// Guarded by its own mutex so that a test can install the hook while writes run on other threads.
QMutex stepHookMutex;
std::function<void(const char *)> stepHook;

void reachedStep(const char *step)
{
    // Copied under the lock and called outside it, so a hook that blocks, or that calls
    // setStepHookForTesting(), cannot deadlock on the mutex.
    std::function<void(const char *)> hook;
    {
        const QMutexLocker lock(&stepHookMutex);
        hook = stepHook;
    }
    if (hook)
        hook(step);
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Reads errno when called, so callers restore errno first when a clean-up call came in between;
// e.g. "Cannot remove /a/b: No such file or directory".
QString errnoText(const QString &what, const QString &path)
{
    return QStringLiteral("%1 %2: %3")
        .arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

// lstat, not stat: a link is examined itself, so a dangling link still exists and a link to a
// folder is not a folder.
bool lstatPath(const QString &path, struct stat *info)
{
    return ::lstat(QFile::encodeName(path).constData(), info) == 0;
}

// A regular file's bytes into a new file (never over one), failing with the
// system's reason.
bool copyFile(const QString &from, const QString &to, mode_t mode, QString *error)
{
    // Reports the current errno, so each path restores the saved value before calling it.
    const auto fail = [&] {
        setError(error, QStringLiteral("Cannot copy %1 to %2: %3")
                            .arg(from, to, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    };
    // Checked again on the open file: what was a regular file when the copy looked may
    // be a FIFO by now, whose open would wait for a writer for good.
    QString refused;
    const int source = RegularFile::open(from, -1, &refused);
    if (source < 0) {
        setError(error, QStringLiteral("Cannot copy %1 to %2: %3").arg(from, to, refused));
        return false;
    }
    // O_EXCL fails with EEXIST instead of opening an existing file or following a link at `to`;
    // S_IWUSR keeps the copy writable while it is filled, e.g. a 0444 source is created as 0644
    // before the umask.
    const int target = ::open(QFile::encodeName(to).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode | S_IWUSR);
    if (target < 0) {
        // close() may overwrite errno, so the reason the open failed is saved around it.
        const int saved = errno;
        ::close(source);
        errno = saved;
        return fail();
    }
    // Removes the partial target, so a copy that fails midway leaves nothing at `to`.
    const auto failBoth = [&](int saved) {
        ::close(source);
        ::close(target);
        ::unlink(QFile::encodeName(to).constData());
        errno = saved;
        return fail();
    };
    // One 1 MiB buffer, reused for every chunk of the file.
    QByteArray buffer(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(source, buffer.data(), size_t(buffer.size()));
        if (got < 0) {
            // A read interrupted by a signal is retried rather than treated as a failure.
            if (errno == EINTR)
                continue;
            return failBoth(errno);
        }
        if (got == 0)
            break;
        const char *data = buffer.constData();
        ssize_t left = got;
        // write() may take fewer bytes than asked; the loop advances by what it took until the
        // chunk is written.
        while (left > 0) {
            const ssize_t written = ::write(target, data, size_t(left));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return failBoth(errno);
            }
            data += written;
            left -= written;
        }
    }
    // Applied last, so the owner's write bit added at creation is dropped again when the source
    // lacks it.
    if (::fchmod(target, mode) != 0)
        return failBoth(errno);
    ::close(source);
    // A failed close can mean data never reached the file, so the copy is removed and reported as
    // failed.
    if (::close(target) != 0) {
        const int saved = errno;
        ::unlink(QFile::encodeName(to).constData());
        errno = saved;
        return fail();
    }
    return true;
}

// Dispatches on the type lstat reports: a link is recreated as a link, a folder is created and
// each entry copied into it, a regular file goes to copyFile, and anything else fails.
bool copyRecursively(const QString &from, const QString &to, QString *error)
{
    struct stat info;
    if (!lstatPath(from, &info)) {
        setError(error, errnoText(QStringLiteral("Cannot read"), from));
        return false;
    }
    const QByteArray target = QFile::encodeName(to);
    if (S_ISLNK(info.st_mode)) {
        // readlink does not terminate its text; only the first `length` bytes are used as the new
        // link's target.
        QByteArray buffer(PATH_MAX, '\0');
        const ssize_t length = ::readlink(QFile::encodeName(from).constData(), buffer.data(),
                                          size_t(buffer.size() - 1));
        if (length < 0 || ::symlink(buffer.left(length).constData(), target.constData()) != 0) {
            setError(error, errnoText(QStringLiteral("Cannot copy link"), from));
            return false;
        }
        return true;
    }
    if (S_ISDIR(info.st_mode)) {
        // The folder gets the source's permission bits, reduced by the umask, before any entry is
        // copied into it.
        if (::mkdir(target.constData(), info.st_mode & 07777) != 0) {
            setError(error, errnoText(QStringLiteral("Cannot create"), to));
            return false;
        }
        const QStringList names = FileManager::contentsOfDirectory(from);
        // The first entry that fails stops the copy; copyItem then removes the partial tree.
        for (const QString &name : names) {
            if (!copyRecursively(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name,
                                 error))
                return false;
        }
        return true;
    }
    if (!S_ISREG(info.st_mode)) {
        setError(error, QStringLiteral("Not a regular file: %1").arg(from));
        return false;
    }
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    return copyFile(from, to, info.st_mode & 07777, error);
}
} // namespace

bool FileManager::fileExists(const QString &path)
{
    struct stat info;
    // An empty path is answered false without a system call.
    return !path.isEmpty() && lstatPath(path, &info);
}

bool FileManager::isDirectory(const QString &path)
{
    struct stat info;
    return lstatPath(path, &info) && S_ISDIR(info.st_mode);
}

bool FileManager::copyItem(const QString &from, const QString &to, QString *error)
{
    // Checked first so that the clean-up below, which removes `to`, can only remove what this copy
    // made.
    if (fileExists(to)) {
        setError(error, QStringLiteral("An item named %1 already exists").arg(to));
        return false;
    }
    if (!copyRecursively(from, to, error)) {
        // Removes whatever the partial copy left; a failure of this removal is not reported.
        removeItem(to);
        return false;
    }
    return true;
}

bool FileManager::moveItem(const QString &from, const QString &to, QString *error)
{
    if (!fileExists(from)) {
        setError(error, QStringLiteral("No such item: %1").arg(from));
        return false;
    }
    // RENAME_NOREPLACE keeps a concurrent creation at the target from being overwritten.
    if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
                    QFile::encodeName(to).constData(), RENAME_NOREPLACE) == 0)
        return true;
    // EEXIST is the answer of RENAME_NOREPLACE when the target is taken.
    if (errno == EEXIST) {
        setError(error, QStringLiteral("An item named %1 already exists").arg(to));
        return false;
    }
    // Only a cross-device move (EXDEV) or a system without renameat2 flags (EINVAL, ENOSYS) falls
    // back to copy and remove; any other error is final.
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS) {
        setError(error, errnoText(QStringLiteral("Cannot move"), from));
        return false;
    }
    if (!copyItem(from, to, error))
        return false;
    // The source is removed only after a complete copy; when its removal fails, both copies
    // remain.
    return removeItem(from, error);
}

bool FileManager::replaceItem(const QString &from, const QString &to, const QString &parkAt,
                              QString *error)
{
    struct stat fromInfo;
    struct stat toInfo;
    if (!lstatPath(from, &fromInfo)) {
        setError(error, errnoText(QStringLiteral("Cannot move"), from));
        return false;
    }
    // With no item at the target, the replacement is a plain no-replace move.
    if (!lstatPath(to, &toInfo))
        return moveItem(from, to, error);
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    reachedStep("item replacing");
    // Every successful path returns through this, so the hook hears "item replaced" exactly once.
    const auto replaced = [] {
        reachedStep("item replaced");
        return true;
    };
    // rename() cannot put a folder over a non-empty folder or mix a folder with a file, so with a
    // folder on either side the names are exchanged instead.
    if (!S_ISDIR(fromInfo.st_mode) && !S_ISDIR(toInfo.st_mode)) {
        if (::rename(source.constData(), target.constData()) == 0)
            return replaced();
        setError(error, errnoText(QStringLiteral("Cannot replace"), to));
        return false;
    }
    // RENAME_EXCHANGE swaps the two names in one step, leaving the old item at `from` for the
    // caller.
    const int exchanged =
        ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE);
    if (exchanged == 0)
        return replaced();
    // Only a file system that cannot exchange falls back to parking; any other error is reported
    // as it is.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        setError(error, errnoText(QStringLiteral("Cannot replace"), to));
        return false;
    }
    // Parking leaves a moment in which nothing is at `to`; the old item waits at parkAt meanwhile.
    if (!moveItem(to, parkAt, error))
        return false;
    if (!moveItem(from, to, error)) {
        // Puts the old item back when the new one could not take its place; a failure of this move
        // is not reported.
        moveItem(parkAt, to);
        return false;
    }
    return replaced();
}

bool FileManager::removeItem(const QString &path, QString *error)
{
    struct stat info;
    // lstat, so a link is unlinked itself and any folder it points to is left alone.
    if (!lstatPath(path, &info)) {
        setError(error, errnoText(QStringLiteral("Cannot remove"), path));
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        // QDir reports only success or failure, so this message carries no system reason.
        if (!QDir(path).removeRecursively()) {
            setError(error, QStringLiteral("Cannot remove %1").arg(path));
            return false;
        }
        return true;
    }
    if (::unlink(QFile::encodeName(path).constData()) != 0) {
        setError(error, errnoText(QStringLiteral("Cannot remove"), path));
        return false;
    }
    return true;
}

bool FileManager::createDirectory(const QString &path, QString *error)
{
    // isDirectory does not follow links, so a link to a folder standing at the path makes this
    // fail.
    if (QDir().mkpath(path) && isDirectory(path))
        return true;
    setError(error, QStringLiteral("Cannot create folder %1").arg(path));
    return false;
}

QStringList FileManager::contentsOfDirectory(const QString &path, bool *ok)
{
    QDir dir(path);
    // A missing folder gives an empty list with `ok` false, which tells it apart from an empty
    // folder.
    const bool readable = dir.exists();
    if (ok)
        *ok = readable;
    if (!readable)
        return {};
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDir::Name);
}

QString FileManager::resolvedPath(const QString &path)
{
    char resolved[PATH_MAX];
    // realpath fails on any missing component or link loop, which reads here as the empty string.
    if (!::realpath(QFile::encodeName(path).constData(), resolved))
        return QString();
    return QFile::decodeName(resolved);
}

bool FileManager::leadsOutside(const QString &path, const QString &folder)
{
    const QString canonicalFolder = resolvedPath(folder);
    // A folder that cannot be resolved counts as outside, so callers refuse rather than allow.
    if (canonicalFolder.isEmpty())
        return true;
    const QFileInfo info(path);
    // A path that is absent even as a link has nothing to follow; isSymLink keeps a dangling link
    // in play.
    if (!info.exists() && !info.isSymLink())
        return false;
    const QString canonical = resolvedPath(path);
    // A dangling or looping link cannot be resolved and so counts as leading outside.
    if (canonical.isEmpty())
        return true;
    // The added '/' keeps /data/notes2 from counting as inside /data/notes.
    return canonical != canonicalFolder &&
           !canonical.startsWith(canonicalFolder + QLatin1Char('/'));
}

QString FileManager::normalizedPath(const QString &path)
{
    QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    QStringList tail;
    while (!info.exists() && !info.isSymLink()) {
        const QString parent = info.absolutePath();
        // At the root the parent is the path itself, so the climb stops there.
        if (parent == info.absoluteFilePath())
            break;
        tail.prepend(info.fileName());
        info = QFileInfo(parent);
    }
    // Only an existing head can be canonicalized; a path with no existing part keeps its absolute
    // spelling.
    QString head = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    for (const QString &part : std::as_const(tail))
        head += QLatin1Char('/') + part;
    return QDir::cleanPath(head);
}

bool FileManager::isSameOrInside(const QString &path, const QString &folder)
{
    const QString a = normalizedPath(path);
    const QString b = normalizedPath(folder);
    // The separator test covers a folder that normalizes to "/", inside which every absolute path
    // lies.
    return a == b || a.startsWith(b.endsWith(QLatin1Char('/')) ? b : b + QLatin1Char('/'));
}

bool FileManager::writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    return writeFileAtomically(path, bytes, error, WriteOptions(), nullptr);
}

bool FileManager::writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error,
                                      const std::function<bool()> &stillCurrent, bool *superseded)
{
    WriteOptions options;
    options.stillCurrent = stillCurrent;
    return writeFileAtomically(path, bytes, error, options, superseded);
}

bool FileManager::writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error,
                                      const WriteOptions &options, bool *superseded)
{
    // Cleared first so that every return, failures included, leaves it defined.
    if (superseded)
        *superseded = false;
    // Our own temporary file and rename, so that every failure names the system's
    // reason ("No space left on device", not "Unknown error") and the temporary file
    // never outlives a failed write.
    const QFileInfo info(path);
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    // Made in the target's folder so that the final rename stays on one file system; e.g.
    // /d/notes.txt gets /d/.notes.txt.save-XXXXXX, whose X's mkstemp replaces.
    QByteArray temporary = QFile::encodeName(info.absolutePath()) + "/." +
                           QFile::encodeName(info.fileName()) + ".save-XXXXXX";
    int fd = -1;
    std::pair<quint64, quint64> identity{0, 0};
    {
        // Registered as it is made: a clean-up of leftovers running meanwhile passes it by.
        const QMutexLocker lock(&temporariesMutex);
        // Creation and registration share the lock, so a clean-up never finds the file
        // unregistered.
        fd = ::mkstemp(temporary.data());
        struct stat made;
        if (fd >= 0 && ::fstat(fd, &made) == 0) {
            identity = {quint64(made.st_dev), quint64(made.st_ino)};
            temporariesInUse.insert(identity);
        }
    }
    if (fd < 0) {
        setError(error, errnoText(QStringLiteral("Cannot write"), path));
        return false;
    }
    // Unregisters the temporary on every return from here on.
    const auto released = qScopeGuard([&identity] {
        const QMutexLocker lock(&temporariesMutex);
        temporariesInUse.remove(identity);
    });
    // Closes and deletes the temporary before reporting, restoring the failing errno that close
    // and unlink may overwrite.
    const auto fail = [&](int saved) {
        ::close(fd);
        ::unlink(temporary.constData());
        errno = saved;
        setError(error, errnoText(QStringLiteral("Cannot write"), path));
        return false;
    };
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        data += written;
        left -= written;
    }
    // The bytes reach the disk before the target is examined or replaced.
    if (::fsync(fd) != 0)
        return fail(errno);
    reachedStep("written");
    // Asked only after the slow write and fsync, so the answer is as fresh as possible when the
    // rename follows.
    if (options.stillCurrent && !options.stillCurrent()) {
        ::close(fd);
        ::unlink(temporary.constData());
        if (superseded)
            *superseded = true;
        setError(error, QStringLiteral("%1 changed while it was being written").arg(path));
        return false;
    }
    // What the target carries besides its bytes is read now, after the long part of
    // the write, and goes onto the new file before the rename: nothing another program
    // changed meanwhile is undone, and no moment shows the new bytes without it.
    struct stat existing;
    mode_t mode;
    // stat follows links, so a linked target's permissions are kept; the rename then replaces the
    // link itself with a regular file.
    if (::stat(target.constData(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        // The umask can be read only by setting it, so it is set to zero and restored at once;
        // e.g. umask 022 gives 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    reachedStep("attributes");
    // mkstemp creates the file as 0600, so the intended mode is always set explicitly.
    if (::fchmod(fd, mode) != 0)
        return fail(errno);
    // An attribute the new file cannot take (a file system without them) costs the
    // attribute, never the text.
    if (options.keepAttributes) {
        for (const auto &[name, value] : FileAttributes::readAll(path))
            FileAttributes::write(fd, name, value);
    }
    // Applied after the kept attributes, so a listed name overrides the target's value, and a name
    // without a value is removed.
    for (const auto &[name, value] : options.attributes) {
        if (value)
            FileAttributes::write(fd, name, *value);
        else
            FileAttributes::remove(fd, name);
    }
    // They reach the disk before the rename can.
    if (::fsync(fd) != 0)
        return fail(errno);
    // close can report a deferred write error, so it is checked and the temporary removed on
    // failure.
    if (::close(fd) != 0) {
        const int saved = errno;
        ::unlink(temporary.constData());
        errno = saved;
        setError(error, errnoText(QStringLiteral("Cannot write"), path));
        return false;
    }
    // rename replaces the target in one step: a reader finds the old file or the new one.
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int saved = errno;
        ::unlink(temporary.constData());
        errno = saved;
        setError(error, errnoText(QStringLiteral("Cannot write"), path));
        return false;
    }
    reachedStep("replaced");
    // The rename itself must reach the disk too, or a crash can bring the old file back.
    const int folder = ::open(QFile::encodeName(info.absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

bool FileManager::isLeftoverTemporaryName(const QString &name)
{
    // ".<name>.save-" and the six letters or digits mkstemp() puts in.
    constexpr qsizetype unique = 6;
    const QLatin1String save(".save-");
    // Needs a leading dot, at least one name character, ".save-" and six more; e.g.
    // ".a.save-Ab12Cd" is the shortest, 14 characters.
    if (!name.startsWith(QLatin1Char('.')) || name.size() < 2 + save.size() + unique ||
        !name.chopped(unique).endsWith(save))
        return false;
    // Only ASCII letters and digits pass in the last six places.
    for (const QChar c : name.right(unique)) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
            return false;
    }
    return true;
}

int FileManager::removeLeftoverTemporaryFiles(const QString &folder)
{
    int removed = 0;
    // A missing folder yields no names, so nothing is removed and the answer is 0.
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (const QString &name : contentsOfDirectory(folder)) {
        if (!isLeftoverTemporaryName(name))
            continue;
        const QString path = base + name;
        const QByteArray encoded = QFile::encodeName(path);
        // The look and the removal are one step against a save of this process, which
        // registers its file as it makes it.
        const QMutexLocker lock(&temporariesMutex);
        struct stat info;
        // Only a file of our own making: a regular file (never a link, a folder or a
        // device that happens to be named so), and none a save of ours is writing.
        if (::lstat(encoded.constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
            temporariesInUse.contains({quint64(info.st_dev), quint64(info.st_ino)}))
            continue;
        // Only successful unlinks are counted; a file someone else removed meanwhile is not.
        if (::unlink(encoded.constData()) == 0)
            ++removed;
    }
    return removed;
}

void FileManager::setStepHookForTesting(std::function<void(const char *step)> hook)
{
    const QMutexLocker lock(&stepHookMutex);
    // Moved in under the lock; an empty function turns the hook off.
    stepHook = std::move(hook);
}
