#pragma once

#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

// A notebook's quick notes on disk: "_notes.stfn" in the notebook folder, an XML
// property list whose root is the list of records (see QuickNoteRecord).
//
// Every change is a read, a change and an atomic write, made against what the file
// holds at that moment, so that a change made meanwhile by someone else is kept. A
// file that exists but is not a readable list is never written over.
class QuickNotesFile
{
public:
    static constexpr char fileName[] = "_notes.stfn";

    // The file of a notebook folder (with or without its trailing "/"); null for no
    // folder.
    static QString pathForFolder(const QString &folder);

    enum class Status {
        Read,      // the file holds a list
        Missing,   // no file yet: an empty list
        Unreadable // the file exists but cannot be read as a list: never written over
    };
    struct Content
    {
        Status status = Status::Missing;
        QVariantList records;
        QString error; // why an unreadable file could not be read
    };
    static Content read(const QString &folder);

    // Reads the file, lets `change` edit the list and writes it back atomically.
    // The new list; nothing (and the reason in `error`) when the file is unreadable,
    // the notebook has no folder or the write failed, in which case the file is as
    // it was. `change` answering false writes nothing and gives the list as read.
    static std::optional<QVariantList> update(const QString &folder,
                                              const std::function<bool(QVariantList &)> &change,
                                              QString *error = nullptr);
};
