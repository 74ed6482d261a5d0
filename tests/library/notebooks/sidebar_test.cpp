/*
 * Tests the notebook sidebar at two levels. The first is the pure geometry functions of
 * SidebarLayout, fed case tables and compared with hand-computed rectangles. The second is a live
 * NotebookSidebar widget, whose buttons, tooltips, selection and delegate reports are driven
 * directly. Selection made through the API is kept apart from selection made by a simulated mouse
 * click, and only the click reaches the delegate.
 */
#include "library/notebooks/notebooksidebar.h"
#include "library/notebooks/sidebarbutton.h"
#include "library/notebooks/sidebarlayout.h"
#include "platform/userdefaults.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Collects each row the sidebar reports, in order, so a test can check both that a click was
// reported and that the program's own selections were not.
struct RecordingDelegate : NotebookSidebarDelegate
{
    QList<int> rows;
    void sideBarDidSelectButton(NotebookSidebar *, int row) override { rows.append(row); }
};

class SideBarTest : public testing::Test
{
protected:
    // Resetting on both sides keeps a Sidebar_IsSlim value written by one test from changing the
    // button height that a later test sees.
    void SetUp() override { UserDefaults::resetStandardForTesting(); }
    void TearDown() override { UserDefaults::resetStandardForTesting(); }
};

} // namespace

TEST(SidebarLayoutTest, ColumnPlacementByMode)
{
    struct Case
    {
        unsigned mode;
        int rows;
        double height;
        double y;
    };
    // The frame is placed in a view 400 high, and y follows from the mode and the total height
    // rows × height. For example, Bottom with 3 rows of 40 gives 400 − 120 = 280, and Centered
    // with 8 rows of 60 gives (400 − 480) / 2 = −40.
    const Case cases[] = {
        {SidebarLayout::Centered, 5, 60, 50}, // (400 - 300) / 2
        {SidebarLayout::Top, 5, 60, 0},
        {SidebarLayout::Bottom, 5, 60, 100},
        {SidebarLayout::Centered, 8, 60, -40}, // taller than the view: centred anyway
        {7, 5, 60, 12},                        // any other mode keeps the current y
        {SidebarLayout::Bottom, 3, 40, 280},
    };
    for (const Case &c : cases) {
        // The last argument, 12, is the y the frame already has; the mode 7 case expects it back,
        // while height and width never depend on the mode.
        const QRectF frame =
            SidebarLayout::matrixFrame(QSizeF(73, 400), c.rows, c.height, c.mode, 12);
        EXPECT_DOUBLE_EQ(frame.y(), c.y) << c.mode << " " << c.rows;
        EXPECT_DOUBLE_EQ(frame.height(), c.rows * c.height);
        EXPECT_DOUBLE_EQ(frame.width(), 73);
    }
}

TEST(SidebarLayoutTest, CellDrawingArithmetic)
{
    // A cell narrower than the sidebar is widened to 73, here from 43, keeping its origin and
    // height; a cell already full width comes back unchanged.
    EXPECT_EQ(SidebarLayout::cellDrawingFrame(QRectF(0, 0, 43, 40)), QRectF(0, 0, 73, 40));
    EXPECT_EQ(SidebarLayout::cellDrawingFrame(QRectF(0, 60, 73, 60)), QRectF(0, 60, 73, 60));
    // The image frame is inset 5 at top and bottom, so a 60-high cell at y 60 gives y 65 and
    // height 50. With the second argument true it is also shifted 15 to the left, so a 40-high
    // cell gives (−15, 5, 73, 30).
    EXPECT_EQ(SidebarLayout::cellImageFrame(QRectF(0, 60, 73, 60), false), QRectF(0, 65, 73, 50));
    EXPECT_EQ(SidebarLayout::cellImageFrame(QRectF(0, 0, 73, 40), true), QRectF(-15, 5, 73, 30));
    // Gray levels are fractions of 255: 54 for true and 65 for false.
    EXPECT_DOUBLE_EQ(SidebarLayout::cellGrayLevel(true), 54.0 / 255);
    EXPECT_DOUBLE_EQ(SidebarLayout::cellGrayLevel(false), 65.0 / 255);
}

