/*
 * Edits the notebook list kept by NotebookStore. Each operation reads the whole list fresh,
 * changes it, writes all of it back, then announces through NotebookListChanges with poster_ as
 * the sender. Nothing is cached between calls, so a row number means the stored order at the time
 * of the call.
 */
#include "library/notebooks/notebooklisteditor.h"

#include "library/notebooks/notebooklistchanges.h"
#include "library/notebooks/notebookstore.h"
#include "shared/sandboxaccess.h"

#include <QDir>

NotebookListEditor::NotebookListEditor(UserDefaults &defaults, QObject *poster, QObject *parent)
    : QObject(parent), defaults_(defaults), poster_(poster)
{
}

QList<NotebookRecord> NotebookListEditor::records() const
{
    return NotebookStore(defaults_).records();
}

QStringList NotebookListEditor::notebookTitles() const
{
    QStringList titles;
    for (const NotebookRecord &record : records())
        titles.append(record.name);
    return titles;
}

void NotebookListEditor::store(const QList<NotebookRecord> &records)
{
    NotebookStore(defaults_).storeRecords(records);
}

// Tries "base (0)" up to "base (99)" and takes the first unused one. With "Notebook (0)" already
// taken and base "Notebook", the result is "Notebook (1)".
QString NotebookListEditor::newNotebookName(const QStringList &existing, const QString &base)
{
    QString candidate;
    for (int k = 0; k < 100; ++k) {
        candidate = QStringLiteral("%1 (%2)").arg(base).arg(k);
        if (!existing.contains(candidate))
            break;
    }
    return candidate;
}

int NotebookListEditor::notebookCreateNew(const QString &base)
{
    QList<NotebookRecord> list = records();
    QStringList names;
    for (const NotebookRecord &record : list)
        names.append(record.name);
    NotebookRecord record;
    record.name = newNotebookName(names, base);
    // The new entry has no folder and no bookmark, and no announcement is made for it.
    record.documentPath = QStringLiteral("");
    list.append(record);
    store(list);
    // The new notebook is always the last row.
    return int(list.size()) - 1;
}

NotebookListEditor::RenameResult NotebookListEditor::rename(int row, const QString &name)
{
    QList<NotebookRecord> list = records();
    // An empty name could be told from no notebook nowhere: the sidebar, the menus
    // and the overflow slot all find a notebook by its name.
    if (row < 0 || row >= list.size() || name.isEmpty())
        return RenameResult::Refused;
    // The row itself is skipped, so renaming a notebook to its current name passes.
    for (int i = 0; i < list.size(); ++i) {
        if (i != row && list.at(i).name == name)
            return RenameResult::NameTaken;
    }
    list[row].name = name;
    store(list);
    // The new name is stored even when NeedsFolder is returned, but only a notebook with a
    // bookmark announces the change.
    if (list.at(row).bookmark.isEmpty())
        return RenameResult::NeedsFolder;
    NotebookListChanges::shared().announceUpdate(poster_);
    return RenameResult::Renamed;
}

bool NotebookListEditor::notebookDeleteSelected(int row)
{
    QList<NotebookRecord> list = records();
    // At least one notebook must remain, so deleting from a one-entry list fails.
    if (list.size() < 2 || row < 0 || row >= list.size())
        return false;
    // Only the entry goes: the folder and its notes stay where they are.
    list.removeAt(row);
    store(list);
    NotebookListChanges::shared().announceUpdate(poster_);
    return true;
}

NotebookListEditor::FolderResult NotebookListEditor::notebookChangeLocation(int row,
                                                                            const QString &folder)
{
    QList<NotebookRecord> list = records();
    if (row < 0 || row >= list.size())
        return FolderResult::Refused;
    const QString path = QDir::cleanPath(folder);
    const SecurityScopeBookmark bookmark = SandboxAccess::bookmarkDataForPath(path);
    // Without a bookmark, nothing is stored and the row keeps its old folder.
    if (bookmark.isEmpty())
        return FolderResult::NotRecorded;
    list[row].documentPath = path;
    list[row].bookmark = bookmark;
    store(list);
    NotebookListChanges::shared().announceUpdate(poster_);
    return FolderResult::Chosen;
}

int NotebookListEditor::moveRow(int from, int to)
{
    QList<NotebookRecord> list = records();
    if (from < 0 || from >= list.size() || to < 0 || to > list.size())
        return -1;
    const NotebookRecord record = list.at(from);
    int landed = to;
    // `to` is an insertion index in 0..size counted before removal. For A,B,C, moving 0 to 2 gives
    // B,A,C and returns 1, while moving 2 to 0 gives C,A,B and returns 0.
    if (from >= to) {
        list.removeAt(from);
        list.insert(to, record);
    } else {
        list.insert(to, record);
        list.removeAt(from);
        landed = to - 1;
    }
    store(list);
    // Order changes use their own signal, so listeners can tell a reorder from an edit.
    NotebookListChanges::shared().announceOrderUpdate(poster_);
    return landed;
}

void NotebookListEditor::announceIconChange(bool fromPane)
{
    // A null sender makes every pane, including this one, treat the icon change as someone else's.
    NotebookListChanges::shared().announceUpdate(fromPane ? poster_ : nullptr);
}
