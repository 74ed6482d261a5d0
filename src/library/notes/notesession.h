#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>

#include "editor/lineendings.h"
#include "library/notefile/diskchangecheck.h"
#include "library/notes/joinedviews.h"
#include "library/notes/loadednote.h"
#include "platform/backgroundwork.h"
#include "shared/window/questionbar.h"

#include <functional>
#include <memory>

class QFileSystemWatcher;
class UserDefaults;

// The note shown in the editor: which file it is, the encoding it was read in, and
// the edit waiting to be written. Each edit re-arms a save one second later; a
// pending edit is also written at once before anything else takes the editor (a
// switch of note or notebook, a search, quitting), with the title and text of the
// note being left. A save that fails keeps the edit pending and tells the user.
//
// No save writes over another program's change: before writing, the file on disk is
// compared with what was read or last written. When it changed, the user chooses
// (keep mine / use the changed file / keep both, the other version as a copy beside
// the note); when it was deleted, or the notebook folder removed, the user chooses
// between keeping the note and letting it go. Asked in modal alerts, a save that
// comes due while the window is in the background asks nothing and writes nothing:
// the edit waits for the window to come back.
//
// The session is the one owner of the note's file: every view of the note (the
// main editor, the full-screen mode, a separate window on the same note) hands its
// edits to the session's text source, and only the session reads, writes and
// watches the file. A change another program makes is noticed at once (a watch on
// the file and its folder): without an unsaved edit the new text is taken over
// (textReplacedFromDisk); with one, the user is asked.
//
// With setAsksInWindow() the questions about a change on disk are asked without
// taking the keyboard, at once and whether the window is in front or not
// (questionRaised, shown in a bar of the window; the user answers through
// answerQuestion()); nothing is written while such a question is open, and the edit
// stays pending (a switch to another note waits for the answer). Keeping both is
// the suggested answer. Without it (tests, tools) they are modal alerts.
//
// The session is the one owner of its note's file while any view shows the note
// (OpenNotes keeps it): the views attach to it (NoteView) and it reads the text to
// write from them; it never touches a widget.
//
// The window opens a note through open(), which reads and decodes a big file on
// the pool (a strict decode of tens of megabytes holds a thread for a large part of
// a second): the note is current at once but holds nothing to write until its text
// is in (noteRead). The newest note asked for wins: a read overtaken by another
// note, a new note or a close is dropped and neither shows nor writes anything.
//
// The save after a pause holds the window only for taking a copy of the text: the
// check of the file on disk, the encoding and the atomic write run in the
// background, and their outcome is taken over on the window's thread. One write
// runs at a time; a pause that ends meanwhile writes the newest text once the
// running write is done. Everything else the session does (a switch of note, a
// flush, quitting, a look at the disk, an answer) first waits for a running write
// and takes over its outcome, so it always works from the file as it is. A write
// that meets a change on disk, an encoding that cannot hold the text or a note that
// must be created or removed is left to the write on the window's thread, which
// can ask the user (an alert, or the window's bar).
//
// The write made at once (leaving a note, an export, quitting) is done the same way
// for a big text, and waited for: the window keeps drawing while the user's input
// waits, so the note is written, or the user asked, before it is left.
class NoteSession : public QObject
{
    Q_OBJECT

public:
    static constexpr int saveDelayMs = 1000;
    // Typing that never pauses for saveDelayMs is still written this long after the
    // first of its edits: a crash then loses no more than that.
    static constexpr int longestSaveWaitMs = 3000;
    // A note file larger than this opens read-only, showing its first part of this
    // size: the editor takes every character into memory several times over and
    // would grow too slow to type in (and the save, which writes the whole file at
    // every pause, too slow to keep up).
    static constexpr qint64 defaultMaximumEditableSize = 32 * 1024 * 1024;

    using Loaded = LoadedNote;

    explicit NoteSession(UserDefaults &defaults, QObject *parent = nullptr);
    ~NoteSession() override;

