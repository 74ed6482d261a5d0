#include "library/windows/notewindow.h"

#include "editor/backgrounddocument.h"
#include "editor/changedspan.h"
#include "editor/documentrelease.h"
#include "editor/documenttext.h"
#include "editor/editorappearance.h"
#include "editor/editordocumentlayout.h"
#include "editor/editornotifications.h"
#include "editor/editorsettingkeys.h"
#include "editor/lineendings.h"
#include "editor/spellchecker.h"
#include "editor/spellinghighlighter.h"
#include "library/notefile/notefile.h"
#include "library/notes/notesession.h"
#include "library/notes/textmirror.h"
#include "library/windows/noteowner.h"
#include "library/windows/notewindowsync.h"
#include "platform/backgroundwork.h"
#include "platform/window/closekeys.h"
#include "platform/delayedperform.h"
#include "platform/filemanager.h"
#include "platform/notificationcenter.h"
#include "platform/regularfile.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/window/windowgeometry.h"
#include "shared/window/alerthelper.h"
#include "library/notefile/cursorpositionattribute.h"
#include "shared/window/questionbar.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QKeyEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

const QString saveKey = QStringLiteral("saveInBackground");

QString text(const char *key)
{
    return StringsTable::text(QStringLiteral("Localizable"), QLatin1String(key));
}

struct FileNow
{
    bool readable = false;
    QString text;
    QByteArray bytes;
};

// The file's text in the window's encoding (else as detected), and its bytes.
FileNow readFile(const QString &path, const QByteArray &encoding)
{
    FileNow now;
    RegularFile::Contents contents = RegularFile::read(path, NoteFile::largestReadableFile);
    if (!contents.ok || !contents.complete)
        return now;
    now.bytes = std::move(contents.bytes);
    now.readable = true;
    if (std::optional<QString> decoded = NoteFile::decode(now.bytes, encoding))
        now.text = *decoded;
    else
        now.text = NoteFile::detect(now.bytes).second;
    return now;
}

// A text of its own, not one that shares its characters with `text`: whoever
// keeps it does not make the other copy the whole text at its next change.
QString copyOf(const QString &text)
{
    return QString(text.constData(), text.size());
}

QMutex hooksMutex;
std::function<void()> beforeWriteHook;
std::function<void()> beforeLoadHook;
std::function<void()> beforeCheckHook;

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

} // namespace

void NoteWindow::setBeforeBackgroundWriteForTesting(std::function<void()> hook)
{
    const QMutexLocker lock(&hooksMutex);
    beforeWriteHook = std::move(hook);
}

void NoteWindow::setBeforeBackgroundLoadForTesting(std::function<void()> hook)
{
    const QMutexLocker lock(&hooksMutex);
    beforeLoadHook = std::move(hook);
}

void NoteWindow::setBeforeBackgroundCheckForTesting(std::function<void()> hook)
{
    const QMutexLocker lock(&hooksMutex);
    beforeCheckHook = std::move(hook);
}

// What a background write was given and what came of it. The view's texts come in
// with line feeds; the note's line ends are put back there.
struct NoteWindow::BackgroundWrite
{
    QString path;
    QString viewText;
    QString unedited;
    LineEndings::Style lineEnds = LineEndings::Style::LF;
    QByteArray encoding;
    DiskChangeCheck disk;
    NoteWindowSync::Save decision = NoteWindowSync::Save::Nothing;
    FileNow file;
    NoteFile::WriteResult written;
    // Written or found on disk: what the view held then, in a copy of its own, and
    // the count of the view's changes then.
    QString nowUnedited;
    quint64 changes = 0;
    // Over another version kept as a copy: the note (file or package) copied there
    // first, and why that failed (nothing is written then).
    QString notePath;
    QString copyOtherVersionTo;
    QString copyError;
};

// A long note read and built away from the window's thread.
struct NoteWindow::BackgroundLoad
{
    BackgroundWork::CancelFlag cancel;
    NoteFile::ReadResult read;
    bool writeProtected = false;
    DiskChangeCheck disk; // what was read, for the check of the disk
    LineEndings::Style lineEnds = LineEndings::Style::LF;
    DocumentRelease::Built document;
    QString viewText; // the document's text, position for position
    QString unedited; // the same, in a copy of its own
};

