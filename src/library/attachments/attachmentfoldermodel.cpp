/*
 * Presents the entries of the current note's attachment folder as a flat list model and keeps one
 * selected row. setNoteTitle and reload both end in list, which works out the folder again,
 * replaces names_ and entries_ in one model reset, restores the selection and starts the thumbnail
 * run. Thumbnail results come back through BackgroundWork::stream callbacks and are matched to
 * rows by path, time and size. Each call that changes files first checks that the folder is still
 * current, otherwise it relists instead. Copies go out through BackgroundWork::run and return in
 * copyDone.
 */
#include "library/attachments/attachmentfoldermodel.h"

#include "editor/editorsettingkeys.h"
#include "library/attachments/attachmentthumbnail.h"
#include "library/notefile/attachmentfolder.h"
#include "library/notefile/notefile.h"
#include "platform/backgroundwork.h"
#include "platform/filemanager.h"
#include "platform/regularfile.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "shared/window/alerthelper.h"
#include "shared/window/archivedvalues.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <memory>

namespace {

// Looks the key up in the "Localizable" strings table.
QString localized(const char *key)
{
    return StringsTable::text(QStringLiteral("Localizable"), QLatin1String(key));
}

// Image bytes a drag carries along for programs that take pictures; larger files
// go by their URL alone.
constexpr qint64 maximumDraggedImageBytes = 16 * 1024 * 1024;

} // namespace

AttachmentFolderModel::AttachmentFolderModel(UserDefaults &defaults, const ShownNotebook &notebook,
                                             QObject *parent)
    : QAbstractListModel(parent), defaults_(defaults), notebook_(notebook)
{
}

AttachmentFolderModel::~AttachmentFolderModel()
{
    // A worker still making thumbnails stops at its next file.
    thumbnails_.cancel();
}

// Decided by the default-extension setting, not by the current note's file.
bool AttachmentFolderModel::isPackageMode() const
{
    return NoteFile::isPackageExtension(NoteFile::defaultExtension(defaults_));
}

QString AttachmentFolderModel::checkedFolder() const
{
    const QString notebook = notebook_.folder();
    const QString extension = NoteFile::defaultExtension(defaults_);
    // An empty result means the note may have no folder. In package mode it stays empty.
    QString path = AttachmentFolder::checkedPathForNote(notebook, title_, extension);
    if (path.isEmpty() && !NoteFile::isPackageExtension(extension)) {
        // A folder made here for a note whose file is not written yet is its own.
        const QString made = AttachmentFolder::pathForNote(notebook, title_, false);
        // The fallback for a plain note that is not yet saved applies only when all three hold:
        // this model made the folder, it is still a directory (chopped(1) drops the trailing '/'),
        // and the notebook folder exists.
        if (!made.isEmpty() && madeFolders_.contains(made) &&
            FileManager::isDirectory(made.chopped(1)) && QFileInfo(notebook).isDir())
            path = made;
    }
    return path;
}

bool AttachmentFolderModel::folderStillCurrent()
{
    // An empty folderPath_ also leads to a relist. Callers stop on false, since the rows they were
    // given may now be stale.
    if (!folderPath_.isEmpty() && checkedFolder() == folderPath_)
        return true;
    // The note or its folder changed meanwhile: show what is there now instead.
    reload();
    return false;
}

void AttachmentFolderModel::setNoteTitle(const QString &title)
{
    // The same note told again (each window activation does): the user's place in
    // the list stays where it was.
    if (title == title_ && !folderPath_.isEmpty() && checkedFolder() == folderPath_) {
        reload();
        return;
    }
    // For a new title or a changed folder, list(0, "") selects the first row, or -1 when there are
    // no entries.
    title_ = title;
    list(0, QString());
}

void AttachmentFolderModel::reload()
{
    // list looks for the selected name first and falls back to its row.
    const QString name = hasValidSelection() ? names_.at(selected_) : QString();
    list(selected_, name);
}

