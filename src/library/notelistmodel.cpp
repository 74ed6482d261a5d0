/*
 * Keeps the note list's file names and one prebuilt NoteRow per file, and hands each row's texts
 * to the view through the custom roles. setFiles replaces everything under a model reset and
 * builds every row with one NoteRowBuilder. reformat rebuilds the rows of the same files in place,
 * using the folder, settings and width function stored by the last setFiles. Dragging exports the
 * sorted dragged rows under the private type, plus a plain text when exactly one row is dragged.
 */
#include "library/notelistmodel.h"

#include "shared/archivedvalues.h"

#include <QMimeData>

#include <algorithm>

NoteListModel::NoteListModel(QObject *parent) : QAbstractListModel(parent) {}

int NoteListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(files_.size());
}

QVariant NoteListModel::data(const QModelIndex &index, int role) const
{
    // rowCount counts files_ while this reads rows_; setFiles, reformat and clear keep both the
    // same length, and the bound check still yields an empty value for any row past rows_.
    if (!index.isValid() || index.row() >= rows_.size())
        return QVariant();
    const NoteRow &row = rows_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.text();
    case Qt::ToolTipRole:
        return row.title;
    case FileNameRole:
        return row.fileName;
    case TitleRole:
        return row.title;
    case DotLabelRole:
        return row.dotLabel;
    case DeletedRole:
        return row.deleted;
    case DisplayTitleRole:
        return row.displayTitle;
    case CreatedRole:
        return row.createdLine;
    case ModifiedRole:
        return row.modifiedLine;
    case PreviewRole:
        return row.preview;
    default:
        return QVariant();
    }
}

void NoteListModel::setFiles(const QString &folderWithSlash, const QStringList &files,
                             const NoteRowSettings &settings, NoteRowBuilder::WidthFunction width,
                             const QString &loadedTitle, int popupLabel)
{
    beginResetModel();
    folder_ = folderWithSlash;
    files_ = files;
    settings_ = settings;
    width_ = std::move(width);
    rows_.clear();
    // One builder serves every row, so its date formatter and labels are made once per listing
    // rather than once per row.
    NoteRowBuilder builder(folder_, settings_, width_);
    rows_.reserve(files_.size());
    for (const QString &name : std::as_const(files_))
        rows_.append(builder.build(name, loadedTitle, popupLabel));
    endResetModel();
}

void NoteListModel::reformat(const QString &loadedTitle, int popupLabel)
{
    // Rows are replaced without a model reset, so the view keeps its selection; rows_[i] relies on
    // rows_ having one entry per file, as setFiles and clear leave it.
    NoteRowBuilder builder(folder_, settings_, width_);
    for (int i = 0; i < files_.size(); ++i)
        rows_[i] = builder.build(files_.at(i), loadedTitle, popupLabel);
    // An empty list has no index range to report, and index(-1) would be invalid.
    if (!files_.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(files_.size()) - 1));
}

void NoteListModel::clear()
{
    beginResetModel();
    files_.clear();
    rows_.clear();
    endResetModel();
}

Qt::ItemFlags NoteListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractListModel::flags(index);
    if (index.isValid())
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList NoteListModel::mimeTypes() const
{
    return {QLatin1String(MyPrivateTableViewDataType), QStringLiteral("text/plain")};
}

QMimeData *NoteListModel::mimeData(const QModelIndexList &indexes) const
{
    QList<int> rows;
    // An index per column or a repeated index counts its row once: indexes on rows 5, 2, 5 give
    // the rows [2, 5] after sorting.
    for (const QModelIndex &index : indexes) {
        if (index.isValid() && !rows.contains(index.row()))
            rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    auto *data = new QMimeData;
    data->setData(QLatin1String(MyPrivateTableViewDataType),
                  ArchivedValues::archiveObject(QVariant::fromValue(rows)));
    // Only a single dragged row gets plain text: with the format "Note: %@" and the title "Trip"
    // the text is "Note: Trip".
    if (rows.size() == 1 && rows.first() < rows_.size()) {
        QString text = dragFormat_;
        text.replace(QStringLiteral("%@"), rows_.at(rows.first()).title);
        data->setText(text);
    }
    return data;
}

Qt::DropActions NoteListModel::supportedDragActions() const
{
    return Qt::CopyAction;
}

Qt::DropActions NoteListModel::supportedDropActions() const
{
    // Copy is declared for drops, but canDropMimeData refuses every drop.
    return Qt::CopyAction;
}
