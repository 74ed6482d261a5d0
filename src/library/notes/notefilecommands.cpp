/*
 * Carries out the note commands that the window's menus and the note list's context menu send
 * through the responder chain. Most of them read the targeted note from NoteTarget, write pending
 * edits and the note's open owner first, and hand the work on the files to NoteFileOperations.
 * Afterwards they report any failure in an alert and list the notebook again with a chosen row
 * selected. Trashing registers an undo step that restores the note, and each restore registers a
 * step that trashes it again. Renaming goes through a window-modal sheet whose acceptance calls
 * renameNoteTo. A label is set on the owner, on the label pop-up and on the file itself.
 */
#include "library/notes/notefilecommands.h"

#include "editor/responderchain.h"
#include "library/notebooks/notebookrecord.h"
#include "library/notebooks/notebookstore.h"
#include "library/notefile/colorlabel.h"
#include "library/notefile/notefile.h"
#include "library/notefile/notelisting.h"
#include "library/notes/notelistcontroller.h"
#include "library/notes/opennotes.h"
#include "library/notes/renamenotedialog.h"
#include "library/notes/shownnote.h"
#include "platform/filemanager.h"
#include "platform/log.h"
#include "platform/stringstable.h"
#include "platform/window/workspace.h"
#include "shared/window/alerthelper.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMetaMethod>

namespace {

// Looks up `key` in the NoteActions strings table; the alert titles and messages of these commands
// come from it.
QString text(const char *key)
{
    return StringsTable::text(QStringLiteral("NoteActions"), QLatin1String(key));
}

// Looks up `key` in the Localizable strings table rather than NoteActions; the attachments notice
// and the trash message use it.
QString localized(const char *key)
{
    return StringsTable::text(QStringLiteral("Localizable"), QLatin1String(key));
}

// Shows a critical alert whose title is the NoteActions text of `titleKey` and whose body is
// `detail`, usually the error that a NoteFileOperations result carries.
void failed(const char *titleKey, const QString &detail)
{
    AlertHelper::criticalWithTitle(text(titleKey), detail);
}

} // namespace

bool NoteFileCommands::writeOwner(const QString &folder, const QString &fileName,
                                  std::shared_ptr<NoteSession> *owner) const
{
    // The note's one owner, wherever it is shown (the main window, its own window):
    // what it holds is written before anything happens to the files, and it follows
    // what happens to them.
    *owner = OpenNotes::shared().ownerOf(folder + fileName);
    // True when no view owns the note or the owner's flush succeeded. A failed flush makes
    // renameNoteTo, copyOrMove and trash return before touching the files, so unsaved text is
    // never separated from the file it belongs to.
    return !*owner || (*owner)->flush();
}

NoteFileCommands::NoteFileCommands(NoteTarget &target, QComboBox *labelPopup, QObject *parent)
    : QObject(parent), target_(target), parts_(target.parts()), labelPopup_(labelPopup)
{
    // Registering as the window's responder is what lets the menu items reach the slots below and
    // lets validateAction grey them.
    ResponderChain::addWindowResponder(parts_.window, this);
}

NoteFileCommands::~NoteFileCommands() = default;

bool NoteFileCommands::canOpenSeparately() const
{
    // Asks Qt whether any receiver is connected to separateWindowWanted; with none,
    // openNoteInSeparateWindow only beeps.
    return isSignalConnected(QMetaMethod::fromSignal(&NoteFileCommands::separateWindowWanted));
}

RenameNoteDialog *NoteFileCommands::renameSheet() const
{
    return renameSheet_.data();
}

bool NoteFileCommands::isCurrentNotebook(const NotebookRecord &record) const
{
    // An empty save path means no notebook is listed, so no record matches. Both paths are
    // compared in their normalized form rather than as stored.
    const QString current = parts_.notebooks->savePath();
    return !current.isEmpty() && record.isUsable() &&
           FileManager::normalizedPath(record.savePath()) == FileManager::normalizedPath(current);
}

