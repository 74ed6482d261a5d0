#include "editor/editorview.h"

#include "editor/heldkeys.h"

#include "editor/backgrounddocument.h"
#include "editor/criticmarkuppopover.h"
#include "editor/deletionsheld.h"
#include "editor/documentrelease.h"
#include "editor/editorcommands.h"
#include "editor/editordefaults.h"
#include "editor/editordocumentlayout.h"
#include "editor/editorfindbar.h"
#include "editor/editornotifications.h"
#include "editor/editorsettingkeys.h"
#include "editor/editorsettings.h"
#include "editor/markerlinenumberview.h"
#include "editor/markupcommands.h"
#include "editor/markuplanguages.h"
#include "editor/paragraphdimming.h"
#include "editor/quotestylepairs.h"
#include "editor/responderchain.h"
#include "editor/smartinsertdelete.h"
#include "editor/spellchecker.h"
#include "editor/spellingcontextmenu.h"
#include "editor/spellinghighlighter.h"
#include "editor/textcommands.h"
#include "editor/textmarkers.h"
#include "editor/textsubstitutions.h"
#include "editor/typewriterscrolling.h"
#include "editor/typingautomation.h"
#include "markup/conversiondriver.h"
#include "platform/delayedperform.h"
#include "platform/log.h"
#include "platform/notificationcenter.h"
#include "platform/window/pasteboard.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "shared/window/alerthelper.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMutex>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QThread>
#include <QThreadPool>

#include <utility>

namespace K = EditorSettingKeys;

namespace {
// Set on a block whose preceding separator was a paragraph separator (U+2029)
// rather than a line feed; both make a new block in the document.
constexpr int paragraphSeparatorProperty = QTextFormat::UserProperty + 1;
constexpr int documentMargin = 4;
// Wider than any window: see openText().
constexpr int layoutKeeperWidth = 1000000;
const QString noticeKey = QStringLiteral("postTextChangedNotice");

QString undoText(const char *key)
{
    return StringsTable::text(QStringLiteral("Localizable"), QString::fromLatin1(key));
}

} // namespace

// A document built away from the window's thread, and the text it holds.
struct EditorView::BuiltText
{
    DocumentRelease::Built document;
    QString lines; // the text, line feeds as line ends
    QString spare; // see spareString_: empty, its room already in memory
    LineEndings::Style style = LineEndings::Style::LF;
    bool readsBack = false;     // readsBackAsItWentIn()
    QTextBlockFormat paragraph; // the format every block was given
};

// The long text being put in: the build, and what waits for it.
struct EditorView::Opening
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

std::function<qreal()> EditorView::wrapWidthSource()
{
    return [view = QPointer<EditorView>(this)] {
        return view && view->lineWrapMode() == QPlainTextEdit::WidgetWidth
                   ? qreal(view->viewport()->width())
                   : 0;
    };
}

EditorView::EditorView(QWidget *parent) : QPlainTextEdit(parent)
{
    auto *text = new QTextDocument(this);
    text->setDocumentLayout(new EditorDocumentLayout(text, wrapWidthSource()));
    setDocument(text);
    document()->setUndoRedoEnabled(false);
    document()->setDocumentMargin(documentMargin);
    setCursorWidth(0); // we draw the caret ourselves
    replacer_ = std::make_unique<UndoableReplacer>(*this, undoManager_,
                                                   [this] { scheduleTextChangedNotice(); });
    replacer_->setTextActionName(undoText("UNDO_TEXT_ACTION"));
    commands_ = new EditorCommands(*this);
    ResponderChain::addWindowResponder(this, commands_);
    findBar_ = new EditorFindBar(this);
    connect(findBar_, &EditorFindBar::closed, this, [this] { updateViewportMargins(); });

    const int flash = QApplication::cursorFlashTime();
    caretBlink_.setInterval(flash > 0 ? flash / 2 : 500);
    connect(&caretBlink_, &QTimer::timeout, this, [this] {
        caretOn_ = !caretOn_;
        updateCaretArea();
    });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &EditorView::caretMoved);
    // Spelling is checked for what comes into view, once the scrolling settles.
    spellingRangeTimer_.setSingleShot(true);
    spellingRangeTimer_.setInterval(30);
    connect(&spellingRangeTimer_, &QTimer::timeout, this, [this] { updateCheckedSpellingRange(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, &spellingRangeTimer_,
            qOverload<>(&QTimer::start));
    followDocument(document());
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        const EditRange selection = selectedRange();
        pairs_.selectionChanged(selection.location, selection.length);
    });
    connect(&SpellChecker::shared(), &SpellChecker::wordsChanged, this,
            [this] { recheckSpelling(); });
}

EditorView::~EditorView()
{
    // What this view follows and its delayed runs end with it, before its parts go.
    disconnect(&EditorSettings::shared(), nullptr, this, nullptr);
    disconnect(&SpellChecker::shared(), nullptr, this, nullptr);
    NotificationCenter::defaultCenter().removeObserver(this);
    DelayedPerform::cancelAll(this);
    // A build still running stops at its next piece; nothing of it outlives the view.
    if (opening_) {
        opening_->cancel->store(true);
        opening_->future.waitForFinished();
        opening_.reset();
    }
}

void EditorView::followDocument(QTextDocument *text, SpellingHighlighter *highlighter)
{
    // The marks of the spelling live in the document's layout: a new document
    // comes with a highlighter of its own (the former one goes with its document).
    highlighter_ = highlighter ? highlighter : new SpellingHighlighter(text, SpellChecker::shared());
    for (const QMetaObject::Connection &follower : documentFollowers_)
        disconnect(follower);
    documentFollowers_ = {
        connect(text, &QTextDocument::contentsChange, this,
                [this](int position, int removed, int added) {
                    documentContentsChanged(position, removed, added);
                }),
        connect(text, &QTextDocument::contentsChange, this,
                [this](int position, int removed, int added) {
                    pairs_.contentsChanged(position, removed, added);
                })};
}

QTextDocument *EditorView::newDocumentLikeShown(bool forBuilding) const
{
    // The storage of one a long text is built into in the background is not the
    // window thread's (see BackgroundDocument).
    QTextDocument *text = forBuilding ? BackgroundDocument::make() : new QTextDocument;
    text->setUndoRedoEnabled(false);
    text->setDocumentMargin(document()->documentMargin());
    text->setDefaultFont(document()->defaultFont());
    text->setDefaultTextOption(document()->defaultTextOption());
    text->setUseDesignMetrics(document()->useDesignMetrics());
    text->rootFrame()->setFrameFormat(document()->rootFrame()->frameFormat());
    text->setDocumentLayout(new EditorDocumentLayout(text, {}));
    return text;
}

void EditorView::installDocument(QTextDocument *text)
{
    letGoOf(showDocument(text)); // with its highlighter
}

QTextDocument *EditorView::showDocument(QTextDocument *text, SpellingHighlighter *highlighter)
{
    finishEditInPieces();
    // Should setDocument() delete the former itself, nothing is left to let go of.
    const QPointer<QTextDocument> former = document();
    text->setParent(this);
    static_cast<EditorDocumentLayout *>(text->documentLayout())
        ->setWrapWidthSource(wrapWidthSource());
    setDocument(text);
    // Out of view, it asks no view for its width.
    if (former) {
        if (auto *layout = qobject_cast<EditorDocumentLayout *>(former->documentLayout()))
            layout->setWrapWidthSource({});
    }
    followDocument(text, highlighter);
    if (lineNumberView_) {
        lineNumberView_->setClientView(nullptr);
        lineNumberView_->setClientView(this);
    }
    return former.data();
}

void EditorView::letGoOf(QTextDocument *former)
{
    if (!former)
        return;
    // A document that is not shown asks no view for its wrap width. It stays a
    // child of the view, so that it goes with the view at the latest.
    if (auto *layout = qobject_cast<EditorDocumentLayout *>(former->documentLayout()))
        layout->setWrapWidthSource({});
    DocumentRelease::letGoOf(former);
}

QString EditorView::settingKey(const char *editorKey) const
{
    return QString::fromLatin1(editorKey);
}

EditorAppearance EditorView::appearance() const
{
    return EditorAppearance(UserDefaults::standard(),
                            [this](const char *editorKey) { return settingKey(editorKey); });
}

void EditorView::setTabActionSource(std::function<QVariantMap()> source)
{
    tabActions_ = std::move(source);
}

