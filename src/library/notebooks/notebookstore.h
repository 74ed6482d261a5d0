#pragma once

#include "library/notebooks/notebookrecord.h"
#include "library/notebooks/shownnotebook.h"

#include <QObject>

class UserDefaults;

// The notebooks of the setting `DiarySaveDestinations` and which one is current.
// The window shows them (sidebar, pop-up, move and duplicate menus) and reports the
// user's choice here; everything that decides an index lives here.
class NotebookStore : public QObject, public ShownNotebook
{
    Q_OBJECT

public:
    static constexpr char SortBooksAutomatically[] = "Sort_Books_Automatically";
    static constexpr char DisplayEntryCountInWindowTitle[] =
        "Tabrel_Display_Entry_Count_In_Window_Title";
    static constexpr char LastSelections[] = "LAST_SELECTIONS";

    explicit NotebookStore(UserDefaults &defaults, QObject *parent = nullptr);

    UserDefaults &defaults() const { return defaults_; }

    // Read afresh from the setting on every call: the preferences change it behind
    // our back and tell us afterwards.
    QList<NotebookRecord> records() const;
    int count() const;
    void storeRecords(const QList<NotebookRecord> &records);

    // The current notebook: -1 when there is none that can be used.
    int currentIndex() const { return current_; }
    // The folder of the current notebook with its trailing "/"; "" when none.
    QString savePath() const { return savePath_; }
    QString folder() const override { return savePath_; }
    QByteArray bookmark() const { return bookmark_; }

    // Makes the notebook at `index` current (after moving it to the front when the
    // setting asks for it) and answers the index it has then. A record without a
    // usable folder is refused: the answer is -1 and nothing changes.
    int select(int index);
    // Refreshes the current notebook's path and bookmark from the setting at the
    // same index (after the preferences changed a record), or falls back as select().
    void setCurrentIndexWithoutSorting(int index);

    // The index of the notebook called `name` after a reorder; the last record of
    // that name wins, and `oldIndex` stays when none has it.
    static int indexAfterReorder(const QList<NotebookRecord> &records, const QString &name,
                                 int oldIndex);
    // The first usable record at or after `preferred`, else before it; -1 when none.
    static int usableIndexNear(const QList<NotebookRecord> &records, int preferred);

    // Moves the record to the front when `Sort_Books_Automatically` is set and
    // answers the index to use afterwards (0 then, else `index`).
    int sortBooksAutomatically(int index);

    // Sidebar: buttons for the first `itemCount` records; a record beyond them shows
    // in the overflow slot, row `itemCount`.
    static int sidebarItemCount(bool slim) { return slim ? 14 : 9; }
    static int sidebarRow(int index, int itemCount) { return qMin(index, itemCount); }

    // The window title for the notebook at `index` and the entries listed in it.
    QString windowTitle(int index, qsizetype entryCount) const;

    // The title of the note last shown in each notebook (`LAST_SELECTIONS`).
    void rememberLastSelection(const QString &title);
    QString rememberedLastSelection() const;

    // ---- For tests only: nothing in the program calls these ----
    // The index to use when the old one may be gone (a notebook was deleted): the old
    // index while it is still a record, else 0.
    int indexAfterCollectionUpdate(int oldIndex) const;

Q_SIGNALS:
    void currentChanged();

private:
    void adopt(int index, const QList<NotebookRecord> &records);

    UserDefaults &defaults_;
    int current_ = -1;
    QString savePath_ = QStringLiteral("");
    QByteArray bookmark_;
};
