#pragma once

#include <QString>

// The note the preview renders and where it lives: its pictures and attachments
// are found beside it. Asked each time a page is made; the main window answers for
// the note its editor shows.
class PreviewedNote
{
public:
    struct Place
    {
        // The notebook folder, with its trailing "/".
        QString notebookFolder;
        // Empty when the editor shows no note: the preview shows nothing then.
        QString title;
    };

    virtual ~PreviewedNote() = default;
    virtual Place previewedNote() const = 0;
};
