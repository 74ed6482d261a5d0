#pragma once

#include <QByteArray>
#include <QString>

// Reads a note's text for export the way the note library loads it for the editor:
// in the note's own encoding (UTF-8, else the one detected for it, never with
// characters replaced), and a Textbundle note through its package's text file.
// Safe from any thread: it only reads files.
class NoteTextReader
{
public:
    struct Result
    {
        bool ok = false;     // the text could be read
        bool exists = false; // there was a text file to read
        QString text;
        QByteArray encoding; // what the text was read in
        QString error;       // why it could not be read
    };

    // A text file in the encoding detected for it. Only a regular file of at most
    // RegularFile::largestTextFile bytes is read; anything else fails with the reason.
    static Result readTextFile(const QString &path);
    // A note: the file itself, or for a package (extension "textbundle") its text
    // file.
    static Result readNote(const QString &notePath);

    // The text file of a package: its last entry, in name order, whose name without
    // its extension is "text" and that is no folder; a null string when it has none.
    static QString packageTextFile(const QString &packagePath);
    // Whether the note is a Textbundle package.
    static bool isPackage(const QString &notePath);
};