    // ---- The views of the note (see NoteView): the owner writes what they show and
    // tells them what becomes of the note.
    using ViewRole = JoinedViews::Role;
    // Attaches `view`, which shows the note as `role` says. Answers what the view is
    // to show: the note's text as it is now (the leading view's, with the caret
    // there), or, while the file is being read, `reading` (noteRead() brings it).
    // The rules follow the views: those of the notebook's list while a view of it is
    // attached, else those of a note on its own (see Rules).
    Loaded attachView(NoteView &view, ViewRole role);
    // The view goes: what it typed and has not announced yet is taken first.
    void detachView(NoteView &view);
    bool hasViews() const { return !views_.isEmpty(); }
    QList<NoteView *> views() const { return views_.views(); }
    NoteView *leadingView() const { return views_.leader(); }
    // See JoinedViews.
    void viewIsWhole(NoteView &view) { views_.viewIsWhole(view); }
    void viewWillRebuild(NoteView &view) { views_.viewWillRebuild(view); }
    void leaderDocumentWillChange(NoteView &view) { views_.leaderDocumentWillChange(view); }
    void leaderDocumentChanged(NoteView &view) { views_.leaderDocumentChanged(view); }
    // A view is about to take the keys: what the other views hold back (an edit not
    // announced yet, the full-screen mode's text) comes into the note first.
    void gatherViewsEdits();
    // Undo and Redo in any view of the note: the leading view's history answers.
    void undoEdit();
    void redoEdit();
    // The note's text as the views hold it now (with its line ends).
    QString currentText() const { return views_.currentNoteText(); }

    // ---- What the program's commands did to the note's file
    // The note was renamed or moved to `fileName` in `folderWithSlash` (its
    // attachments with it): the owner writes it there from now on, and every view
    // shows it there.
    void noteMoved(const QString &folderWithSlash, const QString &fileName);
    // The note went to the trash (`where` says so to the user): nothing is written
    // for it any more, and every view is told.
    void noteTrashed(const QString &where);
    // The note went (trashed, or let go after another program deleted it): the owner
    // writes nothing any more.
    bool isGone() const { return gone_; }

    // Asks about changes on disk in a bar of the window instead of modal alerts.
    void setAsksInWindow(bool inWindow) { asksInWindow_ = inWindow; }
    // How the note's file is kept where the note is not one of the notebook's list
    // (a note in a window of its own): a note deleted elsewhere is written anew at
    // its next save without a question, an emptied text is written rather than the
    // file removed, and neither a lock nor a package's markup is asked about.
    struct Rules
    {
        bool deletedNoteIsWrittenAnew = false;
        bool emptyTextIsWritten = false;
        bool asksAboutLockAndMarkup = true;
        // "Don't Save Now" to an encoding that cannot hold the text holds for every
        // save until the note is left (setLeaving()), not only the saves after a
        // pause in typing.
        bool declinedEncodingWaitsForLeaving = false;
    };
    // The rules of a note shown in the notebook's list, and of one on its own.
    static Rules listRules() { return Rules(); }
    static Rules ownWindowRules();
    void setRules(const Rules &rules) { rules_ = rules; }
    // While set (a window closing), the question about an encoding that cannot hold
    // the text also offers to let the edit go.
    void setLeaving(bool leaving) { leaving_ = leaving; }
    // The views hold an edit made while the file was changed by someone else (the
    // file read after a view took the note back holds other text than the view did
    // then): the user is asked which to keep, as for any change on disk.
    void editConflictsWithDisk();
    // A question of the bar is open: the edit waits for its answer.
    bool isAsking() const { return question_ != Question::None; }
    // A window (or the program) could not close because the question about the note
    // is still open: the user is told to answer it first.
    void tellAnswerFirst() const;
    QuestionBar::Question question() const { return asked_; }
    // The button of the question at `index` was pressed.
    void answerQuestion(int index);
    // The question about the note `title`, which another program changed while it was
    // edited (the same wherever it is asked).
    static QuestionBar::Question changedOnDiskQuestion(const QString &title);
    // Where the other version of the note `notePath` (its file or package) stays
    // beside it, under a name of its own.
    static QString conflictCopyPath(const QString &notePath);
    // Looks at the file now. (The watch does the same a moment after a change, once
    // a comparison in the background found one.)
    void checkDisk();

