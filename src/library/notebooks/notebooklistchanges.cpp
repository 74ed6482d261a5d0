/*
 * A single process-wide instance, made on first use; the announce methods only emit their signals
 * with the given sender.
 */
#include "library/notebooks/notebooklistchanges.h"

NotebookListChanges &NotebookListChanges::shared()
{
    static NotebookListChanges changes;
    return changes;
}

void NotebookListChanges::announceUpdate(QObject *by)
{
    Q_EMIT updated(by);
}

void NotebookListChanges::announceOrderUpdate(QObject *by)
{
    Q_EMIT orderUpdated(by);
}
