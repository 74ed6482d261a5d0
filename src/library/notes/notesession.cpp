#include "library/notes/notesession.h"

#include "documents/textbundle.h"
#include "editor/editorsettingkeys.h"
#include "editor/markuplanguages.h"
#include "library/notefile/colorlabel.h"
#include "library/notefile/cursorpositionattribute.h"
#include "library/notefile/notefile.h"
#include "library/notefile/notelisting.h"
#include "library/notes/lockprompt.h"
#include "library/notes/noteview.h"
#include "platform/backgroundwork.h"
#include "platform/delayedperform.h"
#include "platform/filemanager.h"
#include "platform/regularfile.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "shared/window/alerthelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QScopedValueRollback>
#include <QThread>

#include <utility>

namespace {

const QString saveKey = QStringLiteral("saveEditedString");
const QString diskCheckKey = QStringLiteral("checkDisk");
// A writer's burst of changes (a sync client writes, renames, sets the date) is
// looked at once, a moment after its last step.
constexpr int diskCheckDelayMs = 100;

QString text(const char *key)
{
    return StringsTable::text(QStringLiteral("Localizable"), QLatin1String(key));
}

QMutex beforeWriteMutex;
std::function<void()> beforeWriteHook;
std::function<void()> beforeReplaceHook;
QMutex readHookMutex;
std::function<void()> beforeReadHook;
std::function<void()> afterReadHook;
std::function<void()> betweenReadPiecesHook;
std::function<void()> beforeCheckHook;

void runReadHook(const std::function<void()> &which)
{
    std::function<void()> hook;
    {
        const QMutexLocker lock(&readHookMutex);
        hook = which;
    }
    if (hook)
        hook();
}

} // namespace

// What a background write was given and what came of it.
struct NoteSession::BackgroundWrite
{
    // Given: a copy of everything the write reads (the text itself is made from the
    // editor's parts as the write starts).
    QString content;
    int caret = 0;
    QString folder;
    QString notePath;
    QString textFile;
    QByteArray encoding;
    int label = 0;
    QString diskText;
    DiskChangeCheck disk;
    quint64 editSerial = 0;
    bool afterPause = true; // else the window stopped being the active one
    // The user kept this text over a change on disk (or the note's going): it is
    // written without a look at the disk, which the answer settled...
    bool overOtherVersion = false;
    // ...after the other version is copied here, when both are kept.
    QString copyOtherVersionTo;
    // A copy beside the note waits to be announced with this write.
    bool announceCopy = false;
    // The outcome.
    bool copied = false;
    QString copyError; // the copy failed: nothing was written
    DiskChangeCheck::Change change = DiskChangeCheck::Change::None;
    bool unchanged = false;      // the file holds the text already
    bool emptyIsWritten = false; // an empty text is written, not the file removed
    bool removed = false;        // the text was emptied: the file went
    bool existed = false;        // ...and there was one
    QString removeError;         // the file of the emptied text could not go
    NoteFile::WriteResult written;
};

// A read of a note's text: what it was given and what came of it.
struct NoteSession::Read
{
    QString textFile;
    qint64 maximum = 0;      // the editable size
    qint64 reportedSize = 0; // as the file reported it before the read
    NoteFile::ReadResult file;
    DiskChangeCheck disk;
    int caret = 0;
    bool writeProtected = false;
};

// The read running in the background.
struct NoteSession::Reading
{
    quint64 serial = 0;
    BackgroundWork::CancelFlag cancel;
    QFuture<std::shared_ptr<Read>> future;
    Loaded loaded; // what the note's opening knew already
};

NoteSession::NoteSession(UserDefaults &defaults, QObject *parent)
    : QObject(parent), defaults_(defaults),
      // An edit made in a following view is the note's as if made in the leading one
      // (which may take no edits of its own meanwhile, as the main editor behind the
      // full-screen mode).
      views_([this] {
          if (hasNote() && !gone_)
              textHasChangedAndShouldBeSaved();
      }),
      watcher_(new QFileSystemWatcher(this))
{
    const auto changed = [this] {
        DelayedPerform::rearm(this, diskCheckKey, diskCheckDelayMs,
                              [this] { checkDiskInBackground(); });
    };
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, changed);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, changed);
}

// Quitting waits for a running write (writes_ does): the file is never left half
// replaced. A read running goes on with its own copies; its outcome finds nobody.
NoteSession::~NoteSession()
{
    dropReading();
}

void NoteSession::setBeforeBackgroundWriteForTesting(std::function<void()> hook)
{
    const QMutexLocker lock(&beforeWriteMutex);
    beforeWriteHook = std::move(hook);
}

void NoteSession::setBeforeBackgroundReplaceForTesting(std::function<void()> hook)
{
    const QMutexLocker lock(&beforeWriteMutex);
    beforeReplaceHook = std::move(hook);
}

void NoteSession::setBeforeBackgroundReadForTesting(std::function<void()> hook)
{
    const QMutexLocker lock(&readHookMutex);
    beforeReadHook = std::move(hook);
}

void NoteSession::setAfterBackgroundReadForTesting(std::function<void()> hook)
{
    const QMutexLocker lock(&readHookMutex);
    afterReadHook = std::move(hook);
}

void NoteSession::setBeforeBackgroundCheckForTesting(std::function<void()> hook)
{
    const QMutexLocker lock(&readHookMutex);
    beforeCheckHook = std::move(hook);
}

void NoteSession::setBetweenBackgroundReadPiecesForTesting(std::function<void()> hook)
{
    const QMutexLocker lock(&readHookMutex);
    betweenReadPiecesHook = std::move(hook);
}

void NoteSession::setColorLabel(int label)
{
    writes_.settle();
    label_ = label;
}

NoteSession::Rules NoteSession::ownWindowRules()
{
    Rules rules;
    rules.deletedNoteIsWrittenAnew = true;
    rules.emptyTextIsWritten = true;
    rules.asksAboutLockAndMarkup = false;
    rules.declinedEncodingWaitsForLeaving = true;
    return rules;
}

NoteSession::Loaded NoteSession::attachView(NoteView &view, ViewRole role)
{
    views_.attach(view, role);
    followViewRoles();
    Loaded loaded;
    loaded.title = title_;
    loaded.label = label_;
    if (reading_) {
        loaded.reading = true;
        return loaded;
    }
    loaded.editable = writable_ && !gone_;
    loaded.text = views_.currentNoteText();
    loaded.caret = qBound(0, caret(), int(loaded.text.size()));
    views_.textGiven(view);
    return loaded;
}

void NoteSession::detachView(NoteView &view)
{
    if (!views_.contains(view))
        return;
    // What the view typed a moment ago is the note's, whoever writes it.
    if (view.takeUnannouncedEdit() && hasNote() && !gone_) {
        hasEdits_ = true;
        ++editSerial_;
        DelayedPerform::rearmWithin(this, saveKey, saveDelayMs, longestSaveWaitMs,
                                    [this] { saveAfterPause(); });
    }
    if (views_.leader() == &view)
        caret_ = view.caret();
    views_.detach(view);
    followViewRoles();
}

