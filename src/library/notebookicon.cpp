/*
 * Reads, writes and removes a notebook's icon file in the notebook's folder, and turns dropped
 * files or text into icon images. iconPath turns the record's folder into the file's path. load,
 * save and reset each hold a scoped FolderAccess, made from the record's bookmark, for the whole
 * file call. save first passes the image through imageForStoring. builtInIconNames lists the PNG
 * files in a folder, and imageFromText and imageFromFile build images for drops.
 */
#include "library/notebookicon.h"

#include "shared/sandboxaccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>

#include <algorithm>

namespace {
// Access to the notebook's folder for the length of one file operation.
class FolderAccess
{
public:
    // Starts access from the bookmark when the object is built; the destructor stops it for the
    // same URL, so access lasts exactly as long as the enclosing scope.
    explicit FolderAccess(const QByteArray &bookmark)
        : url_(SandboxAccess::startSandboxAccessWithData(bookmark))
    {
    }
    ~FolderAccess() { SandboxAccess::stopSandBoxAccessForURL(url_); }
    // Copying is forbidden so each start is matched by exactly one stop.
    FolderAccess(const FolderAccess &) = delete;
    FolderAccess &operator=(const FolderAccess &) = delete;

private:
    // The URL that startSandboxAccessWithData returned, kept so the destructor can stop that same
    // access.
    QUrl url_;
};
} // namespace

QString NotebookIcon::iconPath(const QString &folder)
{
    QString path = folder;
    // Strips trailing slashes but never the last character, so "/a/b//" becomes "/a/b" and "///"
    // becomes "/".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // An empty folder or the root gives a null string, which load, save and reset test with isNull
    // before touching the disk.
    if (path.isEmpty() || path == QLatin1String("/"))
        return QString();
    return path + QLatin1Char('/') + QLatin1String(fileName);
}

QImage NotebookIcon::imageForStoring(const QImage &image)
{
    // Images within maximumSide in both directions come back unchanged. Larger ones are converted
    // to ARGB32 and stretched to a square regardless of aspect ratio, so a 400 x 100 image becomes
    // maximumSide x maximumSide.
    if (image.width() <= maximumSide && image.height() <= maximumSide)
        return image;
    return image.convertToFormat(QImage::Format_ARGB32)
        .scaled(maximumSide, maximumSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage NotebookIcon::load(const NotebookRecord &record)
{
    const QString path = iconPath(record.documentPath);
    if (path.isNull())
        return QImage();
    // Access must be live while the file is read; the QImage is built before `access` is destroyed
    // at the return.
    FolderAccess access(record.bookmark);
    return QImage(path);
}

bool NotebookIcon::save(const QImage &image, const NotebookRecord &record)
{
    const QString path = iconPath(record.documentPath);
    // A null image is refused before any folder access is opened.
    if (path.isNull() || image.isNull())
        return false;
    FolderAccess access(record.bookmark);
    // Always encoded as PNG, whatever suffix the path has; an existing file at the path is
    // overwritten.
    return imageForStoring(image).save(path, "PNG");
}

bool NotebookIcon::reset(const NotebookRecord &record)
{
    const QString path = iconPath(record.documentPath);
    if (path.isNull())
        return false;
    FolderAccess access(record.bookmark);
    // A missing file counts as success; only a failed remove gives false.
    return !QFileInfo::exists(path) || QFile::remove(path);
}

QStringList NotebookIcon::builtInIconNames(const QString &folder)
{
    QStringList names;
    // Hidden is included so dot-files such as the icon file itself are listed.
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : entries) {
        // The suffix is compared case-sensitively, so "a.PNG" is skipped.
        if (QFileInfo(name).suffix() == QLatin1String("png"))
            names.append(name);
    }
    // The order ignores case, so "b.png" sorts after "A.png".
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

QImage NotebookIcon::imageFromText(const QString &text)
{
    // The canvas starts fully transparent so only the glyphs show.
    QImage image(dropSide, dropSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = QGuiApplication::font();
    // The font's pixel height equals the canvas side.
    font.setPixelSize(dropSide);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, dropSide, dropSide), Qt::AlignCenter, text);
    // Painting is ended before the image is returned.
    painter.end();
    return image;
}

QImage NotebookIcon::imageFromFile(const QString &path)
{
    QImageReader reader(path);
    // The reader picks the decoder from the file; a null image means it could not be read as a
    // picture.
    QImage image = reader.read();
    if (!image.isNull())
        return image;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    // Falls back from the type's own icon, to its generic icon, to "text-x-generic".
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    if (icon.isNull()) {
        // No icon theme at all: an empty square is still an image to store.
        QImage blank(dropSide, dropSide, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::lightGray);
        return blank;
    }
    // The theme may return a smaller pixmap than asked for; scaling stretches it to an exact
    // dropSide square.
    return icon.pixmap(dropSide, dropSide).toImage().scaled(dropSide, dropSide);
}