void AttachmentFolderModel::list(int preferredRow, const QString &preferredName)
{
    const QString previousFolder = folderPath_;
    folderPath_ = checkedFolder();
    const QStringList names = AttachmentFolder::listedEntries(folderPath_);

    // Thumbnails of files unchanged since the last listing of the same folder are
    // kept: a window activation lists again and must not make them all afresh.
    QHash<QString, Entry> previous;
    // Thumbnails are reused only within the same folder; switching notes makes them all afresh.
    if (previousFolder == folderPath_) {
        for (const Entry &entry : std::as_const(entries_))
            previous.insert(entry.name, entry);
    }
    QList<Entry> entries;
    entries.reserve(names.size());
    for (const QString &name : names) {
        Entry entry;
        entry.name = name;
        entry.path = folderPath_ + name;
        const QFileInfo info(entry.path);
        entry.modified = info.lastModified();
        entry.size = info.size();
        const auto old = previous.constFind(name);
        // A thumbnail is reused only when both the time and the size match. A file saved again
        // with a new modification time gets a new one.
        if (old != previous.constEnd() && old->thumbnailDone && old->modified == entry.modified &&
            old->size == entry.size) {
            entry.thumbnail = old->thumbnail;
            entry.thumbnailDone = true;
            entry.icon = old->icon;
        }
        entries.append(entry);
    }

    // names_ and entries_ are replaced inside one reset, so rowCount and data never disagree.
    beginResetModel();
    names_ = names;
    entries_ = entries;
    endResetModel();

    // Example with ["a","b","c"]: preferred name "b" gives row 1. A missing name with preferredRow
    // 5 gives qMin(5, 2) = 2. An empty list, or no name with preferredRow -1, gives -1.
    int row = -1;
    if (!names_.isEmpty()) {
        row = preferredName.isEmpty() ? -1 : int(names_.indexOf(preferredName));
        if (row < 0 && preferredRow >= 0)
            row = qMin(preferredRow, int(names_.size()) - 1);
    }
    selected_ = row;
    startThumbnails();
    Q_EMIT listed();
    Q_EMIT selectedRowChanged(selected_);

    // Without a resolved folder (no note, or no folder of its own) neither signal is sent.
    if (!folderPath_.isEmpty() && defaults_.boolForKey(QLatin1String(AutoToggleAttachmentView))) {
        if (names_.isEmpty())
            Q_EMIT autoCloseWanted();
        else
            Q_EMIT autoOpenWanted();
    }
}

void AttachmentFolderModel::startThumbnails()
{
    // Raising thumbnailRun_ makes the callbacks of any earlier run ignore their results and their
    // finish.
    thumbnails_.cancel();
    const quint64 run = ++thumbnailRun_;

    QList<Thumbnail> wanted;
    for (const Entry &entry : std::as_const(entries_)) {
        if (!entry.thumbnailDone)
            wanted.append(Thumbnail{entry.path, entry.modified, entry.size, QImage()});
    }
    // With nothing to make, the finish is signalled at once, so anything waiting for
    // thumbnailsFinished is still told.
    if (wanted.isEmpty()) {
        thumbnails_ = QFuture<Thumbnail>();
        thumbnailsRunning_ = false;
        Q_EMIT thumbnailsFinished();
        return;
    }
    thumbnailsRunning_ = true;
    thumbnails_ = BackgroundWork::stream<Thumbnail>(
        this,
        [wanted](QPromise<Thumbnail> &promise) {
            for (Thumbnail thumbnail : wanted) {
                if (promise.isCanceled())
                    break;
                thumbnail.image = AttachmentThumbnail::forFile(thumbnail.path);
                promise.addResult(thumbnail);
            }
        },
        [this, run](const Thumbnail &thumbnail) {
            if (run == thumbnailRun_)
                applyThumbnail(thumbnail);
        },
        // Comes after every result of the run has been handed over.
        [this, run] {
            if (run != thumbnailRun_)
                return;
            thumbnailsRunning_ = false;
            Q_EMIT thumbnailsFinished();
        });
}

