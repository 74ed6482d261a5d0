#pragma once

#include <QString>

// What unpacking an archive may produce at most.
struct ZipLimits
{
    qint64 maxTotalBytes = qint64(2) * 1024 * 1024 * 1024;
    qint64 maxEntries = 100000;
};

// Zip archives, written and read in-process.
class ZipArchive
{
public:
    using Limits = ZipLimits;

    // Writes an archive holding `folder` as the top-level entry named `rootName`
    // (the folder's own name when empty), with everything below it. Links are
    // stored as links. The archive appears at `archivePath` only when complete.
    static bool createFromFolder(const QString &folder, const QString &archivePath,
                                 const QString &rootName = QString(), QString *error = nullptr);

    // Unpacks an archive into `destination` (which must exist). Nothing is ever
    // written outside it: entries with absolute paths or ".." are refused, link
    // entries are skipped and existing links are not followed. The archive's own
    // directory is read first, so that an archive that names too many entries, too
    // many bytes or an unsafe entry is refused before anything is written; one whose
    // data turns out larger, damaged (a bad checksum) or cut short is refused midway.
    // A refused or failed archive leaves nothing behind: every file and folder it
    // made is removed again.
    static bool extract(const QString &archivePath, const QString &destination,
                        QString *error = nullptr, const ZipLimits &limits = ZipLimits());
};
