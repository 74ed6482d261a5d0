/*
 * Finds where one UTF-16 unit is directly followed by another, and counts how often a unit occurs.
 * Where SSE2 is available, both test eight positions per step, and a plain loop then finishes
 * whatever the vector loop left.
 */
#include "markup/textsearch.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

qsizetype TextSearch::findPair(QStringView text, char16_t first, char16_t second, qsizetype from)
{
    const char16_t *data = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = std::max<qsizetype>(from, 0);
#ifdef __SSE2__
    const __m128i wantFirst = _mm_set1_epi16(short(first));
    const __m128i wantSecond = _mm_set1_epi16(short(second));
    // The second load reads units i+1 to i+8, so i+8 must be below n: with n = 9, i = 0 loads
    // units 0–7 and 1–8.
    for (; i + 9 <= n; i += 8) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + 1));
        const int mask = _mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi16(here, wantFirst), _mm_cmpeq_epi16(next, wantSecond)));
        if (mask != 0)
            return i + __builtin_ctz(unsigned(mask)) / 2;
    }
#endif
    for (; i + 1 < n; ++i) {
        if (data[i] == first && data[i + 1] == second)
            return i;
    }
    return -1;
}

qsizetype TextSearch::count(QStringView text, char16_t unit)
{
    const char16_t *data = text.utf16();
    const qsizetype n = text.size();
    qsizetype found = 0;
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi16(short(unit));
    for (; i + 8 <= n; i += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        // Halved because each equal lane sets two bits.
        found +=
            __builtin_popcount(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(chunk, wanted)))) / 2;
    }
#endif
    for (; i < n; ++i)
        found += data[i] == unit ? 1 : 0;
    return found;
}
