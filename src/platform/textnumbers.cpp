#include "platform/textnumbers.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>

namespace {
qsizetype skipSpace(const QString &s, qsizetype i)
{
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    return i;
}

// The leading integer of a text: white space, one optional sign, ASCII digits.
// No digits give 0; too many clamp.
qint64 leadingIntegerOf(const QString &s)
{
    qsizetype i = skipSpace(s, 0);
    bool negative = false;
    if (i < s.size() && (s.at(i) == QLatin1Char('-') || s.at(i) == QLatin1Char('+'))) {
        negative = s.at(i) == QLatin1Char('-');
        ++i;
    }
    constexpr quint64 limit = quint64(std::numeric_limits<qint64>::max());
    quint64 magnitude = 0;
    bool overflow = false;
    for (; i < s.size() && s.at(i) >= QLatin1Char('0') && s.at(i) <= QLatin1Char('9'); ++i) {
        const quint64 digit = quint64(s.at(i).unicode() - '0');
        if (magnitude > (limit + 1 - digit) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + digit;
    }
    if (negative) {
        if (overflow || magnitude > limit)
            return std::numeric_limits<qint64>::min();
        return -qint64(magnitude);
    }
    if (overflow || magnitude > limit)
        return std::numeric_limits<qint64>::max();
    return qint64(magnitude);
}

// The leading decimal number of a text (white space, sign, digits, point, exponent,
// or inf/nan), read in the C locale whatever the user's locale is. None gives 0.
double leadingDoubleOf(const QString &s)
{
    const QByteArray bytes = s.mid(skipSpace(s, 0)).toUtf8();
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    bool negative = false;
    if (begin != end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    double value = 0;
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond the range of a double: a negative exponent or no digit before the
        // point makes it tiny (zero), anything else huge (infinity), as strtod does.
        const std::string_view number(begin, size_t(result.ptr - begin));
        const size_t e = number.find_first_of("eE");
        const std::string_view whole = number.substr(0, std::min(e, number.find('.')));
        const bool tiny =
            (e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-') ||
            whole.find_first_not_of('0') == std::string_view::npos;
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (result.ec != std::errc()) {
        return 0;
    }
    return negative ? -value : value;
}
} // namespace

qint64 TextNumbers::integerValue(const QString &text)
{
    return leadingIntegerOf(text);
}

int TextNumbers::intValue(const QString &text)
{
    return int(std::clamp<qint64>(leadingIntegerOf(text), std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

double TextNumbers::doubleValue(const QString &text)
{
    return leadingDoubleOf(text);
}
