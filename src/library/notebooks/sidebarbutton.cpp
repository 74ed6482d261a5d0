/*
 * Paints one checkable sidebar button: first a cell filled with SidebarLayout's grey for its
 * state, then the current image centred in the icon frame. The image is shrunk only when it is too
 * large. The slim setting is read from the standard defaults on every paint.
 */
#include "library/notebooks/sidebarbutton.h"

#include "library/notebooks/sidebarlayout.h"
#include "platform/userdefaults.h"

#include <QPainter>

SidebarButton::SidebarButton(QWidget *parent) : QAbstractButton(parent)
{
    // The button is checkable so that it keeps its on state, and it takes no focus, so a click
    // leaves keyboard focus where it was.
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    QFont small = font();
    small.setPointSizeF(8);
    setFont(small);
}

void SidebarButton::setImage(const QPixmap &image)
{
    image_ = image;
    update();
}

void SidebarButton::setAlternateImage(const QPixmap &image)
{
    alternateImage_ = image;
    update();
}

QPixmap SidebarButton::imageToDraw() const
{
    if (isChecked() || alternateImage_.isNull())
        return image_;
    return alternateImage_;
}

void SidebarButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool slim = UserDefaults::standard().boolForKey(QStringLiteral("Sidebar_IsSlim"));
    const QRectF frame = SidebarLayout::cellDrawingFrame(QRectF(rect()));
    const double gray = SidebarLayout::cellGrayLevel(isChecked());
    painter.fillRect(frame, QColor::fromRgbF(float(gray), float(gray), float(gray)));

    const QPixmap pixmap = imageToDraw();
    if (pixmap.isNull())
        return;
    const QRectF box = SidebarLayout::cellImageFrame(frame, slim);
    QSizeF size = pixmap.deviceIndependentSize();
    // The image is only ever shrunk: a 100x50 image in a 73x50 box becomes 73x36.5, and a 30x30
    // one stays as it is.
    if (size.width() > box.width() || size.height() > box.height())
        size.scale(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                        size.width(), size.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}
