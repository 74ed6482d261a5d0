#pragma once

#include <QRectF>
#include <QSizeF>

// The sidebar's geometry as plain arithmetic, in widget coordinates (y grows
// downwards), so that it can be checked without drawing anything.
namespace SidebarLayout {

enum Mode : unsigned { Top = 0, Centered = 1, Bottom = 2 };

// Buttons are 40 points high in the slim sidebar, 60 in the normal one.
inline double buttonsHeightFor(bool slim)
{
    return slim ? 40 : 60;
}
// Icon size and how many notebooks get a button before the overflow slot.
inline QSizeF imageSizeFor(bool slim)
{
    return slim ? QSizeF(30, 30) : QSizeF(50, 50);
}

// The button column: as wide as the view, one button height per row, placed by
// the layout mode; any other mode keeps the column's current y.
QRectF matrixFrame(const QSizeF &view, int rows, double buttonsHeight, unsigned mode,
                   double currentY);

// A cell exactly 43 points wide (the slim strip) is drawn 73 wide, so that the
// icon can be centred as in the normal strip and then moved 15 points left.
QRectF cellDrawingFrame(const QRectF &cell);
// The icon's frame: the drawing frame inset 5 points at top and bottom, moved 15
// points to the left in the slim sidebar.
QRectF cellImageFrame(const QRectF &drawingFrame, bool slim);
// The fill of a cell: device white 54/255 when on, 65/255 when off.
double cellGrayLevel(bool on);

// Showing, hiding and resizing the sidebar when its settings change. Widths move
// by 30 between the normal (about 73) and slim (about 43) strip; the views beside
// it move by dx and widen by dw.
struct ModeChange
{
    bool shown = false; // the sidebar is shown afterwards
    double width = 0;   // its width afterwards
    double dx = 0;
    double dw = 0;
};
ModeChange setupSidebar(bool settingHidden, bool settingSlim, bool currentlyShown,
                        double currentWidth);

} // namespace SidebarLayout
