#pragma once

#include "library/notefile/diskchangecheck.h"

#include <QString>

// When the separate note window writes its text to the file and when it takes the
// file's text over. The window knows the text it last loaded or saved, and whether
// the file on disk still holds what it last read or wrote.
class NoteWindowSync
{
public:
    enum class Save {
        Nothing,  // nothing was edited since the last load or save
        Write,    // write the window's text (a file deleted meanwhile is written anew)
        Adopt,    // the file holds the window's text already: it counts as saved
        Conflict, // someone else changed the file too: the user decides first
    };
    // `fileText` is the file's text now; it is read only for a changed file.
    static Save decideSave(const QString &windowText, const QString &loadedText,
                           DiskChangeCheck::Change disk, const QString &fileText);

    enum class Activation {
        Nothing,  // the file is as the window knows it (or gone: the window keeps its text)
        TakeOver, // changed elsewhere and nothing edited here: show the file's text
        Conflict, // changed elsewhere and edited here: the user decides
    };
    static Activation onActivation(const QString &windowText, const QString &loadedText,
                                   DiskChangeCheck::Change disk);
};
