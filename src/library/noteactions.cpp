/*
 * Carries out the commands on the notes of the main window's list and editor: opening in another
 * window, renaming, labelling, revealing, moving, duplicating, trashing with undo, exporting,
 * sharing and printing. Commands that name a note resolve it through target(), which prefers the
 * row under the last right click and falls back to the selection. Commands on the shown note use
 * the session and the editor instead. Before a file is touched, saveEdits() writes the editor's
 * state so the file matches the screen, and after a change the list is listed anew with a chosen
 * name selected.
 */
#include "library/noteactions.h"

#include "documents/documentexporter.h"
#include "editor/noteeditor.h"
#include "editor/responderchain.h"
#include "library/colorlabel.h"
#include "library/colorlabelmenuview.h"
#include "library/notebookicon.h"
#include "library/notebookstore.h"
#include "library/notefile.h"
#include "library/notelisting.h"
#include "library/notelistmodel.h"
#include "library/notesession.h"
#include "library/renamenotedialog.h"
#include "markup/conversiondriver.h"
#include "platform/bundle.h"
#include "platform/filemanager.h"
#include "platform/log.h"
#include "platform/pasteboard.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/workspace.h"
#include "shared/alerthelper.h"
#include "shared/weblinks.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QShortcut>
#include <QStandardPaths>
#include <QToolButton>
#include <QWidgetAction>

namespace {

QString text(const char *key)
{
    return StringsTable::text(QStringLiteral("NoteActions"), QLatin1String(key));
}

QString localized(const char *key)
{
    return StringsTable::text(QStringLiteral("Localizable"), QLatin1String(key));
}

// Every failure alert takes its title from the NoteActions strings and shows the detail as given.
void failed(const char *titleKey, const QString &detail)
{
    AlertHelper::criticalWithTitle(text(titleKey), detail);
}

// The quick-export formats in tag order: tag 1 is "txt" and tag 9 is "textpack". quickExportFormat
// maps a menu tag onto this list.
const char *const quickExportFormats[] = {"txt",  "rtf", "rtfd",       "doc",     "odt",
                                          "html", "pdf", "textbundle", "textpack"};

} // namespace

NoteActions::NoteActions(UserDefaults &defaults, const Parts &parts, QObject *parent)
    : QObject(parent), defaults_(defaults), parts_(parts)
{
    // The default chooser remembers the folder of the last export: after saving to
    // /home/u/Export/a.pdf, the next dialog opens in /home/u/Export. When that folder is unset or
    // gone, it starts in the documents folder.
    chooseDestination_ = [this](QWidget *window, const QString &proposed, const QString &format) {
        if (lastExportFolder_.isEmpty() || !QFileInfo(lastExportFolder_).isDir()) {
            lastExportFolder_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            // A desktop without a documents folder: the dialog would open where the
            // program was started from.
            if (!QFileInfo(lastExportFolder_).isDir())
                lastExportFolder_ = QDir::homePath();
        }
        const QString path = QFileDialog::getSaveFileName(
            window, text("QUICK_EXPORT_TITLE"), lastExportFolder_ + QLatin1Char('/') + proposed,
            QStringLiteral("%1 (*.%2)").arg(format.toUpper(), format));
        if (!path.isEmpty())
            lastExportFolder_ = QFileInfo(path).absolutePath();
        return path;
    };
    print_ = &PrintPlainText::runOperationModalForWindow;

    buildContextMenu();
    buildShareButton();
    // Without a note list, no context menu hook, right-click filter or deletion shortcut is set
    // up; the menu itself is still built.
    if (parts_.noteList) {
        parts_.noteList->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(parts_.noteList, &QWidget::customContextMenuRequested, this,
                [this](const QPoint &at) { showContextMenu(at); });
        // A right click names the row the menu acts on; it does not select it.
        parts_.noteList->viewport()->installEventFilter(this);
        // Delete and Ctrl+Backspace delete text elsewhere; on the list they delete the note.
        for (const QKeySequence &keys :
             {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::CTRL | Qt::Key_Backspace)}) {
            auto *shortcut = new QShortcut(keys, parts_.noteList);
            // WidgetShortcut keeps these keys to the list; when the focus is elsewhere, they reach
            // the focused widget.
            shortcut->setContext(Qt::WidgetShortcut);
            connect(shortcut, &QShortcut::activated, this, [this] { moveNoteToTrash(); });
        }
    }
    ResponderChain::addWindowResponder(parts_.window, this);
}

NoteActions::~NoteActions() = default;

RenameNoteDialog *NoteActions::renameSheet() const
{
    return renameSheet_.data();
}

