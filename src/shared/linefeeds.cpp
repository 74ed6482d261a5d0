/*
 * Rewrites CR LF and lone CR to LF in one pass, appending the stretches between carriage returns.
 */
#include "shared/linefeeds.h"

QString LineFeeds::normalised(const QString &text)
{
    qsizetype cr = text.indexOf(u'\r');
    if (cr < 0)
        return text;
    QString result;
    result.reserve(text.size());
    const QChar *const data = text.constData();
    const qsizetype size = text.size();
    qsizetype from = 0;
    while (cr >= 0) {
        result.append(data + from, cr - from);
        result.append(u'\n');
        from = cr + 1;
        // A line feed right after the CR is skipped, so CR LF gives one line feed: "a\r\nb"
        // becomes "a\nb".
        if (from < size && data[from] == u'\n')
            ++from;
        cr = text.indexOf(u'\r', from);
    }
    result.append(data + from, size - from);
    return result;
}
