/*
 * Keeps the note list view in step with the shown notebook's folder and with the note open in the
 * session. Folders are read off the window thread: requestListing() stores the callback as
 * pendingListing_, readFolder() merges the requests of one event turn into a single queued read,
 * and a result reaches the callback only if that same pending listing is still current and the
 * notebook has not changed. programSelection_ is raised around every selection change the code
 * makes itself, so that only the user's choices emit rowChosen and count in choices_. shownFile_
 * remembers the open note by name, so that relisting can select it again.
 */
#include "library/notes/notelistcontroller.h"

#include "library/notebooks/notebookstore.h"
#include "library/notefile/notefile.h"
#include "library/notefile/notelisting.h"
#include "library/notelist/notelistdelegate.h"
#include "library/notelist/notelistmodel.h"
#include "library/notes/lockprompt.h"
#include "library/notes/shownnote.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "shared/window/alerthelper.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QListView>

#include <algorithm>

namespace {
QString localized(const char *key)
{
    return StringsTable::text(QStringLiteral("Localizable"), QLatin1String(key));
}

// One hook for every controller. Each read captures it by value when it starts, so replacing it
// affects only later reads.
std::function<void()> &beforeListing()
{
    static std::function<void()> hook;
    return hook;
}
} // namespace

void NoteListController::setBeforeListingForTesting(std::function<void()> hook)
{
    beforeListing() = std::move(hook);
}

NoteListController::NoteListController(UserDefaults &defaults, NotebookStore &notebooks,
                                       ShownNote &session, QListView *view, QObject *parent)
    : QObject(parent), defaults_(defaults), notebooks_(notebooks), session_(session), view_(view),
      model_(new NoteListModel(this))
{
    view_->setModel(model_);
    view_->setItemDelegate(new NoteListDelegate(this));
    // Every row has the same height: the view need not ask each of thousands.
    view_->setUniformItemSizes(true);
    view_->setDragDropMode(QAbstractItemView::DragOnly);
    // Changes made by the code are ignored. Each row the user chooses adds to choices_, which lets
    // listNotebookSelecting() notice a choice made while a read was under way. A cleared selection
    // (row -1) emits nothing.
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (programSelection_)
            return;
        const int row = selectedRow();
        if (row >= 0) {
            ++choices_;
            Q_EMIT rowChosen(row);
        }
    });
}

const QStringList &NoteListController::files() const
{
    return model_->files();
}

QStringList NoteListController::notesIn(const QString &folder) const
{
    if (folder.isEmpty())
        return QStringList();
    return NoteListing::notesInFolder(folder, NoteFile::defaultExtension(defaults_));
}

// With markShownNote the session's title and colour label go to the model for the shown note's
// row; otherwise an empty title and label 0. The model resets its rows, so the flag keeps that
// quiet.
void NoteListController::show(const QStringList &files, bool markShownNote)
{
    const NoteRowSettings settings = NoteRowSettings::fromDefaults(defaults_);
    const QFont font = NoteListDelegate::titleFont(settings.titleFontSize);
    programSelection_ = true;
    listedFolder_ = notebooks_.savePath();
    model_->setFiles(
        listedFolder_, files, settings,
        [font](const QString &text) { return QFontMetricsF(font).horizontalAdvance(text); },
        markShownNote ? session_.title() : QString(), markShownNote ? session_.colorLabel() : 0);
    programSelection_ = false;
}

// The lock prompt is asked only when the folder differs from the last one checked. Relisting the
// same notebook therefore never asks again; the missing-folder alert has no such memory.
void NoteListController::checkFolder(const QString &folder)
{
    if (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        AlertHelper::criticalWithTitle(localized("CRIT_NOTEBOOK_DOESNT_EXIST_TITLE"),
                                       localized("CRIT_NOTEBOOK_DOESNT_EXIST_MESSAGE"));
    }
    if (!folder.isEmpty() && folder != lockFolderLastPathChecked_) {
        lockFolderLastPathChecked_ = folder;
        LockPrompt::askToUnlockIfLocked(folder, LockPrompt::Kind::Folder);
    }
}

void NoteListController::takeDragDropEntryFormat()
{
    // With no stored value the model keeps the format it has.
    if (const std::optional<QString> format =
            defaults_.optionalString(QStringLiteral("DragDropEntryFormat")))
        model_->setDragDropEntryFormat(*format);
}

void NoteListController::requestListing(Listed listed)
{
    const QString folder = notebooks_.savePath();
    if (folder != listedFolder_) {
        // Rows of the notebook left would open notes of the one shown.
        programSelection_ = true;
        model_->clear();
        programSelection_ = false;
        listedFolder_ = folder;
    }
    // A new shared_ptr each time: an earlier read's completion compares its own pointer with this
    // one and drops its result once they differ.
    pendingListing_ = std::make_shared<Listed>(std::move(listed));
    readFolder();
}

