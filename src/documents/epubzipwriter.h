#pragma once

#include <QString>
#include <QStringList>

// The container of an ePub book: a zip whose first entry is "mimetype", stored
// uncompressed and without an extra field (readers find the media type at a fixed
// offset), followed by every other file of the book folder compressed at the highest
// level. There are no folder entries and no extra fields at all.
class EpubZipWriter
{
public:
    // Packs the files below `folder` (sorted by path; links, ".DS_Store" and the
    // top-level names in `excluded` left out) into `archivePath`, which appears only
    // when complete. Fails when the folder holds no "mimetype".
    static bool writeBook(const QString &folder, const QString &archivePath,
                          const QStringList &excluded = QStringList(), QString *error = nullptr);
};
