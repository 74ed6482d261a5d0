/*
 * Checks how a stored number is shown as a whole number: the fraction is cut towards zero, values
 * out of range clamp to the 64-bit limits, NaN shows as 0, and a stored integer keeps every digit.
 * Going the other way, a value set by the control is stored back as a double, and a missing value
 * passes through unchanged in both directions.
 */
#include "shared/float2integertransformer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(Float2IntegerTransformer, ShowsTheWholePartCutTowardsZero)
{
    struct Case
    {
        QVariant stored;
        qlonglong shown;
    };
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
        const QVariant shown = Float2IntegerTransformer::transformedValue(c.stored);
        // Every shown value has the declared meta type, whatever type was stored.
        EXPECT_EQ(shown.metaType(), Float2IntegerTransformer::transformedValueClass())
            << c.stored.toString().toStdString();
        EXPECT_EQ(shown.toLongLong(), c.shown) << c.stored.toString().toStdString();
    }
}

TEST(Float2IntegerTransformer, StoresWhatTheControlSetsAsADouble)
{
    EXPECT_TRUE(Float2IntegerTransformer::allowsReverseTransformation());
    const QVariant stored = Float2IntegerTransformer::reverseTransformedValue(5);
    EXPECT_EQ(stored.typeId(), QMetaType::Double);
    EXPECT_EQ(stored.toDouble(), 5.0);
}

TEST(Float2IntegerTransformer, NoValuePassesThroughBothWays)
{
    EXPECT_FALSE(Float2IntegerTransformer::transformedValue(QVariant()).isValid());
    EXPECT_FALSE(Float2IntegerTransformer::reverseTransformedValue(QVariant()).isValid());
    // A null variant that is typed as double still counts as no value and is not shown as 0.
    EXPECT_FALSE(Float2IntegerTransformer::transformedValue(QVariant(QMetaType::fromType<double>()))
                     .isValid());
}
