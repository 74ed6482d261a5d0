#pragma once

#include <QString>

// What a view of a note is to show when it opens the note: its text and caret, or
// that the text is still being read.
struct LoadedNote
{
    bool refused = false; // the pending edit of the current note could not be saved
    bool editable = true; // false when the file exists but cannot be read
    QString text;
    int caret = 0; // clamped to the text
    int label = 0;
    QString title;
    // open(): the file is read in the background; nothing above but the title
    // and the label holds yet, and noteRead() brings the whole answer.
    bool reading = false;
    // Why the file could not be read at all (it is then not editable).
    QString error;
};
