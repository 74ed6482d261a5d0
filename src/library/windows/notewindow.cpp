#include "library/windows/notewindow.h"

#include "editor/changedspan.h"
#include "editor/editorsettingkeys.h"
#include "editor/lineendings.h"
#include "editor/spellchecker.h"
#include "editor/spellinghighlighter.h"
#include "library/notes/notefile.h"
#include "library/notes/textmirror.h"
#include "library/windows/notewindowsync.h"
#include "platform/backgroundwork.h"
#include "platform/closekeys.h"
#include "platform/filemanager.h"
#include "platform/regularfile.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/windowgeometry.h"
#include "shared/alerthelper.h"
#include "shared/cursorpositionattribute.h"
#include "shared/questionbar.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMutex>
#include <QMutexLocker>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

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

QMutex beforeWriteMutex;
std::function<void()> beforeWriteHook;

} // namespace

void NoteWindow::setBeforeBackgroundWriteForTesting(std::function<void()> hook)
{
    const QMutexLocker lock(&beforeWriteMutex);
    beforeWriteHook = std::move(hook);
}

// What a background write was given and what came of it.
struct NoteWindow::BackgroundWrite
{
    QString path;
    QString windowText;
    QString loadedText;
    QByteArray encoding;
    DiskChangeCheck disk;
    NoteWindowSync::Save decision = NoteWindowSync::Save::Nothing;
    FileNow file;
    NoteFile::WriteResult written;
};

