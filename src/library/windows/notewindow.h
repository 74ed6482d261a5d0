#pragma once

#include "editor/lineendings.h"
#include "library/notes/noteview.h"
#include "platform/backgroundwork.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class DocumentText;
class HeldKeys;
class NoteSession;
class QPlainTextEdit;
class QTextDocument;
class QuestionBar;
class SpellingHighlighter;
class UserDefaults;

// One note in a window of its own, beside the main window. The window is a view of
// the note (NoteView): it attaches to the note's one owner (OpenNotes), the same
// the main window's editor attaches to while it shows the note, and never reads,
// writes or watches the file itself. While the two show the note, each edit made in
// either is in the other at once; the main editor then leads (its history of edits
// answers Undo in both). On its own the window leads: its edits are written one
// second after the last one, when the window stops being the active window and
// when it closes (atomically, in the note's encoding, keeping the file's
// attributes, colour label and cursor position, in the background for a long
// text); a change another program made is taken over, or asked about in the
// window's bar. Where the note is not one of a notebook's list shown in the main
// window, a note deleted elsewhere is written anew at its next edit and an emptied
// text is written.
//
// A long text is put into a document of its own in the background; until the
// window's document holds the whole note (and has joined the note's other views)
// the window shows nothing editable and holds the keys typed into it, which go into
// the note once it has. A note renamed or moved by the program is followed; one
// sent to the trash stays shown, read-only, with a bar that says where it went.
class NoteWindow : public QWidget, public NoteView
{
    Q_OBJECT

public:
    explicit NoteWindow(UserDefaults &defaults, QWidget *parent = nullptr);
    ~NoteWindow() override;

    // Shows the note whose text is in `path` (for a Textbundle note, the text file in
    // the package), attaching to its owner. False when the file cannot be read at all.
    bool load(const QString &path);

    // The owner of the note shown; null when none is.
    NoteSession *session() const { return owner_.get(); }
    QString path() const { return path_; }
    // The note's file or package (the package of a Textbundle's text file).
    QString notePath() const;
    QPlainTextEdit *textView() const { return textView_; }
    QuestionBar *questionBar() const { return bar_; }
    Standing standing() const { return standing_; }
    // The note went to the trash (or was let go) and is shown read-only.
    bool isGone() const { return gone_; }
    QByteArray encoding() const;
    bool isEdited() const;
    // A save is due, or being written.
    bool savePending() const;
    // What the file would hold with the window's text.
    QString fileText() const;
    bool isReadOnly() const { return readOnly_; }

    // Texts of this many characters or more (files of this many bytes) are read,
    // written and put into the view in the background.
    static constexpr qsizetype defaultBackgroundSize = 512 * 1024;
    static void setBackgroundSizeForTesting(qsizetype size) { backgroundSize_ = size; }
    // Test seam: runs on the background thread before a long text read is put into
    // its document.
    static void setBeforeBackgroundLoadForTesting(std::function<void()> hook);

    // "MINI-EDITOR: " and the file's name, or the package's name for the text file
    // of a Textbundle package.
    static QString titleForPath(const QString &path);

    // ---- For tests only: nothing in the program calls these ----
    // The text is still being read or put into the view.
    bool isLoading() const;
    // A look at the file runs in the background.
    bool isCheckingDisk() const;
    // The text last read or written, as the file holds it.
    QString loadedText() const;
    static qsizetype backgroundSize() { return backgroundSize_; }
    bool holdsKeys() const;

    // ---- NoteView
    QTextDocument *noteDocument() const override;
    LineEndings::Text noteTextParts() const override;
    QString documentText() const override { return viewText(); }
    int caret() const override { return caretAfterLoad_; }
    bool takeUnannouncedEdit() override { return false; }
    void bringInWaitingInput() override;
    void undoEdit() override;
    void redoEdit() override;
    void standingChanged(Standing standing) override;
    void noteRead(const LoadedNote &loaded) override;
    void textReplacedFromDisk(const QString &text) override;
    void questionRaised(const QuestionBar::Question &question) override;
    void questionSettled() override;
    void noteMoved() override;
    void noteGone(const QString &why) override;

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
    // Shows what the owner gave (or read): at once, or built in the background.
    void showNote(const LoadedNote &loaded);
    void startBackgroundLoad(const QString &text);
    void takeOverLoad(const BackgroundLoad &load);
    void cancelLoad();
    // The text being read or put in is in now (the owner's read, the build).
    void finishLoading();
    // What the view holds (its text position for position, line feeds as line ends).
    QString viewText() const;
    void textEdited();
    void replaceTextUndoably(const QString &text);
    void placeCaret(int position);
    void tellCannotRead(const QString &error);
    void recheckSpelling();
    // Leaves the note's owner (the last view writes what it holds first).
    void leaveOwner();

    UserDefaults &defaults_;
    QPlainTextEdit *textView_ = nullptr;
    // Takes a long text's layout first (see startBackgroundLoad()).
    QPlainTextEdit *layoutKeeper_ = nullptr;
    SpellingHighlighter *highlighter_ = nullptr;
    HeldKeys *heldKeys_ = nullptr;
    QString path_;
    DocumentText *viewText_ = nullptr;
    // The line ends of the note's file, which the view holds as line feeds.
    LineEndings::Style lineEnds_ = LineEndings::Style::LF;
    std::shared_ptr<NoteSession> owner_;
    // What the note's file held and its encoding when the window last left its owner.
    QString lastDiskText_;
    QByteArray lastEncoding_;
    Standing standing_ = Standing::Waiting;
    bool readOnly_ = false;
    bool gone_ = false;
    bool closing_ = false;
    // The view's text is being set (not an edit of the user's).
    bool loading_ = false;
    // The caret to place once a long text is in; it is also the one stored with the
    // file at each save (the window keeps the note's caret as it found it).
    int caretAfterLoad_ = 0;
    QuestionBar *bar_ = nullptr;
    static inline qsizetype backgroundSize_ = defaultBackgroundSize;
    // The long text being put into a document, if any.
    BackgroundWork::SingleJob<std::shared_ptr<BackgroundLoad>> loads_;
    BackgroundWork::CancelFlag loadCancel_;
};