bool AttachmentFolderModel::thumbnailsPending() const
{
    return thumbnailsRunning_;
}

// The match needs path, time and size. A result for a file that changed since it was listed finds
// no row and is dropped.
void AttachmentFolderModel::applyThumbnail(const Thumbnail &thumbnail)
{
    for (int row = 0; row < entries_.size(); ++row) {
        Entry &entry = entries_[row];
        if (entry.path != thumbnail.path || entry.modified != thumbnail.modified ||
            entry.size != thumbnail.size)
            continue;
        entry.thumbnail = thumbnail.image;
        entry.thumbnailDone = true;
        // Clearing the cached icon makes data() build the decoration again from the new thumbnail.
        entry.icon = QIcon();
        Q_EMIT dataChanged(index(row), index(row), {Qt::DecorationRole, ThumbnailRole});
        return;
    }
}

QString AttachmentFolderModel::filePath(int row) const
{
    return row >= 0 && row < entries_.size() ? entries_.at(row).path : QString();
}

void AttachmentFolderModel::setSelectedRow(int row)
{
    // An out-of-range row is stored as -1; the signal is sent only on a real change.
    if (row < 0 || row >= names_.size())
        row = -1;
    if (row == selected_)
        return;
    selected_ = row;
    Q_EMIT selectedRowChanged(selected_);
}

bool AttachmentFolderModel::selectRowAbove()
{
    // This covers both no selection (-1) and the first row.
    if (selected_ < 1)
        return false;
    setSelectedRow(selected_ - 1);
    return true;
}

bool AttachmentFolderModel::selectRowBelow()
{
    if (selected_ < 0 || selected_ + 1 >= names_.size())
        return false;
    setSelectedRow(selected_ + 1);
    return true;
}

void AttachmentFolderModel::showNoNoteAlert() const
{
    AlertHelper::warningWithTitle(localized("ERROR_CANT_ADD_FILES_TO_VOID_TITLE"),
                                  localized("ERROR_CANT_ADD_FILES_TO_VOID_MESSAGE"));
}

bool AttachmentFolderModel::addFiles(const QStringList &paths, bool fromDrop)
{
    // An empty list counts as success, with no copy and no alert.
    if (paths.isEmpty())
        return true;
    if (folderPath_.isEmpty() || !folderStillCurrent()) {
        showNoNoteAlert();
        return false;
    }
    const QString folder = folderPath_.chopped(1);
    if (!FileManager::isDirectory(folder)) {
        QString error;
        if (!FileManager::createDirectory(folder, &error)) {
            AlertHelper::warningWithTitle(localized("ERROR"), error);
            return false;
        }
        // Recording the folder lets checkedFolder keep finding it for a note not yet written.
        madeFolders_.insert(folderPath_);
    }
    const bool trash = fromDrop && defaults_.boolForKey(QLatin1String(DELETE_SOURCE_ATTACHMENTS));
    // The note's own file is never thrown away, whatever was dropped.
    const QString notebook = notebook_.folder();
    // The note's path is built from the notebook folder, the title and the default extension. It
    // is passed as a keep entry, so a dropped folder holding the note is not trashed either.
    const QStringList keep = {notebook + QLatin1Char('/') + title_ + QLatin1Char('.') +
                              NoteFile::defaultExtension(defaults_)};

    // Raised here and lowered in copyDone, once for each addFiles that reached the copy.
    ++pendingCopies_;
    // Everything the worker needs is captured by value, so it reads no member while it runs.
    BackgroundWork::run(
        this,
        [folder, paths, trash, keep] {
            return AttachmentFileOperations::copyInto(folder, paths, trash, keep);
        },
        [this, folder](const QList<AttachmentFileOperations::CopyOutcome> &outcomes) {
            copyDone(outcomes, folder);
        });
    return true;
}

