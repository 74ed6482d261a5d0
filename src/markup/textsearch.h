#pragma once

#include <QStringView>

#include <algorithm>

// Searches for one or two given characters that stay fast where a general search
// does not: a pair ("\n\n", "%%", "::") is tested eight places at a time, so it costs
// the same whether its characters are rare or stand everywhere (a substring search
// of two characters walks a long note several times more slowly); a single
// character is looked for among the next few places before the library's search,
// which is fast over long stretches but costs more to set up than a short line holds.
namespace TextSearch {

// The first position at or after `from` where `first` is followed by `second`, or -1.
qsizetype findPair(QStringView text, char16_t first, char16_t second, qsizetype from = 0);

inline bool containsPair(QStringView text, char16_t first, char16_t second)
{
    return findPair(text, first, second) >= 0;
}

// How often `unit` stands in the text (eight places at a time).
qsizetype count(QStringView text, char16_t unit);

// The first `unit` at or after `from` (not negative), or -1.
inline qsizetype find(QStringView text, char16_t unit, qsizetype from = 0)
{
    const qsizetype near = std::min(text.size(), from + 16);
    for (qsizetype i = from; i < near; ++i) {
        if (text[i] == unit)
            return i;
    }
    return near >= text.size() ? -1 : text.indexOf(QChar(unit), near);
}

} // namespace TextSearch
