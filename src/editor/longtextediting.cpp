#include "editor/longtextediting.h"

#include "editor/backgrounddocument.h"
#include "editor/deletionsheld.h"
#include "editor/documentrelease.h"
#include "editor/editordocumentlayout.h"
#include "editor/editorundomanager.h"
#include "editor/editorview.h"
#include "editor/heldkeys.h"
#include "editor/lineendings.h"
#include "editor/markerlinenumberview.h"
#include "editor/spellinghighlighter.h"
#include "editor/undoablereplacer.h"
#include "platform/backgroundwork.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMutex>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace {
// Wider than any window: see openText().
constexpr int layoutKeeperWidth = 1000000;

// Whether two text options lay text out alike (QTextOption has no comparison).
bool sameTextOption(const QTextOption &a, const QTextOption &b)
{
    return a.alignment() == b.alignment() && a.wrapMode() == b.wrapMode() &&
           a.flags() == b.flags() && a.tabStopDistance() == b.tabStopDistance() &&
           a.tabs() == b.tabs() && a.textDirection() == b.textDirection() &&
           a.useDesignMetrics() == b.useDesignMetrics();
}

// Where the first screenful of a long note ends: at the last line end in the second
// half of its first 64 KiB (the line end itself left out), or, where there is none
// (a line of more than 32 KiB runs there), at 64 KiB between two characters. Either
// way it holds enough to fill the window: a short first line followed by a long one
// (or a text that begins with its only line end) would otherwise show next to
// nothing until the whole text is in.
qsizetype firstScreenfulEnd(const QString &text)
{
    constexpr qsizetype limit = 64 * 1024;
    if (text.size() <= limit)
        return text.size();
    for (qsizetype i = limit; i > limit / 2; --i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
            c == QChar(QChar::ParagraphSeparator))
            return c == QLatin1Char('\n') && text.at(i - 1) == QLatin1Char('\r') ? i - 1 : i;
    }
    return text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit;
}

// Keys that reach past the first screenful: the end of the text, or all of it, is
// not there yet.
bool keyReachesTheWholeText(const QKeyEvent *event)
{
    return event->matches(QKeySequence::MoveToEndOfDocument) ||
           event->matches(QKeySequence::SelectEndOfDocument) ||
           event->matches(QKeySequence::SelectAll);
}

QMutex beforeBuildMutex;
std::function<void()> beforeBuildHook;
} // namespace

// A document built away from the window's thread, and the text it holds.
struct LongTextEditing::BuiltText
{
    DocumentRelease::Built document;
    QString lines; // the text, line feeds as line ends
    QString spare; // see spare_: empty, its room already in memory
    LineEndings::Style style = LineEndings::Style::LF;
    bool readsBack = false;     // EditorView::readsBackAsItWentIn()
    QTextBlockFormat paragraph; // the format every block was given
};

// The long text being put in: the build, and what waits for it.
struct LongTextEditing::Opening
{
    quint64 serial = 0;
    BackgroundWork::CancelFlag cancel;
    QFuture<std::shared_ptr<BuiltText>> future;
    qsizetype caret = 0;
    bool wasReadOnly = false;
    bool caretMovedByUser = false;
    std::function<void()> ready;
    // The keys typed meanwhile, in order.
    std::vector<std::unique_ptr<QEvent>> typed;
    // No text yet (awaitNoteText()): nothing is built, and only keys wait.
    bool awaiting = false;
};

struct LongTextEditing::EditInPieces
{
    // A range of the text replaced: where it starts in the document once the ranges
    // before it are in, how much it removes there, and what of `text` goes in.
    struct Span
    {
        qsizetype at = 0;
        qsizetype removed = 0;
        qsizetype textFrom = 0;
        qsizetype textTo = 0;
    };
    QList<Span> spans;
    qsizetype next = 0;    // the range being put in
    QTextCursor at;        // where the rest of it goes in (it follows what goes in)
    QTextCursor removedTo; // the end of what it still removes, after `at`
    QString text;          // what goes in
    qsizetype putIn = 0;   // how much of it is in (up to where in `text`)
    // The whole text once the edit is in, when it is known ahead (a rewrite): the
    // copy of the text takes it at the end rather than following every piece, which
    // for thousands of ranges would move its tail thousands of times.
    std::optional<QString> result;
    bool resultReadsBack = true; // no carriage return went in (one reads back as a line feed)
    // Where the selection goes once the edit is whole; else the caret goes after it.
    std::optional<EditRange> selection;
    // The copy of the text's next buffer and spare, when it outgrows the ones it has
    // (see roomForTheEdit()).
    QFuture<std::pair<QString, QString>> room;
};

