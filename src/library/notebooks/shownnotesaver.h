#pragma once

// Saves the note a window shows before the window leaves it for another notebook.
// The notebook switcher asks it first and switches only when it could; the main
// window answers with its note's owner.
class ShownNoteSaver
{
public:
    virtual ~ShownNoteSaver() = default;
    // Writes the shown note's pending edit; false when it could not be written (the
    // user was told), and the note stays shown.
    virtual bool saveShownNote() = 0;
};
