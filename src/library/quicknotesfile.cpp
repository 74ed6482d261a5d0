/*
 * Reads and writes a notebook's quick-notes property list. read gives a status that tells a
 * missing file, which yields an empty list, from one that exists but holds no list. update reads,
 * lets the callback edit the list and writes it with PropertyList, and refuses when read found the
 * file unreadable.
 */
#include "library/quicknotesfile.h"

#include "shared/propertylist.h"

#include <QDir>
#include <QFileInfo>

QString QuickNotesFile::pathForFolder(const QString &folder)
{
    if (folder.isEmpty())
        return QString();
    return QDir(folder).filePath(QString::fromLatin1(fileName));
}

QuickNotesFile::Content QuickNotesFile::read(const QString &folder)
{
    Content content;
    const QString path = pathForFolder(folder);
    // QFileInfo::exists follows links, so a link to a missing file lands here too.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        // A dangling link is a file too: it must not be replaced by a new list.
        if (!path.isEmpty() && QFileInfo(path).isSymLink()) {
            content.status = Status::Unreadable;
            content.error = QStringLiteral("%1: a link to nothing").arg(path);
        }
        return content;
    }
    QString error;
    const std::optional<QVariant> root = PropertyList::readFromFile(path, &error);
    if (!root || root->typeId() != QMetaType::QVariantList) {
        content.status = Status::Unreadable;
        content.error = root ? QStringLiteral("%1: not a list of quick notes").arg(path)
                             : QStringLiteral("%1: %2").arg(path, error);
        return content;
    }
    content.status = Status::Read;
    content.records = root->toList();
    return content;
}

std::optional<QVariantList>
QuickNotesFile::update(const QString &folder, const std::function<bool(QVariantList &)> &change,
                       QString *error)
{
    const QString path = pathForFolder(folder);
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("the notebook has no folder");
        return std::nullopt;
    }
    Content content = read(folder);
    // An unreadable file is never written over. A missing one is created, with the callback
    // applied to an empty list.
    if (content.status == Status::Unreadable) {
        if (error)
            *error = content.error;
        return std::nullopt;
    }
    // When the callback declines, nothing is written and the list is returned as it was read.
    if (!change(content.records))
        return content.records;
    QString reason;
    if (!PropertyList::writeToFile(content.records, path, &reason)) {
        if (error)
            *error = reason;
        return std::nullopt;
    }
    return content.records;
}
