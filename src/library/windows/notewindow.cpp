#include "library/windows/notewindow.h"

#include "editor/backgrounddocument.h"
#include "editor/changedspan.h"
#include "editor/documentrelease.h"
#include "editor/documenttext.h"
#include "editor/editorappearance.h"
#include "editor/editordocumentlayout.h"
#include "editor/editorsettingkeys.h"
#include "editor/editorsettings.h"
#include "editor/lineendings.h"
#include "editor/spellchecker.h"
#include "editor/spellinghighlighter.h"
#include "library/notefile/notefile.h"
#include "library/notes/notesession.h"
#include "library/notes/textmirror.h"
#include "library/windows/noteowner.h"
#include "platform/backgroundwork.h"
#include "platform/window/closekeys.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/window/windowgeometry.h"
#include "shared/window/alerthelper.h"
#include "shared/window/questionbar.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QPlainTextEdit>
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

    session_ = new NoteSession(defaults_, this);
    NoteSession::Rules rules;
    rules.deletedNoteIsWrittenAnew = true;
    rules.emptyTextIsWritten = true;
    rules.asksAboutLockAndMarkup = false;
    rules.declinedEncodingWaitsForLeaving = true;
    session_->setRules(rules);
    session_->setAsksInWindow(true);
    session_->setBackgroundReadSize(backgroundSize_);
    session_->setBackgroundWriteSize(backgroundSize_);
    session_->setTextSource([this] { return fileText(); },
                            [this] { return caretAfterLoad_; });
    session_->setBackgroundTextSource([this] {
        // Line ends are put back on the background thread.
        LineEndings::Text parts;
        parts.lineFeeds = viewText();
        parts.style = lineEnds_;
        return parts;
    });
    // What is typed while the file is read back after the main window let it go is
    // the note's: before anything writes it or leaves it, the read comes in.
    session_->setWaitingInputSource([this] {
        if (takingBack_)
            session_->finishReadingWhileDrawing();
    });
    connect(session_, &NoteSession::textReplacedFromDisk, this, [this](const QString &text) {
        if (loads_.isRunning()) {
            // Taken while the text read is still being put in: what is put in is this.
            cancelLoad();
            startBackgroundLoad(text);
            return;
        }
        replaceTextUndoably(text);
    });
    connect(session_, &NoteSession::noteRead, this, [this](const NoteSession::Loaded &loaded) {
        if (std::exchange(takingBack_, false))
            takeBackRead(loaded);
        else
            showRead(loaded);
    });
    connect(session_, &NoteSession::questionRaised, bar_, &QuestionBar::ask);
    connect(session_, &NoteSession::questionSettled, bar_, &QuestionBar::dismiss);
    connect(bar_, &QuestionBar::answered, this, [this](int index) {
        if (isAttached()) {
            if (owner_)
                owner_->answer(index);
            return;
        }
        session_->answerQuestion(index);
    });
    connect(textView_, &QPlainTextEdit::textChanged, this, &NoteWindow::textEdited);
    textView_->installEventFilter(this);
}

// A running write of the session is waited for: the file is never left half
// replaced. A running load stops at its next piece.
NoteWindow::~NoteWindow()
{
    if (loadCancel_)
        loadCancel_->store(true);
    // The view goes with the window; its session no longer reads from it.
    session_->setTextSource({}, {});
    session_->setBackgroundTextSource({});
    // A long text goes a slice at a time after the window, with the view that
    // shows it (the view goes once the text is gone: a plain-text view's layout
    // keeps a pointer to the view that laid it out, which must outlive it).
    QTextDocument *text = textView_->document();
    if (text->characterCount() <= DocumentRelease::slice)
        return;
    delete mirror_;
    mirror_ = nullptr;
    viewText_->follow(nullptr);
    textView_->disconnect(this);
    textView_->hide();
    textView_->setAttribute(Qt::WA_DontShowOnScreen);
    textView_->setParent(nullptr);
    text->setParent(textView_);
    connect(text, &QObject::destroyed, textView_, &QObject::deleteLater);
    DocumentRelease::letGoOf(text);
}


