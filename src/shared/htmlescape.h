#pragma once

#include <QString>
#include <QStringView>

// Text written into HTML or XML as text: "&", "<" and ">" as character references,
// and the quotes as the place needs them.
namespace HtmlEscape {

enum class Quotes {
    Kept,    // between tags: quotes stay as they are
    Double,  // '"' as "&quot;", as QString::toHtmlEscaped writes it
    Numeric, // '"' as "&quot;" and "'" as "&#39;": an attribute in either quote
    Xml,     // '"' as "&quot;" and "'" as "&apos;": XML's own references
};

// Appends `text`, escaped, to `out`.
void append(QString &out, QStringView text, Quotes quotes);

QString escaped(QStringView text, Quotes quotes);

} // namespace HtmlEscape