LongTextEditing::LongTextEditing(EditorView &view) : view_(view) {}

LongTextEditing::~LongTextEditing()
{
    // A build still running stops at its next piece; nothing of it outlives the view.
    if (opening_) {
        opening_->cancel->store(true);
        opening_->future.waitForFinished();
        opening_.reset();
    }
}

// ---------------------------------------------------------------- the documents shown

QTextDocument *LongTextEditing::newDocumentLikeShown(bool forBuilding) const
{
    // The storage of one a long text is built into in the background is not the
    // window thread's (see BackgroundDocument).
    const QTextDocument *shown = view_.document();
    QTextDocument *text = forBuilding ? BackgroundDocument::make() : new QTextDocument;
    text->setUndoRedoEnabled(false);
    text->setDocumentMargin(shown->documentMargin());
    text->setDefaultFont(shown->defaultFont());
    text->setDefaultTextOption(shown->defaultTextOption());
    text->setUseDesignMetrics(shown->useDesignMetrics());
    text->rootFrame()->setFrameFormat(shown->rootFrame()->frameFormat());
    text->setDocumentLayout(new EditorDocumentLayout(text, {}));
    return text;
}

void LongTextEditing::installDocument(QTextDocument *text)
{
    letGoOf(showDocument(text)); // with its highlighter
}

QTextDocument *LongTextEditing::showDocument(QTextDocument *text, SpellingHighlighter *highlighter)
{
    finishEditInPieces();
    // Should setDocument() delete the former itself, nothing is left to let go of.
    const QPointer<QTextDocument> former = view_.document();
    text->setParent(&view_);
    static_cast<EditorDocumentLayout *>(text->documentLayout())
        ->setWrapWidthSource(view_.wrapWidthSource());
    view_.setDocument(text);
    // Out of view, it asks no view for its width.
    if (former) {
        if (auto *layout = qobject_cast<EditorDocumentLayout *>(former->documentLayout()))
            layout->setWrapWidthSource({});
    }
    view_.followDocument(text, highlighter);
    if (MarkerLineNumberView *ruler = view_.lineNumberView_) {
        ruler->setClientView(nullptr);
        ruler->setClientView(&view_);
    }
    return former.data();
}

void LongTextEditing::letGoOf(QTextDocument *former)
{
    if (!former)
        return;
    // A document that is not shown asks no view for its wrap width. It stays a
    // child of the view, so that it goes with the view at the latest.
    if (auto *layout = qobject_cast<EditorDocumentLayout *>(former->documentLayout()))
        layout->setWrapWidthSource({});
    DocumentRelease::letGoOf(former);
}

void LongTextEditing::takeSettingsOf(QTextDocument *text, const QTextDocument *former)
{
    // Each change walks every block of the layout: only a setting that did change is
    // set again.
    if (text->defaultFont() != former->defaultFont())
        text->setDefaultFont(former->defaultFont());
    if (!sameTextOption(text->defaultTextOption(), former->defaultTextOption()))
        text->setDefaultTextOption(former->defaultTextOption());
    if (text->documentMargin() != former->documentMargin())
        text->setDocumentMargin(former->documentMargin());
    if (text->rootFrame()->frameFormat() != former->rootFrame()->frameFormat())
        text->rootFrame()->setFrameFormat(former->rootFrame()->frameFormat());
}

// ---------------------------------------------------------------- whole-text edits

void LongTextEditing::setWholeTextSwapsEnabled(bool enabled)
{
    wholeTextSwaps_ = enabled;
    if (!enabled)
        releaseKeptText();
}

