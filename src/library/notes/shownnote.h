#pragma once

#include "library/notes/notesession.h"
#include "library/notes/opennotes.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>

class NoteView;
class UserDefaults;

// The note the main window shows: which owner (see OpenNotes) its editor is attached
// to. Showing another note writes the pending edit of the one shown (refused when
// that cannot be done), detaches the editor from its owner and attaches it to the
// other note's owner; the owner of the note left stays as long as another view
// (the note's own window) shows it, writing it there, so nothing is handed over.
//
// The rest of the main window (the note list, the name field, the note commands)
// asks this object about the note shown; without one it answers as for no note.
class ShownNote : public QObject
{
    Q_OBJECT

public:
    // `editor` is the main window's view of the note it shows.
    ShownNote(UserDefaults &defaults, NoteView &editor, QObject *parent = nullptr);
    ~ShownNote() override;

    // ---- Choosing the note
    // Shows the note `fileName` in the notebook folder: see NoteSession::attachView()
    // for the answer. `refused`: the note shown could not be written and stays.
    NoteSession::Loaded open(const QString &folderWithSlash, const QString &fileName);
    // A note that has no file yet, made by its first save. False when the note shown
    // could not be written, or a view shows a note of that name already.
    bool beginNewNote(const QString &folderWithSlash, const QString &title);
    // Writes the pending edit and shows no note. False when the edit could not be
    // written (the note stays).
    bool close();

    // The owner of the note shown; null when none is.
    NoteSession *owner() const { return owner_.get(); }
    std::shared_ptr<NoteSession> sharedOwner() const { return owner_; }

    // ---- The editor's document (see NoteSession::viewIsWhole() and the rest)
    void editorIsWhole();
    void editorWillRebuild();
    void editorDocumentWillChange();
    void editorDocumentChanged();

    // ---- The note shown (as NoteSession answers; nothing when none is shown)
    bool hasNote() const { return owner_ && owner_->hasNote(); }
    QString folder() const { return owner_ ? owner_->folder() : QString(); }
    QString title() const { return owner_ ? owner_->title() : QString(); }
    QString extension() const { return owner_ ? owner_->extension() : QString(); }
    QString fileName() const { return hasNote() ? owner_->fileName() : QString(); }
    QString notePath() const { return owner_ ? owner_->notePath() : QString(); }
    QString textFilePath() const { return owner_ ? owner_->textFilePath() : QString(); }
    int colorLabel() const { return owner_ ? owner_->colorLabel() : 0; }
    void setColorLabel(int label);
    bool isWritable() const { return owner_ && owner_->isWritable() && !owner_->isGone(); }
    bool hasEdits() const { return owner_ && owner_->hasEdits(); }
    bool savePending() const { return owner_ && owner_->savePending(); }
    bool isWriting() const { return owner_ && owner_->isWriting(); }
    bool isReading() const { return owner_ && owner_->isReading(); }
    bool isAsking() const { return owner_ && owner_->isAsking(); }
    bool isCheckingDisk() const { return owner_ && owner_->isCheckingDisk(); }
    QuestionBar::Question question() const
    {
        return owner_ ? owner_->question() : QuestionBar::Question();
    }

    void finishReading();
    void finishReadingWhileDrawing();
    void textHasChangedAndShouldBeSaved();
    void editHandedOver();
    bool flush(bool mayAsk = true);
    bool saveEditedString(bool mayAsk = true);
    void saveAfterPause();
    void answerQuestion(int index);
    void windowDidResignMain();
    NoteSession::Reactivation windowDidBecomeMain();

    // How the owners of the notes shown from now on read and write (tests make the
    // sizes small).
    void setBackgroundReadSize(qint64 bytes) { settings_.backgroundReadSize = bytes; }
    void setBackgroundWriteSize(qsizetype characters);
    void setMaximumEditableSizeForTesting(qint64 bytes) { settings_.maximumEditableSize = bytes; }

Q_SIGNALS:
    // As NoteSession's, for the note shown.
    void noteLetGo(const QString &fileName);
    void noteCreated(const QString &fileName);
    void noteSaved(const QString &fileName);
    void noteRemoved(const QString &fileName);

private:
    // The editor leaves the note shown (its edit written before).
    void leave();
    void take(OpenNotes::Attached attached);

    UserDefaults &defaults_;
    NoteView &editor_;
    OpenNotes::Settings settings_;
    std::shared_ptr<NoteSession> owner_;
    // The notebook folder of the note last shown, looked at again when the window
    // comes back (a note added or removed elsewhere meanwhile).
    QString folder_;
    bool checkFolder_ = false;
    QDateTime folderDateWhenLeaving_;
};
