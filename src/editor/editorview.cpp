#include "editor/editorview.h"

#include "editor/criticmarkuppopover.h"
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
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/window/pasteboard.h"
#include "shared/window/alerthelper.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <utility>

namespace K = EditorSettingKeys;

namespace {
constexpr int documentMargin = 4;
const QString noticeKey = QStringLiteral("postTextChangedNotice");

QString undoText(const char *key)
{
    return StringsTable::text(QStringLiteral("Localizable"), QString::fromLatin1(key));
}

} // namespace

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
}

void EditorView::followDocument(QTextDocument *text, SpellingHighlighter *highlighter)
{
    // The marks of the spelling live in the document's layout: a new document
    // comes with a highlighter of its own (the former one goes with its document).
    highlighter_ =
        highlighter ? highlighter : new SpellingHighlighter(text, SpellChecker::shared());
    for (const QMetaObject::Connection &follower : documentFollowers_)
        disconnect(follower);
    documentFollowers_ = {connect(text, &QTextDocument::contentsChange, this,
                                  [this](int position, int removed, int added) {
                                      documentContentsChanged(position, removed, added);
                                  }),
                          connect(text, &QTextDocument::contentsChange, this,
                                  [this](int position, int removed, int added) {
                                      pairs_.contentsChanged(position, removed, added);
                                  })};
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
    longText_->finishEditInPieces();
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
    longText_->finishEditInPieces();
    const qsizetype size = document()->characterCount() - 1;
    const qsizetype location = std::clamp<qsizetype>(range.location, 0, size);
    const qsizetype end = std::clamp<qsizetype>(range.end(), location, size);
    if (longText_->swapWholeText(location, end, replacement))
        return;
    if (longText_->editInPieces(location, end, replacement))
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

void EditorView::rewriteCharacters(const TextRewrite &rewrite)
{
    longText_->rewrite(rewrite);
}

EditRange EditorView::selectedRange() const
{
    longText_->finishEditInPieces();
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

void EditorView::markParagraphSeparators(QTextDocument *document, const QString &text)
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

bool EditorView::readsBackAsItWentIn(const QString &lines, const QTextDocument *document)
{
    return !lines.contains(QChar(0xFDD0)) && !lines.contains(QChar(0xFDD1)) &&
           lines.size() == document->characterCount() - 1;
}

void EditorView::setString(const QString &text)
{
    longText_->dropOpening();
    showText(text);
}

void EditorView::showText(const QString &text)
{
    longText_->finishEditInPieces();
    longText_->releaseKeptText();
    editing_ = true;
    QString lines = text;
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // A long text is not cleared in place, which frees all of it at once: a new
    // document takes its place, and it goes a slice at a time.
    const bool replaced = document()->characterCount() > DocumentRelease::slice;
    if (replaced) {
        longText_->installDocument(longText_->newDocumentLikeShown());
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
    longText_->dropSpare();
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
    longText_->dropOpening();
    noteStyle_ = LineEndings::detect(text);
    noteOriginal_ = text;
    showText(LineEndings::toLineFeeds(text));
    noteRevision_ = document()->revision();
}

void EditorView::awaitNoteText()
{
    longText_->awaitText();
}

bool EditorView::holdsWaitingKeys() const
{
    return longText_->holdsWaitingKeys();
}

void EditorView::openNoteText(const QString &text, qsizetype caret, std::function<void()> ready)
{
    longText_->openText(text, caret, std::move(ready), false);
}

void EditorView::openAwaitedNoteText(const QString &text, qsizetype caret,
                                     std::function<void()> ready)
{
    longText_->openText(text, caret, std::move(ready), true);
}

void EditorView::finishOpening()
{
    longText_->finishOpening();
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
    longText_->finishEditInPieces();
    // Until the whole text is in, nothing can have been edited: the note is as it came.
    if (longText_->isOpening())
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
        if (longText_->isOpening())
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
        if (longText_->isEditGoingIn()) {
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
    if (longText_->textCopyWaitsForResult())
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
    longText_->ownTextCopy();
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
    // While a long note is being put in, the keys that wait for the whole text.
    if (longText_->holdKey(event))
        return true;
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
    if (!editing_)
        longText_->caretMovedByUser();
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
    longText_->wordsChanged();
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