void NoteSession::followViewRoles()
{
    if (views_.isEmpty())
        return;
    rules_ = views_.hasViewOfRole(ViewRole::NotebookList) ? listRules() : ownWindowRules();
}

void NoteSession::gatherViewsEdits()
{
    if (takeUnannouncedEdits() && hasNote() && !gone_)
        textHasChangedAndShouldBeSaved();
}

void NoteSession::undoEdit()
{
    if (NoteView *leader = views_.leader())
        leader->undoEdit();
}

void NoteSession::redoEdit()
{
    if (NoteView *leader = views_.leader())
        leader->redoEdit();
}

bool NoteSession::takeUnannouncedEdits()
{
    bool typed = false;
    views_.forEach([&typed](NoteView &view) { typed = view.takeUnannouncedEdit() || typed; });
    return typed;
}

void NoteSession::bringInWaitingInput()
{
    views_.forEach([](NoteView &view) { view.bringInWaitingInput(); });
}

int NoteSession::caret() const
{
    if (NoteView *leader = views_.leader())
        return leader->caret();
    return caret_;
}

void NoteSession::tellTextFromDisk(const QString &text)
{
    views_.replaceText(text);
    Q_EMIT textReplacedFromDisk(text);
}

void NoteSession::noteMoved(const QString &folderWithSlash, const QString &fileName)
{
    writes_.settle();
    folder_ = folderWithSlash;
    extension_ = NoteListing::pathExtension(fileName);
    title_ = NoteListing::deletingPathExtension(fileName);
    lockFileLastPathChecked_ = textFilePath();
    // What was known of the file holds for it under its new name: the same file.
    disk_.moved(textFilePath());
    watch();
    views_.forEach([](NoteView &view) { view.noteMoved(); });
}

void NoteSession::noteTrashed(const QString &where)
{
    writes_.settle();
    dropReading();
    diskCheck_.cancel();
    DelayedPerform::cancel(this, saveKey);
    DelayedPerform::cancel(this, diskCheckKey);
    hasEdits_ = false;
    writable_ = false;
    gone_ = true;
    if (std::exchange(question_, Question::None) != Question::None)
        Q_EMIT questionSettled();
    watch();
    views_.forEach([&where](NoteView &view) { view.noteGone(where); });
}

void NoteSession::watch()
{
    // An atomic replace (ours or a sync client's) puts a new file under the name:
    // the watch follows the name, and the folder tells of files renamed into it.
    const QStringList watched = watcher_->files() + watcher_->directories();
    if (!watched.isEmpty())
        watcher_->removePaths(watched);
    if (!hasNote())
        return;
    const QString textFile = textFilePath();
    QStringList paths{QFileInfo(textFile).absolutePath()};
    if (QFileInfo::exists(textFile))
        paths.append(textFile);
    watcher_->addPaths(paths);
}

void NoteSession::checkDiskInBackground()
{
    // The file is compared in the background (for a file of the same size that means
    // reading and hashing all of it); only a change found there is looked at again,
    // and acted on, here.
    watch();
    if (reading_) {
        checkAfterRead_ = true; // compared with the text once it is in
        return;
    }
    if (!hasNote() || !writable_ || question_ != Question::None)
        return;
    if (writes_.isRunning()) {
        // What the watch saw is most likely our own write: looked at once it is done.
        checkAfterWrite_ = true;
        return;
    }
    const quint64 writes = writes_.started();
    diskCheck_.run(
        [disk = disk_](const BackgroundWork::CancelFlag &) mutable {
            runReadHook(beforeCheckHook);
            return disk.check();
        },
        [this, writes](DiskChangeCheck::Change change) {
            if (writes != writes_.started() || writes_.isRunning()) {
                // Compared with what the file held before a write of ours.
                DelayedPerform::rearm(this, diskCheckKey, diskCheckDelayMs,
                                      [this] { checkDiskInBackground(); });
                return;
            }
            if (change != DiskChangeCheck::Change::None)
                checkDisk();
        });
}

void NoteSession::checkDisk()
{
    DelayedPerform::cancel(this, diskCheckKey);
    writes_.settle();
    watch();
    if (reading_) {
        checkAfterRead_ = true;
        return;
    }
    if (!hasNote() || !writable_ || question_ != Question::None)
        return;
    const DiskChangeCheck::Change change = disk_.check();
    if (change == DiskChangeCheck::Change::None)
        return; // another file of the folder, or our own write
    takeViewsEdits();
    if (!hasEdits_) {
        // Nothing of the user's is lost by showing the file as it is now.
        QString reloaded;
        if (change == DiskChangeCheck::Change::Modified && reloadFromDisk(&reloaded, true))
            tellTextFromDisk(reloaded);
        return;
    }
    if (settledByRules(change))
        return;
    if (asksInWindow_)
        raiseQuestion(change);
}

QuestionBar::Question NoteSession::changedOnDiskQuestion(const QString &title)
{
    QuestionBar::Question question;
    question.title = text("ENTRY_CHANGED_ON_DISK_TITLE");
    question.message = text("ENTRY_CHANGED_ON_DISK_MESSAGE").arg(title);
    question.buttons = {text("ENTRY_CHANGED_ON_DISK_KEEP_MINE"),
                        text("ENTRY_CHANGED_ON_DISK_USE_DISK"),
                        text("ENTRY_CHANGED_ON_DISK_KEEP_BOTH")};
    // Keeping both loses nothing of either side.
    question.suggested = 2;
    return question;
}

void NoteSession::raiseQuestion(DiskChangeCheck::Change change)
{
    QuestionBar::Question question;
    if (change == DiskChangeCheck::Change::Deleted) {
        question_ = Question::Deleted;
        const bool folderGone = !QFileInfo(folder_).isDir();
        question.title =
            text(folderGone ? "NOTEBOOK_REMOVED_ELSEWHERE_TITLE" : "ENTRY_DELETED_ELSEWHERE_TITLE");
        question.message = text(folderGone ? "NOTEBOOK_REMOVED_ELSEWHERE_MESSAGE"
                                           : "ENTRY_DELETED_ELSEWHERE_MESSAGE")
                               .arg(title_, QDir::toNativeSeparators(folder_));
        question.buttons = {text("ENTRY_DELETED_ELSEWHERE_LET_GO"),
                            text("ENTRY_DELETED_ELSEWHERE_KEEP")};
        question.suggested = 1;
    } else {
        question_ = Question::Modified;
        question = changedOnDiskQuestion(title_);
    }
    DelayedPerform::cancel(this, saveKey);
    asked_ = question;
    Q_EMIT questionRaised(question);
    views_.forEach([&question](NoteView &view) { view.questionRaised(question); });
}

void NoteSession::tellAnswerFirst() const
{
    AlertHelper::warningWithTitle(text("CLOSE_WAITS_FOR_ANSWER_TITLE"),
                                  text("CLOSE_WAITS_FOR_ANSWER_MESSAGE").arg(title_));
}

