/*
 * Keeps the main window's editor attached to the `NoteSession` owner of the note it shows, taken
 * from `OpenNotes::shared()` as a shared pointer. `open`, `beginNewNote` and `close` first flush
 * the shown note and stop if that fails. They then `leave` the note shown (disconnect, detach the
 * editor, drop the pointer) and `take` the new attachment, which relays the owner's four note
 * signals as this object's own. The editor and window calls forward to the owner when one is
 * attached and do nothing otherwise. Separately, the date of the last shown note's folder is noted
 * when the window resigns and compared when it returns.
 */
#include "library/notes/shownnote.h"

#include "library/notefile/notefile.h"
#include "library/notes/noteview.h"

ShownNote::ShownNote(UserDefaults &defaults, NoteView &editor, QObject *parent)
    : QObject(parent), defaults_(defaults), editor_(editor)
{
}

ShownNote::~ShownNote()
{
    leave();
}

void ShownNote::leave()
{
    if (!owner_)
        return;
    // Cuts every connection from the old owner to this object, so a note left behind, still
    // written by another view, no longer raises this object's signals.
    disconnect(owner_.get(), nullptr, this, nullptr);
    owner_->detachView(editor_);
    // Drops only this reference: the session lives on while any other holder, such as the note's
    // own window, keeps one.
    owner_.reset();
}

void ShownNote::take(OpenNotes::Attached attached)
{
    // A null owner connects nothing; every query then answers as for no note.
    owner_ = std::move(attached.owner);
    if (!owner_)
        return;
    connect(owner_.get(), &NoteSession::noteLetGo, this, &ShownNote::noteLetGo);
    connect(owner_.get(), &NoteSession::noteCreated, this, &ShownNote::noteCreated);
    connect(owner_.get(), &NoteSession::noteSaved, this, &ShownNote::noteSaved);
    connect(owner_.get(), &NoteSession::noteRemoved, this, &ShownNote::noteRemoved);
}

NoteSession::Loaded ShownNote::open(const QString &folderWithSlash, const QString &fileName)
{
    // Nothing has changed yet: the note shown stays attached and the editor keeps it.
    if (!flush()) {
        NoteSession::Loaded refused;
        refused.refused = true;
        return refused;
    }
    leave();
    OpenNotes::Attached attached =
        OpenNotes::shared().attach(defaults_, folderWithSlash, fileName, editor_,
                                   NoteSession::ViewRole::NotebookList, settings_);
    // Copied out before `attached` is moved into `take`.
    const NoteSession::Loaded loaded = attached.loaded;
    take(std::move(attached));
    // Set even when no owner was attached; `windowDidBecomeMain` checks this folder either way.
    folder_ = folderWithSlash;
    return loaded;
}

bool ShownNote::beginNewNote(const QString &folderWithSlash, const QString &title)
{
    if (!flush())
        return false;
    leave();
    OpenNotes::Attached attached = OpenNotes::shared().attachNew(
        defaults_, folderWithSlash, title, editor_, NoteSession::ViewRole::NotebookList, settings_);
    // The attachment is taken whether or not it was refused, since the old note was already left.
    const bool begun = !attached.loaded.refused;
    take(std::move(attached));
    folder_ = folderWithSlash;
    return begun;
}

bool ShownNote::close()
{
    if (!flush())
        return false;
    leave();
    return true;
}

void ShownNote::editorIsWhole()
{
    if (owner_)
        owner_->viewIsWhole(editor_);
}

void ShownNote::editorWillRebuild()
{
    if (owner_)
        owner_->viewWillRebuild(editor_);
}

void ShownNote::editorDocumentWillChange()
{
    if (owner_)
        owner_->leaderDocumentWillChange(editor_);
}

void ShownNote::editorDocumentChanged()
{
    if (owner_)
        owner_->leaderDocumentChanged(editor_);
}

void ShownNote::setColorLabel(int label)
{
    if (owner_)
        owner_->setColorLabel(label);
}

void ShownNote::finishReading()
{
    if (owner_)
        owner_->finishReading();
}

void ShownNote::finishReadingWhileDrawing()
{
    if (owner_)
        owner_->finishReadingWhileDrawing();
}

// Uses `hasNote()`, not only `owner_`, so an owner whose note was let go is not marked edited.
void ShownNote::textHasChangedAndShouldBeSaved()
{
    if (hasNote())
        owner_->textHasChangedAndShouldBeSaved();
}

void ShownNote::editHandedOver()
{
    if (hasNote())
        owner_->editHandedOver();
}

// With no owner there is nothing to write, which counts as success.
bool ShownNote::flush(bool mayAsk)
{
    return !owner_ || owner_->flush(mayAsk);
}

bool ShownNote::saveEditedString(bool mayAsk)
{
    return !owner_ || owner_->saveEditedString(mayAsk);
}

void ShownNote::saveAfterPause()
{
    if (owner_)
        owner_->saveAfterPause();
}

void ShownNote::answerQuestion(int index)
{
    if (owner_)
        owner_->answerQuestion(index);
}

void ShownNote::windowDidResignMain()
{
    if (owner_)
        owner_->windowDidResignMain();
    // Armed for one check, which the next `windowDidBecomeMain` makes against this date.
    checkFolder_ = true;
    folderDateWhenLeaving_ = NoteFile::modificationDate(folder_);
}

NoteSession::Reactivation ShownNote::windowDidBecomeMain()
{
    // The owner's answer is kept except for `folderChanged`, which is replaced by this object's
    // own check. `std::exchange` clears the flag, so a second activation without a resign in
    // between reports no folder change.
    NoteSession::Reactivation back =
        owner_ ? owner_->windowDidBecomeMain() : NoteSession::Reactivation();
    // The folder of the note last shown, whether or not one is shown now.
    back.folderChanged = std::exchange(checkFolder_, false) &&
                         NoteFile::modificationDate(folder_) != folderDateWhenLeaving_;
    return back;
}

void ShownNote::setBackgroundWriteSize(qsizetype characters)
{
    // Stored for owners attached later and also passed to the current one.
    settings_.backgroundWriteSize = characters;
    if (owner_)
        owner_->setBackgroundWriteSize(characters);
}
