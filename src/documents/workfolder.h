#pragma once

#include <QString>

#include <memory>

class QLockFile;
class UnfinishedJournal;

// A folder of the support folder that one piece of work (an export run, a package
// write, an unpacked archive) makes for itself: made fresh under its prefix and a
// part no one can foresee ("<prefix>XXXXXX", as QTemporaryDir fills it in), so that
// two pieces of work at once never see each other's files and nothing planted under
// a name known in advance is followed.
//
// A process that is killed cannot remove its work folders, so each holds a lock file
// in its folder while it lives, and removeStale() tells the left-over folders of a
// dead process from the ones in use. The lock file is the folder's: whatever the
// work puts there goes beside it or into a folder of its own.
//
// Thread rules: any thread; several at once.
class WorkFolder
{
public:
    // Makes and locks a folder named `prefix` and six letters or digits in the
    // support folder (made when missing). isValid() tells whether it was made.
    explicit WorkFolder(const QString &prefix);
    // The same in `parent`, which must exist: a folder of the user's that work is
    // written into, so that its final rename stays on one file system. While the
    // folder is there, a journal in the support folder names it, with the
    // `parkedPrefix` of removeStaleIn, so that a start after a kill finds it.
    WorkFolder(const QString &prefix, const QString &parent,
               const QString &parkedPrefix = QString());
    // Removes the folder, with all it holds, unless it was kept.
    ~WorkFolder();
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;

    bool isValid() const { return !path_.isEmpty(); }
    // Without a trailing "/"; empty when the folder could not be made.
    QString path() const { return path_; }
    // Leaves the folder where it is when this goes: its lock goes, and with it the
    // folder counts as left over once this process has ended.
    void keep() { kept_ = true; }

    // The lock file a piece of work holds in its folder while it goes (a QLockFile).
    static QString lockName();
    // Removes the work folders named `prefix` and six letters or digits whose work
    // ended without removing them (their process was killed): folders of the support
    // folder itself, owned by this user and no link, whose lock no live process holds
    // (one on another machine counts as live). A folder without a lock, from work
    // killed as it began, goes once it is a day old. Nothing is followed out of the
    // support folder and nothing else is touched; what cannot be removed is logged
    // and left. Returns how many folders went.
    static int removeStale(const QString &prefix);
    // The same in `parent`, a folder of the user's being written to, more warily: a
    // folder goes only when its lock names a process that is gone (or a number
    // another program took over since). One without a lock is kept whatever its age,
    // since nothing tells whose it is, and so is one holding an item whose name
    // begins with `parkedPrefix`: what a destination held before, moved aside for a
    // new document, which is the user's only copy when the work was killed between
    // the two renames.
    static int removeStaleIn(const QString &parent, const QString &prefix,
                             const QString &parkedPrefix);
    // At start: removeStaleIn for each folder of the user's that the journal of a
    // process no longer running names (its work there was killed), and the journal.
    // Returns how many folders went.
    static int removeInterrupted();

private:
    static int removeStaleFolders(const QString &in, const QString &prefix, bool usersFolder,
                                  const QString &parkedPrefix);

    QString path_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<UnfinishedJournal> journal_;
    bool kept_ = false;
};
