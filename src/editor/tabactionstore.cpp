/*
 * Keeps the tab-action list for the editor. loadTabActions reads the chosen file strictly into
 * actions_ and a sorted names_. setText, addNewTabAction, removeTabAction and renameTabAction
 * change the list in memory and set dirty_, and write() puts it back and records the file's time
 * and size. Those two values let reloadIfChangedOnDisk tell an outside change from the store's own
 * write. The file choice lives in the settings: the switching methods save pending edits first,
 * update the settings, then call setPathToTabActions, which reads the new file.
 */
#include "editor/tabactionstore.h"

#include "editor/tabactions.h"
#include "platform/userdefaults.h"
#include "shared/sandboxaccess.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

TabActionStore::TabActionStore(UserDefaults &defaults, QObject *parent)
    : QObject(parent), defaults_(defaults)
{
}

void TabActionStore::setPathToTabActions()
{
    path_ = TabActions::tabActionFilePath(defaults_);
    loadTabActions();
}

bool TabActionStore::usesExternalFile() const
{
    return defaults_.boolForKey(QString::fromLatin1(TabActions::useExternalFileKey));
}

bool TabActionStore::loadTabActions()
{
    // Everything in memory is dropped first, so a refused or unreachable file leaves an empty list
    // and canEdit() false.
    lastError_.clear();
    dirty_ = false;
    actions_.clear();
    names_.clear();
    stamp_ = QDateTime();
    stampSize_ = -1;
    if (path_.isEmpty()) {
        // An empty path means the user's own file could not be resolved from the settings.
        state_ = FileState::Unreachable;
    } else if (const std::optional<QVariantMap> read =
                   TabActions::readTabActionFile(path_, &lastError_)) {
        state_ = FileState::Ready;
        // A missing file arrives here as an empty list and stays Ready, so the first write creates
        // it.
        actions_ = *read;
        stamp_ = diskStamp();
        stampSize_ = QFileInfo(path_).size();
    } else {
        state_ = FileState::Refused;
        // A refused file is stamped too, so reloadIfChangedOnDisk reads it again once it changes
        // on disk.
        stamp_ = diskStamp();
        stampSize_ = QFileInfo(path_).size();
    }
    resort();
    Q_EMIT listReset();
    return state_ == FileState::Ready;
}

bool TabActionStore::reloadIfChangedOnDisk()
{
    // Pending edits block a reload, which would discard them.
    if (dirty_ || path_.isEmpty())
        return false;
    const QFileInfo now(path_);
    const qint64 size = now.exists() ? now.size() : -1;
    // Both time and size are compared, a missing file counting as a null time and size -1, so a
    // rewrite that keeps the time stamp but changes the size is still seen.
    if (diskStamp() == stamp_ && size == stampSize_)
        return false;
    loadTabActions();
    return true;
}

QDateTime TabActionStore::diskStamp() const
{
    const QFileInfo file(path_);
    return file.exists() ? file.lastModified() : QDateTime();
}

std::optional<QString> TabActionStore::text(const QString &name) const
{
    const auto found = actions_.constFind(name);
    if (found == actions_.constEnd())
        return std::nullopt;
    return found->toString();
}

bool TabActionStore::setText(const QString &name, const QString &text)
{
    const auto found = actions_.find(name);
    if (!canEdit() || found == actions_.end())
        return false;
    // An unchanged text leaves dirty_ alone, so selecting a snippet without typing writes nothing.
    if (found->toString() != text) {
        *found = text;
        dirty_ = true;
    }
    return true;
}

bool TabActionStore::saveStyleCollection()
{
    // Nothing to write counts as success; the file-switching methods go on only after this answers
    // true.
    if (!dirty_)
        return true;
    return write();
}

bool TabActionStore::write()
{
    if (!canEdit()) {
        lastError_ = QStringLiteral("the file cannot be written");
        return false;
    }
    // The support folder comes into being with the first file of the program's.
    if (!usesExternalFile())
        QDir().mkpath(QFileInfo(path_).absolutePath());
    QString error;
    if (!TabActions::writeTabActions(actions_, path_, &error)) {
        lastError_ = error;
        return false;
    }
    lastError_.clear();
    dirty_ = false;
    // The time and size are taken after writing, so the store's own write is not later seen as an
    // outside change.
    stamp_ = diskStamp();
    stampSize_ = QFileInfo(path_).size();
    return true;
}

