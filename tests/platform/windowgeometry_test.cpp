/*
 * Tests WindowGeometry on a 1600x1000 screen. fitted moves a frame back onto the screen, or
 * shrinks it to the screen, and centred places a size over a parent. It then checks manage on real
 * widgets. The first showing uses the default size, centred on the parent. Hiding saves the
 * geometry under settingKey, so the next window with the same name comes back where the user left
 * it.
 */
#include "platform/userdefaults.h"
#include "platform/window/windowgeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

TEST(WindowGeometry, FittingAndCentringKeepAFrameOnTheScreen)
{
    const QRect screen(0, 0, 1600, 1000);
    struct Row
    {
        QRect frame;
        QRect expected;
    } rows[] = {
        {{100, 100, 400, 300}, {100, 100, 400, 300}}, // inside: untouched
        {{-300, 900, 400, 300}, {0, 700, 400, 300}},  // off to the bottom left
        {{1500, -50, 400, 300}, {1200, 0, 400, 300}}, // off to the top right
        {{10, 10, 2000, 1200}, {0, 0, 1600, 1000}},   // larger than the screen
        {{-5000, -5000, 10, 10}, {0, 0, 10, 10}},     // far away
    };
    // A frame that fits is only moved. For example -300,900 with height 300 becomes 0,700, because
    // 1000 - 300 = 700. A frame larger than the screen becomes the screen itself.
    for (const Row &row : rows)
        EXPECT_EQ(WindowGeometry::fitted(row.frame, screen), row.expected) << row.frame.x();

    // The parent's centre is (600,500), so 400x200 lands at (400,400). Next to the edge, the
    // parent's centre (1500,950) would put 400x300 at (1300,800), and fitting pulls it back to
    // (1200,700).
    EXPECT_EQ(WindowGeometry::centred({400, 200}, {200, 200, 800, 600}, screen),
              QRect(400, 400, 400, 200));
    // Nothing to centre on: the screen's middle.
    EXPECT_EQ(WindowGeometry::centred({400, 200}, QRect(), screen), QRect(600, 400, 400, 200));
    // A parent near the edge does not push the window off the screen.
    EXPECT_EQ(WindowGeometry::centred({400, 300}, {1400, 900, 200, 100}, screen),
              QRect(1200, 700, 400, 300));
}

// The standard store is reset before and after, so the saved geometry for "Test" does not reach
// other tests.
TEST(WindowGeometry, FirstShowingIsCentredOnItsParentThenWhereTheUserLeftIt)
{
    UserDefaults::resetStandardForTesting();
    UserDefaults &defaults = UserDefaults::standard();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();

    QWidget parent;
    parent.setGeometry(available.x() + 100, available.y() + 100, 600, 400);
    parent.show();
    {
        QWidget window;
        WindowGeometry::manage(&window, QStringLiteral("Test"), QSize(300, 200), &parent, defaults);
        window.show();
        EXPECT_EQ(window.size(), QSize(300, 200));
        // Measured against the parent's frame centre, allowing 2 pixels for rounding.
        EXPECT_LE((window.geometry().center() - parent.frameGeometry().center()).manhattanLength(),
                  2);
        window.move(available.x() + 20, available.y() + 30);
        window.resize(320, 240);
        window.hide();
        // Hiding the window writes its geometry as data under the window's setting key.
        EXPECT_FALSE(defaults.dataForKey(WindowGeometry::settingKey("Test")).isEmpty());
    }
    {
        QWidget again;
        WindowGeometry::manage(&again, QStringLiteral("Test"), QSize(300, 200), &parent, defaults);
        again.show();
        // The second window with the same name takes the saved size and position, not the default
        // or the centred place.
        EXPECT_EQ(again.size(), QSize(320, 240));
        EXPECT_EQ(again.pos(), QPoint(available.x() + 20, available.y() + 30));
    }
    UserDefaults::resetStandardForTesting();
}
