#pragma once

#include "editor/lineendings.h"
#include "library/notes/notesession.h"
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
class QPlainTextEdit;
class QTextDocument;
class QuestionBar;
class SpellingHighlighter;
class TextMirror;
class UserDefaults;

// One note in a window of its own, beside the main window. The window is a view:
// it shows and edits the note's text, and the note's file has one owner at a time.
//
// While the main window shows the same note, the window is a second view of the
// main window's text (attach()): each edit made in either is in the other at once,
// and the main window's session alone reads, writes and watches the file; its
// questions show in this window's bar too. Otherwise the window's own session owns
// the file, as the main window's owns its note's: it reads it (the encoding
// detected; a file that is no text, or a link that leads nowhere, opens
// read-only), writes it one second after the last edit, when the window stops
// being the active window and when it closes (atomically, in the same encoding,
// keeping the file's attributes, colour label and cursor position, in the
// background for a long text), watches it, and asks in this window's bar about a
// change another program made while the window held an edit (keep the window's
// text, load the file's as one undoable step, or keep both). Where the note is not
// one of a notebook's list shown in the main window, a note deleted elsewhere is
// written anew at its next edit and an emptied text is written.
//
// A long text read in the background is put into a document of its own there too,
// the window showing nothing editable until it is in.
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
    QuestionBar *questionBar() const { return bar_; }
    // Test seam: runs on the background thread before a long text read is put into
    // its document.
    static void setBeforeBackgroundLoadForTesting(std::function<void()> hook);
    // A save is due, or being written.
    bool savePending() const;
    // The owner of the note's file while the main window does not show the note.
    NoteSession *session() const { return session_; }

    // Texts of this many characters or more (files of this many bytes) are read,
    // written and compared with the disk in the background when the window must
    // wait for them.
    static constexpr qsizetype defaultBackgroundSize = 512 * 1024;
    static void setBackgroundSizeForTesting(qsizetype size) { backgroundSize_ = size; }
    // A look at the file runs in the background.
    bool isCheckingDisk() const;

    // Loads the note file (for a Textbundle note, the text file in the package).
    // False when the file cannot be read at all.
    bool load(const QString &path);
    // Shows the note file as a view of the owner's text, which holds it already:
    // nothing is read.
    void openAsView(const QString &path, NoteOwner &owner);

    QString path() const { return path_; }
    // The note's file or package (the package of a Textbundle's text file).
    QString notePath() const;
    QPlainTextEdit *textView() const { return textView_; }
    QByteArray encoding() const;
    bool isEdited() const;
    // What the file would hold with the window's text.
    QString fileText() const;
    bool isReadOnly() const { return readOnly_; }

    // "MINI-EDITOR: " and the file's name, or the package's name for the text file
    // of a Textbundle package.
    static QString titleForPath(const QString &path);

    // ---- For tests only: nothing in the program calls these ----
    // The text is still being read or put into the view.
    bool isLoading() const;
    // The text last read or written, as the file holds it.
    QString loadedText() const;
    static qsizetype backgroundSize() { return backgroundSize_; }

public Q_SLOTS:
    // Writes the edit when one is due. A change on disk is asked about in the bar;
    // without `mayAsk` no alert comes up: its question waits for the window to come
    // back. False when an edit remains unsaved.
    bool saveChanges(bool mayAsk = true);
    // What the window's coming back does: takes over, or asks about, a change
    // another program made to the file, and asks a question that waited.
    void checkForOutsideChange();

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct BackgroundLoad;
    // Makes the session own the file at `path_` and shows what it reads (`taking
    // back`: the view holds the note's text already, as the main window let it go).
    bool openInSession(bool takingBack);
    void showRead(const NoteSession::Loaded &loaded);
    // The text read was the view's already, or is put in as one undoable step.
    void takeBackRead(const NoteSession::Loaded &loaded);
    void startBackgroundLoad(const QString &text);
    void takeOverLoad(const BackgroundLoad &load);
    void cancelLoad();
    // What the view holds (its text position for position, line feeds as line ends).
    QString viewText() const;
    QString noteTitle() const;
    void textEdited();
    // Makes the view follow the owner's `document`, both ways.
    void follow(QTextDocument *document);
    void replaceTextUndoably(const QString &text);
    void replaceTextUndoably(const QString &lines, LineEndings::Style lineEnds);
    void placeCaret(int position);
    void tellCannotRead(const QString &error);
    void recheckSpelling();

    UserDefaults &defaults_;
    QPlainTextEdit *textView_ = nullptr;
    // Takes a long text's layout first (see startBackgroundLoad()).
    QPlainTextEdit *layoutKeeper_ = nullptr;
    SpellingHighlighter *highlighter_ = nullptr;
    QString path_;
    DocumentText *viewText_ = nullptr;
    // The line ends of the note's file, which the view holds as line feeds.
    LineEndings::Style lineEnds_ = LineEndings::Style::LF;
    NoteSession *session_ = nullptr;
    bool readOnly_ = false;
    bool closing_ = false;
    // The view's text is being set (not an edit of the user's).
    bool loading_ = false;
    // The window took the file back from the main window, and its session reads it
    // meanwhile: what the view showed then, and the count of its changes then.
    bool takingBack_ = false;
    QString shownAtTakeBack_;
    quint64 changesAtTakeBack_ = 0;
    // The caret to place once a long text is in; it is also the one stored with the
    // file at each save (the window keeps the note's caret as it found it).
    int caretAfterLoad_ = 0;
    QuestionBar *bar_ = nullptr;
    static inline qsizetype backgroundSize_ = defaultBackgroundSize;
    TextMirror *mirror_ = nullptr;
    bool attached_ = false;
    NoteOwner *owner_ = nullptr;
    // The long text being put into a document, if any.
    BackgroundWork::SingleJob<std::shared_ptr<BackgroundLoad>> loads_;
    BackgroundWork::CancelFlag loadCancel_;
};
