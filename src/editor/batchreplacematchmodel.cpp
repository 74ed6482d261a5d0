/*
 * Shows a list of batch-replace hits as a flat table: each row is one hit, and the columns are
 * those of the Column enum. setMatches swaps the whole list at once. data builds each cell when it
 * is asked for, from the stored match, and the action column shows the same text on every row.
 */
#include "editor/batchreplacematchmodel.h"

BatchReplaceMatchModel::BatchReplaceMatchModel(const QStringList &headers,
                                               const QString &actionText, QObject *parent)
    : QAbstractTableModel(parent), headers_(headers), actionText_(actionText)
{
}

void BatchReplaceMatchModel::setMatches(const QList<BatchReplaceMatch> &matches)
{
    // The row count can change in any way, so views are told to drop everything and read the rows
    // again instead of getting one insert or removal per row.
    beginResetModel();
    matches_ = matches;
    endResetModel();
}

int BatchReplaceMatchModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(matches_.size());
}

int BatchReplaceMatchModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant BatchReplaceMatchModel::data(const QModelIndex &index, int role) const
{
    // Guards against an index still held by a view after a reset shortened the list.
    if (!index.isValid() || index.row() >= matches_.size())
        return {};
    const BatchReplaceMatch &match = matches_.at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case SearchColumn:
            return match.search;
        case ReplaceColumn:
            return match.replace;
        case IndexColumn:
            return QString::number(match.location);
        case ActionColumn:
            return actionText_;
        default:
            return {};
        }
    }
    if (role == Qt::TextAlignmentRole && index.column() == ActionColumn)
        return int(Qt::AlignCenter);
    return {};
}

QVariant BatchReplaceMatchModel::headerData(int section, Qt::Orientation orientation,
                                            int role) const
{
    // Headers beyond the given list, the vertical header and every other role go to the base
    // implementation.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < headers_.size())
        return headers_.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