void EditorView::setUp()
{
    typeWriterInteger_ = TypewriterScrolling::unset;
    openTag_ = closeTag_ = QStringLiteral("\"");
    caret_ = CaretMetrics();
    cursorSetup();
    setTextviewBackgroundColor();
    setupIBeam();

    const EditorSettings &settings = EditorSettings::shared();
    const auto follow = [&](void (EditorSettings::*change)(), void (EditorView::*step)()) {
        connect(&settings, change, this, [this, step] { (this->*step)(); });
    };
    follow(&EditorSettings::layoutChanged, &EditorView::setTextViewLayout);
    follow(&EditorSettings::backgroundColourChanged, &EditorView::setTextviewBackgroundColor);
    follow(&EditorSettings::fontColourChanged, &EditorView::setTextviewFontColor);
    follow(&EditorSettings::selectionColourChanged, &EditorView::setTextviewSelectedColor);
    follow(&EditorSettings::caretChanged, &EditorView::cursorSetup);
    follow(&EditorSettings::iBeamChanged, &EditorView::setupIBeam);
    follow(&EditorSettings::typographyChanged, &EditorView::setupTypography);
    // The grammar checker outside the program reaches us by name.
    NotificationCenter::defaultCenter().addObserver(
        this, QString::fromLatin1(LT_Results_Refreshed),
        [this](const Notification &) { LTResultsRefreshed(); });

    // Applied at once, so that the first paint is already right, and again once the
    // window has settled (the view's width is known only then).
    setTextViewLayout();
    DelayedPerform::perform(this, QStringLiteral("setTextViewLayout"), 100,
                            [this] { setTextViewLayout(); });
    DelayedPerform::perform(this, QStringLiteral("setTextFieldPadding"), 100,
                            [this] { setTextFieldPadding(); });
    setupMarkupFeatures();
}

// ---------------------------------------------------------------- text

QString EditorView::textOfDocumentRange(qsizetype start, qsizetype end) const
{
    QString text;
    text.reserve(end - start);
    for (QTextBlock block = document()->findBlock(int(start)); block.isValid() && start < end;
         block = block.next()) {
        const qsizetype position = block.position();
        const QString line = block.text();
        const qsizetype from = start - position;
        const qsizetype to = std::min<qsizetype>(end - position, line.size());
        if (to > from)
            text += QStringView(line).mid(from, to - from);
        // The break after this block, which the next block's format says the kind of.
        const qsizetype separator = position + line.size();
        if (separator >= end)
            break;
        const QTextBlock next = block.next();
        if (!next.isValid())
            break;
        const bool paragraph = next.blockFormat().boolProperty(paragraphSeparatorProperty);
        text += paragraph ? QChar(QChar::ParagraphSeparator) : QChar(QLatin1Char('\n'));
        start = separator + 1;
    }
    return text;
}

QString EditorView::string() const
{
    finishEditInPieces();
    const qsizetype size = document()->characterCount() - 1;
    if (!cacheValid_ || cachedString_.size() != size) {
        cachedString_ = textOfDocumentRange(0, size);
        cacheValid_ = true;
    }
    return cachedString_;
}

void EditorView::insertPlain(QTextCursor &cursor, const QString &text)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        const QChar c = end ? QChar() : text.at(i);
        const bool separator = !end && (c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
                                        c == QChar(QChar::ParagraphSeparator));
        if (!end && !separator)
            continue;
        if (i > start)
            cursor.insertText(text.mid(start, i - start));
        if (separator) {
            QTextBlockFormat format = paragraphFormat_;
            format.setProperty(paragraphSeparatorProperty, c == QChar(QChar::ParagraphSeparator));
            cursor.insertBlock(format);
        }
        start = i + 1;
    }
}

void EditorView::replaceCharacters(EditRange range, const QString &replacement)
{
    // An edit between the pieces of a long one (a timer's) comes after all of it:
    // its range was read from the text as it is once whole.
    finishEditInPieces();
    const qsizetype size = document()->characterCount() - 1;
    const qsizetype location = std::clamp<qsizetype>(range.location, 0, size);
    const qsizetype end = std::clamp<qsizetype>(range.end(), location, size);
    if (swapWholeText(location, end, replacement))
        return;
    if (editInPieces(location, end, replacement))
        return;
    const bool wasEditing = editing_;
    editing_ = true;
    QTextCursor cursor(document());
    cursor.setPosition(int(location));
    cursor.setPosition(int(end), QTextCursor::KeepAnchor);
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    insertPlain(cursor, replacement);
    cursor.endEditBlock();
    setTextCursor(cursor);
    editing_ = wasEditing;
}

void EditorView::setWholeTextSwapsEnabled(bool enabled)
{
    wholeTextSwaps_ = enabled;
    if (!enabled)
        releaseKeptText();
}

bool EditorView::swapWholeText(qsizetype location, qsizetype end, const QString &replacement)
{
    if (!wholeTextSwaps_ || opening_ || placeholderShown_)
        return false;
    if (std::max(end - location, replacement.size()) < wholeTextEditLength)
        return false;
    QString current = string();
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
    const bool wasEditing = editing_;
    editing_ = true;
    QTextDocument *former = document();
    KeptText leaving{nullptr, highlighter_, QString(), QString(), paragraphFormat_};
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
        formatChanged = kept_->paragraph != paragraphFormat_;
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
        cursor.setBlockFormat(paragraphFormat_);
        insertPlain(cursor, lines);
        // A carriage return of the replacement went in as a line break.
        readsBack = !replacement.contains(QLatin1Char('\r'));
    }
    // The document leaving view is kept whole for the Undo or the Redo that puts it
    // back (the view's first document is its own: setDocument() let go of it).
    leaving.document = showDocument(text, highlighter);
    // A change of the paragraph settings while it was out of view reaches every block.
    if (formatChanged)
        applyParagraphFormatToAll();
    // The text leaving view goes with its document as it is, room for typing
    // included: a copy of millions of characters would cost the window more than
    // the swap itself.
    leaving.text = std::exchange(current, QString());
    cachedString_ = QString();
    // Its second buffer goes with it: shown again, the text is shared with work on
    // the pool before long (a save), and the first key after would otherwise copy
    // it into fresh memory.
    leaving.spare = std::exchange(spareString_, std::move(spare));
    if (leaving.document)
        kept_ = std::move(leaving);
    pairs_.clear();
    if (readsBack) {
        cachedString_ = std::move(lines);
        cacheValid_ = true;
    } else {
        cacheValid_ = false;
    }
    string();
    // A kept text has room for the next keys already. It is shared now with the Undo
    // step putting it back (which goes once it has run): reserving would copy it all.
    keepRoomForTyping();
    // Another document: its revisions say nothing of whether the note was edited.
    noteRevision_ = -1;
    applyTypingOptions();
    if (wordsChanged)
        refreshSpellingMarks();
    setSelectedRange({location + replacement.size(), 0});
    editing_ = wasEditing;
    spellingRangeTimer_.start();
    Q_EMIT documentSwapped();
    return true;
}

struct EditorView::EditInPieces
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
    qsizetype next = 0;     // the range being put in
    QTextCursor at;         // where the rest of it goes in (it follows what goes in)
    QTextCursor removedTo;  // the end of what it still removes, after `at`
    QString text;           // what goes in
    qsizetype putIn = 0;    // how much of it is in (up to where in `text`)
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

