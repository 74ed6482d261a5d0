#include "library/attachments/attachmentthumbnail.h"

#include "library/attachments/attachmentpreviewkind.h"
#include "platform/regularfile.h"
#include "platform/window/imagefile.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPdfDocument>

#include <unistd.h>

namespace {

QSize fitted(const QSize &size, const QSize &bounds)
{
    if (!bounds.isValid() || size.isEmpty())
        return size;
    if (size.width() <= bounds.width() && size.height() <= bounds.height())
        return size;
    return size.scaled(bounds, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

} // namespace

QImage AttachmentThumbnail::readImage(const QString &path, const QSize &bounds)
{
    // An attachment may be anything: a FIFO, a device or a huge file named like a
    // picture is not read.
    QImage image = ImageFile::read(path, ImageFile::largestImageFile, [&](QImageReader &reader) {
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        if (size.isValid()) {
            // Large photos are decoded straight at the small size where the format
            // allows it, which is far quicker than scaling afterwards.
            const QSize target = fitted(size, bounds);
            if (target != size)
                reader.setScaledSize(target);
        }
        return true;
    });
    if (image.isNull())
        return image;
    const QSize target = fitted(image.size(), bounds);
    if (target != image.size())
        image = image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage AttachmentThumbnail::firstPdfPage(const QString &path, const QSize &bounds)
{
    QString error;
    const int fd = RegularFile::open(path, ImageFile::largestImageFile, &error);
    if (fd < 0)
        return QImage();
    // The document reads the file that was checked, through its open descriptor.
    QPdfDocument document;
    const bool loaded = document.load(RegularFile::pathOfOpened(fd)) == QPdfDocument::Error::None;
    ::close(fd);
    if (!loaded || document.pageCount() < 1)
        return QImage();
    const QSizeF points = document.pagePointSize(0);
    if (points.isEmpty())
        return QImage();
    QSize target = points.toSize().expandedTo(QSize(1, 1));
    target = bounds.isValid() ? target.scaled(bounds, Qt::KeepAspectRatio) : target;
    return document.render(0, target.expandedTo(QSize(1, 1)));
}

QImage AttachmentThumbnail::forFile(const QString &path, const QSize &bounds)
{
    const QString name = QFileInfo(path).fileName();
    if (AttachmentPreviewKind::extension(name).toLower() == QLatin1String("pdf"))
        return firstPdfPage(path, bounds);
    if (!AttachmentPreviewKind::isImageExtension(AttachmentPreviewKind::extension(name)))
        return QImage();
    return readImage(path, bounds);
}
