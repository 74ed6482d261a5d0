#include "editor/textstatistic.h"

#include "editor/htmlplaintext.h"
#include "editor/texttokens.h"
#include "markup/conversiondriver.h"
#include "platform/regex.h"
#include "platform/userdefaults.h"

namespace {
qint64 length(const QString &text)
{
    return qint64(text.size());
}

QString wordsPerSentence(qint64 words, qint64 sentences)
{
    if (sentences == 0)
        return QStringLiteral("0.00");
    // Single precision on purpose: a double rounds some quotients to another
    // second decimal.
    const float quotient = float(words) / float(sentences);
    return QString::asprintf("%.02f", double(quotient));
}

qint64 linesOf(const QString &text)
{
    return text.count(QLatin1Char('\n')) + 1;
}

qint64 parasOf(const QString &text)
{
    // Parts between non-overlapping "\n\n" (QString::count would count overlapping
    // ones): three line feeds separate two parts.
    qint64 parts = 1;
    for (qsizetype at = text.indexOf(QLatin1String("\n\n")); at >= 0;
         at = text.indexOf(QLatin1String("\n\n"), at + 2))
        ++parts;
    return parts;
}

QString withoutWhiteSpaceAndNewlines(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text)
        if (!TextTokens::isWhiteSpaceAndNewline(c.unicode()))
            kept.append(c);
    return kept;
}

QString trimmedOfNewlines(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && TextTokens::isNewline(text.at(begin).unicode()))
        ++begin;
    while (end > begin && TextTokens::isNewline(text.at(end - 1).unicode()))
        --end;
    return text.mid(begin, end - begin);
}

qint64 settingOr(const QString &key, qint64 fallback)
{
    const UserDefaults &defaults = UserDefaults::standard();
    return defaults.contains(key) ? defaults.integerForKey(key) : fallback;
}
} // namespace

QVariantMap TextStatistic::textStatsForString(const QString &text)
{
    const qint64 words = TextTokens::wordTokens(text).size();
    const qint64 sentences = TextTokens::sentencesCount(text);
    return {
        {QLatin1String(CharsKey), length(text)},
        {QLatin1String(CharsWOWhiteKey), length(withoutWhiteSpaceAndNewlines(text))},
        {QLatin1String(WordsKey), words},
        {QLatin1String(SentencesKey), sentences},
        {QLatin1String(WordsPerSentenceKey), wordsPerSentence(words, sentences)},
        {QLatin1String(LinesKey), linesOf(text)},
        {QLatin1String(ParasKey), parasOf(text)},
    };
}

QVariantMap TextStatistic::textStatsForString(const QString &text, const QString &withMarkup)
{
    // A conversion that failed (out of time or memory) gives its message, not the
    // note: the note is counted as it is written then.
    QString failure;
    const QString html = ConversionDriver::transformString(text, withMarkup, false, &failure);
    const QString rendered = failure.isEmpty() ? renderedPlainText(html) : text;
    const QStringList words = TextTokens::wordTokens(text);
    qint64 wordCharacters = 0;
    for (const QString &word : words)
        wordCharacters += length(word);
    const qint64 sentences = TextTokens::sentencesCount(rendered);
    return {
        {QLatin1String(CharsKey), length(rendered)},
        {QLatin1String(CharsWOWhiteKey), wordCharacters},
        {QLatin1String(WordsKey), qint64(words.size())},
        {QLatin1String(SentencesKey), sentences},
        {QLatin1String(WordsPerSentenceKey), wordsPerSentence(words.size(), sentences)},
        {QLatin1String(LinesKey), linesOf(text)},
        {QLatin1String(ParasKey), parasOf(text)},
        {QLatin1String(NormPagesKey), normPagesForString(text)},
    };
}

qint64 TextStatistic::normPagesForString(const QString &text)
{
    const qint64 linesPerPage = settingOr(QLatin1String(NormPageLinesKey), FallbackNormPageLines);
    const qint64 charsPerLine = settingOr(QLatin1String(NormPageCharsKey), FallbackNormPageChars);
    if (linesPerPage <= 0)
        return 0;

    qint64 lines = text.isEmpty() ? 0 : 1;
    qsizetype paragraphStart = 0;
    for (qsizetype at = 0; at <= text.size(); ++at) {
        if (at < text.size() && !TextTokens::isNewline(text.at(at).unicode()))
            continue;
        const QStringView paragraph = QStringView(text).mid(paragraphStart, at - paragraphStart);
        paragraphStart = at + 1;
        ++lines;

        bool hasText = false;
        for (const QChar c : paragraph)
            if (!TextTokens::isWhiteSpace(c.unicode()))
                hasText = true;
        if (!hasText)
            continue;

        // A word wrap: every word takes its length and one blank; a word that does
        // not fit opens the next line, and a word longer than a line stays whole.
        qint64 fill = 0;
        qsizetype tokenStart = 0;
        for (qsizetype pos = 0; pos <= paragraph.size(); ++pos) {
            if (pos < paragraph.size() && !TextTokens::isWhiteSpace(paragraph.at(pos).unicode()))
                continue;
            const qint64 tokenLength = pos - tokenStart;
            tokenStart = pos + 1;
            if (fill == 0) {
                fill = tokenLength + 1;
            } else {
                // An empty token is a further blank, which takes two columns.
                const qint64 width = tokenLength > 0 ? tokenLength + 1 : 2;
                if (fill + width > charsPerLine) {
                    ++lines;
                    fill = width;
                } else {
                    fill += width;
                }
            }
        }
    }
    return lines / linesPerPage + (lines % linesPerPage > 0 ? 1 : 0);
}

QString TextStatistic::renderedPlainText(const QString &htmlFragment)
{
    static const Regex tag(QStringLiteral("<[^>]+>"));
    // Removing the leftmost tag never makes a new one, so one pass removes what
    // removing them one at a time would.
    const QString withoutTags = tag.replaceAll(trimmedOfNewlines(htmlFragment), QString());
    // What is left is read as HTML text: references decoded, white space collapsed.
    return TextTokens::trimmedOfWhiteSpaceAndNewlines(
        HtmlPlainText::plainTextFromHtml(withoutTags));
}
