#include "editor/texttokens.h"

#include <QMutex>
#include <QMutexLocker>

#include <unicode/numfmt.h>
#include <unicode/rbnf.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace {
icu::UnicodeString toUnicode(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromUnicode(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// The code point that starts at `at`, and how many code units it takes. A lone
// surrogate stands for itself.
char32_t codePointAt(const QString &text, qsizetype at, qsizetype &units)
{
    const QChar c = text.at(at);
    if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(c, text.at(at + 1));
    }
    units = 1;
    return c.unicode();
}

// The code point that ends just before `end`.
char32_t codePointBefore(const QString &text, qsizetype end, qsizetype &units)
{
    const QChar c = text.at(end - 1);
    if (c.isLowSurrogate() && end >= 2 && text.at(end - 2).isHighSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(text.at(end - 2), c);
    }
    units = 1;
    return c.unicode();
}

// The part of text[begin, end) between its first and last alphanumeric character.
QStringView trimmedOfNonAlphanumerics(const QString &text, qsizetype begin, qsizetype end)
{
    qsizetype units = 0;
    while (begin < end && !TextTokens::isAlphanumeric(codePointAt(text, begin, units)))
        begin += units;
    while (end > begin && !TextTokens::isAlphanumeric(codePointBefore(text, end, units)))
        end -= units;
    return QStringView(text).mid(begin, end - begin);
}

QMutex localeMutex;
std::optional<QString> localeOverride;

// One decimal format per thread, kept while the locale stays the same: the
// statistics ask about every word of a note.
const icu::NumberFormat *decimalFormat(const QString &localeName)
{
    struct Cache
    {
        QString locale;
        std::unique_ptr<icu::NumberFormat> format;
        bool made = false;
    };
    thread_local Cache cache;
    if (!cache.made || cache.locale != localeName) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(
            icu::Locale::createFromName(localeName.toLatin1().constData()), UNUM_DECIMAL, status));
        cache.format = U_SUCCESS(status) ? std::move(format) : nullptr;
        cache.locale = localeName;
        cache.made = true;
    }
    return cache.format.get();
}

// The number the whole text stands for, as the decimal format reads it.
std::optional<icu::Formattable> readNumber(const QString &text, const QString &localeName)
{
    if (text.isEmpty())
        return std::nullopt;
    const icu::NumberFormat *format = decimalFormat(localeName);
    if (!format)
        return std::nullopt;
    const icu::UnicodeString subject = toUnicode(text);
    icu::Formattable number;
    icu::ParsePosition position(0);
    format->parse(subject, number, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != subject.length())
        return std::nullopt;
    return number;
}

} // namespace