void NoteSession::answerQuestion(int index)
{
    writes_.settle();
    const Question asked = std::exchange(question_, Question::None);
    if (asked == Question::None)
        return;
    Q_EMIT questionSettled();
    views_.forEach([](NoteView &view) { view.questionSettled(); });
    if (!hasNote())
        return;
    // What was typed while the question was open is part of the edit.
    if (takeUnannouncedEdits())
        hasEdits_ = true;
    if (asked == Question::Deleted) {
        if (index == 0) {
            letGo();
            return;
        }
        // Kept: written as a new file (and folder) of the user's choosing.
        disk_.rememberAbsent(textFilePath());
        writeOverOtherVersion(false);
        return;
    }
    if (index == 1) {
        QString reloaded;
        if (reloadFromDisk(&reloaded))
            tellTextFromDisk(reloaded);
        return;
    }
    writeOverOtherVersion(index == 2);
}

void NoteSession::letGo()
{
    const QString name = fileName();
    DelayedPerform::cancel(this, saveKey);
    hasEdits_ = false;
    changeWaiting_ = false;
    title_.clear();
    disk_.forget();
    watch();
    gone_ = true;
    views_.forEach([](NoteView &view) { view.noteGone(QString()); });
    Q_EMIT noteLetGo(name);
}

QString NoteSession::currentMarkupLanguageID(const UserDefaults &defaults)
{
    const QString key = QLatin1String(EditorSettingKeys::TypographyUseMarkupLanguage);
    return MarkupLanguages::markupLanguageIDForIndex(
        defaults.contains(key) ? defaults.integerForKey(key) : 1);
}

QString NoteSession::notePath() const
{
    return NoteFile::pathForTitle(folder_, title_, extension_);
}

QString NoteSession::textFilePath() const
{
    const QString path = notePath();
    if (!NoteFile::isPackageExtension(extension_))
        return path;
    const QString found = NoteFile::textFileInPackage(path);
    if (!found.isEmpty())
        return found;
    return path + QStringLiteral("/text.") +
           Textbundle::markupExtension(currentMarkupLanguageID(defaults_));
}

bool NoteSession::savePending() const
{
    return writes_.isRunning() ||
           DelayedPerform::isPending(const_cast<NoteSession *>(this), saveKey);
}

void NoteSession::checkLock(const QString &path)
{
    if (path == lockFileLastPathChecked_)
        return;
    lockFileLastPathChecked_ = path;
    LockPrompt::askToUnlockIfLocked(path, LockPrompt::Kind::File);
}

void NoteSession::warnAboutMixedMarkups(const QString &packagePath)
{
    const std::optional<QVariantMap> package = Textbundle::readTextbundleFromPath(packagePath);
    if (!package)
        return;
    const QString unknownType =
        package->value(QLatin1String(TextbundleReadResult::UnknownType_String)).toString();
    if (!unknownType.isEmpty()) {
        AlertHelper::criticalWithTitle(
            QStringLiteral("Unknown Markup-Identifier"),
            QStringLiteral("The Markup-Identifier for this document is set to %1. The "
                           "default-markup-language for this document has been set to "
                           "Markdown.")
                .arg(unknownType));
        return;
    }
    const QString language =
        package->value(QLatin1String(TextbundleReadResult::Markuplang_String)).toString().toLower();
    // A language outside our list (a dialect only an external converter knows)
    // names nothing to switch to, so there is nothing useful to warn about.
    if (MarkupLanguages::indexForMarkupLanguageID(language) == 0)
        return;
    const QString current = currentMarkupLanguageID(defaults_);
    if (language == current)
        return;
    AlertHelper::warningWithTitle(text("TEXTBUNDLE_MIXED_MARKUPS_TITLE"),
                                  text("TEXTBUNDLE_MIXED_MARKUPS_MESSAGE").arg(language, current));
}

void NoteSession::tellReadOnly(const char *titleKey, const char *messageKey)
{
    AlertHelper::informalWithTitle(text(titleKey), text(messageKey).arg(fileName()));
}

NoteSession::Loaded NoteSession::load(const QString &folderWithSlash, const QString &fileName)
{
    return start(folderWithSlash, fileName, false);
}

NoteSession::Loaded NoteSession::open(const QString &folderWithSlash, const QString &fileName)
{
    return start(folderWithSlash, fileName, true);
}

NoteSession::Loaded NoteSession::start(const QString &folderWithSlash, const QString &fileName,
                                       bool inBackground)
{
    const Loaded loaded = startReading(folderWithSlash, fileName, inBackground);
    if (!loaded.refused && !loaded.reading)
        takeText(loaded);
    return loaded;
}

void NoteSession::takeText(const Loaded &loaded)
{
    // What the views are given now is the note's text.
    views_.setText(loaded.text);
    caret_ = loaded.caret;
    views_.textGivenToWaiting();
}

NoteSession::Loaded NoteSession::startReading(const QString &folderWithSlash,
                                              const QString &fileName, bool inBackground)
{
    Loaded loaded;
    if (!flush()) {
        loaded.refused = true;
        return loaded;
    }
    dropReading();
    gone_ = false;
    diskCheck_.cancel(); // a look at the file being left
    folder_ = folderWithSlash;
    extension_ = NoteListing::pathExtension(fileName);
    title_ = NoteListing::deletingPathExtension(fileName);
    hasEdits_ = false;
    changeWaiting_ = false;
    writable_ = true;
    encodingDeclined_ = false;
    disk_.forget();
    diskText_.clear();
    loaded.title = title_;

    const QString path = notePath();
    label_ = ColorLabel::labelForFile(path);
    loaded.label = label_;
    const bool package = NoteFile::isPackageExtension(extension_);
    if (package && rules_.asksAboutLockAndMarkup)
        warnAboutMixedMarkups(path);
    const QString textFile = textFilePath();
    watch();
    if (NoteFile::isBrokenLink(path) || NoteFile::isBrokenLink(textFile)) {
        // Typing would make a file (and folders) wherever the link points.
        writable_ = loaded.editable = false;
        tellReadOnly("NOTE_BROKEN_LINK_TITLE", "NOTE_BROKEN_LINK_MESSAGE");
        return loaded;
    }
    if (package && FileManager::leadsOutside(textFile, path)) {
        // A package is one folder: its text is never read through a link out of it.
        writable_ = loaded.editable = false;
        tellReadOnly("NOTE_LINK_OUTSIDE_TITLE", "NOTE_LINK_OUTSIDE_MESSAGE");
        return loaded;
    }
    if (!QFileInfo::exists(textFile)) {
        disk_.rememberAbsent(textFile);
        return loaded;
    }

    if (rules_.asksAboutLockAndMarkup)
        checkLock(textFile);
    auto read = std::make_shared<Read>();
    read->textFile = textFile;
    read->maximum = maximumEditableSize_;
    // Read up to the limit whatever size the file reports: a device reports 0 and
    // never ends.
    read->reportedSize = QFileInfo(textFile).size();
    if (!inBackground || read->reportedSize < backgroundReadSize_) {
        readFile(*read);
        return takeOverRead(*read, loaded);
    }

    // Nothing is written for the note until its text is in: there is none to write.
    writable_ = false;
    auto reading = std::make_unique<Reading>();
    reading->serial = ++readings_;
    reading->cancel = BackgroundWork::newCancelFlag();
    reading->loaded = loaded;
    loaded.reading = true;
    const quint64 serial = reading->serial;
    reading->future = BackgroundWork::run(
        this,
        [read, cancel = reading->cancel]() -> std::shared_ptr<Read> {
            runReadHook(beforeReadHook);
            if (cancel->load())
                return {};
            // A read dropped midway (tens of megabytes read, decoded and hashed)
            // gives its thread back within a piece.
            const auto stop = [&cancel] {
                runReadHook(betweenReadPiecesHook);
                return cancel->load();
            };
            const auto afterRead = [] { runReadHook(afterReadHook); };
            readFile(*read, afterRead, stop);
            // A read no longer wanted lets its buffers go here, not on the window's
            // thread.
            if (cancel->load())
                return {};
            return read;
        },
        [this, serial](const std::shared_ptr<Read> &result) { finishRead(serial, result); });
    reading_ = std::move(reading);
    return loaded;
}

