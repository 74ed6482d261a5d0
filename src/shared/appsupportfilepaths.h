#pragma once

#include <QString>

// Where the program keeps its own files. Every call works its answer out afresh;
// nothing is created, checked or cached: the support folder comes into being when a
// caller first creates a subfolder of it (with its parents).
class AppSupportFilePaths
{
public:
    // The user's data folder (XDG_DATA_HOME, normally ~/.local/share), a slash and
    // the executable name, with no trailing slash: callers append "/" and their own
    // subfolder or file name.
    static QString appSupportFilePath();
    // The folder for the words the user taught the spelling checker.
    static QString spellCheckingLibraryPath();
};
