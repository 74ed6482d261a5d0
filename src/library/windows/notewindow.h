#pragma once

#include "editor/lineendings.h"
#include "library/notefile/diskchangecheck.h"
#include "platform/backgroundwork.h"

#include <QByteArray>
#include <QFuture>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class DocumentText;
class NoteOwner;
class QFileSystemWatcher;
class QPlainTextEdit;
class QTextDocument;
class QuestionBar;
class SpellingHighlighter;
class TextMirror;
class UserDefaults;

// One note in a window of its own, beside the main window.
//
// While the main window shows the same note, the window is a second view of the
// main window's text (attach()): each edit made in either is in the other at once,
// and the main window's session alone reads, writes and watches the file; its
// questions show in this window's bar too. Otherwise the window owns the file
// itself: the text is read as the main window reads notes (its encoding detected;
// a file that is no text, or a link that leads nowhere, opens read-only) and
// written back as the main window writes (one second after the last edit, when the
// window stops being the active window, and when it closes), atomically and in the
// same encoding, keeping the file's attributes, colour label and cursor position,
// and only when the text differs from the file.
//
// When another program changes the file (the window watches it), the window shows
// the file's text without asking if nothing was edited here, and otherwise asks, in
// a bar that leaves the keyboard to the text, whether to keep the window's text,
// load the file's (one undoable step, so a wrong answer loses nothing) or keep both
// (the other version as a copy beside the note; the suggested answer).
// An edit made while the file changed elsewhere is never written over that change
// before the user answered; while a question is open, nothing is saved.
//
// The save one second after the last edit, and the one when the window stops being
// the active window, write a copy of the text in the background (the check of the
// file, the encoding and the atomic write); whatever else the window does with its
// file first waits for such a write, and a write that must ask (an encoding, a
// failure, a change on disk) is done again here. A long text (backgroundSize()) is
// written so at once too (closing, quitting), while the window keeps drawing and
// the user's input waits; and it is read and put into a document of its own in the
// background, the window showing nothing editable until it is in.
class NoteWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int saveDelayMs = 1000;
    // See NoteSession::longestSaveWaitMs.
    static constexpr int longestSaveWaitMs = 3000;

    explicit NoteWindow(UserDefaults &defaults, QWidget *parent = nullptr);
    ~NoteWindow() override;

    // Becomes a view of the owner's text (false when this window holds an edit it
    // could not write, which must not be dropped). A view already follows the
    // owner's document given now, which may be another than before: the owner put a
    // new one in place of its text.
    bool attach(NoteOwner &owner);
    // The owner is about to put another text in place of its own: the view takes no
    // key until attach() gives it the owner's document again, so that nothing typed
    // here goes into a text the owner lets go of.
    void suspend();
    // Owns the file again, starting from what it holds now.
    void detach();
    // The note was renamed: the window shows it under `path` (its text file) from now
    // on.
    void moveTo(const QString &path);
    bool isAttached() const { return attached_; }
    // Takes no key until the owner's text is in again (see suspend()).
    bool isSuspended() const { return attached_ && !mirror_; }
    QuestionBar *questionBar() const { return bar_; }
    // Test seam: runs on the background thread just before each background write.
    static void setBeforeBackgroundWriteForTesting(std::function<void()> hook);
    static void setBeforeBackgroundLoadForTesting(std::function<void()> hook);
    static void setBeforeBackgroundCheckForTesting(std::function<void()> hook);
    // A save is due, or being written.
    bool savePending() const;

    // Texts of this many characters or more (files of this many bytes) are read,
    // written and compared with the disk in the background when the window must
    // wait for them.
    static constexpr qsizetype defaultBackgroundSize = 512 * 1024;
    static qsizetype backgroundSize() { return backgroundSize_; }
    static void setBackgroundSizeForTesting(qsizetype size) { backgroundSize_ = size; }
    // A look at the file is due or running (after a change on disk, or a long
    // text's look when the window came back).
    bool isCheckingDisk() const { return checks_.isRunning() || diskTimer_.isActive(); }

    // Loads the note file (for a Textbundle note, the text file in the package).
    // False when the file cannot be read at all.
    bool load(const QString &path);
    // Shows the note file as a view of the owner's text, which holds it already:
    // nothing is read.
    void openAsView(const QString &path, NoteOwner &owner);
    // The text read is still being put into the view.
    bool isLoading() const { return loads_.isRunning(); }

    QString path() const { return path_; }
    // The note's file or package (the package of a Textbundle's text file).
    QString notePath() const;
    QPlainTextEdit *textView() const { return textView_; }
    // The text last read or written, as the file holds it.
    QString loadedText() const;
    QByteArray encoding() const { return encoding_; }
    bool isEdited() const;
    // What the file would hold with the window's text.
    QString fileText() const;
    bool isReadOnly() const { return readOnly_; }
    // A question that takes the keyboard (an encoding, a failed write) waits for the
    // window to come back.
    bool questionWaiting() const { return questionWaiting_; }

    // "MINI-EDITOR: " and the file's name, or the package's name for the text file
    // of a Textbundle package.
    static QString titleForPath(const QString &path);

