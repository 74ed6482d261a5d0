/*
 * String transforms for the context menu's text actions. trimLines and removeMarkup share one
 * trimming helper that takes the set of characters to strip; removeMarkup converts the markup to
 * HTML and reads it back as plain text.
 */
#include "editor/contexttextactions.h"

#include "editor/htmlplaintext.h"
#include "markup/conversiondriver.h"

#include <QStringList>

namespace {
bool isBlankOrTab(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString trimmed(const QString &text, bool (*strip)(QChar))
{
    // Both ends move toward each other, so a line made only of blanks gives an empty string.
    qsizetype start = 0, end = text.size();
    while (start < end && strip(text.at(start)))
        ++start;
    while (end > start && strip(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}
} // namespace

QString ContextTextActions::trimLines(const QString &text)
{
    // Splitting only at "\n" leaves the "\r" of a CR LF at the line's end; it is not stripped, and
    // blanks before it stay as well.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = trimmed(line, isBlankOrTab);
    return lines.join(QLatin1Char('\n'));
}

QString ContextTextActions::urlEncode(const QString &text)
{
    static const QByteArray allowed = QByteArrayLiteral("-._~!$&'()*+,;=:/?@");
    const QByteArray bytes = text.toUtf8();
    QString result;
    result.reserve(bytes.size());
    // Each UTF-8 byte is judged alone, so a non-ASCII character gives several escapes: "é" becomes
    // "%C3%A9".
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || allowed.contains(char(c));
        if (keep)
            result += QLatin1Char(char(c));
        else
            result += QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
    }
    return result;
}

QString ContextTextActions::percentEscapeWhitespace(const QString &text)
{
    QString result = text;
    return result.replace(QLatin1Char(' '), QStringLiteral("%20"));
}

QString ContextTextActions::removeMarkup(const QString &text, const QString &markupLanguageID,
                                         QString *failure)
{
    QString failed;
    const QString html = ConversionDriver::transformString(text, markupLanguageID, false, &failed);
    if (failure)
        *failure = failed;
    // The message of a failed conversion is no text of the note's.
    if (!failed.isEmpty())
        return QString();
    // This outer trim also strips line feeds and carriage returns, which trimLines does not.
    return trimmed(HtmlPlainText::plainTextFromHtml(html), [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
               c == QLatin1Char('\r');
    });
}
