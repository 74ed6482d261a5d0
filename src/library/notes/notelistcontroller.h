#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class NoteListModel;
class NoteSession;
class NotebookStore;
class QListView;
class UserDefaults;

// The note list of the main window: its model, which row is selected and by whom,
// and every way of listing it again (the whole notebook, a search's hits, a rescan
// of the folder). A row the user selects is announced with rowChosen; rows the
// program selects while relisting are not.
class NoteListController : public QObject
{
    Q_OBJECT

public:
    NoteListController(UserDefaults &defaults, NotebookStore &notebooks, NoteSession &session,
                       QListView *view, QObject *parent = nullptr);

    NoteListModel &model() const { return *model_; }
    QListView *view() const { return view_; }
    // The file names listed, in row order.
    const QStringList &files() const;

    // What lets go of the note shown before the whole notebook is listed afresh:
    // empties the name field and the editor.
    void setNoteLetGo(std::function<void()> letGo) { noteLetGo_ = std::move(letGo); }

    // The notes of a notebook folder as the list shows them; none for no folder.
    QStringList notesIn(const QString &folder) const;

    // Closes the shown note and lists the whole notebook with no row selected;
    // nothing changes when the note's edit could not be written.
    void listNotebook();
    // Lists the whole notebook afresh (its rows restyled, or the notebooks changed):
    // the shown note stays shown and selected when it is listed still; otherwise
    // as listNotebook().
    void relistNotebook();
    // Lists the whole notebook and selects the note of that file name (when it is
    // not there, the row selected before stays selected).
    void listNotebookSelecting(const QString &fileName);
    // Shows these notes of the notebook (a search's hits), the shown note marked.
    void listFiles(const QStringList &files);
    // Shows this listing of the whole notebook; only the shown note is selected again.
    void relistKeepingShownNote(const QStringList &files);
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

private:
    void show(const QStringList &files, bool markShownNote);
    void checkFolder(const QString &folder);
    void takeDragDropEntryFormat();

    UserDefaults &defaults_;
    NotebookStore &notebooks_;
    NoteSession &session_;
    QListView *view_;
    NoteListModel *model_;
    std::function<void()> noteLetGo_;
    QString lockFolderLastPathChecked_ = QStringLiteral("");
    bool programSelection_ = false;
    // By name: a relist moves the rows under it.
    QString shownFile_;
};
