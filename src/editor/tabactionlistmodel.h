#pragma once

#include "editor/tabactionstore.h"

#include <QAbstractListModel>

// The names of a TabActionStore as a one-column list: edited in place (a rename),
// dragged out as text (one row) or as the rows' indexes (the private type). A
// refused rename answers false and is reported by renameRefused() once the edit
// has closed, so that whoever shows a warning does not do it inside the editor's
// commit.
class TabActionListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // The column's identifier, as the list's header knows it.
    static constexpr const char *columnIdentifier = "styleName";

    explicit TabActionListModel(TabActionStore &store, QObject *parent = nullptr);

    TabActionStore &store() const { return store_; }
    QString nameAt(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;

Q_SIGNALS:
    // A rename went through (the row moved to where the new name sorts).
    void renamed(const QString &oldName, const QString &newName);
    // A rename was refused (white space, duplicate) or not written; queued.
    void renameRefused(const QString &name, const QString &newName,
                       TabActionStore::RenameResult result);

private:
    TabActionStore &store_;
};
