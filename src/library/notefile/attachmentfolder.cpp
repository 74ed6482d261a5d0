/*
 * Works out where a note's attachments live and whether that place may be used, lists and orders
 * what is there, turns image attachments into base64 data URIs for the preview, and builds names
 * and markup references for dragged or dropped files. Every method is static and no state is kept
 * between calls. Path checks use lstat, so a link is seen as a link and not followed, while image
 * bytes are read through RegularFile beneath the notebook folder. checkedPathForNote builds on
 * pathForNote and isValidTitle, base64ImagesDictionary on isImageExtension and dataUriForBytes,
 * and dragSnippet on referenceName. For dropped image data, nameForDroppedImage,
 * imageFormatForName, imageFileName and availableName together settle the file's final name.
 */
#include "library/notefile/attachmentfolder.h"

#include "library/notefile/notelisting.h"
#include "platform/filemanager.h"
#include "platform/regularfile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <sys/stat.h>

namespace {

QString withoutTrailingSlash(const QString &folder)
{
    QString path = folder;
    // The size test keeps a lone "/" as it is, so the root stays a path: "/notes//" becomes
    // "/notes", and "/" stays "/".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// A failed lstat of any kind, not only a missing entry, reads as Missing.
enum class Entry { Missing, RealFolder, Other };

// What is at the path, without following a link: a link counts as "other", so a
// link to a folder elsewhere never passes for an attachment folder.
Entry entryAt(const QString &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return Entry::Missing;
    return S_ISDIR(info.st_mode) ? Entry::RealFolder : Entry::Other;
}

} // namespace

QString AttachmentFolder::pathForNote(const QString &notebookFolder, const QString &title,
                                      bool packageMode)
{
    // Checked first, so an empty notebook never yields a path at the file system root and a title
    // like ".." never climbs out of the notebook.
    if (notebookFolder.isEmpty() || !isValidTitle(title))
        return QString();
    const QString folder = withoutTrailingSlash(notebookFolder);
    // For notebook "/n/" and title "Trip", a package gives "/n/Trip.textbundle/assets/" and a
    // plain note gives "/n/Trip/".
    if (packageMode)
        return folder + QLatin1Char('/') + title + QStringLiteral(".textbundle/assets/");
    return folder + QLatin1Char('/') + title + QLatin1Char('/');
}

bool AttachmentFolder::isValidTitle(const QString &title)
{
    return isPlainName(title);
}

bool AttachmentFolder::isPlainName(const QString &name)
{
    // A NUL is refused because the path is later handed over as a C string, as in entryAt, where
    // it would cut the name short.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString AttachmentFolder::checkedPathForNote(const QString &notebookFolder, const QString &title,
                                             const QString &extension)
{
    // Only the exact, case-sensitive extension "textbundle" switches to the package layout.
    const bool packageMode = extension == QLatin1String("textbundle");
    const QString path = pathForNote(notebookFolder, title, packageMode);
    // The notebook itself is tested with QFileInfo, which follows links, unlike the entries below
    // it, which are tested with entryAt.
    if (path.isEmpty() || !QFileInfo(withoutTrailingSlash(notebookFolder)).isDir())
        return QString();
    const QString notebook = withoutTrailingSlash(notebookFolder);
    if (packageMode) {
        const QString package = notebook + QLatin1Char('/') + title + QStringLiteral(".textbundle");
        // A package note is its folder, so a missing package means there is no note, and a link to
        // a folder is refused.
        if (entryAt(package) != Entry::RealFolder)
            return QString();
        const Entry assets = entryAt(package + QStringLiteral("/assets"));
        // A missing assets folder still gives the path, because only an entry that exists and is
        // not a real folder refuses it.
        return assets == Entry::Other ? QString() : path;
    }
    // The trailing slash is dropped so that lstat looks at the entry itself; with the slash kept,
    // a link to a folder would be resolved.
    switch (entryAt(withoutTrailingSlash(path))) {
    case Entry::Missing:
        return path;
    case Entry::Other:
        return QString();
    case Entry::RealFolder:
        break;
    }
    // A folder is there: it is this note's only when the note is there too.
    const QString noteFile = notebook + QLatin1Char('/') + title + QLatin1Char('.') + extension;
    // For notebook "/n", title "Trip" and extension "md", an existing "/n/Trip" folder counts only
    // if "/n/Trip.md" exists.
    return FileManager::fileExists(noteFile) ? path : QString();
}

bool AttachmentFolder::isHiddenEntry(const QString &name)
{
    return name == QLatin1String(".DS_Store") || name == QLatin1String(".video.html");
}

QStringList AttachmentFolder::listedEntries(const QString &folderPath)
{
    if (folderPath.isEmpty())
        return {};
    const QString folder = withoutTrailingSlash(folderPath);
    QStringList names;
    for (const QString &name : FileManager::contentsOfDirectory(folder)) {
        if (isHiddenEntry(name))
            continue;
        // A folder (also one a link leads to) is listed only as a package, that is
        // with an extension; a name that only starts with a dot has none.
        if (QFileInfo(folder + QLatin1Char('/') + name).isDir() &&
            NoteListing::pathExtension(name).isEmpty())
            continue;
        names.append(name);
    }
    // Names are ordered case-insensitively first, and the plain comparison settles ties, so
    // "a.png" and "A.png" are both kept and always come in one order: "A.png" first, because 'A'
    // has the lower code.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int order = QString::compare(a, b, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}

bool AttachmentFolder::isImageExtension(const QString &extension)
{
    static const QStringList images = {QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                       QStringLiteral("gif"),  QStringLiteral("png"),
                                       QStringLiteral("tiff"), QStringLiteral("tif")};
    // The match is case-sensitive, so callers pass the extension lower-cased, as
    // base64ImagesDictionary does.
    return images.contains(extension);
}

QString AttachmentFolder::dataUriForBytes(QByteArray bytes, const QString &extension)
{
    QString type = extension.toLower();
    // TIFF bytes are re-encoded as PNG, and the type changes with them; if decoding or saving
    // fails, the original TIFF bytes and type go out unchanged.
    if (type == QLatin1String("tiff") || type == QLatin1String("tif")) {
        const QImage image = QImage::fromData(bytes);
        if (!image.isNull()) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            if (image.save(&buffer, "PNG")) {
                bytes = png;
                type = QStringLiteral("png");
            }
        }
    }
    // The type is the lower-cased extension, so "JPG" gives "image/jpg".
    return QStringLiteral("data:image/%1;base64, %2")
        .arg(type, QString::fromLatin1(bytes.toBase64()));
}

QMap<QString, QString>
AttachmentFolder::base64ImagesDictionary(const QString &folderPath, const QString &notebookFolder,
                                         const std::function<bool(const QString &name)> &wanted)
{
    QMap<QString, QString> images;
    if (folderPath.isEmpty())
        return images;
    // cleanPath drops a trailing slash and resolves "." and ".." as text.
    const QString folder = QDir::cleanPath(folderPath);
    // With no notebook given, the attachment folder's parent is the root: for "/n/Trip", the root
    // is "/n" and the relative part is "Trip".
    const QString root =
        notebookFolder.isEmpty() ? QFileInfo(folder).path() : QDir::cleanPath(notebookFolder);
    const QString relative = RegularFile::relativeInside(root, folder);
    // An empty relative part means the folder could not be placed beneath the root, so nothing is
    // read.
    if (relative.isEmpty())
        return images;
    // The names come from the listing; every byte comes through the walk beneath the
    // notebook, which meets any link on the way, the folder's own included.
    for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        const QString extension = QFileInfo(name).suffix();
        // The extension keeps its case here; dataUriForBytes lower-cases it itself.
        if (!isImageExtension(extension.toLower()) || (wanted && !wanted(name)))
            continue;
        const RegularFile::Contents contents = RegularFile::readBeneath(
            root, relative + QLatin1Char('/') + name, largestEmbeddedImage);
        // A file that fails to read, or is cut short at largestEmbeddedImage, is left out entirely
        // instead of being embedded in part.
        if (contents.ok && contents.complete)
            images.insert(name, dataUriForBytes(contents.bytes, extension));
    }
    return images;
}

