#pragma once

#include <QObject>

// The settings of how notebooks and notes are listed (the note file extension, the
// list's and the notebook strip's appearance): the preferences say which of them
// changed, and the main window lists anew.
class ListingSettings : public QObject
{
    Q_OBJECT

public:
    enum class Change {
        Notes,     // the notes of the selected notebook are listed anew
        Notebooks, // the notebook's quick notes and name search start over
        Sidebar,   // the notebook strip is laid out anew
    };

    static ListingSettings &shared();

    // Emits the signal of `change`.
    void announce(Change change);

    // How many connections a signal has (SIGNAL(notesListingChanged()), ...).
    using QObject::receivers;

Q_SIGNALS:
    void notesListingChanged();
    void notebooksListingChanged();
    void sidebarChanged();

private:
    ListingSettings() = default;
};
