#include "editor/linenumberlayout.h"

#include "editor/lineindex.h"

#include <QHash>

#include <gtest/gtest.h>

namespace {
using Label = LineNumberLayout::Label;

// A text laid out in rows of 20 pixels; `rowOfStart` tells which row each
// character's row begins at (a wrapped paragraph spans several rows).
struct FakeLayout
{
    QHash<qsizetype, int> rowOfCharacter;
    qreal scroll = 0;

    std::optional<QRectF> operator()(qsizetype c) const
    {
        const auto found = rowOfCharacter.constFind(c);
        if (found == rowOfCharacter.cend())
            return std::nullopt;
        return QRectF(0, *found * 20.0 - scroll, 40, 20);
    }
};
} // namespace

TEST(LineNumberLayoutTest, DigitsAndWidth)
{
    const struct
    {
        qsizetype lines;
        int digits;
    } digitCases[] = {{0, 1}, {1, 1}, {9, 1}, {10, 2}, {99, 2}, {100, 3}, {12345, 5}};
    for (const auto &c : digitCases)
        EXPECT_EQ(LineNumberLayout::digitCount(c.lines), c.digits) << c.lines;

    const struct
    {
        qreal digitsWidth;
        bool thin;
        qreal thickness;
    } widthCases[] = {
        {7.0, false, 27.0}, // 7 + 2 * 10
        {7.0, true, 22.0},  // 7 + 2 * 5 is below the minimum
        {14.2, true, 25.0}, // rounded up to a whole point
        {0.0, false, 22.0}, {21.5, false, 42.0},
    };
    for (const auto &c : widthCases)
        EXPECT_EQ(LineNumberLayout::requiredThickness(
                      c.digitsWidth, LineNumberLayout::marginForThinGutters(c.thin)),
                  c.thickness)
            << c.digitsWidth << (c.thin ? " thin" : " thick");
}

TEST(LineNumberLayoutTest, EachLineIsNumberedOnItsFirstRowOnly)
{
    // "aaaa\nbbbbbbbb\nc": line 1 wraps over rows 1-2 (its second row starts at 9).
    const QString text = QStringLiteral("aaaa\nbbbbbbbb\nc");
    LineIndex index;
    const QList<qsizetype> starts = index.lineIndices(text);
    FakeLayout layout;
    layout.rowOfCharacter = {{0, 0}, {5, 1}, {9, 2}, {14, 3}};

    EXPECT_EQ(LineNumberLayout::labelsForVisibleRange(starts, 0, 15, std::cref(layout)),
              (QList<Label>{{0, {0, 0, 40, 20}}, {1, {0, 20, 40, 20}}, {2, {0, 60, 40, 20}}}));

    // Scrolled so that the wrapped line's second row is on top: its number has gone.
    layout.scroll = 40;
    EXPECT_EQ(LineNumberLayout::labelsForVisibleRange(starts, 9, 15, std::cref(layout)),
              (QList<Label>{{2, {0, 20, 40, 20}}}));
}

TEST(LineNumberLayoutTest, TheEmptyLastLineAndAnEmptyTextAreNumbered)
{
    FakeLayout layout;
    layout.rowOfCharacter = {{0, 0}};
    EXPECT_EQ(LineNumberLayout::labelsForVisibleRange({0}, 0, 0, std::cref(layout)),
              (QList<Label>{{0, {0, 0, 40, 20}}}));

    // "ab\n": the line after the break starts at 3, just past the visible characters.
    layout.rowOfCharacter = {{0, 0}, {3, 1}};
    const QList<Label> labels =
        LineNumberLayout::labelsForVisibleRange({0, 3}, 0, 3, std::cref(layout));
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels.at(1).line, 1);
}

TEST(LineNumberLayoutTest, OnlyTheVisibleLinesAreAsked)
{
    QList<qsizetype> starts;
    FakeLayout layout;
    for (int line = 0; line < 1000; ++line) {
        starts << line * 2;
        layout.rowOfCharacter.insert(line * 2, line);
    }
    int asked = 0;
    const auto counting = [&](qsizetype c) {
        ++asked;
        return layout(c);
    };
    const QList<Label> labels = LineNumberLayout::labelsForVisibleRange(starts, 600, 620, counting);
    ASSERT_EQ(labels.size(), 11);
    EXPECT_EQ(labels.first().line, 300);
    EXPECT_EQ(labels.last().line, 310);
    EXPECT_EQ(asked, 11);
}

TEST(LineNumberLayoutTest, ALineSharingItsRowWithTheLineBeforeHasNoNumber)
{
    // A break the text layout does not honour (U+0085) leaves the next line on the
    // same row; one number there, not two on top of each other.
    FakeLayout layout;
    layout.rowOfCharacter = {{0, 0}, {2, 0}, {4, 1}};
    const QList<Label> labels =
        LineNumberLayout::labelsForVisibleRange({0, 2, 4}, 0, 5, std::cref(layout));
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels.at(0).line, 0);
    EXPECT_EQ(labels.at(1).line, 2);
}

TEST(LineNumberLayoutTest, NumbersAndMarkersSitFlushRightCentredOnTheirRow)
{
    const QRectF row(0, 100, 30, 24);
    EXPECT_EQ(LineNumberLayout::numberRect(row, 30, QSizeF(7, 14), 10), QRectF(13, 105, 10, 24));
    EXPECT_EQ(LineNumberLayout::markerPosition(row, 30, QSizeF(30, 13), 6.5), QPointF(-1, 105.5));
}