// A look at the file when the window comes back, or another program wrote it.
struct NoteWindow::OutsideChange
{
    DiskChangeCheck disk;    // what the window knew of the file, brought up to date
    quint64 generation = 0;  // of what the window knew when the look began
    DiskChangeCheck::Change change = DiskChangeCheck::Change::None;
    FileNow file;            // read when it changed
    QString lines;           // its text with line feeds as line ends
    LineEndings::Style lineEnds = LineEndings::Style::LF;
    // Taking the file back from the main window: the encoding it was read in, and
    // whether it holds what the window showed as it let go.
    QByteArray encoding;
    bool asShown = false;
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
    NotificationCenter::defaultCenter().addObserver(
        this, QString::fromLatin1(TextViewAttributesChangedNotification),
        [this](const Notification &) { textView_->setFont(EditorAppearance(defaults_).font()); });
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
        if (isAttached()) {
            if (owner_)
                owner_->answer(index);
            return;
        }
        conflictAnswered(index);
    });
    connect(textView_, &QPlainTextEdit::textChanged, this, &NoteWindow::textEdited);
    textView_->installEventFilter(this);
    watcher_ = new QFileSystemWatcher(this);
    diskTimer_.setSingleShot(true);
    diskTimer_.setInterval(100);
    connect(watcher_, &QFileSystemWatcher::fileChanged, &diskTimer_, qOverload<>(&QTimer::start));
    connect(watcher_, &QFileSystemWatcher::directoryChanged, &diskTimer_,
            qOverload<>(&QTimer::start));
    connect(&diskTimer_, &QTimer::timeout, this, [this] {
        // A write of our own under way shows as a change too: looked at once it is
        // over, rather than holding the window until it is.
        if (writes_.isRunning() || loads_.isRunning()) {
            diskTimer_.start();
            return;
        }
        watch();
        if (!isAttached())
            checkForOutsideChange();
    });
}

// A running write is waited for (writes_ does): the file is never left half replaced.
// A running load stops at its next piece.
NoteWindow::~NoteWindow()
{
    if (loadCancel_)
        loadCancel_->store(true);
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
    return DelayedPerform::isPending(const_cast<NoteWindow *>(this), saveKey) ||
           writes_.isRunning();
}

void NoteWindow::armSave()
{
    // A question that needs the user (an encoding) waits for the window to come back.
    DelayedPerform::rearmWithin(this, saveKey, saveDelayMs, longestSaveWaitMs,
                                [this] { saveInBackground(); });
}

void NoteWindow::textEdited()
{
    if (loading_ || isAttached() || readOnly_ || path_.isEmpty())
        return;
    armSave();
}

void NoteWindow::watch()
{
    const QStringList watched = watcher_->files() + watcher_->directories();
    if (!watched.isEmpty())
        watcher_->removePaths(watched);
    if (path_.isEmpty() || isAttached())
        return;
    // The name, not the file: an atomic replace puts a new file under it.
    QStringList paths{QFileInfo(path_).absolutePath()};
    if (QFileInfo::exists(path_))
        paths.append(path_);
    watcher_->addPaths(paths);
}

bool NoteWindow::attach(NoteOwner &owner)
{
    writes_.settle();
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
    // The owner's text is the note's: a read still running is not wanted (it stops
    // at its next piece, and what it made is dropped).
    if (loads_.isRunning()) {
        loadCancel_->store(true);
        textView_->setReadOnly(readOnly_);
    }
    if (isEdited() || askingUser_)
        return false;
    // The owner watches and reads the file from now on: a read after the last
    // hand-over, or a look at the file begun before now, is old news.
    takingBack_ = false;
    rememberDisk().forget();
    diskTimer_.stop();
    DelayedPerform::cancel(this, saveKey);
    attached_ = true;
    owner_ = &owner;
    follow(document);
    watch();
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
    writes_.settle();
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
    takeFileBack();
}

void NoteWindow::moveTo(const QString &path)
{
    writes_.settle();
    path_ = path;
    setWindowTitle(titleForPath(path));
    // A view's file is its owner's; a window that owns it knows it anew under the
    // new name, or it would write the old name back at its next key.
    if (isAttached())
        return;
    takeFileBack();
}

