#pragma once

#include "platform/backgroundwork.h"

#include <QObject>
#include <QStringList>

#include <functional>

class NoteListModel;
class ShownNote;
class NotebookStore;
class QListView;
class UserDefaults;

// The note list of the main window: its model, which row is selected and by whom,
// and every way of listing it again (the whole notebook, a search's hits, a rescan
// of the folder). A row the user selects is announced with rowChosen; rows the
// program selects while relisting are not.
//
// The whole notebook is listed on the pool (a folder of thousands of notes takes
// longer to read and sort than a frame), whatever asks for it: a notebook chosen, a
// note made, renamed, moved or deleted, a change another program made in the folder.
// The newest listing asked for is the one shown, and what was to follow an overtaken
// one is dropped with it; a listing of a notebook no longer shown is dropped too.
// Until it comes the list shows no rows of another folder (a row chosen meanwhile
// opens a note of the notebook shown), and a note this program made, renamed,
// removed or brought back shows so at once.
class NoteListController : public QObject
{
    Q_OBJECT

public:
    NoteListController(UserDefaults &defaults, NotebookStore &notebooks, ShownNote &session,
                       QListView *view, QObject *parent = nullptr);

    NoteListModel &model() const { return *model_; }
    QListView *view() const { return view_; }
    // The file names listed, in row order.
    const QStringList &files() const;

    // The notes of a notebook folder as the list shows them; none for no folder.
    QStringList notesIn(const QString &folder) const;

    // Closes the shown note and lists the whole notebook with no row selected;
    // nothing changes when the note's edit could not be written. The note is
    // closed at once; the rows follow once the folder is read.
    void listNotebook();
    // Lists the whole notebook afresh (its rows restyled, or the notebooks changed):
    // the shown note stays shown and selected when it is listed still; otherwise
    // as listNotebook(), once the listing shows it is not.
    void relistNotebook();
    // Whether a listing of the whole notebook is on its way.
    bool isListing() const { return pendingListing_ != nullptr; }
    // Runs `then` once the listing on its way is shown, now when none is; dropped
    // with that listing when a newer one overtakes it.
    void afterListing(std::function<void()> then);
    // Reads the folder of the listing on its way here and now, and shows it (the
    // window being set up, before it is shown).
    void finishListing();
    // Runs on the pool thread before each listing's read of the folder.
    static void setBeforeListingForTesting(std::function<void()> hook);
    // Lists the whole notebook and selects the note of that file name (when it is
    // not there, the row selected before stays selected). A note in the folder is
    // selected at once (put among the rows when they lack it, as after a note was
    // made); otherwise the row is selected when the listing comes, unless the user
    // chose a note meanwhile. Once a note is chosen, the listing keeps the note shown
    // selected.
    void listNotebookSelecting(const QString &fileName);
    // Lists the notebook again and shows the listing when it holds other notes than
    // the list (the folder changed behind the program); the shown note stays shown
    // and selected. A listing on its way reads the folder again instead, and what
    // was to follow it still follows.
    void rescan();
    // A note of the notebook listed is gone from its folder (moved, deleted, renamed):
    // its row goes at once, before the notebook is listed again.
    void showRemoved(const QString &folder, const QString &fileName);
    // Shows these notes of the notebook (a search's hits), the shown note marked.
    void listFiles(const QStringList &files);
    // Builds the rows again for the same files.
    void reformat();
    // The same, once the current event is done.
    void reformatLater();

    int selectedRow() const;
    void selectRow(int row, bool scroll);
    // Selects the row (none for -1) without announcing it.
    void selectQuietly(int row);
    // Selects the note of that file name when it is listed.
    void selectFile(const QString &fileName);
    void clearSelection();
    // The row of the note shown in the editor; -1 for none, or when the list does
    // not show it.
    int shownRow() const;
    // The file name of the note shown in the editor; empty for none.
    void setShownFile(const QString &fileName) { shownFile_ = fileName; }

public Q_SLOTS:
    // The Next/Previous Entry commands: beep at either end, and stay on a note whose
    // edit could not be written.
    void selectNextItemInTable(QObject *sender = nullptr);
    void selectPreviousItemInTable(QObject *sender = nullptr);

Q_SIGNALS:
    void rowChosen(int row);
    // The note shown was closed before the whole notebook is listed afresh: the
    // window empties the name field and the editor.
    void shownNoteClosed();

private:
    using Listed = std::function<void(const QStringList &files)>;
    void show(const QStringList &files, bool markShownNote);
    // Shows this listing of the whole notebook; only the shown note is selected again.
    void relistKeepingShownNote(const QStringList &files);
    // Lists the open notebook's folder on the pool; `listed` shows the outcome.
    void requestListing(Listed listed);
    // Reads the folder for the listing on its way (again), once the current event is
    // done.
    void readFolder();
    void startReading();
    // Puts a row for the note among the rows, where a listing would, and gives it.
    int insertRow(const QString &fileName);
    // A listing shown by other means (search hits, one read here) is newer than
    // the one on its way.
    void dropListing();
    void takeListing(const QStringList &files);
    // Closes the shown note (false when its edit could not be written) and leaves
    // the list with no row selected.
    bool letGoOfShownNote();
    void checkFolder(const QString &folder);
    void takeDragDropEntryFormat();

    UserDefaults &defaults_;
    NotebookStore &notebooks_;
    ShownNote &session_;
    QListView *view_;
    NoteListModel *model_;
    QString lockFolderLastPathChecked_ = QStringLiteral("");
    bool programSelection_ = false;
    // How many times a row was chosen (rowChosen): a listing tells by it whether the
    // user chose a note while the folder was read.
    quint64 choices_ = 0;
    // By name: a relist moves the rows under it.
    QString shownFile_;
    // The folder whose notes the rows are.
    QString listedFolder_;
    LatestRequest listing_{this};
    bool readScheduled_ = false;
    // What shows the listing on its way; null when none is.
    std::shared_ptr<Listed> pendingListing_;
};