bool LongTextEditing::swapWholeText(qsizetype location, qsizetype end, const QString &replacement)
{
    EditorView &view = view_;
    if (!wholeTextSwaps_ || opening_ || view.placeholderShown_)
        return false;
    if (std::max(end - location, replacement.size()) < wholeTextEditLength)
        return false;
    QString current = view.string();
    const QStringView before = QStringView(current).left(location);
    const QStringView after = QStringView(current).mid(end);
    const qsizetype resultSize = before.size() + replacement.size() + after.size();
    // The text the kept document holds is compared piece by piece: building the
    // result of a long text only to compare it would copy all of it.
    const auto keptHoldsResult = [&] {
        if (!kept_ || !kept_->document || kept_->text.size() != resultSize)
            return false;
        const QStringView kept(kept_->text);
        return kept.left(before.size()) == before &&
               kept.mid(before.size(), replacement.size()) == replacement &&
               kept.mid(before.size() + replacement.size()) == after;
    };
    const bool toKept = keptHoldsResult();
    if (!toKept && resultSize >= wholeTextBuildLength)
        return false;

    Q_EMIT documentWillBeSwapped();
    const bool wasEditing = view.editing_;
    view.editing_ = true;
    QTextDocument *former = view.document();
    KeptText leaving{nullptr, view.highlighter_, QString(), QString(), view.paragraphFormat_};
    QTextDocument *text = nullptr;
    SpellingHighlighter *highlighter = nullptr;
    QString lines;
    QString spare;
    bool readsBack = true;
    bool formatChanged = false;
    bool wordsChanged = false;
    if (toKept) {
        text = kept_->document;
        highlighter = kept_->highlighter;
        formatChanged = kept_->paragraph != view.paragraphFormat_;
        wordsChanged = kept_->wordsChanged;
        lines = std::move(kept_->text);
        spare = std::move(kept_->spare);
        kept_.reset();
        takeSettingsOf(text, former);
    } else {
        releaseKeptText();
        text = newDocumentLikeShown();
        lines.reserve(resultSize);
        lines.append(before).append(replacement).append(after);
        QTextCursor cursor(text);
        cursor.setBlockFormat(view.paragraphFormat_);
        view.insertPlain(cursor, lines);
        // A carriage return of the replacement went in as a line break.
        readsBack = !replacement.contains(QLatin1Char('\r'));
    }
    // The document leaving view is kept whole for the Undo or the Redo that puts it
    // back (the view's first document is its own: setDocument() let go of it).
    leaving.document = showDocument(text, highlighter);
    // A change of the paragraph settings while it was out of view reaches every block.
    if (formatChanged)
        view.applyParagraphFormatToAll();
    // The text leaving view goes with its document as it is, room for typing
    // included: a copy of millions of characters would cost the window more than
    // the swap itself.
    leaving.text = std::exchange(current, QString());
    view.cachedString_ = QString();
    // Its second buffer goes with it: shown again, the text is shared with work on
    // the pool before long (a save), and the first key after would otherwise copy
    // it into fresh memory.
    leaving.spare = std::exchange(spare_, std::move(spare));
    if (leaving.document)
        kept_ = std::move(leaving);
    view.pairs_.clear();
    if (readsBack) {
        view.cachedString_ = std::move(lines);
        view.cacheValid_ = true;
    } else {
        view.cacheValid_ = false;
    }
    view.string();
    // A kept text has room for the next keys already. It is shared now with the Undo
    // step putting it back (which goes once it has run): reserving would copy it all.
    view.keepRoomForTyping();
    // Another document: its revisions say nothing of whether the note was edited.
    view.noteRevision_ = -1;
    view.applyTypingOptions();
    if (wordsChanged)
        view.refreshSpellingMarks();
    view.setSelectedRange({location + replacement.size(), 0});
    view.editing_ = wasEditing;
    view.spellingRangeTimer_.start();
    Q_EMIT documentSwapped();
    return true;
}

void LongTextEditing::releaseKeptText()
{
    if (!kept_)
        return;
    const std::optional<KeptText> kept = std::exchange(kept_, std::nullopt);
    letGoOf(kept->document.data());
}

void LongTextEditing::wordsChanged()
{
    if (kept_)
        kept_->wordsChanged = true;
}

// ---------------------------------------------------------------- edits in pieces