TEST(SidebarLayoutTest, ShowingHidingAndModeSwitches)
{
    struct Case
    {
        bool hidden, slim, shown;
        double width;
        bool shownAfter;
        double widthAfter, dx, dw;
    };
    // In every row dw is −dx. Showing moves by the new full width and hiding moves back by the
    // current width. A sidebar that stays hidden only takes the width of its mode, 43 slim or 73
    // normal, and does not move.
    const Case cases[] = {
        {false, true, true, 73, true, 43, -30, 30},  // normal to slim
        {false, false, true, 43, true, 73, 30, -30}, // slim to normal
        {false, false, true, 73, true, 73, 0, 0},    // unchanged: nothing moves
        {false, true, false, 43, true, 43, 43, -43}, // shown again, slim
        {false, false, false, 73, true, 73, 73, -73},
        {true, true, true, 43, false, 43, -43, 43}, // hidden
        {true, false, true, 73, false, 73, -73, 73},
        {true, true, false, 73, false, 43, 0, 0}, // hidden: width follows the mode
        {true, false, false, 43, false, 73, 0, 0},
    };
    for (const Case &c : cases) {
        const SidebarLayout::ModeChange change =
            SidebarLayout::setupSidebar(c.hidden, c.slim, c.shown, c.width);
        EXPECT_EQ(change.shown, c.shownAfter);
        EXPECT_DOUBLE_EQ(change.width, c.widthAfter);
        EXPECT_DOUBLE_EQ(change.dx, c.dx) << c.hidden << c.slim << c.shown << c.width;
        EXPECT_DOUBLE_EQ(change.dw, c.dw);
        // Applying the same settings again changes nothing more.
        const SidebarLayout::ModeChange again =
            SidebarLayout::setupSidebar(c.hidden, c.slim, change.shown, change.width);
        EXPECT_EQ(again.width, change.width);
        EXPECT_EQ(again.dx, 0);
    }
}

TEST_F(SideBarTest, ButtonHeightFollowsTheSlimSettingAtCreation)
{
    NotebookSidebar normal;
    EXPECT_DOUBLE_EQ(normal.buttonsHeight(), 60);
    // The setting is read when a sidebar is built, so the sidebar built before this line keeps 60
    // and only the one constructed after it gets 40.
    UserDefaults::standard().setBool(true, "Sidebar_IsSlim");
    NotebookSidebar slim;
    EXPECT_DOUBLE_EQ(slim.buttonsHeight(), 40);
}

TEST_F(SideBarTest, FiveButtonsCentredInAView)
{
    NotebookSidebar sideBar;
    sideBar.resize(73, 400);
    for (int i = 0; i < 5; ++i)
        sideBar.addButtonWithTitle(QStringLiteral("N%1").arg(i));
    // Five buttons of 60 make 300, which centred in 400 leaves 50 above.
    EXPECT_EQ(sideBar.matrixGeometry(), QRect(0, 50, 73, 300));
    EXPECT_EQ(sideBar.toolTipForButtonAtRow(2), QString());
    sideBar.changeButtonAtRow(2, "Journal", QPixmap(), QPixmap());
    EXPECT_EQ(sideBar.toolTipForButtonAtRow(2), "Journal");
    // Rows outside 0 to count − 1 give no cell, at either end.
    EXPECT_EQ(sideBar.cellForItem(5), nullptr);
    EXPECT_EQ(sideBar.cellForItem(-1), nullptr);
}

TEST_F(SideBarTest, SelectAndReportRules)
{
    NotebookSidebar sideBar;
    sideBar.resize(73, 400);
    RecordingDelegate delegate;
    sideBar.setSidebarDelegate(&delegate);
    for (int i = 0; i < 3; ++i)
        sideBar.addButtonWithTitle(QStringLiteral("N%1").arg(i));

    sideBar.selectButtonAtRow(2);
    EXPECT_EQ(sideBar.selectedIndex(), 2);
    sideBar.selectButtonAtRow(7); // not a row: the first
    EXPECT_EQ(sideBar.selectedIndex(), 0);
    // A negative row falls back to row 0 just as a row past the end does.
    sideBar.selectButtonAtRow(-1);
    EXPECT_EQ(sideBar.selectedIndex(), 0);
    EXPECT_TRUE(delegate.rows.isEmpty()); // the program's own selections are not reported

    // A click turns one button on and the others off, and is reported.
    QTest::mouseClick(sideBar.cellForItem(2), Qt::LeftButton);
    // The click goes through the button widget itself, which is the path that notifies the
    // delegate, unlike selectButtonAtRow.
    EXPECT_EQ(sideBar.selectedIndex(), 2);
    EXPECT_EQ(delegate.rows.last(), 2);
    EXPECT_FALSE(sideBar.cellForItem(0)->isChecked());
    QTest::mouseClick(sideBar.cellForItem(2), Qt::LeftButton); // clicking again keeps it on
    EXPECT_TRUE(sideBar.cellForItem(2)->isChecked());
}

// The checked state only matters once an alternate image is set: unchecked then draws the
// alternate, and checked draws the main image.
TEST_F(SideBarTest, CellDrawsTheAlternateImageWhenOff)
{
    SidebarButton cell;
    QPixmap on(10, 10);
    on.fill(Qt::red);
    QPixmap off(10, 10);
    off.fill(Qt::gray);
    cell.setImage(on);
    EXPECT_EQ(cell.imageToDraw().toImage(), on.toImage()); // no alternate: the image
    cell.setAlternateImage(off);
    cell.setChecked(false);
    EXPECT_EQ(cell.imageToDraw().toImage(), off.toImage());
    cell.setChecked(true);
    EXPECT_EQ(cell.imageToDraw().toImage(), on.toImage());
}