void NoteWindow::takeFileBack()
{
    const QString shown = viewText();
    if (shown.size() >= backgroundSize_) {
        takeFileBackInBackground(shown);
        watch();
        return;
    }
    // The owner wrote what it held before letting go: the file is where this
    // window's text stands now.
    const NoteFile::ReadResult read = NoteFile::read(path_);
    if (read.ok && read.exists) {
        encoding_ = read.encoding.isEmpty() ? QByteArrayLiteral("UTF-8") : read.encoding;
        // The owner never lets go of an edit it could not write: a file that holds
        // other text is newer than what this window showed (one undoable step).
        if (LineEndings::toLineFeeds(read.text) != viewText())
            replaceTextUndoably(read.text);
        lineEnds_ = LineEndings::detect(read.text);
        rememberDisk().remember(path_, read.bytes);
    } else {
        // Gone (renamed, moved or deleted while the main window held it): nothing
        // is written back under the old name unless the user types here again.
        rememberDisk().rememberAbsent(path_);
    }
    markUnedited(viewText());
    watch();
}

void NoteWindow::takeFileBackInBackground(const QString &shown)
{
    // Reading, decoding and hashing a long file is for the pool. Meanwhile the text
    // stays editable as it was let go; what is typed counts as an edit, whose save
    // waits for the file to be known.
    auto found = std::make_shared<OutsideChange>();
    rememberDisk().forget(); // a look begun before the hand-over is old news
    checks_.settle();
    markUnedited(shown);
    takingBack_ = true;
    found->generation = diskGeneration_;
    checks_.start(
        this,
        [found, path = path_, shown] {
            runHook(beforeCheckHook);
            const NoteFile::ReadResult read = NoteFile::read(path);
            if (!read.ok || !read.exists) {
                // Gone (renamed, moved or deleted while the main window held it):
                // nothing is written back under the old name unless the user types
                // here again.
                found->disk.rememberAbsent(path);
                found->asShown = true;
                return found;
            }
            found->encoding = read.encoding.isEmpty() ? QByteArrayLiteral("UTF-8") : read.encoding;
            found->lineEnds = LineEndings::detect(read.text);
            found->disk.remember(path, read.bytes);
            // The owner never lets go of an edit it could not write: a file that
            // holds other text is newer than what the window showed.
            found->lines = LineEndings::toLineFeeds(read.text);
            found->asShown = found->lines == shown;
            if (found->asShown) {
                found->lines = QString();
            } else {
                found->file.readable = true;
                found->file.text = read.text;
                found->file.bytes = read.bytes;
            }
            return found;
        },
        [this](const std::shared_ptr<OutsideChange> &found, bool) {
            if (found->generation != diskGeneration_)
                return; // shown by the main window again, or another file loaded
            takingBack_ = false;
            takeFileBack(*found);
        });
}

void NoteWindow::takeFileBack(const OutsideChange &found)
{
    rememberDisk() = found.disk;
    if (!found.encoding.isEmpty()) {
        encoding_ = found.encoding;
        lineEnds_ = found.lineEnds;
    }
    if (!found.asShown) {
        // Changed by another program during the hand-over: taken over as one undoable
        // step, or asked about when the window was typed into meanwhile.
        if (showsUnedited(viewText()))
            replaceTextUndoably(found.lines, found.lineEnds);
        else
            askAboutConflict(found.file.text, found.file.bytes);
    }
    if (DelayedPerform::isPending(this, saveKey) || !showsUnedited(viewText()))
        armSave();
}

QString NoteWindow::titleForPath(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = info.dir().dirName();
    // A package's text file is always named "text": the package names the note.
    const bool inPackage = folder.endsWith(QLatin1Char('.') + QLatin1String(TextbundleExtension));
    return text("MINI_EDITOR_WINDOW_TITLE").arg(inPackage ? folder : info.fileName());
}

