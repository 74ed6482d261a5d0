#pragma once

#include "platform/ziparchive.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Keys of the record that reading a package answers (every key is always present).
namespace TextbundleReadResult {
inline constexpr char TextbundleFilePath_String[] = "TextbundleFilePath_String";
inline constexpr char Text_String[] = "Text_String";
inline constexpr char TextFilePath[] = "TextFilePath";
inline constexpr char AssetsNames_Array[] = "AssetsNames_Array";
inline constexpr char AssetsFilePaths_Array[] = "AssetsFilePaths_Array";
inline constexpr char Markuplang_String[] = "Markuplang_String";
inline constexpr char JSON_Dictionary[] = "JSON_Dictionary";
// Present only when info.json's "type" names no language of ours (which is then
// Markdown): the type, for the window that opens the package to say so.
inline constexpr char UnknownType_String[] = "UnknownType_String";
} // namespace TextbundleReadResult

// Textbundle packages (a folder with "text.<ext>", "info.json" and "assets") and
// TextPack archives (a zip holding one such package). Writes are staged in the
// support folder and appear at their destination only when complete; an existing
// item at the destination is never replaced.
//
// Thread rules: every member may run on any thread, several at once. Each write and
// each unpacking works in a folder of its own, made fresh in the support folder and
// removed afterwards; nothing here shows an alert (what the user must be told is in
// the result).
class Textbundle
{
public:
    // What one TextPack may unpack to: a note with its pictures fits easily, and an
    // archive built to fill the disk or the folder is refused before it is unpacked.
    static constexpr qint64 archiveMaxTotalBytes = qint64(512) * 1024 * 1024;
    static constexpr qint64 archiveMaxEntries = 10000;
    static ZipLimits archiveLimits() { return {archiveMaxTotalBytes, archiveMaxEntries}; }

    static bool writeTextbundleForString(const QString &text, const QString &toFile,
                                         const QStringList &withAssets,
                                         const QString &andMarkupLang,
                                         const QString &atRealPath = QString());
    static bool writeTextpackForString(const QString &text, const QString &toFile,
                                       const QStringList &withAssets, const QString &andMarkupLang);

    // nullopt when the path does not exist. A text file or asset that is a link to
    // something outside the package is not read through: the text reads as empty
    // and the asset is left out. The text and info.json are read only from regular
    // files, never waiting for a writer, and only up to RegularFile::largestTextFile
    // (info.json: a mebibyte): a part that is a FIFO, a device or larger reads as
    // missing (the reason is logged), so the call never blocks and stays bounded.
    static std::optional<QVariantMap> readTextbundleFromPath(const QString &path);
    // Removes the work folders of writes and unpackings that a killed process left in
    // the support folder (see WorkFolder::removeStale); done whenever one is made.
    // Returns how many went.
    static int removeStaleWorkFolders();

    static QString markupIdentifierForName(const QString &markupLang);
    static QString markupExtension(const QString &markupLang);
    static QString infoJSONWithMarkupIdentifier(const QString &identifier);

    // The language a package's "type" names, or nullopt when it names none of ours.
    static std::optional<QString> markupLanguageForType(const QString &type);

    // ---- For tests only: nothing in the program calls these ----
    // nullopt when the archive is refused (beyond archiveLimits(), unsafe, damaged
    // or cut short) or holds no package; nothing of a refused archive stays behind.
    static std::optional<QVariantMap> readTextpackFromPath(const QString &path);
    static void cleanTextpackTempFiles();

private:
    // Fills a staging package in the work folder `work`; its path, or a null string.
    static QString stageIn(const QString &work, const QString &text, const QStringList &withAssets,
                           const QString &andMarkupLang, const QString &atFinalPath = QString());
    static QString textFileNameIn(const QString &packagePath);
};
