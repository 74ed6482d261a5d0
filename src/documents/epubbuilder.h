#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// Keys of the book's metadata record, which the batch export fills from the export
// window's book-detail fields. A missing key counts as an empty text.
namespace EbookMetadata {
inline constexpr char title[] = "title";
inline constexpr char authorname[] = "authorname";
inline constexpr char authorforename[] = "authorforename";
inline constexpr char isbn[] = "isbn";
inline constexpr char publishername[] = "publishername";
inline constexpr char publisherurl[] = "publisherurl";
inline constexpr char copyright[] = "copyright";
inline constexpr char subject[] = "subject";
inline constexpr char description[] = "description";
inline constexpr char bookurl[] = "bookurl";
inline constexpr char languagecode[] = "languagecode";
} // namespace EbookMetadata

// Assembles an EPUB 2 book from the batch export's staging folder: the notes' HTML
// files become chapters in the given order, the attachments they use, the cover and
// the style sheet are copied in, the bundle's templates are filled, the HTML pages are
// cleaned into XHTML and the tree is packed. The tree is laid out in
// "temporaryFolder" of the folder the caller gives, which is emptied first; the book
// is "temp.epub" beside it.
//
// Thread rules: a build runs on any thread, several at once, as long as each has a
// folder of its own to build in: the caller makes it fresh for its run (never a folder
// of a name known in advance, which another run or another program could hold or
// replace by a link) and removes it afterwards. Nothing here shows an alert.
class EpubBuilder
{
public:
    // Builds the book from the staging folder, the metadata and the note file names in
    // book order, in the existing folder `andSaveTo`, and returns the path of
    // "temp.epub" in it (the same path whether or not every step worked; failures are
    // logged); an empty text when `andSaveTo` is no folder. The caller copies the book
    // where it belongs.
    QString createEpubBook(const QString &stagingFolder, const QString &andSaveTo,
                           const QVariantMap &andData, const QStringList &andFileOrder);
};
