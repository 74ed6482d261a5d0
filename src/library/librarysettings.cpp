/*
 * Keeps one LibrarySettings for the whole program and turns each announced change into its signal,
 * so listeners connect to the object shared() returns.
 */
#include "library/librarysettings.h"

LibrarySettings &LibrarySettings::shared()
{
    static LibrarySettings settings;
    return settings;
}

void LibrarySettings::announce(Change change)
{
    switch (change) {
    case Change::Notes:
        Q_EMIT notesListingChanged();
        return;
    case Change::Notebooks:
        Q_EMIT notebooksListingChanged();
        return;
    case Change::Sidebar:
        Q_EMIT sidebarChanged();
        return;
    case Change::EditInApplication:
        Q_EMIT editInApplicationChanged();
        return;
    }
}
