#pragma once

#include "editor/batchreplaceengine.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

// The batch-replace hits as the rows of a table: search text, replace text,
// location, and the row's action. Nothing is made per row: a list of tens of
// thousands of hits costs its list alone.
class BatchReplaceMatchModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { SearchColumn, ReplaceColumn, IndexColumn, ActionColumn, ColumnCount };

    // The header's texts, in column order, and the text of every action cell.
    BatchReplaceMatchModel(const QStringList &headers, const QString &actionText,
                           QObject *parent = nullptr);

    void setMatches(const QList<BatchReplaceMatch> &matches);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QStringList headers_;
    QString actionText_;
    QList<BatchReplaceMatch> matches_;
};
