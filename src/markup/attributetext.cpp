#include "markup/attributetext.h"

#include <algorithm>
#include <array>

QString AttributeText::escaped(QStringView value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '&':
            escaped += QStringLiteral("&amp;");
            break;
        case '<':
            escaped += QStringLiteral("&lt;");
            break;
        case '>':
            escaped += QStringLiteral("&gt;");
            break;
        case '"':
            escaped += QStringLiteral("&quot;");
            break;
        case '\'':
            escaped += QStringLiteral("&#39;");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

bool AttributeText::isScriptAddress(QStringView address)
{
    static const std::array<QString, 3> scripted = {
        QStringLiteral("javascript"), QStringLiteral("vbscript"), QStringLiteral("data")};
    // The scheme as a browser reads it: leading blanks and control characters
    // dropped, tabs and line ends anywhere ignored, letter case aside.
    QString scheme;
    for (const QChar c : address) {
        if (c == u':')
            return std::find(scripted.cbegin(), scripted.cend(), scheme) != scripted.cend();
        if (c == u'\t' || c == u'\n' || c == u'\r' || (scheme.isEmpty() && c.unicode() <= 0x20))
            continue;
        // No scheme of those is longer than "javascript": a longer run is a path.
        if (scheme.size() == 10)
            return false;
        scheme += c.toLower();
    }
    return false;
}

QStringList AttributeText::addressTemplates(QStringView templateText)
{
    QStringList values;
    for (const QStringView name : {QStringView(u" href="), QStringView(u" src=")}) {
        for (qsizetype at = templateText.indexOf(name); at >= 0;
             at = templateText.indexOf(name, at + 1)) {
            qsizetype start = at + name.size();
            if (templateText.mid(start).startsWith(u"\\\""))
                start += 2;
            else if (templateText.mid(start).startsWith(u'"'))
                start += 1;
            else
                continue;
            qsizetype end = templateText.indexOf(u'"', start);
            if (end < 0)
                continue;
            if (end > start && templateText.at(end - 1) == u'\\')
                --end;
            values.append(templateText.mid(start, end - start).toString());
        }
    }
    return values;
}
