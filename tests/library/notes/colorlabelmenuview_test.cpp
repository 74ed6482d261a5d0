#include "library/notes/colorlabelmenuview.h"
#include "platform/stringstable.h"

#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

QImage render(ColorLabelMenuView &view)
{
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    view.render(&image);
    return image;
}

// A point inside the swatch square but outside the swatch itself, where only a ring
// shows.
QPoint ringPoint(int label)
{
    const QRect swatch = ColorLabelMenuView::rectForColorViewAtIndex(label);
    return QPoint(swatch.left(), swatch.center().y());
}

} // namespace

TEST(ColorLabelMenuViewTest, SwatchesLieOnOneLineInMenuOrder)
{
    // ColorLabelID: 0 none, 1 gray, 2 green, 3 purple, 4 blue, 5 yellow, 6 red, 7 orange.
    const int left[] = {20, 182, 113, 159, 136, 90, 44, 67};
    for (int label = 0; label <= 7; ++label) {
        EXPECT_EQ(ColorLabelMenuView::rectForColorViewAtIndex(label),
                  QRect(left[label], 22, 18, 18))
            << label;
        EXPECT_EQ(ColorLabelMenuView::labelAtPoint(QPoint(left[label] + 9, 31)), label);
    }
    EXPECT_TRUE(ColorLabelMenuView::rectForColorViewAtIndex(8).isEmpty());
    EXPECT_TRUE(ColorLabelMenuView::rectForColorViewAtIndex(-1).isEmpty());
    EXPECT_EQ(ColorLabelMenuView::labelAtPoint(QPoint(41, 31)), -1); // between red and none
    EXPECT_EQ(ColorLabelMenuView::labelAtPoint(QPoint(30, 10)), -1); // above the swatches

    EXPECT_TRUE(ColorLabelMenuView::gradientForLabel(0).isEmpty());
    EXPECT_TRUE(ColorLabelMenuView::gradientForLabel(8).isEmpty());
    const QGradientStops red = ColorLabelMenuView::gradientForLabel(6);
    ASSERT_EQ(red.size(), 3);
    EXPECT_EQ(red.first().second, QColor(241, 152, 139));
    EXPECT_EQ(red.last().second, QColor(192, 86, 73));
    EXPECT_EQ(ColorLabelMenuView::colorNameForIndex(6), "Red");
    EXPECT_EQ(ColorLabelMenuView::colorNameForIndex(9), "");
}

// The name under the pointer stands in the quotation marks of the interface language.
TEST(ColorLabelMenuViewTest, TheNameIsQuotedAsTheLanguageQuotes)
{
    EXPECT_EQ(ColorLabelMenuView::quotedColorName(6), QString::fromUtf8("“Red”"));
    StringsTable::setLanguage(QStringLiteral("de"));
    const QString german = ColorLabelMenuView::quotedColorName(6);
    StringsTable::setLanguage(QStringLiteral("en"));
    EXPECT_EQ(german, QString::fromUtf8("„Rot“"));
}

TEST(ColorLabelMenuViewTest, TheNotesLabelIsRingedAndNoneIsNot)
{
    ColorLabelMenuView view;
    view.setCurrentLabel(6);
    QImage image = render(view);
    const QColor ring(194, 199, 209); // (0.76, 0.78, 0.82)
    const auto near = [](QColor a, QColor b) {
        return qAbs(a.red() - b.red()) < 12 && qAbs(a.green() - b.green()) < 12 &&
               qAbs(a.blue() - b.blue()) < 12;
    };
    // The view's own background, away from everything it draws.
    const QColor background = image.pixelColor(2, ColorLabelMenuView::viewHeight - 2);
    EXPECT_TRUE(near(image.pixelColor(ringPoint(6)), ring))
        << image.pixelColor(ringPoint(6)).name().toStdString();
    for (int other : {0, 1, 7})
        EXPECT_EQ(image.pixelColor(ringPoint(other)), background) << other;

    // Label 0 means the note has none: no swatch is ringed.
    view.setCurrentLabel(0);
    image = render(view);
    for (int label = 0; label <= 7; ++label)
        EXPECT_EQ(image.pixelColor(ringPoint(label)), background) << label;
}

