/*
 * Stores the notebook index and note title in user defaults and reads them back, handing each out
 * only when it still matches a notebook or a listed file.
 */
#include "library/windows/laststate.h"

#include "platform/userdefaults.h"

void LastState::save(UserDefaults &defaults, int notebookIndex, const QString &title)
{
    defaults.setInteger(notebookIndex, QLatin1String(SaveLastStateNotebook));
    defaults.setString(title, QLatin1String(SaveLastStateFile));
}

int LastState::notebookToRestore(const UserDefaults &defaults, int notebookCount)
{
    const qint64 index = defaults.integerForKey(QLatin1String(SaveLastStateNotebook));
    // A stored index outside the current count, such as 5 with 3 notebooks, gives -1.
    return index >= 0 && index < notebookCount ? int(index) : -1;
}

QString LastState::fileToRestore(const UserDefaults &defaults, const QStringList &listedFiles,
                                 const QString &extension)
{
    const std::optional<QString> title = defaults.optionalString(QLatin1String(SaveLastStateFile));
    if (!title || title->isEmpty())
        return QString();
    // A title "Plan" with extension "txt" becomes "Plan.txt", which must appear in the list
    // exactly.
    const QString name = *title + QLatin1Char('.') + extension;
    return listedFiles.contains(name) ? name : QString();
}
