#pragma once

#include "platform/regex.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Counting operations on texts for the statistics, and the number test the typing
// automation uses. Every operation works on its arguments only; the "receiver" of
// each is its first parameter.
//
// Character classes (Unicode, by code point):
//   white space and newline: Zs, Zl, Zp, U+0009 to U+000D, U+0085;
//   white space: Zs and U+0009;
//   newline: U+000A to U+000D, U+0085, U+2028, U+2029;
//   alphanumeric: letters, marks and numbers (L, M, N).
// Lengths and indices are UTF-16 code units.
class TextTokens
{
public:
    static bool isWhiteSpaceAndNewline(char32_t c);
    static bool isWhiteSpace(char32_t c);
    static bool isNewline(char32_t c);
    static bool isAlphanumeric(char32_t c);

    // The text without white space and newlines at both ends.
    static QString trimmedOfWhiteSpaceAndNewlines(const QString &text);

    // The words of a text: the text split at every white-space-and-newline
    // character, each piece trimmed at both ends of non-alphanumeric characters,
    // empty pieces dropped.
    static QStringList wordTokens(const QString &text);

    // The number written out in words by the locale's spell-out rules (English ones
    // for the root locale), without soft hyphens, when the decimal number format of
    // the locale reads the whole text as a number (its grouping and decimal
    // separators, a minus sign, an exponent); a null string otherwise. Without a
    // locale name the user's current number locale is used.
    static QString spelledOutNumber(const QString &text);
    static QString spelledOutNumber(const QString &text, const QString &localeName);

    // The ICU name of the user's number locale: LC_ALL, LC_NUMERIC or LANG (the
    // first that is set), without encoding and modifier; "root" for the C and POSIX
    // locales and when none is set.
    static QString currentNumberLocale();
    // Test seam: replaces what the environment says;
    // std::nullopt goes back to the environment.
    static void overrideNumberLocaleForTesting(std::optional<QString> localeName);

    // The text with the points removed from every match of the case-insensitive
    // pattern; a match ending in ".." keeps one point. An invalid pattern leaves
    // the text as it is.
    static QString cleanSringFromDotsWithRegex(const QString &pattern, const QString &onText);
    // Abbreviations such as "e.g." and "U.S.A." without their points.
    static QString cleanDotsInAlpha(const QString &text);
    // Points between two digits removed (matches do not overlap: "1.2.3" → "12.3").
    static QString cleanDotsInNumbers(const QString &text);
    // Sentence marks that close a quotation removed together with the quotation
    // character, so that a quoted sentence does not end the one around it.
    static QString cleanInclusiveSentencesInText(const QString &text);

    // The sentences of the text: pieces between the marks ".:!?" after the three
    // cleanings, counting only those with more than white space.
    static qint64 sentencesCount(const QString &text);
};