NoteWindow::NoteWindow(UserDefaults &defaults, QWidget *parent)
    : QWidget(parent, Qt::Window), defaults_(defaults)
{
    setObjectName(QStringLiteral("NoteWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    textView_ = new QPlainTextEdit(this);
    textView_->setObjectName(QStringLiteral("theTextview"));
    textView_->setFrameShape(QFrame::NoFrame);
    bar_ = new QuestionBar(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar_);
    layout->addWidget(textView_);
    highlighter_ = new SpellingHighlighter(textView_->document(), SpellChecker::shared());
    // Placed like every other window: where it was left, else centred on the window it
    // was opened from, and always on a screen.
    WindowGeometry::manage(this, QStringLiteral("NoteWindow"), QSize(560, 620), nullptr, defaults_);
    CloseKeys::install(this, CloseKeys::Kind::Window);

    connect(bar_, &QuestionBar::answered, this, [this](int index) {
        if (isAttached()) {
            if (owner_.answer)
                owner_.answer(index);
            return;
        }
        conflictAnswered(index);
    });
    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(saveDelayMs);
    // A question that needs the user (an encoding) waits for the window to come back.
    connect(&saveTimer_, &QTimer::timeout, this, [this] { saveInBackground(); });
    connect(textView_->document(), &QTextDocument::contentsChanged, this, &NoteWindow::textEdited);
    watcher_ = new QFileSystemWatcher(this);
    diskTimer_.setSingleShot(true);
    diskTimer_.setInterval(100);
    connect(watcher_, &QFileSystemWatcher::fileChanged, &diskTimer_, qOverload<>(&QTimer::start));
    connect(watcher_, &QFileSystemWatcher::directoryChanged, &diskTimer_,
            qOverload<>(&QTimer::start));
    connect(&diskTimer_, &QTimer::timeout, this, [this] {
        watch();
        if (!isAttached())
            checkForOutsideChange();
    });
}

// A running write is waited for (writes_ does): the file is never left half replaced.
NoteWindow::~NoteWindow() = default;

void NoteWindow::textEdited()
{
    if (loading_ || isAttached() || readOnly_ || path_.isEmpty())
        return;
    saveTimer_.start();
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

bool NoteWindow::attach(const Owner &owner)
{
    writes_.settle();
    if (isAttached() || !owner.document)
        return isAttached();
    if (isEdited() || askingUser_)
        return false;
    saveTimer_.stop();
    owner_ = owner;
    mirror_ = new TextMirror(owner.document, textView_->document(), this);
    mirror_->setViewEdited([this] {
        if (owner_.edited)
            owner_.edited();
    });
    mirror_->syncViewFromOwner();
    watch();
    return true;
}

void NoteWindow::detach()
{
    writes_.settle();
    if (!isAttached())
        return;
    delete mirror_;
    mirror_ = nullptr;
    owner_ = Owner();
    bar_->dismiss();
    // The owner wrote what it held before letting go: the file is where this
    // window's text stands now.
    const NoteFile::ReadResult read = NoteFile::read(path_);
    if (read.ok && read.exists) {
        encoding_ = read.encoding.isEmpty() ? QByteArrayLiteral("UTF-8") : read.encoding;
        // The owner never lets go of an edit it could not write: a file that holds
        // other text is newer than what this window showed (one undoable step).
        if (LineEndings::toLineFeeds(read.text) != ChangedSpan::textOf(textView_->document()))
            replaceTextUndoably(read.text);
        lineEnds_ = LineEndings::detect(read.text);
        disk_.remember(path_, read.bytes);
    } else {
        // Gone (renamed, moved or deleted while the main window held it): nothing
        // is written back under the old name unless the user types here again.
        disk_.rememberAbsent(path_);
    }
    loadedText_ = fileText();
    watch();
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
    path_ = path;
    setWindowTitle(titleForPath(path));
    disk_.forget();
    readOnly_ = false;
    questionWaiting_ = false;
    saveTimer_.stop();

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
    loadedText_ = fileText();
    if (read.exists && read.ok)
        disk_.remember(path, read.bytes);
    else
        disk_.rememberAbsent(path);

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

QString NoteWindow::fileText() const
{
    // Position for position what the view holds (a no-break space or a line
    // separator as it is, where the view's plain text would give a space or a line
    // feed), with the note's own line ends put back: an untouched note is the
    // file's text again, and an edited one keeps everything it did not change.
    return LineEndings::fromLineFeeds(ChangedSpan::textOf(textView_->document()), lineEnds_);
}

bool NoteWindow::isEdited() const
{
    return !readOnly_ && fileText() != loadedText_;
}

void NoteWindow::recheckSpelling()
{
    highlighter_->setEnabled(
        defaults_.boolForKey(QLatin1String(EditorSettingKeys::TextViewCheckSpelling)));
}

// ---------------------------------------------------------------- saving

bool NoteWindow::saveChanges(bool mayAsk)
{
    writes_.settle();
    // The main window writes what the two show.
    if (isAttached())
        return true;
    saveTimer_.stop();
    // A question is open: the user's answer decides what is written.
    if (askingUser_ || readOnly_ || path_.isEmpty())
        return !isEdited();
    const QString windowText = fileText();
    if (windowText == loadedText_)
        return true;
    const DiskChangeCheck::Change disk = disk_.check();
    FileNow file;
    if (disk == DiskChangeCheck::Change::Modified)
        file = readFile(path_, encoding_);
    switch (NoteWindowSync::decideSave(windowText, loadedText_, disk, file.text)) {
    case NoteWindowSync::Save::Nothing:
        return true;
    case NoteWindowSync::Save::Adopt:
        loadedText_ = windowText;
        disk_.remember(path_, file.bytes);
        return true;
    case NoteWindowSync::Save::Write:
        return write(windowText, mayAsk);
    case NoteWindowSync::Save::Conflict:
        break;
    }
    // Asked in the bar, which takes no key: the user may be typing on.
    askAboutConflict(file.text, file.bytes);
    return !isEdited();
}

void NoteWindow::saveInBackground()
{
    saveTimer_.stop();
    if (writes_.isRunning()) {
        // An older copy is being written: the newest follows after a pause.
        saveTimer_.start();
        return;
    }
    if (isAttached() || askingUser_ || readOnly_ || path_.isEmpty())
        return;
    auto write = std::make_shared<BackgroundWrite>();
    // The one moment the window waits for: the copy of the text.
    write->windowText = fileText();
    if (write->windowText == loadedText_)
        return;
    write->path = path_;
    write->loadedText = loadedText_;
    write->encoding = encoding_;
    write->disk = disk_;
    writes_.start(
        this,
        [write] {
            const DiskChangeCheck::Change change = write->disk.check();
            if (change == DiskChangeCheck::Change::Modified)
                write->file = readFile(write->path, write->encoding);
            write->decision = NoteWindowSync::decideSave(write->windowText, write->loadedText,
                                                         change, write->file.text);
            write->loadedText = QString();
            if (write->decision == NoteWindowSync::Save::Adopt)
                write->disk.remember(write->path, write->file.bytes);
            if (write->decision != NoteWindowSync::Save::Write)
                return write;
            std::function<void()> hook;
            {
                const QMutexLocker lock(&beforeWriteMutex);
                hook = beforeWriteHook;
            }
            if (hook)
                hook();
            write->written = NoteFile::write(write->path, write->windowText, write->encoding);
            if (write->written.ok) {
                write->disk.remember(write->path, write->written.bytes);
                write->written.bytes = QByteArray();
            }
            return write;
        },
        [this](const std::shared_ptr<BackgroundWrite> &write, bool waited) {
            takeOverWrite(*write, waited);
        });
}

void NoteWindow::takeOverWrite(const BackgroundWrite &write, bool waited)
{
    switch (write.decision) {
    case NoteWindowSync::Save::Nothing:
        return;
    case NoteWindowSync::Save::Adopt:
        loadedText_ = write.windowText;
        disk_ = write.disk;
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
        loadedText_ = write.windowText;
        disk_ = write.disk;
        return;
    }
    // An encoding to ask about, or a failure to tell: the write here does it, as
    // it always did (whoever waited writes itself).
    if (!waited)
        saveChanges(false);
}

bool NoteWindow::write(const QString &windowText, bool mayAsk)
{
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
            loadedText_ = windowText;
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
    loadedText_ = windowText;
    disk_.remember(path_, written.bytes);
    return true;
}

void NoteWindow::askAboutConflict(const QString &theirText, const QByteArray &theirBytes)
{
    conflictText_ = theirText;
    conflictBytes_ = theirBytes;
    if (askingUser_)
        return;
    askingUser_ = true;
    saveTimer_.stop();
    // Only another program writes this file while the window owns it (the main
    // window, showing the same note, makes this window a view of its text).
    QuestionBar::Question question;
    question.title = text("ENTRY_CHANGED_ON_DISK_TITLE");
    question.message = text("ENTRY_CHANGED_ON_DISK_MESSAGE").arg(noteTitle());
    question.buttons = {text("ENTRY_CHANGED_ON_DISK_KEEP_MINE"),
                        text("ENTRY_CHANGED_ON_DISK_USE_DISK"),
                        text("ENTRY_CHANGED_ON_DISK_KEEP_BOTH")};
    // Keeping both loses nothing of either side.
    question.suggested = 2;
    bar_->ask(question);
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

bool NoteWindow::keepTheirsAsCopy()
{
    const QFileInfo note(notePath());
    const QString folder = note.absolutePath() + QLatin1Char('/');
    const QString pattern = text("ENTRY_CONFLICT_COPY_NAME").arg(noteTitle());
    QString copy;
    for (int n = 1; n < 1000; ++n) {
        const QString title = n == 1 ? pattern : pattern + QLatin1Char(' ') + QString::number(n);
        copy = NoteFile::pathForTitle(folder, title, note.suffix());
        if (!QFileInfo::exists(copy))
            break;
    }
    QString error;
    if (!FileManager::copyItem(note.absoluteFilePath(), copy, &error)) {
        AlertHelper::criticalWithTitle(text("ENTRY_COULDNT_SAVED"), error);
        return false;
    }
    return true;
}

void NoteWindow::conflictAnswered(int index)
{
    writes_.settle();
    askingUser_ = false;
    questionWaiting_ = false;
    if (index == 2 && !keepTheirsAsCopy())
        return;
    if (index != 1) {
        // Kept: the window's text replaces the other version now, as the user said
        // (which stays beside the note as a copy when both are kept).
        write(fileText(), true);
        return;
    }
    // The file's text, as read before the question (loading is one undoable step).
    replaceTextUndoably(conflictText_);
    saveTimer_.stop();
    disk_.remember(path_, conflictBytes_);
}

void NoteWindow::replaceTextUndoably(const QString &newText)
{
    // Only what differs, as one undo step: what the window showed before comes back
    // with Undo, and the caret and scroll stay with the text around them. The text
    // comes from the file, whose line ends it then keeps, and the window counts as
    // unedited.
    lineEnds_ = LineEndings::detect(newText);
    ChangedSpan::replace(textView_->document(), LineEndings::toLineFeeds(newText));
    loadedText_ = fileText();
}

// ---------------------------------------------------------------- coming back

void NoteWindow::checkForOutsideChange()
{
    writes_.settle();
    if (askingUser_ || readOnly_ || path_.isEmpty())
        return;
    const DiskChangeCheck::Change disk = disk_.check();
    const QString windowText = fileText();
    switch (NoteWindowSync::onActivation(windowText, loadedText_, disk)) {
    case NoteWindowSync::Activation::Nothing:
        break;
    case NoteWindowSync::Activation::TakeOver: {
        const FileNow file = readFile(path_, encoding_);
        if (!file.readable)
            break;
        replaceTextUndoably(file.text);
        disk_.remember(path_, file.bytes);
        break;
    }
    case NoteWindowSync::Activation::Conflict: {
        const FileNow file = readFile(path_, encoding_);
        if (!file.readable)
            break;
        if (file.text == windowText) {
            loadedText_ = windowText;
            disk_.remember(path_, file.bytes);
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
        if (isActiveWindow() && owner_.handOver)
            owner_.handOver();
        return;
    }
    if (askingUser_)
        return;
    if (isActiveWindow())
        checkForOutsideChange();
    else
        saveInBackground(); // another window takes the keys: this one must not hold them up
}

void NoteWindow::closeEvent(QCloseEvent *event)
{
    if (isAttached()) {
        // The main window holds the text and saves it. Nothing of the window writes
        // any more: as it goes it hears that it lost the keyboard, and an unattached
        // window would then save its copy as its own, behind the main window's back.
        delete mirror_;
        mirror_ = nullptr;
        owner_ = Owner();
        saveTimer_.stop();
        readOnly_ = true;
        event->accept();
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
    event->accept();
}