void NoteListController::readFolder()
{
    // What a read begun before finds is older than what is asked for now. Listings
    // asked for in one turn of the window's events (a note let go, then the notebook
    // listed selecting another) read the folder once, for the newest.
    listing_.cancel();
    // The read already queued for this turn will serve the newest pendingListing_, so no second
    // one is queued.
    if (readScheduled_)
        return;
    readScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            readScheduled_ = false;
            // dropListing() or finishListing() may have handled the request before the queued call
            // runs; then nothing is read.
            if (pendingListing_)
                startReading();
        },
        Qt::QueuedConnection);
}

void NoteListController::startReading()
{
    // Copied by value so the background task and its completion judge the result by what was asked
    // when the read began.
    const QString folder = listedFolder_;
    const std::shared_ptr<Listed> pending = pendingListing_;
    const QString extension = NoteFile::defaultExtension(defaults_);
    listing_.run(
        [folder, extension, hook = beforeListing()](const BackgroundWork::CancelFlag &cancel) {
            if (hook)
                hook();
            // Checked after the hook, so a test can cancel the read from inside it. An empty
            // folder lists nothing.
            if (cancel->load() || folder.isEmpty())
                return QStringList();
            return NoteListing::notesInFolder(folder, extension);
        },
        [this, pending, folder](const QStringList &files) {
            // A newer request, dropListing() or finishListing() has replaced the pointer, so this
            // result is stale.
            if (pendingListing_ != pending)
                return;
            if (folder != notebooks_.savePath()) {
                // Another notebook is shown: whatever lists it is newer.
                pendingListing_.reset();
                return;
            }
            takeListing(files);
        });
}

void NoteListController::dropListing()
{
    listing_.cancel();
    pendingListing_.reset();
}

void NoteListController::takeListing(const QStringList &files)
{
    // The pointer is cleared before the callback runs, so the callback can ask for a new listing,
    // and afterListing() no longer finds this one pending. Callers reach here only with a listing
    // pending.
    const std::shared_ptr<Listed> pending = std::exchange(pendingListing_, nullptr);
    (*pending)(files);
}

void NoteListController::afterListing(std::function<void()> then)
{
    if (!pendingListing_) {
        then();
        return;
    }
    // The listing on its way keeps its place: its return looks for this one.
    Listed listed = std::move(*pendingListing_);
    *pendingListing_ = [listed = std::move(listed),
                        then = std::move(then)](const QStringList &files) {
        listed(files);
        then();
    };
}

void NoteListController::finishListing()
{
    if (!pendingListing_)
        return;
    // The folder is then read synchronously on this thread, so the list is current when the call
    // returns.
    listing_.cancel();
    takeListing(notesIn(notebooks_.savePath()));
}

bool NoteListController::letGoOfShownNote()
{
    // When the session refuses to close, nothing else changes and the caller is told so.
    if (!session_.close())
        return false;
    selectQuietly(-1);
    shownFile_.clear();
    Q_EMIT shownNoteClosed();
    checkFolder(notebooks_.savePath());
    takeDragDropEntryFormat();
    return true;
}

void NoteListController::listNotebook()
{
    if (letGoOfShownNote())
        requestListing([this](const QStringList &files) { show(files, false); });
}

void NoteListController::relistNotebook()
{
    const QString folder = notebooks_.savePath();
    // Only a note open in this very notebook can be kept; otherwise the notebook is listed afresh.
    if (!session_.hasNote() || session_.folder() != folder) {
        listNotebook();
        return;
    }
    requestListing([this, folder](const QStringList &files) {
        // The note shown when the listing lands counts: the user may have chosen
        // another meanwhile.
        if (!session_.hasNote() || session_.folder() != folder ||
            !files.contains(session_.fileName())) {
            if (letGoOfShownNote())
                show(files, false);
            return;
        }
        // Nothing about the note changed: the user goes on writing in it, and finds it
        // in the list where it is now.
        checkFolder(folder);
        takeDragDropEntryFormat();
        relistKeepingShownNote(files);
        if (shownRow() >= 0)
            view_->scrollTo(model_->index(shownRow()));
    });
}

