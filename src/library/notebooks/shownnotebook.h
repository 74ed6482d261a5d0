#pragma once

#include <QString>

// The notebook a window shows, for the parts of the window that work in its folder
// (the note list's watch, the name field's search, the quick notes, the
// attachments, the preview). They ask each time they need it: the user may switch
// notebooks at any moment. NotebookStore answers for the main window.
class ShownNotebook
{
public:
    virtual ~ShownNotebook() = default;
    // The folder of the notebook shown, with its trailing "/"; "" when none is.
    virtual QString folder() const = 0;
};