QFuture<std::pair<QString, QString>> EditorView::roomForTheEdit(qsizetype size)
{
    // A long text that outgrows its buffer is copied into a larger one, whose pages
    // the system gives as they are first written: for ten million characters that
    // holds the window a tenth of a second, in the middle of the edit. The two
    // buffers are written once on the pool instead: the copy then only moves the text.
    const qsizetype capacity = roomForTyping(size);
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

void EditorView::takeRoomForTheEdit(EditInPieces &edit, qsizetype needed)
{
    if (!edit.room.isValid() || !cacheValid_ ||
        (cachedString_.capacity() >= needed && cachedString_.isDetached()))
        return;
    const QPointer<EditorView> alive(this);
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
    text.append(cachedString_);
    cachedString_ = std::move(text);
    spareString_ = std::move(spare);
}

bool EditorView::editInPieces(qsizetype location, qsizetype end, const QString &replacement)
{
    if (std::max(end - location, replacement.size()) < longEditLength)
        return false;
    const auto edit = std::make_shared<EditInPieces>();
    edit->spans = {{location, end - location, 0, replacement.size()}};
    edit->text = replacement;
    const qsizetype finalSize = document()->characterCount() - 1 - (end - location) +
                                replacement.size();
    // Room is made ahead when the copy of the text outgrows its buffer, or when it
    // is shared with work on the pool and no spare can take it (see ownCachedString()).
    if (cacheValid_ && (cachedString_.capacity() < finalSize + 4096 ||
                        (!cachedString_.isDetached() && !spareHolds(finalSize))))
        edit->room = roomForTheEdit(finalSize);
    return runInPieces(edit);
}

void EditorView::rewriteCharacters(const TextRewrite &rewrite)
{
    finishEditInPieces();
    const qsizetype size = document()->characterCount() - 1;
    if (rewrite.isEmpty())
        return;
    if (rewrite.sourceSize() != size || rewrite.spans.constLast().to > size) {
        // Made from another text: the text it gives all the same.
        replaceCharacters({0, size}, rewrite.result);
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
    const EditRange selection = selectedRange();
    const qsizetype selectionStart = rewrite.map(selection.location);
    edit->selection = EditRange{selectionStart, rewrite.map(selection.end()) - selectionStart};
    if (runInPieces(edit))
        return;
    // At once: the same pieces, with nothing between them.
    const bool wasEditing = editing_;
    editing_ = true;
    inPieces_ = edit;
    beginNextSpan(*edit);
    finishEditInPieces();
    editing_ = wasEditing;
}

bool EditorView::runInPieces(const std::shared_ptr<EditInPieces> &edit)
{
    const QCoreApplication *application = QCoreApplication::instance();
    if (!editsInPieces_ || inPieces_ || opening_ || application == nullptr ||
        QThread::currentThread() != application->thread())
        return false;
    inPieces_ = edit;
    beginNextSpan(*edit);
    const bool wasEditing = editing_;
    editing_ = true;
    const QPointer<EditorView> alive(this);
    const DeletionsHeld deletionsHeld(this);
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
    if (!edit->selection && edit->at.document() == document())
        setTextCursor(QTextCursor(edit->at));
    editing_ = wasEditing;
    return true;
}

void EditorView::beginNextSpan(EditInPieces &edit) const
{
    if (edit.next >= edit.spans.size())
        return;
    const EditInPieces::Span &span = edit.spans.at(edit.next);
    if (edit.at.isNull())
        edit.at = QTextCursor(document());
    edit.at.setPosition(int(span.at));
    if (edit.removedTo.isNull())
        edit.removedTo = QTextCursor(document());
    edit.removedTo.setPosition(int(span.at + span.removed));
    edit.putIn = span.textFrom;
}

bool EditorView::putInNextPiece()
{
    const std::shared_ptr<EditInPieces> edit = inPieces_;
    const auto goesOn = [&] {
        return inPieces_ == edit && !edit->at.isNull() && edit->at.document() == document() &&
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
            if (cut > from && document()->characterAt(cut).isLowSurrogate())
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
            if (!edit->result && !finishing_)
                takeRoomForTheEdit(*edit,
                                   to > from ? cachedString_.size()
                                             : cachedString_.size() + (pieceEnd - edit->putIn) + 1);
            if (!goesOn())
                return false;
            inPiece.emplace(puttingInPiece_, true);
            edit->at.beginEditBlock();
            began = true;
        }
        if (to > from) {
            QTextCursor removal(document());
            removal.setPosition(cut);
            removal.setPosition(to, QTextCursor::KeepAnchor);
            removal.removeSelectedText();
            budget -= std::max<qsizetype>(1, (to - cut) / removedPerUnit);
        } else if (pieceEnd > edit->putIn) {
            insertPlain(edit->at, edit->text.mid(edit->putIn, pieceEnd - edit->putIn));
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
        cachedString_ = std::move(*edit->result);
        edit->result.reset();
        cacheValid_ = edit->resultReadsBack;
        if (cacheValid_)
            keepRoomForTyping();
    }
    // Placed now, before whoever made the edit whole goes on (a key typed meanwhile
    // goes in where the caret is once the edit is whole).
    if (edit->selection)
        setSelectedRange(*edit->selection);
    return false;
}

void EditorView::finishEditInPieces() const
{
    if (!inPieces_ || puttingInPiece_)
        return;
    // Called by readers of the text too (string() is const): the edit they find
    // half made is the view's own, made whole before they read.
    auto *self = const_cast<EditorView *>(this);
    const bool wasEditing = self->editing_;
    self->editing_ = true;
    self->finishing_ = true;
    while (self->putInNextPiece()) {
    }
    self->finishing_ = false;
    self->inPieces_.reset();
    self->editing_ = wasEditing;
}

void EditorView::releaseKeptText()
{
    if (!kept_)
        return;
    const std::optional<KeptText> kept = std::exchange(kept_, std::nullopt);
    letGoOf(kept->document.data());
}

EditRange EditorView::selectedRange() const
{
    finishEditInPieces();
    const QTextCursor cursor = textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void EditorView::setSelectedRange(EditRange range)
{
    const qsizetype size = document()->characterCount() - 1;
    const qsizetype location = std::clamp<qsizetype>(range.location, 0, size);
    const qsizetype end = std::clamp<qsizetype>(range.end(), location, size);
    QTextCursor cursor(document());
    cursor.setPosition(int(location));
    cursor.setPosition(int(end), QTextCursor::KeepAnchor);
    // A selection set by an edit or a command is no caret move of the user's: typing
    // after it still joins the same undo step (commands end that step themselves).
    const bool wasEditing = editing_;
    editing_ = true;
    setTextCursor(cursor);
    editing_ = wasEditing;
}

namespace {
// The insertion makes both line feeds and paragraph separators block breaks; marks
// the blocks that follow a U+2029, as string() gives it back.
void markParagraphSeparators(QTextDocument *document, const QString &text)
{
    if (!text.contains(QChar(QChar::ParagraphSeparator)))
        return;
    QTextBlock block = document->begin();
    for (const QChar c : text) {
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r') &&
            c != QChar(QChar::ParagraphSeparator))
            continue;
        block = block.next();
        if (!block.isValid())
            break;
        if (c == QChar(QChar::ParagraphSeparator)) {
            QTextCursor cursor(block);
            QTextBlockFormat format;
            format.setProperty(paragraphSeparatorProperty, true);
            cursor.mergeBlockFormat(format);
        }
    }
}

// Whether two text options lay text out alike (QTextOption has no comparison).
bool sameTextOption(const QTextOption &a, const QTextOption &b)
{
    return a.alignment() == b.alignment() && a.wrapMode() == b.wrapMode() &&
           a.flags() == b.flags() && a.tabStopDistance() == b.tabStopDistance() &&
           a.tabs() == b.tabs() && a.textDirection() == b.textDirection() &&
           a.useDesignMetrics() == b.useDesignMetrics();
}

// Whether string() can take the text as it went in: the document makes a block
// break of no character but ours (its frame marks would be).
bool readsBackAsItWentIn(const QString &lines, const QTextDocument *document)
{
    return !lines.contains(QChar(0xFDD0)) && !lines.contains(QChar(0xFDD1)) &&
           lines.size() == document->characterCount() - 1;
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
} // namespace

namespace {
QMutex beforeBuildMutex;
std::function<void()> beforeBuildHook;
} // namespace

void EditorView::setBeforeBuildForTesting(std::function<void()> hook)
{
    const QMutexLocker lock(&beforeBuildMutex);
    beforeBuildHook = std::move(hook);
}

void EditorView::setString(const QString &text)
{
    dropOpening();
    showText(text);
}

void EditorView::showText(const QString &text)
{
    finishEditInPieces();
    releaseKeptText();
    editing_ = true;
    QString lines = text;
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // A long text is not cleared in place, which frees all of it at once: a new
    // document takes its place, and it goes a slice at a time.
    const bool replaced = document()->characterCount() > DocumentRelease::slice;
    if (replaced) {
        installDocument(newDocumentLikeShown());
        pairs_.clear();
    }
    {
        // One edit for those who follow the document: the empty text in between is
        // never shown to them.
        QTextCursor cursor(document());
        cursor.beginEditBlock();
        document()->clear();
        // A new text comes with a new root frame: the insets go on it again, before
        // the text, as does the paragraph format, which every block then takes from
        // the one it is split from: a pass over every block would cost a long note
        // dearly.
        setTextFieldPadding();
        cursor.setBlockFormat(paragraphFormat_);
        cursor.insertText(lines);
        cursor.endEditBlock();
    }
    markParagraphSeparators(document(), text);
    setTextCursor(QTextCursor(document()));
    undoManager_.removeAllActions();
    replacer_->breakTypingCoalescing();
    editing_ = false;
    // The copy of the text is what went in, unless the document made a block break of
    // a character that is none for us (its frame marks): then it is read back. Either
    // way it is at hand at once, so that a change from outside can be told from the
    // text before it, and it has room to grow, so that the first key typed does not
    // copy all of it.
    if (readsBackAsItWentIn(lines, document())) {
        cachedString_ = lines;
        cacheValid_ = true;
    }
    spareString_ = QString();
    string();
    keepRoomForTyping();
    if (placeholderShown_ || replaced) {
        placeholderShown_ = false;
        applyTypingOptions();
    }
    spellingRangeTimer_.start();
}

void EditorView::showPlaceholder(const QString &text)
{
    setString(text);
    setReadOnly(true);
    placeholderShown_ = true;
    applyTypingOptions();
}

void EditorView::setNoteText(const QString &text)
{
    dropOpening();
    noteStyle_ = LineEndings::detect(text);
    noteOriginal_ = text;
    showText(LineEndings::toLineFeeds(text));
    noteRevision_ = document()->revision();
}

void EditorView::awaitNoteText()
{
    dropOpening();
    auto opening = std::make_unique<Opening>();
    opening->serial = ++openings_;
    opening->cancel = BackgroundWork::newCancelFlag();
    opening->awaiting = true;
    opening->wasReadOnly = isReadOnly();
    showText(QString());
    noteOriginal_.clear();
    noteRevision_ = -1;
    setReadOnly(true);
    opening_ = std::move(opening);
}

bool EditorView::isAwaitingText() const
{
    return opening_ && opening_->awaiting;
}

bool EditorView::holdsWaitingKeys() const
{
    return opening_ && !opening_->typed.empty();
}

void EditorView::openNoteText(const QString &text, qsizetype caret, std::function<void()> ready)
{
    openText(text, caret, std::move(ready), false);
}

void EditorView::openAwaitedNoteText(const QString &text, qsizetype caret,
                                     std::function<void()> ready)
{
    openText(text, caret, std::move(ready), true);
}

void EditorView::openText(const QString &text, qsizetype caret, std::function<void()> ready,
                          bool awaited)
{
    // The keys typed while the text was awaited are the note's: they go in after it.
    std::vector<std::unique_ptr<QEvent>> typed;
    if (awaited && opening_ && opening_->awaiting) {
        const std::unique_ptr<Opening> awaited = std::move(opening_);
        typed = std::move(awaited->typed);
        setReadOnly(awaited->wasReadOnly);
    }
    if (text.size() < backgroundOpeningLength_) {
        setNoteText(text);
        setSelectedRange({caret, 0});
        ensureCursorVisible();
        if (ready)
            ready();
        for (const std::unique_ptr<QEvent> &key : typed)
            QCoreApplication::sendEvent(this, key.get());
        return;
    }
    dropOpening();
    auto opening = std::make_unique<Opening>();
    opening->typed = std::move(typed);
    opening->serial = ++openings_;
    opening->cancel = BackgroundWork::newCancelFlag();
    opening->caret = std::max<qsizetype>(0, caret);
    opening->wasReadOnly = isReadOnly();
    opening->ready = std::move(ready);

    // The first screenful at once; it is the start of the whole text, position for
    // position, so the caret and the scroll position stay where they are when the
    // whole text takes its place.
    const QString first = LineEndings::toLineFeeds(text.left(firstScreenfulEnd(text)));
    showText(first);
    noteOriginal_ = text;
    noteRevision_ = -1;
    setReadOnly(true);
    setSelectedRange({opening->caret <= first.size() ? opening->caret : 0, 0});
    ensureCursorVisible();

    // The document is made here, empty, set up as the one shown, with its layout;
    // the build fills it. Its layout is first shown by a view of its own that never
    // appears, as wide as no window is: the layout then keeps the width that view
    // gave it, and this view, taking the document over, has no reason to clear every
    // block's lines (a walk over every block that holds the window a frame or more
    // for each 10 MB). Nothing lays lines out at that width: this layout asks this
    // view for its width (see EditorDocumentLayout).
    QTextDocument *document = newDocumentLikeShown(true);
    if (!layoutKeeper_) {
        layoutKeeper_ = new QPlainTextEdit(this);
        layoutKeeper_->setAttribute(Qt::WA_DontShowOnScreen);
        layoutKeeper_->hide();
    }
    // Its own layout of its children may have made it narrow again since.
    layoutKeeper_->viewport()->resize(layoutKeeperWidth, 16);
    layoutKeeper_->setWordWrapMode(wordWrapMode());
    layoutKeeper_->setDocument(document);
    // Let go of it at once: the view follows no change the build makes.
    layoutKeeper_->setDocument(nullptr);
    const QTextBlockFormat paragraph = paragraphFormat_;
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
            markParagraphSeparators(document, lines);
            BackgroundDocument::makeBlockLayouts(document);
            built->readsBack = readsBackAsItWentIn(lines, document);
            // Room for the first keys, made here rather than by a copy of the
            // whole text at the first key.
            built->lines.reserve(roomForTyping(lines.size()));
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

void EditorView::finishOpening()
{
    if (!opening_ || opening_->awaiting)
        return;
    const quint64 serial = opening_->serial;
    QFuture<std::shared_ptr<BuiltText>> future = opening_->future;
    future.waitForFinished();
    if (future.resultCount() > 0)
        takeOverBuiltText(serial, future.result());
}

void EditorView::dropOpening()
{
    if (!opening_)
        return;
    opening_->cancel->store(true);
    const bool wasReadOnly = opening_->wasReadOnly;
    opening_.reset();
    setReadOnly(wasReadOnly);
}

void EditorView::takeSettingsOf(QTextDocument *text, const QTextDocument *former)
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

void EditorView::takeOverBuiltText(quint64 serial, const std::shared_ptr<BuiltText> &built)
{
    if (!opening_ || opening_->awaiting || opening_->serial != serial || !built || !built->document)
        return;
    const std::unique_ptr<Opening> opening = std::move(opening_);
    QTextDocument *text = built->document.release();
    // What the settings changed while the text was being built, the built document
    // takes over.
    takeSettingsOf(text, document());
    releaseKeptText();

    const EditRange selection = selectedRange();
    const int scrolled = verticalScrollBar()->value();
    editing_ = true;
    installDocument(text);
    if (built->paragraph != paragraphFormat_)
        applyParagraphFormatToAll();
    pairs_.clear();
    undoManager_.removeAllActions();
    replacer_->breakTypingCoalescing();
    if (built->readsBack) {
        cachedString_ = std::move(built->lines);
        cacheValid_ = true;
    } else {
        cacheValid_ = false;
    }
    spareString_ = std::move(built->spare);
    string();
    keepRoomForTyping();
    noteStyle_ = built->style;
    noteRevision_ = text->revision();
    applyTypingOptions();
    setReadOnly(opening->wasReadOnly);
    if (opening->caretMovedByUser) {
        setSelectedRange(selection);
        verticalScrollBar()->setValue(scrolled);
    } else {
        setSelectedRange({opening->caret, 0});
        if (opening->caret > 0)
            ensureCursorVisible();
        else
            verticalScrollBar()->setValue(scrolled);
    }
    editing_ = false;
    spellingRangeTimer_.start();
    if (opening->ready)
        opening->ready();
    for (const std::unique_ptr<QEvent> &typed : opening->typed)
        QCoreApplication::sendEvent(this, typed.get());
}

QString EditorView::noteText() const
{
    return noteTextParts().noteText();
}

void EditorView::setNoteLineEnds(LineEndings::Style style)
{
    noteStyle_ = style;
    // The text as it came is no longer what an unedited note gives back.
    noteRevision_ = -1;
}

LineEndings::Text EditorView::noteTextParts() const
{
    finishEditInPieces();
    // Until the whole text is in, nothing can have been edited: the note is as it came.
    if (opening_)
        return {noteOriginal_, LineEndings::Style::LF};
    // Unedited, the note goes back exactly as it came, mixed line ends included.
    if (noteRevision_ == document()->revision())
        return {noteOriginal_, LineEndings::Style::LF};
    return {string(), noteStyle_};
}

// ---------------------------------------------------------------- edit gate

namespace {
// The language the per-language typing rules follow; none for an editor without a
// language list. A stored choice outside the list reads as the first language.
QString typingLanguage(const EditorView &view)
{
    const QStringList languages = view.availableMarkupLanguages();
    if (languages.isEmpty())
        return {};
    return languages.value(view.selectedMarkupLanguage(), languages.first());
}
} // namespace

void EditorView::setupMarkupFeatures()
{
    headlineBreakIdentifier_ = TypingAutomation::headlineBreakIdentifier(typingLanguage(*this));
}

bool EditorView::shouldChangeTextInRange(EditRange range, const QString &replacementString)
{
    // The text-changed notice of an accepted change is scheduled by the gate, and our
    // own changes schedule theirs through the undoable replacement.
    textWillChange(range, replacementString);
    if (replacementString.size() >= 2)
        return true;
    if (ltResultsNeedRefresh_) {
        NotificationCenter::defaultCenter().post(QString::fromLatin1(ClearLTResults));
        ltResultsNeedRefresh_ = false;
    }

    TypingAutomation::Context context;
    context.language = typingLanguage(*this);
    context.alphanumericListAutoContinue = alphanumericList_AutoContinue_;
    context.autoPairBraces = appearance().autoPairBraces();
    context.headlineDoubleBreak =
        UserDefaults::standard().boolForKey(QStringLiteral("markup_HeadlineDoubleBreak"));
    context.headlineBreakIdentifier = headlineBreakIdentifier_;
    context.openTag = openTag_;
    context.closeTag = closeTag_;
    context.tabActions = [this] { return tabActions_ ? tabActions_() : QVariantMap(); };
    context.spellOut = &TypingAutomation::spelledOutNumber;
    using Kind = TypingAutomation::Decision::Kind;
    const TypingAutomation::Decision decision = TypingAutomation::decide(
        string(), range.location, range.length, replacementString, context);
    // A typing insertion is let in when it meets the check again.
    if (decision.kind == Kind::Accept ||
        (decision.kind == Kind::TypingInsert && typingInsertDepth_ > 0))
        return true;
    const EditRange before = selectedRange();
    if (decision.kind == Kind::TypingInsert) {
        // Typed like a key, so that it joins the typing undo and meets this check again.
        ++typingInsertDepth_;
        performUserEdit({decision.location, decision.length}, decision.text, true);
        --typingInsertDepth_;
    } else {
        undoCustomInsertionInRange({decision.location, decision.length}, decision.text);
        if (!undoManager_.isUndoing())
            undoManager_.setActionName(undoText(decision.undoKey.toLatin1().constData()));
    }
    if (decision.kind == Kind::Replace || decision.selectLocation) {
        const auto [location, length] =
            TypingAutomation::selectionAfter(decision, before.location, before.length);
        setSelectedRange({location, length});
    }
    if (decision.pair && decision.selectLocation) {
        const qsizetype close = *decision.selectLocation;
        const QString closing = decision.text.mid(close - decision.location);
        pairs_.pairInserted(decision.location, close, closing,
                            replacementString.startsWith(QLatin1Char('"')) ? QStringLiteral("\"")
                                                                           : closing);
    }
    if (decision.scrollToSelection)
        ensureCursorVisible();
    return false;
}

bool EditorView::performUserEdit(EditRange range, const QString &replacement, bool typing,
                                 const QString &undoName)
{
    if (isReadOnly()) {
        // The text is on its way in: an edit made now (not typed) is refused audibly.
        if (opening_)
            beep();
        return false;
    }
    if (!shouldChangeTextInRange(range, replacement))
        return false;
    replacer_->replaceTyped(range, replacement,
                            typing ? UndoableReplacer::EditKind::Typing
                                   : UndoableReplacer::EditKind::Other,
                            undoName.isEmpty() ? undoText("UNDO_TYPING") : undoName);
    ensureCursorVisible();
    return true;
}

void EditorView::undoCustomInsertionInRange(EditRange range, const QString &withString)
{
    replacer_->undoCustomInsertionInRange(range, withString);
}

void EditorView::undoCustomRewrite(const TextRewrite &rewrite)
{
    replacer_->undoCustomRewrite(rewrite);
}

std::function<void()> EditorView::registerRewrite(const TextRewrite &rewrite)
{
    return replacer_->registerRewrite(rewrite);
}

void EditorView::undoCustomInsertionInRange(EditRange range, const QString &withString,
                                            EditRange andSelectRange)
{
    replacer_->undoCustomInsertionInRange(range, withString, andSelectRange);
}

void EditorView::scheduleTextChangedNotice()
{
    DelayedPerform::perform(this, noticeKey, 100, [this] {
        // Whoever answers the notice reads the text: between two pieces of a long
        // edit that would put all the rest in at once. The notice comes once the
        // edit is whole (which gives one of its own besides).
        if (inPieces_) {
            scheduleTextChangedNotice();
            return;
        }
        postTextChangedNotice();
    });
}

bool EditorView::postPendingTextChangedNotice()
{
    if (!DelayedPerform::isPending(this, noticeKey))
        return false;
    DelayedPerform::cancel(this, noticeKey);
    postTextChangedNotice();
    return true;
}

void EditorView::documentContentsChanged(int position, int removed, int added)
{
    // An edit whose whole text is known ahead: the copy takes that once it is whole.
    if (puttingInPiece_ && inPieces_ && inPieces_->result)
        return;
    // The copy of the text follows each change piece by piece: the commands and the
    // typing rules read it at every key, and rebuilding it from a note of millions
    // of characters each time would make typing wait.
    const qsizetype size = document()->characterCount() - 1;
    const qsizetype oldSize = cachedString_.size();
    const qsizetype start = std::clamp<qsizetype>(position, 0, std::min(size, oldSize));
    const qsizetype oldEnd = std::clamp<qsizetype>(qsizetype(position) + removed, start, oldSize);
    const qsizetype newEnd = std::clamp<qsizetype>(qsizetype(position) + added, start, size);
    const bool consistent = cacheValid_ && oldSize - (oldEnd - start) + (newEnd - start) == size;
    if (!consistent || (editing_ && newEnd - start > size / 2 && size > 4096)) {
        // A new text, or most of it: read it again when it is next asked for.
        cacheValid_ = false;
        return;
    }
    // A change of a block's format can change the kind of the break before it.
    const qsizetype from = start > 0 ? start - 1 : 0;
    const QString before = cachedString_.mid(from, oldEnd - from);
    const QString after = textOfDocumentRange(from, newEnd);
    if (before == after)
        return; // formats only
    ownCachedString();
    cachedString_.replace(from, before.size(), after);
    // Our own changes are recorded where they are made.
    if (editing_)
        return;
    // Any other change (a key the gate does not know, an input method,
    // accessibility): recorded for undo like every other edit.
    qsizetype prefix = 0;
    const qsizetype shorter = std::min(before.size(), after.size());
    while (prefix < shorter && before.at(prefix) == after.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix &&
           after.at(after.size() - 1 - suffix) == before.at(before.size() - 1 - suffix))
        ++suffix;
    const EditRange inserted{from + prefix, after.size() - prefix - suffix};
    replacer_->recordOutsideChange(inserted, before.mid(prefix, before.size() - prefix - suffix),
                                   undoText("UNDO_TYPING"));
}

qsizetype EditorView::roomForTyping(qsizetype size)
{
    return sizeWithRoomForTyping(size);
}

void EditorView::keepRoomForTyping()
{
    // Room for the next keys is enough: a text that has it (built with room, or kept
    // for an Undo) is not copied to get more.
    if (cachedString_.capacity() < cachedString_.size() + 4096)
        cachedString_.reserve(roomForTyping(cachedString_.size()));
}

bool EditorView::spareHolds(qsizetype size) const
{
    return spareString_.isDetached() && spareString_.capacity() >= size + 4096;
}

void EditorView::ownCachedString()
{
    if (cachedString_.isDetached())
        return;
    // Work on the pool holds the text as it was (a save, a page of the preview). A
    // copy into fresh memory costs a key of a long note a moment per megabyte, for
    // the pages the system gives it: the copy goes into the spare buffer, whose
    // pages are in memory already, and the text as it was becomes the spare, for
    // the next time, once the work lets go of it.
    const qsizetype room = roomForTyping(cachedString_.size());
    if (spareHolds(cachedString_.size())) {
        spareString_.resize(0);
        spareString_.append(cachedString_);
        std::swap(spareString_, cachedString_);
        return;
    }
    QString copy;
    copy.reserve(room);
    copy.append(cachedString_);
    // The text as it was is the spare once the work lets go of it.
    spareString_ = std::exchange(cachedString_, std::move(copy));
}

void EditorView::undo()
{
    // A read-only text (a locked note, a placeholder) stays as it is shown.
    if (isReadOnly())
        return;
    replacer_->breakTypingCoalescing();
    undoManager_.undo();
}

void EditorView::redo()
{
    if (isReadOnly())
        return;
    replacer_->breakTypingCoalescing();
    undoManager_.redo();
}

void EditorView::copy()
{
    const EditRange selection = selectedRange();
    if (selection.length > 0)
        Pasteboard::general().setText(string().mid(selection.location, selection.length));
}

void EditorView::cut()
{
    const EditRange selection = selectedRange();
    if (selection.length == 0 || isReadOnly())
        return;
    const QString text = string().mid(selection.location, selection.length);
    const EditRange removed = options_.smartInsertDelete
                                  ? SmartInsertDelete::smartDeleteRange(string(), selection)
                                  : selection;
    if (performUserEdit(removed, QString(), false, undoText("UNDO_CUT")))
        Pasteboard::general().setText(text);
}

void EditorView::paste()
{
    const QString text = Pasteboard::general().text();
    if (!text.isEmpty())
        insertPasted(selectedRange(), LineEndings::toLineFeeds(text), undoText("UNDO_PASTE"));
}

bool EditorView::insertPasted(EditRange range, const QString &text, const QString &undoName)
{
    const QString inserted = options_.smartInsertDelete
                                 ? SmartInsertDelete::smartInsertion(string(), range, text)
                                 : text;
    return performUserEdit(range, inserted, false, undoName);
}

bool EditorView::canInsertFromMimeData(const QMimeData *source) const
{
    return source && source->hasText();
}

QMimeData *EditorView::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    const EditRange selection = selectedRange();
    data->setText(string().mid(selection.location, selection.length));
    return data;
}

void EditorView::insertFromMimeData(const QMimeData *source)
{
    if (!canInsertFromMimeData(source))
        return;
    insertPasted(selectedRange(), LineEndings::toLineFeeds(source->text()), undoText("UNDO_PASTE"));
}

void EditorView::dragEnterEvent(QDragEnterEvent *event)
{
    QPlainTextEdit::dragEnterEvent(event);
    answerAsCopy(event);
}

void EditorView::dragMoveEvent(QDragMoveEvent *event)
{
    QPlainTextEdit::dragMoveEvent(event);
    answerAsCopy(event);
}

bool EditorView::isOwnDrag(const QDropEvent *event) const
{
    // The text drag starts on the viewport, where the mouse was pressed.
    return event->source() == this || event->source() == viewport();
}

bool EditorView::answerAsCopy(QDropEvent *event)
{
    // What comes from elsewhere (a file from the file manager, text from another
    // program) is copied: a move would let the source delete its original.
    if (isOwnDrag(event))
        return true;
    if (!(event->possibleActions() & Qt::CopyAction)) {
        event->ignore();
        return false;
    }
    if (event->isAccepted())
        event->setDropAction(Qt::CopyAction);
    return true;
}

void EditorView::dropEvent(QDropEvent *event)
{
    if (isReadOnly() || !canInsertFromMimeData(event->mimeData()) || !answerAsCopy(event)) {
        event->ignore();
        return;
    }
    const QString text = LineEndings::toLineFeeds(event->mimeData()->text());
    qsizetype position = cursorForPosition(event->position().toPoint()).position();
    const EditRange selection = selectedRange();
    const bool move = isOwnDrag(event) && !(event->modifiers() & Qt::ControlModifier) &&
                      (event->possibleActions() & Qt::MoveAction);
    if (move) {
        if (position >= selection.location && position <= selection.end()) {
            event->ignore();
            return;
        }
        // One undo step takes the move back as a whole.
        undoManager_.beginUndoGrouping();
        if (performUserEdit(selection, QString(), false, undoText("UNDO_DROP"))) {
            if (position > selection.end())
                position -= selection.length;
            insertPasted({position, 0}, text, undoText("UNDO_DROP"));
        }
        undoManager_.endUndoGrouping();
        event->setDropAction(Qt::CopyAction);
    } else {
        insertPasted({position, 0}, text, undoText("UNDO_DROP"));
        event->setDropAction(Qt::CopyAction);
    }
    event->accept();
}

EditRange EditorView::rangeForDeletion(QTextCursor::MoveOperation move) const
{
    const EditRange selection = selectedRange();
    if (selection.length > 0)
        return selection;
    QTextCursor cursor = textCursor();
    cursor.movePosition(move, QTextCursor::KeepAnchor);
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

namespace {
bool isBacktab(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Backtab ||
           (event->key() == Qt::Key_Tab && (event->modifiers() & Qt::ShiftModifier));
}

bool isTabKey(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// Both redo keys of the Linux desktops, whatever the platform theme binds.
bool isRedoKey(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    return (event->key() == Qt::Key_Z && modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) ||
           (event->key() == Qt::Key_Y && modifiers == Qt::ControlModifier) ||
           event->matches(QKeySequence::Redo);
}
} // namespace

bool EditorView::event(QEvent *event)
{
    if (opening_ &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        // While a long note is being put in, a key that edits or reaches past the
        // first screenful waits for the whole text, and so does every key after it,
        // to keep their order; the keys before it only move about the first
        // screenful.
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool waits =
            !opening_->typed.empty() || HeldKeys::editsText(key) || keyReachesTheWholeText(key);
        if (waits && event->type() == QEvent::ShortcutOverride) {
            event->accept(); // the key comes here, not to a menu's shortcut
            return true;
        }
        if (waits) {
            opening_->typed.push_back(std::unique_ptr<QEvent>(key->clone()));
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Ours before any menu's: a shortcut elsewhere must not take these keys away.
        const auto *key = static_cast<QKeyEvent *>(event);
        if (isTabKey(key) || isRedoKey(key)) {
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (isTabKey(key)) {
            // Straight to the key handling: the base class would first try to move
            // the focus to the next widget.
            keyPressEvent(key);
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void EditorView::keyPressEvent(QKeyEvent *event)
{
    const auto deletion = [&](QTextCursor::MoveOperation move, bool typing) {
        const EditRange range = rangeForDeletion(move);
        if (range.length > 0)
            performUserEdit(range, QString(), typing);
        event->accept();
    };
    if (event == QKeySequence::Undo) {
        undo();
    } else if (isRedoKey(event)) {
        redo();
    } else if (isBacktab(event) &&
               !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        applyTextCommand(TextCommands::outdentLines(string(), selectedRange()));
    } else if (event == QKeySequence::Cut) {
        cut();
    } else if (event == QKeySequence::Copy) {
        copy();
    } else if (event == QKeySequence::Paste) {
        paste();
    } else if (event == QKeySequence::Find) {
        performFindPanelAction();
    } else if (event == QKeySequence::FindNext) {
        findBar_->findNext(false);
    } else if (event == QKeySequence::FindPrevious) {
        findBar_->findNext(true);
    } else if (event == QKeySequence::DeleteStartOfWord) {
        deletion(QTextCursor::PreviousWord, false);
    } else if (event == QKeySequence::DeleteEndOfWord) {
        deletion(QTextCursor::NextWord, false);
    } else if (event == QKeySequence::DeleteEndOfLine) {
        deletion(QTextCursor::EndOfBlock, false);
    } else if (event->key() == Qt::Key_Backspace &&
               !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        deletion(QTextCursor::PreviousCharacter, true);
    } else if (event->key() == Qt::Key_Delete && !(event->modifiers() & ~Qt::KeypadModifier)) {
        deletion(QTextCursor::NextCharacter, true);
    } else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
               !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        performUserEdit(selectedRange(), QStringLiteral("\n"), true);
    } else if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::NoModifier) {
        performUserEdit(selectedRange(), QStringLiteral("\t"), true);
    } else if (!event->text().isEmpty() &&
               !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
               event->text().at(0).isPrint()) {
        // The substitutions happen as the key is typed, so the edit check sees the
        // curly mark or the dash, not the straight one.
        if (options_.autocorrect)
            autocorrectBeforeCaret(event->text());
        const TextSubstitutions::Edit edit = TextSubstitutions::substitute(
            string(), selectedRange(), event->text(), options_.smartQuotes, options_.smartDashes);
        const qsizetype past = isReadOnly() ? -1
                                            : pairs_.stepOver(string(), edit.range.location,
                                                              edit.range.length, edit.text);
        if (past >= 0) {
            // The closing mark is already there: the caret steps over it. That ends the
            // typing step, so that undo takes back what was typed inside the pair.
            replacer_->breakTypingCoalescing();
            setSelectedRange({past, 0});
            ensureCursorVisible();
        } else {
            performUserEdit(edit.range, edit.text, true);
        }
    } else {
        // Moving and selecting; nothing here changes the text.
        QPlainTextEdit::keyPressEvent(event);
        caretMovedByKey(event);
        return;
    }
    event->accept();
}

void EditorView::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        EditRange range = selectedRange();
        if (event->replacementLength() > 0 || event->replacementStart() != 0) {
            range.location = std::max<qsizetype>(0, range.location + event->replacementStart());
            range.length = event->replacementLength();
        }
        performUserEdit(range, event->commitString(), true);
    }
    // The composition shown under the caret is not text yet: the base class only draws it.
    QInputMethodEvent preedit(event->preeditString(), event->attributes());
    QPlainTextEdit::inputMethodEvent(&preedit);
    event->accept();
}

void EditorView::autocorrectBeforeCaret(const QString &typed)
{
    // A word is finished when something other than a letter, digit or apostrophe
    // follows it; then a misspelled word gives way to the checker's first guess.
    if (typed.size() != 1 || typed.at(0).isLetterOrNumber() || typed.at(0) == QLatin1Char('\''))
        return;
    const EditRange selection = selectedRange();
    if (selection.length > 0)
        return;
    const QString text = string();
    qsizetype start = selection.location;
    while (start > 0 && (text.at(start - 1).isLetter() || text.at(start - 1) == QLatin1Char('\'')))
        --start;
    const QString word = text.mid(start, selection.location - start);
    const SpellChecker &checker = SpellChecker::shared();
    if (word.size() < 2 || checker.isCorrect(word))
        return;
    const QStringList guesses = checker.guesses(word);
    if (!guesses.isEmpty())
        performUserEdit({start, word.size()}, guesses.first(), false, undoText("UNDO_TYPING"));
}

void EditorView::caretMoved()
{
    if (opening_ && !editing_)
        opening_->caretMovedByUser = true;
    caretOn_ = true;
    if (hasFocus())
        caretBlink_.start();
    viewport()->update();
    if (!editing_)
        replacer_->breakTypingCoalescing();
    // Typewriter scrolling: keep the caret's line in the middle.
    const EditRange selection = selectedRange();
    TypewriterScrolling::Input input;
    input.enabled = appearance().typewriterScrolling();
    input.selectionEmpty = selection.length == 0;
    input.textLength = document()->characterCount() - 1;
    input.caret = selection.location;
    // Finding the caret's line in the whole text lays out what comes before it: only
    // for a text short enough to be scrolled like this.
    if (input.enabled && input.selectionEmpty &&
        input.textLength < TypewriterScrolling::maximumLength)
        input.caretTop = caretLineDocumentTop();
    input.viewportHeight = viewport()->height();
    // The view scrolls by lines: the caret's line goes to the middle.
    if (TypewriterScrolling::adjustedTop(input, typeWriterInteger_))
        centerCursor();
}

qreal EditorView::caretLineDocumentTop()
{
    const QTextBlock caretBlock = textCursor().block();
    qreal top = document()->documentMargin();
    for (QTextBlock block = document()->begin(); block.isValid() && block != caretBlock;
         block = block.next())
        top += blockBoundingRect(block).height();
    const QRectF block = blockBoundingGeometry(caretBlock).translated(contentOffset());
    return top + cursorRect().top() - block.top();
}

// ---------------------------------------------------------------- set-up

void EditorView::setTextViewLayout()
{
    const EditorAppearance settings = appearance();
    const QuoteStylePairs::Pair quotes = settings.quotes();
    openTag_ = quotes.openTag;
    closeTag_ = quotes.closeTag;

    const QFont font = settings.font();
    setFont(font);
    document()->setDefaultFont(font);
    setTextviewFontColor();

    // Every block has the format already when it has not changed; merging it again
    // would lay out a long note anew.
    const QTextBlockFormat paragraph = settings.paragraphFormat();
    if (paragraph != paragraphFormat_) {
        paragraphFormat_ = paragraph;
        applyParagraphFormatToAll();
    }

    setTextviewSelectedColor();
    setupIBeam();

    // One ruler for the view's life, brought up to date at every layout.
    if (!lineNumberView_ && hasLineNumberRuler()) {
        lineNumberView_ = new MarkerLineNumberView(this);
        connect(lineNumberView_, &MarkerLineNumberView::ruleThicknessChanged, this,
                &EditorView::updateViewportMargins);
    }
    if (lineNumberView_)
        lineNumberView_->setupForEditorLayout();
    updateViewportMargins();

    setTextFieldPadding();
    setupTypography();
}

void EditorView::applyParagraphFormatToAll()
{
    const bool wasEditing = editing_;
    editing_ = true;
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(paragraphFormat_);
    editing_ = wasEditing;
}

void EditorView::setTextviewFontColor()
{
    const QColor colour = appearance().textColour(QApplication::palette().color(QPalette::Text));
    QPalette p = palette();
    p.setColor(QPalette::Active, QPalette::Text, colour);
    p.setColor(QPalette::Inactive, QPalette::Text, colour);
    setPalette(p);
}

void EditorView::setTextviewSelectedColor()
{
    const EditorAppearance settings = appearance();
    const QColor background =
        settings.selectionBackground(QApplication::palette().color(QPalette::Highlight));
    const QColor text =
        settings.selectionText(QApplication::palette().color(QPalette::HighlightedText));
    QPalette p = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Highlight, background);
        p.setColor(group, QPalette::HighlightedText, text);
    }
    setPalette(p);
}

void EditorView::setTextviewBackgroundColor()
{
    const QColor colour = appearance().background(QApplication::palette().color(QPalette::Base));
    QPalette p = palette();
    p.setColor(QPalette::Base, colour);
    setPalette(p);
    // A repaint is all this toolkit needs; no window nudge.
    viewport()->update();
}

void EditorView::setTextFieldPadding()
{
    const EditorAppearance::Padding padding = appearance().padding();
    QTextFrameFormat format = document()->rootFrame()->frameFormat();
    const QTextFrameFormat former = format;
    format.setLeftMargin(documentMargin + padding.leftRight);
    format.setRightMargin(documentMargin + padding.leftRight);
    format.setTopMargin(documentMargin + padding.topBottom);
    format.setBottomMargin(documentMargin + padding.topBottom);
    if (format == former)
        return; // the same again would lay out the whole text anew
    const bool wasEditing = editing_;
    editing_ = true;
    document()->rootFrame()->setFrameFormat(format);
    editing_ = wasEditing;
}

void EditorView::setupTypography()
{
    if (blockMe_) {
        blockMe_ = false;
        return;
    }
    const EditorAppearance settings = appearance();
    alphanumericList_AutoContinue_ = settings.alphanumericListsAutoContinue();
    options_ = settings.typingOptions();
    applyTypingOptions();
}

void EditorView::applyTypingOptions()
{
    // Spell checking is the highlighter; autocorrection, smart quotes and dashes act
    // as keys are typed, smart copy/paste on paste, drop and cut. The other options
    // have no counterpart here and are kept so that the settings and the menus agree.
    highlighter_->setEnabled(options_.checkSpelling && !placeholderShown_);
}

void EditorView::setupNewTypoPrefForKey(const QString &key)
{
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setBool(!defaults.boolForKey(key), key);
    blockMe_ = true;
    EditorSettings::shared().announce(EditorSettings::Change::Typography);
}

void EditorView::toggle(const char *key, bool TypingOptions::*option)
{
    setupNewTypoPrefForKey(settingKey(key));
    // The refresh that the announcement would have made here was skipped: toggle
    // this view's own option, as the toolkit's toggle does.
    options_.*option = !(options_.*option);
    applyTypingOptions();
}

void EditorView::toggleContinuousSpellChecking()
{
    toggle(K::TextViewCheckSpelling, &TypingOptions::checkSpelling);
}
void EditorView::toggleGrammarChecking()
{
    toggle(K::TextViewCheckGrammar, &TypingOptions::checkGrammar);
}
void EditorView::toggleAutomaticSpellingCorrection()
{
    toggle(K::TextViewAutocorrectSpelling, &TypingOptions::autocorrect);
}
void EditorView::toggleAutomaticDataDetection()
{
    toggle(K::TextViewDataDetection, &TypingOptions::dataDetection);
}
void EditorView::toggleSmartInsertDelete()
{
    toggle(K::Typo_Smart_CopyPaste, &TypingOptions::smartInsertDelete);
}
void EditorView::toggleAutomaticQuoteSubstitution()
{
    toggle(K::TextViewQuoteSubstitution, &TypingOptions::smartQuotes);
}
void EditorView::toggleAutomaticDashSubstitution()
{
    toggle(K::TextViewDashSubstitution, &TypingOptions::smartDashes);
}
void EditorView::toggleAutomaticLinkDetection()
{
    toggle(K::TextViewLinkDetection, &TypingOptions::linkDetection);
}
void EditorView::toggleAutomaticTextReplacement()
{
    toggle(K::TextViewPerformTextReplacement, &TypingOptions::textReplacement);
}

// ---------------------------------------------------------------- caret and pointer

void EditorView::cursorSetup()
{
    updateCaretArea();
    const EditorAppearance settings = appearance();
    caret_ = settings.caret();
    caretColour_ = settings.caretColour(QApplication::palette().color(QPalette::Text));
    updateCaretArea();
}

QRect EditorView::caretRect() const
{
    const QRect line = cursorRect();
    const qreal width = EditorDefaults::pixelsForPoints(caret_.width);
    const qreal height = EditorDefaults::pixelsForPoints(caret_.height);
    const qreal lift = EditorDefaults::pixelsForPoints(caret_.heightOffset);
    return QRectF(line.left(), line.top() - lift, width, height).toAlignedRect();
}

void EditorView::updateCaretArea()
{
    // Wide enough that a grown caret never leaves a trace.
    viewport()->update(caretRect().adjusted(-2, -2, 2, 2));
}

void EditorView::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    if (!caretOn_ || !hasFocus() || isReadOnly() || textCursor().hasSelection())
        return;
    QPainter painter(viewport());
    painter.fillRect(caretRect(), caretColour_);
}

void EditorView::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    caretOn_ = true;
    caretBlink_.start();
    updateCaretArea();
}

void EditorView::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    caretBlink_.stop();
    updateCaretArea();
}

void EditorView::setupIBeam()
{
    const std::optional<QColor> tint =
        appearance().iBeamColour(QApplication::palette().color(QPalette::Text));
    customIBeam_ = tint.has_value();
    if (tint)
        iBeamColor_ = EditorAppearance::iBeamCursor(*tint);
    viewport()->setCursor(tint ? iBeamColor_ : QCursor(Qt::IBeamCursor));
}

void EditorView::mouseMoveEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseMoveEvent(event);
    if (customIBeam_)
        viewport()->setCursor(iBeamColor_);
}

