/*
 * Builds an ePub from a staging folder and returns the path of "temp.epub" in the chosen folder.
 * The chapters are the names in the given file order whose "<name>.html" exists in the staging
 * folder. The build rebuilds the "temporaryFolder" tree from scratch and copies into it only the
 * attachments that some chapter links to. It fills the bundle's XML and HTML templates with the
 * metadata, writes chapters as numbered pages from 2, and tidies every top-level page to XHTML.
 * Only then does it complete the manifest, spine and navigation and hand the tree to
 * EpubZipWriter. Failures while writing are logged and the build goes on; the only empty result is
 * a missing folder.
 */
#include "documents/epubbuilder.h"

#include "documents/epubzipwriter.h"
#include "documents/xhtmltidy.h"
#include "markup/htmlentities.h"
#include "platform/bundle.h"
#include "platform/filemanager.h"
#include "platform/log.h"
#include "platform/regex.h"
#include "platform/regularfile.h"
#include "shared/appsupportfilepaths.h"
#include "shared/htmlescape.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>
#include <QUuid>

#include <algorithm>

namespace {
// These names are joined to the chosen folder. The tree and the finished book sit side by side in
// it, and the archive is first written inside the tree.
const QString kBookFolder = QStringLiteral("temporaryFolder");
const QString kBookFile = QStringLiteral("temp.epub");
const QString kArchiveName = QStringLiteral("temp.zip");
const QString kTableOfContentsTitle = QStringLiteral("Table of Contents");

// Both fields hold the same base name: the first locates the staging HTML and the second becomes
// the label in the listings.
struct Chapter
{
    QString chapterFile;  // the note's name without extension
    QString chapterTitle; // the same text, as it stands
};

// Characters that can continue a file name in a link or a text: an attachment's name
// counts as found only where none of them touches it on either side, so that "a.png"
// is not found inside "data.png" or "a.png.bak".
const QString kNameCharacter = QStringLiteral("[\\p{L}\\p{N}_.~%+\\-]");

// Everything placed into the NCX, the OPF and the chapter labels passes through here.
QString xmlEscaped(const QString &text)
{
    return HtmlEscape::escaped(text, HtmlEscape::Quotes::Xml);
}

// An unreadable file gives an empty text, so a broken chapter becomes an empty page rather than
// stopping the book.
QString readText(const QString &path)
{
    const RegularFile::Contents contents = RegularFile::readWhole(path);
    if (!contents.ok) {
        Log::message(QStringLiteral("ePub: %1").arg(contents.error));
        return QString();
    }
    return QString::fromUtf8(contents.bytes);
}

// A failed write is only logged, so the build continues with that file missing or stale.
void writeText(const QString &path, const QString &text)
{
    QString error;
    if (!FileManager::writeFileAtomically(path, text.toUtf8(), &error))
        Log::message(QStringLiteral("ePub: %1").arg(error));
}

// Like writeText, a failed copy is logged and the build carries on.
void copyItem(const QString &from, const QString &to)
{
    QString error;
    if (!FileManager::copyItem(from, to, &error))
        Log::message(QStringLiteral("ePub: cannot copy %1: %2").arg(from, error));
}

// A missing resource gives an empty template, and filling an empty template gives an empty file.
QString bundleTemplate(const QString &name, const QString &type)
{
    const QString path = Bundle::pathForResource(name, type);
    if (path.isEmpty()) {
        Log::message(QStringLiteral("ePub: the template %1.%2 is missing").arg(name, type));
        return QString();
    }
    return readText(path);
}

// Every occurrence of "{*name*}", in any case.
QString fill(const QString &text, const QString &name, const QString &value)
{
    // The marker is matched literally and in any case, so "{*titleofbook*}" is filled by the name
    // "TitleOfBook".
    return Regex::replaceLiteral(text, QStringLiteral("{*") + name + QStringLiteral("*}"), value,
                                 Qt::CaseInsensitive);
}

// An attachment's name as a link in a chapter writes it.
QString linkForm(const QString &name)
{
    // Everything outside the unreserved characters and the listed reserved ones is
    // percent-encoded, so "my photo.png" becomes "my%20photo.png", the form a chapter's href
    // carries.
    return QString::fromLatin1(QUrl::toPercentEncoding(name, "!$&'()*+,/:;=?@"));
}

QString boundedPattern(const QStringList &alternatives)
{
    // Each alternative is escaped and the group is guarded on both sides by kNameCharacter. For
    // "a.png", "data.png" does not match because "t" precedes it, while "src=\"a.png\"" does
    // match.
    QStringList escaped;
    for (const QString &alternative : alternatives)
        escaped.append(Regex::escapedPattern(alternative));
    return QStringLiteral("(?<!%1)(?:%2)(?!%1)")
        .arg(kNameCharacter, escaped.join(QLatin1Char('|')));
}

bool usesAttachment(const QString &html, const QString &name)
{
    // No case option is given, so whether an attachment counts as used is decided
    // case-sensitively.
    return Regex(boundedPattern({linkForm(name)})).matchesAnywhere(html);
}

// Every link to a used attachment pointed at its copy in "images/files", in one pass
// so that a link already rewritten is never rewritten again.
QString relinkAttachments(const QString &html, const QStringList &used)
{
    // An empty list would yield an empty alternation that matches the empty string at every
    // position.
    if (used.isEmpty())
        return html;
    QHash<QString, QString> plainByLink;
    QStringList links;
    for (const QString &name : used) {
        const QString link = linkForm(name);
        // Links that differ only in case collapse onto the first name seen, because the
        // replacement looks them up case-folded.
        if (plainByLink.contains(link.toCaseFolded()))
            continue;
        plainByLink.insert(link.toCaseFolded(), name);
        links.append(link);
    }
    // The longest first: of two names that begin alike, the whole one wins.
    std::stable_sort(links.begin(), links.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    // Relinking is case-insensitive, unlike usesAttachment. The replacement writes the plain,
    // unencoded name, so "my%20photo.png" becomes "images/files/my photo.png".
    const Regex pattern(boundedPattern(links), RegexOption::CaseInsensitive);
    return pattern.replaceAll(html, [&](const RegexMatch &match) {
        return QStringLiteral("images/files/") +
               plainByLink.value(match.captured().toCaseFolded(), match.captured());
    });
}

// What lies between the body tags of a full document; a fragment as it stands.
QString chapterBody(const QString &html)
{
    // Both tags must be present, and the match is case-sensitive. The text after the first "<body"
    // is cut at the first "</body>", and the rest of the opening tag is then dropped up to its
    // ">". So "<body class=x><p>a</p></body>" gives "<p>a</p>".
    const QString open = QStringLiteral("<body");
    const QString close = QStringLiteral("</body>");
    if (!html.contains(open) || !html.contains(close))
        return html;
    QString body = html.mid(html.indexOf(open) + open.size());
    const qsizetype end = body.indexOf(close);
    if (end >= 0)
        body.truncate(end);
    const qsizetype tagEnd = body.indexOf(QLatin1Char('>'));
    if (tagEnd >= 0)
        body.remove(0, tagEnd + 1);
    return body;
}

// The media type the bytes of an image show; the book's cover keeps its fixed name
// whatever its format, so it is told by its content.
QString coverMediaType(const QString &path)
{
    // Only the first eight bytes are read. Anything that is neither JPEG nor GIF counts as PNG,
    // including a cover that is absent, since the caller asks even when no cover exists.
    const QByteArray start = RegularFile::read(path, 8).bytes;
    if (start.startsWith("\xff\xd8\xff"))
        return QStringLiteral("image/jpeg");
    if (start.startsWith("GIF8"))
        return QStringLiteral("image/gif");
    return QStringLiteral("image/png");
}

// The media type of an attachment by its extension; empty for anything the book
// does not list as an image.
QString imageMediaType(const QString &name)
{
    // Other attachments are still copied into the book, but they get no manifest item.
    const QString extension = QFileInfo(name).suffix().toLower();
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (extension == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (extension == QLatin1String("gif"))
        return QStringLiteral("image/gif");
    return QString();
}

QString metadataValue(const QVariantMap &data, const char *key)
{
    // A missing key gives an empty text, which fills its placeholder with nothing.
    return data.value(QLatin1String(key)).toString();
}
} // namespace

QString EpubBuilder::createEpubBook(const QString &stagingFolder, const QString &andSaveTo,
                                    const QVariantMap &andData, const QStringList &andFileOrder)
{
    // This is the only early return with an empty path. Every later failure still returns the
    // book's path.
    if (andSaveTo.isEmpty() || !FileManager::isDirectory(andSaveTo)) {
        Log::message(QStringLiteral("ePub: no folder to build the book in: %1").arg(andSaveTo));
        return QString();
    }
    // Cleaning the path removes a trailing slash, so the joined paths below have single
    // separators.
    const QString work = QDir::cleanPath(andSaveTo);
    const QString book = work + QLatin1Char('/') + kBookFolder;
    const QString bookFile = work + QLatin1Char('/') + kBookFile;
    const QString staging = stagingFolder;

    // Metadata: the XML files (package and navigation) take it escaped for XML; the
    // chapter heads, which are HTML, take the title with its named references.
    using namespace EbookMetadata;
    const QString rawTitle = metadataValue(andData, title);
    const QString headTitle = HTMLEntities::encodeEntitiesInString(rawTitle);
    // The same identifier fills both the NCX and the OPF, so the two files agree even when a
    // random one is made.
    QString identifier = metadataValue(andData, isbn);
    if (identifier.trimmed().isEmpty()) // a book must carry an identifier
        identifier =
            QStringLiteral("urn:uuid:") + QUuid::createUuid().toString(QUuid::WithoutBraces);

    // Chapters: notes without their HTML are left out and take no number.
    QList<Chapter> chapters;
    // completeBaseName drops only the last extension, so "a.b.md" looks for "a.b.html".
    for (const QString &fileName : andFileOrder) {
        const QString base = QFileInfo(fileName).completeBaseName();
        if (QFileInfo::exists(staging + QLatin1Char('/') + base + QStringLiteral(".html")))
            chapters.append({base, base});
    }

    // A fresh tree: leftovers of an earlier build must not end up in this book.
    FileManager::removeItem(book);
    FileManager::removeItem(bookFile);
    if (!FileManager::createDirectory(book))
        Log::message(QStringLiteral("ePub: cannot create %1").arg(book));
    // The mimetype file holds exactly "application/epub+zip", with no line ending.
    if (!FileManager::writeFileAtomically(book + QStringLiteral("/mimetype"),
                                          QByteArrayLiteral("application/epub+zip")))
        Log::message(QStringLiteral("ePub: cannot write the mimetype"));
    FileManager::createDirectory(book + QStringLiteral("/META-INF"));
    writeText(book + QStringLiteral("/META-INF/container.xml"),
              bundleTemplate(QStringLiteral("containerTemplate"), QStringLiteral("xml")));
    FileManager::createDirectory(book + QStringLiteral("/images/files"));

    // Attachments in use, in the order the chapters first use them.
    const QString attachmentFolder = staging + QStringLiteral("/completeAttachments");
    // An attachment is tested against every chapter until one uses it, so the cost grows with
    // chapters times attachments. Each test compiles a pattern.
    const QStringList attachments = FileManager::contentsOfDirectory(attachmentFolder);
    QStringList used;
    for (const Chapter &chapter : std::as_const(chapters)) {
        const QString html =
            readText(staging + QLatin1Char('/') + chapter.chapterFile + QStringLiteral(".html"));
        for (const QString &name : attachments)
            if (!used.contains(name) && usesAttachment(html, name))
                used.append(name);
    }
    for (const QString &name : std::as_const(used))
        copyItem(attachmentFolder + QLatin1Char('/') + name,
                 book + QStringLiteral("/images/files/") + name);

    // The cover is copied only when present, but its media type is still computed for the OPF.
    const QString cover = staging + QStringLiteral("/cover.png");
    if (QFileInfo::exists(cover))
        copyItem(cover, book + QStringLiteral("/images/cover.png"));
    if (QFileInfo::exists(staging + QStringLiteral("/css.css")))
        copyItem(staging + QStringLiteral("/css.css"), book + QStringLiteral("/styles.css"));
    writeText(book + QStringLiteral("/CoverPage.html"),
              bundleTemplate(QStringLiteral("CoverPageTemplate"), QStringLiteral("html")));

    QString tableOfContents =
        bundleTemplate(QStringLiteral("tableOfConentsTemplate"), QStringLiteral("html"));
    tableOfContents =
        fill(tableOfContents, QStringLiteral("tableOfContentsTitle"), kTableOfContentsTitle);

    QString ncx = bundleTemplate(QStringLiteral("NCXFileTemplate"), QStringLiteral("ncx"));
    // An empty value removes a placeholder outright. The table of contents takes playOrder 1,
    // which is why chapter numbers begin at 2.
    const QList<std::pair<QString, QString>> ncxValues = {
        {QStringLiteral("TitleOfBook"), xmlEscaped(rawTitle)},
        {QStringLiteral("AuthorForename"), xmlEscaped(metadataValue(andData, authorforename))},
        {QStringLiteral("AuthorLastName"), xmlEscaped(metadataValue(andData, authorname))},
        {QStringLiteral("UUID"), xmlEscaped(identifier)},
        {QStringLiteral("noticesNavMapReference"), QString()},
        {QStringLiteral("tableOfContentsNavMapReference"),
         QStringLiteral("<navPoint id=\"tableOfContents\" playOrder=\"1\"><navLabel><text>") +
             kTableOfContentsTitle +
             QStringLiteral(
                 "</text></navLabel><content src=\"TableOfContents.html\" /></navPoint>")},
    };
    for (const auto &[name, value] : ncxValues)
        ncx = fill(ncx, name, value);

    QString opf = bundleTemplate(QStringLiteral("OPFFileTemplate"), QStringLiteral("opf"));
    // The sorting form "Last, First" only from the names there are: a book without an
    // author gets no sorting form at all rather than a lone ", ".
    {
        // The names are collected last name first, trimmed, with blanks skipped. Last "B" and
        // forename "A" give the sort form "B, A" and the creator "A B"; with only "B" both are
        // "B".
        QStringList names;
        for (const char *key : {authorname, authorforename})
            if (const QString name = metadataValue(andData, key).trimmed(); !name.isEmpty())
                names.append(name);
        // This runs before the fill loop: filling would otherwise turn the placeholders into text
        // this pattern no longer recognizes. The whole attribute, including its leading
        // whitespace, is replaced, so an empty value leaves no trace.
        static const Regex fileAsAttribute(
            QStringLiteral("\\s+opf:file-as=\"\\{\\*AuthorLastName\\*\\}, "
                           "\\{\\*AuthorForeName\\*\\}\""),
            RegexOption::CaseInsensitive);
        const QString fileAs = names.isEmpty() ? QString()
                                               : QStringLiteral(" opf:file-as=\"") +
                                                     xmlEscaped(names.join(QStringLiteral(", "))) +
                                                     QLatin1Char('"');
        opf = fileAsAttribute.replaceAll(opf, [&](const RegexMatch &) { return fileAs; });
        // The creator as the names given read ("First Last", or the one there is); a
        // book without an author names no creator rather than a blank one.
        static const Regex creatorElement(
            QStringLiteral("(\\s*)(<dc:creator[^>]*>)\\{\\*AuthorForeName\\*\\} "
                           "\\{\\*AuthorLastName\\*\\}(</dc:creator>)"),
            RegexOption::CaseInsensitive);
        // The names are reversed to read forename first for the creator element.
        QStringList readingOrder = names;
        std::reverse(readingOrder.begin(), readingOrder.end());
        // When there are no names, the whole element and its preceding whitespace go, because the
        // empty return replaces the entire match.
        opf = creatorElement.replaceAll(opf, [&](const RegexMatch &match) {
            if (readingOrder.isEmpty())
                return QString();
            return match.captured(1) + match.captured(2) +
                   xmlEscaped(readingOrder.join(QLatin1Char(' '))) + match.captured(3);
        });
    }
    // The creation time is today's date in ISO form, which needs no escaping.
    const QList<std::pair<QString, QString>> opfValues = {
        {QStringLiteral("TitleOfBook"), xmlEscaped(rawTitle)},
        {QStringLiteral("UsedLanguage"), xmlEscaped(metadataValue(andData, languagecode))},
        {QStringLiteral("UUID"), xmlEscaped(identifier)},
        {QStringLiteral("URLOfPublisher"), xmlEscaped(metadataValue(andData, publisherurl))},
        {QStringLiteral("NameOfPublisher"), xmlEscaped(metadataValue(andData, publishername))},
        {QStringLiteral("AuthorLastName"), xmlEscaped(metadataValue(andData, authorname))},
        {QStringLiteral("AuthorForeName"), xmlEscaped(metadataValue(andData, authorforename))},
        {QStringLiteral("CreationTime"), QDate::currentDate().toString(Qt::ISODate)},
        {QStringLiteral("BookCopyRights"), xmlEscaped(metadataValue(andData, copyright))},
        {QStringLiteral("URLForBook"), xmlEscaped(metadataValue(andData, bookurl))},
        {QStringLiteral("BookDescription"), xmlEscaped(metadataValue(andData, description))},
        {QStringLiteral("BookGeneralSubject"), xmlEscaped(metadataValue(andData, subject))},
        {QStringLiteral("noticesPageManifestRef"), QString()},
        {QStringLiteral("noticesPageSpineRef"), QString()},
        {QStringLiteral("tableOfContentsPageManifestRef"),
         QStringLiteral("<item id=\"tableOfContents\" href=\"TableOfContents.html\" "
                        "media-type=\"application/xhtml+xml\" />")},
        {QStringLiteral("tableOfContentsPageSpineRef"),
         QStringLiteral("<itemref idref=\"tableOfContents\" />")},
        {QStringLiteral("CoverImageMediaType"), coverMediaType(cover)},
    };
    for (const auto &[name, value] : opfValues)
        opf = fill(opf, name, value);

    // A title is added only when the head template lacks one. The 7 replaced characters are
    // exactly "</head>", and an existing title means headTitle goes unused.
    QString head = bundleTemplate(QStringLiteral("htmlHead"), QStringLiteral("html"));
    if (!head.contains(QStringLiteral("</title>"), Qt::CaseInsensitive)) {
        const qsizetype headEnd = head.indexOf(QStringLiteral("</head>"), 0, Qt::CaseInsensitive);
        if (headEnd >= 0)
            head.replace(headEnd, 7,
                         QStringLiteral("\t\t<title>") + headTitle +
                             QStringLiteral("</title>\n\t</head>"));
    }

    // The staging "chapters" folder can appear in a chapter either as written or percent-encoded,
    // so both forms are rewritten to "images/files".
    const QString chaptersLink = QStringLiteral("file://") + staging + QStringLiteral("/chapters");
    const QString chaptersLinkEncoded =
        QUrl::fromLocalFile(staging + QStringLiteral("/chapters")).toString(QUrl::FullyEncoded);
    // Every style attribute, together with the whitespace character before it, is stripped from
    // the chapter bodies.
    const Regex styleAttribute(QStringLiteral("\\sstyle=\"[^\"]*\""), RegexOption::CaseInsensitive);

    QString chapterListing, manifest, spine, listing;
    // Each chapter's number names its page "n.html" and ties together its navPoint, its manifest
    // item, its spine entry and its listing line.
    int number = 2; // 1 is the table of contents in the reading order
    for (const Chapter &chapter : std::as_const(chapters)) {
        const QString n = QString::number(number);
        const QString label = xmlEscaped(chapter.chapterTitle);
        chapterListing += QStringLiteral("<navPoint id=\"chapter") + n +
                          QStringLiteral("\" playOrder=\"") + n +
                          QStringLiteral("\">\n\t<navLabel><text>") + label +
                          QStringLiteral("</text></navLabel>\n\t<content src=\"") + n +
                          QStringLiteral(".html\" />\n</navPoint>\n\n");
        manifest += QStringLiteral("<item id=\"chapter") + n + QStringLiteral("\" href=\"") + n +
                    QStringLiteral(".html\" media-type=\"application/xhtml+xml\" />\n");
        spine += QStringLiteral("<itemref idref=\"chapter") + n + QStringLiteral("\" />\n");
        listing += QStringLiteral("\t\t<li><a href=\"") + n + QStringLiteral(".html\">") + label +
                   QStringLiteral("</a></li>\n");

        QString body = chapterBody(
            readText(staging + QLatin1Char('/') + chapter.chapterFile + QStringLiteral(".html")));
        body = relinkAttachments(body, used);
        body = Regex::replaceLiteral(body, chaptersLinkEncoded, QStringLiteral("images/files"),
                                     Qt::CaseInsensitive);
        body = Regex::replaceLiteral(body, chaptersLink, QStringLiteral("images/files"),
                                     Qt::CaseInsensitive);
        // A bare "<br>" is made self-closing so that the page can be read as XHTML.
        body = Regex::replaceLiteral(body, QStringLiteral("<br>"), QStringLiteral("<br />"),
                                     Qt::CaseInsensitive);
        body = styleAttribute.replaceAll(body, QString());
        // Every chapter gets the same head, so every page carries the book's title rather than its
        // own.
        writeText(book + QLatin1Char('/') + n + QStringLiteral(".html"),
                  head + QStringLiteral("\n<body>") + body + QStringLiteral("\n</body>\n</html>"));
        ++number;
    }

    tableOfContents = fill(tableOfContents, QStringLiteral("tableOfContentsListing"), listing);
    writeText(book + QStringLiteral("/TableOfContents.html"), tableOfContents);

    // The HTML pages of the book folder itself (not those among the images) become XHTML.
    // A page that cannot be made valid makes no book: a reader would refuse it.
    bool allValid = true;
    // Only names ending in ".html" are tidied, and each is tidied in place.
    for (const QString &name : FileManager::contentsOfDirectory(book)) {
        if (!name.endsWith(QLatin1String(".html")))
            continue;
        QString error;
        if (!XhtmlTidy::tidyFile(book + QLatin1Char('/') + name, &error)) {
            Log::message(QStringLiteral("ePub: %1").arg(error));
            allValid = false;
        }
    }
    // A page that fails to tidy stops the build before the NCX, the OPF and the archive are
    // written. The path returned is then one whose file was removed at the start.
    if (!allValid)
        return bookFile;

    // Image items are numbered from 1, and only for JPEG, PNG and GIF names. They are appended
    // after the chapter items in the same manifest.
    int imageNumber = 0;
    for (const QString &name : std::as_const(used)) {
        const QString type = imageMediaType(name);
        if (type.isEmpty())
            continue;
        manifest += QStringLiteral("<item id=\"image_") + QString::number(++imageNumber) +
                    QStringLiteral("\" href=\"images/files/") + xmlEscaped(name) +
                    QStringLiteral("\" media-type=\"") + type + QStringLiteral("\" />\n");
    }

    // The chapter listing is filled here, after tidying, so a failed build leaves no navigation
    // file.
    writeText(book + QStringLiteral("/book.ncx"),
              fill(ncx, QStringLiteral("ChapterListing"), chapterListing));
    opf = fill(opf, QStringLiteral("ManifestGuide"), manifest);
    writeText(book + QStringLiteral("/book.opf"), fill(opf, QStringLiteral("SpineGuide"), spine));

    QString error;
    // The archive is made inside the tree under the name passed to the writer. It is copied out to
    // "temp.epub" only on success, and the path is returned either way.
    const QString archive = book + QLatin1Char('/') + kArchiveName;
    if (!EpubZipWriter::writeBook(book, archive, {kArchiveName}, &error))
        Log::message(QStringLiteral("ePub: %1").arg(error));
    else
        copyItem(archive, bookFile);
    return bookFile;
}