void NoteActions::setExportDestinationChooser(ExportDestinationChooser chooser)
{
    chooseDestination_ = std::move(chooser);
}

void NoteActions::setPrintRunner(PrintRunner runner)
{
    print_ = std::move(runner);
}

void NoteActions::setSeparateWindowOpener(SeparateWindowOpener opener)
{
    // Until an opener is set, Open in Window beeps and its context item stays greyed.
    openSeparately_ = std::move(opener);
}

// ---------------------------------------------------------------- context menu

void NoteActions::buildContextMenu()
{
    contextMenu_ = new QMenu(parts_.window);
    contextMenu_->setObjectName(QStringLiteral("tableRightClick"));
    // Each item passes itself to its command as the sender; the commands read a tag from the
    // sender only where they need one.
    const auto add = [this](const char *key, void (NoteActions::*command)(QObject *)) {
        QAction *item = contextMenu_->addAction(text(key));
        connect(item, &QAction::triggered, this, [this, item, command] { (this->*command)(item); });
        return item;
    };
    openItem_ = add("CONTEXT_OPEN_WINDOW", &NoteActions::openNoteInSeparateWindow);
    add("CONTEXT_RENAME", &NoteActions::renameNote);

    labelView_ = new ColorLabelMenuView(contextMenu_);
    // The label row marks the clicked note's current label, or 0 when there is no clicked row or
    // no note to target.
    labelView_->setCurrentLabelSource([this] {
        const std::optional<Target> note = target(false);
        if (clickedRow_ < 0 || !note)
            return 0;
        return ColorLabel::labelForFile(note->folder + note->fileName);
    });
    connect(labelView_, &ColorLabelMenuView::labelChosen, this,
            [this](int label) { labelChosenInMenu(label); });
    auto *labelItem = new QWidgetAction(contextMenu_);
    labelItem->setDefaultWidget(labelView_);
    contextMenu_->addAction(labelItem);
    contextMenu_->addSeparator();

    add("CONTEXT_REVEAL", &NoteActions::revealNote);
    add("CONTEXT_REVEAL_ATTACHMENTS", &NoteActions::revealAttachments);
    contextMenu_->addSeparator();
    moveMenu_ = contextMenu_->addMenu(text("CONTEXT_MOVE_TO"));
    duplicateMenu_ = contextMenu_->addMenu(text("CONTEXT_DUPLICATE_TO"));
    add("CONTEXT_DUPLICATE", &NoteActions::duplicateNote);
    contextMenu_->addSeparator();
    add("CONTEXT_TRASH", &NoteActions::moveNoteToTrash);

    // The notebook submenus are rebuilt at every opening, so they follow notebooks added or
    // renamed since. Every item is then enabled only for a clicked row.
    connect(contextMenu_, &QMenu::aboutToShow, this, [this] {
        fillNotebookMenu(moveMenu_, true);
        fillNotebookMenu(duplicateMenu_, false);
        validateContextMenu();
    });
    // The chosen item runs after the menu has hidden; the row stays the target until then.
    connect(
        contextMenu_, &QMenu::aboutToHide, this,
        [this] {
            // Opened again meanwhile (another right click): that opening has its own row.
            if (!contextMenu_->isVisible())
                clickedRow_ = -1;
        },
        Qt::QueuedConnection);
}

// Each item's tag is notebookTagBase plus the record's index, and copyOrMove turns it back into
// that index. The records are read again there, so an index that no longer fits is refused rather
// than used.
void NoteActions::fillNotebookMenu(QMenu *menu, bool move)
{
    menu->clear();
    const QList<NotebookRecord> records = parts_.notebooks->records();
    for (int i = 0; i < records.size(); ++i) {
        const NotebookRecord &record = records.at(i);
        const QPixmap icon =
            NotebookIcon::forFolder(record.documentPath, QSize(20, 20), record.name);
        QAction *item = menu->addAction(QIcon(icon), record.name);
        ResponderChain::setTag(item, notebookTagBase + i);
        // A notebook without a folder is no place for a note, and a note is not moved
        // to where it is.
        item->setEnabled(record.isUsable() && (!move || !isCurrentNotebook(record)));
        connect(item, &QAction::triggered, this, [this, item, move] {
            if (move)
                moveNoteToNotebook(item);
            else
                duplicateNoteToNotebook(item);
        });
    }
}

bool NoteActions::isCurrentNotebook(const NotebookRecord &record) const
{
    // Paths are compared normalized, so two spellings of one folder count as the same. With no
    // notebook selected, no record is current.
    const QString current = parts_.notebooks->savePath();
    return !current.isEmpty() && record.isUsable() &&
           FileManager::normalizedPath(record.savePath()) == FileManager::normalizedPath(current);
}