bool NoteWindow::load(const QString &path)
{
    writes_.settle();
    if (loads_.isRunning()) {
        loadCancel_->store(true);
        loads_.settle();
    }
    path_ = path;
    setWindowTitle(titleForPath(path));
    rememberDisk().forget();
    takingBack_ = false;
    readOnly_ = false;
    questionWaiting_ = false;
    DelayedPerform::cancel(this, saveKey);
    textView_->setReadOnly(false);

    // A long file that can be read is read and put into a document of its own in
    // the background: filling the view would hold the window a second per 10 MB.
    // Anything else (a short note, a file that cannot be read and must say so now)
    // is read here.
    if (!NoteFile::isBrokenLink(path)) {
        const QFileInfo info(path);
        QFile probe(path);
        if (info.isFile() && info.size() >= backgroundSize_ &&
            info.size() <= NoteFile::largestReadableFile && probe.open(QIODevice::ReadOnly)) {
            probe.close();
            startBackgroundLoad(path);
            return true;
        }
    }

    const char *readOnlyTitle = nullptr;
    const char *readOnlyMessage = nullptr;
    NoteFile::ReadResult read;
    if (NoteFile::isBrokenLink(path)) {
        readOnlyTitle = "NOTE_BROKEN_LINK_TITLE";
        readOnlyMessage = "NOTE_BROKEN_LINK_MESSAGE";
    } else {
        read = NoteFile::read(path);
        if (!read.ok) {
            AlertHelper::criticalWithTitle(text("MINI_EDITOR_CANNOT_READ_TITLE"),
                                           text("MINI_EDITOR_CANNOT_READ_MESSAGE")
                                               .arg(QFileInfo(path).fileName(), read.error));
            return false;
        }
        if (read.notText) {
            readOnlyTitle = "NOTE_NOT_TEXT_TITLE";
            readOnlyMessage = "NOTE_NOT_TEXT_MESSAGE";
        } else if (NoteFile::isWriteProtected(path)) {
            readOnlyTitle = "NOTE_READ_ONLY_TITLE";
            readOnlyMessage = "NOTE_READ_ONLY_MESSAGE";
        }
    }
    encoding_ = read.encoding.isEmpty() ? QByteArrayLiteral("UTF-8") : read.encoding;
    lineEnds_ = LineEndings::detect(read.text);
    loading_ = true;
    textView_->setPlainText(read.text);
    loading_ = false;
    // What the view gives back: the file's text, or, for a text the view cannot
    // give back as it came (mixed line ends, a paragraph separator), what it shows,
    // so that untouched it is never rewritten.
    markUnedited(viewText());
    if (read.exists && read.ok)
        rememberDisk().remember(path, read.bytes);
    else
        rememberDisk().rememberAbsent(path);

    // Where the caret stood when the note was last saved.
    QTextCursor caret = textView_->textCursor();
    caret.setPosition(qBound(0, CursorPositionAttribute::getCursorPositionForDocument(path),
                             int(read.text.size())));
    textView_->setTextCursor(caret);
    textView_->ensureCursorVisible();

    if (readOnlyTitle) {
        // Shown, never written: saving could only change or create the wrong file.
        readOnly_ = true;
        textView_->setReadOnly(true);
        AlertHelper::informalWithTitle(text(readOnlyTitle),
                                       text(readOnlyMessage).arg(QFileInfo(path).fileName()));
    }
    recheckSpelling();
    watch();
    return true;
}

void NoteWindow::openAsView(const QString &path, NoteOwner &owner)
{
    path_ = path;
    setWindowTitle(titleForPath(path));
    readOnly_ = false;
    markUnedited(viewText());
    attach(owner);
    watch();
}

void NoteWindow::startBackgroundLoad(const QString &path)
{
    auto load = std::make_shared<BackgroundLoad>();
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
    markUnedited(QString());
    textView_->setReadOnly(true);
    loads_.start(
        this,
        [load, path] {
            // Leaves its place in the pool to the pieces of a paint while it runs.
            QThreadPool::globalInstance()->releaseThread();
            const auto giveBack =
                qScopeGuard([] { QThreadPool::globalInstance()->reserveThread(); });
            runHook(beforeLoadHook);
            if (load->cancel->load())
                return load;
            load->read = NoteFile::read(path);
            load->writeProtected = NoteFile::isWriteProtected(path);
            if (!load->read.ok)
                return load;
            if (load->read.exists)
                load->disk.remember(path, load->read.bytes);
            else
                load->disk.rememberAbsent(path);
            load->read.bytes = QByteArray();
            load->lineEnds = LineEndings::detect(load->read.text);
            const QString lines = LineEndings::toLineFeeds(std::exchange(load->read.text, {}));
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
            load->unedited = copyOf(load->viewText);
            return load;
        },
        [this](const std::shared_ptr<BackgroundLoad> &load, bool) { takeOverLoad(*load); });
}