bool NoteFileCommands::validateAction(const QByteArray &action, QObject *item) const
{
    // Undo and Redo are this object's only for the note deletions; with none to take
    // back the items are greyed rather than beep.
    if (action == "undo")
        return fileUndo_.canUndo();
    if (action == "redo")
        return fileUndo_.canRedo();
    if (action == "moveNoteToNotebook") {
        const QList<NotebookRecord> records = parts_.notebooks->records();
        // Notebook items carry their index plus notebookTagBase, so a tag of 3 is record 2. An
        // index outside the records leaves the item enabled, and copyOrMove then reports the
        // notebook as having no folder.
        const int index = ResponderChain::tag(item) - notebookTagBase;
        return index < 0 || index >= records.size() || !isCurrentNotebook(records.at(index));
    }
    return true;
}

QString NoteFileCommands::nameToSelectAfterDeleting(const QStringList &files, int targetRow,
                                                    int selectedRow)
{
    // With one file or fewer, or with no valid selected row, there is nothing to choose, and the
    // caller relists without a name.
    if (files.size() <= 1 || selectedRow < 0 || selectedRow >= files.size())
        return QString();
    // Another row was the target, so the selection stays on the note it already shows.
    if (targetRow != selectedRow)
        return files.at(selectedRow);
    // Example with files a, b, c: if b is selected and is trashed, a is selected; if a is selected
    // and is trashed, b is selected.
    return files.at(selectedRow == 0 ? 1 : selectedRow - 1);
}

void NoteFileCommands::relistAfterChange(const QString &folder, const QString &select)
{
    // A change in another notebook (undo after a switch) shows only in its own list.
    if (folder == parts_.notebooks->savePath())
        parts_.list->listNotebookSelecting(select);
    else
        parts_.list->listNotebookSelecting(target_.selectedFileName());
}

// ---------------------------------------------------------------- showing a note

void NoteFileCommands::openNoteInSeparateWindow(QObject *)
{
    // With no note targeted, the command returns quietly.
    const std::optional<NoteTarget::Note> note = target_.note();
    if (!note)
        return;
    if (!canOpenSeparately()) {
        QApplication::beep();
        return;
    }
    QString path = note->folder + note->fileName;
    // A package note opens by the text file inside it when NoteFile finds one; otherwise the
    // package path itself is sent.
    if (NoteFile::isPackageExtension(NoteListing::pathExtension(note->fileName))) {
        const QString inside = NoteFile::textFileInPackage(path);
        if (!inside.isEmpty())
            path = inside;
    }
    Q_EMIT separateWindowWanted(path);
}

void NoteFileCommands::revealNote(QObject *)
{
    if (const std::optional<NoteTarget::Note> note = target_.note())
        Workspace::shared().revealFile(note->folder + note->fileName);
}

void NoteFileCommands::revealAttachments(QObject *)
{
    const std::optional<NoteTarget::Note> note = target_.note();
    if (!note)
        return;
    // A package shows its assets folder, and a plain note shows the folder named after its title.
    // The path is empty when that folder does not exist, which gets an informal notice instead.
    const QString folder = NoteFileOperations::attachmentFolderToShow(note->folder, note->fileName);
    if (folder.isEmpty()) {
        AlertHelper::informalWithTitle(localized("NO_ATTACHMENTS_FINDER_TITLE"),
                                       localized("NO_ATTACHMENTS_FINDER_MESSAGE"));
        return;
    }
    Workspace::shared().openFile(folder);
}

// ---------------------------------------------------------------- rename