bool NoteActions::validateAction(const QByteArray &action, QObject *item) const
{
    // Undo and Redo are this object's only for the note deletions; with none to take
    // back the items are greyed rather than beep.
    if (action == "undo")
        return fileUndo_.canUndo();
    if (action == "redo")
        return fileUndo_.canRedo();
    if (action == "moveNoteToNotebook") {
        const QList<NotebookRecord> records = parts_.notebooks->records();
        // Only the move item can be greyed here. A tag outside the records leaves it enabled, and
        // copyOrMove refuses it when it is chosen.
        const int index = ResponderChain::tag(item) - notebookTagBase;
        return index < 0 || index >= records.size() || !isCurrentNotebook(records.at(index));
    }
    return true;
}

void NoteActions::validateContextMenu()
{
    // A right click on empty space leaves clickedRow_ at -1, and then every item, the label row
    // included, is disabled.
    const bool forRow = clickedRow_ >= 0 && clickedRow_ < parts_.notes->files().size();
    for (QAction *item : contextMenu_->actions())
        item->setEnabled(forRow);
    labelView_->setEnabled(forRow);
    // Open in Window also needs an opener to be set.
    openItem_->setEnabled(forRow && bool(openSeparately_));
}

void NoteActions::showContextMenu(const QPoint &viewportPosition)
{
    const QModelIndex index = parts_.noteList->indexAt(viewportPosition);
    // clickedRow_ is the row under the pointer, or -1 over empty space; target() prefers it to the
    // selection while the menu's command runs.
    clickedRow_ = index.isValid() ? index.row() : -1;
    contextMenu_->popup(parts_.noteList->viewport()->mapToGlobal(viewportPosition));
}

