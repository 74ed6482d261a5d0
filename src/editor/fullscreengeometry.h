#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>

// Where the parts of the full-screen mode go. The layout is worked out in a space
// whose origin is the screen's bottom-left corner, with y growing upwards (the
// numbers below are given in it); every function answers widget coordinates, origin
// top left, y growing downwards.
class FullScreenGeometry
{
public:
    // A rectangle of the bottom-left space in widget coordinates.
    static QRect fromBottomLeft(const QRect &rect, int screenHeight);
    static QRectF fromBottomLeft(const QRectF &rect, qreal screenHeight);

    // The text area, centred: its width is (W div 100) × widthPercent and its x is
    // (W − width) div 2; its height and y likewise from H. Percentages outside 10 to
    // 100 are taken as the nearest of those.
    static QRect textAreaFrame(QSize screen, qint64 widthPercent, qint64 heightPercent);
    static constexpr qint64 minimumPercent = 10;
    static constexpr qint64 maximumPercent = 100;

    // The clock's view, whose size stays: off the screen at (W, H) when it is not
    // shown; by position 2 at (W − 163, H − 100), 3 at (W − 163, 0), 4 at (0, 0), and
    // 1 or any other number at (0, H − 100).
    static QPoint clockOrigin(QSize screen, QSize clock, bool shown, qint64 position);
    // The clock's view is this big, so that it fits the corners exactly.
    static QSize clockSize() { return {163, 100}; }

    // The view of buttons: at (W − 100, H − 280) when visible, else just off the
    // screen at (W, H).
    static QPoint buttonsOrigin(QSize screen, QSize buttons, bool visible);
    static QSize buttonsSize() { return {100, 100}; }

    // A background image fitted whole into the screen and centred, with the two
    // bands it leaves free. When the screen is relatively wider than the image the
    // image fills the height and the bands lie left and right; otherwise (equal
    // ratios too) it fills the width and the bands lie below and above.
    struct BackgroundLayout
    {
        QRectF image;
        QRectF firstBand;  // left, or bottom
        QRectF secondBand; // right, or top
    };
    static BackgroundLayout backgroundLayout(QSizeF screen, QSizeF image);

    // The screen-sized background of an image: the colour's red, green and blue in
    // both bands and the image in its rectangle, all at `opacity`, on a transparent
    // canvas. A null image gives a null result.
    static QImage composeBackground(QSize screen, const QImage &image, const QColor &colour,
                                    double opacity);
};