// For "my photo#1.png", the space and "#" are encoded, giving "my%20photo%231.png", while a "/" or
// "?" passes through as it is.
QString AttachmentFolder::referenceName(const QString &fileName)
{
    // Letters, digits and "-._~" are never encoded; these are the rest of what a
    // query may hold as it stands.
    return QString::fromUtf8(QUrl::toPercentEncoding(fileName, "!$&'()*+,/:;=?@"));
}

QString AttachmentFolder::dragSnippet(const QString &fileName, qint64 markupLanguageIndex,
                                      bool packageMode)
{
    const QString prefix = packageMode ? QStringLiteral("assets/") : QString();
    const QString name = referenceName(fileName);
    // An index outside 1 to 8, 0 included, gives the bare encoded name without the assets prefix.
    switch (markupLanguageIndex) {
    case 1: // Markdown
    case 7: // MultiMarkdown
    case 8: // Markdown Extra
        // The title keeps the raw file name: "a b.png" gives ![altText](a%20b.png "a b.png").
        return QStringLiteral("![altText](%1%2 \"%3\")").arg(prefix, name, fileName);
    case 2: // Textile
        return QStringLiteral("!%1%2!").arg(prefix, name);
    case 3: // Wikitext
    case 6: // HTML
        return QStringLiteral("<img src=\"%1%2\" />").arg(prefix, name);
    case 4: // BBCode
        return QStringLiteral("[img]%1%2[/img]").arg(prefix, name);
    case 5: // Zephyl
        return prefix + name;
    default:
        return name;
    }
}

