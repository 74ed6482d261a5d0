#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

class NoteListModel;
class ShownNotebook;

// Keeps the note list following the open notebook's folder. Other programs add,
// remove and rename notes there; while the window is active a watch on the
// folder lists the notebook again shortly after such a change settles, and every
// reactivation scans the folder whatever the window shows (a note, none, a
// notebook just switched to).
//
// It only ever changes the list: the open note's text is never touched here (what
// happens to a note changed on disk is the note session's to decide); the listing
// itself is the window's, on folderChanged (a list showing search hits is left to
// the search).
class NotebookFolderWatcher : public QObject
{
    Q_OBJECT

public:
    // A burst of changes (a sync tool writing many files) is listed once.
    static constexpr int settleDelayMs = 250;

    // Watches `notebook`'s folder; `list` tells when another folder may be listed.
    NotebookFolderWatcher(NoteListModel &list, const ShownNotebook &notebook,
                          QObject *parent = nullptr);

    // ---- For tests only: nothing in the program calls these ----
    // The folder being watched; empty while the window is inactive or shows no notebook.
    QStringList watchedFolders() const { return watcher_.directories(); }

public Q_SLOTS:
    // The window became active: scan now and watch from now on.
    void windowBecameActive();
    // The window resigned: stop watching; the next activation scans.
    void windowResigned();
    // Has the notebook listed again, shown when its folder holds other notes than
    // the list shows (folderChanged, when there is a folder).
    void rescan();

Q_SIGNALS:
    // The notebook's folder may hold other notes than the list shows: it is to be
    // listed again (away from the window's thread) and the listing shown when it
    // differs, keeping the open note.
    void folderChanged();

private:
    void followFolder();

    NoteListModel &list_;
    const ShownNotebook &notebook_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
    bool active_ = false;
};
