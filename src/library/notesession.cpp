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
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "shared/alerthelper.h"
#include "shared/cursorpositionattribute.h"

#include <QFileInfo>

namespace {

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

void NoteSession::setTextSource(std::function<QString()> text, std::function<int()> caret)
{
    text_ = std::move(text);
    caret_ = std::move(caret);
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
    return DelayedPerform::isPending(const_cast<NoteSession *>(this), saveKey);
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

NoteSession::Loaded NoteSession::load(const QString &folderWithSlash, const QString &fileName)
{
    Loaded loaded;
    if (!flush()) {
        loaded.refused = true;
        return loaded;
    }
    folder_ = folderWithSlash;
    extension_ = NoteListing::pathExtension(fileName);
    title_ = NoteListing::deletingPathExtension(fileName);
    hasEdits_ = false;
    loaded.title = title_;

    const QString path = notePath();
    label_ = ColorLabel::labelForFile(path);
    loaded.label = label_;
    if (NoteFile::isPackageExtension(extension_))
        warnAboutMixedMarkups(path);
    const QString textFile = textFilePath();
    if (!QFileInfo::exists(textFile))
        return loaded;

    checkLock(textFile);
    const NoteFile::ReadResult read = NoteFile::read(textFile);
    if (!read.ok) {
        // Typing into the editor must not end in an empty file over the real one.
        loaded.editable = false;
        return loaded;
    }
    encoding_ = read.encoding;
    lastModified_ = read.modified;
    loaded.text = read.text;
    loaded.caret = qBound(0, CursorPositionAttribute::getCursorPositionForDocument(textFile),
                          int(read.text.size()));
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
    label_ = 0;
    return true;
}

bool NoteSession::close()
{
    if (!flush())
        return false;
    title_.clear();
    hasEdits_ = false;
    return true;
}

void NoteSession::textHasChangedAndShouldBeSaved()
{
    hasEdits_ = true;
    DelayedPerform::rearm(this, saveKey, saveDelayMs, [this] { saveEditedString(); });
}

bool NoteSession::flush()
{
    if (!hasEdits_) {
        DelayedPerform::cancel(this, saveKey);
        return true;
    }
    return saveEditedString();
}

void NoteSession::reportFailure(const QString &error)
{
    AlertHelper::criticalWithTitle(text("ENTRY_COULDNT_SAVED"), error);
}

bool NoteSession::saveEditedString()
{
    DelayedPerform::cancel(this, saveKey);
    if (!hasEdits_)
        return true;
    if (!hasNote() || !text_) {
        hasEdits_ = false;
        return true;
    }
    const QString text = text_();
    const int caret = caret_ ? caret_() : 0;
    const QString path = notePath();
    const bool package = NoteFile::isPackageExtension(extension_);
    const QString textFile = textFilePath();

    if (text.isEmpty()) {
        if (QFileInfo::exists(textFile)) {
            QString error;
            if (!FileManager::removeItem(textFile, &error)) {
                reportFailure(error);
                return false;
            }
            Q_EMIT noteRemoved(fileName());
        }
        hasEdits_ = false;
        return true;
    }

    bool created = false;
    if (package && !QFileInfo::exists(path)) {
        if (!Textbundle::writeTextbundleForString(text, path, {},
                                                  currentMarkupLanguageID(defaults_))) {
            reportFailure(path);
            return false;
        }
        created = true;
        encoding_ = QByteArrayLiteral("UTF-8");
        lastModified_ = NoteFile::modificationDate(textFilePath());
    } else {
        const bool exists = QFileInfo::exists(textFile);
        const NoteFile::WriteResult written =
            NoteFile::write(textFile, text, exists ? encoding_ : QByteArrayLiteral("UTF-8"));
        if (!written.ok) {
            reportFailure(written.error);
            return false;
        }
        created = written.created && !package;
        if (written.created)
            encoding_ = QByteArrayLiteral("UTF-8");
        lastModified_ = written.modified;
    }
    CursorPositionAttribute::saveCursorPosition(caret, textFilePath());
    ColorLabel::setLabelForFile(label_, path);
    hasEdits_ = false;
    if (created)
        Q_EMIT noteCreated(fileName());
    else
        Q_EMIT noteSaved(fileName());
    return true;
}

void NoteSession::windowDidResignMain()
{
    checkForFolderModification_ = true;
    folderLastModDateWhenLeaving_ = NoteFile::modificationDate(folder_);
}

NoteSession::Reactivation NoteSession::windowDidBecomeMain()
{
    Reactivation result;
    if (hasNote()) {
        const QString textFile = textFilePath();
        const QDateTime onDisk = NoteFile::modificationDate(textFile);
        if (onDisk.isValid() && onDisk != lastModified_) {
            bool reload = true;
            if (hasEdits_) {
                // Both sides changed: the user decides which one survives.
                const int answer =
                    AlertHelper::warningWithTitle(text("ENTRY_CHANGED_ON_DISK_TITLE"),
                                                  text("ENTRY_CHANGED_ON_DISK_MESSAGE").arg(title_),
                                                  text("ENTRY_CHANGED_ON_DISK_KEEP_MINE"),
                                                  text("ENTRY_CHANGED_ON_DISK_USE_DISK"));
                reload = answer != AlertFirstButtonReturn;
                if (!reload)
                    saveEditedString();
            }
            if (reload) {
                QFile file(textFile);
                if (file.open(QIODevice::ReadOnly)) {
                    const QByteArray bytes = file.readAll();
                    std::optional<QString> decoded = NoteFile::decode(bytes, encoding_);
                    if (!decoded) {
                        auto [encoding, detected] = NoteFile::detect(bytes);
                        encoding_ = encoding;
                        decoded = detected;
                    }
                    DelayedPerform::cancel(this, saveKey);
                    hasEdits_ = false;
                    lastModified_ = NoteFile::modificationDate(textFile);
                    result.reloaded = true;
                    result.text = *decoded;
                }
            }
        }
    }
    if (checkForFolderModification_) {
        checkForFolderModification_ = false;
        result.folderChanged = NoteFile::modificationDate(folder_) != folderLastModDateWhenLeaving_;
    }
    return result;
}