void NoteSession::readFile(Read &read, const std::function<void()> &afterRead,
                           const std::function<bool()> &stop)
{
    read.file = stop ? NoteFile::readBeginning(read.textFile, read.maximum, stop)
                     : NoteFile::readBeginning(read.textFile, read.maximum);
    if (read.file.stopped)
        return;
    if (afterRead)
        afterRead();
    if (!read.file.ok || !read.file.complete)
        return;
    if (!read.file.exists) {
        // Gone since it was looked for: the note has no file, as one never saved.
        read.disk.rememberAbsent(read.textFile);
        return;
    }
    // Our bytes, and the file's state as it is after reading them: a change made
    // while they were read counts as a change at the next look.
    if (!read.disk.remember(read.textFile, read.file.bytes, stop))
        return;
    read.file.bytes = QByteArray();
    read.caret = CursorPositionAttribute::getCursorPositionForDocument(read.textFile);
    read.writeProtected = NoteFile::isWriteProtected(read.textFile);
}

NoteSession::Loaded NoteSession::takeOverRead(const Read &read, Loaded loaded)
{
    const NoteFile::ReadResult &file = read.file;
    if (!file.ok) {
        // Typing into the editor must not end in an empty file over the real one.
        writable_ = loaded.editable = false;
        loaded.error = file.error;
        return loaded;
    }
    if (!file.complete) {
        // Shown in part, never written: a save could only write back that part.
        writable_ = loaded.editable = false;
        encoding_ = file.encoding;
        lastModified_ = file.modified;
        loaded.text = file.text;
        const QLocale locale;
        AlertHelper::informalWithTitle(
            text("NOTE_TOO_LARGE_TITLE"),
            text("NOTE_TOO_LARGE_MESSAGE")
                .arg(this->fileName(),
                     locale.formattedDataSize(qMax(read.reportedSize, maximumEditableSize_ + 1), 1,
                                              QLocale::DataSizeSIFormat),
                     locale.formattedDataSize(maximumEditableSize_, 0, QLocale::DataSizeSIFormat)));
        return loaded;
    }
    if (!file.exists) {
        disk_ = read.disk;
        return loaded;
    }
    encoding_ = file.encoding;
    lastModified_ = file.modified;
    disk_ = read.disk;
    diskText_ = file.text;
    loaded.text = file.text;
    loaded.caret = qBound(0, read.caret, int(file.text.size()));
    if (file.notText) {
        // Shown, never written: one typed character would rewrite every byte.
        writable_ = loaded.editable = false;
        tellReadOnly("NOTE_NOT_TEXT_TITLE", "NOTE_NOT_TEXT_MESSAGE");
    } else if (read.writeProtected) {
        // Someone made the file read-only; the atomic save would replace it anyway.
        writable_ = loaded.editable = false;
        tellReadOnly("NOTE_READ_ONLY_TITLE", "NOTE_READ_ONLY_MESSAGE");
    }
    return loaded;
}

void NoteSession::finishRead(quint64 serial, const std::shared_ptr<Read> &read)
{
    if (!reading_ || reading_->serial != serial || !read)
        return; // overtaken by a newer note, or taken over already
    const std::unique_ptr<Reading> reading = std::move(reading_);
    // Whatever was announced meanwhile came from no view of this note's text.
    hasEdits_ = false;
    writable_ = true;
    const Loaded loaded = takeOverRead(*read, reading->loaded);
    if (std::exchange(checkAfterRead_, false) && writable_)
        DelayedPerform::rearm(this, diskCheckKey, diskCheckDelayMs,
                              [this] { checkDiskInBackground(); });
    takeText(loaded);
    views_.forEach([&loaded](NoteView &view) { view.noteRead(loaded); });
    Q_EMIT noteRead(loaded);
}

void NoteSession::finishReading()
{
    if (!reading_)
        return;
    const quint64 serial = reading_->serial;
    QFuture<std::shared_ptr<Read>> future = reading_->future;
    future.waitForFinished();
    if (future.resultCount() > 0)
        finishRead(serial, future.result());
}

void NoteSession::finishReadingWhileDrawing()
{
    if (!reading_)
        return;
    const QCoreApplication *application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread()) {
        // The read's return, posted to this thread, wakes the wait.
        const quint64 serial = reading_->serial;
        const QFuture<std::shared_ptr<Read>> future = reading_->future;
        while (reading_ && reading_->serial == serial && !future.isFinished())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                            QEventLoop::WaitForMoreEvents);
    }
    finishReading();
}

void NoteSession::dropReading()
{
    checkAfterRead_ = false;
    if (!reading_)
        return;
    reading_->cancel->store(true);
    reading_.reset();
}

bool NoteSession::beginNewNote(const QString &folderWithSlash, const QString &title)
{
    if (!flush())
        return false;
    dropReading();
    diskCheck_.cancel(); // a look at the file being left
    folder_ = folderWithSlash;
    title_ = title;
    extension_ = NoteFile::defaultExtension(defaults_);
    encoding_ = QByteArrayLiteral("UTF-8");
    lastModified_ = QDateTime();
    hasEdits_ = false;
    changeWaiting_ = false;
    writable_ = true;
    encodingDeclined_ = false;
    label_ = 0;
    gone_ = false;
    diskText_.clear();
    disk_.rememberAbsent(textFilePath());
    watch();
    Loaded empty;
    takeText(empty);
    return true;
}

bool NoteSession::close()
{
    if (!flush())
        return false;
    dropReading();
    diskCheck_.cancel(); // a look at the file being left
    title_.clear();
    hasEdits_ = false;
    changeWaiting_ = false;
    encodingDeclined_ = false;
    gone_ = false;
    disk_.forget();
    views_.forgetText();
    watch();
    return true;
}

