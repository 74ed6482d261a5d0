/*
 * Reads, writes and removes the ".DiaryIcon.png" file of a notebook folder, builds icon images
 * from dropped files or text, and draws the pixmaps that stand for notebooks in lists. Operations
 * on a record resolve the path with iconPath and hold a scoped FolderAccess built from the
 * record's bookmark. forFolder reads the folder path directly. All picture reads go through
 * ImageFile::read.
 */
#include "library/notebooks/notebookicon.h"

#include "platform/window/imagefile.h"
#include "shared/sandboxaccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>

#include <algorithm>

namespace {
// Access to the notebook's folder for the length of one file operation.
class FolderAccess
{
public:
    // Starts access from the bookmark at construction; the destructor stops that same URL, so
    // access spans the enclosing scope.
    explicit FolderAccess(const QByteArray &bookmark)
        : url_(SandboxAccess::startSandboxAccessWithData(bookmark))
    {
    }
    ~FolderAccess() { SandboxAccess::stopSandBoxAccessForURL(url_); }
    // Copying is forbidden so each start has exactly one stop.
    FolderAccess(const FolderAccess &) = delete;
    FolderAccess &operator=(const FolderAccess &) = delete;

private:
    QUrl url_;
};
} // namespace

QString NotebookIcon::iconPath(const QString &folder)
{
    QString path = folder;
    // "/a/b//" becomes "/a/b". A string made only of slashes shrinks to "/".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // A null return tells load, save and reset to give up before opening access.
    if (path.isEmpty() || path == QLatin1String("/"))
        return QString();
    return path + QLatin1Char('/') + QLatin1String(fileName);
}

QImage NotebookIcon::imageForStoring(const QImage &image)
{
    // A 200 x 150 image is returned as is. A 300 x 120 one is stretched to 200 x 200, ignoring its
    // aspect ratio.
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
    // The image is read while `access` is still alive; it is destroyed after the return value is
    // built.
    FolderAccess access(record.bookmark);
    return ImageFile::read(path);
}

bool NotebookIcon::save(const QImage &image, const NotebookRecord &record)
{
    const QString path = iconPath(record.documentPath);
    // A null image is refused before access is opened.
    if (path.isNull() || image.isNull())
        return false;
    FolderAccess access(record.bookmark);
    // Written as PNG; an existing icon at the path is overwritten.
    return imageForStoring(image).save(path, "PNG");
}

bool NotebookIcon::reset(const NotebookRecord &record)
{
    const QString path = iconPath(record.documentPath);
    if (path.isNull())
        return false;
    FolderAccess access(record.bookmark);
    // A file that is already absent counts as success.
    return !QFileInfo::exists(path) || QFile::remove(path);
}

QStringList NotebookIcon::builtInIconNames(const QString &folder)
{
    QStringList names;
    // Hidden is included so dot-files are listed too.
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : entries) {
        // The suffix test is case-sensitive, so "x.PNG" is left out.
        if (QFileInfo(name).suffix() == QLatin1String("png"))
            names.append(name);
    }
    // The sort ignores case: "b.png" follows "A.png".
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

QImage NotebookIcon::imageFromText(const QString &text)
{
    // A transparent dropSide square (250 x 250) so only the white text shows.
    QImage image(dropSide, dropSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font = QGuiApplication::font();
    // Glyph height equals the canvas side, 250 pixels.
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
    // A file that decodes as a picture is returned at its own size; imageForStoring shrinks it
    // later when saved.
    QImage image = ImageFile::read(path);
    if (!image.isNull())
        return image;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    // Falls back from the type's specific icon, to its generic icon, to "text-x-generic".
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
    // The theme may hand back a smaller pixmap; scaling stretches it to exactly 250 x 250.
    return icon.pixmap(dropSide, dropSide).toImage().scaled(dropSide, dropSide);
}

QPixmap NotebookIcon::forFolder(const QString &folder, const QSize &size, const QString &name)
{
    // The path is joined directly, without iconPath and without a FolderAccess.
    const QImage image = ImageFile::read(folder + QLatin1Char('/') + QLatin1String(fileName));
    if (image.isNull()) {
        const QIcon icon = QIcon::fromTheme(QStringLiteral("folder"));
        if (!icon.isNull())
            return icon.pixmap(size);
        // The initial comes from `name`, or from the folder's last path component when `name` is
        // empty.
        return placeholder(name.isEmpty() ? QFileInfo(folder).fileName() : name, size);
    }
    // Fits inside `size` keeping the aspect ratio and may enlarge: 200 x 100 into 32 x 32 gives 32
    // x 16.
    return QPixmap::fromImage(image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

QPixmap NotebookIcon::placeholder(const QString &name, const QSize &size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x5d, 0xb8, 0xf3));
    painter.setPen(Qt::NoPen);
    // The tile is inset by 10% on each side: a 40 x 40 pixmap gets a box at (4, 4), 32 x 32, with
    // corner radii of 4.8.
    const QRectF box(size.width() * 0.1, size.height() * 0.1, size.width() * 0.8,
                     size.height() * 0.8);
    painter.drawRoundedRect(box, size.width() * 0.12, size.height() * 0.12);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    // The font is 45% of the height, never below 6 pixels: 40 gives 18, while 10 gives 6.
    font.setPixelSize(qMax(6, int(size.height() * 0.45)));
    painter.setFont(font);
    // Only the first character is drawn, upper-cased; an empty name draws only the tile.
    painter.drawText(box, Qt::AlignCenter, name.left(1).toUpper());
    return pixmap;
}

QImage NotebookIcon::grayScale(const QImage &image)
{
    // Converting to ARGB32 makes every scanline an array of QRgb.
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    // Qt's own grayscale conversion supplies each pixel's grey level.
    QImage gray = source.convertToFormat(QImage::Format_Grayscale8);
    QImage result(source.size(), QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        const uchar *level = gray.constScanLine(y);
        QRgb *out = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < source.width(); ++x)
            out[x] = qRgba(level[x], level[x], level[x], qAlpha(in[x]));
    }
    return result;
}
