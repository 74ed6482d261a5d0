#include "documents/workfolder.h"

#include "platform/log.h"
#include "shared/appsupportfilepaths.h"
#include "shared/unfinishedjournal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// A work folder that never got its lock (its work was killed as it began) is that
// old before it counts as left over: work that is starting has not locked it yet.
constexpr qint64 unlockedWorkFolderSeconds = 24 * 60 * 60;

QString supportFolder()
{
    return QDir::cleanPath(AppSupportFilePaths::appSupportFilePath());
}

// The first line of a journal that names a work folder in a folder of the user's.
const QString journalKind = QStringLiteral("work folder");
} // namespace

WorkFolder::WorkFolder(const QString &prefix) : WorkFolder(prefix, QString()) {}

WorkFolder::WorkFolder(const QString &prefix, const QString &parent, const QString &parkedPrefix)
{
    QDir().mkpath(supportFolder());
    const QString in = parent.isEmpty() ? supportFolder() : QDir::cleanPath(parent);
    // Written before the folder is made: a kill in between leaves a journal that finds
    // nothing to remove, never a folder that no journal names.
    if (!parent.isEmpty())
        journal_ = std::make_unique<UnfinishedJournal>(
            supportFolder() + QLatin1Char('/'), QStringList{journalKind, in, prefix, parkedPrefix});
    QTemporaryDir folder(in + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX"));
    if (!folder.isValid()) {
        Log::message(QStringLiteral("Cannot make a work folder: %1").arg(folder.errorString()));
        return;
    }
    folder.setAutoRemove(false);
    path_ = folder.path();
    // Held while the work goes, so that no other work takes the folder for a left-over
    // one; it goes before the folder does.
    lock_ = std::make_unique<QLockFile>(path_ + QLatin1Char('/') + lockName());
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        // The work can go on: a folder without a lock is left alone for a day.
        Log::message(QStringLiteral("Cannot lock the work folder %1 (error %2)")
                         .arg(path_)
                         .arg(int(lock_->error())));
    }
}

WorkFolder::~WorkFolder()
{
    lock_.reset();
    if (isValid() && !kept_ && !QDir(path_).removeRecursively())
        Log::message(QStringLiteral("Cannot remove the work folder %1").arg(path_));
    journal_.reset();
}

QString WorkFolder::lockName()
{
    return QStringLiteral("run.lock");
}

int WorkFolder::removeStale(const QString &prefix)
{
    return removeStaleFolders(supportFolder(), prefix, false, QString());
}

int WorkFolder::removeInterrupted()
{
    int removed = 0;
    for (const UnfinishedJournal::Entry &journal :
         UnfinishedJournal::leftBehind(supportFolder() + QLatin1Char('/'), true)) {
        const QStringList &lines = journal.lines;
        if (lines.size() < 4 || lines[0] != journalKind)
            continue;
        const QString &parent = lines[1];
        const QString &prefix = lines[2];
        // Only what a work folder's journal can hold: a folder by its whole path and a
        // plain name's beginning.
        if (QDir::isAbsolutePath(parent) && !prefix.isEmpty() &&
            !prefix.contains(QLatin1Char('/')) && !lines[3].contains(QLatin1Char('/')) &&
            QFileInfo(parent).isDir())
            removed += removeStaleIn(parent, prefix, lines[3]);
        QFile::remove(journal.path);
    }
    return removed;
}

int WorkFolder::removeStaleIn(const QString &parent, const QString &prefix,
                              const QString &parkedPrefix)
{
    return removeStaleFolders(QDir::cleanPath(parent), prefix, true, parkedPrefix);
}

int WorkFolder::removeStaleFolders(const QString &support, const QString &prefix, bool usersFolder,
                                   const QString &parkedPrefix)
{
    // What QTemporaryDir puts for the "XXXXXX" of the template.
    const QRegularExpression pattern(QLatin1Char('^') + QRegularExpression::escape(prefix) +
                                     QStringLiteral("[A-Za-z0-9]{6}$"));
    const QStringList names =
        QDir(support).entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    int removed = 0;
    for (const QString &name : names) {
        if (!pattern.match(name).hasMatch())
            continue;
        const QString folder = support + QLatin1Char('/') + name;
        // A real folder of this user's, not a link to one elsewhere.
        struct stat info;
        if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::geteuid())
            continue;
        // Looked at before the lock is tried, which would leave the folder without one.
        if (usersFolder && !parkedPrefix.isEmpty() &&
            !QDir(folder)
                 .entryList({parkedPrefix + QLatin1Char('*')},
                            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                 .isEmpty())
            continue;
        const QString lockPath = folder + QLatin1Char('/') + lockName();
        struct stat lockInfo;
        if (::lstat(QFile::encodeName(lockPath).constData(), &lockInfo) != 0) {
            if (usersFolder || errno != ENOENT ||
                QDateTime::currentSecsSinceEpoch() - qint64(info.st_mtime) <
                    unlockedWorkFolderSeconds)
                continue;
        } else {
            if (!S_ISREG(lockInfo.st_mode))
                continue;
            // Stale only when the process that wrote the lock is gone (or another program
            // has its number now), never for its age alone: work may take long.
            QLockFile lock(lockPath);
            lock.setStaleLockTime(0);
            if (!lock.tryLock(0))
                continue;
            // No work goes on in the folder: its own is over and no new work takes a
            // folder that exists already.
            lock.unlock();
        }
        // Links inside are removed as links, never followed.
        if (QDir(folder).removeRecursively()) {
            ++removed;
        } else {
            Log::message(QStringLiteral("Cannot remove the left-over work folder %1").arg(folder));
        }
    }
    return removed;
}
