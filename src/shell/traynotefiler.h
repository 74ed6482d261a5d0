#pragma once

#include "library/notebooks/notebookrecord.h"
#include "library/quicknotes/quicknoterecord.h"

#include <QString>

// Where the tray's capture pane files its quick notes, and which notebook it offers
// first: those of the main window. The application answers, asking whichever main
// window there is at the time.
class TrayNoteFiler
{
public:
    virtual ~TrayNoteFiler() = default;
    // The main window's notebook (its index in DiarySaveDestinations); 0 without one.
    virtual int currentNotebookIndex() const = 0;
    // Files the note into the notebook's quick notes; false, and the reason in
    // `error`, when it could not be written.
    virtual bool fileNote(const NotebookRecord &notebook, const QuickNoteRecord &record,
                          QString *error) = 0;
};
