/*
 * Shows the names of a TabActionStore as a flat one-column list, reading straight from the store
 * on each call and resetting wholly when the store reports listReset. A rename goes to the store
 * inside a layout change, so persistent indexes follow their names to where they sort now. A
 * rename that went through emits renamed at once; a refusal or a failed write is posted as a
 * queued renameRefused. Drags carry the sorted, distinct row numbers in the private type and, for
 * a single row, the snippet's text.
 */
#include "editor/tabactionlistmodel.h"

#include "shared/window/archivedvalues.h"

#include <QMimeData>

#include <algorithm>

TabActionListModel::TabActionListModel(TabActionStore &store, QObject *parent)
    : QAbstractListModel(parent), store_(store)
{
    connect(&store_, &TabActionStore::listReset, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

QString TabActionListModel::nameAt(int row) const
{
    // Rows outside the list give a null string.
    return row >= 0 && row < store_.count() ? store_.names().at(row) : QString();
}

int TabActionListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(store_.count());
}

QVariant TabActionListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= store_.count())
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return store_.names().at(index.row());
    return QVariant();
}

bool TabActionListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= store_.count())
        return false;
    const QString name = store_.names().at(index.row());
    const QString newName = value.toString();
    // The names as they were, so that each persistent index's old row can be turned back into a
    // name once the rename has moved the rows.
    const QStringList before = store_.names();

    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const TabActionStore::RenameResult result = store_.renameTabAction(name, newName);
    // NotWritten counts as moved: rows are remapped and renamed is emitted just as for Renamed,
    // only the file was not written.
    const bool moved = result == TabActionStore::RenameResult::Renamed ||
                       result == TabActionStore::RenameResult::NotWritten;
    if (moved) {
        // Every kept index follows its snippet to the row where it sorts now.
        const QModelIndexList kept = persistentIndexList();
        QModelIndexList to;
        for (const QModelIndex &old : kept) {
            // Old row to name to new row; the renamed entry is looked up by its new name. With [b,
            // c, d] and d renamed to a, the index at row 2 goes to row 0 and the one at row 0 to
            // row 1.
            QString keptName = before.value(old.row());
            if (keptName == name)
                keptName = newName;
            to.append(this->index(int(store_.rowOfName(keptName)), 0));
        }
        changePersistentIndexList(kept, to);
    }
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);

    if (moved)
        Q_EMIT renamed(name, newName);
    // Unchanged and Renamed report nothing; NotWritten emits both signals. Queued, so receivers
    // run only once the view's editor has committed.
    if (result != TabActionStore::RenameResult::Renamed &&
        result != TabActionStore::RenameResult::Unchanged) {
        QMetaObject::invokeMethod(
            this, [this, name, newName, result] { Q_EMIT renameRefused(name, newName, result); },
            Qt::QueuedConnection);
    }
    // False for a refusal, so the view keeps the old name.
    return moved;
}

Qt::ItemFlags TabActionListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
           Qt::ItemNeverHasChildren;
}

QStringList TabActionListModel::mimeTypes() const
{
    return {QLatin1String(MyPrivateTableViewDataType), QStringLiteral("text/plain")};
}

QMimeData *TabActionListModel::mimeData(const QModelIndexList &indexes) const
{
    QList<int> rows;
    // Duplicate indexes of one row count once.
    for (const QModelIndex &index : indexes) {
        if (index.isValid() && index.row() < store_.count() && !rows.contains(index.row()))
            rows.append(index.row());
    }
    if (rows.isEmpty())
        return nullptr;
    std::sort(rows.begin(), rows.end());
    auto *data = new QMimeData;
    data->setData(QLatin1String(MyPrivateTableViewDataType),
                  ArchivedValues::archiveObject(QVariant::fromValue(rows)));
    // One snippet can be dropped as its text into any other program.
    if (rows.size() == 1)
        data->setText(store_.text(store_.names().at(rows.first())).value_or(QString()));
    return data;
}

Qt::DropActions TabActionListModel::supportedDragActions() const
{
    return Qt::CopyAction;
}

Qt::DropActions TabActionListModel::supportedDropActions() const
{
    // Nothing can be dropped onto the list; rows are only copied out.
    return Qt::IgnoreAction;
}
