/*
 * Converts notebook entries between the stored dictionaries of DiarySaveDestinations and
 * NotebookRecord values, and derives the folder path a note is saved under. fromVariant takes the
 * three known keys out of the map, so only unknown ones stay in extra; toVariant lays the known
 * keys back over extra. A read followed by a write therefore keeps keys this program does not use.
 */
#include "library/notebooks/notebookrecord.h"

#include <QDir>
#include <QFileInfo>

NotebookRecord NotebookRecord::fromVariant(const QVariant &value)
{
    NotebookRecord record;
    QVariantMap map = value.toMap();
    record.name = map.take(QLatin1String(DiaryName)).toString();
    record.documentPath = map.take(QLatin1String(DiaryDocumentPath)).toString();
    record.bookmark = map.take(QLatin1String(DiarySecURL)).toByteArray();
    record.extra = map;
    return record;
}

QVariantMap NotebookRecord::toVariant() const
{
    QVariantMap map = extra;
    map.insert(QLatin1String(DiaryName), name);
    map.insert(QLatin1String(DiaryDocumentPath), documentPath);
    // An empty bookmark leaves the key out, so a record read without DiarySecURL is written back
    // without it.
    if (!bookmark.isEmpty())
        map.insert(QLatin1String(DiarySecURL), bookmark);
    return map;
}

QString NotebookRecord::savePath() const
{
    if (documentPath.isEmpty())
        return QString(QLatin1String(""));
    QString path = documentPath;
    // Example: "~/Diary" becomes the home path followed by "/Diary/"; "/Users/x/Diary" gets only
    // the "/".
    if (path.startsWith(QLatin1Char('~')))
        path = QDir::homePath() + path.mid(1);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

bool NotebookRecord::isUsable() const
{
    const QString path = savePath();
    // A documentPath of "/" comes back from savePath as "/", so this test keeps the root from
    // counting as a usable folder.
    return !path.isEmpty() && path != QLatin1String("/") && QFileInfo(path).isDir();
}

QList<NotebookRecord> NotebookRecord::listFromVariant(const QVariantList &list)
{
    QList<NotebookRecord> records;
    records.reserve(list.size());
    for (const QVariant &value : list)
        records.append(fromVariant(value));
    return records;
}

QVariantList NotebookRecord::listToVariant(const QList<NotebookRecord> &records)
{
    QVariantList list;
    list.reserve(records.size());
    for (const NotebookRecord &record : records)
        list.append(record.toVariant());
    return list;
}