// ---------------------------------------------------------------- find, menu, dimming

void EditorView::performFindPanelAction()
{
    const EditRange selection = selectedRange();
    if (selection.length > 0 && selection.length < 200)
        findBar_->setSearchText(string().mid(selection.location, selection.length));
    findBar_->open();
    layoutFindBar();
}

void EditorView::performFindNext()
{
    findBar_->findNext(false);
}

void EditorView::performFindPrevious()
{
    findBar_->findNext(true);
}

void EditorView::copyTextAsFormattedHTML(QObject *)
{
    const EditRange selection = selectedRange();
    const QString source =
        selection.length > 0 ? string().mid(selection.location, selection.length) : string();
    formattedHtmlCopies_.run(
        [source, language = MarkupLanguages::selectedMarkupLanguageID()](
            const BackgroundWork::CancelFlag &cancel) {
            const ConversionDriver::CancellationScope scope(cancel);
            std::pair<QString, QString> copy;
            copy.first = ConversionDriver::transformString(source, language, false, &copy.second);
            return copy;
        },
        [this](const std::pair<QString, QString> &copy) {
            const auto &[html, failure] = copy;
            // The message of a failed conversion is no HTML: it is said, and the
            // pasteboard keeps what it held.
            if (!failure.isEmpty()) {
                const auto text = [](const char *key) {
                    return StringsTable::text(QStringLiteral("Localizable"), QLatin1String(key));
                };
                AlertHelper::criticalWithTitle(text("COPY_HTML_FAILED_TITLE"),
                                               text("COPY_HTML_FAILED_MESSAGE").arg(failure));
                return;
            }
            // The HTML source as text, for pasting into another page's source.
            Pasteboard::general().clearContents();
            Pasteboard::general().setText(html);
            Q_EMIT formattedHtmlCopied();
        });
}

