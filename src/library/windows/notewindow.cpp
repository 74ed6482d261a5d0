#include "library/windows/notewindow.h"

#include "editor/backgrounddocument.h"
#include "editor/changedspan.h"
#include "editor/documentrelease.h"
#include "editor/documenttext.h"
#include "editor/editorappearance.h"
#include "editor/editordocumentlayout.h"
#include "editor/editorsettingkeys.h"
#include "editor/editorsettings.h"
#include "editor/heldkeys.h"
#include "editor/lineendings.h"
#include "editor/spellchecker.h"
#include "editor/spellinghighlighter.h"
#include "library/notefile/notefile.h"
#include "library/notes/notesession.h"
#include "library/notes/opennotes.h"
#include "platform/backgroundwork.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/window/closekeys.h"
#include "platform/window/windowgeometry.h"
#include "shared/window/alerthelper.h"
#include "shared/window/questionbar.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTextCursor>
#include <QTextDocument>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

QString text(const char *key)
{
    return StringsTable::text(QStringLiteral("Localizable"), QLatin1String(key));
}

QMutex hooksMutex;
std::function<void()> beforeLoadHook;

void runHook(const std::function<void()> &hook)
{
    std::function<void()> copy;
    {
        const QMutexLocker lock(&hooksMutex);
        copy = hook;
    }
    if (copy)
        copy();
}

// The notebook folder and the name of the note whose text is in `path`: a package's
// text file stands for the package.
std::pair<QString, QString> folderAndName(const QString &path)
{
    const QFileInfo info(path);
    const QFileInfo folder(info.absolutePath());
    if (folder.fileName().endsWith(QLatin1Char('.') + QLatin1String(TextbundleExtension)))
        return {folder.absolutePath() + QLatin1Char('/'), folder.fileName()};
    return {info.absolutePath() + QLatin1Char('/'), info.fileName()};
}

} // namespace

void NoteWindow::setBeforeBackgroundLoadForTesting(std::function<void()> hook)
{
    const QMutexLocker lock(&hooksMutex);
    beforeLoadHook = std::move(hook);
}

// A long note's text put into a document of its own away from the window's thread.
struct NoteWindow::BackgroundLoad
{
    BackgroundWork::CancelFlag cancel;
    QString text; // as read, with the file's line ends
    DocumentRelease::Built document;
    QString viewText; // the document's text, position for position
};

