/*
 * Escapes text for HTML or XML by copying runs of plain characters and inserting a character
 * reference where one is needed. escaped() builds a new string, and append() extends an existing
 * one.
 */
#include "shared/htmlescape.h"

#include <QLatin1StringView>

void HtmlEscape::append(QString &out, QStringView text, Quotes quotes)
{
    // Copied in runs between the characters to escape: most text has none.
    qsizetype copied = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QLatin1StringView reference;
        switch (text.at(i).unicode()) {
        case u'&':
            reference = QLatin1StringView("&amp;");
            break;
        case u'<':
            reference = QLatin1StringView("&lt;");
            break;
        case u'>':
            reference = QLatin1StringView("&gt;");
            break;
        case u'"':
            if (quotes != Quotes::Kept)
                reference = QLatin1StringView("&quot;");
            break;
        case u'\'':
            if (quotes == Quotes::Numeric)
                reference = QLatin1StringView("&#39;");
            else if (quotes == Quotes::Xml)
                reference = QLatin1StringView("&apos;");
            break;
        default:
            break;
        }
        // A null reference means the character stays as it is. For "a<b": at i = 1, "a" and then
        // "&lt;" are appended and copied becomes 2; the "b" is added after the loop.
        if (reference.isNull())
            continue;
        out += text.sliced(copied, i - copied);
        out += reference;
        copied = i + 1;
    }
    out += text.sliced(copied);
}

QString HtmlEscape::escaped(QStringView text, Quotes quotes)
{
    QString out;
    // One eighth extra room for the longer references, so a few of them need no reallocation.
    out.reserve(text.size() + text.size() / 8);
    append(out, text, quotes);
    return out;
}