QFuture<std::pair<QString, QString>> LongTextEditing::roomForTheEdit(qsizetype size)
{
    // A long text that outgrows its buffer is copied into a larger one, whose pages
    // the system gives as they are first written: for ten million characters that
    // holds the window a tenth of a second, in the middle of the edit. The two
    // buffers are written once on the pool instead: the copy then only moves the text.
    const qsizetype capacity = EditorView::roomForTyping(size);
    return BackgroundWork::run(
        this,
        [capacity] {
            std::pair<QString, QString> buffers{QString(capacity, QChar(u' ')),
                                                QString(capacity, QChar(u' '))};
            buffers.first.resize(0);
            buffers.second.resize(0);
            return buffers;
        },
        [](const std::pair<QString, QString> &) {});
}

void LongTextEditing::takeRoomForTheEdit(EditInPieces &edit, qsizetype needed)
{
    QString &copy = view_.cachedString_;
    if (!edit.room.isValid() || !view_.cacheValid_ ||
        (copy.capacity() >= needed && copy.isDetached()))
        return;
    const QPointer<EditorView> alive(&view_);
    while (!edit.room.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents);
        if (!alive)
            return;
    }
    // Taken out of the future, not copied: shared with it, the buffers would be
    // copied at their first change.
    auto [text, spare] = edit.room.takeResult();
    edit.room = {};
    if (text.capacity() < needed)
        return;
    text.append(copy);
    copy = std::move(text);
    spare_ = std::move(spare);
}

bool LongTextEditing::editInPieces(qsizetype location, qsizetype end, const QString &replacement)
{
    if (std::max(end - location, replacement.size()) < longEditLength)
        return false;
    const auto edit = std::make_shared<EditInPieces>();
    edit->spans = {{location, end - location, 0, replacement.size()}};
    edit->text = replacement;
    const qsizetype finalSize =
        view_.document()->characterCount() - 1 - (end - location) + replacement.size();
    // Room is made ahead when the copy of the text outgrows its buffer, or when it
    // is shared with work on the pool and no spare can take it (see ownTextCopy()).
    const QString &copy = view_.cachedString_;
    if (view_.cacheValid_ &&
        (copy.capacity() < finalSize + 4096 || (!copy.isDetached() && !spareHolds(finalSize))))
        edit->room = roomForTheEdit(finalSize);
    return runInPieces(edit);
}

void LongTextEditing::rewrite(const TextRewrite &rewrite)
{
    finishEditInPieces();
    const qsizetype size = view_.document()->characterCount() - 1;
    if (rewrite.isEmpty())
        return;
    if (rewrite.sourceSize() != size || rewrite.spans.constLast().to > size) {
        // Made from another text: the text it gives all the same.
        view_.replaceCharacters({0, size}, rewrite.result);
        return;
    }
    const auto edit = std::make_shared<EditInPieces>();
    edit->spans.reserve(rewrite.spans.size());
    for (const TextRewrite::Span &span : rewrite.spans) {
        // Once the ranges before it are in, a range starts where its result does.
        edit->spans.append({span.resultFrom, span.to - span.from, span.resultFrom, span.resultTo});
        if (edit->resultReadsBack && QStringView(rewrite.result)
                                         .mid(span.resultFrom, span.resultTo - span.resultFrom)
                                         .contains(QLatin1Char('\r')))
            edit->resultReadsBack = false;
    }
    edit->text = rewrite.result;
    edit->result = rewrite.result;
    const EditRange selection = view_.selectedRange();
    const qsizetype selectionStart = rewrite.map(selection.location);
    edit->selection = EditRange{selectionStart, rewrite.map(selection.end()) - selectionStart};
    if (runInPieces(edit))
        return;
    // At once: the same pieces, with nothing between them.
    const bool wasEditing = view_.editing_;
    view_.editing_ = true;
    inPieces_ = edit;
    beginNextSpan(*edit);
    finishEditInPieces();
    view_.editing_ = wasEditing;
}