    // Saves a pending edit, then makes `fileName` inside the notebook folder the
    // current note and reads it (alerts: lock prompt, mixed markups).
    Loaded load(const QString &folderWithSlash, const QString &fileName);
    // load() as the window does it: a file of backgroundReadSize() bytes or more is
    // read and decoded away from the window's thread. The answer then has `reading`
    // set; until noteRead() follows on this object's thread the note is current but
    // nothing is written for it, whatever is saved, flushed or announced meanwhile.
    // Any newer load(), open(), beginNewNote() or close() drops the read: its
    // noteRead() never comes. The alerts about the text (not text, write-protected,
    // too large) come with its outcome, before noteRead().
    Loaded open(const QString &folderWithSlash, const QString &fileName);
    // The current note's text is being read in the background.
    bool isReading() const { return reading_ != nullptr; }
    // Waits for the read running, if any, and takes its outcome over now: noteRead()
    // comes before this returns. For whoever cannot go on without the whole text.
    void finishReading();
    // finishReading() while the window keeps drawing (the user's input waits).
    void finishReadingWhileDrawing();
    // From how many bytes on open() reads a file in the background (tests make it
    // small).
    static constexpr qint64 defaultBackgroundReadSize = 512 * 1024;
    void setBackgroundReadSize(qint64 bytes) { backgroundReadSize_ = bytes; }
    qint64 backgroundReadSize() const { return backgroundReadSize_; }
    // Test seams: run on the background thread before a read opens the file, and once
    // it has the file's text, before it looks at the file's state.
    static void setBeforeBackgroundReadForTesting(std::function<void()> hook);
    static void setAfterBackgroundReadForTesting(std::function<void()> hook);
    // Test seam: runs on the background thread before each piece of a read's work
    // (its bytes, their decoding, their hash), right before it looks whether the
    // read is still wanted.
    static void setBetweenBackgroundReadPiecesForTesting(std::function<void()> hook);
    // Test seam: runs on the background thread before a comparison of the file with
    // what the session knows of it.
    static void setBeforeBackgroundCheckForTesting(std::function<void()> hook);
    // Saves a pending edit, then starts a note that has no file yet; the first save
    // creates it. False when the pending edit could not be saved.
    bool beginNewNote(const QString &folderWithSlash, const QString &title);
    // Saves a pending edit and forgets the note. False when the edit could not be
    // saved (the note stays current then).
    bool close();
    // The last view went (having written what it held): nothing is looked at or
    // written any more.
    void retire();

    bool hasNote() const { return !title_.isEmpty() && !folder_.isEmpty(); }
    QString folder() const { return folder_; }
    QString title() const { return title_; }
    QString extension() const { return extension_; }
    QString fileName() const { return title_ + QLatin1Char('.') + extension_; }
    // The note's file or package.
    QString notePath() const;
    // The file that holds the text (the note's file, or the package's text file).
    QString textFilePath() const;
    QByteArray encoding() const { return encoding_; }
    // The text as the file holds it (last read or written).
    QString diskText() const { return diskText_; }
    bool isWritable() const { return writable_; }
    bool hasEdits() const { return hasEdits_; }
    bool savePending() const;
    // A write runs in the background.
    bool isWriting() const { return writes_.isRunning(); }

    int colorLabel() const { return label_; }
    // Waits for a running write first, which would carry the old label over.
    void setColorLabel(int label);

    // An edit happened: the save runs one second after the last of a burst.
    void textHasChangedAndShouldBeSaved();
    // An edit announced already (in another view of the note) reached the text the
    // session saves: the save stays due when it was, one second after the edit, and
    // is made due only when none is.
    void editHandedOver();
    // Writes the pending edit now. True when nothing is pending any more. A text of
    // backgroundWriteSize() characters or more is written in the background while
    // the window keeps drawing (its input waits until the file is written).
    // Without `mayAsk` the question about an encoding that cannot hold the text
    // waits for the window to come back (windowDidBecomeMain()).
    bool saveEditedString(bool mayAsk = true);
    static constexpr qsizetype defaultBackgroundWriteSize = 512 * 1024;
    void setBackgroundWriteSize(qsizetype characters) { backgroundWriteSize_ = characters; }
    // What the end of a pause does: starts writing the pending edit in the background
    // (or on the window's thread when it must ask). savePending() stays true until
    // its outcome is taken over.
    void saveAfterPause();
    // Test seam: runs on the background thread between the check of the disk and the
    // write (or the removal of an emptied note's file).
    static void setBeforeBackgroundWriteForTesting(std::function<void()> hook);
    // Test seam: runs on the background thread once the new bytes are on disk, right
    // before the last look at the file and the rename over it (for an emptied note,
    // right before the last look and the file's removal).
    static void setBeforeBackgroundReplaceForTesting(std::function<void()> hook);
    // saveEditedString() when an edit is pending; true when nothing is left unsaved.
    bool flush(bool mayAsk = true);