bool NoteWindow::savePending() const
{
    return !isAttached() && session_->savePending();
}

bool NoteWindow::isCheckingDisk() const
{
    return session_->isCheckingDisk() || (takingBack_ && session_->isReading());
}

bool NoteWindow::isLoading() const
{
    return loads_.isRunning() || (session_->isReading() && !takingBack_);
}

void NoteWindow::textEdited()
{
    if (loading_ || isAttached() || readOnly_ || !session_->hasNote())
        return;
    session_->textHasChangedAndShouldBeSaved();
}

bool NoteWindow::attach(NoteOwner &owner)
{
    QTextDocument *document = owner.document();
    if (!document)
        return isAttached();
    if (isAttached()) {
        owner_ = &owner;
        if (mirror_ && mirror_->owner() == document)
            return true;
        // The owner's text is in another document now (or in again after a pause):
        // the one followed until now is let go of, and what is typed here must
        // reach the new one.
        delete mirror_;
        mirror_ = nullptr;
        follow(document);
        return true;
    }
    // The owner's text is the note's: a text still being put in is not wanted (it
    // stops at its next piece, and what it made is dropped).
    if (loads_.isRunning()) {
        cancelLoad();
        textView_->setReadOnly(readOnly_);
    }
    // The file being read back after the owner let go of it: not wanted when nothing
    // was typed here since (it is dropped with the note), else what was typed is
    // written first.
    if (takingBack_ && viewText_->changes() == changesAtTakeBack_)
        takingBack_ = false;
    else if (takingBack_)
        session_->flush();
    // An edit the window could not write, or a question open about it, must not be
    // dropped.
    if (session_->isAsking() || isEdited())
        return false;
    // The owner reads, watches and writes the file from now on.
    if (!session_->close())
        return false;
    attached_ = true;
    owner_ = &owner;
    follow(document);
    return true;
}

void NoteWindow::follow(QTextDocument *document)
{
    // The owner keeps the one history of the note's edits: the view's own would
    // hold every view's edits as its own, and take them back in its own order.
    textView_->document()->setUndoRedoEnabled(false);
    mirror_ = new TextMirror(document, textView_->document(), this);
    mirror_->setViewEdited([this] {
        if (owner_)
            owner_->viewEdited();
    });
    mirror_->syncViewFromOwner();
    textView_->setReadOnly(readOnly_);
}

void NoteWindow::suspend()
{
    if (!isAttached())
        return;
    delete mirror_;
    mirror_ = nullptr;
    textView_->setReadOnly(true);
}

void NoteWindow::detach()
{
    if (!isAttached())
        return;
    delete mirror_;
    mirror_ = nullptr;
    attached_ = false;
    owner_ = nullptr;
    textView_->setReadOnly(readOnly_);
    // A history of its own again, from what it shows now.
    textView_->document()->setUndoRedoEnabled(true);
    bar_->dismiss();
    // The owner wrote what it held before letting go: the file is where this
    // window's text stands now.
    openInSession(true);
}

void NoteWindow::moveTo(const QString &path)
{
    path_ = path;
    setWindowTitle(titleForPath(path));
    // A view's file is its owner's; a window that owns it knows it anew under the
    // new name, or it would write the old name back at its next key.
    if (isAttached())
        return;
    session_->close();
    openInSession(true);
}

