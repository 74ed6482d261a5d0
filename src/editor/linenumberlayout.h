#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QtGlobal>

#include <functional>
#include <optional>

// The geometry of the line-number ruler, apart from any widget: which numbers show
// for the visible part of the text, where each one and each marker is drawn, and how
// wide the ruler must be. All lengths are in the ruler's coordinates.
class LineNumberLayout
{
public:
    // The margin left and right of the numbers.
    static constexpr qreal thinMargin = 5.0;
    static constexpr qreal thickMargin = 10.0;
    static constexpr qreal minimumThickness = 22.0;
    static constexpr qreal markerHeight = 13.0;

    struct Label
    {
        qsizetype line = 0; // 0-based; shown as line + 1
        QRectF row;         // the line's first display row
        bool operator==(const Label &other) const = default;
    };

    static qreal marginForThinGutters(bool thin) { return thin ? thinMargin : thickMargin; }

    // How many digits the largest number of `lineCount` lines has (1 for none).
    static int digitCount(qsizetype lineCount);
    // The width a ruler needs whose widest number measures `digitsWidth`.
    static qreal requiredThickness(qreal digitsWidth, qreal margin);

    // The numbered lines of the visible characters [visibleStart, visibleEnd), each at
    // its first display row. `rowOf` gives the display row of a character, or nothing
    // when the text has no layout there. The range is lengthened by one so that the
    // empty line after a final line break is numbered; a line that starts above the
    // range (a wrapped paragraph whose first row has scrolled away) gets no number,
    // and neither does a line whose first row it shares with the line before.
    static QList<Label>
    labelsForVisibleRange(const QList<qsizetype> &lineStarts, qsizetype visibleStart,
                          qsizetype visibleEnd,
                          const std::function<std::optional<QRectF>(qsizetype)> &rowOf);

    // The number flush right, centred on its row.
    static QRectF numberRect(const QRectF &row, qreal rulerWidth, const QSizeF &numberSize,
                             qreal margin);
    // The top-left of a marker's image: flush right, centred on the row.
    static QPointF markerPosition(const QRectF &row, qreal rulerWidth, const QSizeF &imageSize,
                                  qreal imageOriginY);
};