    // Reactivation of the window.
    void windowDidResignMain();
    struct Reactivation
    {
        bool reloaded = false; // `text` replaces the editor's text
        QString text;
        bool folderChanged = false; // the notebook must be listed again
    };
    // A big note's file is compared in the background; a change found there is
    // acted on later (a reloaded text then comes by textReplacedFromDisk()).
    Reactivation windowDidBecomeMain();
    // A comparison of the file with what the session knows runs in the background.
    bool isCheckingDisk() const { return diskCheck_.isBusy(); }

    // The size above which a note opens read-only (tests make it small).
    void setMaximumEditableSizeForTesting(qint64 bytes) { maximumEditableSize_ = bytes; }

    // Test seam: the markup language of the program (a MarkupLanguageID).
    static QString currentMarkupLanguageID(const UserDefaults &defaults);

    // ---- For tests only: nothing in the program calls these ----
    // A save found the file changed while the window was in the background; the
    // question waits for windowDidBecomeMain().
    bool changeWaitingForAnswer() const { return changeWaiting_; }

Q_SIGNALS:
    // The user chose the changed file over the edit: `text` replaces the editor's.
    void textReplacedFromDisk(const QString &text);
    // The note was deleted elsewhere and the user let it go: nothing is current.
    void noteLetGo(const QString &fileName);
    // A save made the file (the list must show it and select it).
    void noteCreated(const QString &fileName);
    // A save wrote an existing file (the rows' dates change).
    void noteSaved(const QString &fileName);
    // An empty text removed the file.
    void noteRemoved(const QString &fileName);
    // A question about a change on disk is to be shown (setAsksInWindow).
    void questionRaised(const QuestionBar::Question &question);
    // It was answered (or the note went away): the bars hide.
    void questionSettled();
    // The text open() read in the background is in: `loaded` is load()'s answer.
    void noteRead(const NoteSession::Loaded &loaded);

private:
    // Write and KeepBoth: the edit is to be written over the other version
    // (KeepBoth copies that beside the note first).
    enum class Outcome { Write, KeepBoth, Reloaded, LetGo, Failed, Waiting };
    struct BackgroundWrite;
    struct Read;
    struct Reading;
    // load() and open(): the note becomes current, and its file is read here or (when
    // `inBackground` and it is big) on the pool.
    Loaded start(const QString &folderWithSlash, const QString &fileName, bool inBackground);
    Loaded startReading(const QString &folderWithSlash, const QString &fileName, bool inBackground);
    // The text read (or none) is what the views show now.
    void takeText(const Loaded &loaded);
    // What reading the file takes, on any thread: the text, its state on disk, the
    // caret stored with it. A read in the background asks `stop` between pieces and
    // leaves off when it says so.
    static void readFile(Read &read, const std::function<void()> &afterRead = {},
                         const std::function<bool()> &stop = {});
    // The outcome of a read becomes the session's (alerts included).
    Loaded takeOverRead(const Read &read, Loaded loaded);
    void finishRead(quint64 serial, const std::shared_ptr<Read> &read);
    // A newer note comes: the read running is dropped.
    void dropReading();
    // The save after a pause, or (not `afterPause`) the one when the window stops
    // being the active one.
    void startSave(bool afterPause);
    struct OverOtherVersion
    {
        bool write = false; // written without a look at the disk
        QString copyTo;     // where the other version is copied first, if anywhere
    };
    void startBackgroundWrite(bool afterPause, LineEndings::Text parts,
                              const OverOtherVersion &over);
    // Nothing stands in the way of writing the pending edit in the background.
    bool canWriteInBackground() const;
    LineEndings::Text textParts() const;
    // What the watch on the file does a moment after it fired.
    void checkDiskInBackground();
    // What the views typed and have not announced yet becomes the pending edit; an
    // edit typed and taken back again is none.
    void takeViewsEdits();
    // Whether a view typed something it has not announced yet (each view is asked).
    bool takeUnannouncedEdits();
    void bringInWaitingInput();
    int caret() const;
    // The rules follow the views attached (see attachView()).
    void followViewRoles();
    // The file's text replaces what the views show.
    void tellTextFromDisk(const QString &text);
    // What the window's coming back does about the file (see windowDidBecomeMain()).
    Reactivation takeBackFromDisk();
    // The outcome of a background write, when it comes back or when waited for
    // (writes_.settle(), before anything else touches the note).
    void takeOverWrite(const BackgroundWrite &write, bool waited);
    bool save(bool mayAsk);
    // The user kept the edit over a change on disk (`keepTheirs`: the other version
    // is copied beside the note first) or over the note's going: it is written now,
    // with no look at the disk the answer settled. True when it was.
    bool writeOverOtherVersion(bool keepTheirs);
    QString conflictCopyPath() const;
    // Asks about a change on disk and carries out the answer short of writing.
    Outcome resolveChange(DiskChangeCheck::Change change, QString *reloadedText);
    bool writeNow(bool mayAsk = true);
    bool reloadFromDisk(QString *text, bool quiet = false);
    void raiseQuestion(DiskChangeCheck::Change change);
    void letGo();
    void watch();
    bool keepTheirsAsCopy();
    void reportFailure(const QString &error);
    void checkLock(const QString &path);
    void warnAboutMixedMarkups(const QString &packagePath);
    void tellReadOnly(const char *titleKey, const char *messageKey);
    // A change on disk the rules settle without a question (a deleted note written
    // anew); else false.
    bool settledByRules(DiskChangeCheck::Change change);