bool NoteWindow::openInSession(bool takingBack)
{
    const auto [folder, name] = folderAndName(path_);
    if (takingBack) {
        shownAtTakeBack_ = viewText();
        changesAtTakeBack_ = viewText_->changes();
    }
    const NoteSession::Loaded loaded = session_->open(folder, name);
    if (loaded.refused)
        return false;
    if (loaded.reading) {
        // Read in the background. Taking back, the text stays editable as it was
        // let go; what is typed meanwhile is compared with the file once it is in.
        takingBack_ = takingBack;
        if (!takingBack) {
            loading_ = true;
            textView_->setPlainText(QString());
            loading_ = false;
            textView_->setReadOnly(true);
        }
        return true;
    }
    takingBack_ = false;
    if (!loaded.error.isEmpty() && !takingBack) {
        tellCannotRead(loaded.error);
        return false;
    }
    if (takingBack)
        takeBackRead(loaded);
    else
        showRead(loaded);
    return true;
}

void NoteWindow::tellCannotRead(const QString &error)
{
    AlertHelper::criticalWithTitle(text("MINI_EDITOR_CANNOT_READ_TITLE"),
                                   text("MINI_EDITOR_CANNOT_READ_MESSAGE")
                                       .arg(QFileInfo(path_).fileName(), error));
}

void NoteWindow::showRead(const NoteSession::Loaded &loaded)
{
    if (!loaded.error.isEmpty()) {
        // Gone or changed into something else since the window opened: it says so
        // and closes, as an opening that failed at once would have.
        tellCannotRead(loaded.error);
        path_.clear();
        close();
        return;
    }
    readOnly_ = !loaded.editable;
    lineEnds_ = LineEndings::detect(loaded.text);
    caretAfterLoad_ = loaded.caret;
    if (loaded.text.size() >= backgroundSize_) {
        // Filling the view would hold the window a second per 10 MB.
        startBackgroundLoad(loaded.text);
        return;
    }
    loading_ = true;
    textView_->setPlainText(loaded.text);
    loading_ = false;
    textView_->setReadOnly(readOnly_);
    placeCaret(loaded.caret);
    recheckSpelling();
}

void NoteWindow::takeBackRead(const NoteSession::Loaded &loaded)
{
    if (!loaded.editable || !session_->isWritable()) {
        // No longer a text the window can write (made read-only, or no text): shown
        // as the file holds it.
        readOnly_ = true;
        textView_->setReadOnly(true);
        if (loaded.error.isEmpty() && LineEndings::toLineFeeds(loaded.text) != viewText())
            replaceTextUndoably(loaded.text);
        return;
    }
    if (!QFileInfo::exists(path_)) {
        // Gone (renamed, moved or deleted while the main window held it): nothing
        // is written back under the old name unless the user types here again.
        if (viewText_->changes() != changesAtTakeBack_)
            session_->textHasChangedAndShouldBeSaved();
        return;
    }
    caretAfterLoad_ = loaded.caret;
    const QString lines = LineEndings::toLineFeeds(loaded.text);
    const bool untouched = viewText_->changes() == changesAtTakeBack_;
    if (untouched) {
        // The owner never lets go of an edit it could not write: a file that holds
        // other text is newer than what this window showed (one undoable step).
        if (lines != shownAtTakeBack_)
            replaceTextUndoably(lines, LineEndings::detect(loaded.text));
        else
            lineEnds_ = LineEndings::detect(loaded.text);
    } else if (lines == shownAtTakeBack_) {
        // Typed here while the file was read: the edit is written in the usual way.
        lineEnds_ = LineEndings::detect(loaded.text);
        session_->textHasChangedAndShouldBeSaved();
    } else {
        // Typed here while another program changed the file: the user decides.
        session_->editConflictsWithDisk();
    }
    shownAtTakeBack_.clear();
}

bool NoteWindow::load(const QString &path)
{
    cancelLoad();
    if (!session_->close())
        return false;
    path_ = path;
    setWindowTitle(titleForPath(path));
    takingBack_ = false;
    readOnly_ = false;
    textView_->setReadOnly(false);
    return openInSession(false);
}

void NoteWindow::openAsView(const QString &path, NoteOwner &owner)
{
    path_ = path;
    setWindowTitle(titleForPath(path));
    readOnly_ = false;
    attach(owner);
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
    textView_->setReadOnly(readOnly_);
    recheckSpelling();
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
    return session_->diskText();
}