void AttachmentFolderModel::copyDone(const QList<AttachmentFileOperations::CopyOutcome> &outcomes,
                                     const QString &folder)
{
    --pendingCopies_;
    QStringList errors;
    bool added = false;
    // Skipped sources have no outcome. A drop made only of skipped files therefore adds nothing
    // and shows no alert.
    for (const AttachmentFileOperations::CopyOutcome &outcome : outcomes) {
        if (outcome.ok())
            added = true;
        else
            errors.append(outcome.error);
    }
    // The pane may show another note by now; the copy went where it was meant to.
    if (!folderPath_.isEmpty() && folderPath_.chopped(1) == folder)
        reload();
    if (added)
        Q_EMIT attachmentsModified();
    Q_EMIT copyFinished();
    if (!errors.isEmpty())
        AlertHelper::warningWithTitle(localized("ERROR"), errors.join(QLatin1Char('\n')));
}

// Unlike addFiles, this shows no alert on failure; it only returns "".
QString AttachmentFolderModel::addImage(const QImage &image, const QList<QUrl> &sourceUrls)
{
    if (folderPath_.isEmpty() || !folderStillCurrent())
        return QString();
    const QString folder = folderPath_.chopped(1);
    if (!FileManager::isDirectory(folder)) {
        if (!FileManager::createDirectory(folder))
            return QString();
        madeFolders_.insert(folderPath_);
    }
    // The format follows from the name derived from the URLs, and the file name is then fitted to
    // that format.
    const QString dropped = AttachmentFolder::nameForDroppedImage(sourceUrls);
    const QByteArray format = AttachmentFolder::imageFormatForName(dropped);
    const QString written = AttachmentFileOperations::writeImage(
        folder, image, AttachmentFolder::imageFileName(dropped, format), format);
    if (written.isEmpty())
        return written;
    reload();
    Q_EMIT attachmentsModified();
    return written;
}

bool AttachmentFolderModel::removeAttachment(int row)
{
    if (row < 0 || row >= names_.size())
        return false;
    // The name is read before the check, because folderStillCurrent may relist and change names_.
    const QString name = names_.at(row);
    if (!folderStillCurrent())
        return false;
    const bool onlyEntry = names_.size() == 1;
    // Only a plain note's folder goes with its last entry; a package folder is kept.
    const bool removeFolder = onlyEntry && !isPackageMode();
    if (!AttachmentFileOperations::removeEntry(folderPath_.chopped(1), name, removeFolder)) {
        // When removal fails, the relist shows what is actually there.
        reload();
        return false;
    }
    // The selection stays with its entry; when that was the one removed, on its row
    // (the next entry moves up into it), or on the last row past the end.
    const QString selectedName =
        hasValidSelection() && selected_ != row ? names_.at(selected_) : QString();
    // Example with rows a, b, c. Removing the selected b gives list(1, ""), so c is selected.
    // Removing the selected c gives qMin(2, 1) = 1, so b is selected. Removing a while b is
    // selected finds "b" at row 0.
    list(selected_, selectedName);
    Q_EMIT attachmentsModified();
    return true;
}

QString AttachmentFolderModel::dragSnippet(int row) const
{
    if (row < 0 || row >= names_.size())
        return QString();
    // The snippet depends on the editor's markup-language setting and on package mode.
    return AttachmentFolder::dragSnippet(
        names_.at(row),
        defaults_.integerForKey(QLatin1String(EditorSettingKeys::TypographyUseMarkupLanguage)),
        isPackageMode());
}

bool AttachmentFolderModel::canAcceptDrop(const QMimeData *data) const
{
    // Without a note the drop is still taken, so that the user hears why nothing was
    // added.
    if (!data)
        return false;
    // Any one local file URL is enough; otherwise only image data qualifies.
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            return true;
    }
    return data->hasImage();
}

