#include "documents/straymarkup.h"

#include "markup/htmlentities.h"

namespace {

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode() | 0x20;
    return isAsciiDigit(c) || (u >= u'a' && u <= u'f');
}

bool isSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\f';
}

bool isNameCharacter(QChar c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == u'-' || c == u'_' || c == u':' || c == u'.';
}

// Reads one page from start to end; every "where is the next ..." question is
// answered from a position that only moves on, so a page of many stray marks is
// still read in one pass.
class Reader
{
public:
    explicit Reader(const QString &page) : page_(page), size_(page.size()) {}

    QString escaped()
    {
        QString result;
        result.reserve(size_ + size_ / 16);
        qsizetype copied = 0;
        const auto replace = [&](qsizetype at, QLatin1StringView with) {
            result.append(QStringView(page_).mid(copied, at - copied));
            result.append(with);
            copied = at + 1;
        };
        qsizetype at = 0;
        while (at < size_) {
            const QChar c = page_.at(at);
            if (c == u'<') {
                QString rawTextElement;
                const qsizetype end = markupEnd(at, &rawTextElement);
                if (end < 0) {
                    replace(at, QLatin1StringView("&lt;"));
                    ++at;
                } else {
                    at = rawTextElement.isEmpty() ? end : rawTextEnd(end, rawTextElement);
                }
            } else if (c == u'&') {
                const qsizetype end = referenceEnd(at);
                if (end < 0) {
                    replace(at, QLatin1StringView("&amp;"));
                    ++at;
                } else {
                    at = end;
                }
            } else {
                ++at;
            }
        }
        if (copied == 0)
            return page_;
        result.append(QStringView(page_).mid(copied));
        return result;
    }

private:
    // A search that remembers where it started and what it found: asked again from
    // a place between the two, it answers at once.
    struct Search
    {
        qsizetype from = -1;
        qsizetype found = -1;
    };

    // Where `text` next begins at or after `from`; size_ when it does not.
    qsizetype next(QStringView text, qsizetype from, Search &search) const
    {
        if (search.from >= 0 && search.from <= from && from <= search.found)
            return search.found;
        const qsizetype found = page_.indexOf(text, from);
        search = {from, found < 0 ? size_ : found};
        return search.found;
    }

    // The end (past it) of the markup that starts with the "<" at `at`; -1 when
    // none starts there. A start tag of script or style names its element in
    // `rawTextElement`: its content is no markup, up to its end tag.
    qsizetype markupEnd(qsizetype at, QString *rawTextElement)
    {
        const QStringView rest = QStringView(page_).mid(at);
        if (rest.startsWith(u"<!--")) {
            // "<!-->" and "<!--->" are whole (empty) comments.
            if (rest.mid(4).startsWith(u">"))
                return at + 5;
            if (rest.mid(4).startsWith(u"->"))
                return at + 6;
            const qsizetype close = next(u"-->", at + 4, commentEnd_);
            return close < size_ ? close + 3 : -1;
        }
        if (rest.startsWith(u"<![CDATA[")) {
            const qsizetype close = next(u"]]>", at + 9, cdataEnd_);
            return close < size_ ? close + 3 : -1;
        }
        if (rest.size() >= 3 &&
            (rest.at(1) == u'?' || (rest.at(1) == u'!' && isAsciiLetter(rest.at(2))))) {
            const qsizetype close = next(u">", at + 2, greater_);
            return close < size_ ? close + 1 : -1;
        }
        if (rest.size() >= 3 && rest.at(1) == u'/' && isAsciiLetter(rest.at(2))) {
            qsizetype p = at + 3;
            while (p < size_ && isNameCharacter(page_.at(p)))
                ++p;
            while (p < size_ && isSpace(page_.at(p)))
                ++p;
            return p < size_ && page_.at(p) == u'>' ? p + 1 : -1;
        }
        if (rest.size() >= 2 && isAsciiLetter(rest.at(1)))
            return startTagEnd(at, rawTextElement);
        return -1;
    }

