/*
 * Classifies a text's line ends and converts between line feeds and one chosen style; a CR LF
 * counts as one end, not as a CR and an LF.
 */
#include "editor/lineendings.h"

#include "shared/linefeeds.h"

LineEndings::Style LineEndings::detect(const QString &text)
{
    qsizetype crlf = 0, cr = 0, lf = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
                ++crlf;
                ++i;
            } else {
                ++cr;
            }
        } else if (c == QLatin1Char('\n')) {
            ++lf;
        }
    }
    // More than one kind seen gives Mixed: "a\r\nb\nc" has one CR LF and one LF. A text with no
    // line end at all reads as LF.
    const int kinds = (crlf > 0) + (cr > 0) + (lf > 0);
    if (kinds > 1)
        return Style::Mixed;
    if (crlf > 0)
        return Style::CRLF;
    if (cr > 0)
        return Style::CR;
    return Style::LF;
}

QString LineEndings::toLineFeeds(const QString &text)
{
    return LineFeeds::normalised(text);
}

QString LineEndings::fromLineFeeds(const QString &text, Style style)
{
    switch (style) {
    case Style::CRLF: {
        QString result = text;
        return result.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    }
    case Style::CR: {
        QString result = text;
        return result.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    }
    case Style::LF:
    case Style::Mixed:
        break;
    }
    return text;
}
