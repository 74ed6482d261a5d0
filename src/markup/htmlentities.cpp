#include "markup/htmlentities.h"

#include "markup/htmlentities_table.h"

namespace {
const QHash<QString, QString> &sharedTable()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> result;
        const auto entries = HTMLEntityTable::entries();
        result.reserve(qsizetype(entries.size()));
        for (const auto &entry : entries)
            result.insert(QString::fromUtf16(entry.reference), QString::fromUtf16(entry.value));
        return result;
    }();
    return table;
}

bool isAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// The code point a numeric reference's digits stand for, or 0 when they name none
// that text may hold (zero, a surrogate, beyond U+10FFFF).
char32_t numericCodePoint(QStringView digits, int base)
{
    char32_t value = 0;
    for (QChar c : digits) {
        const char16_t u = c.unicode();
        const int digit = u <= u'9' ? u - u'0' : (u | 0x20) - u'a' + 10;
        value = value * base + char32_t(digit);
        if (value > 0x10FFFF)
            return 0;
    }
    if (value >= 0xD800 && value <= 0xDFFF)
        return 0;
    return value;
}
} // namespace

QHash<QString, QString> HTMLEntities::htmlEntities()
{
    // Implicitly shared: the caller gets its own table as soon as it changes it.
    return sharedTable();
}

QString HTMLEntities::encodeEntitiesInString(const QString &text)
{
    static const QString ampersand = QStringLiteral("&");
    static const QString space = QStringLiteral(" ");
    static const QString semicolon = QStringLiteral(";");

    QString result = text;
    // Ampersands first: every later entry writes one, and those must stay references.
    result.replace(ampersand, QStringLiteral("&amp;"));
    for (const auto &entry : HTMLEntityTable::entries()) {
        const QString value = QString::fromUtf16(entry.value);
        // ";" ends every reference written here and spaces must stay readable; the
        // entries for "&" were handled above.
        if (value == ampersand || value == space || value == semicolon)
            continue;
        if (result.contains(value))
            result.replace(value, QString::fromUtf16(entry.reference));
    }
    return result;
}

QString HTMLEntities::removingHTMLEntities(const QString &text)
{
    const QHash<QString, QString> &table = sharedTable();
    QString result;
    result.reserve(text.size());
    qsizetype read = 0;
    while (true) {
        const qsizetype amp = text.indexOf(QLatin1Char('&'), read);
        if (amp < 0)
            break;
        result.append(QStringView(text).mid(read, amp - read));

        // Only "&name;", "&#digits;" and "&#xhex;" are references. Any other "&" is
        // text: it must not swallow what follows it up to some later ";".
        qsizetype pos = amp + 1;
        const bool numeric = pos < text.size() && text.at(pos) == QLatin1Char('#');
        bool hex = false;
        if (numeric) {
            ++pos;
            hex = pos < text.size() && (text.at(pos).unicode() | 0x20) == u'x';
            if (hex)
                ++pos;
        }
        const qsizetype nameStart = pos;
        while (pos < text.size() &&
               (hex       ? isHexDigit(text.at(pos))
                : numeric ? text.at(pos).isDigit() && text.at(pos).unicode() < 128
                          : isAsciiAlnum(text.at(pos))))
            ++pos;
        if (pos == nameStart || pos >= text.size() || text.at(pos) != QLatin1Char(';')) {
            result.append(QLatin1Char('&'));
            read = amp + 1;
            continue;
        }

        const QStringView piece = QStringView(text).mid(amp, pos + 1 - amp);
        read = pos + 1;
        if (numeric) {
            const char32_t codePoint =
                numericCodePoint(QStringView(text).mid(nameStart, pos - nameStart), hex ? 16 : 10);
            if (codePoint != 0)
                result.append(QString::fromUcs4(&codePoint, 1));
            else
                result.append(piece); // names no character: keep it as written
            continue;
        }
        // A name the table does not know is dropped.
        const auto found = table.constFind(piece.toString());
        if (found != table.constEnd())
            result.append(found.value());
    }
    result.append(QStringView(text).mid(read));
    return result;
}
