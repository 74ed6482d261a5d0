/*
 * Maps a quote style row to its opening and closing marks through a fixed table of pairs.
 */
#include "editor/quotestylepairs.h"

QuoteStylePairs::Pair QuoteStylePairs::pairForStyle(qint64 row)
{
    static const char16_t *const table[count][2] = {
        {u"\u0022", u"\u0022"}, {u"\u201E", u"\u201D"},
        {u"\u201E", u"\u201C"}, {u"\u201C", u"\u201D"},
        {u"\u201D", u"\u201D"}, {u"\u201D", u"\u201C"},
        {u"\u2018", u"\u2019"}, {u"\u00AB", u"\u00BB"},
        {u"\u00BB", u"\u00AB"}, {u"\u00AB\u2005", u"\u2005\u00BB"},
        {u"\u300C", u"\u300D"},
    };
    // Any row outside 0 to count-1 falls back to row 0 rather than reading past the table.
    if (row < 0 || row >= count)
        row = 0;
    return {QString::fromUtf16(table[row][0]), QString::fromUtf16(table[row][1])};
}
