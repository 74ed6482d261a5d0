/*
 * Tests the line-number ruler of EditorView through a real, shown view. It checks that the ruler
 * hides and shows with its setting, that its width follows the digit count, the thin-gutter
 * setting and the font, that a wrapped paragraph gets one number, that scrolling limits which
 * lines are labelled, and that markers are kept per line. Settings are reset around each test.
 * Because the editor lays itself out after a delay, every change is followed by settle, which
 * advances a manual clock and then runs pending events.
 */
#include "editor/editordefaults.h"
#include "editor/editorsettingkeys.h"
#include "editor/editorsettings.h"
#include "editor/editorview.h"
#include "editor/markerlinenumberview.h"
#include "platform/delayedperform.h"
#include "platform/userdefaults.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace K = EditorSettingKeys;

namespace {
class MarkerLineNumberViewTest : public ::testing::Test
{
protected:
    // Stored values are cleared first and the standard editor defaults registered afterwards, so
    // each test starts from a fresh install's settings.
    void SetUp() override
    {
        UserDefaults::resetStandardForTesting();
        EditorDefaults::registerStandardEditorDefaults();
    }
    void TearDown() override { UserDefaults::resetStandardForTesting(); }

    // The ruler setting is written before the view is built so that setUp reads it. The view is
    // also sized before setUp runs.
    std::unique_ptr<EditorView> makeView(bool showRuler)
    {
        UserDefaults::standard().setBool(showRuler, K::EditorShowLineGutters);
        auto view = std::make_unique<EditorView>();
        view->resize(400, 300);
        view->setUp();
        view->show();
        settle();
        return view;
    }
    void relayout()
    {
        // Announcing a layout change makes views re-read the settings changed just before, such as
        // font size or gutters.
        EditorSettings::shared().announce(EditorSettings::Change::Layout);
        settle();
    }
    // The editor lays itself out 0.1 s after a change of settings or size; the
    // clock is moved on that far, and the ruler's own width follows at once.
    DelayedPerform::ManualClock clock;
    void settle()
    {
        // 150 ms is past the layout delay. Processing events afterwards runs the work the delay
        // released.
        clock.advance(150);
        QCoreApplication::processEvents();
    }
    // The room the editor leaves left of its text.
    static int leftMargin(const EditorView &view)
    {
        // This is 0 when the ruler is hidden and equals the ruler's width when it is shown.
        return view.viewport()->geometry().left() - view.frameWidth();
    }
    static QString lines(int count)
    {
        QStringList list;
        for (int i = 1; i <= count; ++i)
            list << QStringLiteral("line %1").arg(i);
        // Lines are joined with no trailing break, so lines(9) has exactly nine lines and nine
        // numbers.
        return list.join(QLatin1Char('\n'));
    }
};
} // namespace

TEST_F(MarkerLineNumberViewTest, TheRulerComesAndGoesWithItsSetting)
{
    auto view = makeView(false);
    MarkerLineNumberView *ruler = view->lineNumberView();
    ASSERT_NE(ruler, nullptr);
    EXPECT_TRUE(ruler->isHidden());
    EXPECT_EQ(leftMargin(*view), 0);

    UserDefaults::standard().setBool(true, K::EditorShowLineGutters);
    relayout();
    EXPECT_EQ(view->lineNumberView(), ruler) << "the ruler is kept and restyled";
    EXPECT_TRUE(ruler->isVisible());
    EXPECT_GE(ruler->width(), 22);
    EXPECT_EQ(leftMargin(*view), ruler->width());
    // QRect's right() is left plus width minus 1, hence the +1 for the ruler to abut the viewport.
    EXPECT_EQ(ruler->geometry().right() + 1, view->viewport()->geometry().left());
    EXPECT_EQ(ruler->height(), view->viewport()->height());

    UserDefaults::standard().setBool(false, K::EditorShowLineGutters);
    relayout();
    EXPECT_TRUE(ruler->isHidden());
    EXPECT_EQ(leftMargin(*view), 0);
}

TEST_F(MarkerLineNumberViewTest, TheRulerWidensWhenTheTenthLineAppears)
{
    UserDefaults::standard().setBool(true, K::EditorLineGutterColorFontSameAsText);
    // Using the text font at size 30 makes one more digit widen the ruler by more than a pixel.
    UserDefaults::standard().setInteger(30, K::TextViewFontSize);
    auto view = makeView(true);
    MarkerLineNumberView *ruler = view->lineNumberView();
    view->setString(lines(9));
    settle();
    const int nine = ruler->width();
    EXPECT_EQ(leftMargin(*view), nine);

    // The caret is moved to the end first so that the typed "\nline 10" makes a tenth line and a
    // second digit.
    view->setSelectedRange({view->string().size(), 0});
    view->performUserEdit({view->string().size(), 0}, QStringLiteral("\nline 10"), false);
    settle();
    EXPECT_GT(ruler->width(), nine + 1);
    EXPECT_EQ(leftMargin(*view), ruler->width());

    // Undo goes back to nine lines, and the width must return exactly to its earlier value.
    view->undo();
    settle();
    EXPECT_EQ(ruler->width(), nine);
}

