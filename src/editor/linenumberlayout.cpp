/*
 * Geometry for the line-number ruler: it counts digits to size the ruler, picks which line starts
 * in the visible character range get a number through a row lookup the caller passes in, and
 * places numbers and markers against a row rectangle.
 */
#include "editor/linenumberlayout.h"

#include "editor/lineindex.h"

#include <cmath>

int LineNumberLayout::digitCount(qsizetype lineCount)
{
    int digits = 1;
    // 0 to 9 give 1 digit, 10 to 99 give 2, and 1234 gives 4.
    for (qsizetype rest = lineCount; rest >= 10; rest /= 10)
        ++digits;
    return digits;
}

qreal LineNumberLayout::requiredThickness(qreal digitsWidth, qreal margin)
{
    // Rounded up to a whole width: digits 14.3 wide with margin 5 need 24.3, giving 25; narrower
    // digits still get 22.
    return std::ceil(std::max(minimumThickness, digitsWidth + 2 * margin));
}

QList<LineNumberLayout::Label> LineNumberLayout::labelsForVisibleRange(
    const QList<qsizetype> &lineStarts, qsizetype visibleStart, qsizetype visibleEnd,
    const std::function<std::optional<QRectF>(qsizetype)> &rowOf)
{
    QList<Label> labels;
    if (lineStarts.isEmpty())
        return labels;
    const qsizetype end = std::max(visibleStart, visibleEnd) + 1;
    std::optional<qreal> lastRowTop;
    for (qsizetype line = LineIndex::lineNumberForCharacterIndex(lineStarts, visibleStart);
         line < lineStarts.size(); ++line) {
        const qsizetype start = lineStarts.at(line);
        if (start >= end)
            break;
        if (start < visibleStart)
            continue;
        const std::optional<QRectF> row = rowOf(start);
        if (!row)
            continue;
        // The same top as the last label means both lines share a row; the + 1 on both sides keeps
        // qFuzzyCompare working for a top of 0.
        if (lastRowTop && qFuzzyCompare(*lastRowTop + 1, row->top() + 1))
            continue;
        lastRowTop = row->top();
        labels.append({line, *row});
    }
    return labels;
}

QRectF LineNumberLayout::numberRect(const QRectF &row, qreal rulerWidth, const QSizeF &numberSize,
                                    qreal margin)
{
    return QRectF(rulerWidth - numberSize.width() - margin,
                  row.top() + (row.height() - numberSize.height()) / 2, rulerWidth - 2 * margin,
                  row.height());
}

QPointF LineNumberLayout::markerPosition(const QRectF &row, qreal rulerWidth,
                                         const QSizeF &imageSize, qreal imageOriginY)
{
    return QPointF(rulerWidth - imageSize.width() - 1.0,
                   row.top() + row.height() / 2 - imageOriginY);
}