QString AttachmentFolder::availableName(const QString &folderPath, const QString &name)
{
    const QString folder = withoutTrailingSlash(folderPath);
    auto taken = [&](const QString &candidate) {
        return FileManager::fileExists(folder + QLatin1Char('/') + candidate);
    };
    if (!taken(name))
        return name;
    QString extension = NoteListing::pathExtension(name);
    // The base is the whole name when there is no extension, so "notes" becomes "notes (2)".
    QString base = extension.isEmpty() ? name : NoteListing::deletingPathExtension(name);
    if (!extension.isEmpty())
        extension.prepend(QLatin1Char('.'));
    // Counting starts at 2 and has no upper bound: if "photo.png" is taken, the candidates are
    // "photo (2).png", then "photo (3).png", and so on.
    for (int number = 2;; ++number) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(base).arg(number).arg(extension);
        if (!taken(candidate))
            return candidate;
    }
}

QString AttachmentFolder::nameForDroppedImage(const QList<QUrl> &urls)
{
    for (const QUrl &url : urls) {
        // The decoded last component may hold anything a URL can carry: keep it to
        // one harmless entry name.
        QString name = url.fileName(QUrl::FullyDecoded);
        QString safe;
        // Slashes and backslashes are dropped, not replaced, so "a/b.png" becomes "ab.png";
        // control characters are dropped too.
        for (QChar c : std::as_const(name)) {
            if (c == QLatin1Char('/') || c == QLatin1Char('\\') ||
                c.category() == QChar::Other_Control)
                continue;
            safe.append(c);
        }
        safe = safe.trimmed();
        // Leading dots are stripped after trimming, so ".hidden.png" becomes "hidden.png", and
        // ".." becomes empty and moves on to the next URL.
        while (safe.startsWith(QLatin1Char('.')))
            safe.remove(0, 1);
        // Room for a collision number within the 255 bytes a name may have.
        while (safe.toUtf8().size() > 200)
            safe.chop(1);
        // Chopping by UTF-16 units can split a surrogate pair, so a high surrogate left at the end
        // is removed.
        if (!safe.isEmpty() && safe.back().isHighSurrogate())
            safe.chop(1);
        // A name left empty fails isPlainName, and the next URL is tried.
        if (isPlainName(safe))
            return safe;
    }
    return QStringLiteral("No Title.jpg");
}

QByteArray AttachmentFolder::imageFormatForName(const QString &name)
{
    const QString extension = NoteListing::pathExtension(name).toLower();
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"))
        return QByteArrayLiteral("jpg");
    // There is no GIF writer here; PNG keeps what a GIF holds.
    if (extension == QLatin1String("png") || extension == QLatin1String("gif"))
        return QByteArrayLiteral("png");
    // Any other extension, or none, is written as TIFF; for example, "scan.bmp" gives "tiff".
    return QByteArrayLiteral("tiff");
}

QString AttachmentFolder::imageFileName(const QString &name, const QByteArray &format)
{
    const QString extension = NoteListing::pathExtension(name).toLower();
    const bool fits = (format == "jpg" &&
                       (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"))) ||
                      (format == "png" && extension == QLatin1String("png")) ||
                      (format == "tiff" &&
                       (extension == QLatin1String("tiff") || extension == QLatin1String("tif")));
    if (fits)
        return name;
    // "photo.gif" with "png" gives "photo.png", and "photo" with "jpg" gives "photo.jpg"; "a.JPEG"
    // with "jpg" is kept as it is, because the test lower-cases the extension.
    const QString base = extension.isEmpty() ? name : NoteListing::deletingPathExtension(name);
    return base + QLatin1Char('.') + QString::fromLatin1(format);
}
