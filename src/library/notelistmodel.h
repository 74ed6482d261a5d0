#pragma once

#include "library/noterowbuilder.h"

#include <QAbstractListModel>
#include <QStringList>

// The note list's model: the file names in row order (`listofFiles`) and the row
// each one shows. The view paints the rows; everything they say is made here.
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

    // The private drag type: the dragged rows as an archived index set.
    static constexpr char MyPrivateTableViewDataType[] = "MyPrivateTableViewDataType";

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
    const QList<NoteRow> &rows() const { return rows_; }
    const NoteRowSettings &settings() const { return settings_; }
    double rowHeight() const { return settings_.rowHeight(); }
    int rowOf(const QString &fileName) const { return int(files_.indexOf(fileName)); }

    // Lists the folder afresh (listofFiles) and builds its rows.
    void setFiles(const QString &folderWithSlash, const QStringList &files,
                  const NoteRowSettings &settings, NoteRowBuilder::WidthFunction width,
                  const QString &loadedTitle = QString(), int popupLabel = 0);
    // Builds the rows again for the same files (dates, labels or files changed).
    void reformat(const QString &loadedTitle = QString(), int popupLabel = 0);
    void clear();

private:
    QString folder_;
    QStringList files_;
    QList<NoteRow> rows_;
    NoteRowSettings settings_;
    NoteRowBuilder::WidthFunction width_;
    QString dragFormat_ = QStringLiteral("%@");
};
