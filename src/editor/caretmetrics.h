#pragma once

#include <QString>
#include <QtGlobal>

// The caret's size and lift and the text insets, from the editor settings, in
// settings points.
class CaretMetrics
{
public:
    qreal width = 1;
    qreal height = 1;
    // How far the caret is drawn above its line's top.
    qreal heightOffset = 0;

    // TextPref_CursorWidth 1 to 4 give 2 to 8 points, anything else 1.
    // TextPref_CursorHeight 1 and 2 make the caret (font size + 2) times 1.2 or 1.5,
    // lifted 2 or 4 points when TextPref_CursorAddOffset is on; anything else
    // leaves it font size + 2, not lifted.
    static CaretMetrics forSettings(qint64 widthChoice, qint64 heightChoice, bool addOffset,
                                    qint64 fontSize);

    // An inset setting: " - " (no inset) and anything without a leading number give
    // 0, otherwise the number.
    static qreal insetForSetting(const QString &value);
};
