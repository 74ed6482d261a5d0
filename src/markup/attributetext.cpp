/*
 * Escapes attribute values, spots script addresses and pulls href and src values out of
 * replacement templates. isScriptAddress feeds the whole address to a ScriptAddressReader as one
 * piece. The reader keeps the scheme it has gathered so far across pieces, and it settles at the
 * first colon or as soon as the scheme outgrows the longest listed one.
 */
#include "markup/attributetext.h"

#include "shared/htmlescape.h"

#include <algorithm>
#include <iterator>
#include <string_view>

QString AttributeText::escaped(QStringView value)
{
    return HtmlEscape::escaped(value, HtmlEscape::Quotes::Numeric);
}

bool AttributeText::isScriptAddress(QStringView address)
{
    ScriptAddressReader reader;
    reader.read(address);
    return reader.isScriptAddress();
}

bool AttributeText::ScriptAddressReader::read(QStringView piece)
{
    static constexpr std::u16string_view scripted[] = {u"javascript", u"vbscript", u"data"};
    if (verdict_ != Verdict::Open)
        return false;
    // The scheme as a browser reads it: leading blanks and control characters
    // dropped, tabs and line ends anywhere ignored, letter case aside.
    for (const QChar c : piece) {
        if (c == u':') {
            const std::u16string_view scheme(scheme_, std::size_t(schemeSize_));
            verdict_ =
                std::find(std::cbegin(scripted), std::cend(scripted), scheme) != std::cend(scripted)
                    ? Verdict::Script
                    : Verdict::Other;
            return false;
        }
        // Blanks are skipped only before the first stored letter; a later space is stored, so
        // "java script:" gives an eleven-character run and the verdict Other.
        if (c == u'\t' || c == u'\n' || c == u'\r' || (schemeSize_ == 0 && c.unicode() <= 0x20))
            continue;
        if (schemeSize_ == longestScheme) {
            verdict_ = Verdict::Other;
            return false;
        }
        scheme_[schemeSize_++] = c.toLower().unicode();
    }
    return true;
}

QStringList AttributeText::addressTemplates(QStringView templateText)
{
    QStringList values;
    for (const QStringView name : {QStringView(u" href="), QStringView(u" src=")}) {
        for (qsizetype at = templateText.indexOf(name); at >= 0;
             at = templateText.indexOf(name, at + 1)) {
            qsizetype start = at + name.size();
            // A value opened by a backslashed quote skips two characters, and an attribute with no
            // quote is passed over.
            if (templateText.mid(start).startsWith(u"\\\""))
                start += 2;
            else if (templateText.mid(start).startsWith(u'"'))
                start += 1;
            else
                continue;
            qsizetype end = templateText.indexOf(u'"', start);
            if (end < 0)
                continue;
            // For href=\"$1\" the search stops at the quote after the backslash, so end steps back
            // and the value is $1.
            if (end > start && templateText.at(end - 1) == u'\\')
                --end;
            values.append(templateText.mid(start, end - start).toString());
        }
    }
    return values;
}
