#pragma once

#include <QObject>

// The settings of the note library that the main window follows: how notebooks and
// notes are listed (the note file extension, the list's and the notebook strip's
// appearance) and the Edit-in application. The preferences say which of them
// changed, and the window lists anew or fills its menu again.
class LibrarySettings : public QObject
{
    Q_OBJECT

public:
    enum class Change {
        Notes,             // the notes of the selected notebook are listed anew
        Notebooks,         // the notebook's quick notes and name search start over
        Sidebar,           // the notebook strip is laid out anew
        EditInApplication, // the Edit-in pull-down offers another application
    };

    static LibrarySettings &shared();

    // Emits the signal of `change`.
    void announce(Change change);

    // How many connections a signal has (SIGNAL(notesListingChanged()), ...).
    using QObject::receivers;

Q_SIGNALS:
    void notesListingChanged();
    void notebooksListingChanged();
    void sidebarChanged();
    void editInApplicationChanged();

private:
    LibrarySettings() = default;
};
