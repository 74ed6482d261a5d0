/*
 * Keeps a QFileSystemWatcher on the shown notebook's folder only while the window is active, and
 * turns changes there into folderChanged. A directory change restarts the single-shot settle
 * timer, so a burst of changes leads to one rescan. A model reset or a change of activation calls
 * followFolder, which points the watch at the current folder or drops it.
 */
#include "library/notelist/notebookfolderwatcher.h"

#include "library/notebooks/shownnotebook.h"
#include "library/notelist/notelistmodel.h"

#include <QDir>
#include <QFileInfo>

NotebookFolderWatcher::NotebookFolderWatcher(NoteListModel &list, const ShownNotebook &notebook,
                                             QObject *parent)
    : QObject(parent), list_(list), notebook_(notebook)
{
    settle_.setSingleShot(true);
    settle_.setInterval(settleDelayMs);
    connect(&settle_, &QTimer::timeout, this, [this] {
        if (active_)
            rescan();
    });
    // Each change restarts the timer, so the rescan waits until settleDelayMs pass with no further
    // change.
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (active_)
            settle_.start();
    });
    // Every listing (a notebook switch included) may be of another folder.
    connect(&list_, &QAbstractItemModel::modelReset, this, [this] { followFolder(); });
}

void NotebookFolderWatcher::windowBecameActive()
{
    active_ = true;
    rescan();
}

void NotebookFolderWatcher::windowResigned()
{
    active_ = false;
    settle_.stop();
    followFolder();
}

void NotebookFolderWatcher::followFolder()
{
    QString wanted;
    if (active_) {
        const QString folder = notebook_.folder();
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            wanted = QDir::cleanPath(folder);
    }
    const QStringList watched = watcher_.directories();
    // The watch is already right. An inactive window or a missing folder wants an empty path, so
    // below every watch is removed and none is added.
    if (watched.size() == 1 && watched.first() == wanted)
        return;
    if (!watched.isEmpty())
        watcher_.removePaths(watched);
    if (!wanted.isEmpty())
        watcher_.addPath(wanted);
}

void NotebookFolderWatcher::rescan()
{
    followFolder();
    const QString folder = notebook_.folder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    Q_EMIT folderChanged();
}