QByteArray NoteWindow::encoding() const
{
    return session_->encoding();
}

bool NoteWindow::isEdited() const
{
    if (readOnly_ || isAttached())
        return false;
    return session_->hasEdits() || session_->savePending();
}

void NoteWindow::recheckSpelling()
{
    highlighter_->setEnabled(
        defaults_.boolForKey(QLatin1String(EditorSettingKeys::TextViewCheckSpelling)));
}

bool NoteWindow::saveChanges(bool mayAsk)
{
    // The main window writes what the two show.
    if (isAttached())
        return true;
    if (readOnly_ || !session_->hasNote())
        return true;
    return session_->flush(mayAsk);
}

void NoteWindow::checkForOutsideChange()
{
    // A view's file is its owner's to watch.
    if (isAttached())
        return;
    if (session_->isWriting()) {
        // A write of its own is under way, which whoever started it may be waiting
        // for while the window draws: the file is looked at once it is over.
        QTimer::singleShot(20, this, [this] {
            if (!closing_ && isActiveWindow())
                checkForOutsideChange();
        });
        return;
    }
    const NoteSession::Reactivation back = session_->windowDidBecomeMain();
    if (back.reloaded)
        replaceTextUndoably(back.text);
    recheckSpelling();
}

void NoteWindow::replaceTextUndoably(const QString &newText)
{
    replaceTextUndoably(LineEndings::toLineFeeds(newText), LineEndings::detect(newText));
}

void NoteWindow::replaceTextUndoably(const QString &lines, LineEndings::Style lineEnds)
{
    // Only what differs, as one undo step: what the window showed before comes back
    // with Undo, and the caret and scroll stay with the text around them. The text
    // comes from the file, whose line ends it then keeps; it is no edit.
    lineEnds_ = lineEnds;
    loading_ = true;
    ChangedSpan::replace(textView_->document(), viewText(), lines);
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

QString NoteWindow::noteTitle() const
{
    return QFileInfo(notePath()).completeBaseName();
}

void NoteWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    if (isAttached()) {
        // Whatever another view of the note holds back comes here before a key does.
        if (isActiveWindow() && owner_)
            owner_->handOver();
        return;
    }
    if (!session_->hasNote())
        return;
    if (isActiveWindow()) {
        checkForOutsideChange();
    } else {
        // Another window takes the keys: this one must not hold them up.
        session_->windowDidResignMain();
    }
}

bool NoteWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != textView_ || !isAttached() ||
        (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const bool undo = key->matches(QKeySequence::Undo);
    const bool redo = key->matches(QKeySequence::Redo);
    if (!undo && !redo)
        return QWidget::eventFilter(watched, event);
    // The key is the text's (no shortcut of the window takes it), and the owner's
    // history answers it.
    event->accept();
    if (event->type() == QEvent::ShortcutOverride)
        return true;
    if (owner_ && mirror_) {
        if (undo)
            owner_->undo();
        else
            owner_->redo();
    }
    return true;
}

void NoteWindow::closeEvent(QCloseEvent *event)
{
    if (isAttached()) {
        // The main window holds the text and saves it. Nothing of the window writes
        // any more.
        delete mirror_;
        mirror_ = nullptr;
        attached_ = false;
        owner_ = nullptr;
        readOnly_ = true;
        event->accept();
        return;
    }
    // Asked to close again while its text is written or a question is open: the
    // close under way decides.
    if (closing_) {
        event->ignore();
        return;
    }
    closing_ = true;
    session_->setLeaving(true);
    const bool saved = saveChanges();
    session_->setLeaving(false);
    closing_ = false;
    if (!saved) {
        // The edit would be lost: the window stays, and the user was told why.
        event->ignore();
        return;
    }
    cancelLoad();
    // Nothing of the window is looked at or written any more.
    session_->close();
    event->accept();
}
