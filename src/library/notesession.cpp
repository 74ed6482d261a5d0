/*
 * Keeps one note's file state: folder, title, extension, encoding, color label, writability and
 * the edit flags, plus a `disk_` snapshot used to notice changes made outside. The editor supplies
 * text and caret through callbacks set by `setTextSource`. `load`, `beginNewNote` and `close`
 * first flush any pending edit. Each edit re-arms a delayed save. `save` checks the disk for
 * outside changes or deletion, asks the user through `resolveChange` when allowed, then hands off
 * to `writeNow`. `writeNow` writes the text, or removes the file for empty text, and emits the
 * matching note signal. The window activation hooks hold back questions while inactive and
 * reconcile disk changes on return.
 */
#include "library/notesession.h"

#include "documents/textbundle.h"
#include "editor/editorsettingkeys.h"
#include "editor/markuplanguages.h"
#include "library/colorlabel.h"
#include "library/lockprompt.h"
#include "library/notefile.h"
#include "library/notelisting.h"
#include "platform/delayedperform.h"
#include "platform/filemanager.h"
#include "platform/regularfile.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "shared/alerthelper.h"
#include "shared/cursorpositionattribute.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QScopedValueRollback>

#include <utility>

namespace {

// Names the delayed save in DelayedPerform. The same key arms, cancels and queries it, so all
// three act on one pending timer.
const QString saveKey = QStringLiteral("saveEditedString");

QString text(const char *key)
{
    return StringsTable::text(QStringLiteral("Localizable"), QLatin1String(key));
}

} // namespace

NoteSession::NoteSession(UserDefaults &defaults, QObject *parent)
    : QObject(parent), defaults_(defaults)
{
}

NoteSession::~NoteSession() = default;

// Without a text source `save` drops edits unwritten (see its `!text_` check); a missing caret
// source saves caret 0.
void NoteSession::setTextSource(std::function<QString()> text, std::function<int()> caret)
{
    text_ = std::move(text);
    caret_ = std::move(caret);
}

void NoteSession::setUnannouncedEditSource(std::function<bool()> takeUnannouncedEdit)
{
    takeUnannouncedEdit_ = std::move(takeUnannouncedEdit);
}

// With no stored setting, index 1 is used.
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

// For a package, an existing text file inside it wins. Otherwise the name is "text." plus the
// extension of the current markup language, so a new package's file follows the current setting.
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
    // `isPending` takes a non-const object, hence the cast.
    return DelayedPerform::isPending(const_cast<NoteSession *>(this), saveKey);
}

