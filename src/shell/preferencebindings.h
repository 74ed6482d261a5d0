#pragma once

#include <QString>

#include <optional>
#include <span>

// Which control of which preference pane edits which setting, and which pane action
// runs after the control wrote it. The forms name their controls as the tables do;
// the panes implement the actions as slots of the same name. Kept apart from the
// widgets so that the tables can be checked without a window.
class PreferenceBindings
{
public:
    enum class Pane { General, Editor, Typography, Appearance, Fullscreen };

    // How a control holds its setting.
    enum class Kind {
        Bool,        // check box: a boolean
        Index,       // pop-up: the selected item's position as an integer
        Title,       // pop-up: the selected item's title as a string
        TitleNumber, // pop-up or combo box: the selected or typed title as an integer
        Number,      // spin box: an integer
        Text,        // text field: a string, stored when editing ends
        Colour,      // colour well: the colour as archived data
    };

    struct Binding
    {
        const char *control;
        const char *key;
        Kind kind;
        // The pane action run after a write; null for none.
        const char *action;
    };

    // Whom a pane action tells: the editors (EditorSettings), the main window
    // (LibrarySettings) or the help window (HelpRequest).
    enum class Announcement {
        EditorLayout,
        EditorFontColour,
        EditorBackgroundColour,
        EditorSelectionColour,
        EditorCaret,
        EditorIBeam,
        EditorTypography,
        NotesListing,
        NotebooksListing,
        Sidebar,
        Help,
    };

    struct Notice
    {
        const char *action;
        Announcement announcement;
        // The help page asked for (Help only); null for none.
        const char *helpfile;
    };

    static std::span<const Binding> bindings(Pane pane);
    static std::span<const Notice> notices(Pane pane);
    static std::optional<Notice> notice(Pane pane, const QString &action);
};