void NoteFileCommands::renameNote(QObject *)
{
    const std::optional<NoteTarget::Note> note = target_.note();
    if (!note)
        return;
    // The sheet deletes itself on close and renameSheet_ is a QPointer, so the pointer is non-null
    // only while a sheet is open. A second Rename brings that sheet forward instead of opening
    // another.
    if (renameSheet_) {
        renameSheet_->raise();
        return;
    }
    // Written now: the window takes no edits while the sheet is over it, not even the
    // notice of a keystroke made just before.
    if (!target_.saveEdits())
        return;
    const QString folder = note->folder;
    const QString fileName = note->fileName;
    // Judges a title against the folder and name captured now, not against whatever is listed
    // later. An empty title is refused without a message, so nothing is reported until the user
    // types something.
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
    renameSheet_->setAttribute(Qt::WA_DeleteOnClose);
    renameSheet_->setWindowModality(Qt::WindowModal);
    RenameNoteDialog *sheet = renameSheet_;
    // renameNoteTo reads the notebook listed at the moment of acceptance. The captured folder is
    // compared first, so that a note of the same name in another notebook is never renamed.
    connect(sheet, &QDialog::accepted, this, [this, sheet, folder, fileName] {
        // The notebook may have changed behind the sheet (the preferences).
        if (folder == parts_.notebooks->savePath())
            renameNoteTo(fileName, sheet->newTitle());
    });
    sheet->open();
}

bool NoteFileCommands::renameNoteTo(const QString &fileName, const QString &newTitle)
{
    // An empty path means no notebook is listed, and the rename is refused.
    const QString folder = parts_.notebooks->savePath();
    if (folder.isEmpty())
        return false;
    // Edits and the owner are written before the rename, so the file that gets renamed holds every
    // pending change.
    if (!target_.saveEdits())
        return false;
    std::shared_ptr<NoteSession> owner;
    if (!writeOwner(folder, fileName, &owner))
        return false;
    const NoteFileOperations::Result result =
        NoteFileOperations::renameNote(folder, fileName, newTitle);
    // On failure nothing is renamed. The notebook is listed again keeping the current selection.
    if (!result.ok) {
        // The note keeps its name, and the list and the name field keep showing it.
        Log::message(QStringLiteral("ERROR: %1").arg(result.error));
        failed("RENAME_FAILED_TITLE", result.error);
        parts_.list->listNotebookSelecting(target_.selectedFileName());
        return false;
    }
    // Every view of the note shows it under its new name, and writes it there.
    if (owner)
        owner->noteMoved(folder, result.fileName);
    // The old name is reported removed, then the notebook is listed selecting the file name that
    // the operation chose.
    parts_.list->showRemoved(folder, fileName);
    parts_.list->listNotebookSelecting(result.fileName);
    return true;
}

// ---------------------------------------------------------------- move and duplicate

void NoteFileCommands::moveNoteToNotebook(QObject *sender)
{
    // Example: an item tagged 1 is notebook record 0; copyOrMove checks the index against the
    // records.
    copyOrMove(true, ResponderChain::tag(sender) - notebookTagBase);
}

void NoteFileCommands::duplicateNoteToNotebook(QObject *sender)
{
    copyOrMove(false, ResponderChain::tag(sender) - notebookTagBase);
}

void NoteFileCommands::duplicateNote(QObject *)
{
    copyOrMove(false, std::nullopt);
}

