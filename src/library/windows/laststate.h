#pragma once

#include <QString>
#include <QStringList>

class UserDefaults;

// What the window remembers across launches: the notebook pop-up's index and the
// title of the note shown at quit.
class LastState
{
public:
    static constexpr char SaveLastStateNotebook[] = "SAVE_LAST_STATE_NOTEBOOK";
    static constexpr char SaveLastStateFile[] = "SAVE_LAST_STATE_FILE";

    static void save(UserDefaults &defaults, int notebookIndex, const QString &title);
    // The stored notebook index when it names one of `notebookCount`; -1 otherwise.
    static int notebookToRestore(const UserDefaults &defaults, int notebookCount);
    // The stored note's file name ("<title>.<extension>") when it is listed; a null
    // string otherwise.
    static QString fileToRestore(const UserDefaults &defaults, const QStringList &listedFiles,
                                 const QString &extension);
};
