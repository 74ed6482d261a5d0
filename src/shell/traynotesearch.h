#pragma once

#include <QString>
#include <QStringList>

// What the tray's search pane does with a notebook folder, apart from showing it:
// list its notes, filter them by name and read one. Runs on any thread: the pane
// lists and reads on workers.
class TrayNoteSearch
{
public:
    // The names (extension included) of the folder's entries whose extension is
    // exactly `extension` ("textbundle" lists note packages), sorted as the note
    // list sorts them; none when the folder cannot be listed.
    static QStringList listNotes(const QString &folder, const QString &extension);
    // The names containing `text` as typed (not trimmed), ignoring case, extension
    // included. A text that is empty once trimmed keeps every name.
    static QStringList filter(const QStringList &names, const QString &text);
    // The note's text when `path` is a file that reads as UTF-8; an empty text for a
    // folder (a package), a missing or unreadable file or one in another encoding, a
    // FIFO or a device, or a file longer than RegularFile::largestTextFile.
    static QString noteText(const QString &path);
    // The name shown in the list: without its extension.
    static QString displayName(const QString &name);
};