bool TextTokens::isWhiteSpaceAndNewline(char32_t c)
{
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85)
        return true;
    const int8_t type = u_charType(UChar32(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

bool TextTokens::isWhiteSpace(char32_t c)
{
    return c == 0x09 || u_charType(UChar32(c)) == U_SPACE_SEPARATOR;
}

bool TextTokens::isNewline(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool TextTokens::isAlphanumeric(char32_t c)
{
    return (U_GET_GC_MASK(UChar32(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

QString TextTokens::trimmedOfWhiteSpaceAndNewlines(const QString &text)
{
    // Every character of the class lies in the BMP, so code units will do.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhiteSpaceAndNewline(text.at(begin).unicode()))
        ++begin;
    while (end > begin && isWhiteSpaceAndNewline(text.at(end - 1).unicode()))
        --end;
    return text.mid(begin, end - begin);
}

QStringList TextTokens::wordTokens(const QString &text)
{
    QStringList tokens;
    qsizetype start = 0;
    for (qsizetype at = 0; at <= text.size(); ++at) {
        if (at < text.size() && !isWhiteSpaceAndNewline(text.at(at).unicode()))
            continue;
        if (at > start) {
            const QStringView token = trimmedOfNonAlphanumerics(text, start, at);
            if (!token.isEmpty())
                tokens.append(token.toString());
        }
        start = at + 1;
    }
    return tokens;
}

QString TextTokens::spelledOutNumber(const QString &text)
{
    return spelledOutNumber(text, currentNumberLocale());
}

QString TextTokens::spelledOutNumber(const QString &text, const QString &localeName)
{
    const std::optional<icu::Formattable> number = readNumber(text, localeName);
    if (!number)
        return QString();
    UErrorCode status = U_ZERO_ERROR;
    // The root locale has no words of its own (its rules write the digits back):
    // the C locale's language is English.
    const QString wordsLocale =
        localeName == QLatin1String("root") ? QStringLiteral("en") : localeName;
    icu::RuleBasedNumberFormat spellOut(
        icu::URBNF_SPELLOUT, icu::Locale::createFromName(wordsLocale.toLatin1().constData()),
        status);
    if (U_FAILURE(status))
        return QString();
    icu::UnicodeString words;
    icu::FieldPosition position;
    spellOut.format(*number, words, position, status);
    if (U_FAILURE(status))
        return QString();
    // Some languages' rules put soft hyphens between the parts of a compound; in a
    // note they would be invisible characters the user never typed.
    QString spelled = fromUnicode(words).remove(QChar(0x00AD));
    if (spelled.isEmpty() || spelled == text)
        return QString();
    return spelled;
}

QString TextTokens::currentNumberLocale()
{
    {
        QMutexLocker lock(&localeMutex);
        if (localeOverride)
            return *localeOverride;
    }
    for (const char *variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        QString value = qEnvironmentVariable(variable);
        if (value.isEmpty())
            continue;
        // "de_DE.UTF-8@euro" names the ICU locale "de_DE".
        for (const QChar separator : {QLatin1Char('.'), QLatin1Char('@')}) {
            const qsizetype cut = value.indexOf(separator);
            if (cut >= 0)
                value.truncate(cut);
        }
        // The C locale reads numbers like the root locale: "." and ",".
        if (value.isEmpty() || value == QLatin1String("C") || value == QLatin1String("POSIX"))
            return QStringLiteral("root");
        return value;
    }
    return QStringLiteral("root");
}

void TextTokens::overrideNumberLocaleForTesting(std::optional<QString> localeName)
{
    QMutexLocker lock(&localeMutex);
    localeOverride = std::move(localeName);
}

QString TextTokens::cleanSringFromDotsWithRegex(const QString &pattern, const QString &onText)
{
    const Regex regex(pattern, RegexOption::CaseInsensitive);
    if (!regex.isValid())
        return onText;
    // Matches never overlap, so replacing them all in one pass is the same as
    // replacing them one by one from the last to the first.
    return regex.replaceAll(onText, [](const RegexMatch &match) {
        const QString matched = match.captured();
        QString replacement = matched;
        replacement.remove(QLatin1Char('.'));
        if (matched.endsWith(QLatin1String("..")))
            replacement.append(QLatin1Char('.'));
        return replacement;
    });
}

QString TextTokens::cleanDotsInAlpha(const QString &text)
{
    return cleanSringFromDotsWithRegex(QStringLiteral("\\b([A-Z]\\.)([A-Z]\\.)+(\\b|\\W)"), text);
}

QString TextTokens::cleanDotsInNumbers(const QString &text)
{
    return cleanSringFromDotsWithRegex(QStringLiteral("(\\d)\\.(\\d)"), text);
}

QString TextTokens::cleanInclusiveSentencesInText(const QString &text)
{
    static const char16_t quotes[] = {u'"', u'\u00AB', u'\u300D', u'\u00BB', u'\u201C', u'\u201D'};
    static const char16_t marks[] = {u'.', u'!', u'?', u':'};
    QString cleaned = text;
    for (const char16_t quote : quotes) {
        for (const char16_t mark : marks) {
            const QChar pair[] = {QChar(mark), QChar(quote)};
            cleaned.replace(QString(pair, 2), QString());
        }
    }
    return cleaned;
}

qint64 TextTokens::sentencesCount(const QString &text)
{
    const QString cleaned =
        cleanInclusiveSentencesInText(cleanDotsInNumbers(cleanDotsInAlpha(text)));
    qint64 sentences = 0;
    bool pieceHasText = false;
    for (const QChar c : cleaned) {
        const char16_t u = c.unicode();
        if (u == u'.' || u == u':' || u == u'!' || u == u'?') {
            if (pieceHasText)
                ++sentences;
            pieceHasText = false;
        } else if (!isWhiteSpaceAndNewline(u)) {
            pieceHasText = true;
        }
    }
    return pieceHasText ? sentences + 1 : sentences;
}