void NoteFileCommands::copyOrMove(bool move, std::optional<int> notebook)
{
    // The destination defaults to the listed notebook. A notebook index replaces it only when the
    // index is in range and its record is usable; otherwise an alert is shown and nothing happens.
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
    // The notebook is checked before the note, so a bad item alerts even when nothing is targeted.
    const std::optional<NoteTarget::Note> note = target_.note();
    if (!note)
        return;
    // The note is where it would go: a move would only number its name.
    if (move &&
        FileManager::normalizedPath(destination) == FileManager::normalizedPath(note->folder)) {
        QApplication::beep();
        return;
    }
    // Edits are written before copying, so the copy or the moved file holds the latest text.
    if (!target_.saveEdits())
        return;
    if (!FileManager::fileExists(note->folder + note->fileName)) {
        // Saving an emptied note removed it.
        parts_.list->listNotebookSelecting(target_.selectedFileName());
        return;
    }
    // Taken before the files change, while the note is still at its old path.
    const bool loaded = target_.isLoaded(note->folder, note->fileName);
    std::shared_ptr<NoteSession> owner;
    // Only a move needs the owner written first and told afterwards: a duplicate leaves the
    // original where its views already show it.
    if (move && !writeOwner(note->folder, note->fileName, &owner))
        return;
    bool sourceLeft = false;
    const NoteFileOperations::Result result =
        move ? NoteFileOperations::moveNote(note->folder, note->fileName, destination,
                                            NoteFileOperations::MoveMethod::Automatic, &sourceLeft)
             : NoteFileOperations::copyNote(note->folder, note->fileName, destination);
    if (!result.ok) {
        Log::message(QStringLiteral("ERROR: %1").arg(result.error));
        failed(move ? "MOVE_FAILED_TITLE" : "DUPLICATE_FAILED_TITLE", result.error);
        parts_.list->listNotebookSelecting(target_.selectedFileName());
        return;
    }
    // sourceLeft means the copy is in place but the original could not be removed. The operation
    // still counts as done, so only this alert is shown, and the owner stays with the original.
    if (sourceLeft) {
        Log::message(QStringLiteral("ERROR: %1").arg(result.error));
        failed("MOVE_SOURCE_LEFT_TITLE", result.error);
    } else if (move && owner) {
        // Its views follow it into the other notebook (the note's own window goes on
        // writing it there); the main window's list lets it go below.
        owner->noteMoved(destination, result.fileName);
    }
    // A loaded note that has left the notebook is listed away first. The selection is read after
    // that relisting, so the name selected afterwards is the one the list now shows.
    if (move && loaded && !sourceLeft)
        parts_.list->listNotebook();
    const QString select = target_.selectedFileName();
    if (move && !sourceLeft)
        parts_.list->showRemoved(note->folder, note->fileName);
    parts_.list->listNotebookSelecting(select);
}

// ---------------------------------------------------------------- trash, undo, redo

void NoteFileCommands::moveNoteToTrash(QObject *)
{
    const std::optional<NoteTarget::Note> note = target_.note();
    // Either condition ends the command: nothing targeted, or edits that could not be written.
    if (!note || !target_.saveEdits())
        return;
    if (!FileManager::fileExists(note->folder + note->fileName)) {
        // Saving an emptied note removed it already.
        parts_.list->listNotebookSelecting(target_.selectedFileName());
        return;
    }
    trash(note->folder, note->fileName);
}

bool NoteFileCommands::trash(const QString &folder, const QString &fileName)
{
    // The row to select is worked out from the list before anything changes. E.g. if the third
    // note of five is selected and is trashed, the second note is selected.
    const QStringList files = parts_.list->files();
    const QString select =
        nameToSelectAfterDeleting(files, int(files.indexOf(fileName)), parts_.list->selectedRow());
    const bool loaded = target_.isLoaded(folder, fileName);
    std::shared_ptr<NoteSession> owner;
    if (!writeOwner(folder, fileName, &owner))
        return false;
    NoteFileOperations::Trashed trashed;
    const NoteFileOperations::Result result =
        NoteFileOperations::trashNote(folder, fileName, &trashed);
    if (!result.ok) {
        Log::message(QStringLiteral("ERROR: %1").arg(result.error));
        failed("TRASH_FAILED_TITLE", result.error);
        parts_.list->listNotebookSelecting(target_.selectedFileName());
        return false;
    }
    // Never written back: every view of it says where it went.
    if (owner)
        owner->noteTrashed(localized("NOTE_MOVED_TO_TRASH_MESSAGE")
                               .arg(NoteListing::deletingPathExtension(fileName)));
    // The deletion becomes undoable only once the files are actually in the trash.
    registerRestore(trashed);
    // The notebook is listed afresh when the trashed note was the one loaded or when no name is
    // left to select. A note from another notebook, as after an undo following a switch, leaves
    // this list alone.
    if (folder == parts_.notebooks->savePath() && (loaded || select.isEmpty()))
        parts_.list->listNotebook();
    parts_.list->showRemoved(folder, fileName);
    relistAfterChange(folder, select);
    return true;
}

