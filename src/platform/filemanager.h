#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

// File operations with the semantics the rest of the program expects of them:
// copies and moves are recursive, never replace an existing item, and copy a
// symbolic link as a link instead of following it.
class FileManager
{
public:
    static bool fileExists(const QString &path);  // also true for a dangling link
    static bool isDirectory(const QString &path); // a link is not followed

    // Copies a file, link or folder tree to `to`; fails (and changes nothing at `to`)
    // when something already exists there. A failed folder copy removes what it made.
    static bool copyItem(const QString &from, const QString &to, QString *error = nullptr);
    // Renames within one file system, else copies and removes; never replaces.
    static bool moveItem(const QString &from, const QString &to, QString *error = nullptr);
    // Puts `from` in the place of `to` in one step, so that whoever looks there (a
    // start after a crash too) finds the old item or the new one, never nothing: a
    // file over a file (or link) is renamed over it; where a folder is either of the
    // two, they are exchanged, and the old item is then at `from`. A missing `to` is
    // moved into as by moveItem(). Both on one file system. Where that cannot exchange
    // (some network file systems), the old item is moved to `parkAt` first and comes
    // back when the second move fails.
    static bool replaceItem(const QString &from, const QString &to, const QString &parkAt,
                            QString *error = nullptr);
    // Removes a file, link or folder tree.
    static bool removeItem(const QString &path, QString *error = nullptr);
    // Creates a folder with any missing parents.
    static bool createDirectory(const QString &path, QString *error = nullptr);

    // The names in a folder, hidden ones included, sorted by name so that rules
    // like "the first entry whose name contains ..." give the same answer every time.
    static QStringList contentsOfDirectory(const QString &path, bool *ok = nullptr);

    // The path with every link resolved; empty when something on the way is missing
    // or the links go in circles (Qt answers a looping link's own path instead).
    static QString resolvedPath(const QString &path);
    // True when `path` is (or passes through) a link that leads outside `folder`, or
    // the folder itself cannot be resolved. A missing plain path does not lead out.
    static bool leadsOutside(const QString &path, const QString &folder);
    // An absolute path with its links resolved as far as the path exists (the missing
    // rest appended as written), so that two spellings of one place compare equal.
    static QString normalizedPath(const QString &path);
    // Whether `path` is `folder` or lies inside it, both compared normalized.
    static bool isSameOrInside(const QString &path, const QString &folder);

    // Writes bytes atomically (a temporary file renamed over the target). The new file
    // has the target's permissions (a new one those the umask leaves), given to it
    // right before the rename: a change another program made to them while the bytes
    // were written stays.
    static bool writeFileAtomically(const QString &path, const QByteArray &bytes,
                                    QString *error = nullptr);
    // The same, for a read-change-write: `stillCurrent` is asked once the new bytes
    // are on disk, right before they replace the target, whether the target is still
    // what the change was made to. When it says no, nothing is replaced, the
    // temporary file is gone and `superseded` is set (the caller reads again).
    static bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error,
                                    const std::function<bool()> &stillCurrent, bool *superseded);
    struct WriteOptions
    {
        // As above.
        std::function<bool()> stillCurrent;
        // The target's user attributes go onto the new file as well, read with its
        // permissions right before the rename.
        bool keepAttributes = false;
        // Then these are set on the new file (removed where there is no value).
        QList<std::pair<QString, std::optional<QByteArray>>> attributes;
    };
    // The same, with everything the new file carries on disk before it takes the
    // target's place: a crash at any moment leaves the target as it was, or the new
    // bytes with all of it.
    static bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error,
                                    const WriteOptions &options, bool *superseded = nullptr);

    // Whether a name is one of the hidden temporary files writeFileAtomically() makes
    // (".<name>.save-XXXXXX").
    static bool isLeftoverTemporaryName(const QString &name);
    // Removes the temporary files a write stopped midway (the program killed, the
    // machine off) left in `folder`: only regular files named so, and none that a
    // write of this process is writing now. Answers how many went.
    static int removeLeftoverTemporaryFiles(const QString &folder);

    // Test seam: called on the writing thread at each step of an atomic write with
    // the step's name: "written" (the new bytes are on disk in the temporary file,
    // before the last look at the target), "attributes" (right before the temporary
    // file takes the permissions and attributes), "replaced" (renamed over the
    // target, before the folder is flushed); and of replaceItem() over an existing
    // item: "item replacing" (right before), "item replaced".
    static void setStepHookForTesting(std::function<void(const char *step)> hook);
};