QString TabActionStore::addNewTabAction()
{
    if (!canEdit())
        return QString();
    // Never over an entry of that name: it may be a new snippet the user already
    // filled but did not rename yet.
    QString name = QLatin1String(newActionName);
    // Example: with "NewTabAction" and "NewTabAction2" taken, the loop tries 2, then 3, and
    // answers "NewTabAction3".
    for (int number = 2; actions_.contains(name); ++number)
        name = QStringLiteral("%1%2").arg(QLatin1String(newActionName)).arg(number);
    actions_.insert(name, QString::fromLatin1(newActionText));
    dirty_ = true;
    resort();
    // Nothing is written here: the new entry reaches the file with the next save.
    Q_EMIT listReset();
    return name;
}

bool TabActionStore::removeTabAction(const QString &name)
{
    if (!canEdit() || !actions_.contains(name))
        return false;
    actions_.remove(name);
    dirty_ = true;
    resort();
    const bool written = write();
    // The signal is sent whether or not the write worked, because the entry is gone from memory
    // either way.
    Q_EMIT listReset();
    return written;
}

bool TabActionStore::containsWhiteSpace(const QString &name)
{
    return std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.isSpace(); });
}

TabActionStore::RenameResult TabActionStore::renameTabAction(const QString &name,
                                                             const QString &newName)
{
    // The checks run in this order, so an unknown name is NotFound even when newName is also bad,
    // and an empty new name is Unchanged rather than refused.
    if (!canEdit() || !actions_.contains(name))
        return RenameResult::NotFound;
    if (newName.isEmpty() || newName == name)
        return RenameResult::Unchanged;
    if (containsWhiteSpace(newName))
        return RenameResult::ContainsWhiteSpace;
    if (actions_.contains(newName))
        return RenameResult::Duplicate;
    // take() removes the old key and answers its text, so the snippet keeps its text under the new
    // name; no listReset is sent for it.
    actions_.insert(newName, actions_.take(name));
    dirty_ = true;
    resort();
    return write() ? RenameResult::Renamed : RenameResult::NotWritten;
}

bool TabActionStore::setUseExternalFile(bool useExternal)
{
    // Saving first keeps pending edits from being dropped when the other file is read.
    if (!saveStyleCollection())
        return false;
    defaults_.setBool(useExternal, QString::fromLatin1(TabActions::useExternalFileKey));
    setPathToTabActions();
    return state_ == FileState::Ready;
}

bool TabActionStore::createTabActionFile(const QString &path)
{
    if (!saveStyleCollection())
        return false;
    QString error;
    // The new file is written before any setting changes, so a failed write leaves the current
    // file in use.
    if (!TabActions::writeTabActions(QVariantMap(), path, &error)) {
        lastError_ = error;
        return false;
    }
    useExternalPath(path);
    return state_ == FileState::Ready;
}

bool TabActionStore::chooseTabActionFile(const QString &path)
{
    if (!saveStyleCollection())
        return false;
    // A file that is no tab-action list is not taken: the list in use stays.
    QString error;
    // A missing file is refused here, although readTabActionFile would read it as an empty list; a
    // refused read leaves its reason in error.
    if (!QFileInfo::exists(path) || !TabActions::readTabActionFile(path, &error)) {
        lastError_ = error.isEmpty() ? QStringLiteral("the file is gone") : error;
        return false;
    }
    useExternalPath(path);
    return state_ == FileState::Ready;
}

void TabActionStore::useExternalPath(const QString &path)
{
    // The absolute path is stored, so the setting does not depend on the working directory.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    defaults_.setString(absolute, QString::fromLatin1(TabActions::externalFilePathKey));
    const SecurityScopeBookmark bookmark = SandboxAccess::bookmarkDataForPath(absolute);
    // With no bookmark, the old one is removed, so tabActionFilePath never opens a bookmark of an
    // earlier file for this path.
    if (bookmark.isEmpty())
        defaults_.removeObject(QString::fromLatin1(TabActions::externalFileBookmarkKey));
    else
        defaults_.setObject(bookmark, QString::fromLatin1(TabActions::externalFileBookmarkKey));
    defaults_.setBool(true, QString::fromLatin1(TabActions::useExternalFileKey));
    setPathToTabActions();
}

void TabActionStore::sortNames(QStringList &names)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Example: "beta" sorts before "Gamma" whatever the case. Names the collator ranks equal, such
    // as "ABC" and "abc", fall back to code-unit order, which puts "ABC" first.
    std::sort(names.begin(), names.end(), [&collator](const QString &a, const QString &b) {
        const int order = collator.compare(a, b);
        // Names that differ only in case keep one order from run to run.
        return order != 0 ? order < 0 : a < b;
    });
}

void TabActionStore::resort()
{
    // names_ is rebuilt from the keys after every change of keys, so the list's rows follow the
    // map.
    names_ = actions_.keys();
    sortNames(names_);
}