void NoteSession::retire()
{
    // Every view wrote what it held before it went (a window closing, the main
    // window showing another note); a write still running is waited for, and the
    // file is never left half replaced.
    writes_.settle();
    dropReading();
    diskCheck_.cancel();
    DelayedPerform::cancel(this, saveKey);
    DelayedPerform::cancel(this, diskCheckKey);
    title_.clear();
    hasEdits_ = false;
    disk_.forget();
    watch();
}

void NoteSession::textHasChangedAndShouldBeSaved()
{
    if (gone_)
        return;
    hasEdits_ = true;
    ++editSerial_;
    DelayedPerform::rearmWithin(this, saveKey, saveDelayMs, longestSaveWaitMs,
                                [this] { saveAfterPause(); });
}

void NoteSession::editHandedOver()
{
    if (gone_)
        return;
    hasEdits_ = true;
    ++editSerial_;
    if (!DelayedPerform::isPending(this, saveKey) && !writes_.isRunning())
        DelayedPerform::rearm(this, saveKey, saveDelayMs, [this] { saveAfterPause(); });
}

void NoteSession::saveAfterPause()
{
    startSave(true);
}

void NoteSession::startSave(bool afterPause)
{
    const QScopedValueRollback<bool> unattended(unattended_, true);
    DelayedPerform::cancel(this, saveKey);
    if (writes_.isRunning()) {
        // The running write took an older copy: the newest text follows it.
        writeAgain_ = true;
        return;
    }
    if (takeUnannouncedEdits() && hasNote()) {
        hasEdits_ = true;
        ++editSerial_;
    }
    if (!hasEdits_)
        return;
    if (!canWriteInBackground()) {
        const QScopedValueRollback<bool> pause(savingAfterPause_, afterPause);
        save(afterPause ? active_ : true);
        return;
    }
    startBackgroundWrite(afterPause, textParts(), {});
}

bool NoteSession::canWriteInBackground() const
{
    const bool package = NoteFile::isPackageExtension(extension_);
    return !writes_.isRunning() && hasNote() && views_.hasText() && writable_ && !gone_ &&
           question_ == Question::None && !(package && !QFileInfo::exists(notePath()));
}

// The one moment the window waits for: the copy of the text (its line ends are put
// back in the background, which for a big note is the longer part).
LineEndings::Text NoteSession::textParts() const
{
    return views_.currentText();
}

void NoteSession::startBackgroundWrite(bool afterPause, LineEndings::Text parts,
                                       const OverOtherVersion &over)
{
    auto write = std::make_shared<BackgroundWrite>();
    write->afterPause = afterPause;
    write->overOtherVersion = over.write;
    write->copyOtherVersionTo = over.copyTo;
    write->announceCopy = std::exchange(copiedBeside_, false);
    write->caret = caret();
    write->folder = folder_;
    write->notePath = notePath();
    write->textFile = textFilePath();
    write->encoding = encoding_;
    write->label = label_;
    write->diskText = diskText_;
    write->disk = disk_;
    write->editSerial = editSerial_;
    write->emptyIsWritten = rules_.emptyTextIsWritten;
    writes_.start(
        this,
        [write, parts = std::move(parts)]() mutable {
            write->content = parts.noteText();
            parts = {};
            // Kept as the disk's text once written: never a share of the editor's.
            BackgroundWork::takeOwnCopy(write->content);
            if (write->overOtherVersion) {
                write->diskText = QString();
                if (!write->copyOtherVersionTo.isEmpty()) {
                    if (!NoteFile::copyVersion(write->notePath, write->copyOtherVersionTo,
                                               &write->copyError))
                        return write;
                    write->copied = true;
                }
            } else {
                using Change = DiskChangeCheck::Change;
                write->change = write->disk.check();
                if (write->change == Change::None && !QFileInfo(write->folder).isDir())
                    write->change = Change::Deleted;
                if (write->change != Change::None)
                    return write; // asked about on the window's thread
                const bool unchanged = write->disk.knows() && write->content == write->diskText;
                // Big buffers are let go here, not on the window's thread.
                write->diskText = QString();
                if (unchanged) {
                    write->unchanged = true;
                    return write;
                }
            }
            std::function<void()> hook;
            {
                const QMutexLocker lock(&beforeWriteMutex);
                hook = beforeWriteHook;
            }
            if (hook)
                hook();
            // Looked at again once the new bytes are on disk, right before they take
            // the file's place: a change another program made during the write (an
            // append to a big note lands there easily) is asked about, not replaced.
            const auto unchanged = [&write]() -> bool {
                std::function<void()> hook;
                {
                    const QMutexLocker lock(&beforeWriteMutex);
                    hook = beforeReplaceHook;
                }
                if (hook)
                    hook();
                if (write->overOtherVersion)
                    return true; // the user's answer settled what the disk holds
                // Untouched since the first look (same file, size and change time to the
                // nanosecond): not read and hashed again. Else compared anew, and taken
                // as changed unless it holds the same and stays still meanwhile.
                if (write->disk.stillAsChecked())
                    return true;
                write->change = write->disk.check();
                if (write->change == DiskChangeCheck::Change::None && !write->disk.stillAsChecked())
                    write->change = DiskChangeCheck::Change::Modified;
                return write->change == DiskChangeCheck::Change::None;
            };
            if (write->content.isEmpty() && !write->emptyIsWritten) {
                // The file of an emptied note goes here, right after the looks at it
                // (as a write replaces the file right after its last look): on the
                // window's thread the look would read a long note whole again.
                if (!unchanged())
                    return write; // asked about on the window's thread
                write->existed = QFileInfo::exists(write->textFile);
                if (write->existed &&
                    !FileManager::removeItem(write->textFile, &write->removeError))
                    return write;
                write->removed = true;
                return write;
            }
            const bool exists = QFileInfo::exists(write->textFile);
            // The caret and, for a note that is its text file, the label go onto the
            // new file before it takes the note's place: a crash then loses neither.
            const bool ownFile = write->notePath == write->textFile;
            write->written = NoteFile::write(
                write->textFile, write->content,
                exists ? write->encoding : QByteArrayLiteral("UTF-8"), unchanged,
                {write->caret, ownFile ? std::optional<int>(write->label) : std::nullopt});
            if (write->written.failure == NoteFile::Failure::Changed) {
                write->written = NoteFile::WriteResult();
                return write; // asked about on the window's thread
            }
            if (!write->written.ok)
                return write;
            write->disk.remember(write->textFile, write->written.bytes);
            write->written.bytes = QByteArray();
            // A package keeps its label on the package, which no write replaces.
            if (!ownFile)
                ColorLabel::setLabelForFile(write->label, write->notePath);
            return write;
        },
        [this](const std::shared_ptr<BackgroundWrite> &write, bool waited) {
            takeOverWrite(*write, waited);
        });
}