    UserDefaults &defaults_;
    JoinedViews views_;
    // The caret of the note while no view leads (as read with the file).
    int caret_ = 0;
    bool gone_ = false;
    enum class Question { None, Modified, Deleted };
    Question question_ = Question::None;
    QuestionBar::Question asked_;
    bool asksInWindow_ = false;
    Rules rules_;
    bool leaving_ = false;
    QFileSystemWatcher *watcher_ = nullptr;
    // The text as the file holds it (last read or written): a save of the same
    // text writes nothing.
    QString diskText_;
    DiskChangeCheck disk_;
    bool active_ = true;
    bool changeWaiting_ = false;
    bool writable_ = true;
    qint64 maximumEditableSize_ = defaultMaximumEditableSize;
    bool copiedBeside_ = false; // the next write announces the copy made beside the note
    // The user answered "Don't Save Now" to the note's encoding: saves after a pause
    // in typing ask no more until the note is left (which asks again, or the edit
    // would be lost); see Rules::declinedEncodingWaitsForLeaving.
    bool encodingDeclined_ = false;
    // The encoding question of a save that could not ask waits for the window.
    bool encodingWaiting_ = false;
    bool savingAfterPause_ = false;
    // A save nobody waits for (after the pause, or as the window loses the keyboard)
    // is running: a failure told already for the same edit is not told again (an
    // alert taking the keyboard starts such a save of the same edit).
    bool unattended_ = false;
    QString failureTold_;
    quint64 failureToldSerial_ = 0;
    QString folder_;
    QString title_;
    QString extension_;
    QByteArray encoding_ = QByteArrayLiteral("UTF-8");
    QDateTime lastModified_;
    bool hasEdits_ = false;
    int label_ = 0;
    QString lockFileLastPathChecked_ = QStringLiteral("");
    bool checkForFolderModification_ = false;
    QDateTime folderLastModDateWhenLeaving_ = QDateTime::currentDateTime();
    // Counts the edits announced, so that a write knows whether its copy of the text
    // is still the newest.
    quint64 editSerial_ = 0;
    // The background write running, if any.
    BackgroundWork::SingleJob<std::shared_ptr<BackgroundWrite>> writes_;
    // A pause ended while a write ran: the newest text is written after it.
    bool writeAgain_ = false;
    // The watch fired while a write ran: the file is looked at after it.
    bool checkAfterWrite_ = false;
    LatestRequest diskCheck_{this};
    // The read of the current note's text running in the background, if any.
    std::unique_ptr<Reading> reading_;
    quint64 readings_ = 0;
    qint64 backgroundReadSize_ = defaultBackgroundReadSize;
    qsizetype backgroundWriteSize_ = defaultBackgroundWriteSize;
    // The file was seen to change while it was read: it is looked at once the read is in.
    bool checkAfterRead_ = false;
};