NoteWindow::NoteWindow(UserDefaults &defaults, QWidget *parent)
    : QWidget(parent, Qt::Window), defaults_(defaults)
{
    setObjectName(QStringLiteral("NoteWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    textView_ = new QPlainTextEdit(this);
    textView_->setObjectName(QStringLiteral("theTextview"));
    textView_->setFrameShape(QFrame::NoFrame);
    textView_->setReadOnly(true);
    // The note in the editor's letters, at the editor's size, as they change.
    textView_->setFont(EditorAppearance(defaults_).font());
    connect(&EditorSettings::shared(), &EditorSettings::layoutChanged, this,
            [this] { textView_->setFont(EditorAppearance(defaults_).font()); });
    bar_ = new QuestionBar(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar_);
    layout->addWidget(textView_);
    highlighter_ = new SpellingHighlighter(textView_->document(), SpellChecker::shared());
    viewText_ = new DocumentText(this);
    viewText_->follow(textView_->document());
    // Placed like every other window: where it was left, else centred on the window it
    // was opened from, and always on a screen.
    WindowGeometry::manage(this, QStringLiteral("NoteWindow"), QSize(560, 620), nullptr, defaults_);
    CloseKeys::install(this, CloseKeys::Kind::Panel);

    connect(bar_, &QuestionBar::answered, this, [this](int index) {
        if (gone_) {
            close();
            return;
        }
        if (owner_)
            owner_->answerQuestion(index);
    });
    connect(textView_, &QPlainTextEdit::textChanged, this, &NoteWindow::textEdited);
    textView_->installEventFilter(this);
    // Installed last, so it sees the keys first: nothing typed while the note is on
    // its way is lost, or typed into less than the whole note.
    heldKeys_ = new HeldKeys(textView_);
    heldKeys_->setHolding(true);
}

// A running write of the owner is waited for by the owner: the file is never left
// half replaced. A running load stops at its next piece.
NoteWindow::~NoteWindow()
{
    if (loadCancel_)
        loadCancel_->store(true);
    if (owner_) {
        owner_->detachView(*this);
        owner_.reset();
    }
    // A long text goes a slice at a time after the window, with the view that
    // shows it (the view goes once the text is gone: a plain-text view's layout
    // keeps a pointer to the view that laid it out, which must outlive it).
    QTextDocument *text = textView_->document();
    if (text->characterCount() <= DocumentRelease::slice)
        return;
    viewText_->follow(nullptr);
    textView_->disconnect(this);
    textView_->hide();
    textView_->setAttribute(Qt::WA_DontShowOnScreen);
    textView_->setParent(nullptr);
    text->setParent(textView_);
    connect(text, &QObject::destroyed, textView_, &QObject::deleteLater);
    DocumentRelease::letGoOf(text);
}

bool NoteWindow::load(const QString &path)
{
    if (owner_)
        return false;
    path_ = path;
    setWindowTitle(titleForPath(path));
    const auto [folder, name] = folderAndName(path_);
    OpenNotes::Settings settings;
    settings.backgroundReadSize = backgroundSize_;
    settings.backgroundWriteSize = backgroundSize_;
    OpenNotes::Attached attached = OpenNotes::shared().attach(
        defaults_, folder, name, *this, NoteSession::ViewRole::OwnWindow, settings);
    if (!attached.owner)
        return false;
    owner_ = std::move(attached.owner);
    if (attached.loaded.reading)
        return true; // noteRead() brings the text; the keys wait for it
    if (!attached.loaded.error.isEmpty()) {
        tellCannotRead(attached.loaded.error);
        leaveOwner();
        return false;
    }
    showNote(attached.loaded);
    return true;
}

void NoteWindow::showNote(const LoadedNote &loaded)
{
    readOnly_ = !loaded.editable;
    caretAfterLoad_ = loaded.caret;
    lineEnds_ = LineEndings::detect(loaded.text);
    if (loaded.text.size() >= backgroundSize_) {
        // Filling the view would hold the window a second per 10 MB.
        startBackgroundLoad(loaded.text);
        return;
    }
    loading_ = true;
    textView_->setPlainText(loaded.text);
    loading_ = false;
    placeCaret(loaded.caret);
    recheckSpelling();
    if (owner_)
        owner_->viewIsWhole(*this);
}

void NoteWindow::noteRead(const LoadedNote &loaded)
{
    if (!loaded.error.isEmpty()) {
        // Gone or changed into something else since the window opened: it says so
        // and closes, as an opening that failed at once would have.
        tellCannotRead(loaded.error);
        leaveOwner();
        close();
        return;
    }
    showNote(loaded);
}

void NoteWindow::tellCannotRead(const QString &error)
{
    AlertHelper::criticalWithTitle(
        text("MINI_EDITOR_CANNOT_READ_TITLE"),
        text("MINI_EDITOR_CANNOT_READ_MESSAGE").arg(QFileInfo(path_).fileName(), error));
}

void NoteWindow::leaveOwner()
{
    if (!owner_)
        return;
    const std::shared_ptr<NoteSession> owner = std::move(owner_);
    lastDiskText_ = owner->diskText();
    lastEncoding_ = owner->encoding();
    owner->detachView(*this);
}

QTextDocument *NoteWindow::noteDocument() const
{
    return textView_->document();
}

LineEndings::Text NoteWindow::noteTextParts() const
{
    LineEndings::Text parts;
    parts.lineFeeds = viewText();
    parts.style = lineEnds_;
    return parts;
}

void NoteWindow::standingChanged(Standing standing)
{
    standing_ = standing;
    if (standing == Standing::Waiting) {
        textView_->setReadOnly(true);
        heldKeys_->setHolding(true);
        return;
    }
    // Leading, the view keeps the note's history of edits; following, the leading
    // view's history takes back every view's edits (the view's own would hold them
    // all as its own, and take them back in its own order).
    textView_->document()->setUndoRedoEnabled(standing == Standing::Leading);
    textView_->setReadOnly(readOnly_ || gone_);
    heldKeys_->setHolding(false);
}

bool NoteWindow::holdsKeys() const
{
    return heldKeys_->holdsKeys();
}

void NoteWindow::finishLoading()
{
    if (owner_ && owner_->isReading())
        owner_->finishReadingWhileDrawing();
    if (loads_.isRunning())
        loads_.settleWhileDrawing();
}

void NoteWindow::bringInWaitingInput()
{
    // The keys typed while the note was on its way go into it before anything writes
    // it or leaves it.
    if (standing_ == Standing::Waiting && heldKeys_->holdsKeys())
        finishLoading();
}

void NoteWindow::undoEdit()
{
    textView_->undo();
}

void NoteWindow::redoEdit()
{
    textView_->redo();
}

void NoteWindow::questionRaised(const QuestionBar::Question &question)
{
    bar_->ask(question);
}

void NoteWindow::questionSettled()
{
    if (!gone_)
        bar_->dismiss();
}

void NoteWindow::noteMoved()
{
    if (!owner_)
        return;
    path_ = owner_->textFilePath();
    setWindowTitle(titleForPath(path_));
}

void NoteWindow::noteGone(const QString &why)
{
    gone_ = true;
    readOnly_ = true;
    textView_->setReadOnly(true);
    heldKeys_->setHolding(false);
    if (why.isEmpty()) {
        // Let go of by the user, after another program deleted it: what the user let
        // go of is gone from every view of it.
        QTimer::singleShot(0, this, [this] { close(); });
        return;
    }
    // Shown as it was, never written again: the bar says where it went.
    QuestionBar::Question gone;
    gone.title = text("MINI_EDITOR_NOTE_GONE_TITLE");
    gone.message = why;
    gone.buttons = {text("MINI_EDITOR_NOTE_GONE_CLOSE")};
    gone.suggested = 0;
    bar_->ask(gone);
}

void NoteWindow::textEdited()
{
    // A following view's edit reaches the note through the leading view's document.
    if (loading_ || standing_ != Standing::Leading || readOnly_ || gone_ || !owner_)
        return;
    owner_->textHasChangedAndShouldBeSaved();
}

bool NoteWindow::savePending() const
{
    return owner_ && owner_->savePending();
}

bool NoteWindow::isCheckingDisk() const
{
    return owner_ && owner_->isCheckingDisk();
}

bool NoteWindow::isLoading() const
{
    return loads_.isRunning() || (owner_ && owner_->isReading());
}

void NoteWindow::placeCaret(int position)
{
    QTextCursor caret = textView_->textCursor();
    caret.setPosition(qBound(0, position, textView_->document()->characterCount() - 1));
    textView_->setTextCursor(caret);
    textView_->ensureCursorVisible();
}

void NoteWindow::cancelLoad()
{
    if (!loads_.isRunning())
        return;
    loadCancel_->store(true);
    loads_.settle();
}

QString NoteWindow::titleForPath(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = info.dir().dirName();
    // A package's text file is always named "text": the package names the note.
    const bool inPackage = folder.endsWith(QLatin1Char('.') + QLatin1String(TextbundleExtension));
    return text("MINI_EDITOR_WINDOW_TITLE").arg(inPackage ? folder : info.fileName());
}

void NoteWindow::startBackgroundLoad(const QString &text)
{
    auto load = std::make_shared<BackgroundLoad>();
    load->text = text;
    load->cancel = loadCancel_ = BackgroundWork::newCancelFlag();
    // Made here, empty, set up as the view's own document is; the pool fills it.
    const QTextDocument *shown = textView_->document();
    QTextDocument *document = BackgroundDocument::make();
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(shown->defaultFont());
    document->setDefaultTextOption(shown->defaultTextOption());
    document->setDocumentMargin(shown->documentMargin());
    // Its layout lays a block out when the block is first shown, at the view's
    // width, which it asks the view for (once the text is in: nothing is laid out
    // in the background). A plain-text layout is laid out anew, every block of it,
    // by the first view that takes it over, and at each change of the view's
    // width: that holds the window a frame per 5 MB. The layout is first taken by
    // a view of its own, as wide as no window is, which the view that shows the
    // text then has no reason to lay out again.
    document->setDocumentLayout(new EditorDocumentLayout(document, {}));
    if (!layoutKeeper_) {
        // The view's child: the view outlives a long text it let go of (see the
        // destructor), and the layout keeps a pointer to this one.
        layoutKeeper_ = new QPlainTextEdit(textView_);
        layoutKeeper_->setAttribute(Qt::WA_DontShowOnScreen);
        layoutKeeper_->hide();
    }
    layoutKeeper_->viewport()->resize(1000000, 16);
    layoutKeeper_->setWordWrapMode(textView_->wordWrapMode());
    layoutKeeper_->setDocument(document);
    layoutKeeper_->setDocument(nullptr);
    load->document.reset(document);
    // Nothing shows and nothing is typed until the text is in.
    loading_ = true;
    textView_->setPlainText(QString());
    loading_ = false;
    textView_->setReadOnly(true);
    loads_.start(
        this,
        [load] {
            // Leaves its place in the pool to the pieces of a paint while it runs.
            QThreadPool::globalInstance()->releaseThread();
            const auto giveBack =
                qScopeGuard([] { QThreadPool::globalInstance()->reserveThread(); });
            runHook(beforeLoadHook);
            if (load->cancel->load())
                return load;
            const QString lines = LineEndings::toLineFeeds(std::exchange(load->text, {}));
            QTextDocument *document = load->document.get();
            QTextCursor cursor(document);
            if (!BackgroundDocument::fill(cursor, lines, *load->cancel))
                return load;
            cursor = QTextCursor();
            BackgroundDocument::makeBlockLayouts(document);
            // What the view will give back, read here once.
            load->viewText = ChangedSpan::textOf(document);
            load->viewText.reserve(load->viewText.size() +
                                   std::max<qsizetype>(4096, load->viewText.size() / 64));
            return load;
        },
        [this](const std::shared_ptr<BackgroundLoad> &load, bool) { takeOverLoad(*load); });
}

void NoteWindow::takeOverLoad(const BackgroundLoad &load)
{
    if (load.cancel->load())
        return;
    QTextDocument *document = const_cast<BackgroundLoad &>(load).document.release();
    document->setParent(this);
    document->setUndoRedoEnabled(true);
    // The view's first document goes with the view's setDocument(); one of ours,
    // made by an earlier load, goes here.
    const QPointer<QTextDocument> former = textView_->document();
    loading_ = true;
    delete highlighter_;
    static_cast<EditorDocumentLayout *>(document->documentLayout())
        ->setWrapWidthSource([view = QPointer<QPlainTextEdit>(textView_)] {
            return view && view->lineWrapMode() == QPlainTextEdit::WidgetWidth
                       ? qreal(view->viewport()->width())
                       : 0;
        });
    textView_->setDocument(document);
    highlighter_ = new SpellingHighlighter(document, SpellChecker::shared());
    viewText_->follow(document, &load.viewText);
    loading_ = false;
    if (former && former->parent() == this)
        delete former.data();
    placeCaret(caretAfterLoad_);
    recheckSpelling();
    // The whole note is in: the window joins the note's other views.
    if (owner_)
        owner_->viewIsWhole(*this);
}

QString NoteWindow::viewText() const
{
    return viewText_->text();
}

QString NoteWindow::fileText() const
{
    // Position for position what the view holds (a no-break space or a line
    // separator as it is, where the view's plain text would give a space or a line
    // feed), with the note's own line ends put back: an untouched note is the
    // file's text again, and an edited one keeps everything it did not change.
    return LineEndings::fromLineFeeds(viewText(), lineEnds_);
}

QString NoteWindow::loadedText() const
{
    return owner_ ? owner_->diskText() : lastDiskText_;
}

QByteArray NoteWindow::encoding() const
{
    return owner_ ? owner_->encoding() : lastEncoding_;
}

bool NoteWindow::isEdited() const
{
    if (readOnly_ || gone_ || !owner_)
        return false;
    return owner_->hasEdits() || owner_->savePending();
}

void NoteWindow::recheckSpelling()
{
    highlighter_->setEnabled(
        defaults_.boolForKey(QLatin1String(EditorSettingKeys::TextViewCheckSpelling)));
}

bool NoteWindow::saveChanges(bool mayAsk)
{
    if (!owner_ || gone_)
        return true;
    // The keys held for a note still on its way are the note's.
    bringInWaitingInput();
    return owner_->flush(mayAsk);
}

void NoteWindow::checkForOutsideChange()
{
    if (!owner_ || gone_ || !owner_->hasNote())
        return;
    if (owner_->isWriting()) {
        // A write is under way, which whoever started it may be waiting for while
        // the window draws: the file is looked at once it is over.
        QTimer::singleShot(20, this, [this] {
            if (!closing_ && isActiveWindow())
                checkForOutsideChange();
        });
        return;
    }
    // A change found reaches every view of the note through the owner.
    owner_->windowDidBecomeMain();
    recheckSpelling();
}

void NoteWindow::textReplacedFromDisk(const QString &text)
{
    replaceTextUndoably(text);
}

void NoteWindow::replaceTextUndoably(const QString &newText)
{
    // Only what differs, as one undo step: what the window showed before comes back
    // with Undo, and the caret and scroll stay with the text around them. The text
    // comes from the file, whose line ends it then keeps; it is no edit.
    lineEnds_ = LineEndings::detect(newText);
    loading_ = true;
    ChangedSpan::replace(textView_->document(), viewText(), LineEndings::toLineFeeds(newText));
    loading_ = false;
    recheckSpelling();
}

QString NoteWindow::notePath() const
{
    // The text file of a package stands for the package.
    const QFileInfo info(path_);
    const QString folder = info.absolutePath();
    if (folder.endsWith(QLatin1Char('.') + QLatin1String(TextbundleExtension)))
        return folder;
    return info.absoluteFilePath();
}

void NoteWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !owner_ || gone_ || !owner_->hasNote())
        return;
    if (isActiveWindow()) {
        // Whatever another view of the note holds back comes here before a key does.
        owner_->gatherViewsEdits();
        checkForOutsideChange();
    } else {
        // Another window takes the keys: what was typed here is written (asked in the
        // bar if it must be), and this window must not hold them up.
        owner_->windowDidResignMain();
    }
}

