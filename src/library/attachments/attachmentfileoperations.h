#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

// The file work behind the attachment pane: copying files and folders in, writing
// dropped image data, removing one entry. Every call works inside the one folder it
// is given and never replaces anything already there; none touches a widget, so
// copies may run on a worker thread.
class AttachmentFileOperations
{
public:
    struct CopyOutcome
    {
        QString source;
        QString name;  // the entry made in the folder (empty when none was)
        QString error; // empty on success
        bool trashed = false;
        bool ok() const { return error.isEmpty(); }
    };

    // Copies each existing source into `folder` (which must exist) under its own
    // name, or under the next free "<name> (2)" when that is taken; folders are
    // copied with their contents. Sources that do not exist, and sources that are
    // the folder itself or lie inside it, are skipped without an outcome. A folder
    // that holds `folder` cannot be copied into it and fails. After a successful
    // copy the source goes to the trash when `trashSources` is set, unless it is
    // one of `keepSources`.
    static QList<CopyOutcome> copyInto(const QString &folder, const QStringList &sources,
                                       bool trashSources, const QStringList &keepSources = {});

    // Writes the image into `folder` as `name` (or the next free variant of it) in
    // the format; the name written, or an empty string when encoding or writing
    // failed.
    static QString writeImage(const QString &folder, const QImage &image, const QString &name,
                              const QByteArray &format);

    // Removes the entry `name` of `folder` for good (a folder with its contents; a
    // link, not what it leads to). With `removeFolderWhenEmpty` the folder goes too
    // when nothing but the two bookkeeping files is left in it. False when the name
    // is no plain entry name or the entry could not be removed.
    static bool removeEntry(const QString &folder, const QString &name, bool removeFolderWhenEmpty);

    // Whether `path` is `folder` or lies inside it (paths compared after resolving
    // links, as far as they exist).
    static bool isSameOrInside(const QString &path, const QString &folder);
};
