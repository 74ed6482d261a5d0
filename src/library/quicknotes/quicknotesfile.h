#pragma once

#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

// A notebook's quick notes on disk: "_notes.stfn" in the notebook folder, an XML
// property list whose root is the list of records (see QuickNoteRecord).
//
// Every change is a read, a change and an atomic write, made against what the file
// holds at that moment, so that a change made meanwhile by someone else is kept:
// the file is locked while it changes, and right before the new list replaces it,
// it must still be the file that was read (the same file, size and modification
// time); when another program wrote it in between, it is read again and the change
// applied anew. A file that exists but is not a readable list is never written
// over, nor is one that a symbolic link puts outside the notebook, nor one too large
// to be read without holding up the window.
class QuickNotesFile
{
public:
    static constexpr char fileName[] = "_notes.stfn";
    // Far above what anyone writes as quick notes, and still read, changed and
    // written again in a blink.
    static constexpr qint64 maximumFileSize = 1024 * 1024;

    // The file of a notebook folder (with or without its trailing "/"); null for no
    // folder.
    static QString pathForFolder(const QString &folder);

    enum class Status {
        Read,        // the file holds a list
        Missing,     // no file yet: an empty list
        Unreadable,  // the file exists but cannot be read as a list: never written over
        TooLarge,    // larger than maximumFileSize: neither read nor written
        LinkOutside, // a link to a file outside the notebook: neither read nor written
    };
    struct Content
    {
        Status status = Status::Missing;
        QVariantList records;
        QString error; // why the file could not be read
    };
    static Content read(const QString &folder);

    // Reads the file, lets `change` edit the list and writes it back atomically.
    // The new list, as the file now holds it; nothing (and the reason in `error`)
    // when the file cannot be read, the notebook has no folder or the write failed,
    // in which case the file is as it was. `change` answering false writes nothing
    // and gives the list as read. `change` may be called more than once, each time
    // with what the file holds then.
    static std::optional<QVariantList> update(const QString &folder,
                                              const std::function<bool(QVariantList &)> &change,
                                              QString *error = nullptr, Status *status = nullptr);

    // Test seam: called after the file was read and before the new list replaces it
    // (another program writing in between).
    static void setBeforeReplaceForTesting(std::function<void()> hook);
};