public Q_SLOTS:
    // Writes the edit when one is due. A change on disk is asked about in the bar;
    // without `mayAsk` no alert comes up: its question waits. False when an edit
    // remains unsaved.
    bool saveChanges(bool mayAsk = true);
    // Takes over, or asks about, a change another program made to the file.
    void checkForOutsideChange();

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct BackgroundWrite;
    struct BackgroundLoad;
    struct OutsideChange;
    // The save after a pause, and when the window stops being the active one.
    void saveInBackground();
    // The save after a pause is due once the user pauses (see saveDelayMs).
    void armSave();
    // `overOtherVersion`: the user chose to keep this text over a change on disk, which
    // is then not looked at again.
    // `copyOtherVersionTo`: the other version is copied there first.
    void startBackgroundWrite(const QString &viewText, bool overOtherVersion = false,
                              const QString &copyOtherVersionTo = QString());
    // The user kept this text over a change on disk (`keepTheirs`: the other version
    // stays beside the note as a copy): it is written now.
    void writeOverOtherVersion(bool keepTheirs);
    void startBackgroundLoad(const QString &path);
    void takeOverLoad(const BackgroundLoad &load);
    // What the view holds (its text position for position, line feeds as line ends).
    QString viewText() const;
    // The outcome of a background write, when it comes back or when waited for
    // (writes_.settle(), before anything else touches the file).
    void takeOverWrite(const BackgroundWrite &write, bool waited);
    // Writes the view's text (line feeds as line ends) with the note's line ends.
    bool write(const QString &viewText, bool mayAsk);
    void askAboutConflict(const QString &theirText, const QByteArray &theirBytes);
    void conflictAnswered(int index);
    QString noteTitle() const;
    void textEdited();
    void watch();
    // Makes the view follow the owner's `document`, both ways.
    void follow(QTextDocument *document);
    void replaceTextUndoably(const QString &text);
    void replaceTextUndoably(const QString &lines, LineEndings::Style lineEnds);
    void checkLongTextForOutsideChange();
    // The file is known again from what it holds now: the owner wrote what it held
    // before letting go, or the note has a new name.
    void takeFileBack();
    // takeFileBack() for a long text: the file is read and known in the background.
    void takeFileBackInBackground(const QString &shown);
    void takeFileBack(const OutsideChange &found);
    void takeOverOutsideChange(const OutsideChange &found);
    // `text` is what the view held when its text was last read or written, after
    // `changes` of it (without: now).
    void markUnedited(const QString &text);
    void markUnedited(const QString &text, quint64 changes);
    // The view, showing `shown` now, holds what was last read or written.
    bool showsUnedited(const QString &shown) const;
    // disk_, about to be set anew: a look at the file begun before then is old news.
    DiskChangeCheck &rememberDisk();
    void recheckSpelling();

    UserDefaults &defaults_;
    QPlainTextEdit *textView_ = nullptr;
    // Takes a long text's layout first (see startBackgroundLoad()).
    QPlainTextEdit *layoutKeeper_ = nullptr;
    SpellingHighlighter *highlighter_ = nullptr;
    QString path_;
    DocumentText *viewText_ = nullptr;
    // What the view held when its text was last read or written (line feeds as line
    // ends): the view is edited while it holds anything else.
    QString unedited_;
    quint64 uneditedAt_ = 0; // the count of the view's changes then (DocumentText)
    // The line ends of the note's file, which the view holds as line feeds.
    LineEndings::Style lineEnds_ = LineEndings::Style::LF;
    QByteArray encoding_ = QByteArrayLiteral("UTF-8");
    DiskChangeCheck disk_;
    quint64 diskGeneration_ = 0;
    bool readOnly_ = false;
    bool askingUser_ = false;
    bool questionWaiting_ = false;
    // "Don't Save Now" to the note's encoding: asked once while the window stays
    // open; closing asks again, with Discard as a way out.
    bool encodingDeclined_ = false;
    bool closing_ = false;
    bool loading_ = false;
    // The window took the file back from the main window, and reads it meanwhile.
    bool takingBack_ = false;
    QuestionBar *bar_ = nullptr;
    QString conflictText_;
    QByteArray conflictBytes_;
    static inline qsizetype backgroundSize_ = defaultBackgroundSize;
    // The last background write was taken over as written (or found on disk).
    bool lastWriteDone_ = false;
    // Why the copy of the other version before the last write over it failed.
    QString copyError_;
    QTimer diskTimer_;
    QFileSystemWatcher *watcher_ = nullptr;
    TextMirror *mirror_ = nullptr;
    bool attached_ = false;
    NoteOwner *owner_ = nullptr;
    // The background write running, if any.
    BackgroundWork::SingleJob<std::shared_ptr<BackgroundWrite>> writes_;
    // The long text being read and built, if any.
    BackgroundWork::SingleJob<std::shared_ptr<BackgroundLoad>> loads_;
    BackgroundWork::CancelFlag loadCancel_;
    // A long text's look at the file when the window comes back, if one runs.
    BackgroundWork::SingleJob<std::shared_ptr<OutsideChange>> checks_;
};
