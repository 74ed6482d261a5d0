/*
 * Holds the first-run panel's state, the typed name and the chosen folder, and after each input
 * recomputes whether OK is enabled and which hint shows, emitting signals only when either
 * changes. createNotebook re-checks that state, then writes a list holding only the first record
 * through NotebookStore.
 */
#include "library/notebooks/firstrunsetup.h"

#include "library/notebooks/notebookstore.h"
#include "platform/stringstable.h"
#include "shared/sandboxaccess.h"

#include <QDir>
#include <QFileInfo>

FirstRunSetup::FirstRunSetup(UserDefaults &defaults, QObject *parent)
    : QObject(parent), defaults_(defaults)
{
}

bool FirstRunSetup::isNotSuggestedFolder(const QString &path)
{
    // An empty path is never flagged.
    if (path.isEmpty())
        return false;
    // Only the last path component is matched, with exact case: "/x/Documents/" cleans to
    // "/x/Documents" and matches, while "/x/Documents/Notes" does not.
    static const QStringList names = {
        QStringLiteral("com~apple~CloudDocs"), QStringLiteral("Dropbox"),
        QStringLiteral("Documents"),           QStringLiteral("Desktop"),
        QStringLiteral("Applications"),
    };
    return names.contains(QFileInfo(QDir::cleanPath(path)).fileName());
}

void FirstRunSetup::setFirstRunNotebookName(const QString &name)
{
    notebookName_ = name;
    updateOkButton();
}

void FirstRunSetup::folderWasChosen(const QString &path)
{
    // An empty path is ignored and the previous folder stays chosen.
    if (path.isEmpty())
        return;
    chosenFolder_ = QDir::cleanPath(path);
    pathSelected_ = true;
    updateOkButton();
}

void FirstRunSetup::updateOkButton()
{
    // OK needs a name, a folder and pathSelected_ all at once.
    const bool enabled = !notebookName_.isEmpty() && !chosenFolder_.isEmpty() && pathSelected_;
    // The signal fires only on a change, not on every recheck.
    if (enabled != okEnabled_) {
        okEnabled_ = enabled;
        Q_EMIT okButtonEnabledChanged(enabled);
    }
    const QString message =
        isNotSuggestedFolder(chosenFolder_)
            ? StringsTable::text(QStringLiteral("Localizable"),
                                 QStringLiteral("CRIT_FOLDER_NOT_SUGGESTED_MESSAGE"))
            : QString();
    if (message != helpMessage_) {
        helpMessage_ = message;
        Q_EMIT helpMessageChanged(message);
    }
}

NotebookRecord FirstRunSetup::firstRecord() const
{
    NotebookRecord record;
    record.name = notebookName_;
    record.documentPath = chosenFolder_;
    // A folder that cannot be recorded still makes a notebook; it is just reached
    // by its path alone.
    record.bookmark = SandboxAccess::bookmarkDataForPath(chosenFolder_);
    return record;
}

bool FirstRunSetup::createNotebook()
{
    // The state is recomputed here so a change made through setPathSelected, which does not update
    // the button, is honoured.
    updateOkButton();
    if (!okEnabled_)
        return false;
    const NotebookRecord record = firstRecord();
    NotebookStore store(defaults_);
    // The stored list is replaced by this single record.
    store.storeRecords({record});
    // cleanPath removed any trailing slash, so exactly one is appended here.
    notebookFolder_ = record.documentPath + QLatin1Char('/');
    return true;
}
