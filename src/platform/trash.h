#pragma once

#include <QString>

// The desktop's trash (the freedesktop trash layout that the file managers of
// this desktop share): items moved there can be put back where they were, by us or
// by the user's file manager.
class Trash
{
public:
    // Moves the file, link or folder into the trash of its file system. `trashedPath`
    // gets where it lies in the trash now. False, with `error` set, when the item is
    // missing or no trash could take it (the item then stays where it is).
    static bool moveToTrash(const QString &path, QString *trashedPath, QString *error = nullptr);

    // Puts an item back from the trash to `originalPath` and removes its entry from
    // the trash's records, so that the file manager no longer lists it. Never replaces
    // anything at `originalPath`: false, with `error` set, when something is there
    // now or the item is gone from the trash.
    static bool restore(const QString &trashedPath, const QString &originalPath,
                        QString *error = nullptr);

    // The trash record of an item in the trash ("<trash>/info/<name>.trashinfo" for
    // "<trash>/files/<name>"); empty when the path does not lie in a trash's files.
    static QString infoPathForTrashedItem(const QString &trashedPath);
};
