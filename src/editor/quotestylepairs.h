#pragma once

#include <QString>

// The pairs of quotation marks auto-pairing types, by TypographyUseQuoteStyle.
class QuoteStylePairs
{
public:
    struct Pair
    {
        QString openTag;
        QString closeTag;
    };
    static constexpr int count = 11;
    // Rows 0 to 10; any other value, negative included, gives row 0 (straight quotes).
    static Pair pairForStyle(qint64 row);
};
