#pragma once

#include "editor/editabletext.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextBlockFormat>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class EditorView;
class QEvent;
class QPlainTextEdit;
class QTextDocument;
class SpellingHighlighter;

// What an EditorView does so that a text of millions of characters never holds the
// window: the whole-text work, kept apart from the view's editing.
//
// Putting a long text in: its document is built away from the window's thread while
// the view shows the first screenful, and takes the place of the one shown once
// built; keys typed meanwhile wait for it, and the newest text wins over any build
// still running (see EditorView::openNoteText()).
//
// Whole-text edits: an edit that changes most of a long text shows another document
// instead of changing the one shown, and the document it leaves is kept out of view
// for the Undo or the Redo that puts it back.
//
// Edits in pieces: a long edit made in place goes in a piece at a time, the window's
// events running between pieces, with room for the copy of the text made ahead on the
// pool and a spare buffer that spares a key the copy of a shared text into fresh memory.
//
// Owned by its view, reached through EditorView::longText(); it touches the view, its
// documents and its widgets only on the window's thread.
class LongTextEditing : public QObject
{
    Q_OBJECT

public:
    explicit LongTextEditing(EditorView &view);
    ~LongTextEditing() override;

    // --- putting a long text in
    // From how many characters on a text is put in away from the window's thread.
    static constexpr qsizetype defaultBackgroundOpeningLength = 512 * 1024;
    void setBackgroundOpeningLengthForTesting(qsizetype length)
    {
        backgroundOpeningLength_ = length;
    }
    // Test seam: runs on the background thread before a long text is built.
    static void setBeforeBuildForTesting(std::function<void()> hook);
    // A note's text is awaited (see EditorView::awaitNoteText()).
    bool isAwaitingText() const;

    // --- edits that change most of a long text
    // Removing or putting back millions of characters in the document shown holds
    // the window a second or more (Select All and Delete, its Undo, its Redo). An
    // edit that moves at least wholeTextEditLength characters and leaves a short
    // text, or the very text the document shown before the last such edit held,
    // shows another document instead: a new one built at once, or that former one,
    // kept out of view for the Undo (or the Redo) that puts it back.
    // Off unless enabled: whoever follows the view's document must then follow
    // documentWillBeSwapped() and documentSwapped().
    void setWholeTextSwapsEnabled(bool enabled);
    static constexpr qsizetype wholeTextEditLength = 256 * 1024;
    // How long a text such an edit leaves may be to be built at once.
    static constexpr qsizetype wholeTextBuildLength = 64 * 1024;

    // --- long edits in pieces
    // A long edit made in place (a paste of a long text, the removal of a long part
    // of the text) holds the window while the document takes it in, a block per
    // line: a megabyte of lines holds it a tenth of a second or more. With this on,
    // such an edit goes in a piece at a time; between pieces the window draws and
    // its timers run while the user's input waits, as for a long write. The call
    // returns with the edit made. Whoever reads the text or edits it meanwhile (a
    // timer, a save) has the rest put in first.
    void setLongEditsInPieces(bool enabled) { editsInPieces_ = enabled; }
    // From how many characters removed or put in an edit goes in pieces.
    static constexpr qsizetype longEditLength = 64 * 1024;
    // How much a piece removes or puts in: a few milliseconds' work each (removing
    // costs less than putting in, a block per line either way).
    static constexpr qsizetype removedPerPiece = 256 * 1024;
    static constexpr qsizetype putInPerPiece = 32 * 1024;
    // Test seams: how long the pieces run before the events do (0: after each
    // piece), and a call made at each of those turns, before the events run.
    void setPieceTurnForTesting(int milliseconds) { pieceTurnMs_ = milliseconds; }
    void setBetweenPiecesForTesting(std::function<void()> hook)
    {
        betweenPieces_ = std::move(hook);
    }

Q_SIGNALS:
    // An edit is about to show another document (see setWholeTextSwapsEnabled()):
    // the one shown changes no more from now on.
    void documentWillBeSwapped();
    // The edit's text is in the document shown now.
    void documentSwapped();

private:
    // The view drives all of the rest.
    friend class EditorView;

    struct Opening;
    struct BuiltText;
    struct EditInPieces;

    // --- putting a long text in
    // EditorView::openNoteText(); `awaited`: the keys typed while the text was
    // awaited follow it.
    void openText(const QString &text, qsizetype caret, std::function<void()> ready, bool awaited);
    void awaitText();
    bool isOpening() const { return opening_ != nullptr; }
    bool holdsWaitingKeys() const;
    void finishOpening();
    // Drops the build of a long text still running (a newer text comes).
    void dropOpening();
    // The built document of the opening `serial` takes the place of the one shown.
    void takeOverBuiltText(quint64 serial, const std::shared_ptr<BuiltText> &built);
    // A key the view is given while a long text is being put in, or awaited: true
    // when it waits for the whole text (and is taken here).
    bool holdKey(QEvent *event);
    // The user moved the caret in the first screenful.
    void caretMovedByUser();