void EditorView::layoutFindBar()
{
    const int height = findBar_->sizeHint().height();
    findBar_->setGeometry(frameWidth(), frameWidth(), width() - 2 * frameWidth(), height);
    updateViewportMargins();
}

void EditorView::updateViewportMargins()
{
    const int left = lineNumberView_ && !lineNumberView_->isHidden() ? lineNumberView_->width() : 0;
    const int top = findBar_->isHidden() ? 0 : findBar_->sizeHint().height();
    setViewportMargins(left, top, 0, 0);
}

void EditorView::updateCheckedSpellingRange()
{
    if (!highlighter_->isEnabled())
        return;
    const int first = cursorForPosition(QPoint(0, 0)).block().blockNumber();
    const int last =
        cursorForPosition(QPoint(viewport()->width(), viewport()->height())).block().blockNumber();
    // A screenful above and below, so that a short scroll finds the marks made.
    const int margin = std::max(20, last - first + 1);
    highlighter_->setCheckedBlockRange(first - margin, last + margin);
}

void EditorView::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    spellingRangeTimer_.start();
    if (findBar_->isVisible())
        layoutFindBar();
}

QMenu *EditorView::createContextMenu()
{
    auto *menu = new QMenu(this);
    const auto add = [&](const char *key, auto slot, bool enabled) {
        QAction *item = menu->addAction(
            StringsTable::text(QStringLiteral("MainMenu"), QString::fromLatin1(key)), this, slot);
        item->setEnabled(enabled);
    };
    const bool selection = textCursor().hasSelection();
    add("MENU_EDIT_UNDO", &EditorView::undo, undoManager_.canUndo());
    add("MENU_EDIT_REDO", &EditorView::redo, undoManager_.canRedo());
    menu->addSeparator();
    add("MENU_EDIT_CUT", &EditorView::cut, selection && !isReadOnly());
    add("MENU_EDIT_COPY", &EditorView::copy, selection);
    add("MENU_EDIT_PASTE", &EditorView::paste, !isReadOnly());
    menu->addSeparator();
    add("MENU_EDIT_SELECT_ALL", &QPlainTextEdit::selectAll, true);
    return menu;
}