void NoteFileCommands::registerRestore(const NoteFileOperations::Trashed &trashed)
{
    // The step keeps its own copy of where the note and its attachments went, so it stays valid
    // after later deletions.
    fileUndo_.registerUndo([this, trashed] { restore(trashed); });
    fileUndo_.setActionName(text("UNDO_FILE_DELETION"));
}

void NoteFileCommands::registerTrash(const QString &notePath)
{
    fileUndo_.registerUndo([this, notePath] {
        const QFileInfo info(notePath);
        // The folder gets a trailing slash because trash and writeOwner join the folder and the
        // file name directly.
        const QString folder = info.absolutePath() + QLatin1Char('/');
        // The note may be shown and edited again since it came back.
        if (!target_.saveEdits())
            return;
        trash(folder, info.fileName());
    });
    fileUndo_.setActionName(text("UNDO_FILE_DELETION"));
}

void NoteFileCommands::restore(const NoteFileOperations::Trashed &trashed)
{
    const NoteFileOperations::Result result = NoteFileOperations::restoreNote(trashed);
    const QString folder = QFileInfo(trashed.notePath).absolutePath() + QLatin1Char('/');
    // An empty file name means the note itself stayed in the trash.
    if (result.fileName.isEmpty()) {
        // Nothing came back, so there is nothing to send to the trash again either.
        Log::message(QStringLiteral("ERROR: %1").arg(result.error));
        failed("RESTORE_FAILED_TITLE", result.error);
        return;
    }
    // The trash step is registered even when only the note came back and its attachments are still
    // in the trash, so that the note can be sent back again.
    registerTrash(trashed.notePath);
    if (!result.ok) {
        Log::message(QStringLiteral("ERROR: %1").arg(result.error));
        failed("RESTORE_FAILED_TITLE", result.error);
    }
    // The list follows the restored name only when it is in the notebook listed now.
    relistAfterChange(folder, result.fileName);
}

void NoteFileCommands::undo()
{
    // With nothing to undo, the only response is a beep; validateAction normally keeps the item
    // greyed in that case.
    if (!fileUndo_.canUndo()) {
        QApplication::beep();
        return;
    }
    fileUndo_.undo();
}

void NoteFileCommands::redo()
{
    if (!fileUndo_.canRedo()) {
        QApplication::beep();
        return;
    }
    fileUndo_.redo();
}

// ---------------------------------------------------------------- labels

void NoteFileCommands::setNoteLabel(QObject *sender)
{
    // Labels are tagged 100 plus their number, so a tag of 103 is label 3. Any value outside 0 to
    // 7 is ignored.
    const int label = ResponderChain::tag(sender) - labelTagBase;
    if (label < 0 || label > 7)
        return;
    if (const std::optional<NoteTarget::Note> note = target_.note())
        labelNote(*note, label);
}

void NoteFileCommands::labelNote(const NoteTarget::Note &note, int label)
{
    const QString path = note.folder + note.fileName;
    // Each save writes the label the note's owner holds: it must be the new one.
    if (const std::shared_ptr<NoteSession> owner = OpenNotes::shared().ownerOf(path))
        owner->setColorLabel(label);
    if (target_.isLoaded(note.folder, note.fileName)) {
        if (labelPopup_) {
            const int index = labelPopup_->findData(label);
            // A label that has no entry in the pop-up makes it show its first entry.
            labelPopup_->setCurrentIndex(index < 0 ? 0 : index);
        }
    }
    // A note whose file does not exist yet gets the label only on its owner. The owner writes the
    // label with the note's next save.
    if (FileManager::fileExists(path) && !ColorLabel::setLabelForFile(label, path)) {
        Log::message(QStringLiteral("ERROR: cannot label %1").arg(path));
        failed("LABEL_FAILED_TITLE", text("LABEL_FAILED_MESSAGE").arg(note.fileName));
    }
    // The list is reformatted whether or not labelling the file succeeded.
    parts_.list->reformat();
}