    // --- whole-text edits
    // A whole-text edit (see setWholeTextSwapsEnabled()); false when it is none.
    bool swapWholeText(qsizetype location, qsizetype end, const QString &replacement);
    // The document kept for an Undo or a Redo goes (another text is shown).
    void releaseKeptText();
    // The user's words changed: a kept document's spelling marks are made anew once
    // it is shown again.
    void wordsChanged();

    // --- edits in pieces
    bool isEditGoingIn() const { return inPieces_ != nullptr; }
    // A long edit in pieces (see setLongEditsInPieces()); false when it is none.
    bool editInPieces(qsizetype location, qsizetype end, const QString &replacement);
    // EditorView::rewriteCharacters().
    void rewrite(const TextRewrite &rewrite);
    // Puts the edit in a piece at a time, the window's events running between
    // pieces; false (nothing done) when the view makes no edits in pieces now.
    bool runInPieces(const std::shared_ptr<EditInPieces> &edit);
    // The edit's next range begins: where it is now in the document.
    void beginNextSpan(EditInPieces &edit) const;
    // One piece of the edit in pieces; false once the edit is whole.
    bool putInNextPiece();
    // The rest of an edit in pieces goes in now: whoever reads or edits the text
    // between pieces finds it whole.
    void finishEditInPieces();
    // A piece of an edit whose whole text is known ahead is going in: the copy of
    // the text takes that text once the edit is whole, rather than each change.
    bool textCopyWaitsForResult() const;
    // Buffers for the copy of the text once an edit in pieces makes it `size` long,
    // written on the pool, and the wait for them before the copy outgrows its own.
    QFuture<std::pair<QString, QString>> roomForTheEdit(qsizetype size);
    void takeRoomForTheEdit(EditInPieces &edit, qsizetype needed);

    // --- the spare buffer
    // The copy of the text is changed in place next: shared with work on the pool
    // (which keeps the text as it was), it is copied first.
    void ownTextCopy();
    // Whether the spare buffer is free and takes a text of `size` with room for typing.
    bool spareHolds(qsizetype size) const;
    // A new text is shown: the spare of the former one goes with it.
    void dropSpare() { spare_ = QString(); }

    // --- the documents shown
    // An empty document set up as the one shown (margins, font, options, insets),
    // with a layout of its own that asks no view for its width yet.
    // `forBuilding`: a long text is to be built into it in the background.
    QTextDocument *newDocumentLikeShown(bool forBuilding = false) const;
    // `text` takes the place of the document shown, which goes (see letGoOf()).
    void installDocument(QTextDocument *text);
    // `text` takes the place of the document shown, which is given back (null when
    // setDocument() deleted it: the view's first document is its own); `highlighter`
    // as for EditorView::followDocument().
    QTextDocument *showDocument(QTextDocument *text, SpellingHighlighter *highlighter = nullptr);
    // A document no longer shown goes: at once when short; a long one is emptied a
    // slice at a time, one slice per turn of the window's events, since freeing
    // tens of megabytes of blocks at once holds the window for a long moment.
    static void letGoOf(QTextDocument *former);
    // What a document out of view since `former` was shown missed of the settings.
    static void takeSettingsOf(QTextDocument *text, const QTextDocument *former);

    EditorView &view_;

    // The long text being put in, if any.
    std::unique_ptr<Opening> opening_;
    // Shows a long text's layout first, never on screen (see openText()).
    QPlainTextEdit *layoutKeeper_ = nullptr;
    quint64 openings_ = 0;
    qsizetype backgroundOpeningLength_ = defaultBackgroundOpeningLength;

    // The document shown before the last whole-text edit, out of view, with its
    // highlighter and its text.
    struct KeptText
    {
        QPointer<QTextDocument> document;
        SpellingHighlighter *highlighter = nullptr;
        QString text;
        QString spare;              // the text's second buffer (see spare_)
        QTextBlockFormat paragraph; // the format its blocks have
        bool wordsChanged = false;  // the user's words changed since its spelling marks
    };
    std::optional<KeptText> kept_;
    bool wholeTextSwaps_ = false;

    // The edit being put in a piece at a time, if any.
    std::shared_ptr<EditInPieces> inPieces_;
    bool editsInPieces_ = false;
    bool puttingInPiece_ = false;
    bool finishing_ = false;
    int pieceTurnMs_ = 10;
    std::function<void()> betweenPieces_;

    // A long text's second buffer: see ownTextCopy().
    QString spare_;
};
