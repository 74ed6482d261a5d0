/*
 * A label that shows a notebook icon fitted to its size and accepts drags. imageFromMimeData turns
 * the dropped data into an image, and performDrop stores it, redraws and emits iconDropped. image_
 * keeps the full-size image, and every resize fits it again.
 */
#include "library/notebooks/iconwell.h"

#include "library/notebooks/notebookicon.h"
#include "shared/window/alerthelper.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

IconWell::IconWell(QWidget *parent) : QLabel(parent)
{
    setAcceptDrops(true);
    setAlignment(Qt::AlignCenter);
}

void IconWell::setImage(const QImage &image)
{
    image_ = image;
    showImage();
}

void IconWell::showImage()
{
    if (image_.isNull()) {
        clear();
        return;
    }
    // Leaves a 4-pixel margin on each side.
    const QSize room = contentsRect().size() - QSize(8, 8);
    QPixmap pixmap = QPixmap::fromImage(image_);
    // Only shrinks, never enlarges: a 300 x 150 image in a 92 x 92 room becomes 92 x 46.
    if (pixmap.width() > room.width() || pixmap.height() > room.height())
        pixmap = pixmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    setPixmap(pixmap);
}

void IconWell::resizeEvent(QResizeEvent *event)
{
    // The base handler runs first so contentsRect reflects the new size.
    QLabel::resizeEvent(event);
    showImage();
}

IconWell::DropResult IconWell::imageFromMimeData(const QMimeData &data, QImage *image)
{
    if (data.hasUrls()) {
        const QList<QUrl> urls = data.urls();
        // Only the first URL is used. A non-local URL falls through to the image and text checks.
        if (!urls.isEmpty() && urls.first().isLocalFile()) {
            const QString path = urls.first().toLocalFile();
            if (path.isEmpty())
                return DropResult::NoData;
            *image = NotebookIcon::imageFromFile(path);
            return image->isNull() ? DropResult::NoData : DropResult::Image;
        }
    }
    if (data.hasImage()) {
        *image = qvariant_cast<QImage>(data.imageData());
        // Image data that converts to a null QImage counts as a failed drop.
        return image->isNull() ? DropResult::NoData : DropResult::Image;
    }
    if (data.hasText()) {
        const QString text = data.text();
        // Empty text is NoData. Any other text always yields an image.
        if (text.isEmpty())
            return DropResult::NoData;
        *image = NotebookIcon::imageFromText(text);
        return DropResult::Image;
    }
    // Unsupported means the data carried none of the three kinds; no alert is shown for it.
    return DropResult::Unsupported;
}

bool IconWell::performDrop(const QMimeData &data)
{
    QImage image;
    switch (imageFromMimeData(data, &image)) {
    // Only NoData warns the user; the well keeps its old image in both failure cases.
    case DropResult::NoData:
        AlertHelper::warningWithTitle(QStringLiteral("Paste Error"),
                                      QStringLiteral("Sorry, but the paste operation failed"));
        return false;
    case DropResult::Unsupported:
        return false;
    case DropResult::Image:
        break;
    }
    setImage(image);
    update();
    Q_EMIT iconDropped();
    return true;
}

void IconWell::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    // Any of the three kinds is enough to accept the drag, though the drop itself may still fail.
    if (data && (data->hasUrls() || data->hasImage() || data->hasText()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void IconWell::dragMoveEvent(QDragMoveEvent *event)
{
    // Each move is marked as a copy, so the source keeps its data.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void IconWell::dropEvent(QDropEvent *event)
{
    // The drop is accepted only when performDrop took the data.
    if (event->mimeData() && performDrop(*event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}
