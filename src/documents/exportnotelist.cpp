/*
 * Holds the note file names the export window will write, in order, lists a folder's notes in
 * natural order, and reorders them by drag and drop. A drag archives only the dragged row numbers
 * under the private row type. A drop unarchives them and moves the first with moveEntry on a copy
 * of the names. The model is then reset with that copy, so views see one reset. setNames also
 * resets the whole model, while removeEntry signals a single row's removal.
 */
#include "documents/exportnotelist.h"

#include "platform/filemanager.h"
#include "shared/window/archivedvalues.h"

#include <QCollator>
#include <QMimeData>

#include <algorithm>

ExportNoteList::ExportNoteList(QObject *parent) : QAbstractListModel(parent) {}

void ExportNoteList::setNames(const QStringList &names)
{
    beginResetModel();
    names_ = names;
    endResetModel();
}

bool ExportNoteList::removeEntry(int row)
{
    if (row < 0 || row >= names_.size())
        return false;
    beginRemoveRows(QModelIndex(), row, row);
    names_.removeAt(row);
    endRemoveRows();
    return true;
}

QStringList ExportNoteList::notesInFolder(const QString &folder, const QString &extension)
{
    QStringList notes;
    if (folder.isEmpty())
        return notes;
    const QString suffix = QLatin1Char('.') + extension;
    for (const QString &name : FileManager::contentsOfDirectory(folder)) {
        // A name that is only the suffix, with nothing before the dot, is not counted as a note.
        if (name.endsWith(suffix) && name.size() > suffix.size())
            notes.append(name);
    }
    sortNames(notes);
    return notes;
}

namespace {
// The name cut into runs of digits and runs of everything else.
QStringList chunks(const QString &name)
{
    QStringList parts;
    // Each pass takes the longest run of characters that are all digits or all non-digits, so
    // "Note12b" gives "Note", "12", "b".
    for (qsizetype at = 0; at < name.size();) {
        const bool digits = name.at(at).isDigit();
        qsizetype end = at;
        while (end < name.size() && name.at(end).isDigit() == digits)
            ++end;
        parts.append(name.mid(at, end - at));
        at = end;
    }
    return parts;
}

// Two runs of digits by the number they write: leading zeros aside, the longer is
// larger, and of two as long the first differing digit decides.
int compareNumbers(QStringView a, QStringView b)
{
    // Leading zeros go, but one digit is always kept, so "000" becomes "0". Then "007" against
    // "10" is "7" against "10": the shorter run is smaller and the answer is -1.
    while (a.size() > 1 && a.front() == QLatin1Char('0'))
        a = a.mid(1);
    while (b.size() > 1 && b.front() == QLatin1Char('0'))
        b = b.mid(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}
} // namespace

void ExportNoteList::sortNames(QStringList &names)
{
    // The collator compares the text between the numbers in the user's language;
    // the numbers are compared here, since not every locale's collator can.
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Runs are compared pair by pair. A pair that is not two digit runs, such as digits against
    // text, goes to the collator.
    const auto compare = [&](const QString &a, const QString &b) {
        const QStringList left = chunks(a);
        const QStringList right = chunks(b);
        for (qsizetype i = 0; i < qMin(left.size(), right.size()); ++i) {
            const QString &x = left.at(i);
            const QString &y = right.at(i);
            const int order = x.front().isDigit() && y.front().isDigit() ? compareNumbers(x, y)
                                                                         : collator.compare(x, y);
            if (order != 0)
                return order;
        }
        // When every shared run is equal, the name with fewer runs sorts first, so "Note" comes
        // before "Note 2".
        if (left.size() != right.size())
            return left.size() < right.size() ? -1 : 1;
        return 0;
    };
    std::stable_sort(names.begin(), names.end(), [&](const QString &a, const QString &b) {
        const int order = compare(a, b);
        // Names the collator finds equal, such as "Note" and "note", are ordered by plain
        // code-point comparison. 'N' is below 'n', so "Note" comes first whatever their starting
        // order.
        return order != 0 ? order < 0 : a < b;
    });
}

bool ExportNoteList::moveEntry(QStringList &names, int from, int row)
{
    if (from < 0 || from >= names.size() || row < 0 || row > names.size())
        return false;
    const QString entry = names.at(from);
    // When moving up, the later entry is removed first, so the earlier `row` still points where it
    // did. From 3 to row 1, the entry is removed at 3 and inserted at 1.
    if (from >= row) {
        names.removeAt(from);
        names.insert(row, entry);
    } else {
        // Inserted first, then the old place removed: it lands before the entry
        // that was at `row`.
        names.insert(row, entry);
        // With a, b, c, d and from 0, row 2: inserting gives a, b, a, c, d, and removing index 0
        // leaves b, a, c, d, so a lands before c.
        names.removeAt(from);
    }
    return true;
}

int ExportNoteList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(names_.size());
}

QVariant ExportNoteList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= names_.size())
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return names_.at(index.row());
    return QVariant();
}

Qt::ItemFlags ExportNoteList::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags base = QAbstractListModel::flags(index);
    if (!index.isValid())
        return base | Qt::ItemIsDropEnabled;
    // Rows can be dragged and dropped on but never edited in place. The empty area below the rows,
    // an invalid index, only takes drops.
    return (base | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled) & ~Qt::ItemIsEditable;
}

Qt::DropActions ExportNoteList::supportedDragActions() const
{
    return Qt::CopyAction;
}

Qt::DropActions ExportNoteList::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

QStringList ExportNoteList::mimeTypes() const
{
    return {QString::fromLatin1(MyPrivateTableViewDataType)};
}

QMimeData *ExportNoteList::mimeData(const QModelIndexList &indexes) const
{
    QList<int> rows;
    for (const QModelIndex &index : indexes)
        if (index.isValid())
            rows.append(index.row());
    auto *data = new QMimeData;
    // Only row numbers travel, not names. The drop reads them against names_ as it stands then, so
    // the drag works only within this list.
    data->setData(QString::fromLatin1(MyPrivateTableViewDataType),
                  ArchivedValues::archiveObject(QVariant::fromValue(rows)));
    return data;
}

bool ExportNoteList::canDropMimeData(const QMimeData *data, Qt::DropAction, int, int,
                                     const QModelIndex &) const
{
    return data && data->hasFormat(QString::fromLatin1(MyPrivateTableViewDataType));
}

bool ExportNoteList::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                  const QModelIndex &parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    const std::optional<QList<int>> rows = ArchivedValues::unarchiveIndexSet(
        data->data(QString::fromLatin1(MyPrivateTableViewDataType)));
    if (!rows || rows->isEmpty())
        return false;
    // Dropped onto a row: before it; onto the empty space below the rows: at the end.
    int target = row;
    if (target < 0)
        target = parent.isValid() ? parent.row() : int(names_.size());
    QStringList moved = names_;
    // Only the first dragged row moves; any others stay where they are. An archived row that no
    // longer exists returns false and leaves the list unchanged.
    if (!moveEntry(moved, rows->first(), target))
        return false;
    beginResetModel();
    names_ = moved;
    endResetModel();
    return true;
}
