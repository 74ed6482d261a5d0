#include "platform/trash.h"

#include "platform/filemanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}
} // namespace

bool Trash::moveToTrash(const QString &path, QString *trashedPath, QString *error)
{
    if (trashedPath)
        trashedPath->clear();
    if (!FileManager::fileExists(path)) {
        setError(error, QStringLiteral("No such item: %1").arg(path));
        return false;
    }
    // Qt falls back to the home trash, which it makes inside the user's data folder
    // but without making that folder; when it cannot make the trash it uses the
    // current working directory instead. The folder must exist before anything goes.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty() || !QDir().mkpath(data)) {
        setError(error, QStringLiteral("No folder for the trash: %1").arg(data));
        return false;
    }
    QString where;
    // Qt finds the trash of the item's own file system, so that nothing is copied
    // across devices, and writes the record that lets the file manager put it back.
    if (!QFile::moveToTrash(path, &where) || where.isEmpty()) {
        setError(error, QStringLiteral("Cannot move %1 to the trash").arg(path));
        return false;
    }
    // Whatever took the item must be a trash: its record beside it, on an absolute path.
    const QString info = infoPathForTrashedItem(where);
    if (!QFileInfo(where).isAbsolute() || info.isEmpty() || !FileManager::fileExists(info)) {
        if (FileManager::moveItem(where, path)) {
            if (!info.isEmpty())
                FileManager::removeItem(info);
        }
        setError(error, QStringLiteral("No trash could take %1").arg(path));
        return false;
    }
    if (trashedPath)
        *trashedPath = where;
    return true;
}

QString Trash::infoPathForTrashedItem(const QString &trashedPath)
{
    const QFileInfo item(QDir::cleanPath(trashedPath));
    const QDir files = item.dir();
    if (files.dirName() != QLatin1String("files"))
        return QString();
    QDir trash = files;
    if (!trash.cdUp())
        return QString();
    return trash.filePath(QStringLiteral("info/") + item.fileName() + QStringLiteral(".trashinfo"));
}

bool Trash::restore(const QString &trashedPath, const QString &originalPath, QString *error)
{
    if (!FileManager::fileExists(trashedPath)) {
        setError(error, QStringLiteral("%1 is no longer in the trash").arg(trashedPath));
        return false;
    }
    if (!FileManager::moveItem(trashedPath, originalPath, error))
        return false;
    const QString info = infoPathForTrashedItem(trashedPath);
    // A record left behind would show the item as still in the trash.
    if (!info.isEmpty() && FileManager::fileExists(info))
        FileManager::removeItem(info);
    return true;
}