void NoteListController::listNotebookSelecting(const QString &fileName)
{
    // The note is shown now, among the rows, while the folder is read: what the user
    // does next (type, delete it again) is done to it.
    bool chosen = false;
    if (listedFolder_ == notebooks_.savePath() && !fileName.isEmpty()) {
        int row = model_->rowOf(fileName);
        // A note just made or moved in may not be among the rows yet; insertRow() puts it at its
        // sorted place.
        if (row < 0 && QFileInfo::exists(listedFolder_ + fileName))
            row = insertRow(fileName);
        if (row >= 0) {
            selectRow(row, true);
            chosen = true;
        }
    }
    // A snapshot: when the count differs as the listing lands, the user chose a row meanwhile, and
    // that choice wins.
    const quint64 choices = choices_;
    requestListing([this, fileName, chosen, choices](const QStringList &files) {
        if (chosen || choices_ != choices) {
            // The note chosen since, by the user or above, is the one selected.
            relistKeepingShownNote(files);
            if (shownRow() >= 0)
                view_->scrollTo(model_->index(shownRow()));
            return;
        }
        const int previous = selectedRow();
        show(files, true);
        // The row comes from the fresh files, the named note and the previously selected row; a
        // negative answer leaves nothing selected.
        const int row = NoteListing::rowToSelect(files, fileName, previous);
        if (row >= 0)
            selectRow(row, true);
    });
}

void NoteListController::rescan()
{
    // readFolder() cancels the read on its way and reads again for the same callback, so no second
    // callback is queued.
    if (pendingListing_) {
        // It may have read the folder before the change.
        readFolder();
        return;
    }
    requestListing([this](const QStringList &files) {
        // An unchanged folder leaves the rows and the selection alone.
        if (files != model_->files())
            relistKeepingShownNote(files);
    });
}

int NoteListController::insertRow(const QString &fileName)
{
    const QStringList &files = model_->files();
    // Binary search, so the model's files must already be ordered by NoteListing::compareNames.
    // For example, if "a" < "b" < "c" in that order, inserting "b" into [a, c] gives row 1.
    const int row = int(std::lower_bound(files.begin(), files.end(), fileName,
                                         [](const QString &a, const QString &b) {
                                             return NoteListing::compareNames(a, b) < 0;
                                         }) -
                        files.begin());
    programSelection_ = true;
    model_->insertFile(row, fileName);
    programSelection_ = false;
    return row;
}

void NoteListController::showRemoved(const QString &folder, const QString &fileName)
{
    // Only when the list shows that folder and it is still the notebook shown.
    if (folder != listedFolder_ || folder != notebooks_.savePath())
        return;
    programSelection_ = true;
    model_->removeFile(model_->rowOf(fileName));
    programSelection_ = false;
}

void NoteListController::listFiles(const QStringList &files)
{
    dropListing();
    show(files, true);
}

void NoteListController::relistKeepingShownNote(const QStringList &files)
{
    dropListing();
    // Never another note behind the user: only the open one is selected again.
    show(files, true);
    // shownFile_ is taken from the session here, after the rows have been replaced.
    shownFile_ = session_.hasNote() ? session_.fileName() : QString();
    programSelection_ = true;
    // selectRow() ignores -1, so with no open note, or one missing from the files, nothing is
    // selected.
    selectRow(shownRow(), false);
    programSelection_ = false;
}

void NoteListController::reformat()
{
    model_->reformat(session_.title(), session_.colorLabel());
}

void NoteListController::reformatLater()
{
    // Queued, so the reformat runs after the current event and uses the session's title and label
    // as they are then.
    QMetaObject::invokeMethod(
        this, [this] { reformat(); }, Qt::QueuedConnection);
}

int NoteListController::shownRow() const
{
    return shownFile_.isEmpty() ? -1 : model_->rowOf(shownFile_);
}

int NoteListController::selectedRow() const
{
    const QModelIndexList rows = view_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void NoteListController::selectRow(int row, bool scroll)
{
    // Rows outside the model are ignored. The selection emits rowChosen unless the caller has
    // raised programSelection_.
    if (row < 0 || row >= model_->rowCount())
        return;
    const QModelIndex index = model_->index(row);
    view_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current index without touching the selection made just above.
    view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    if (scroll)
        view_->scrollTo(index);
}

void NoteListController::selectQuietly(int row)
{
    programSelection_ = true;
    if (row >= 0)
        selectRow(row, true);
    else
        view_->clearSelection();
    programSelection_ = false;
}

void NoteListController::selectFile(const QString &fileName)
{
    const int row = model_->rowOf(fileName);
    if (row >= 0)
        selectRow(row, true);
}

void NoteListController::clearSelection()
{
    view_->clearSelection();
}

void NoteListController::selectNextItemInTable(QObject *)
{
    const int row = selectedRow();
    // With nothing selected the first row is the target. Past the last row there is a beep and the
    // selection stays.
    const int target = row < 0 ? 0 : row + 1;
    if (target >= model_->rowCount()) {
        QApplication::beep();
        return;
    }
    // The open note must be flushed first; if that fails, the selection stays where it is.
    if (!session_.flush())
        return;
    selectRow(target, true);
}

void NoteListController::selectPreviousItemInTable(QObject *)
{
    const int row = selectedRow();
    // Row 0 or no selection has no previous row, so there is a beep.
    if (row <= 0) {
        QApplication::beep();
        return;
    }
    if (!session_.flush())
        return;
    selectRow(row - 1, true);
}
