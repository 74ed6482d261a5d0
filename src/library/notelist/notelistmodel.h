#pragma once

#include "library/notelist/noterowbuilder.h"

#include <QAbstractListModel>
#include <QStringList>

#include <memory>

// The note list's model: the file names in row order and the row
// each one shows. The view paints the rows; everything they say is made here.
//
// A row is built when it is first asked for, not when the notebook is listed: a row
// reads the file's dates, label and attachment folder, and a notebook of thousands
// of notes shows only a screenful of them. Listing and reformatting therefore cost
// next to nothing for the rows that are not on screen; a reformat forgets every
// row built so far, so that what is shown next is read afresh.
class NoteListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        FileNameRole = Qt::UserRole + 1,
        TitleRole,
        DotLabelRole,
        DeletedRole,
        DisplayTitleRole,
        CreatedRole,
        ModifiedRole,
        PreviewRole
    };

    explicit NoteListModel(QObject *parent = nullptr);
    ~NoteListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Rows are dragged out (to other programs as the title in `DragDropEntryFormat`
    // when one row is dragged); nothing is ever dropped on the list.
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData *, Qt::DropAction, int, int,
                         const QModelIndex &) const override
    {
        return false;
    }
    // The format for a single dragged row; "%@" stands for the title.
    void setDragDropEntryFormat(const QString &format) { dragFormat_ = format; }

    const QStringList &files() const { return files_; }
    // The row at `row` (0 <= row < rowCount()), built now when it was not yet.
    const NoteRow &row(int row) const;
    const NoteRowSettings &settings() const { return settings_; }
    double rowHeight() const { return settings_.rowHeight(); }
    int rowOf(const QString &fileName) const { return int(files_.indexOf(fileName)); }

    // Lists the folder afresh and builds its rows.
    void setFiles(const QString &folderWithSlash, const QStringList &files,
                  const NoteRowSettings &settings, NoteRowBuilder::WidthFunction width,
                  const QString &loadedTitle = QString(), int popupLabel = 0);
    // Builds the rows again for the same files (dates, labels or files changed).
    void reformat(const QString &loadedTitle = QString(), int popupLabel = 0);
    void clear();
    // A note of the folder gone or come, shown so at once until the folder is
    // listed afresh.
    void removeFile(int row);
    void insertFile(int row, const QString &fileName);

    // ---- For tests only: nothing in the program calls these ----
    // How many rows have been built since the last listing or reformat.
    int builtRowCount() const { return builtCount_; }

private:
    void forgetRows();

    QString folder_;
    QStringList files_;
    // Entry i is row i once built; `built_` tells which are.
    mutable QList<NoteRow> rows_;
    mutable QList<bool> built_;
    mutable int builtCount_ = 0;
    // Made once per listing: a date formatter is dear to make.
    std::unique_ptr<NoteRowBuilder> builder_;
    QString loadedTitle_;
    int popupLabel_ = 0;
    NoteRowSettings settings_;
    NoteRowBuilder::WidthFunction width_;
    QString dragFormat_ = QStringLiteral("%@");
};