bool NoteActions::eventFilter(QObject *watched, QEvent *event)
{
    // Only right-button presses, releases and double clicks on the list's viewport are swallowed;
    // all other events reach the list.
    if (parts_.noteList && watched == parts_.noteList->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            // The context menu still comes: the window system sends it after the
            // press whether the list saw the press or not.
            if (static_cast<QMouseEvent *>(event)->button() == Qt::RightButton)
                return true;
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------- targets

int NoteActions::selectedRow() const
{
    const QModelIndexList rows = parts_.noteList->selectionModel()->selectedRows();
    // Gives the first selected row, or -1 when none is selected. value() in selectedFileName turns
    // -1 into an empty name.
    return rows.isEmpty() ? -1 : rows.first().row();
}

QString NoteActions::selectedFileName() const
{
    return parts_.notes->files().value(selectedRow());
}

std::optional<NoteActions::Target> NoteActions::target(bool alertWhenNone) const
{
    const QStringList &files = parts_.notes->files();
    // The clicked row wins while it is in range; a stale or absent one falls back to the
    // selection. With neither, or with no notebook folder, there is no target, and an alert is
    // shown only when asked for.
    int row = clickedRow_;
    if (row < 0 || row >= files.size())
        row = selectedRow();
    if (row < 0 || row >= files.size() || parts_.notebooks->savePath().isEmpty()) {
        if (alertWhenNone)
            AlertHelper::informalWithTitle(localized("SELECT_ENTRY_TO_DO_THIS_ACTION_TITLE"),
                                           localized("SELECT_ENTRY_TO_DO_THIS_ACTION_MESSAGE"));
        return std::nullopt;
    }
    return Target{parts_.notebooks->savePath(), files.at(row)};
}

bool NoteActions::isLoaded(const QString &folder, const QString &fileName) const
{
    // Only an exact match of folder and file name counts, so the same file reached through another
    // spelling of its folder is not seen as loaded.
    const NoteSession *session = parts_.session;
    return session->hasNote() && session->folder() == folder && session->fileName() == fileName;
}

bool NoteActions::hasShownNote() const
{
    // A read-only editor counts as showing no note, so copy, mail and print beep then.
    return parts_.session->hasNote() && !parts_.editor->isReadOnly();
}

bool NoteActions::saveEdits()
{
    // The session takes the editor's last keystroke too, announced or not.
    return parts_.session->flush();
}

QString NoteActions::quickExportFormat(int tag)
{
    // Tags start at 1: tag 3 gives "rtfd", while 0 or 10 give an empty string, and then the export
    // does nothing.
    if (tag < 1 || tag > int(std::size(quickExportFormats)))
        return QString();
    return QLatin1String(quickExportFormats[tag - 1]);
}

QString NoteActions::nameToSelectAfterDeleting(const QStringList &files, int targetRow,
                                               int selectedRow)
{
    // With one file or none, or no valid selection, there is no name to select. Example with files
    // [a, b, c]: trashing row 2 while row 0 is selected keeps "a".
    if (files.size() <= 1 || selectedRow < 0 || selectedRow >= files.size())
        return QString();
    if (targetRow != selectedRow)
        return files.at(selectedRow);
    // Deleting the selected row selects the row above it, or the second row when the first one
    // goes: selected 1 gives "a", selected 0 gives "b".
    return files.at(selectedRow == 0 ? 1 : selectedRow - 1);
}

QString NoteActions::sharedText(const QString &text, EditRange selection)
{
    // A selection shorter than two characters, or one that runs past the text, shares the whole
    // text: selecting "b" in "abc" gives "abc", while selecting "bc" gives "bc".
    if (selection.length >= 2 && selection.location >= 0 && selection.end() <= text.size())
        return text.mid(selection.location, selection.length);
    return text;
}

QUrl NoteActions::mailtoUrl(const QString &subject, const QString &body)
{
    // Mail addresses want their line breaks as CR LF, and every reserved character
    // of the text escaped so that an "&" in the note starts no new field.
    QString lines = body;
    // Line ends are first made into plain \n, so an existing \r\n does not turn into \r\r\n. Both
    // "a\r\nb" and "a\rb" end as "a\r\nb".
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    QByteArray address = "mailto:?subject=" + QUrl::toPercentEncoding(subject);
    // An empty body adds no body field, which is what emailNote uses when the text goes by the
    // clipboard.
    if (!lines.isEmpty())
        address += "&body=" + QUrl::toPercentEncoding(lines);
    return QUrl::fromEncoded(address, QUrl::StrictMode);
}

void NoteActions::relistAfterChange(const QString &folder, const QString &select)
{
    // A change in another notebook (undo after a switch) shows only in its own list.
    if (folder == parts_.notebooks->savePath())
        parts_.relistSelecting(select);
    else
        parts_.relistSelecting(selectedFileName());
}

// ---------------------------------------------------------------- the commands

void NoteActions::openNoteInSeparateWindow(QObject *)
{
    const std::optional<Target> note = target();
    if (!note)
        return;
    if (!openSeparately_) {
        QApplication::beep();
        return;
    }
    QString path = note->folder + note->fileName;
    // A package opens by the text file found inside it, or as the package itself when none is
    // found.
    if (NoteFile::isPackageExtension(NoteListing::pathExtension(note->fileName))) {
        const QString inside = NoteFile::textFileInPackage(path);
        if (!inside.isEmpty())
            path = inside;
    }
    openSeparately_(path);
}

void NoteActions::renameNote(QObject *)
{
    const std::optional<Target> note = target();
    if (!note)
        return;
    // A window has at most one rename sheet: a second request brings the open one forward.
    if (renameSheet_) {
        renameSheet_->raise();
        return;
    }
    // Written now: the window takes no edits while the sheet is over it, not even the
    // notice of a keystroke made just before.
    if (!saveEdits())
        return;
    const QString folder = note->folder;
    const QString fileName = note->fileName;
    // The sheet asks this judge about each title. An empty title is refused without a message, any
    // other invalid title with one, and a clash with an existing note or its attachments gets the
    // name-exists message.
    const auto judge = [folder, fileName](const QString &title) {
        RenameNoteDialog::Verdict verdict;
        switch (NoteFileOperations::renameRefusal(folder, fileName, title)) {
        case NoteFileOperations::RenameRefusal::None:
            verdict.acceptable = true;
            break;
        case NoteFileOperations::RenameRefusal::InvalidTitle:
            if (!title.isEmpty())
                verdict.message = text("RENAME_INVALID_TITLE");
            break;
        case NoteFileOperations::RenameRefusal::NoteExists:
        case NoteFileOperations::RenameRefusal::AttachmentClash:
            verdict.message = text("RENAME_NAME_EXISTS");
            break;
        }
        return verdict;
    };
    renameSheet_ = new RenameNoteDialog(fileName, NoteListing::deletingPathExtension(fileName),
                                        judge, parts_.window);
    // The sheet deletes itself when it closes; the check above looks for a sheet that is still
    // open.
    renameSheet_->setAttribute(Qt::WA_DeleteOnClose);
    renameSheet_->setWindowModality(Qt::WindowModal);
    RenameNoteDialog *sheet = renameSheet_;
    connect(sheet, &QDialog::accepted, this, [this, sheet, folder, fileName] {
        // The notebook may have changed behind the sheet (the preferences).
        if (folder == parts_.notebooks->savePath())
            renameNoteTo(fileName, sheet->newTitle());
    });
    sheet->open();
}

bool NoteActions::renameNoteTo(const QString &fileName, const QString &newTitle)
{
    const QString folder = parts_.notebooks->savePath();
    if (folder.isEmpty())
        return false;
    if (!saveEdits())
        return false;
    // Whether the note is the shown one is checked before the rename, while its old name still
    // matches the session.
    const bool loaded = isLoaded(folder, fileName);
    const NoteFileOperations::Result result =
        NoteFileOperations::renameNote(folder, fileName, newTitle);
    if (!result.ok) {
        // The note keeps its name, and the list and the name field keep showing it.
        Log::message(QStringLiteral("ERROR: %1").arg(result.error));
        failed("RENAME_FAILED_TITLE", result.error);
        parts_.relistSelecting(selectedFileName());
        return false;
    }
    // The shown note was renamed under the session, so the list is reset before it selects the new
    // name.
    if (loaded)
        parts_.resetNoteList();
    parts_.relistSelecting(result.fileName);
    return true;
}

void NoteActions::revealNote(QObject *)
{
    if (const std::optional<Target> note = target())
        Workspace::shared().revealFile(note->folder + note->fileName);
}

void NoteActions::revealAttachments(QObject *)
{
    const std::optional<Target> note = target();
    if (!note)
        return;
    QString folder = NoteFileOperations::existingAttachmentFolder(note->folder, note->fileName);
    // A package note keeps its attachments in its own assets folder, which replaces the note's
    // attachment folder. When neither exists, the user is told instead.
    if (NoteFile::isPackageExtension(NoteListing::pathExtension(note->fileName))) {
        const QString assets = note->folder + note->fileName + QStringLiteral("/assets");
        folder = FileManager::isDirectory(assets) ? assets : QString();
    }
    if (folder.isEmpty()) {
        AlertHelper::informalWithTitle(localized("NO_ATTACHMENTS_FINDER_TITLE"),
                                       localized("NO_ATTACHMENTS_FINDER_MESSAGE"));
        return;
    }
    Workspace::shared().openFile(folder);
}

void NoteActions::moveNoteToNotebook(QObject *sender)
{
    copyOrMove(sender, true, ResponderChain::tag(sender) - notebookTagBase);
}

void NoteActions::duplicateNoteToNotebook(QObject *sender)
{
    copyOrMove(sender, false, ResponderChain::tag(sender) - notebookTagBase);
}

void NoteActions::duplicateNote(QObject *sender)
{
    copyOrMove(sender, false, std::nullopt);
}

void NoteActions::copyOrMove(QObject *, bool move, std::optional<int> notebook)
{
    // Without a notebook index, the copy goes into the note's own notebook, as Duplicate does. An
    // index that no longer fits the records, or a notebook without a folder, is refused with an
    // alert.
    QString destination = parts_.notebooks->savePath();
    if (notebook) {
        const QList<NotebookRecord> records = parts_.notebooks->records();
        if (*notebook < 0 || *notebook >= records.size() || !records.at(*notebook).isUsable()) {
            failed(move ? "MOVE_FAILED_TITLE" : "DUPLICATE_FAILED_TITLE",
                   text("NOTEBOOK_WITHOUT_FOLDER"));
            return;
        }
        destination = records.at(*notebook).savePath();
    }
    const std::optional<Target> note = target();
    if (!note)
        return;
    // The note is where it would go: a move would only number its name.
    if (move &&
        FileManager::normalizedPath(destination) == FileManager::normalizedPath(note->folder)) {
        QApplication::beep();
        return;
    }
    if (!saveEdits())
        return;
    // This is checked after saving, because saving can remove an emptied note.
    if (!FileManager::fileExists(note->folder + note->fileName)) {
        // Saving an emptied note removed it.
        parts_.relistSelecting(selectedFileName());
        return;
    }
    // Whether the note is loaded is decided before the files change, while the session still names
    // it.
    const bool loaded = isLoaded(note->folder, note->fileName);
    bool sourceLeft = false;
    const NoteFileOperations::Result result =
        move ? NoteFileOperations::moveNote(note->folder, note->fileName, destination,
                                            NoteFileOperations::MoveMethod::Automatic, &sourceLeft)
             : NoteFileOperations::copyNote(note->folder, note->fileName, destination);
    if (!result.ok) {
        Log::message(QStringLiteral("ERROR: %1").arg(result.error));
        failed(move ? "MOVE_FAILED_TITLE" : "DUPLICATE_FAILED_TITLE", result.error);
        parts_.relistSelecting(selectedFileName());
        return;
    }
    // sourceLeft means the move placed the note but could not remove the original. The user is
    // told, and the note stays loaded.
    if (sourceLeft) {
        Log::message(QStringLiteral("ERROR: %1").arg(result.error));
        failed("MOVE_SOURCE_LEFT_TITLE", result.error);
    }
    // The editor is unloaded only when the shown note really left its notebook.
    if (move && loaded && !sourceLeft)
        parts_.resetNoteList();
    parts_.relistSelecting(selectedFileName());
}

void NoteActions::moveNoteToTrash(QObject *)
{
    const std::optional<Target> note = target();
    if (!note || !saveEdits())
        return;
    if (!FileManager::fileExists(note->folder + note->fileName)) {
        // Saving an emptied note removed it already.
        parts_.relistSelecting(selectedFileName());
        return;
    }
    trash(note->folder, note->fileName);
}

bool NoteActions::trash(const QString &folder, const QString &fileName)
{
    const QStringList files = parts_.notes->files();
    // The name to select is worked out before trashing, while the note is still in the list.
    const QString select =
        nameToSelectAfterDeleting(files, int(files.indexOf(fileName)), selectedRow());
    const bool loaded = isLoaded(folder, fileName);
    NoteFileOperations::Trashed trashed;
    const NoteFileOperations::Result result =
        NoteFileOperations::trashNote(folder, fileName, &trashed);
    if (!result.ok) {
        Log::message(QStringLiteral("ERROR: %1").arg(result.error));
        failed("TRASH_FAILED_TITLE", result.error);
        parts_.relistSelecting(selectedFileName());
        return false;
    }
    // The undo step restores exactly what trashNote reported.
    registerRestore(trashed);
    // The list is reset when the shown note went, or when nothing is left to select, but only for
    // a change in the current notebook.
    if (folder == parts_.notebooks->savePath() && (loaded || select.isEmpty()))
        parts_.resetNoteList();
    relistAfterChange(folder, select);
    return true;
}

void NoteActions::registerRestore(const NoteFileOperations::Trashed &trashed)
{
    // Undoing a deletion restores the note, and restore then registers a trash of it, so the two
    // steps alternate on fileUndo_.
    fileUndo_.registerUndo([this, trashed] { restore(trashed); });
    fileUndo_.setActionName(text("UNDO_FILE_DELETION"));
}

void NoteActions::registerTrash(const QString &notePath)
{
    // The registered step sends the restored note to the trash again, found by its path.
    fileUndo_.registerUndo([this, notePath] {
        const QFileInfo info(notePath);
        const QString folder = info.absolutePath() + QLatin1Char('/');
        // The note may be shown and edited again since it came back.
        if (!saveEdits())
            return;
        trash(folder, info.fileName());
    });
    fileUndo_.setActionName(text("UNDO_FILE_DELETION"));
}

void NoteActions::restore(const NoteFileOperations::Trashed &trashed)
{
    const NoteFileOperations::Result result = NoteFileOperations::restoreNote(trashed);
    const QString folder = QFileInfo(trashed.notePath).absolutePath() + QLatin1Char('/');
    // An empty file name means nothing came back. A file name with ok false means the note
    // returned with an error: that error is reported, and the note is still registered and
    // selected.
    if (result.fileName.isEmpty()) {
        // Nothing came back, so there is nothing to send to the trash again either.
        Log::message(QStringLiteral("ERROR: %1").arg(result.error));
        failed("RESTORE_FAILED_TITLE", result.error);
        return;
    }
    registerTrash(trashed.notePath);
    if (!result.ok) {
        Log::message(QStringLiteral("ERROR: %1").arg(result.error));
        failed("RESTORE_FAILED_TITLE", result.error);
    }
    relistAfterChange(folder, result.fileName);
}

void NoteActions::undo()
{
    if (!fileUndo_.canUndo()) {
        QApplication::beep();
        return;
    }
    fileUndo_.undo();
}

void NoteActions::redo()
{
    if (!fileUndo_.canRedo()) {
        QApplication::beep();
        return;
    }
    fileUndo_.redo();
}

// ---------------------------------------------------------------- labels

void NoteActions::setNoteLabel(QObject *sender)
{
    // Label tags run from labelTagBase to labelTagBase + 7; any other tag is ignored.
    const int label = ResponderChain::tag(sender) - labelTagBase;
    if (label < 0 || label > 7)
        return;
    if (const std::optional<Target> note = target())
        applyLabel(*note, label);
}

void NoteActions::labelChosenInMenu(int label)
{
    const QStringList &files = parts_.notes->files();
    // The menu's label row acts only on the clicked row, never on the selection.
    if (clickedRow_ < 0 || clickedRow_ >= files.size()) {
        QApplication::beep();
        return;
    }
    applyLabel(Target{parts_.notebooks->savePath(), files.at(clickedRow_)}, label);
}

void NoteActions::applyLabel(const Target &note, int label)
{
    const QString path = note.folder + note.fileName;
    // For the shown note, the session's label changes first. The popup selects the label's entry,
    // or the first entry when the label has none.
    if (isLoaded(note.folder, note.fileName)) {
        // Each save writes the label the session holds: it must be the new one.
        parts_.session->setColorLabel(label);
        if (parts_.labelPopup) {
            const int index = parts_.labelPopup->findData(label);
            parts_.labelPopup->setCurrentIndex(index < 0 ? 0 : index);
        }
    }
    // A note whose file is gone gets no label and no alert; the list is reformatted either way.
    if (FileManager::fileExists(path) && !ColorLabel::setLabelForFile(label, path)) {
        Log::message(QStringLiteral("ERROR: cannot label %1").arg(path));
        failed("LABEL_FAILED_TITLE", text("LABEL_FAILED_MESSAGE").arg(note.fileName));
    }
    parts_.notes->reformat(parts_.session->title(), parts_.session->colorLabel());
}

// ---------------------------------------------------------------- export, share, print

void NoteActions::quickExportNote(QObject *sender)
{
    const QString format = quickExportFormat(ResponderChain::tag(sender));
    if (format.isEmpty())
        return;
    if (!parts_.session->hasNote()) {
        AlertHelper::informalWithTitle(localized("SELECT_ENTRY_TO_DO_THIS_ACTION_TITLE"),
                                       localized("SELECT_ENTRY_TO_DO_THIS_ACTION_MESSAGE"));
        return;
    }
    // The document is made from the file: it must hold what the editor shows.
    if (!saveEdits())
        return;
    const QString source = parts_.session->notePath();
    if (!FileManager::fileExists(source)) {
        AlertHelper::informalWithTitle(localized("SELECT_ENTRY_TO_DO_THIS_ACTION_TITLE"),
                                       localized("SELECT_ENTRY_TO_DO_THIS_ACTION_MESSAGE"));
        return;
    }
    const QString proposed = parts_.session->title() + QLatin1Char('.') + format;
    QString destination =
        chooseDestination_ ? chooseDestination_(parts_.window, proposed, format) : QString();
    if (destination.isEmpty())
        return;
    // The format's extension is added when the chosen name lacks it: "Summary" becomes
    // "Summary.pdf", while "Summary.pdf" stays as it is.
    if (!destination.endsWith(QLatin1Char('.') + format))
        destination += QLatin1Char('.') + format;
    const QString language = NoteSession::currentMarkupLanguageID(defaults_);
    // The paper of the print settings is read here, on the window's thread; the worker
    // lays PDF pages out on a copy of it, as a batch export does.
    PrintPlainText::pageLayout();
    // The export runs on a worker. The callback alerts on failure and emits quickExportFinished
    // with the destination whether the export worked or not.
    BackgroundWork::run(
        this,
        [source, format, destination, language] {
            return DocumentExporter::quickExportForFile(source, format, destination, language);
        },
        [this, destination](bool ok) {
            if (!ok) {
                failed("QUICK_EXPORT_FAILED_TITLE",
                       text("QUICK_EXPORT_FAILED_MESSAGE").arg(QFileInfo(destination).fileName()));
            }
            Q_EMIT quickExportFinished(destination, ok);
        });
}

void NoteActions::copyNoteText(QObject *)
{
    if (!hasShownNote()) {
        QApplication::beep();
        return;
    }
    Pasteboard::general().setText(
        sharedText(parts_.editor->string(), parts_.editor->selectedRange()));
}

void NoteActions::copyNoteHtml(QObject *)
{
    if (!hasShownNote()) {
        QApplication::beep();
        return;
    }
    const QString source = sharedText(parts_.editor->string(), parts_.editor->selectedRange());
    const QString language = NoteSession::currentMarkupLanguageID(defaults_);
    // The conversion runs as background work with the job's cancel flag in scope. On success, the
    // clipboard gets the HTML with the source text alongside it.
    htmlCopies_.run(
        [source, language](const BackgroundWork::CancelFlag &cancel) {
            const ConversionDriver::CancellationScope scope(cancel);
            return ConversionDriver::transformString(source, language, false);
        },
        [this, source](const QString &html) {
            Pasteboard::general().setHtml(html, source);
            Q_EMIT noteHtmlCopied();
        });
}

void NoteActions::emailNote(QObject *)
{
    if (!hasShownNote()) {
        QApplication::beep();
        return;
    }
    const QString body = sharedText(parts_.editor->string(), parts_.editor->selectedRange());
    QUrl address = mailtoUrl(parts_.session->title(), body);
    // Over maximumMailtoLength encoded bytes, the mail opens with the subject only, and the body
    // goes to the clipboard.
    if (address.toEncoded().size() > maximumMailtoLength) {
        // Too long for an address the desktop hands on: the text goes by the clipboard.
        Pasteboard::general().setText(body);
        address = mailtoUrl(parts_.session->title(), QString());
        AlertHelper::informalWithTitle(text("MAIL_TEXT_ON_CLIPBOARD_TITLE"),
                                       text("MAIL_TEXT_ON_CLIPBOARD_MESSAGE"));
    }
    WebLinks::openAddress(address);
}

void NoteActions::openNoteWithDefaultApplication(QObject *)
{
    if (!parts_.session->hasNote()) {
        QApplication::beep();
        return;
    }
    // The other program must see the last second of typing too.
    if (!saveEdits())
        return;
    const QString path = parts_.session->notePath();
    if (!FileManager::fileExists(path) || !Workspace::shared().openFile(path))
        QApplication::beep();
}

void NoteActions::editInApplication(const EditInApplications::Application &application)
{
    // An application without a name, this program itself, or no shown note ends the command
    // quietly.
    if (application.name.isEmpty() || application.name == Bundle::name() ||
        !parts_.session->hasNote())
        return;
    if (!saveEdits())
        return;
    QString path = parts_.session->notePath();
    if (NoteFile::isPackageExtension(parts_.session->extension())) {
        // A program that knows packages gets the package; any other its text file.
        bool knowsPackages = false;
        // Any MIME type that contains "textbundle" counts as knowing packages; any other
        // application gets the package's text file when one is found.
        for (const QString &type : application.mimeTypes)
            knowsPackages = knowsPackages || type.contains(QLatin1String("textbundle"));
        if (!knowsPackages) {
            const QString inside = NoteFile::textFileInPackage(path);
            if (!inside.isEmpty())
                path = inside;
        }
    }
    if (!FileManager::fileExists(path)) {
        QApplication::beep();
        return;
    }
    // A launch happens only when a command can be built for this application and file.
    if (std::optional<Workspace::Command> command =
            EditInApplications::commandForFile(application, path))
        Workspace::shared().launch(*command);
}

void NoteActions::printNote(QObject *)
{
    if (!hasShownNote()) {
        QApplication::beep();
        return;
    }
    // With no print runner set, nothing is printed and nothing beeps.
    if (print_)
        print_(PrintPlainText::plainTextPrintOperationForTextview(parts_.editor), parts_.window);
}

void NoteActions::buildShareButton()
{
    // Without a toolbar there is no share button.
    if (!parts_.toolbar)
        return;
    shareButton_ = new QToolButton(parts_.window);
    shareButton_->setObjectName(QStringLiteral("shareButton"));
    shareButton_->setText(text("SHARE_BUTTON"));
    shareButton_->setToolTip(text("SHARE_BUTTON_TOOLTIP"));
    shareButton_->setIcon(QIcon::fromTheme(QStringLiteral("document-send")));
    shareButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    shareButton_->setPopupMode(QToolButton::InstantPopup);
    shareButton_->setFixedHeight(25);
    auto *menu = new QMenu(shareButton_);
    const auto add = [this, menu](const char *key, void (NoteActions::*command)(QObject *)) {
        QAction *item = menu->addAction(text(key));
        connect(item, &QAction::triggered, this, [this, item, command] { (this->*command)(item); });
    };
    add("SHARE_COPY_TEXT", &NoteActions::copyNoteText);
    add("SHARE_COPY_HTML", &NoteActions::copyNoteHtml);
    add("SHARE_EMAIL", &NoteActions::emailNote);
    add("SHARE_OPEN_DEFAULT", &NoteActions::openNoteWithDefaultApplication);
    shareButton_->setMenu(menu);
    // The button goes at the anchor's index, or at -1 when there is no anchor.
    const int at = parts_.toolbarAnchor ? parts_.toolbar->indexOf(parts_.toolbarAnchor) : -1;
    parts_.toolbar->insertWidget(at, shareButton_);
}
