#pragma once

class QMenu;

// The File menu's commands on one note: rename, duplicate, move and duplicate into a
// notebook, show in the file manager, label, quick export, share, move to the trash
// and print. Each item sends its command along the responder chain, where the main
// window's note actions take it; an item's tag tells notebooks, labels and formats
// apart.
class NoteCommandsMenu
{
public:
    // Appends the items (and their separators) to `file`.
    static void addTo(QMenu *file);
    // Fills a Move or Duplicate submenu with one item per notebook, tagged with the
    // notebook's index plus one; a notebook without a folder shows greyed.
    static void fillNotebookSubmenu(QMenu *submenu, const char *action);
};
