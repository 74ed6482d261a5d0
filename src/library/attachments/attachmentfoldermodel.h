#pragma once

#include "library/attachments/attachmentfileoperations.h"
#include "library/notebooks/shownnotebook.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QFuture>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QUrl>

class UserDefaults;

// Settings the attachment pane reads (set by its own menu).
inline constexpr char AutoToggleAttachmentView[] = "AutoToggleAttachmentView";
inline constexpr char DELETE_SOURCE_ATTACHMENTS[] = "DELETE_SOURCE_ATTACHMENTS";

// The attachments of the current note, as the pane lists them: one row per listed
// entry of the note's attachment folder, with its thumbnail, and the selected row.
// It follows the note by title, adds files and dropped images, removes entries and
// hands out what a dragged attachment carries.
//
// The folder is worked out afresh from the notebook folder and the title before
// every change, and nothing is done when it differs from the one listed: a title
// that names no note of its own (a typed "..", ".", or an unrelated subfolder)
// gives no folder at all, so nothing outside the note's own folder is ever listed
// or removed. Names are listed at once; thumbnails are made on a worker thread and
// fill in as they come (a newer listing wins). Copies run on a worker thread too.
class AttachmentFolderModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { FilePathRole = Qt::UserRole + 1, ThumbnailRole };
    // The attachments are those of notes in `notebook`'s folder.
    AttachmentFolderModel(UserDefaults &defaults, const ShownNotebook &notebook,
                          QObject *parent = nullptr);
    ~AttachmentFolderModel() override;

    // The note shown (the name field's title; "" for none): lists its folder and
    // selects the first row.
    void setNoteTitle(const QString &title);
    QString noteTitle() const { return title_; }
    // The attachment folder ending in "/", or "" when the note may have none.
    QString folderPath() const { return folderPath_; }
    // The current notebook's folder ("" for none), beneath which the attachments lie.
    QString notebookFolder() const { return notebook_.folder(); }
    bool hasFolder() const { return !folderPath_.isEmpty(); }
    bool isPackageMode() const;

    // Lists the folder again (the folder is checked afresh too). The selection
    // stays on the same entry; when that is gone, on the same row, or on the last
    // row when the list became shorter.
    void reload();

    const QStringList &attachments() const { return names_; }
    QString filePath(int row) const;

    int selectedRow() const { return selected_; }
    // -1 or a row out of range selects nothing.
    void setSelectedRow(int row);
    bool hasValidSelection() const { return selected_ >= 0 && selected_ < names_.size(); }
    // The row above or below the selected one; false (and nothing changes) when there
    // is none, which the caller answers with a beep.
    bool selectRowAbove();
    bool selectRowBelow();

    // Copies the files (and folders) in. False, after the no-note alert, when the note
    // has no folder. Sources of a drop go to the trash after copying when
    // DELETE_SOURCE_ATTACHMENTS is set (never the note itself); files from the open
    // panel never do. Copy errors are shown in one alert when the copy is done.
    bool addFiles(const QStringList &paths, bool fromDrop);
    // Writes dropped image data; named after the URLs it came with. The name written,
    // or "" when it could not be.
    QString addImage(const QImage &image, const QList<QUrl> &sourceUrls);
    // Removes the row's entry for good, without asking; a plain note's folder goes
    // with its only attachment. False when the row or the folder is not valid.
    bool removeAttachment(int row);

    // The alert for adding files while no note (or no note of its own) is shown.
    void showNoNoteAlert() const;

    // The markup reference a drag of this row carries into the editor.
    QString dragSnippet(int row) const;

    // Whether a drop of this data is taken (files or a picture; without a note too,
    // so that the drop can say why nothing is added); what a drop adds.
    bool canAcceptDrop(const QMimeData *data) const;
    bool acceptDrop(const QMimeData *data);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;

    // ---- For tests only: nothing in the program calls these ----
    // Copies still running.
    int pendingCopies() const { return pendingCopies_; }
    // Thumbnails still being made.
    bool thumbnailsPending() const;

Q_SIGNALS:
    // A listing replaced the rows.
    void listed();
    void selectedRowChanged(int row);
    // Something was added to or removed from the folder.
    void attachmentsModified();
    // A copy started by addFiles is done (and listed).
    void copyFinished();
    void thumbnailsFinished();
    // After a listing of a note's folder when AutoToggleAttachmentView is set: the
    // note has attachments (open the pane) or none (close it).
    void autoOpenWanted();
    void autoCloseWanted();

private:
    struct Entry
    {
        QString name;
        QString path;
        QDateTime modified;
        qint64 size = -1;
        QImage thumbnail;
        bool thumbnailDone = false;
        mutable QIcon icon;
    };
    struct Thumbnail
    {
        QString path;
        QDateTime modified;
        qint64 size = -1;
        QImage image;
    };

    QString checkedFolder() const;
    bool folderStillCurrent();
    void list(int preferredRow, const QString &preferredName);
    void startThumbnails();
    void applyThumbnail(const Thumbnail &thumbnail);
    void copyDone(const QList<AttachmentFileOperations::CopyOutcome> &outcomes,
                  const QString &folder);

    UserDefaults &defaults_;
    const ShownNotebook &notebook_;
    QString title_;
    QString folderPath_;
    QStringList names_;
    QList<Entry> entries_;
    int selected_ = -1;
    int pendingCopies_ = 0;
    // Folders this model made for notes not yet saved: they are those notes' own.
    QSet<QString> madeFolders_;
    QFuture<Thumbnail> thumbnails_;
    // Counts the thumbnail runs: results of a run that was replaced go nowhere.
    quint64 thumbnailRun_ = 0;
    bool thumbnailsRunning_ = false;
};