bool LongTextEditing::runInPieces(const std::shared_ptr<EditInPieces> &edit)
{
    const QCoreApplication *application = QCoreApplication::instance();
    if (!editsInPieces_ || inPieces_ || opening_ || application == nullptr ||
        QThread::currentThread() != application->thread())
        return false;
    inPieces_ = edit;
    beginNextSpan(*edit);
    const bool wasEditing = view_.editing_;
    view_.editing_ = true;
    // The view going meanwhile takes this with it.
    const QPointer<EditorView> alive(&view_);
    const DeletionsHeld deletionsHeld(&view_);
    QElapsedTimer turn;
    turn.start();
    // Input waits until the edit is whole (as for a long write): a key, a click or
    // a drop between pieces would land in a text that is neither the one before
    // the edit nor the one after it.
    while (inPieces_ == edit && putInNextPiece()) {
        if (turn.elapsed() < pieceTurnMs_)
            continue;
        if (betweenPieces_)
            betweenPieces_();
        if (inPieces_ == edit)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (!alive)
            return true;
        turn.restart();
    }
    // Finished here, or by whoever needed it whole meanwhile.
    if (inPieces_ == edit)
        inPieces_.reset();
    // A rewrite placed the selection when it became whole.
    if (!edit->selection && edit->at.document() == view_.document())
        view_.setTextCursor(QTextCursor(edit->at));
    view_.editing_ = wasEditing;
    return true;
}

void LongTextEditing::beginNextSpan(EditInPieces &edit) const
{
    if (edit.next >= edit.spans.size())
        return;
    const EditInPieces::Span &span = edit.spans.at(edit.next);
    if (edit.at.isNull())
        edit.at = QTextCursor(view_.document());
    edit.at.setPosition(int(span.at));
    if (edit.removedTo.isNull())
        edit.removedTo = QTextCursor(view_.document());
    edit.removedTo.setPosition(int(span.at + span.removed));
    edit.putIn = span.textFrom;
}

bool LongTextEditing::putInNextPiece()
{
    const std::shared_ptr<EditInPieces> edit = inPieces_;
    const auto goesOn = [&] {
        return inPieces_ == edit && !edit->at.isNull() && edit->at.document() == view_.document() &&
               edit->next < edit->spans.size();
    };
    if (!edit || !goesOn())
        return false;
    // A piece removes about removedPerPiece characters or puts in about putInPerPiece,
    // counted together; each range costs as much as a short line besides (its own
    // change of the document, which the layout and the spelling follow). A piece
    // also ends far from where it began: what follows a piece's change goes over
    // every line between its first range and its last.
    constexpr qsizetype removedPerUnit = removedPerPiece / putInPerPiece;
    constexpr qsizetype costOfARange = 256;
    qsizetype budget = putInPerPiece;
    const qsizetype pieceStart = edit->at.position();
    bool began = false;
    std::optional<QScopedValueRollback<bool>> inPiece;
    while (budget > 0 && edit->next < edit->spans.size()) {
        const EditInPieces::Span &span = edit->spans.at(edit->next);
        const int from = edit->at.position();
        const int to = edit->removedTo.position();
        const qsizetype size = span.textTo;
        // What this step removes, or puts in up to.
        int cut = from;
        qsizetype pieceEnd = edit->putIn;
        if (to > from) {
            cut = int(std::max<qsizetype>(from, to - budget * removedPerUnit));
            // Never between the two halves of a character.
            if (cut > from && view_.document()->characterAt(cut).isLowSurrogate())
                --cut;
        } else if (edit->putIn < size) {
            // A piece ends after a line end where one comes soon after its length, so
            // that no line is built in two goes, and never between the halves of a
            // character.
            pieceEnd = std::min(size, edit->putIn + std::max<qsizetype>(budget, 2));
            const qsizetype lineLimit = std::min(size, pieceEnd + putInPerPiece);
            qsizetype lineEnd = pieceEnd;
            while (lineEnd < lineLimit && edit->text.at(lineEnd - 1) != QLatin1Char('\n'))
                ++lineEnd;
            if (edit->text.at(lineEnd - 1) == QLatin1Char('\n'))
                pieceEnd = lineEnd;
            else if (pieceEnd < size && edit->text.at(pieceEnd).isLowSurrogate())
                --pieceEnd;
        }
        if (!began) {
            // A piece put in between the others' turns waits for the room on the
            // pool; the rest put in at once (finishEditInPieces()) takes what there is.
            if (!edit->result && !finishing_) {
                const qsizetype copySize = view_.cachedString_.size();
                takeRoomForTheEdit(*edit,
                                   to > from ? copySize : copySize + (pieceEnd - edit->putIn) + 1);
            }
            if (!goesOn())
                return false;
            inPiece.emplace(puttingInPiece_, true);
            edit->at.beginEditBlock();
            began = true;
        }
        if (to > from) {
            QTextCursor removal(view_.document());
            removal.setPosition(cut);
            removal.setPosition(to, QTextCursor::KeepAnchor);
            removal.removeSelectedText();
            budget -= std::max<qsizetype>(1, (to - cut) / removedPerUnit);
        } else if (pieceEnd > edit->putIn) {
            view_.insertPlain(edit->at, edit->text.mid(edit->putIn, pieceEnd - edit->putIn));
            budget -= pieceEnd - edit->putIn;
            edit->putIn = pieceEnd;
        }
        if (edit->removedTo.position() <= edit->at.position() && edit->putIn >= size) {
            ++edit->next;
            budget -= costOfARange;
            beginNextSpan(*edit);
        }
        // The copy of the text follows each step of an edit of one range, for which
        // the room on the pool is taken a step at a time.
        if (!edit->result)
            break;
        if (edit->next < edit->spans.size() &&
            edit->spans.at(edit->next).at - pieceStart > removedPerPiece)
            break;
    }
    edit->at.endEditBlock();
    if (edit->next < edit->spans.size())
        return true;
    if (edit->result) {
        // The copy of the text is the one made with the edit.
        view_.cachedString_ = std::move(*edit->result);
        edit->result.reset();
        view_.cacheValid_ = edit->resultReadsBack;
        if (view_.cacheValid_)
            view_.keepRoomForTyping();
    }
    // Placed now, before whoever made the edit whole goes on (a key typed meanwhile
    // goes in where the caret is once the edit is whole).
    if (edit->selection)
        view_.setSelectedRange(*edit->selection);
    return false;
}

