/*
 * Chooses what a typed straight quotation mark or hyphen becomes from the character just before
 * the edit range: a curly opening or closing mark, or an em dash that replaces the earlier hyphen.
 * It returns the edit rather than applying it.
 */
#include "editor/textsubstitutions.h"

namespace {
bool opensQuote(QChar before)
{
    if (before.isNull() || before.isSpace())
        return true;
    switch (before.unicode()) {
    case '(':
    case '[':
    case '{':
    case '<':
    case 0x2018: // ‘
    case 0x201C: // “
    case 0x2014: // —
    case 0x2013: // –
        return true;
    default:
        return false;
    }
}
} // namespace

TextSubstitutions::Edit TextSubstitutions::substitute(const QString &text, EditRange range,
                                                      const QString &typed, bool smartQuotes,
                                                      bool smartDashes)
{
    Edit edit{range, typed};
    const QChar before =
        range.location > 0 && range.location <= text.size() ? text.at(range.location - 1) : QChar();
    if (smartQuotes && (typed == QStringLiteral("\"") || typed == QStringLiteral("'"))) {
        const bool opening = opensQuote(before);
        if (typed == QStringLiteral("\""))
            edit.text = QString(QChar(opening ? 0x201C : 0x201D));
        else
            edit.text = QString(QChar(opening ? 0x2018 : 0x2019));
    } else if (smartDashes && typed == QStringLiteral("-") && range.length == 0 &&
               before == QLatin1Char('-')) {
        // Typing "-" at 2 in "a-" gives the range {1, 1}, so the dash replaces the first hyphen.
        edit.range = {range.location - 1, 1};
        edit.text = QString(QChar(0x2014));
    }
    return edit;
}