TEST(ColorLabelMenuViewTest, AClickBlinksThenClosesTheMenuAndReportsTheLabel)
{
    QMenu menu;
    auto *view = new ColorLabelMenuView(&menu);
    auto *item = new QWidgetAction(&menu);
    item->setDefaultWidget(view);
    menu.addAction(item);
    menu.popup(QPoint(100, 100));
    QTest::qWaitForWindowExposed(&menu);
    QSignalSpy chosen(view, &ColorLabelMenuView::labelChosen);

    // Between two swatches nothing happens.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(41, 31));
    EXPECT_EQ(view->blinkStep(), 0);

    // On a swatch the blink starts; the label is not applied at once.
    const QPoint yellow = ColorLabelMenuView::rectForColorViewAtIndex(5).center();
    QTest::mouseMove(view, yellow);
    EXPECT_EQ(view->selectedLabel(), 5);
    EXPECT_TRUE(view->trackEntered());
    QTest::mouseClick(view, Qt::LeftButton, {}, yellow);
    EXPECT_EQ(view->blinkStep(), 1);
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_TRUE(menu.isVisible());
    // A second click while it blinks changes nothing.
    QTest::mouseClick(view, Qt::LeftButton, {},
                      ColorLabelMenuView::rectForColorViewAtIndex(1).center());

    ASSERT_TRUE(chosen.wait(5000));
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.first().first().toInt(), 5);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(view->blinkStep(), 0);
    EXPECT_EQ(view->selectedLabel(), -1);

    // A right click acts as a left one.
    menu.popup(QPoint(100, 100));
    QTest::qWaitForWindowExposed(&menu);
    QTest::mouseClick(view, Qt::RightButton, {},
                      ColorLabelMenuView::rectForColorViewAtIndex(4).center());
    ASSERT_TRUE(chosen.wait(5000));
    EXPECT_EQ(chosen.last().first().toInt(), 4);
}

TEST(ColorLabelMenuViewTest, HoverNamesTheColourExceptOnTheCurrentLabel)
{
    ColorLabelMenuView view;
    view.setCurrentLabel(6);
    view.show();
    QTest::qWaitForWindowExposed(&view);
    const QImage plain = render(view);
    const QRect nameArea(70, 0, 150, 18);
    const auto differs = [&](const QImage &image) {
        for (int y = nameArea.top(); y <= nameArea.bottom(); ++y)
            for (int x = nameArea.left(); x <= nameArea.right(); ++x)
                if (image.pixel(x, y) != plain.pixel(x, y))
                    return true;
        return false;
    };
    QTest::mouseMove(&view, ColorLabelMenuView::rectForColorViewAtIndex(6).center());
    EXPECT_FALSE(differs(render(view)));
    QTest::mouseMove(&view, ColorLabelMenuView::rectForColorViewAtIndex(2).center());
    EXPECT_TRUE(differs(render(view)));
    QTest::mouseMove(&view, QPoint(41, 31));
    EXPECT_FALSE(view.trackEntered());
    EXPECT_FALSE(differs(render(view)));
}

// The colour's name never runs into the word before it, however long that word is
// in the interface language ("Etikett:" is longer than "Label:").
TEST(ColorLabelMenuViewTest, TheHoveredNameStartsRightOfTheLabelWordInEitherLanguage)
{
    struct LanguageBack
    {
        QString language = StringsTable::language();
        ~LanguageBack() { StringsTable::setLanguage(language); }
    } back;
    for (const char *code : {"en", "de"}) {
        SCOPED_TRACE(code);
        StringsTable::setLanguage(QString::fromLatin1(code));
        ColorLabelMenuView view;
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        QTest::mouseMove(&view, QPoint(1, 1));
        const QImage plain = render(view);
        const QRgb background = plain.pixel(plain.width() - 1, 0);
        const int band = ColorLabelMenuView::viewHeight - 32; // the texts' baseline
        // The word's ink: its rightmost column above the baseline.
        int wordRight = -1;
        for (int x = 0; x < plain.width(); ++x)
            for (int y = 0; y < band; ++y)
                if (plain.pixel(x, y) != background)
                    wordRight = std::max(wordRight, x);
        ASSERT_GT(wordRight, 20);
        ASSERT_LT(wordRight, 150);
        // The name's ink: what hovering adds above the baseline.
        QTest::mouseMove(&view, ColorLabelMenuView::rectForColorViewAtIndex(2).center());
        ASSERT_TRUE(view.trackEntered());
        const QImage named = render(view);
        int nameLeft = -1;
        for (int x = 0; x < named.width() && nameLeft < 0; ++x)
            for (int y = 0; y < band; ++y)
                if (named.pixel(x, y) != plain.pixel(x, y)) {
                    nameLeft = x;
                    break;
                }
        ASSERT_GE(nameLeft, 0);
        EXPECT_GE(nameLeft, 70);
        // At least a space's width between the two, as between words.
        EXPECT_GE(nameLeft - wordRight, 5) << "word ends at " << wordRight;
    }
}