TEST_F(MarkerLineNumberViewTest, ThinGuttersAndTheEditorFontChangeTheWidth)
{
    auto thick = makeView(true);
    // The thick view was built before this setting changed and is not laid out again, so it keeps
    // its margin of 10.
    UserDefaults::standard().setBool(true, prefsThinThickLineGutters);
    auto thin = makeView(true);
    EXPECT_EQ(thick->lineNumberView()->margin(), 10.0);
    EXPECT_EQ(thin->lineNumberView()->margin(), 5.0);
    EXPECT_GE(thin->lineNumberView()->width(), 22);

    UserDefaults::standard().setBool(true, K::EditorLineGutterColorFontSameAsText);
    UserDefaults::standard().setInteger(60, K::TextViewFontSize);
    const int before = thick->lineNumberView()->width();
    relayout();
    EXPECT_GT(thick->lineNumberView()->width(), before);
    EXPECT_EQ(leftMargin(*thick), thick->lineNumberView()->width());
}

TEST_F(MarkerLineNumberViewTest, AWrappedParagraphGetsOneNumberOnItsFirstRow)
{
    auto view = makeView(true);
    // At 200 pixels, forty "word " pieces (200 characters) must wrap over several rows.
    view->resize(200, 300);
    QString words;
    for (int i = 0; i < 40; ++i)
        words += QStringLiteral("word ");
    view->setString(QStringLiteral("first\n") + words + QStringLiteral("\nlast\n"));
    settle();
    const QList<LineNumberLayout::Label> labels = view->lineNumberView()->visibleLabels();
    ASSERT_EQ(labels.size(), 4);
    EXPECT_EQ(labels.at(0).line, 0);
    EXPECT_EQ(labels.at(1).line, 1);
    EXPECT_EQ(labels.at(2).line, 2);
    EXPECT_EQ(labels.at(3).line, 3) << "the empty line after the last break";
    const qreal row = labels.at(0).row.height();
    EXPECT_GT(labels.at(2).row.top() - labels.at(1).row.top(), 2 * row) << "the paragraph wraps";
    EXPECT_EQ(view->lineNumberView()->lineNumberForLocation(labels.at(1).row.center().y()), 2);
    EXPECT_EQ(view->lineNumberView()->lineNumberForLocation(labels.at(1).row.bottom() + 1),
              std::nullopt)
        << "a wrapped row has no number of its own";
}

TEST_F(MarkerLineNumberViewTest, ScrollingNumbersOnlyTheVisibleLines)
{
    auto view = makeView(true);
    view->setString(lines(500));
    settle();
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    settle();
    const QList<LineNumberLayout::Label> labels = view->lineNumberView()->visibleLabels();
    ASSERT_FALSE(labels.isEmpty());
    // After scrolling to the bottom, the last of 500 lines (index 499) is labelled, fewer than 100
    // labels are made, and none lies wholly above the viewport.
    EXPECT_EQ(labels.last().line, 499);
    EXPECT_GT(labels.first().line, 400);
    EXPECT_LT(labels.size(), 100);
    for (const LineNumberLayout::Label &label : labels)
        EXPECT_GE(label.row.bottom(), 0);
}

TEST_F(MarkerLineNumberViewTest, MarkersAreKeptUnderTheirLine)
{
    auto view = makeView(true);
    MarkerLineNumberView *ruler = view->lineNumberView();
    ruler->setMarkers({{3, {}}, {7, {0, 6}}});
    EXPECT_TRUE(ruler->markerAtLine(3).has_value());
    EXPECT_EQ(ruler->markerAtLine(7)->imageOrigin, QPointF(0, 6));
    EXPECT_FALSE(ruler->markerAtLine(4).has_value());
    ruler->removeMarker({3, {}});
    EXPECT_FALSE(ruler->markerAtLine(3).has_value());
    ruler->setMarkers({{1, {}}});
    EXPECT_FALSE(ruler->markerAtLine(7).has_value());
    EXPECT_TRUE(ruler->markerAtLine(1).has_value());
    // Painting a marked line must not trip over anything.
    view->setString(lines(3));
    ruler->grab();
}