    qsizetype startTagEnd(qsizetype at, QString *rawTextElement)
    {
        qsizetype p = at + 1;
        while (p < size_ && isNameCharacter(page_.at(p)))
            ++p;
        const QString name = page_.mid(at + 1, p - at - 1).toLower();
        for (;;) {
            const qsizetype spaceStart = p;
            while (p < size_ && isSpace(page_.at(p)))
                ++p;
            if (p >= size_)
                return -1;
            const QChar c = page_.at(p);
            if (c == u'>') {
                if (name == QLatin1String("script") || name == QLatin1String("style"))
                    *rawTextElement = name;
                return p + 1;
            }
            if (c == u'/')
                return p + 1 < size_ && page_.at(p + 1) == u'>' ? p + 2 : -1;
            // Attributes are set apart from the name and from each other.
            if (p == spaceStart || !(isAsciiLetter(c) || c == u'_' || c == u':'))
                return -1;
            while (p < size_ && isNameCharacter(page_.at(p)))
                ++p;
            qsizetype q = p;
            while (q < size_ && isSpace(page_.at(q)))
                ++q;
            if (q >= size_ || page_.at(q) != u'=')
                continue;
            ++q;
            while (q < size_ && isSpace(page_.at(q)))
                ++q;
            if (q >= size_)
                return -1;
            const QChar quote = page_.at(q);
            if (quote == u'"' || quote == u'\'') {
                Search &search = quote == u'"' ? doubleQuote_ : singleQuote_;
                const qsizetype close = next(QStringView(&page_.constData()[q], 1), q + 1, search);
                if (close >= size_)
                    return -1;
                p = close + 1;
            } else {
                p = q;
                while (p < size_ && !isSpace(page_.at(p)) && page_.at(p) != u'"' &&
                       page_.at(p) != u'\'' && page_.at(p) != u'=' && page_.at(p) != u'<' &&
                       page_.at(p) != u'>' && page_.at(p) != u'`')
                    ++p;
                if (p == q)
                    return -1;
            }
        }
    }

    // Where the content of a script or style element that begins at `from` ends: at
    // its end tag, or at the end of the page.
    qsizetype rawTextEnd(qsizetype from, const QString &name) const
    {
        const QString endTag = QStringLiteral("</") + name;
        qsizetype p = from;
        for (;;) {
            const qsizetype found = page_.indexOf(endTag, p, Qt::CaseInsensitive);
            if (found < 0)
                return size_;
            const qsizetype after = found + endTag.size();
            if (after >= size_ || isSpace(page_.at(after)) || page_.at(after) == u'>' ||
                page_.at(after) == u'/')
                return found;
            p = after;
        }
    }

    // The end (past the ";") of the character reference that starts with the "&" at
    // `at`; -1 when none starts there.
    qsizetype referenceEnd(qsizetype at) const
    {
        qsizetype p = at + 1;
        if (p < size_ && page_.at(p) == u'#') {
            ++p;
            const bool hex = p < size_ && (page_.at(p) == u'x' || page_.at(p) == u'X');
            if (hex)
                ++p;
            // Only a character text may hold counts: a reference beyond Unicode, to a
            // surrogate or to nothing shows as no character a reader agrees on.
            const qsizetype digits = p;
            char32_t value = 0;
            while (p < size_ && (hex ? isHexDigit(page_.at(p)) : isAsciiDigit(page_.at(p)))) {
                const char16_t u = page_.at(p).unicode();
                const char32_t digit = u <= u'9' ? u - u'0' : (u | 0x20) - u'a' + 10;
                value = value * (hex ? 16 : 10) + digit;
                if (value > 0x10FFFF)
                    return -1;
                ++p;
            }
            if (p == digits || p >= size_ || page_.at(p) != u';' || value == 0 ||
                (value >= 0xD800 && value <= 0xDFFF))
                return -1;
            return p + 1;
        }
        // The longest named reference has 31 characters between "&" and ";".
        while (p < size_ && p - at <= 32 &&
               (isAsciiLetter(page_.at(p)) || isAsciiDigit(page_.at(p))))
            ++p;
        if (p == at + 1 || p >= size_ || page_.at(p) != u';')
            return -1;
        static const QHash<QString, QString> names = HTMLEntities::htmlEntities();
        return names.contains(page_.mid(at, p + 1 - at)) ? p + 1 : -1;
    }

    const QString &page_;
    const qsizetype size_;
    Search greater_;
    Search doubleQuote_;
    Search singleQuote_;
    Search commentEnd_;
    Search cdataEnd_;
};

} // namespace

QString StrayMarkup::escaped(const QString &page)
{
    return Reader(page).escaped();
}
