#pragma once

#include <QObject>

// The notebook list of the setting `DiarySaveDestinations` changed. Every notebook
// pane edits the list through its own NotebookListEditor; this one object tells
// whoever lists notebooks (the main window, the tray search, the export window and
// the other notebook panes) after each edit. `by` is the pane that made the change
// (null when none did), so that it can tell its own changes from others'.
class NotebookListChanges : public QObject
{
    Q_OBJECT

public:
    static NotebookListChanges &shared();

    // Notebooks were added, removed or renamed, bound to another folder or given
    // another icon.
    void announceUpdate(QObject *by);
    // The same notebooks stand in another order.
    void announceOrderUpdate(QObject *by);

    // How many connections a signal has (SIGNAL(updated(QObject*)), ...).
    using QObject::receivers;

Q_SIGNALS:
    void updated(QObject *by);
    void orderUpdated(QObject *by);

private:
    NotebookListChanges() = default;
};