void NoteWindow::takeOverLoad(const BackgroundLoad &load)
{
    if (load.cancel->load())
        return;
    const NoteFile::ReadResult &read = load.read;
    if (!read.ok) {
        // Gone or changed into something else since the window opened: it says so
        // and closes, as an opening that failed at once would have.
        AlertHelper::criticalWithTitle(text("MINI_EDITOR_CANNOT_READ_TITLE"),
                                       text("MINI_EDITOR_CANNOT_READ_MESSAGE")
                                           .arg(QFileInfo(path_).fileName(), read.error));
        path_.clear();
        close();
        return;
    }
    encoding_ = read.encoding.isEmpty() ? QByteArrayLiteral("UTF-8") : read.encoding;
    lineEnds_ = load.lineEnds;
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
    markUnedited(load.unedited);
    rememberDisk() = load.disk;

    QTextCursor caret = textView_->textCursor();
    caret.setPosition(qBound(0, CursorPositionAttribute::getCursorPositionForDocument(path_),
                             document->characterCount() - 1));
    textView_->setTextCursor(caret);
    textView_->ensureCursorVisible();
    const char *readOnlyTitle = nullptr;
    const char *readOnlyMessage = nullptr;
    if (read.notText) {
        readOnlyTitle = "NOTE_NOT_TEXT_TITLE";
        readOnlyMessage = "NOTE_NOT_TEXT_MESSAGE";
    } else if (load.writeProtected) {
        readOnlyTitle = "NOTE_READ_ONLY_TITLE";
        readOnlyMessage = "NOTE_READ_ONLY_MESSAGE";
    }
    readOnly_ = readOnlyTitle != nullptr;
    textView_->setReadOnly(readOnly_);
    if (readOnlyTitle)
        AlertHelper::informalWithTitle(text(readOnlyTitle),
                                       text(readOnlyMessage).arg(QFileInfo(path_).fileName()));
    recheckSpelling();
    watch();
}

void NoteWindow::markUnedited(const QString &text)
{
    markUnedited(text, viewText_->changes());
}

void NoteWindow::markUnedited(const QString &text, quint64 changes)
{
    unedited_ = text;
    uneditedAt_ = changes;
}

bool NoteWindow::showsUnedited(const QString &shown) const
{
    // Unchanged since: no need to compare what may be tens of millions of characters.
    return viewText_->changes() == uneditedAt_ || shown == unedited_;
}

DiskChangeCheck &NoteWindow::rememberDisk()
{
    ++diskGeneration_;
    return disk_;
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
    return LineEndings::fromLineFeeds(unedited_, lineEnds_);
}

bool NoteWindow::isEdited() const
{
    return !readOnly_ && !showsUnedited(viewText());
}

void NoteWindow::recheckSpelling()
{
    highlighter_->setEnabled(
        defaults_.boolForKey(QLatin1String(EditorSettingKeys::TextViewCheckSpelling)));
}

// ---------------------------------------------------------------- saving

bool NoteWindow::saveChanges(bool mayAsk)
{
    writes_.settleWhileDrawing();
    if (takingBack_)
        checks_.settleWhileDrawing();
    // The main window writes what the two show.
    if (isAttached())
        return true;
    DelayedPerform::cancel(this, saveKey);
    // A question is open: the user's answer decides what is written.
    if (askingUser_ || readOnly_ || path_.isEmpty())
        return !isEdited();
    // A long text is checked against the disk, encoded and written in the
    // background while the window keeps drawing; the user's input waits until it
    // is written, as it would for a write here. Whatever that write cannot do alone
    // (a change on disk, an encoding, a failure) is left to the write below, which
    // asks and tells. An edit made meanwhile (by a timer) is written by another round.
    for (int round = 0; round < 3; ++round) {
        const QString text = viewText();
        if (text.size() < backgroundSize_ || showsUnedited(text))
            break;
        startBackgroundWrite(text);
        writes_.settleWhileDrawing();
        if (!lastWriteDone_)
            break;
    }
    const QString text = viewText();
    if (showsUnedited(text))
        return true;
    const DiskChangeCheck::Change disk = disk_.check();
    FileNow file;
    if (disk == DiskChangeCheck::Change::Modified)
        file = readFile(path_, encoding_);
    const QString windowText = LineEndings::fromLineFeeds(text, lineEnds_);
    switch (NoteWindowSync::decideSave(windowText, loadedText(), disk, file.text)) {
    case NoteWindowSync::Save::Nothing:
        return true;
    case NoteWindowSync::Save::Adopt:
        markUnedited(text);
        rememberDisk().remember(path_, file.bytes);
        return true;
    case NoteWindowSync::Save::Write:
        return write(text, mayAsk);
    case NoteWindowSync::Save::Conflict:
        break;
    }
    // Asked in the bar, which takes no key: the user may be typing on.
    askAboutConflict(file.text, file.bytes);
    return !isEdited();
}

