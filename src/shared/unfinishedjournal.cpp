/*
 * Writes a journal as a uniquely named hidden file before multi-step work, removes it once the
 * work is done, and lets a later start collect the journals other processes left. The name embeds
 * the writing process's id, which leftBehind uses both to skip this process's own journals and,
 * optionally, those of processes still alive.
 */
#include "shared/unfinishedjournal.h"

#include "platform/regularfile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr qint64 largestJournal = 64 * 1024;
} // namespace

UnfinishedJournal::UnfinishedJournal(const QString &folderWithSlash, const QStringList &lines)
{
    QByteArray pattern = QFile::encodeName(folderWithSlash + namePrefix()) +
                         QByteArray::number(qint64(::getpid())) + "-XXXXXX";
    // mkstemp replaces the trailing XXXXXX and creates the file exclusively; on failure path_
    // stays empty and isValid() is false.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return;
    // Lines {"a", "b"} become "a\nb\n", which leftBehind splits back into "a", "b" and "".
    const QByteArray bytes = lines.join(QLatin1Char('\n')).toUtf8() + '\n';
    const bool written =
        ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    path_ = QFile::decodeName(pattern);
    // path_ is set first so that dismiss() removes a file that was only partly written or not
    // synced.
    if (!written)
        dismiss();
}

void UnfinishedJournal::dismiss()
{
    if (!path_.isEmpty())
        ::unlink(QFile::encodeName(path_).constData());
    // Clearing makes a second call, such as the destructor's, do nothing.
    path_.clear();
}

QList<UnfinishedJournal::Entry> UnfinishedJournal::leftBehind(const QString &folderWithSlash,
                                                              bool onlyOfEndedProcesses)
{
    const QString prefix = namePrefix();
    // The trailing dash keeps process 12's own prefix from matching the journals of process 123.
    const QString own = prefix + QString::number(qint64(::getpid())) + QLatin1Char('-');
    QList<Entry> entries;
    const QStringList names =
        QDir(folderWithSlash)
            .entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (!name.startsWith(prefix) || name.startsWith(own))
            continue;
        if (onlyOfEndedProcesses) {
            bool isNumber = false;
            const qint64 pid =
                name.mid(prefix.size()).section(QLatin1Char('-'), 0, 0).toLongLong(&isNumber);
            // kill with signal 0 only probes: success or EPERM means a process with that id
            // exists, so its journal is left alone.
            if (isNumber && pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM))
                continue;
        }
        const QString path = folderWithSlash + name;
        struct stat info;
        // lstat does not follow links, so a symlink, folder or FIFO is passed over here.
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        // Checked again as it is opened: it may have become a FIFO since.
        const RegularFile::Contents journal = RegularFile::readWhole(path, largestJournal);
        if (!journal.ok)
            continue;
        entries.append({path, QString::fromUtf8(journal.bytes).split(QLatin1Char('\n'))});
    }
    return entries;
}
