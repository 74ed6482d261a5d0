#pragma once

#include <QMetaType>
#include <QVariant>

// Sits between a floating-point setting and a control that shows whole numbers
// (a QSpinBox): the control sees the whole-number part, and what the user sets
// goes back to the setting as a double. An invalid QVariant (no value) passes
// through unchanged in both directions.
class Float2IntegerTransformer
{
public:
    // The type transformedValue() gives.
    static QMetaType transformedValueClass() { return QMetaType::fromType<qlonglong>(); }
    static bool allowsReverseTransformation() { return true; }

    // The value's integer part, cut towards zero (2.9 → 2, -2.9 → -2), as qlonglong.
    static QVariant transformedValue(const QVariant &value);
    // The value as a double.
    static QVariant reverseTransformedValue(const QVariant &value);
};
