/*
 * Works from the ordered spans alone to give the length of the text before, the inverse rewrite
 * (each span's two ranges swapped, with the given text as the result) and where a position moves.
 */
#include "editor/textrewrite.h"

#include <algorithm>

qsizetype TextRewrite::sourceSize() const
{
    qsizetype size = result.size();
    // Each delta is how much a span grew, so taking every delta off the result's length leaves the
    // source's length.
    for (const Span &span : spans)
        size -= span.delta();
    return size;
}

TextRewrite TextRewrite::inverted(const QString &before) const
{
    TextRewrite inverse;
    inverse.result = before;
    inverse.spans.reserve(spans.size());
    for (const Span &span : spans)
        inverse.spans.append({span.resultFrom, span.resultTo, span.from, span.to});
    return inverse;
}

qsizetype TextRewrite::map(qsizetype position) const
{
    // The last span that starts before the position, if any.
    const auto after =
        std::upper_bound(spans.cbegin(), spans.cend(), position,
                         [](qsizetype at, const Span &span) { return at <= span.from; });
    if (after == spans.cbegin())
        return position;
    const Span &span = *(after - 1);
    if (position < span.to)
        return span.resultTo;
    // Past the span, the distance from its end carries over: if 2..5 became 2..3, then 7 maps to
    // 5.
    return position - span.to + span.resultTo;
}
