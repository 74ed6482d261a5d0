/*
 * Computes the sidebar's column, cell and icon frames and its fill levels. It also works out how
 * the strip's width and the neighbouring views change when the sidebar is shown, hidden or made
 * slim.
 */
#include "library/notebooks/sidebarlayout.h"

namespace SidebarLayout {

QRectF matrixFrame(const QSizeF &view, int rows, double buttonsHeight, unsigned mode,
                   double currentY)
{
    const double height = rows * buttonsHeight;
    double y = currentY;
    switch (mode) {
    case Top:
        y = 0;
        break;
    case Centered:
        // For a view 500 high with 5 rows of 60, centred gives y 100 and bottom gives y 200.
        y = (view.height() - height) / 2;
        break;
    case Bottom:
        y = view.height() - height;
        break;
    default:
        break;
    }
    return QRectF(0, y, view.width(), height);
}

QRectF cellDrawingFrame(const QRectF &cell)
{
    QRectF frame = cell;
    if (cell.width() == 43)
        frame.setWidth(73);
    return frame;
}

QRectF cellImageFrame(const QRectF &drawingFrame, bool slim)
{
    // A slim 73x60 drawing frame at 0,0 gives an icon frame at -15,5, sized 73x50.
    return QRectF(drawingFrame.x() - (slim ? 15 : 0), drawingFrame.y() + 5, drawingFrame.width(),
                  drawingFrame.height() - 10);
}

double cellGrayLevel(bool on)
{
    return on ? 54.0 / 255.0 : 65.0 / 255.0;
}

namespace {
// The width the strip takes for the mode: 30 narrower when slim and still wide,
// 30 wider when normal and still narrow.
double widthForMode(bool slim, double width, double *dx, double *dw)
{
    if (slim && width > 50) {
        *dx = -30;
        *dw = 30;
        return width - 30;
    }
    if (!slim && width < 50) {
        *dx = 30;
        *dw = -30;
        return width + 30;
    }
    return width;
}
} // namespace

ModeChange setupSidebar(bool settingHidden, bool settingSlim, bool currentlyShown,
                        double currentWidth)
{
    ModeChange change;
    change.width = currentWidth;
    if (!settingHidden) {
        change.shown = true;
        if (currentlyShown) {
            // When the sidebar is already shown, only the slim setting resizes it: slim at width
            // 73 gives width 43, dx -30 and dw 30.
            change.width = widthForMode(settingSlim, currentWidth, &change.dx, &change.dw);
        } else {
            // When the sidebar appears, the views move right by the strip's width and narrow by
            // the same amount.
            change.dx = settingSlim ? 43 : 73;
            change.dw = -change.dx;
        }
    } else {
        change.shown = false;
        if (currentlyShown) {
            change.dx = settingSlim ? -43 : -73;
            change.dw = -change.dx;
        } else {
            // When the sidebar stays hidden, its width follows the setting but the views do not
            // move.
            double ignoredDx = 0;
            double ignoredDw = 0;
            change.width = widthForMode(settingSlim, currentWidth, &ignoredDx, &ignoredDw);
        }
    }
    return change;
}

} // namespace SidebarLayout
