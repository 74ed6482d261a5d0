/*
 * Turns the numeric caret and inset settings into point sizes, with a 1-point, unlifted caret and
 * a zero inset for unknown choices.
 */
#include "editor/caretmetrics.h"

#include "platform/userdefaults.h"

CaretMetrics CaretMetrics::forSettings(qint64 widthChoice, qint64 heightChoice, bool addOffset,
                                       qint64 fontSize)
{
    CaretMetrics metrics;
    // Example: choice 3 gives 6 points; 0 or 5 give 1.
    metrics.width = (widthChoice >= 1 && widthChoice <= 4) ? qreal(widthChoice * 2) : 1.0;
    // Example: font size 12 with height choice 1 gives 14 × 1.2 = 16.8.
    const qreal base = qreal(fontSize + 2);
    if (heightChoice == 2) {
        metrics.height = base * 1.5;
        metrics.heightOffset = 4;
    } else if (heightChoice == 1) {
        metrics.height = base * 1.2;
        metrics.heightOffset = 2;
    } else {
        metrics.height = base;
        metrics.heightOffset = 0;
    }
    if (!addOffset)
        metrics.heightOffset = 0;
    return metrics;
}

qreal CaretMetrics::insetForSetting(const QString &value)
{
    // The "-" check comes before parsing, and negative numbers are clamped to 0.
    if (value.trimmed() == QStringLiteral("-"))
        return 0;
    return qMax<qreal>(0, UserDefaults::doubleFromValue(value));
}
