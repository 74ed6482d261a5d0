#pragma once

#include <QHash>
#include <QList>
#include <QSet>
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

    // Merges into `mergedFolder` (made when missing); in a book, names lose their "&".
    AttachmentMerger(const QString &mergedFolder, bool forBook);

    // Moves every entry of `stagedFolder` into the merged folder under its merged
    // name and removes the staged folder. Answers the entries that took a new name;
    // an entry that could not be moved is named in `failed`.
    QList<Rename> mergeFolder(const QString &stagedFolder, QStringList *failed = nullptr);

    // The name an entry takes in the merged folder, where `taken` tells which names
    // are in use. A free name stays, except that in a book a name holding "&" first
    // tries itself without the "&"s. Otherwise "<name>_<n>.<extension>" with n
    // counting from 1 (a name without extension takes "<name>_<n>"); the "&"-less
    // try counts as the first. Counting starts at `firstCounter` when that is
    // higher (every lower number is known to be taken); `counterUsed`, when given,
    // tells the number the answer carries (0 for none).
    static QString mergedName(const QString &name, bool forBook,
                              const std::function<bool(const QString &)> &taken,
                              int firstCounter = 1, int *counterUsed = nullptr);

    // The text with every whole reference to a renamed entry pointed at its new
    // name, in one pass (so a new name is never renamed again). A reference is the
    // name as written, percent-encoded as in a link, or with "&" written "&amp;", not
    // touching another character of a file name on either side. Linear in the
    // text's length for any number of renames.
    static QString rewriteReferences(const QString &text, const QList<Rename> &renames);

private:
    QString folder_;
    bool forBook_ = false;
    QSet<QString> taken_;
    // Per numbered name ("image_%1.png"): every number below this one is taken.
    QHash<QString, int> nextCounter_;
};
