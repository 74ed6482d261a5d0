#pragma once

#include <QAbstractListModel>
#include <QStringList>

// The note list of the export window: the file names (with extension) of the notes
// to export, in export order. The user prunes it and reorders it by dragging rows;
// a drag carries the dragged rows under the private row type
// (MyPrivateTableViewDataType), and a drop moves the first of them.
class ExportNoteList : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit ExportNoteList(QObject *parent = nullptr);

    const QStringList &names() const { return names_; }
    void setNames(const QStringList &names);
    // Removes the entry at `row`; false when there is none.
    bool removeEntry(int row);

    // The notes of a folder: the names whose extension is `extension` (hidden ones
    // too), sorted as a file browser does; none when the folder cannot be listed.
    static QStringList notesInFolder(const QString &folder, const QString &extension);
    // Ignoring case, with runs of digits compared by value ("Note 2" before
    // "note 10"); names that compare equal so keep a fixed order.
    static void sortNames(QStringList &names);
    // Moves the entry at `from` to land just before the entry that was at `row`
    // (`row` == the count: to the end). False, with nothing changed, when `from` is
    // no entry or `row` lies beyond the end.
    static bool moveEntry(QStringList &names, int from, int row);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Dragging copies as far as the view is told, so that it never removes the
    // dragged rows itself: the drop has already moved them.
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

private:
    QStringList names_;
};