void NoteWindow::saveInBackground()
{
    DelayedPerform::cancel(this, saveKey);
    if (writes_.isRunning() || takingBack_) {
        // An older copy is being written, or the file is not known yet: the newest
        // follows after a pause.
        armSave();
        return;
    }
    if (isAttached() || askingUser_ || readOnly_ || path_.isEmpty())
        return;
    // The one moment the window waits for: the copy of the text, which is shared.
    const QString text = viewText();
    if (showsUnedited(text))
        return;
    startBackgroundWrite(text);
}

void NoteWindow::startBackgroundWrite(const QString &viewText, bool overOtherVersion,
                                      const QString &copyOtherVersionTo)
{
    auto write = std::make_shared<BackgroundWrite>();
    write->changes = viewText_->changes();
    write->notePath = notePath();
    write->copyOtherVersionTo = copyOtherVersionTo;
    write->viewText = viewText;
    write->path = path_;
    write->unedited = unedited_;
    write->lineEnds = lineEnds_;
    write->encoding = encoding_;
    write->disk = disk_;
    lastWriteDone_ = false;
    writes_.start(
        this,
        [write, overOtherVersion] {
            const QString windowText = LineEndings::fromLineFeeds(write->viewText, write->lineEnds);
            if (overOtherVersion) {
                write->decision = NoteWindowSync::Save::Write;
                if (!write->copyOtherVersionTo.isEmpty() &&
                    !NoteFile::copyVersion(write->notePath, write->copyOtherVersionTo,
                                           &write->copyError)) {
                    write->unedited = QString();
                    write->viewText = QString();
                    return write;
                }
            } else {
                const DiskChangeCheck::Change change = write->disk.check();
                if (change == DiskChangeCheck::Change::Modified)
                    write->file = readFile(write->path, write->encoding);
                write->decision = NoteWindowSync::decideSave(
                    windowText, LineEndings::fromLineFeeds(write->unedited, write->lineEnds),
                    change, write->file.text);
            }
            write->unedited = QString();
            const auto done = [&write] {
                // The window's copy of its text is its own again once this is taken
                // over: nothing here keeps a share of it.
                write->nowUnedited = copyOf(write->viewText);
                write->viewText = QString();
                return write;
            };
            if (write->decision == NoteWindowSync::Save::Adopt)
                write->disk.remember(write->path, write->file.bytes);
            if (write->decision != NoteWindowSync::Save::Write)
                return done();
            runHook(beforeWriteHook);
            write->written = NoteFile::write(write->path, windowText, write->encoding);
            if (write->written.ok) {
                write->disk.remember(write->path, write->written.bytes);
                write->written.bytes = QByteArray();
            }
            return done();
        },
        [this](const std::shared_ptr<BackgroundWrite> &write, bool waited) {
            takeOverWrite(*write, waited);
        });
}

void NoteWindow::takeOverWrite(const BackgroundWrite &write, bool waited)
{
    copyError_ = write.copyError;
    switch (write.decision) {
    case NoteWindowSync::Save::Nothing:
        lastWriteDone_ = true;
        return;
    case NoteWindowSync::Save::Adopt:
        markUnedited(write.nowUnedited, write.changes);
        rememberDisk() = write.disk;
        lastWriteDone_ = true;
        return;
    case NoteWindowSync::Save::Conflict:
        // Asked in the bar, which takes no key (whoever waited asks it again).
        if (!waited)
            askAboutConflict(write.file.text, write.file.bytes);
        return;
    case NoteWindowSync::Save::Write:
        break;
    }
    if (write.written.ok) {
        questionWaiting_ = false;
        markUnedited(write.nowUnedited, write.changes);
        rememberDisk() = write.disk;
        lastWriteDone_ = true;
        return;
    }
    // An encoding to ask about, or a failure to tell: the write here does it, since
    // it may ask the user (whoever waited writes itself).
    if (!waited)
        saveChanges(false);
}