void EditorView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu();
    if (options_.checkSpelling && !placeholderShown_) {
        const QTextCursor at = event->reason() == QContextMenuEvent::Mouse
                                   ? cursorForPosition(event->pos())
                                   : textCursor();
        SpellingContextMenu::addItems(menu, *this, SpellChecker::shared(), at.position());
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void EditorView::recheckSpelling()
{
    // A kept document's marks are brought up to date once it is shown again.
    if (kept_)
        kept_->wordsChanged = true;
    refreshSpellingMarks();
}

void EditorView::refreshSpellingMarks()
{
    if (!highlighter_->isEnabled())
        return;
    highlighter_->setEnabled(false);
    highlighter_->setEnabled(true);
}

void EditorView::textWillChange(EditRange, const QString &) {}

void EditorView::caretMovedByKey(const QKeyEvent *) {}

void EditorView::LTResultsRefreshed()
{
    ltResultsNeedRefresh_ = true;
}

// ---------------------------------------------------------------- text commands

void EditorView::beep()
{
    ++beeps_;
    QApplication::beep();
}

void EditorView::applyTextCommand(const TextCommandResult &result)
{
    switch (result.outcome) {
    case TextCommandResult::Outcome::Nothing:
        return;
    case TextCommandResult::Outcome::Beep:
        beep();
        return;
    case TextCommandResult::Outcome::MoveCaret:
        setSelectedRange(result.selection);
        ensureCursorVisible();
        return;
    case TextCommandResult::Outcome::Edit:
        break;
    }
    if (isReadOnly()) {
        beep();
        return;
    }
    replacer_->breakTypingCoalescing();
    const EditRange inserted{result.range.location, result.replacement.size()};
    const QString former = string().mid(result.range.location, result.range.length);
    const std::optional<EditRange> reselect = result.undoSelection;
    undoManager_.registerUndo([this, inserted, former, reselect] {
        if (reselect)
            undoCustomInsertionInRange(inserted, former, *reselect);
        else
            undoCustomInsertionInRange(inserted, former);
    });
    if (!undoManager_.isUndoing() && result.undoKey)
        undoManager_.setActionName(undoText(result.undoKey));
    else if (!undoManager_.isUndoing() && result.undoName)
        undoManager_.setActionName(QString::fromLatin1(result.undoName));
    replaceCharacters(result.range, result.replacement);
    setSelectedRange(result.selection);
    ensureCursorVisible();
    scheduleTextChangedNotice();
}

void EditorView::performTransformTextToTag(EditRange range, const QString &withString)
{
    replacer_->breakTypingCoalescing();
    const QString former = string().mid(range.location, range.length);
    const EditRange inserted{range.location, withString.size()};
    undoManager_.registerUndo(
        [this, inserted, former] { performTransformTextToTag(inserted, former); });
    // The step that puts the tags back carries the other name.
    undoManager_.setActionName(undoText(
        undoManager_.isUndoing() ? "UNDO_RETRANSFORM_INTO_TAG" : "UNDO_REMOVE_TAG_TRANSFORMATION"));
    replaceCharacters(range, withString);
    scheduleTextChangedNotice();
}

// ---------------------------------------------------------------- markup commands

QString EditorView::currentMarkupLanguageID() const
{
    // A stored choice outside the list cannot have come from the menu: Markdown then.
    return availableMarkupLanguages().value(selectedMarkupLanguage(), QStringLiteral("markdown"));
}

std::optional<QString> EditorView::markupTemplateForType(const QString &type) const
{
    return MarkupCommands::markupTemplateForType(currentMarkupLanguageID(), type);
}

void EditorView::performMarkupInsertion(const QString &markupTemplate)
{
    applyTextCommand(
        MarkupCommands::performMarkupInsertion(string(), selectedRange(), markupTemplate));
}

void EditorView::transformBlockWithTemplate(const QString &prefix)
{
    applyTextCommand(MarkupCommands::transformBlockWithTemplate(string(), selectedRange(), prefix));
}

void EditorView::transformBlockWithNumbers()
{
    applyTextCommand(MarkupCommands::transformBlockWithNumbers(string(), selectedRange()));
}

void EditorView::transformBlockToHTMLListWithTemplate(const QString &tagName)
{
    applyTextCommand(
        MarkupCommands::transformBlockToHTMLListWithTemplate(string(), selectedRange(), tagName));
}

void EditorView::transformBlockToBBCODEListWithTemplate(const QString &tagName)
{
    applyTextCommand(
        MarkupCommands::transformBlockToBBCODEListWithTemplate(string(), selectedRange(), tagName));
}

void EditorView::findMarkersMethod(int direction)
{
    const std::optional<EditRange> marker = TextMarkers::findMarkersInString(
        string(), selectedRange(), TextMarkers::Direction(direction));
    if (!marker) {
        beep();
        return;
    }
    replacer_->breakTypingCoalescing();
    setSelectedRange(*marker);
    ensureCursorVisible();
}

CriticMarkupPopover *EditorView::criticMarkupPopover() const
{
    return criticPopover_;
}