void NoteSession::takeOverWrite(const BackgroundWrite &write, bool waited)
{
    const QScopedValueRollback<bool> unattended(unattended_, !waited);
    // The copy beside the note is announced by the write that succeeds.
    if (write.announceCopy || write.copied)
        copiedBeside_ = true;
    if (std::exchange(checkAfterWrite_, false))
        DelayedPerform::rearm(this, diskCheckKey, diskCheckDelayMs,
                              [this] { checkDiskInBackground(); });
    const bool again = std::exchange(writeAgain_, false);
    const auto rearm = [this] {
        DelayedPerform::rearm(this, saveKey, saveDelayMs, [this] { saveAfterPause(); });
    };
    // A pause that ended during the write: the newer text is written now, or, when
    // someone waited for this write, after a pause (whoever waited may write first).
    const auto writeNewer = [&] {
        if (!again)
            return;
        if (waited)
            rearm();
        else
            saveAfterPause();
    };
    const bool newest = write.editSerial == editSerial_;
    if (write.removed || !write.removeError.isEmpty()) {
        if (!write.removeError.isEmpty()) {
            // The edit stays pending, as after a write that failed.
            if (waited) {
                rearm();
                return;
            }
            reportFailure(write.removeError);
            writeNewer();
            return;
        }
        if (write.existed)
            Q_EMIT noteRemoved(fileName());
        disk_.rememberAbsent(write.textFile);
        diskText_.clear();
        if (newest)
            hasEdits_ = false;
        watch();
        if (std::exchange(copiedBeside_, false))
            Q_EMIT noteCreated(fileName());
        writeNewer();
        return;
    }
    if (write.overOtherVersion && !write.written.ok) {
        // The user's answer is carried out now, whoever waited: a copy that failed is
        // told (the edit stays pending, and is asked about again at its next save);
        // an encoding to ask about, a failure to tell or an empty text is left to the
        // write here.
        if (!write.copyError.isEmpty())
            reportFailure(write.copyError);
        else
            writeNow();
        writeNewer();
        return;
    }
    if (write.written.failure == NoteFile::Failure::Encoding && encodingDeclined_ &&
        write.afterPause && !waited)
        return; // the user said "not now" to the encoding: no question until the note is left
    if (write.change != DiskChangeCheck::Change::None ||
        write.written.failure == NoteFile::Failure::Encoding) {
        if (waited) {
            rearm();
            return;
        }
        // The write on the window's thread can ask the user, and writes the text as
        // it is now.
        const QScopedValueRollback<bool> afterPause(savingAfterPause_, write.afterPause);
        save(write.afterPause ? active_ : true);
        return;
    }
    if (write.unchanged) {
        disk_ = write.disk;
        if (newest)
            hasEdits_ = false;
        writeNewer();
        return;
    }
    if (!write.written.ok) {
        // The edit stays pending. Whoever waited writes or tries again itself, and
        // says why it failed then.
        if (waited) {
            rearm();
            return;
        }
        reportFailure(write.written.error);
        writeNewer();
        return;
    }
    const bool created = write.written.created;
    if (created)
        encoding_ = QByteArrayLiteral("UTF-8");
    lastModified_ = write.written.modified;
    disk_ = write.disk;
    diskText_ = write.content;
    if (newest)
        hasEdits_ = false;
    watch();
    const bool announceCopy = std::exchange(copiedBeside_, false);
    if ((created && !NoteFile::isPackageExtension(extension_)) || announceCopy)
        Q_EMIT noteCreated(fileName());
    else
        Q_EMIT noteSaved(fileName());
    writeNewer();
}

bool NoteSession::writeOverOtherVersion(bool keepTheirs)
{
    // A big text is written in the background while the window keeps drawing, as
    // every write made at once; the user's input waits until it is written.
    if (canWriteInBackground()) {
        LineEndings::Text parts = textParts();
        if (parts.lineFeeds.size() >= backgroundWriteSize_) {
            DelayedPerform::cancel(this, saveKey);
            const quint64 serial = editSerial_;
            startBackgroundWrite(false, std::move(parts),
                                 {true, keepTheirs ? conflictCopyPath() : QString()});
            writes_.settleWhileDrawing();
            // Written unless the edit it took is still pending. An edit handed over
            // during the write (a timer of another view) follows it, in the usual
            // way: over the file as it now is, or asked about again when the kept
            // text could not be written.
            return editSerial_ == serial ? !hasEdits_ : saveEditedString();
        }
    }
    if (keepTheirs && !keepTheirsAsCopy())
        return false;
    return writeNow();
}

bool NoteSession::flush(bool mayAsk)
{
    writes_.settleWhileDrawing();
    bringInWaitingInput();
    // What the editor changed a moment ago counts, announced or not.
    if (takeUnannouncedEdits() && hasNote())
        hasEdits_ = true;
    if (!hasEdits_) {
        DelayedPerform::cancel(this, saveKey);
        return true;
    }
    return saveEditedString(mayAsk);
}

void NoteSession::reportFailure(const QString &error)
{
    if (unattended_ && error == failureTold_ && editSerial_ == failureToldSerial_)
        return;
    failureTold_ = error;
    failureToldSerial_ = editSerial_;
    AlertHelper::criticalWithTitle(text("ENTRY_COULDNT_SAVED"), error);
}

bool NoteSession::saveEditedString(bool mayAsk)
{
    writes_.settleWhileDrawing();
    // A big text is checked against the disk, encoded and written in the background
    // while the window keeps drawing; the user's input waits until it is written,
    // as it would for a write on the window's thread. Whatever that write cannot do
    // alone (a change on disk, an encoding that cannot hold the text, a failure) is
    // left to the write below, which can ask and tell the user. An edit handed
    // over meanwhile (a timer of another view) is written by another round.
    for (int round = 0; round < 3; ++round) {
        if (takeUnannouncedEdits() && hasNote()) {
            hasEdits_ = true;
            ++editSerial_;
        }
        if (!hasEdits_ || !canWriteInBackground())
            break;
        LineEndings::Text parts = textParts();
        if (parts.lineFeeds.size() < backgroundWriteSize_)
            break;
        const quint64 serial = editSerial_;
        DelayedPerform::cancel(this, saveKey);
        startBackgroundWrite(false, std::move(parts), {});
        writes_.settleWhileDrawing();
        if (hasEdits_ && editSerial_ == serial)
            break; // not written: the write below says why
    }
    return save(mayAsk);
}

