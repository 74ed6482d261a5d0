#pragma once

#include <QString>
#include <QVariantMap>

// The counts the statistics popover shows for a note, as a `TextStatistics`
// record (a QVariantMap with the keys below): integers as qint64, the words per
// sentence as text with two decimals ("0.00" when there is no sentence).
class TextStatistic
{
public:
    static constexpr const char *CharsKey = "chars";
    static constexpr const char *CharsWOWhiteKey = "charsWOWhite";
    static constexpr const char *WordsKey = "words";
    static constexpr const char *SentencesKey = "sentences";
    static constexpr const char *WordsPerSentenceKey = "wordsPerSentence";
    static constexpr const char *LinesKey = "lines";
    static constexpr const char *ParasKey = "paras";
    static constexpr const char *NormPagesKey = "norm_pages";

    // The size of a standard page. Nothing registers them; absent, a standard page
    // has 30 lines of 60 characters.
    static constexpr const char *NormPageLinesKey = "Stats_NormPage_Lines";
    static constexpr const char *NormPageCharsKey = "Stats_NormPage_Chars";
    static constexpr qint64 FallbackNormPageLines = 30;
    static constexpr qint64 FallbackNormPageChars = 60;

    // The seven counts of the written text (no "norm_pages").
    static QVariantMap textStatsForString(const QString &text);
    // The text rendered by the conversion (CriticMarkup off) and reduced to plain
    // text gives "chars" and "sentences"; the written text gives the words
    // ("charsWOWhite" is the length of the words alone), lines, paragraphs and
    // standard pages.
    static QVariantMap textStatsForString(const QString &text, const QString &withMarkup);

    // Standard pages of the text: lines laid out by a simple word wrap over the
    // settings' characters per line, divided by the lines per page and rounded up.
    // Lines per page of 0 or less give 0 pages.
    static qint64 normPagesForString(const QString &text);

    // The plain text a conversion result reads as: tags removed, white space runs
    // collapsed, character references decoded, trimmed.
    static QString renderedPlainText(const QString &htmlFragment);
};
