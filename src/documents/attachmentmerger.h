#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Joining notes into one document puts every note's attachments into one folder.
// Names that clash there are given new ones, and the note's text is made to refer
// to the new names: whole references only, so that renaming "image.png" leaves
// "myimage.png" alone.
class AttachmentMerger
{
public:
    struct Rename
    {
        QString from;
        QString to;
        bool operator==(const Rename &other) const = default;
    };

    // The name an entry takes in the merged folder, where `taken` tells which names
    // are in use. A free name stays, except that in a book a name holding "&" first
    // tries itself without the "&"s. Otherwise "<name>_<n>.<extension>" with n
    // counting from 1 (a name without extension takes "<name>_<n>"); the "&"-less
    // try counts as the first.
    static QString mergedName(const QString &name, bool forBook,
                              const std::function<bool(const QString &)> &taken);

    // Moves every entry of `stagedFolder` into `mergedFolder` under its merged name
    // and removes the staged folder. Answers the entries that took a new name; an
    // entry that could not be moved is named in `failed`.
    static QList<Rename> mergeInto(const QString &stagedFolder, const QString &mergedFolder,
                                   bool forBook, QStringList *failed = nullptr);

    // The text with every whole reference to a renamed entry pointed at its new
    // name, in one pass (so a new name is never renamed again). A reference is the
    // name as written, percent-encoded as in a link, or with "&" written "&amp;", not
    // touching another character of a file name on either side.
    static QString rewriteReferences(const QString &text, const QList<Rename> &renames);
};
