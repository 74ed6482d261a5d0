/*
 * Gives the program a single ListingSettings, made on first use, and turns each announced Change
 * into its one matching signal.
 */
#include "library/listingsettings.h"

ListingSettings &ListingSettings::shared()
{
    static ListingSettings settings;
    return settings;
}

void ListingSettings::announce(Change change)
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
    }
}
