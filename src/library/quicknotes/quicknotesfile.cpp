#include "library/quicknotes/quicknotesfile.h"

#include "platform/filemanager.h"
#include "shared/propertylist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::function<void()> &beforeReplaceHook()
{
    static std::function<void()> hook;
    return hook;
}

// What tells one state of a file from the next: which file it is, its size and
// when it was last written.
struct Stamp
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    static Stamp of(const struct stat &info)
    {
        return {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
    }
    bool operator==(const Stamp &other) const
    {
        return exists == other.exists &&
               (!exists || (device == other.device && inode == other.inode && size == other.size &&
                            modified.tv_sec == other.modified.tv_sec &&
                            modified.tv_nsec == other.modified.tv_nsec));
    }
};

Stamp stampOfPath(const QByteArray &path)
{
    struct stat info;
    return ::stat(path.constData(), &info) == 0 ? Stamp::of(info) : Stamp{};
}

// The file a change reads: open and locked (other copies of the program wait for
// our change; programs that do not lock are caught by the check before replacing).
class LockedRead
{
public:
    ~LockedRead()
    {
        if (fd_ >= 0)
            ::close(fd_); // also releases the lock
    }

    // False with `error` set when the file exists but cannot be read.
    bool open(const QString &path, QString *error)
    {
        const QByteArray name = QFile::encodeName(path);
        // Without waiting: a FIFO named like the list would hold the open for good.
        fd_ = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0) {
            if (errno == ENOENT)
                return true;
            *error =
                QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        struct stat kind;
        if (::fstat(fd_, &kind) != 0 || !S_ISREG(kind.st_mode)) {
            // A FIFO or a device is no list, and no list is ever written over it.
            *error = QStringLiteral("%1: not a regular file").arg(path);
            return false;
        }
        // A short wait for another copy of the program to finish its change; a lock
        // held longer than that is not waited for (the check before replacing still
        // guards the file).
        for (int tries = 0; tries < 25; ++tries) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
                break;
            QThread::msleep(2);
        }
        struct stat info;
        if (::fstat(fd_, &info) != 0) {
            *error =
                QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        stamp_ = Stamp::of(info);
        QFile file;
        if (!file.open(fd_, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
            return false;
        }
        // No further than one byte past the limit, whatever size the file reports.
        bytes_ = file.read(QuickNotesFile::maximumFileSize + 1);
        if (file.error() != QFileDevice::NoError) {
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
            return false;
        }
        return true;
    }

    bool exists() const { return stamp_.exists; }
    const Stamp &stamp() const { return stamp_; }
    const QByteArray &bytes() const { return bytes_; }

private:
    int fd_ = -1;
    Stamp stamp_;
    QByteArray bytes_;
};

// Where the list is read from and written to: the file, or the file its link leads
// to inside the notebook. Null (with the status and reason) for a file that must be
// neither read nor written.
QString fileToUse(const QString &folder, QuickNotesFile::Content &content)
{
    using Status = QuickNotesFile::Status;
    const QString path = QuickNotesFile::pathForFolder(folder);
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = FileManager::resolvedPath(path);
        if (target.isEmpty()) {
            // A dangling link is a file too: it must not be replaced by a new list.
            content.status = Status::Unreadable;
            content.error = QStringLiteral("%1: a link to nothing").arg(path);
            return QString();
        }
        if (FileManager::leadsOutside(path, folder)) {
            content.status = Status::LinkOutside;
            content.error =
                QStringLiteral("%1: a link to %2, outside the notebook").arg(path, target);
            return QString();
        }
        return target;
    }
    return path;
}

} // namespace

QString QuickNotesFile::pathForFolder(const QString &folder)
{
    if (folder.isEmpty())
        return QString();
    return QDir(folder).filePath(QString::fromLatin1(fileName));
}

void QuickNotesFile::setBeforeReplaceForTesting(std::function<void()> hook)
{
    beforeReplaceHook() = std::move(hook);
}

namespace {

// Reads the file at `target` into `content`, locked when `read` is given.
void readInto(const QString &target, QuickNotesFile::Content &content, LockedRead &read)
{
    using Status = QuickNotesFile::Status;
    const QFileInfo info(target);
    if (info.exists() && info.size() > QuickNotesFile::maximumFileSize) {
        content.status = Status::TooLarge;
        content.error = QStringLiteral("%1: %2 bytes, more than quick notes ever take")
                            .arg(target)
                            .arg(info.size());
        return;
    }
    QString error;
    if (!read.open(target, &error)) {
        content.status = Status::Unreadable;
        content.error = error;
        return;
    }
    if (!read.exists()) {
        content.status = Status::Missing;
        return;
    }
    // Grown past the limit since it was looked at.
    if (read.bytes().size() > QuickNotesFile::maximumFileSize) {
        content.status = Status::TooLarge;
        content.error = QStringLiteral("%1: more than quick notes ever take").arg(target);
        return;
    }
    const std::optional<QVariant> root = PropertyList::fromXml(read.bytes(), &error);
    if (!root || root->typeId() != QMetaType::QVariantList) {
        content.status = Status::Unreadable;
        content.error = root ? QStringLiteral("%1: not a list of quick notes").arg(target)
                             : QStringLiteral("%1: %2").arg(target, error);
        return;
    }
    content.status = Status::Read;
    content.records = root->toList();
}

} // namespace

QuickNotesFile::Content QuickNotesFile::read(const QString &folder)
{
    Content content;
    if (folder.isEmpty())
        return content;
    const QString target = fileToUse(folder, content);
    if (target.isEmpty())
        return content;
    LockedRead read;
    readInto(target, content, read);
    return content;
}

std::optional<QVariantList>
QuickNotesFile::update(const QString &folder, const std::function<bool(QVariantList &)> &change,
                       QString *error, Status *status)
{
    const auto fail = [&](const QString &why, Status why_status) -> std::optional<QVariantList> {
        if (error)
            *error = why;
        if (status)
            *status = why_status;
        return std::nullopt;
    };
    if (status)
        *status = Status::Read;
    if (folder.isEmpty())
        return fail(QStringLiteral("the notebook has no folder"), Status::Missing);

    // Another program writing all the time could keep us re-reading for ever; after
    // this many rounds the change is given up and the user told.
    constexpr int rounds = 20;
    for (int round = 0; round < rounds; ++round) {
        Content content;
        const QString target = fileToUse(folder, content);
        if (target.isEmpty())
            return fail(content.error, content.status);
        LockedRead read;
        readInto(target, content, read);
        if (content.status != Status::Read && content.status != Status::Missing)
            return fail(content.error, content.status);
        if (status)
            *status = content.status;
        if (!change(content.records))
            return content.records;
        QString reason;
        const QByteArray xml = PropertyList::toXml(content.records, &reason);
        if (xml.isNull())
            return fail(reason, content.status);
        if (const std::function<void()> &hook = beforeReplaceHook())
            hook();
        const QByteArray name = QFile::encodeName(target);
        const Stamp wasRead = read.stamp();
        bool superseded = false;
        if (FileManager::writeFileAtomically(
                target, xml, &reason, [&] { return stampOfPath(name) == wasRead; }, &superseded)) {
            // What the file holds now, as a later read gives it (a date keeps whole
            // seconds only), so that the list finds its records in the file again.
            const std::optional<QVariant> written = PropertyList::fromXml(xml);
            return written ? written->toList() : content.records;
        }
        if (!superseded)
            return fail(reason, content.status);
    }
    return fail(QStringLiteral("%1 is being changed by another program all the time")
                    .arg(pathForFolder(folder)),
                Status::Read);
}
