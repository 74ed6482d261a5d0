/*
 * Decides what a save or a return to the separate window should do, from the window's text, the
 * text it last loaded or saved, and how the file changed on disk. Both functions keep no state, so
 * the caller reads the disk change and the file's text first.
 */
#include "library/windows/notewindowsync.h"

NoteWindowSync::Save NoteWindowSync::decideSave(const QString &windowText,
                                                const QString &loadedText,
                                                DiskChangeCheck::Change disk,
                                                const QString &fileText)
{
    if (windowText == loadedText)
        return Save::Nothing;
    switch (disk) {
    case DiskChangeCheck::Change::None:
    case DiskChangeCheck::Change::Deleted:
        return Save::Write;
    case DiskChangeCheck::Change::Modified:
        break;
    }
    // Only a file changed elsewhere reaches here: if it already holds the window's text, nothing
    // needs writing.
    return windowText == fileText ? Save::Adopt : Save::Conflict;
}

NoteWindowSync::Activation NoteWindowSync::onActivation(const QString &windowText,
                                                        const QString &loadedText,
                                                        DiskChangeCheck::Change disk)
{
    if (disk != DiskChangeCheck::Change::Modified)
        return Activation::Nothing;
    return windowText == loadedText ? Activation::TakeOver : Activation::Conflict;
}
