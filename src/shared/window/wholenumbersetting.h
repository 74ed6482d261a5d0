#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

class QSpinBox;
class UserDefaults;

// Sits between a floating-point setting and a control that shows whole numbers
// (a QSpinBox): the control sees the whole-number part, and what the user sets
// goes back to the setting as a double. An invalid QVariant (no value) passes
// through unchanged in both directions.
class WholeNumberSetting
{
public:
    // The type transformedValue() gives.
    static QMetaType transformedValueClass() { return QMetaType::fromType<qlonglong>(); }
    static bool allowsReverseTransformation() { return true; }

    // The value's integer part, cut towards zero (2.9 → 2, -2.9 → -2), as qlonglong.
    static QVariant transformedValue(const QVariant &value);
    // The value as a double.
    static QVariant reverseTransformedValue(const QVariant &value);

    // Binds a spin box to a floating-point setting through this transform, both
    // ways, for as long as the box lives: the box shows the setting's whole part
    // (held inside its range) and follows later changes of it; what the user sets
    // is stored as a double. An absent setting leaves the box as it is.
    static void bindSpinBox(QSpinBox *box, const QString &key, UserDefaults &defaults);
};
