/*
 * Keeps the notebook records in the user defaults and tracks which one is current, with a copy of
 * its save path and bookmark. Each method reads the records afresh through records(), and reorders
 * are written back through storeRecords. select checks that a record is usable, lets
 * sortBooksAutomatically move it to the front, then adopt copies its path and bookmark and emits
 * currentChanged. The window title and the last note title of each notebook also come from here;
 * the note title is stored under the current save path.
 */
#include "library/notebooks/notebookstore.h"

#include "platform/stringstable.h"
#include "platform/userdefaults.h"

NotebookStore::NotebookStore(UserDefaults &defaults, QObject *parent)
    : QObject(parent), defaults_(defaults)
{
}

QList<NotebookRecord> NotebookStore::records() const
{
    return NotebookRecord::listFromVariant(
        defaults_.arrayForKey(QLatin1String(NotebookRecord::DiarySaveDestinations)));
}

int NotebookStore::count() const
{
    return int(records().size());
}

void NotebookStore::storeRecords(const QList<NotebookRecord> &records)
{
    defaults_.setObject(NotebookRecord::listToVariant(records),
                        QLatin1String(NotebookRecord::DiarySaveDestinations));
}

void NotebookStore::adopt(int index, const QList<NotebookRecord> &records)
{
    // This is computed before current_ is overwritten. Re-adopting the same index emits only when
    // that record's path changed, and going from -1 to -1 emits nothing.
    const bool changed =
        index != current_ || (index >= 0 && records.at(index).savePath() != savePath_);
    current_ = index;
    if (index >= 0) {
        savePath_ = records.at(index).savePath();
        bookmark_ = records.at(index).bookmark;
    } else {
        savePath_ = QStringLiteral("");
        bookmark_.clear();
    }
    if (changed)
        Q_EMIT currentChanged();
}

int NotebookStore::select(int index)
{
    QList<NotebookRecord> list = records();
    if (index < 0 || index >= list.size() || !list.at(index).isUsable())
        return -1;
    index = sortBooksAutomatically(index);
    // The records are read again because sortBooksAutomatically may have stored a new order, which
    // makes list stale. With sorting on, select(3) moves record 3 to the front and adopts index 0.
    adopt(index, records());
    return index;
}

void NotebookStore::setCurrentIndexWithoutSorting(int index)
{
    const QList<NotebookRecord> list = records();
    // Unlike select, an unusable record is not refused here: the nearest usable one is taken, or
    // -1 clears the current notebook.
    adopt(usableIndexNear(list, index), list);
}

int NotebookStore::indexAfterCollectionUpdate(int oldIndex) const
{
    return oldIndex >= 0 && oldIndex < count() ? oldIndex : 0;
}

int NotebookStore::indexAfterReorder(const QList<NotebookRecord> &records, const QString &name,
                                     int oldIndex)
{
    int found = oldIndex;
    for (int i = 0; i < records.size(); ++i) {
        if (records.at(i).name == name)
            found = i;
    }
    return found;
}

int NotebookStore::usableIndexNear(const QList<NotebookRecord> &records, int preferred)
{
    if (records.isEmpty())
        return -1;
    // The index is clamped first: with 4 records, 7 becomes 3 and -2 becomes 0. Usable flags
    // F,T,F,F with preferred 2 find nothing going forward, then find 1 going back.
    preferred = qBound(0, preferred, int(records.size()) - 1);
    for (int i = preferred; i < records.size(); ++i) {
        if (records.at(i).isUsable())
            return i;
    }
    for (int i = preferred - 1; i >= 0; --i) {
        if (records.at(i).isUsable())
            return i;
    }
    return -1;
}

int NotebookStore::sortBooksAutomatically(int index)
{
    if (!defaults_.boolForKey(QLatin1String(SortBooksAutomatically)))
        return index;
    QList<NotebookRecord> list = records();
    // Index 0 needs no move and stores nothing. A negative index is handed back as it is, and one
    // past the end becomes 0.
    if (index <= 0 || index >= list.size())
        return index < 0 ? index : 0;
    // Records 0 to index-1 each shift down by one, so with index 3 a current_ of 1 becomes 2. If
    // the moved record was current, current_ becomes 0, and select's adopt(0) then sees no index
    // change.
    list.move(index, 0);
    storeRecords(list);
    // The current notebook moved along with the others.
    if (current_ >= 0 && current_ < index)
        ++current_;
    else if (current_ == index)
        current_ = 0;
    return 0;
}

QString NotebookStore::windowTitle(int index, qsizetype entryCount) const
{
    const QList<NotebookRecord> list = records();
    const QString name = index >= 0 && index < list.size() ? list.at(index).name : QString();
    if (!defaults_.boolForKey(QLatin1String(DisplayEntryCountInWindowTitle)))
        return name;
    // With the count shown, name Work and count 1 give "Work (1 " plus the text for ENTRY and ")".
    // An out-of-range index leaves the name empty.
    return QStringLiteral("%1 (%2 %3)")
        .arg(name)
        .arg(entryCount)
        .arg(StringsTable::text(QStringLiteral("Localizable"), entryCount == 1
                                                                   ? QStringLiteral("ENTRY")
                                                                   : QStringLiteral("ENTRIES")));
}

void NotebookStore::rememberLastSelection(const QString &title)
{
    if (savePath_.isEmpty())
        return;
    // The whole dictionary is rewritten, holding one title per save path. Another call for the
    // same folder replaces its title.
    QVariantMap selections = defaults_.dictionaryForKey(QLatin1String(LastSelections));
    selections.insert(savePath_, title);
    defaults_.setObject(selections, QLatin1String(LastSelections));
}

QString NotebookStore::rememberedLastSelection() const
{
    if (savePath_.isEmpty())
        return QString();
    const QVariantMap selections = defaults_.dictionaryForKey(QLatin1String(LastSelections));
    const auto found = selections.constFind(savePath_);
    return found == selections.constEnd() ? QString() : found->toString();
}