NoteSession::Outcome NoteSession::resolveChange(DiskChangeCheck::Change change,
                                                QString *reloadedText)
{
    using Change = DiskChangeCheck::Change;
    if (settledByRules(change))
        return Outcome::Write;
    if (asksInWindow_) {
        // Asked in the window; the edit waits for the answer.
        if (question_ == Question::None)
            raiseQuestion(change);
        return Outcome::Waiting;
    }
    if (change == Change::Deleted) {
        const bool folderGone = !QFileInfo(folder_).isDir();
        const int answer = AlertHelper::warningWithTitle(
            text(folderGone ? "NOTEBOOK_REMOVED_ELSEWHERE_TITLE" : "ENTRY_DELETED_ELSEWHERE_TITLE"),
            text(folderGone ? "NOTEBOOK_REMOVED_ELSEWHERE_MESSAGE"
                            : "ENTRY_DELETED_ELSEWHERE_MESSAGE")
                .arg(title_, QDir::toNativeSeparators(folder_)),
            text("ENTRY_DELETED_ELSEWHERE_LET_GO"), text("ENTRY_DELETED_ELSEWHERE_KEEP"));
        if (answer == AlertFirstButtonReturn) {
            letGo();
            return Outcome::LetGo;
        }
        // Kept: written as a new file (and folder) of the user's choosing.
        disk_.rememberAbsent(textFilePath());
        return Outcome::Write;
    }
    const int answer = AlertHelper::warningWithTitle(
        text("ENTRY_CHANGED_ON_DISK_TITLE"), text("ENTRY_CHANGED_ON_DISK_MESSAGE").arg(title_),
        text("ENTRY_CHANGED_ON_DISK_KEEP_MINE"), text("ENTRY_CHANGED_ON_DISK_USE_DISK"),
        text("ENTRY_CHANGED_ON_DISK_KEEP_BOTH"));
    if (answer == AlertSecondButtonReturn) {
        if (!reloadFromDisk(reloadedText))
            return Outcome::Failed;
        return Outcome::Reloaded;
    }
    return answer == AlertFirstButtonReturn ? Outcome::Write : Outcome::KeepBoth;
}

bool NoteSession::reloadFromDisk(QString *text, bool quiet)
{
    const QString textFile = textFilePath();
    RegularFile::Contents contents = RegularFile::read(textFile, NoteFile::largestReadableFile);
    if (!contents.ok || !contents.complete) {
        if (!quiet)
            reportFailure(contents.ok ? QStringLiteral("%1: larger than %2 bytes")
                                            .arg(textFile)
                                            .arg(NoteFile::largestReadableFile)
                                      : contents.error);
        return false;
    }
    const QByteArray bytes = std::move(contents.bytes);
    std::optional<QString> decoded = NoteFile::decode(bytes, encoding_);
    if (!decoded) {
        auto [encoding, detected] = NoteFile::detect(bytes);
        encoding_ = encoding;
        decoded = detected;
    }
    DelayedPerform::cancel(this, saveKey);
    hasEdits_ = false;
    changeWaiting_ = false;
    lastModified_ = NoteFile::modificationDate(textFile);
    disk_.remember(textFile, bytes);
    diskText_ = *decoded;
    *text = *decoded;
    return true;
}

bool NoteSession::settledByRules(DiskChangeCheck::Change change)
{
    if (change != DiskChangeCheck::Change::Deleted || !rules_.deletedNoteIsWrittenAnew)
        return false;
    // The user's text is the note now: the next save makes its file again.
    disk_.rememberAbsent(textFilePath());
    diskText_.clear();
    return true;
}

void NoteSession::editConflictsWithDisk()
{
    writes_.settle();
    if (!hasNote() || !writable_)
        return;
    hasEdits_ = true;
    ++editSerial_;
    if (question_ != Question::None)
        return;
    QString reloaded;
    switch (resolveChange(DiskChangeCheck::Change::Modified, &reloaded)) {
    case Outcome::Reloaded:
        tellTextFromDisk(reloaded);
        break;
    case Outcome::Write:
        writeOverOtherVersion(false);
        break;
    case Outcome::KeepBoth:
        writeOverOtherVersion(true);
        break;
    default:
        break;
    }
}

QString NoteSession::conflictCopyPath() const
{
    return NoteFile::freePathForTitle(folder_, text("ENTRY_CONFLICT_COPY_NAME").arg(title_),
                                      extension_);
}

QString NoteSession::conflictCopyPath(const QString &notePath)
{
    const QFileInfo note(notePath);
    return NoteFile::freePathForTitle(note.absolutePath() + QLatin1Char('/'),
                                      text("ENTRY_CONFLICT_COPY_NAME").arg(note.completeBaseName()),
                                      note.suffix());
}

bool NoteSession::keepTheirsAsCopy()
{
    // The other version stays beside the note under a name of its own; the note's
    // own file then takes the edit.
    QString error;
    if (!NoteFile::copyVersion(notePath(), conflictCopyPath(), &error)) {
        reportFailure(error);
        return false;
    }
    copiedBeside_ = true;
    return true;
}

bool NoteSession::save(bool mayAsk)
{
    writes_.settle();
    // What another view holds back (the full-screen mode hands its text over only
    // after a pause of its own) is part of what the pause of a second writes.
    if (takeUnannouncedEdits() && hasNote())
        hasEdits_ = true;
    DelayedPerform::cancel(this, saveKey);
    if (!hasEdits_)
        return true;
    if (!hasNote() || !views_.hasText() || !writable_ || gone_) {
        hasEdits_ = false;
        return true;
    }
    if (question_ != Question::None)
        return false; // the answer decides what is written
    DiskChangeCheck::Change change = disk_.check();
    if (change == DiskChangeCheck::Change::None && !QFileInfo(folder_).isDir())
        change = DiskChangeCheck::Change::Deleted; // the notebook folder went away
    if (change == DiskChangeCheck::Change::None && disk_.knows() && currentText() == diskText_) {
        // The text is the file's again (typed and undone, or taken over): no write.
        hasEdits_ = false;
        return true;
    }
    if (change != DiskChangeCheck::Change::None) {
        if (!mayAsk && !asksInWindow_) {
            // Nobody to ask: nothing is written, and the edit waits for the window.
            changeWaiting_ = true;
            return false;
        }
        changeWaiting_ = false;
        QString reloaded;
        switch (resolveChange(change, &reloaded)) {
        case Outcome::Reloaded:
            tellTextFromDisk(reloaded);
            return true;
        case Outcome::LetGo:
            return true;
        case Outcome::Failed:
        case Outcome::Waiting:
            return false;
        case Outcome::Write:
            return writeOverOtherVersion(false);
        case Outcome::KeepBoth:
            return writeOverOtherVersion(true);
        }
    }
    return writeNow(mayAsk);
}

