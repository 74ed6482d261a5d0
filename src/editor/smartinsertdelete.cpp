/*
 * Adds or removes one blank around word-like pieces when pasting and cutting, by looking only at
 * the single character on each side of the range.
 */
#include "editor/smartinsertdelete.h"

namespace {
bool isWordLike(const QString &piece)
{
    if (piece.isEmpty() || piece.contains(QLatin1Char('\n')) ||
        piece.contains(QChar(QChar::ParagraphSeparator)) ||
        piece.contains(QChar(QChar::LineSeparator)))
        return false;
    // Only the ends are tested, so a phrase like "big dog" counts as word-like while "dog." does
    // not.
    return piece.front().isLetterOrNumber() && piece.back().isLetterOrNumber();
}

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber();
}
} // namespace

QString SmartInsertDelete::smartInsertion(const QString &text, EditRange range,
                                          const QString &pasted)
{
    if (!isWordLike(pasted))
        return pasted;
    QString result = pasted;
    // Example: pasting "cat" into "thedog" at location 3 finds 'e' before and 'd' after, giving "
    // cat ".
    if (range.location > 0 && range.location <= text.size() &&
        isWordCharacter(text.at(range.location - 1)))
        result.prepend(QLatin1Char(' '));
    if (range.end() < text.size() && range.end() >= 0 && isWordCharacter(text.at(range.end())))
        result.append(QLatin1Char(' '));
    return result;
}

EditRange SmartInsertDelete::smartDeleteRange(const QString &text, EditRange range)
{
    if (range.location < 0 || range.end() > text.size() ||
        !isWordLike(text.mid(range.location, range.length)))
        return range;
    const QChar before = range.location > 0 ? text.at(range.location - 1) : QChar();
    const QChar after = range.end() < text.size() ? text.at(range.end()) : QChar();
    // Only whole words: a piece of a word is cut as it is.
    if (isWordCharacter(before) || isWordCharacter(after))
        return range;
    // Example: cutting "big" from "a big dog" (location 2, length 3) sees blanks on both sides and
    // widens to location 1, length 4, leaving "a dog".
    if (before == QLatin1Char(' ') && (after.isNull() || after == QLatin1Char(' ') ||
                                       after.isPunct() || after == QLatin1Char('\n')))
        return {range.location - 1, range.length + 1};
    // A word at the start of the text or of a line takes the blank after it instead.
    if (after == QLatin1Char(' ') && (before.isNull() || before == QLatin1Char('\n')))
        return {range.location, range.length + 1};
    return range;
}