void LongTextEditing::finishEditInPieces()
{
    // Called by readers of the text too: the edit they find half made is the view's
    // own, made whole before they read.
    if (!inPieces_ || puttingInPiece_)
        return;
    const bool wasEditing = view_.editing_;
    view_.editing_ = true;
    finishing_ = true;
    while (putInNextPiece()) {
    }
    finishing_ = false;
    inPieces_.reset();
    view_.editing_ = wasEditing;
}

bool LongTextEditing::textCopyWaitsForResult() const
{
    return puttingInPiece_ && inPieces_ && inPieces_->result;
}

// ---------------------------------------------------------------- the spare buffer

bool LongTextEditing::spareHolds(qsizetype size) const
{
    return spare_.isDetached() && spare_.capacity() >= size + 4096;
}

void LongTextEditing::ownTextCopy()
{
    QString &copy = view_.cachedString_;
    if (copy.isDetached())
        return;
    // Work on the pool holds the text as it was (a save, a page of the preview). A
    // copy into fresh memory costs a key of a long note a moment per megabyte, for
    // the pages the system gives it: the copy goes into the spare buffer, whose
    // pages are in memory already, and the text as it was becomes the spare, for
    // the next time, once the work lets go of it.
    const qsizetype room = EditorView::roomForTyping(copy.size());
    if (spareHolds(copy.size())) {
        spare_.resize(0);
        spare_.append(copy);
        std::swap(spare_, copy);
        return;
    }
    QString fresh;
    fresh.reserve(room);
    fresh.append(copy);
    // The text as it was is the spare once the work lets go of it.
    spare_ = std::exchange(copy, std::move(fresh));
}

// ---------------------------------------------------------------- putting a long text in

void LongTextEditing::setBeforeBuildForTesting(std::function<void()> hook)
{
    const QMutexLocker lock(&beforeBuildMutex);
    beforeBuildHook = std::move(hook);
}

void LongTextEditing::awaitText()
{
    dropOpening();
    auto opening = std::make_unique<Opening>();
    opening->serial = ++openings_;
    opening->cancel = BackgroundWork::newCancelFlag();
    opening->awaiting = true;
    opening->wasReadOnly = view_.isReadOnly();
    view_.showText(QString());
    view_.noteOriginal_.clear();
    view_.noteRevision_ = -1;
    view_.setReadOnly(true);
    opening_ = std::move(opening);
}