void NoteSession::checkLock(const QString &path)
{
    // Asks only when the path differs from the last one checked, so reloading the same note does
    // not prompt again.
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
    // An unknown identifier gets its own critical alert, and the mixed-markup check is skipped.
    if (!unknownType.isEmpty()) {
        AlertHelper::criticalWithTitle(
            QStringLiteral("Unknown Markup-Indentifier"),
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
    Loaded loaded;
    // Refused before any field changes, so the previous note's state is untouched.
    if (!flush()) {
        loaded.refused = true;
        return loaded;
    }
    // Everything from the previous note is reset before the first early return, so every read-only
    // exit below leaves a clean state.
    folder_ = folderWithSlash;
    extension_ = NoteListing::pathExtension(fileName);
    title_ = NoteListing::deletingPathExtension(fileName);
    hasEdits_ = false;
    changeWaiting_ = false;
    writable_ = true;
    encodingDeclined_ = false;
    disk_.forget();
    loaded.title = title_;

    const QString path = notePath();
    label_ = ColorLabel::labelForFile(path);
    loaded.label = label_;
    const bool package = NoteFile::isPackageExtension(extension_);
    if (package)
        warnAboutMixedMarkups(path);
    const QString textFile = textFilePath();
    // Both the note path and the text file inside a package are checked.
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
    // A missing file loads as an empty, editable note. `disk_` records the absence for later
    // checks.
    if (!QFileInfo::exists(textFile)) {
        disk_.rememberAbsent(textFile);
        return loaded;
    }

    checkLock(textFile);
    // Read up to the limit whatever size the file reports: a device reports 0 and
    // never ends.
    const qint64 size = QFileInfo(textFile).size();
    const NoteFile::ReadResult read = NoteFile::readBeginning(textFile, maximumEditableSize_);
    if (!read.ok) {
        // Typing into the editor must not end in an empty file over the real one.
        writable_ = loaded.editable = false;
        return loaded;
    }
    if (!read.complete) {
        // Shown in part, never written: a save could only write back that part.
        writable_ = loaded.editable = false;
        encoding_ = read.encoding;
        lastModified_ = read.modified;
        loaded.text = read.text;
        const QLocale locale;
        // The size shown is at least one byte over the limit, since a device reports 0: with size
        // 0 and a limit of 10,000,000, it shows the size of 10,000,001 bytes. `disk_` is not
        // updated and no caret is restored in this case.
        AlertHelper::informalWithTitle(
            text("NOTE_TOO_LARGE_TITLE"),
            text("NOTE_TOO_LARGE_MESSAGE")
                .arg(this->fileName(),
                     locale.formattedDataSize(qMax(size, maximumEditableSize_ + 1), 1,
                                              QLocale::DataSizeSIFormat),
                     locale.formattedDataSize(maximumEditableSize_, 0, QLocale::DataSizeSIFormat)));
        return loaded;
    }
    encoding_ = read.encoding;
    lastModified_ = read.modified;
    disk_.remember(textFile, read.bytes);
    loaded.text = read.text;
    // A stored caret past the end is clamped: 500 for a 200-character text gives 200; no stored
    // position gives whatever the attribute returns, bounded the same way.
    loaded.caret = qBound(0, CursorPositionAttribute::getCursorPositionForDocument(textFile),
                          int(read.text.size()));
    if (read.notText) {
        // Shown, never written: one typed character would rewrite every byte.
        writable_ = loaded.editable = false;
        tellReadOnly("NOTE_NOT_TEXT_TITLE", "NOTE_NOT_TEXT_MESSAGE");
    } else if (NoteFile::isWriteProtected(textFile)) {
        // Someone made the file read-only; the atomic save would replace it anyway.
        writable_ = loaded.editable = false;
        tellReadOnly("NOTE_READ_ONLY_TITLE", "NOTE_READ_ONLY_MESSAGE");
    }
    return loaded;
}

bool NoteSession::beginNewNote(const QString &folderWithSlash, const QString &title)
{
    if (!flush())
        return false;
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
    // Depends on `extension_` set above, since `textFilePath()` derives from it.
    disk_.rememberAbsent(textFilePath());
    return true;
}

bool NoteSession::close()
{
    if (!flush())
        return false;
    title_.clear();
    hasEdits_ = false;
    changeWaiting_ = false;
    encodingDeclined_ = false;
    disk_.forget();
    return true;
}

void NoteSession::textHasChangedAndShouldBeSaved()
{
    hasEdits_ = true;
    // Each edit restarts the timer, so the save runs `saveDelayMs` after the last change. It asks
    // questions only while the window is active, and `savingAfterPause_` is true just for that
    // call.
    DelayedPerform::rearm(this, saveKey, saveDelayMs, [this] {
        const QScopedValueRollback<bool> afterPause(savingAfterPause_, true);
        save(active_);
    });
}

bool NoteSession::flush()
{
    // What the editor changed a moment ago counts, announced or not.
    if (takeUnannouncedEdit_ && takeUnannouncedEdit_() && hasNote())
        hasEdits_ = true;
    // With no edit, any pending timed save is cancelled too.
    if (!hasEdits_) {
        DelayedPerform::cancel(this, saveKey);
        return true;
    }
    // Goes through `save(true)`, so a flush may ask the user about outside changes.
    return saveEditedString();
}

void NoteSession::reportFailure(const QString &error)
{
    AlertHelper::criticalWithTitle(text("ENTRY_COULDNT_SAVED"), error);
}

bool NoteSession::saveEditedString()
{
    return save(true);
}

NoteSession::Outcome NoteSession::resolveChange(DiskChangeCheck::Change change,
                                                QString *reloadedText)
{
    using Change = DiskChangeCheck::Change;
    if (change == Change::Deleted) {
        // A missing folder picks the notebook-removed wording over the entry-deleted one.
        const bool folderGone = !QFileInfo(folder_).isDir();
        const int answer = AlertHelper::warningWithTitle(
            text(folderGone ? "NOTEBOOK_REMOVED_ELSEWHERE_TITLE" : "ENTRY_DELETED_ELSEWHERE_TITLE"),
            text(folderGone ? "NOTEBOOK_REMOVED_ELSEWHERE_MESSAGE"
                            : "ENTRY_DELETED_ELSEWHERE_MESSAGE")
                .arg(title_, QDir::toNativeSeparators(folder_)),
            text("ENTRY_DELETED_ELSEWHERE_LET_GO"), text("ENTRY_DELETED_ELSEWHERE_KEEP"));
        // Letting go forgets the note entirely. The name is taken before the title is cleared, so
        // the signal carries it.
        if (answer == AlertFirstButtonReturn) {
            const QString name = fileName();
            hasEdits_ = false;
            changeWaiting_ = false;
            title_.clear();
            disk_.forget();
            Q_EMIT noteLetGo(name);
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
    // The second button takes the disk version; a failed reload reports Failed and writes nothing.
    if (answer == AlertSecondButtonReturn) {
        if (!reloadFromDisk(reloadedText))
            return Outcome::Failed;
        return Outcome::Reloaded;
    }
    // The first button writes over the disk version; any other answer first saves the disk version
    // as a copy and writes only if that copy succeeds.
    if (answer != AlertFirstButtonReturn && !keepTheirsAsCopy())
        return Outcome::Failed;
    return Outcome::Write;
}

bool NoteSession::reloadFromDisk(QString *text)
{
    const QString textFile = textFilePath();
    // A file over `largestReadableFile` is reported as a failure rather than reloaded in part.
    RegularFile::Contents contents = RegularFile::read(textFile, NoteFile::largestReadableFile);
    if (!contents.ok || !contents.complete) {
        reportFailure(contents.ok ? QStringLiteral("%1: larger than %2 bytes")
                                        .arg(textFile)
                                        .arg(NoteFile::largestReadableFile)
                                  : contents.error);
        return false;
    }
    const QByteArray bytes = std::move(contents.bytes);
    // The note's encoding is tried first; if it cannot decode the bytes, the detected encoding is
    // adopted for later writes.
    std::optional<QString> decoded = NoteFile::decode(bytes, encoding_);
    if (!decoded) {
        auto [encoding, detected] = NoteFile::detect(bytes);
        encoding_ = encoding;
        decoded = detected;
    }
    // The disk text replaces the editor's, so the pending save and edit flags are dropped.
    DelayedPerform::cancel(this, saveKey);
    hasEdits_ = false;
    changeWaiting_ = false;
    lastModified_ = NoteFile::modificationDate(textFile);
    disk_.remember(textFile, bytes);
    *text = *decoded;
    return true;
}

bool NoteSession::keepTheirsAsCopy()
{
    // The other version stays beside the note under a name of its own; the note's
    // own file then takes the edit.
    const QString path = notePath();
    const QString pattern = text("ENTRY_CONFLICT_COPY_NAME");
    QString copy;
    // Picks the first free name: n = 1 is the pattern with the title, n = 2 adds " 2", and so on
    // up to 999.
    for (int n = 1; n < 1000; ++n) {
        const QString title = n == 1 ? pattern.arg(title_)
                                     : pattern.arg(title_) + QLatin1Char(' ') + QString::number(n);
        copy = NoteFile::pathForTitle(folder_, title, extension_);
        if (!FileManager::fileExists(copy))
            break;
    }
    QString error;
    if (!FileManager::copyItem(path, copy, &error)) {
        reportFailure(error);
        return false;
    }
    // Makes the next write emit `noteCreated`, so the listing learns of the copy.
    copiedBeside_ = true;
    return true;
}

bool NoteSession::save(bool mayAsk)
{
    // Cancelled first so a timer armed earlier cannot run a second save after this one.
    DelayedPerform::cancel(this, saveKey);
    if (!hasEdits_)
        return true;
    // With nothing to write to or nothing to read from, the edit is dropped and the save counts as
    // done.
    if (!hasNote() || !text_ || !writable_) {
        hasEdits_ = false;
        return true;
    }
    DiskChangeCheck::Change change = disk_.check();
    // The file check saw nothing, but a vanished notebook folder is handled as a deletion.
    if (change == DiskChangeCheck::Change::None && !QFileInfo(folder_).isDir())
        change = DiskChangeCheck::Change::Deleted; // the notebook folder went away
    if (change != DiskChangeCheck::Change::None) {
        if (!mayAsk) {
            // Nobody to ask: nothing is written, and the edit waits for the window.
            changeWaiting_ = true;
            return false;
        }
        changeWaiting_ = false;
        QString reloaded;
        // Reloaded hands the disk text to the editor via `textReplacedFromDisk`; LetGo succeeds
        // without writing.
        switch (resolveChange(change, &reloaded)) {
        case Outcome::Reloaded:
            Q_EMIT textReplacedFromDisk(reloaded);
            return true;
        case Outcome::LetGo:
            return true;
        case Outcome::Failed:
        case Outcome::Waiting:
            return false;
        case Outcome::Write:
            break;
        }
    }
    return writeNow();
}

bool NoteSession::writeNow()
{
    const QString content = text_();
    const int caret = caret_ ? caret_() : 0;
    const QString path = notePath();
    const bool package = NoteFile::isPackageExtension(extension_);
    const QString textFile = textFilePath();
    // Cleared on every write attempt; its value decides between `noteCreated` and `noteSaved`
    // below.
    const bool announceCopy = std::exchange(copiedBeside_, false);

    // Empty text removes the text file instead of writing an empty one. `noteRemoved` is emitted
    // only when a file was really there.
    if (content.isEmpty()) {
        if (QFileInfo::exists(textFile)) {
            QString error;
            if (!FileManager::removeItem(textFile, &error)) {
                reportFailure(error);
                return false;
            }
            Q_EMIT noteRemoved(fileName());
        }
        disk_.rememberAbsent(textFile);
        hasEdits_ = false;
        if (announceCopy)
            Q_EMIT noteCreated(fileName());
        return true;
    }

    bool created = false;
    // A package that does not exist yet is written whole as a text bundle, in UTF-8, with the
    // current markup language.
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
        // A new file is UTF-8; an existing one keeps the encoding it was read with.
        QByteArray encoding = exists ? encoding_ : QByteArrayLiteral("UTF-8");
        NoteFile::WriteResult written = NoteFile::write(textFile, content, encoding);
        if (written.failure == NoteFile::Failure::Encoding) {
            // Asked once: the user who said "not now" keeps typing undisturbed.
            if (encodingDeclined_ && savingAfterPause_)
                return false;
            // The note's old encoding cannot hold a character the user typed: offer
            // the one that holds every character, in the same alert.
            const int answer = AlertHelper::criticalWithTitle(
                text("ENTRY_COULDNT_SAVED"),
                text("ENTRY_ENCODING_CANNOT_HOLD_MESSAGE").arg(QString::fromLatin1(encoding)),
                text("ENTRY_SAVE_AS_UTF8"), text("ENTRY_DONT_SAVE_NOW"));
            // Declining sets `encodingDeclined_`: later timed saves stop silently, while an
            // explicit save still asks again.
            if (answer != AlertFirstButtonReturn) {
                encodingDeclined_ = true;
                return false;
            }
            encoding = QByteArrayLiteral("UTF-8");
            written = NoteFile::write(textFile, content, encoding);
            if (written.ok)
                encoding_ = encoding;
        }
        if (!written.ok) {
            reportFailure(written.error);
            return false;
        }
        // A new text file inside an existing package is not a new note; only a new plain file is.
        created = written.created && !package;
        if (written.created)
            encoding_ = QByteArrayLiteral("UTF-8");
        lastModified_ = written.modified;
        disk_.remember(textFile, written.bytes);
    }
    // Caret and color label are stored after every successful non-empty write.
    CursorPositionAttribute::saveCursorPosition(caret, textFilePath());
    ColorLabel::setLabelForFile(label_, path);
    hasEdits_ = false;
    if (created || announceCopy)
        Q_EMIT noteCreated(fileName());
    else
        Q_EMIT noteSaved(fileName());
    return true;
}

void NoteSession::windowDidResignMain()
{
    // While inactive, timed saves run with `mayAsk` false, so an outside change waits in
    // `changeWaiting_`.
    active_ = false;
    checkForFolderModification_ = true;
    folderLastModDateWhenLeaving_ = NoteFile::modificationDate(folder_);
}

NoteSession::Reactivation NoteSession::windowDidBecomeMain()
{
    active_ = true;
    Reactivation result;
    // Only a loaded, writable note is checked against the disk.
    if (hasNote() && writable_) {
        const DiskChangeCheck::Change change = disk_.check();
        // With local edits and no outside change, nothing is done here; the pending timed save
        // writes them. A waiting change with an unchanged disk is written at once.
        if (hasEdits_ || changeWaiting_) {
            if (change != DiskChangeCheck::Change::None || changeWaiting_) {
                // Both sides changed: the user decides which one survives.
                changeWaiting_ = false;
                QString reloaded;
                switch (change == DiskChangeCheck::Change::None
                            ? Outcome::Write
                            : resolveChange(change, &reloaded)) {
                case Outcome::Reloaded:
                    result.reloaded = true;
                    result.text = reloaded;
                    break;
                case Outcome::Write:
                    writeNow();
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
    }
    // The folder is compared once per resign, then the flag is cleared.
    if (checkForFolderModification_) {
        checkForFolderModification_ = false;
        result.folderChanged = NoteFile::modificationDate(folder_) != folderLastModDateWhenLeaving_;
    }
    return result;
}
