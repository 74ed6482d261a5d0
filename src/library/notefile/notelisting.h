#pragma once

#include <QString>
#include <QStringList>

// Which entries of a notebook folder are notes, and the order the note list shows
// them in. The order must not depend on the user's locale: the same folder lists
// the same way on every machine, and a row index stays meaningful across relists.
class NoteListing
{
public:
    // An entry is a note when its extension equals `extension` exactly (case
    // matters). A name that only starts with a dot (".txt") has no extension.
    static bool isNote(const QString &name, const QString &extension);

    // The extension as the note list sees it ("" when there is none).
    static QString pathExtension(const QString &name);
    // The name without its extension ("Note 1.txt" -> "Note 1").
    static QString deletingPathExtension(const QString &name);

    // Negative, zero or positive. Letters compare without regard to case and runs of
    // digits by their numeric value ("Note 2" before "Note 10"); names equal under
    // those rules fall back to plain code-unit order, so that no two different
    // names compare equal.
    static int compareNames(const QString &a, const QString &b);
    static void sortNames(QStringList &names);

    // The notes directly inside `folder` (hidden ones included), in list order.
    // `ok` (optional) is false when the folder cannot be read.
    static QStringList notesInFolder(const QString &folder, const QString &extension,
                                     bool *ok = nullptr);

    // The row to select after the list was rebuilt: the row of `name` when it is in
    // the list, else `previousRow` when that is still a row, else -1.
    static int rowToSelect(const QStringList &list, const QString &name, int previousRow);
};