bool LongTextEditing::isAwaitingText() const
{
    return opening_ && opening_->awaiting;
}

bool LongTextEditing::holdsWaitingKeys() const
{
    return opening_ && !opening_->typed.empty();
}

void LongTextEditing::openText(const QString &text, qsizetype caret, std::function<void()> ready,
                               bool awaited)
{
    EditorView &view = view_;
    // The keys typed while the text was awaited are the note's: they go in after it.
    std::vector<std::unique_ptr<QEvent>> typed;
    if (awaited && opening_ && opening_->awaiting) {
        const std::unique_ptr<Opening> awaited = std::move(opening_);
        typed = std::move(awaited->typed);
        view.setReadOnly(awaited->wasReadOnly);
    }
    if (text.size() < backgroundOpeningLength_) {
        view.setNoteText(text);
        view.setSelectedRange({caret, 0});
        view.ensureCursorVisible();
        if (ready)
            ready();
        for (const std::unique_ptr<QEvent> &key : typed)
            QCoreApplication::sendEvent(&view, key.get());
        return;
    }
    dropOpening();
    auto opening = std::make_unique<Opening>();
    opening->typed = std::move(typed);
    opening->serial = ++openings_;
    opening->cancel = BackgroundWork::newCancelFlag();
    opening->caret = std::max<qsizetype>(0, caret);
    opening->wasReadOnly = view.isReadOnly();
    opening->ready = std::move(ready);

    // The first screenful at once; it is the start of the whole text, position for
    // position, so the caret and the scroll position stay where they are when the
    // whole text takes its place.
    const QString first = LineEndings::toLineFeeds(text.left(firstScreenfulEnd(text)));
    view.showText(first);
    view.noteOriginal_ = text;
    view.noteRevision_ = -1;
    view.setReadOnly(true);
    view.setSelectedRange({opening->caret <= first.size() ? opening->caret : 0, 0});
    view.ensureCursorVisible();

    // The document is made here, empty, set up as the one shown, with its layout;
    // the build fills it. Its layout is first shown by a view of its own that never
    // appears, as wide as no window is: the layout then keeps the width that view
    // gave it, and the view, taking the document over, has no reason to clear every
    // block's lines (a walk over every block that holds the window a frame or more
    // for each 10 MB). Nothing lays lines out at that width: this layout asks the
    // view for its width (see EditorDocumentLayout).
    QTextDocument *document = newDocumentLikeShown(true);
    if (!layoutKeeper_) {
        layoutKeeper_ = new QPlainTextEdit(&view);
        layoutKeeper_->setAttribute(Qt::WA_DontShowOnScreen);
        layoutKeeper_->hide();
    }
    // Its own layout of its children may have made it narrow again since.
    layoutKeeper_->viewport()->resize(layoutKeeperWidth, 16);
    layoutKeeper_->setWordWrapMode(view.wordWrapMode());
    layoutKeeper_->setDocument(document);
    // Let go of it at once: the view follows no change the build makes.
    layoutKeeper_->setDocument(nullptr);
    const QTextBlockFormat paragraph = view.paragraphFormat_;
    const quint64 serial = opening->serial;
    opening->future = BackgroundWork::run(
        this,
        [text, document, paragraph, cancel = opening->cancel]() -> std::shared_ptr<BuiltText> {
            std::unique_ptr<QTextDocument> owned(document);
            // The build runs for seconds on the pool over which Qt also spreads the
            // fills of a paint, and a paint waits for its pieces: while the build
            // runs, it leaves its place in the pool to them. With as many pool
            // threads as cores, two on a small machine, a paint of the window would
            // otherwise wait for the build's end.
            QThreadPool::globalInstance()->releaseThread();
            const auto giveBack =
                qScopeGuard([] { QThreadPool::globalInstance()->reserveThread(); });
            std::function<void()> hook;
            {
                const QMutexLocker lock(&beforeBuildMutex);
                hook = beforeBuildHook;
            }
            if (hook)
                hook();
            auto built = std::make_shared<BuiltText>();
            built->style = LineEndings::detect(text);
            built->lines = LineEndings::toLineFeeds(text);
            const QString &lines = built->lines;
            // The layout lays out no line of them.
            QTextCursor cursor(document);
            cursor.setBlockFormat(paragraph);
            if (!BackgroundDocument::fill(cursor, lines, *cancel))
                return {};
            cursor = QTextCursor();
            EditorView::markParagraphSeparators(document, lines);
            BackgroundDocument::makeBlockLayouts(document);
            built->readsBack = EditorView::readsBackAsItWentIn(lines, document);
            // Room for the first keys, made here rather than by a copy of the
            // whole text at the first key.
            built->lines.reserve(EditorView::roomForTyping(lines.size()));
            // Written once here, so that its pages are the process's before the
            // window's thread copies into it.
            built->spare = QString(built->lines.capacity(), QChar(u' '));
            built->spare.resize(0);
            built->paragraph = paragraph;
            built->document.reset(owned.release());
            return built;
        },
        [this, serial](const std::shared_ptr<BuiltText> &built) {
            takeOverBuiltText(serial, built);
        });
    opening_ = std::move(opening);
}