bool NoteWindow::write(const QString &viewText, bool mayAsk)
{
    const quint64 changes = viewText_->changes();
    const QString windowText = LineEndings::fromLineFeeds(viewText, lineEnds_);
    NoteFile::WriteResult written = NoteFile::write(path_, windowText, encoding_);
    if (written.failure == NoteFile::Failure::Encoding) {
        // Asked once; the window keeps the edit meanwhile.
        if (encodingDeclined_ && !closing_)
            return false;
        if (!mayAsk) {
            questionWaiting_ = true;
            return false;
        }
        askingUser_ = true;
        const QString message =
            text("ENTRY_ENCODING_CANNOT_HOLD_MESSAGE").arg(QString::fromLatin1(encoding_));
        // Closing (quitting too): the user may also let the edit go, or the window
        // could never be closed without a save the user does not want.
        const int answer = closing_
                               ? AlertHelper::criticalWithTitle(text("ENTRY_COULDNT_SAVED"),
                                                                message, text("ENTRY_SAVE_AS_UTF8"),
                                                                text("ENTRY_DISCARD_EDIT"),
                                                                text("ENTRY_DONT_SAVE_NOW"))
                               : AlertHelper::criticalWithTitle(text("ENTRY_COULDNT_SAVED"),
                                                                message, text("ENTRY_SAVE_AS_UTF8"),
                                                                text("ENTRY_DONT_SAVE_NOW"));
        askingUser_ = false;
        questionWaiting_ = false;
        if (closing_ && answer == AlertSecondButtonReturn) {
            // Discarded, as the user chose: the file keeps what it held.
            textView_->document()->setModified(false);
            markUnedited(viewText, changes);
            return true;
        }
        if (answer != AlertFirstButtonReturn) {
            encodingDeclined_ = true;
            return false;
        }
        written = NoteFile::write(path_, windowText, QByteArrayLiteral("UTF-8"));
        if (written.ok)
            encoding_ = QByteArrayLiteral("UTF-8");
    }
    if (!written.ok) {
        if (!mayAsk) {
            questionWaiting_ = true;
            return false;
        }
        askingUser_ = true;
        AlertHelper::criticalWithTitle(text("ENTRY_COULDNT_SAVED"), written.error);
        askingUser_ = false;
        return false;
    }
    questionWaiting_ = false;
    markUnedited(viewText, changes);
    rememberDisk().remember(path_, written.bytes);
    return true;
}

