/*
 * Does the attachment pane's file work against a single folder path, and keeps no state between
 * calls. copyInto copies each source in under a name from AttachmentFolder::availableName and may
 * then trash the source. writeImage encodes an image into a newly created file. removeEntry
 * deletes one entry and may clear away the folder. The two writers try at most three candidate
 * names rather than write over an existing entry.
 */
#include "library/attachments/attachmentfileoperations.h"

#include "library/notefile/attachmentfolder.h"
#include "platform/filemanager.h"
#include "platform/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

namespace {

// Normalises the folder string so that joining it with '/' gives exactly one separator; e.g.
// "/n/a/./" becomes "/n/a".
QString folderPath(const QString &folder)
{
    QString path = QDir::cleanPath(folder);
    return path;
}

} // namespace

// Only delegates; the comparison rules are FileManager::isSameOrInside's.
bool AttachmentFileOperations::isSameOrInside(const QString &path, const QString &folder)
{
    return FileManager::isSameOrInside(path, folder);
}

QList<AttachmentFileOperations::CopyOutcome>
AttachmentFileOperations::copyInto(const QString &folder, const QStringList &sources,
                                   bool trashSources, const QStringList &keepSources)
{
    QList<CopyOutcome> outcomes;
    const QString target = folderPath(folder);
    for (const QString &source : sources) {
        // Empty or missing sources are dropped silently, so they get no outcome and no error.
        if (source.isEmpty() || !FileManager::fileExists(source))
            continue;
        // Dragging an attachment back onto its own pane copies nothing.
        if (isSameOrInside(source, target))
            continue;
        CopyOutcome outcome;
        outcome.source = source;
        // The reverse case: a source folder that holds the target, e.g. source "/n" with target
        // "/n/a", gets an error outcome instead of a copy.
        if (isSameOrInside(target, source)) {
            outcome.error = QStringLiteral("%1 holds the attachment folder and cannot be copied "
                                           "into it.")
                                .arg(source);
            outcomes.append(outcome);
            continue;
        }
        // Cleaning first keeps a trailing slash from emptying the name: "/x/pics/" gives "pics",
        // where QFileInfo would give "".
        const QString name = QFileInfo(QDir::cleanPath(source)).fileName();
        // Someone may create the same name between the look and the copy; the copy
        // never replaces, so take the next free name then.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const QString candidate = AttachmentFolder::availableName(target, name);
            QString error;
            if (FileManager::copyItem(source, target + QLatin1Char('/') + candidate, &error)) {
                outcome.name = candidate;
                outcome.error.clear();
                break;
            }
            // The last error is kept. When the candidate still does not exist, the failure was no
            // name clash and another name would not help, so the loop stops. After three clashes
            // the error stays and the outcome fails.
            outcome.error = error.isEmpty() ? QStringLiteral("Cannot copy %1").arg(source) : error;
            if (!FileManager::fileExists(target + QLatin1Char('/') + candidate))
                break;
        }
        // The keep test is "kept lies in source", so a dropped folder that contains the note file
        // is kept as well as the note file itself.
        if (outcome.ok() && trashSources) {
            bool keep = false;
            for (const QString &kept : keepSources)
                keep = keep || (!kept.isEmpty() && isSameOrInside(kept, source));
            if (!keep) {
                // A failed trash is only logged; the copy still counts as a success.
                outcome.trashed = QFile::moveToTrash(source);
                if (!outcome.trashed)
                    Log::message(QStringLiteral("Could not move %1 to the trash").arg(source));
            }
        }
        outcomes.append(outcome);
    }
    return outcomes;
}

QString AttachmentFileOperations::writeImage(const QString &folder, const QImage &image,
                                             const QString &name, const QByteArray &format)
{
    // A null image or a name that is not plain writes nothing and returns "".
    if (image.isNull() || !AttachmentFolder::isPlainName(name))
        return QString();
    const QString target = folderPath(folder);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QString candidate = AttachmentFolder::availableName(target, name);
        QFile file(target + QLatin1Char('/') + candidate);
        // NewOnly: a file that appeared meanwhile is never written over.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            continue;
        QImageWriter writer(&file, format);
        // The flush is checked too, so a write error shows before close.
        if (writer.write(image) && file.flush()) {
            file.close();
            return candidate;
        }
        Log::message(QStringLiteral("Could not write the dropped image %1: %2")
                         .arg(candidate, writer.errorString()));
        // A failed encode or write deletes the new file and gives up without another attempt,
        // since the fault is not the name.
        file.close();
        file.remove();
        return QString();
    }
    return QString();
}

bool AttachmentFileOperations::removeEntry(const QString &folder, const QString &name,
                                           bool removeFolderWhenEmpty)
{
    // A plain name keeps the removal to one direct entry of the folder.
    if (!AttachmentFolder::isPlainName(name))
        return false;
    const QString target = folderPath(folder);
    const QString path = target + QLatin1Char('/') + name;
    if (!FileManager::fileExists(path))
        return false;
    QString error;
    if (!FileManager::removeItem(path, &error)) {
        Log::message(error);
        return false;
    }
    if (removeFolderWhenEmpty) {
        const QStringList rest = FileManager::contentsOfDirectory(target);
        // This stays true for a folder with nothing left, so the folder is also cleared when the
        // removed entry was the only one.
        bool onlyBookkeeping = true;
        for (const QString &entry : rest)
            onlyBookkeeping = onlyBookkeeping && AttachmentFolder::isHiddenEntry(entry);
        if (onlyBookkeeping) {
            // rmdir removes only an empty directory, so any leftover that QFile::remove could not
            // delete keeps the folder. The result is true either way.
            for (const QString &entry : rest)
                QFile::remove(target + QLatin1Char('/') + entry);
            // rmdir: it goes only when it is empty by now.
            QDir().rmdir(target);
        }
    }
    return true;
}