void LongTextEditing::finishOpening()
{
    if (!opening_ || opening_->awaiting)
        return;
    const quint64 serial = opening_->serial;
    QFuture<std::shared_ptr<BuiltText>> future = opening_->future;
    future.waitForFinished();
    if (future.resultCount() > 0)
        takeOverBuiltText(serial, future.result());
}

void LongTextEditing::dropOpening()
{
    if (!opening_)
        return;
    opening_->cancel->store(true);
    const bool wasReadOnly = opening_->wasReadOnly;
    opening_.reset();
    view_.setReadOnly(wasReadOnly);
}

void LongTextEditing::takeOverBuiltText(quint64 serial, const std::shared_ptr<BuiltText> &built)
{
    if (!opening_ || opening_->awaiting || opening_->serial != serial || !built || !built->document)
        return;
    EditorView &view = view_;
    const std::unique_ptr<Opening> opening = std::move(opening_);
    QTextDocument *text = built->document.release();
    // What the settings changed while the text was being built, the built document
    // takes over.
    takeSettingsOf(text, view.document());
    releaseKeptText();

    const EditRange selection = view.selectedRange();
    const int scrolled = view.verticalScrollBar()->value();
    view.editing_ = true;
    installDocument(text);
    if (built->paragraph != view.paragraphFormat_)
        view.applyParagraphFormatToAll();
    view.pairs_.clear();
    view.undoManager_.removeAllActions();
    view.replacer_->breakTypingCoalescing();
    if (built->readsBack) {
        view.cachedString_ = std::move(built->lines);
        view.cacheValid_ = true;
    } else {
        view.cacheValid_ = false;
    }
    spare_ = std::move(built->spare);
    view.string();
    view.keepRoomForTyping();
    view.noteStyle_ = built->style;
    view.noteRevision_ = text->revision();
    view.applyTypingOptions();
    view.setReadOnly(opening->wasReadOnly);
    if (opening->caretMovedByUser) {
        view.setSelectedRange(selection);
        view.verticalScrollBar()->setValue(scrolled);
    } else {
        view.setSelectedRange({opening->caret, 0});
        if (opening->caret > 0)
            view.ensureCursorVisible();
        else
            view.verticalScrollBar()->setValue(scrolled);
    }
    view.editing_ = false;
    view.spellingRangeTimer_.start();
    if (opening->ready)
        opening->ready();
    for (const std::unique_ptr<QEvent> &typed : opening->typed)
        QCoreApplication::sendEvent(&view, typed.get());
}

bool LongTextEditing::holdKey(QEvent *event)
{
    if (!opening_ ||
        (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress))
        return false;
    // While a long note is being put in, a key that edits or reaches past the
    // first screenful waits for the whole text, and so does every key after it,
    // to keep their order; the keys before it only move about the first
    // screenful.
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool waits =
        !opening_->typed.empty() || HeldKeys::editsText(key) || keyReachesTheWholeText(key);
    if (!waits)
        return false;
    if (event->type() == QEvent::KeyPress)
        opening_->typed.push_back(std::unique_ptr<QEvent>(key->clone()));
    // A waiting key's ShortcutOverride comes here too, not to a menu's shortcut.
    event->accept();
    return true;
}

void LongTextEditing::caretMovedByUser()
{
    if (opening_)
        opening_->caretMovedByUser = true;
}