void NoteWindow::askAboutConflict(const QString &theirText, const QByteArray &theirBytes)
{
    // A view's questions are its owner's, asked in every view of the note.
    if (isAttached())
        return;
    conflictText_ = theirText;
    conflictBytes_ = theirBytes;
    if (askingUser_)
        return;
    askingUser_ = true;
    DelayedPerform::cancel(this, saveKey);
    // Only another program writes this file while the window owns it (the main
    // window, showing the same note, makes this window a view of its text).
    bar_->ask(NoteSession::changedOnDiskQuestion(noteTitle()));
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

void NoteWindow::conflictAnswered(int index)
{
    writes_.settle();
    askingUser_ = false;
    questionWaiting_ = false;
    if (index != 1) {
        // Kept: the window's text replaces the other version now, as the user said
        // (which stays beside the note as a copy when both are kept).
        writeOverOtherVersion(index == 2);
        return;
    }
    // The file's text, as read before the question (loading is one undoable step).
    replaceTextUndoably(conflictText_);
    DelayedPerform::cancel(this, saveKey);
    rememberDisk().remember(path_, conflictBytes_);
}

void NoteWindow::writeOverOtherVersion(bool keepTheirs)
{
    // A long text is written in the background while the window draws, as every
    // write made at once, the other version copied there first; an encoding to ask
    // about, or a failure to tell, is left to the write here.
    const QString copy = keepTheirs ? NoteSession::conflictCopyPath(notePath()) : QString();
    const QString shown = viewText();
    QString copyError;
    if (shown.size() >= backgroundSize_) {
        startBackgroundWrite(shown, true, copy);
        writes_.settleWhileDrawing();
        if (lastWriteDone_)
            return;
        copyError = copyError_;
    } else if (keepTheirs) {
        NoteFile::copyVersion(notePath(), copy, &copyError);
    }
    if (!copyError.isEmpty()) {
        // Nothing is written: the edit stays, and the change is asked about again.
        AlertHelper::criticalWithTitle(text("ENTRY_COULDNT_SAVED"), copyError);
        return;
    }
    write(viewText(), true);
}

void NoteWindow::replaceTextUndoably(const QString &newText)
{
    replaceTextUndoably(LineEndings::toLineFeeds(newText), LineEndings::detect(newText));
}

void NoteWindow::replaceTextUndoably(const QString &lines, LineEndings::Style lineEnds)
{
    // Only what differs, as one undo step: what the window showed before comes back
    // with Undo, and the caret and scroll stay with the text around them. The text
    // comes from the file, whose line ends it then keeps, and the window counts as
    // unedited.
    lineEnds_ = lineEnds;
    ChangedSpan::replace(textView_->document(), viewText(), lines);
    markUnedited(viewText());
}

// ---------------------------------------------------------------- coming back

void NoteWindow::checkForOutsideChange()
{
    // A view's file is its owner's to watch.
    if (isAttached())
        return;
    if (viewText().size() >= backgroundSize_) {
        checkLongTextForOutsideChange();
        return;
    }
    writes_.settle();
    // A text being read is read from the file as it is now.
    if (askingUser_ || readOnly_ || path_.isEmpty() || loads_.isRunning())
        return;
    OutsideChange found;
    found.change = disk_.check();
    if (found.change == DiskChangeCheck::Change::Modified) {
        found.file = readFile(path_, encoding_);
        found.lines = LineEndings::toLineFeeds(found.file.text);
        found.lineEnds = LineEndings::detect(found.file.text);
    }
    takeOverOutsideChange(found);
}

void NoteWindow::checkLongTextForOutsideChange()
{
    // A write of our own changes the file: the file is looked at once it is over.
    if (writes_.isRunning() || checks_.isRunning()) {
        diskTimer_.start();
        return;
    }
    if (askingUser_ || readOnly_ || path_.isEmpty() || loads_.isRunning())
        return;
    // The file's bytes are compared, and a changed file read, in the background.
    auto found = std::make_shared<OutsideChange>();
    found->disk = disk_;
    found->generation = diskGeneration_;
    checks_.start(
        this,
        [found, path = path_, encoding = encoding_] {
            runHook(beforeCheckHook);
            found->change = found->disk.check();
            if (found->change == DiskChangeCheck::Change::Modified) {
                found->file = readFile(path, encoding);
                found->lines = LineEndings::toLineFeeds(found->file.text);
                found->lineEnds = LineEndings::detect(found->file.text);
            }
            return found;
        },
        [this](const std::shared_ptr<OutsideChange> &found, bool) {
            // What the window knew of the file changed meanwhile (a write of its
            // own, a load, the main window's taking the file over): what was found
            // is old news; the file is looked at again once the window owns it.
            if (found->generation != diskGeneration_) {
                diskTimer_.start();
                return;
            }
            if (askingUser_ || readOnly_ || path_.isEmpty() || loads_.isRunning())
                return;
            disk_ = found->disk;
            takeOverOutsideChange(*found);
        });
}

void NoteWindow::takeOverOutsideChange(const OutsideChange &found)
{
    const QString text = viewText();
    const FileNow &file = found.file;
    switch (NoteWindowSync::onActivation(text, unedited_, found.change)) {
    case NoteWindowSync::Activation::Nothing:
        break;
    case NoteWindowSync::Activation::TakeOver: {
        if (!file.readable)
            break;
        replaceTextUndoably(found.lines, found.lineEnds);
        rememberDisk().remember(path_, file.bytes);
        break;
    }
    case NoteWindowSync::Activation::Conflict: {
        if (!file.readable)
            break;
        if (file.text == LineEndings::fromLineFeeds(text, lineEnds_)) {
            markUnedited(text);
            rememberDisk().remember(path_, file.bytes);
            break;
        }
        askAboutConflict(file.text, file.bytes);
        break;
    }
    }
    // A question the window could not ask while it was away (an encoding that
    // cannot hold the text) is asked now.
    if (questionWaiting_ && isEdited())
        saveChanges(true);
    questionWaiting_ = false;
    recheckSpelling();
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
    if (askingUser_)
        return;
    if (isActiveWindow())
        checkForOutsideChange();
    else
        saveInBackground(); // another window takes the keys: this one must not hold them up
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
        // any more: as it goes it hears that it lost the keyboard, and an unattached
        // window would then save its copy as its own, behind the main window's back.
        delete mirror_;
        mirror_ = nullptr;
        attached_ = false;
        owner_ = nullptr;
        DelayedPerform::cancel(this, saveKey);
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
    const bool saved = saveChanges(true);
    closing_ = false;
    if (!saved) {
        // The edit would be lost: the window stays, and the user was told why.
        event->ignore();
        return;
    }
    if (loadCancel_)
        loadCancel_->store(true);
    event->accept();
}
