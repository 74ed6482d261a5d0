/*
 * Holds the listed file names and builds each NoteRow lazily through a NoteRowBuilder that is made
 * anew by each setFiles call. Built rows are cached in rows_, and built_ marks which entries are
 * filled. setFiles, clear, removeFile and insertFile keep files_, rows_ and built_ the same
 * length, because row() indexes all three with one number. A drag carries the sorted row numbers
 * archived under the private type; for a single row it also carries the title set into the drag
 * format as plain text.
 */
#include "library/notelist/notelistmodel.h"

#include "shared/window/archivedvalues.h"

#include <QMimeData>

#include <algorithm>

NoteListModel::NoteListModel(QObject *parent) : QAbstractListModel(parent) {}

NoteListModel::~NoteListModel() = default;

const NoteRow &NoteListModel::row(int row) const
{
    // The row is built on its first request and cached; a const caller may fill the cache because
    // it is mutable. With no builder yet, as when insertFile comes before any setFiles, an empty
    // NoteRow is cached.
    if (!built_.at(row)) {
        rows_[row] =
            builder_ ? builder_->build(files_.at(row), loadedTitle_, popupLabel_) : NoteRow();
        built_[row] = true;
        ++builtCount_;
    }
    return rows_.at(row);
}

void NoteListModel::forgetRows()
{
    // Both caches are resized to the current file count with every entry unbuilt, which keeps them
    // in step with files_.
    rows_ = QList<NoteRow>(files_.size());
    built_ = QList<bool>(files_.size(), false);
    builtCount_ = 0;
}

int NoteListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(files_.size());
}

QVariant NoteListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= files_.size())
        return QVariant();
    const NoteRow &row = this->row(index.row());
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
    loadedTitle_ = loadedTitle;
    popupLabel_ = popupLabel;
    builder_ = std::make_unique<NoteRowBuilder>(folder_, settings_, width_);
    forgetRows();
    endResetModel();
}

void NoteListModel::reformat(const QString &loadedTitle, int popupLabel)
{
    loadedTitle_ = loadedTitle;
    popupLabel_ = popupLabel;
    // Dates, labels and attachment marks change with the files: read them afresh,
    // and only for the rows somebody looks at.
    forgetRows();
    // With no files there is no valid index range to report.
    if (!files_.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(files_.size()) - 1));
}

void NoteListModel::clear()
{
    beginResetModel();
    files_.clear();
    forgetRows();
    endResetModel();
}

void NoteListModel::removeFile(int row)
{
    if (row < 0 || row >= files_.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    files_.removeAt(row);
    rows_.removeAt(row);
    // takeAt returns whether the removed row had been built, so builtCount_ stays a count of the
    // built entries.
    if (built_.takeAt(row))
        --builtCount_;
    endRemoveRows();
}

void NoteListModel::insertFile(int row, const QString &fileName)
{
    if (row < 0 || row > files_.size())
        return;
    beginInsertRows(QModelIndex(), row, row);
    files_.insert(row, fileName);
    // The new row starts unbuilt; its empty placeholder is replaced when the row is first asked
    // for.
    rows_.insert(row, NoteRow());
    built_.insert(row, false);
    endInsertRows();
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
    // Each row number is kept once, however many indexes of the same row are passed in.
    QList<int> rows;
    for (const QModelIndex &index : indexes) {
        if (index.isValid() && !rows.contains(index.row()))
            rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    auto *data = new QMimeData;
    data->setData(QLatin1String(MyPrivateTableViewDataType),
                  ArchivedValues::archiveObject(QVariant::fromValue(rows)));
    // The plain-text form is set only when exactly one row is dragged and that row is within
    // files_.
    if (rows.size() == 1 && rows.first() < files_.size()) {
        QString text = dragFormat_;
        // For example, the format "Open %@" with the title Notes gives "Open Notes"; the default
        // "%@" gives the title alone.
        text.replace(QStringLiteral("%@"), row(rows.first()).title);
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
    return Qt::CopyAction;
}
