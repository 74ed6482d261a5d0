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
    // entries are skipped and existing links are not followed; an archive that
    // unpacks to more than the limits allow is refused midway.
    static bool extract(const QString &archivePath, const QString &destination,
                        QString *error = nullptr, const ZipLimits &limits = ZipLimits());
};
