#pragma once

#include "library/notebooks/notebookrecord.h"

#include <QObject>
#include <QStringList>

class UserDefaults;

// The edits of the notebook preferences on `DiarySaveDestinations`: create, rename,
// delete, reorder and bind to a folder. Every edit reads the whole list, changes it
// and writes it back at once, then tells the main window (and whoever else lists
// notebooks) through NotebookListChanges, with `poster` as the one who changed it.
class NotebookListEditor : public QObject
{
    Q_OBJECT

public:
    enum class RenameResult {
        Renamed,     // stored and announced
        NeedsFolder, // stored; a notebook without a folder: ask for one now
        NameTaken,   // another notebook has that name: nothing changed
        Refused,     // no such row, or an empty name: nothing changed
    };
    enum class FolderResult {
        Chosen,
        NotRecorded, // no bookmark could be made for the folder: nothing changed
        Refused,     // no such row
    };

    NotebookListEditor(UserDefaults &defaults, QObject *poster, QObject *parent = nullptr);

    QList<NotebookRecord> records() const;

    // The name of a new notebook: "%@ (%i)" over `base` with the smallest k from 0
    // that no existing name has; at most 100 tries, the last one (99) taken even
    // when it is in use.
    static QString newNotebookName(const QStringList &existing, const QString &base);
    // Appends a notebook with a new name and no folder; answers its row. Posts
    // nothing: the main window hears of it once it has a folder.
    int notebookCreateNew(const QString &base);

    RenameResult rename(int row, const QString &name);
    // Fewer than two notebooks: false, nothing changed (the program needs one).
    bool notebookDeleteSelected(int row);
    FolderResult notebookChangeLocation(int row, const QString &folder);
    // Moves the record at `from` to the drop row `to` (0 .. count): it lands at `to`
    // when moving up, just above `to` when moving down. Answers its new index, -1
    // when nothing moved.
    int moveRow(int from, int to);

    // An icon was stored or removed: the sidebar shows it anew.
    void announceIconChange(bool fromPane);

    // ---- For tests only: nothing in the program calls these ----
    // The names in list order.
    QStringList notebookTitles() const;

private:
    void store(const QList<NotebookRecord> &records);

    UserDefaults &defaults_;
    QObject *poster_;
};
