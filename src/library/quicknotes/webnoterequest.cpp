/*
 * Parses a browser's web-note address into a page link and a text. parse checks the length, the
 * scheme and the piece count, then decodes pieces 2 and 3 with percentDecoded. That joins runs of
 * "%XX" escapes into UTF-8 bytes, reads "%uXXXX" escapes as UTF-16 units and gives a null string
 * for any malformed escape. The link must then be a plain absolute http or https address with a
 * host, and cleanText strips control characters from the text.
 */
#include "library/quicknotes/webnoterequest.h"

#include <QStringDecoder>
#include <QStringList>
#include <QUrl>

namespace {
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The value of `count` hex digits at `at`; -1 when they are not all there.
int hexNumber(const QString &text, qsizetype at, int count)
{
    // The digits "4a" give 4*16+10 = 74; an escape cut off at the end of the text gives -1.
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const int digit = hexValue(text.at(at + i));
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

bool wellFormedUtf16(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A decoded "%uXXXX" can leave a lone surrogate; only a high surrogate followed by a low
        // one passes.
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

// Line breaks become line feeds; other control characters and the two
// non-characters a note file cannot hold are dropped.
QString cleanText(const QString &text)
{
    QString clean;
    clean.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // CR and CR LF both become one LF: "a\r\nb" gives "a\nb", and "\r\r" gives two LFs.
        if (c == u'\r') {
            clean.append(u'\n');
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else if (c == u'\n' || c == u'\t' ||
                   (c >= 0x20 && c != 0x7F && c != 0xFFFE && c != 0xFFFF &&
                    !(c >= 0x80 && c < 0xA0))) {
            clean.append(QChar(c));
        }
    }
    return clean;
}
} // namespace

QString WebNoteRequest::percentDecoded(const QString &text)
{
    QString out;
    out.reserve(text.size());
    QByteArray bytes;
    bool failed = false;
    // Bytes from consecutive "%XX" escapes are decoded together, so a character spread over
    // several escapes comes out whole; a literal character or a "%u" escape between them ends the
    // run.
    const auto flush = [&] {
        if (bytes.isEmpty())
            return;
        // Stateless: a sequence cut off at the end of a run of escapes is an error,
        // not a remainder kept for bytes that never come.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString decoded = decoder(bytes);
        if (decoder.hasError())
            failed = true;
        out += decoded;
        bytes.clear();
    };
    for (qsizetype i = 0; i < text.size() && !failed; ++i) {
        const QChar c = text.at(i);
        if (c != u'%') {
            flush();
            out.append(c);
            continue;
        }
        if (i + 1 < text.size() && (text.at(i + 1) == u'u' || text.at(i + 1) == u'U')) {
            const int unit = hexNumber(text, i + 2, 4);
            if (unit < 0)
                return QString();
            flush();
            out.append(QChar(char16_t(unit)));
            // Together with the loop's own step, this consumes the six characters of "%uXXXX";
            // below, the three of "%XX".
            i += 5;
            continue;
        }
        const int byte = hexNumber(text, i + 1, 2);
        if (byte < 0)
            return QString();
        bytes.append(char(byte));
        i += 2;
    }
    flush();
    if (failed || !wellFormedUtf16(out))
        return QString();
    // A decoded empty text is still a text, not a failure.
    return out.isNull() ? QStringLiteral("") : out;
}

bool WebNoteRequest::isWebNoteAddress(const QString &address)
{
    return address.startsWith(QLatin1String(scheme) + u':', Qt::CaseInsensitive);
}

WebNoteRequest WebNoteRequest::parse(const QString &address)
{
    WebNoteRequest request;
    // The length is checked before splitting, so an oversized address is never split.
    if (address.size() > maximumLength) {
        request.error = Error::TooLong;
        return request;
    }
    if (!isWebNoteAddress(address)) {
        request.error = Error::NotOurScheme;
        return request;
    }
    // A separator inside the selected text splits it further, and then only piece 3 is taken.
    const QStringList pieces = address.split(QLatin1String(separator));
    if (pieces.size() < 4) {
        request.error = Error::TooFewPieces;
        return request;
    }
    const QString link = percentDecoded(pieces.at(2));
    const QString text = percentDecoded(pieces.at(3));
    if (link.isNull() || text.isNull()) {
        request.error = Error::Undecodable;
        return request;
    }
    const QString trimmedLink = link.trimmed();
    // Before QUrl is asked, the trimmed link must be non-empty and hold no spaces or control
    // characters anywhere.
    bool plain = !trimmedLink.isEmpty();
    for (const QChar c : trimmedLink)
        plain = plain && c.unicode() > 0x20 && c.unicode() != 0x7F && !c.isSpace();
    const QUrl url(trimmedLink, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The scheme is compared lower-cased, so "HTTPS" passes; a link such as "http:foo" has no host
    // and is refused.
    if (!plain || !url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        request.error = Error::LinkRefused;
        return request;
    }
    request.link = url.toString(QUrl::FullyEncoded);
    request.text = cleanText(text);
    return request;
}

QString WebNoteRequest::noteText() const
{
    return QStringLiteral("%1\nLink: %2").arg(text, link);
}