bool AttachmentFolderModel::acceptDrop(const QMimeData *data)
{
    if (!data)
        return false;
    if (folderPath_.isEmpty()) {
        // Not from inside the drop: the source is still waiting for its answer.
        QTimer::singleShot(0, this, [this] { showNoNoteAlert(); });
        return false;
    }
    QStringList files;
    // Local files take precedence; image data is used only when the drop carries no local file.
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    }
    if (!files.isEmpty())
        return addFiles(files, true);
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        // False when no image file could be written.
        return !addImage(image, data->urls()).isEmpty();
    }
    // Anything else adds nothing.
    return true;
}

int AttachmentFolderModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: no index has children.
    return parent.isValid() ? 0 : int(names_.size());
}

QVariant AttachmentFolderModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= entries_.size())
        return QVariant();
    const Entry &entry = entries_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return entry.name;
    case FilePathRole:
        return entry.path;
    case ThumbnailRole:
        return entry.thumbnail;
    case Qt::DecorationRole:
        // The icon is built on first request and cached in the mutable Entry::icon. applyThumbnail
        // clears it when a thumbnail arrives.
        if (entry.icon.isNull()) {
            if (!entry.thumbnail.isNull()) {
                // Centred on a square, so that every row has the same shape.
                const int side = AttachmentThumbnail::side;
                QPixmap square(side, side);
                square.fill(Qt::transparent);
                QPainter painter(&square);
                const QImage &image = entry.thumbnail;
                // E.g. a 40×20 thumbnail is drawn at ((side-40)/2, (side-20)/2).
                painter.drawImage(QPoint((side - image.width()) / 2, (side - image.height()) / 2),
                                  image);
                painter.end();
                entry.icon = QIcon(square);
            } else {
                // Created once and shared by every call; files without a thumbnail get their
                // system icon.
                static const QFileIconProvider provider;
                entry.icon = provider.icon(QFileInfo(entry.path));
            }
        }
        return entry.icon;
    default:
        return QVariant();
    }
}

Qt::ItemFlags AttachmentFolderModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractListModel::flags(index);
    // Valid rows can be dragged; no item gets a drop flag.
    if (index.isValid())
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList AttachmentFolderModel::mimeTypes() const
{
    return {QLatin1String(MyPrivateTableViewDataType), QStringLiteral("text/plain"),
            QStringLiteral("text/uri-list")};
}

QMimeData *AttachmentFolderModel::mimeData(const QModelIndexList &indexes) const
{
    QList<int> rows;
    for (const QModelIndex &index : indexes) {
        // Rows are deduplicated and sorted, e.g. indexes for rows 2, 0, 2 give [0, 2].
        if (index.isValid() && index.row() < names_.size() && !rows.contains(index.row()))
            rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    auto *data = new QMimeData;
    data->setData(QLatin1String(MyPrivateTableViewDataType),
                  ArchivedValues::archiveObject(QVariant::fromValue(rows)));
    // Several rows carry only the archived row list, with no text, URL or image bytes.
    if (rows.size() != 1)
        return data;
    const int row = rows.first();
    const QString path = entries_.at(row).path;
    data->setText(dragSnippet(row));
    data->setUrls({QUrl::fromLocalFile(path)});
    // Programs that take pictures get the image's own bytes under its own type.
    const QFileInfo info(path);
    if (AttachmentFolder::isImageExtension(info.suffix().toLower())) {
        // A file over the byte limit, or one that cannot be read, is carried only by its URL.
        const RegularFile::Contents image = RegularFile::readWhole(path, maximumDraggedImageBytes);
        if (image.ok) {
            // The type comes from the extension alone, matching the extension check above.
            static const QMimeDatabase database;
            data->setData(database.mimeTypeForFile(info, QMimeDatabase::MatchExtension).name(),
                          image.bytes);
        }
    }
    return data;
}

Qt::DropActions AttachmentFolderModel::supportedDragActions() const
{
    // Whatever takes a dragged attachment gets a copy; the folder keeps its own.
    return Qt::CopyAction;
}

Qt::DropActions AttachmentFolderModel::supportedDropActions() const
{
    // Drops are taken only as copies, which matches the copy-only file handling.
    return Qt::CopyAction;
}
