#include "editor/fullscreengeometry.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

using G = FullScreenGeometry;

} // namespace

TEST(FullScreenGeometry, TextAreaIsCentredWithTheScreenDividedByHundredFirst)
{
    struct Case
    {
        QSize screen;
        qint64 width;
        qint64 height;
        QRect expected;
    };
    const Case cases[] = {
        // 1440 div 100 = 14, times 50 = 700, at (1440 - 700) div 2 = 370.
        {{1440, 900}, 50, 50, {370, 225, 700, 450}},
        // The fall-backs: half the width and half the height, centred.
        {{1000, 800}, 50, 50, {250, 200, 500, 400}},
        // An odd remainder: the bottom-left y is rounded down, so the top gets it.
        {{1999, 1001}, 50, 50, {524, 251, 950, 500}},
        {{1440, 900}, 100, 100, {20, 0, 1400, 900}},
        // Out of range: the nearest of 10 and 100 percent.
        {{1440, 900}, 0, 400, {650, 0, 140, 900}},
        {{1440, 900}, -20, 5, {650, 405, 140, 90}},
        // No screen.
        {{0, 0}, 50, 50, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.screen.width() << "x" << c.screen.height() << " "
                                          << c.width << "/" << c.height);
        EXPECT_EQ(G::textAreaFrame(c.screen, c.width, c.height), c.expected);
    }
}

TEST(FullScreenGeometry, ClockGoesToItsCornerOrOffTheScreen)
{
    const QSize screen(1440, 900);
    const QSize clock = G::clockSize();
    struct Case
    {
        bool shown;
        qint64 position;
        QPoint expected;
    };
    const Case cases[] = {
        {true, 1, {0, 0}}, // top left
        {true, 0, {0, 0}}, // any other number: top left
        {true, 7, {0, 0}},
        {true, -3, {0, 0}},
        {true, 2, {1440 - 163, 0}},         // top right
        {true, 3, {1440 - 163, 900 - 100}}, // bottom right
        {true, 4, {0, 900 - 100}},          // bottom left
        {false, 2, {1440, -100}},           // beyond the top-right corner
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.shown << " " << c.position);
        const QPoint origin = G::clockOrigin(screen, clock, c.shown, c.position);
        EXPECT_EQ(origin, c.expected);
        EXPECT_EQ(QRect(QPoint(0, 0), screen).contains(QRect(origin, clock)), c.shown);
    }
}

TEST(FullScreenGeometry, ButtonsSitRightAndBelowTheTopOrOffTheScreen)
{
    const QSize screen(1440, 900);
    // (W - 100, H - 280) from the bottom left: a 100 high view's top is 180 from the top.
    EXPECT_EQ(G::buttonsOrigin(screen, {100, 100}, true), QPoint(1340, 180));
    EXPECT_EQ(G::buttonsOrigin(screen, {100, 280}, true), QPoint(1340, 0));
    const QPoint hidden = G::buttonsOrigin(screen, {100, 100}, false);
    EXPECT_FALSE(QRect(QPoint(0, 0), screen).intersects(QRect(hidden, QSize(100, 100))));
}

TEST(FullScreenGeometry, PictureIsFittedWholeWithTwoEqualBands)
{
    struct Case
    {
        const char *name;
        QSizeF image;
        QRectF picture;
        QRectF first;
        QRectF second;
    };
    const QSizeF screen(1600, 1000);
    const Case cases[] = {
        // Wider in proportion than the screen: full width, bands below and above.
        {"wider", {800, 250}, {0, 250, 1600, 500}, {0, 750, 1600, 250}, {0, 0, 1600, 250}},
        // Narrower: full height, bands left and right.
        {"narrower", {500, 1000}, {550, 0, 500, 1000}, {0, 0, 550, 1000}, {1050, 0, 550, 1000}},
        // The same ratio: the width branch, with empty bands.
        {"equal", {800, 500}, {0, 0, 1600, 1000}, {0, 1000, 1600, 0}, {0, 0, 1600, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const G::BackgroundLayout layout = G::backgroundLayout(screen, c.image);
        EXPECT_EQ(layout.image, c.picture);
        EXPECT_EQ(layout.firstBand, c.first);
        EXPECT_EQ(layout.secondBand, c.second);
        EXPECT_DOUBLE_EQ(layout.firstBand.width() * layout.firstBand.height(),
                         layout.secondBand.width() * layout.secondBand.height());
        // The picture keeps its proportions.
        EXPECT_NEAR(layout.image.width() / layout.image.height(),
                    c.image.width() / c.image.height(), 1e-9);
    }
    EXPECT_TRUE(G::backgroundLayout(screen, {0, 10}).image.isNull());
}

TEST(FullScreenGeometry, ComposedBackgroundPaintsBandsInTheColourAndThePictureBetween)
{
    QImage picture(40, 10, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    QColor colour(200, 0, 0);
    colour.setAlphaF(0.3); // only red, green and blue count
    const QImage opaque = G::composeBackground({40, 40}, picture, colour, 1.0);
    ASSERT_EQ(opaque.size(), QSize(40, 40));
    EXPECT_EQ(opaque.pixelColor(20, 2), QColor(200, 0, 0));  // band above
    EXPECT_EQ(opaque.pixelColor(20, 20), QColor(Qt::green)); // the picture
    EXPECT_EQ(opaque.pixelColor(20, 37), QColor(200, 0, 0)); // band below

    const QImage faint = G::composeBackground({40, 40}, picture, colour, 0.5);
    EXPECT_NEAR(faint.pixelColor(20, 20).alphaF(), 0.5, 0.01);
    EXPECT_NEAR(faint.pixelColor(20, 2).alphaF(), 0.5, 0.01);

    EXPECT_TRUE(G::composeBackground({40, 40}, QImage(), colour, 1.0).isNull());
}
