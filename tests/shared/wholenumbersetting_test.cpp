/*
 * Checks WholeNumberSetting in two roles. As a value transformer, it turns a stored number into a
 * whole number for display and a control's number back into a double. As a binder, it ties a
 * QSpinBox to a defaults key in both directions.
 */
#include "shared/window/wholenumbersetting.h"

#include "platform/userdefaults.h"

#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(WholeNumberSetting, ShowsTheWholePartCutTowardsZero)
{
    struct Case
    {
        QVariant stored;
        qlonglong shown;
    };
    // Fractions are cut towards zero (-2.9 gives -2, -0.5 gives 0), strings are parsed, values
    // past the 64-bit range clamp to its ends, and NaN gives 0.
    const Case cases[] = {
        {7.0, 7},
        {7.99, 7},
        {2.9, 2},
        {-2.9, -2},
        {-0.5, 0},
        {QVariant(int(12)), 12},
        {QVariant(qlonglong(9007199254740993LL)), 9007199254740993LL}, // beyond a double's digits
        {QVariant(QStringLiteral("3.7")), 3},
        {1e300, std::numeric_limits<qlonglong>::max()},
        {-1e300, std::numeric_limits<qlonglong>::min()},
        {std::nan(""), 0},
    };
    for (const Case &c : cases) {
        const QVariant shown = WholeNumberSetting::transformedValue(c.stored);
        // Whatever type goes in, the result has the type transformedValueClass() names.
        EXPECT_EQ(shown.metaType(), WholeNumberSetting::transformedValueClass())
            << c.stored.toString().toStdString();
        EXPECT_EQ(shown.toLongLong(), c.shown) << c.stored.toString().toStdString();
    }
}

TEST(WholeNumberSetting, StoresWhatTheControlSetsAsADouble)
{
    EXPECT_TRUE(WholeNumberSetting::allowsReverseTransformation());
    const QVariant stored = WholeNumberSetting::reverseTransformedValue(5);
    EXPECT_EQ(stored.typeId(), QMetaType::Double);
    EXPECT_EQ(stored.toDouble(), 5.0);
}

TEST(WholeNumberSetting, NoValuePassesThroughBothWays)
{
    EXPECT_FALSE(WholeNumberSetting::transformedValue(QVariant()).isValid());
    EXPECT_FALSE(WholeNumberSetting::reverseTransformedValue(QVariant()).isValid());
    // A QVariant typed as double but holding no value also counts as no value.
    EXPECT_FALSE(
        WholeNumberSetting::transformedValue(QVariant(QMetaType::fromType<double>())).isValid());
}

TEST(WholeNumberSetting, BindsASpinBoxToADoubleSetting)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("defaults.json"));
    const QString key = QStringLiteral("FULLSCREEN_Textview_Width");

    QSpinBox untouched;
    untouched.setValue(3);
    WholeNumberSetting::bindSpinBox(&untouched, key, defaults);
    EXPECT_EQ(untouched.value(), 3); // absent setting
    EXPECT_FALSE(defaults.contains(key));

    // Registered defaults are fall-backs outside the persistent domain, so 7.99 is shown as 7
    // without anything being stored.
    defaults.registerDefaults({{key, 7.99}});
    QSpinBox box;
    box.setRange(0, 1000);
    WholeNumberSetting::bindSpinBox(&box, key, defaults);
    EXPECT_EQ(box.value(), 7);
    EXPECT_FALSE(defaults.persistentDomain().contains(key)); // showing wrote nothing

    box.setValue(5);
    // Changing the box writes back through the reverse transform, hence a double.
    EXPECT_EQ(defaults.object(key).typeId(), QMetaType::Double);
    EXPECT_EQ(defaults.doubleForKey(key), 5.0);

    defaults.setDouble(-2.9, key);
    // -2.9 becomes -2 and the box then clamps it to its minimum of 0. Likewise 640.5 shows as 640,
    // while the stored value keeps its fraction.
    EXPECT_EQ(box.value(), 0); // held inside the box's range
    defaults.setDouble(640.5, key);
    EXPECT_EQ(box.value(), 640);
    EXPECT_EQ(defaults.doubleForKey(key), 640.5);
}