bool NoteWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != textView_ || standing_ != Standing::Following ||
        (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const bool undo = key->matches(QKeySequence::Undo);
    const bool redo = key->matches(QKeySequence::Redo);
    if (!undo && !redo)
        return QWidget::eventFilter(watched, event);
    // The key is the text's (no shortcut of the window takes it), and the note's one
    // history answers it.
    event->accept();
    if (event->type() == QEvent::ShortcutOverride)
        return true;
    if (owner_ && !readOnly_) {
        if (undo)
            owner_->undoEdit();
        else
            owner_->redoEdit();
    }
    return true;
}

void NoteWindow::closeEvent(QCloseEvent *event)
{
    // Asked to close again while its text is written or a question is open: the
    // close under way decides.
    if (closing_) {
        event->ignore();
        return;
    }
    if (owner_ && owner_->views().size() == 1 && !gone_) {
        // The last view of the note writes what it holds; another one goes on with it.
        closing_ = true;
        owner_->setLeaving(true);
        const bool saved = saveChanges();
        if (owner_)
            owner_->setLeaving(false);
        closing_ = false;
        if (!saved) {
            // The edit would be lost: the window stays, and the user is told why (a
            // failed write was told already).
            if (owner_ && owner_->isAsking())
                owner_->tellAnswerFirst();
            event->ignore();
            return;
        }
    }
    cancelLoad();
    // Nothing of the window is looked at or written any more.
    leaveOwner();
    event->accept();
}
