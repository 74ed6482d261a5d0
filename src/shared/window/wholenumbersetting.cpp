#include "shared/window/wholenumbersetting.h"

#include "platform/userdefaults.h"

#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <limits>

QVariant WholeNumberSetting::transformedValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    // A whole number given as such keeps every digit; a double is cut towards
    // zero and held inside the integer range (NaN shows as 0).
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Bool:
        return QVariant(value.toLongLong());
    default:
        break;
    }
    const double number = value.toDouble();
    if (std::isnan(number))
        return QVariant(qlonglong(0));
    constexpr double limit = 9223372036854775807.0; // 2^63
    if (number >= limit)
        return QVariant(std::numeric_limits<qlonglong>::max());
    if (number <= -limit)
        return QVariant(std::numeric_limits<qlonglong>::min());
    return QVariant(qlonglong(std::trunc(number)));
}

QVariant WholeNumberSetting::reverseTransformedValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    return QVariant(value.toDouble());
}

void WholeNumberSetting::bindSpinBox(QSpinBox *box, const QString &key, UserDefaults &defaults)
{
    const auto show = [box, key, &defaults] {
        const QVariant shown = transformedValue(defaults.object(key));
        if (!shown.isValid())
            return;
        const qlonglong value =
            std::clamp<qlonglong>(shown.toLongLong(), box->minimum(), box->maximum());
        // Showing the setting is not the user setting it: no write back.
        const QSignalBlocker blocker(box);
        box->setValue(int(value));
    };
    show();
    defaults.observe(box, key, show);
    QObject::connect(box, &QSpinBox::valueChanged, box, [key, &defaults](int value) {
        defaults.setObject(reverseTransformedValue(value), key);
    });
}
