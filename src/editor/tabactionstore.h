#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class UserDefaults;

// The tab-action file as the tab-action editor keeps it: every snippet (name →
// text) in memory, the names in the order the list shows them, and the choice of
// the file (the support folder's "tabactions.plist" or a ".tabActions" file of the
// user's, kept in three settings).
//
// Edits are made in memory and reach the file when saveStyleCollection() is called
// (the panel calls it when the selection moves, a name changes, a snippet goes, and
// when the panel loses focus or closes). Only a list with changes is written, so an
// untouched file is never rewritten. A file that cannot be read whole (not a
// property list, not a dictionary of texts) is refused: the list stays empty and
// nothing is written over it.
class TabActionStore : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *newActionName = "NewTabAction";
    static constexpr const char *newActionText = "Empty";
    static constexpr const char *fileExtension = "tabActions";

    enum class FileState {
        Ready,       // read (or missing: an empty list that the first write creates)
        Refused,     // there, but not a tab-action list: left alone
        Unreachable, // the user's own file cannot be found
    };
    enum class RenameResult {
        Renamed,
        Unchanged,          // the same name, or none: nothing to do
        ContainsWhiteSpace, // refused
        Duplicate,          // refused: another snippet has that name
        NotFound,
        NotWritten, // renamed, but the file could not be written (lastError())
    };
    Q_ENUM(FileState)
    Q_ENUM(RenameResult)

    explicit TabActionStore(UserDefaults &defaults, QObject *parent = nullptr);

    // Chooses the file from the settings and reads it.
    void setPathToTabActions();
    QString filePath() const { return path_; }
    bool usesExternalFile() const;
    // Reads the file in use afresh, dropping what was not written. Answers whether
    // the list could be read (a missing file can).
    bool loadTabActions();
    // Reads the file again when it changed on disk since it was read or written and
    // nothing here waits to be written. True when it was read again.
    bool reloadIfChangedOnDisk();
    FileState fileState() const { return state_; }
    bool canEdit() const { return state_ == FileState::Ready; }
    // Why the file was refused, or why the last write failed.
    QString lastError() const { return lastError_; }
    bool hasUnsavedChanges() const { return dirty_; }

    // The names, sorted without regard to case (as the list shows them).
    const QStringList &names() const { return names_; }
    qsizetype count() const { return names_.size(); }
    qsizetype rowOfName(const QString &name) const { return names_.indexOf(name); }
    std::optional<QString> text(const QString &name) const;
    const QVariantMap &actions() const { return actions_; }

    // Keeps `text` as the snippet's text (in memory); false for an unknown name.
    bool setText(const QString &name, const QString &text);
    // Writes the list when it has changes; false (and lastError()) when that fails.
    bool saveStyleCollection();
    // Adds a snippet "NewTabAction" with the text "Empty", numbered ("NewTabAction2",
    // …) when that name is taken, and answers its name; a null string when the file
    // cannot be edited. Written with the next save.
    QString addNewTabAction();
    // Removes a snippet and writes the file. False when the write failed: the
    // snippet stays gone here and goes with the next successful write.
    bool removeTabAction(const QString &name);
    // Gives a snippet another name and writes the file.
    RenameResult renameTabAction(const QString &name, const QString &newName);
    // Whether a name is refused because of white space in it.
    static bool containsWhiteSpace(const QString &name);

    // Switches between the support folder's file and the user's own. The list is
    // saved first; when that fails nothing is switched.
    bool setUseExternalFile(bool useExternal);
    // Writes an empty list to `path` (replacing a file there), makes it the file in
    // use and reads it. False when the list could not be saved or the file written.
    bool createTabActionFile(const QString &path);
    // Makes the existing file at `path` the file in use and reads it.
    bool chooseTabActionFile(const QString &path);

    // Sorts as the list shows names: case ignored, in the user's language.
    static void sortNames(QStringList &names);

Q_SIGNALS:
    // The names or the file changed as a whole (a file read, a snippet added or
    // removed); not sent for a rename or a text.
    void listReset();

private:
    bool write();
    void resort();
    void useExternalPath(const QString &path);
    QDateTime diskStamp() const;

    UserDefaults &defaults_;
    QString path_;
    QVariantMap actions_;
    QStringList names_;
    FileState state_ = FileState::Ready;
    QString lastError_;
    bool dirty_ = false;
    QDateTime stamp_;
    qint64 stampSize_ = -1;
};