bool NoteSession::writeNow(bool mayAsk)
{
    const QString content = currentText();
    const int caret = this->caret();
    const QString path = notePath();
    const bool package = NoteFile::isPackageExtension(extension_);
    const QString textFile = textFilePath();
    const bool announceCopy = std::exchange(copiedBeside_, false);

    if (content.isEmpty() && !rules_.emptyTextIsWritten) {
        if (QFileInfo::exists(textFile)) {
            QString error;
            if (!FileManager::removeItem(textFile, &error)) {
                reportFailure(error);
                return false;
            }
            Q_EMIT noteRemoved(fileName());
        }
        disk_.rememberAbsent(textFile);
        diskText_.clear();
        hasEdits_ = false;
        watch();
        if (announceCopy)
            Q_EMIT noteCreated(fileName());
        return true;
    }

    bool created = false;
    if (package && !QFileInfo::exists(path)) {
        if (!Textbundle::writeTextbundleForString(content, path, {},
                                                  currentMarkupLanguageID(defaults_))) {
            reportFailure(path);
            return false;
        }
        created = true;
        encoding_ = QByteArrayLiteral("UTF-8");
        lastModified_ = NoteFile::modificationDate(textFilePath());
        disk_.remember(textFilePath(), content.toUtf8());
    } else {
        const bool exists = QFileInfo::exists(textFile);
        QByteArray encoding = exists ? encoding_ : QByteArrayLiteral("UTF-8");
        // As in the background: caret and label are on the new file before the rename.
        const NoteFile::Stamps stamps{caret,
                                      path == textFile ? std::optional<int>(label_) : std::nullopt};
        NoteFile::WriteResult written = NoteFile::write(textFile, content, encoding, {}, stamps);
        if (written.failure == NoteFile::Failure::Encoding) {
            // Asked once: the user who said "not now" keeps typing undisturbed.
            if (encodingDeclined_ &&
                (savingAfterPause_ || (rules_.declinedEncodingWaitsForLeaving && !leaving_)))
                return false;
            if (!mayAsk) {
                encodingWaiting_ = true;
                return false;
            }
            // The note's old encoding cannot hold a character the user typed: offer
            // the one that holds every character, in the same alert.
            // Leaving (a window closing) the user may also let the edit go, or the
            // window could never be closed without a save the user does not want.
            const QString message =
                text("ENTRY_ENCODING_CANNOT_HOLD_MESSAGE").arg(QString::fromLatin1(encoding));
            const int answer =
                leaving_ ? AlertHelper::criticalWithTitle(
                               text("ENTRY_COULDNT_SAVED"), message, text("ENTRY_SAVE_AS_UTF8"),
                               text("ENTRY_DISCARD_EDIT"), text("ENTRY_DONT_SAVE_NOW"))
                         : AlertHelper::criticalWithTitle(text("ENTRY_COULDNT_SAVED"), message,
                                                          text("ENTRY_SAVE_AS_UTF8"),
                                                          text("ENTRY_DONT_SAVE_NOW"));
            if (leaving_ && answer == AlertSecondButtonReturn) {
                // Let go, as the user chose: the file keeps what it held.
                hasEdits_ = false;
                return true;
            }
            if (answer != AlertFirstButtonReturn) {
                encodingDeclined_ = true;
                return false;
            }
            encoding = QByteArrayLiteral("UTF-8");
            written = NoteFile::write(textFile, content, encoding, {}, stamps);
            if (written.ok)
                encoding_ = encoding;
        }
        if (!written.ok) {
            reportFailure(written.error);
            return false;
        }
        created = written.created && !package;
        if (written.created)
            encoding_ = QByteArrayLiteral("UTF-8");
        lastModified_ = written.modified;
        disk_.remember(textFile, written.bytes);
    }
    if (package) {
        // A package made just now got neither; its label lives on the package.
        if (created)
            CursorPositionAttribute::saveCursorPosition(caret, textFilePath());
        ColorLabel::setLabelForFile(label_, path);
    }
    diskText_ = content;
    hasEdits_ = false;
    watch();
    if (created || announceCopy)
        Q_EMIT noteCreated(fileName());
    else
        Q_EMIT noteSaved(fileName());
    return true;
}

void NoteSession::windowDidResignMain()
{
    writes_.settleWhileDrawing();
    // Another window may take the keyboard now: what was typed here is written
    // (asked in the bar if it must be).
    if (asksInWindow_ && hasEdits_)
        startSave(false);
    active_ = false;
    checkForFolderModification_ = true;
    folderLastModDateWhenLeaving_ = NoteFile::modificationDate(folder_);
}

void NoteSession::takeViewsEdits()
{
    // What a view typed a moment ago counts, announced or not.
    if (takeUnannouncedEdits())
        hasEdits_ = true;
    if (hasEdits_ && views_.hasText() && currentText() == diskText_)
        hasEdits_ = false; // typed and taken back: nothing of the user's is at stake
}

NoteSession::Reactivation NoteSession::takeBackFromDisk()
{
    Reactivation result;
    const DiskChangeCheck::Change change = disk_.check();
    // A key typed as the window came back is an edit the file's text must not replace.
    if (change != DiskChangeCheck::Change::None)
        takeViewsEdits();
    if (hasEdits_ || changeWaiting_) {
        if (change != DiskChangeCheck::Change::None || changeWaiting_) {
            // Both sides changed: the user decides which one survives.
            changeWaiting_ = false;
            QString reloaded;
            const Outcome answer = change == DiskChangeCheck::Change::None
                                       ? Outcome::Write
                                       : resolveChange(change, &reloaded);
            switch (answer) {
            case Outcome::Reloaded:
                result.reloaded = true;
                result.text = reloaded;
                break;
            case Outcome::Write:
            case Outcome::KeepBoth:
                writeOverOtherVersion(answer == Outcome::KeepBoth);
                break;
            default:
                break;
            }
        }
    } else if (change == DiskChangeCheck::Change::Modified) {
        QString reloaded;
        if (reloadFromDisk(&reloaded)) {
            result.reloaded = true;
            result.text = reloaded;
        }
    }
    return result;
}

NoteSession::Reactivation NoteSession::windowDidBecomeMain()
{
    writes_.settleWhileDrawing();
    active_ = true;
    Reactivation result;
    if (reading_)
        checkAfterRead_ = true; // the file may have changed while the window was away
    if (hasNote() && writable_ && question_ == Question::None) {
        if (!changeWaiting_ && textParts().lineFeeds.size() >= backgroundWriteSize_) {
            // A big note's file of the same size is read and hashed to be compared:
            // that runs in the background, and only a change found there is looked
            // at again, and acted on, here.
            const quint64 writes = writes_.started();
            const QString file = textFilePath();
            diskCheck_.run(
                [disk = disk_](const BackgroundWork::CancelFlag &) mutable {
                    runReadHook(beforeCheckHook);
                    return disk.check();
                },
                [this, writes, file](DiskChangeCheck::Change change) {
                    if (writes != writes_.started() || writes_.isRunning() ||
                        file != textFilePath())
                        return; // compared with what the file held before a write of ours
                    if (change == DiskChangeCheck::Change::None || !hasNote() || !writable_ ||
                        question_ != Question::None)
                        return;
                    const Reactivation back = takeBackFromDisk();
                    if (back.reloaded)
                        tellTextFromDisk(back.text);
                });
        } else {
            result = takeBackFromDisk();
            // Every view shows the file's text; the answer says so as well.
            if (result.reloaded)
                views_.replaceText(result.text);
        }
    }
    if (std::exchange(encodingWaiting_, false) && hasEdits_ && question_ == Question::None) {
        // The question a save could not ask while the window was away. An answer
        // "not now" given before stands: it is not asked again.
        const QScopedValueRollback<bool> pause(savingAfterPause_, true);
        save(true);
    }
    if (checkForFolderModification_) {
        checkForFolderModification_ = false;
        result.folderChanged = NoteFile::modificationDate(folder_) != folderLastModDateWhenLeaving_;
    }
    return result;
}
