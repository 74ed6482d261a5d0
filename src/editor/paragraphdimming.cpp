/*
 * Splits the text into three consecutive ranges covering all of it: before the caret's line, the
 * line itself, and after it.
 */
#include "editor/paragraphdimming.h"

#include <algorithm>

ParagraphDimming::Ranges ParagraphDimming::rangesForCaret(const QString &text, qsizetype caret,
                                                          bool afterLineBreak)
{
    const qsizetype size = text.size();
    caret = std::clamp<qsizetype>(caret, 0, size);
    qsizetype start = -1;
    // With afterLineBreak, a caret just before a line feed counts as on the next line: in
    // "ab\ncd", caret 2 gives full {2, 0}, and without it {0, 2}.
    if (afterLineBreak) {
        if (caret >= size)
            start = caret;
        else
            start = caret >= 0 ? text.lastIndexOf(QLatin1Char('\n'), caret) : -1;
    } else if (caret > 0) {
        start = text.lastIndexOf(QLatin1Char('\n'), caret - 1);
    }
    qsizetype end = text.indexOf(QLatin1Char('\n'), caret);
    if (end < 0)
        end = size;
    const qsizetype fullStart = start < 0 ? 0 : std::min(start, size);
    Ranges ranges;
    ranges.dimmedBefore = {0, fullStart};
    ranges.full = {fullStart, std::max<qsizetype>(0, end - fullStart)};
    ranges.dimmedAfter = {end, size - end};
    return ranges;
}
