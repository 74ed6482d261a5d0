/*
 * Checks the lenient number readers: integerValue and intValue take the leading number of each
 * text, or 0 when there is none, and doubleValue reads a decimal point and exponent whatever the
 * user's locale.
 */
#include "platform/textnumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(TextNumbers, LeadingNumbersAsLenientReadersTakeThem)
{
    struct Row
    {
        const char *text;
        qint64 integer;
        int int32;
    };
    // Out-of-range numbers clamp and do not wrap: "3000000000" fits qint64 but intValue gives
    // INT_MAX, and twenty nines saturate even qint64 at its maximum.
    const Row rows[] = {
        {"42", 42, 42},
        {"  -7 apples", -7, -7},
        {"+3", 3, 3},
        {" - ", 0, 0},
        {"", 0, 0},
        {"abc12", 0, 0},
        {"12abc", 12, 12},
        {"3000000000", 3000000000LL, std::numeric_limits<int>::max()},
        {"-3000000000", -3000000000LL, std::numeric_limits<int>::min()},
        {"99999999999999999999", std::numeric_limits<qint64>::max(),
         std::numeric_limits<int>::max()},
        {"-99999999999999999999", std::numeric_limits<qint64>::min(),
         std::numeric_limits<int>::min()},
        {"\u0661\u0662", 0, 0}, // only ASCII digits count
    };
    for (const Row &row : rows) {
        const QString text = QString::fromUtf8(row.text);
        EXPECT_EQ(TextNumbers::integerValue(text), row.integer) << row.text;
        EXPECT_EQ(TextNumbers::intValue(text), row.int32) << row.text;
    }
}

TEST(TextNumbers, DoublesIgnoreTheUserLocale)
{
    EXPECT_DOUBLE_EQ(TextNumbers::doubleValue(" 1.5em"), 1.5);
    EXPECT_DOUBLE_EQ(TextNumbers::doubleValue("-2e3"), -2000.0);
    // The comma is not taken as a decimal point, so reading stops there and gives 1.0.
    EXPECT_DOUBLE_EQ(TextNumbers::doubleValue("1,5"), 1.0);
    EXPECT_DOUBLE_EQ(TextNumbers::doubleValue("x"), 0.0);
    EXPECT_TRUE(std::isinf(TextNumbers::doubleValue("1e999")));
}
