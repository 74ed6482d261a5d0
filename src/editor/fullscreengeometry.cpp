/*
 * Works out where each part of the full-screen mode sits and builds its background picture. Each
 * layout function first finds a rectangle in a space whose origin is the screen's bottom-left
 * corner. It then turns that rectangle into widget coordinates with fromBottomLeft, which flips y
 * against the screen height. backgroundLayout finds the picture's rectangle and the two bands
 * beside it. composeBackground paints the first band, then the picture, then the second band onto
 * one screen-sized canvas.
 */
#include "editor/fullscreengeometry.h"

#include <QPainter>

#include <algorithm>

QRect FullScreenGeometry::fromBottomLeft(const QRect &rect, int screenHeight)
{
    // The flip moves the rectangle's top edge, which lies at y + height from the bottom, to y from
    // the top. On a 1000-high screen, a 200-high rectangle at y 100 lands at 1000 − 100 − 200 =
    // 700.
    return QRect(rect.x(), screenHeight - rect.y() - rect.height(), rect.width(), rect.height());
}

QRectF FullScreenGeometry::fromBottomLeft(const QRectF &rect, qreal screenHeight)
{
    return QRectF(rect.x(), screenHeight - rect.y() - rect.height(), rect.width(), rect.height());
}

QRect FullScreenGeometry::textAreaFrame(QSize screen, qint64 widthPercent, qint64 heightPercent)
{
    // Negative sizes count as zero, so a collapsed screen gives an empty frame at the origin. The
    // 64-bit values keep size-times-percentage products wide until they are narrowed back to int.
    const qint64 w = std::max(0, screen.width());
    const qint64 h = std::max(0, screen.height());
    const qint64 p = std::clamp(widthPercent, minimumPercent, maximumPercent);
    const qint64 q = std::clamp(heightPercent, minimumPercent, maximumPercent);
    // The screen is divided by 100 first, as the setting has always been read.
    const qint64 width = (w / 100) * p;
    const qint64 height = (h / 100) * q;
    // Example: a 1920×1080 screen at 50 % width and 100 % height gives width 19 × 50 = 950 and x
    // (1920 − 950) / 2 = 485. The height is 10 × 100 = 1000 and y is 40; the flip then gives 1080
    // − 40 − 1000 = 40.
    const QRect bottomLeft(int((w - width) / 2), int((h - height) / 2), int(width), int(height));
    return fromBottomLeft(bottomLeft, int(h));
}

QPoint FullScreenGeometry::clockOrigin(QSize screen, QSize clock, bool shown, qint64 position)
{
    const int w = screen.width();
    const int h = screen.height();
    QPoint origin;
    if (!shown)
        origin = {w, h};
    else if (position == 2)
        origin = {w - 163, h - 100};
    else if (position == 3)
        origin = {w - 163, 0};
    else if (position == 4)
        origin = {0, 0};
    else
        origin = {0, h - 100};
    // The clock's size is part of the flipped rectangle, so its top-left lands where its
    // bottom-left was chosen. When hidden, (W, H) becomes (W, −clock height), beyond the right
    // edge and above the top.
    return fromBottomLeft(QRect(origin, clock), h).topLeft();
}

QPoint FullScreenGeometry::buttonsOrigin(QSize screen, QSize buttons, bool visible)
{
    const int w = screen.width();
    const int h = screen.height();
    const QPoint origin = visible ? QPoint(w - 100, h - 280) : QPoint(w, h);
    // Visible on a 1000-high screen, (W − 100, 720) flips to (W − 100, 180) for the 100-high view.
    // When hidden, it goes to (W, −100), off the screen.
    return fromBottomLeft(QRect(origin, buttons), h).topLeft();
}

FullScreenGeometry::BackgroundLayout FullScreenGeometry::backgroundLayout(QSizeF screen,
                                                                          QSizeF image)
{
    const qreal w = screen.width();
    const qreal h = screen.height();
    BackgroundLayout layout;
    // With any zero or negative extent, all three rectangles stay default-constructed, so nothing
    // is drawn.
    if (image.width() <= 0 || image.height() <= 0 || w <= 0 || h <= 0)
        return layout;
    QRectF picture;
    QRectF first;
    QRectF second;
    // Comparing the two scale factors decides which side fits. A 1920×1080 screen and a 1000×1000
    // image give 1.92 > 1.08. The image is scaled to 1080×1080 at x 420, with a 420-wide band on
    // each side.
    if (w / image.width() > h / image.height()) {
        const qreal scaledWidth = image.width() * h / image.height();
        const qreal x = (w - scaledWidth) * 0.5;
        picture = QRectF(x, 0, scaledWidth, h);
        first = QRectF(0, 0, x, h);
        second = QRectF(x + scaledWidth, 0, x, h);
    } else {
        const qreal scaledHeight = image.height() * w / image.width();
        const qreal y = (h - scaledHeight) * 0.5;
        picture = QRectF(0, y, w, scaledHeight);
        first = QRectF(0, 0, w, y);
        second = QRectF(0, y + scaledHeight, w, y);
    }
    // Each rectangle is flipped on its own. In the vertical case, the first band, at the bottom of
    // the layout space, therefore ends up at the widget's bottom.
    layout.image = fromBottomLeft(picture, h);
    layout.firstBand = fromBottomLeft(first, h);
    layout.secondBand = fromBottomLeft(second, h);
    return layout;
}

QImage FullScreenGeometry::composeBackground(QSize screen, const QImage &image,
                                             const QColor &colour, double opacity)
{
    if (image.isNull() || screen.isEmpty())
        return QImage();
    const BackgroundLayout layout = backgroundLayout(QSizeF(screen), QSizeF(image.size()));
    // Pixels outside the three rectangles stay transparent.
    QImage canvas(screen, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The one clamped opacity applies to the bands and the picture alike.
    painter.setOpacity(std::clamp(opacity, 0.0, 1.0));
    // The colour's alpha is dropped so that it does not stack on top of the painter's opacity.
    const QColor swatch(colour.red(), colour.green(), colour.blue());
    painter.fillRect(layout.firstBand, swatch);
    painter.drawImage(layout.image, image);
    painter.fillRect(layout.secondBand, swatch);
    // Painting is ended before the canvas is returned, so the image is no longer in use by the
    // painter.
    painter.end();
    return canvas;
}
