/*
 * Turns a note's text into the preview's HTML page and counts its words and characters, without
 * the web view. render converts the text, wraps the fragment with pageWithStyle, then swaps image
 * references for data URIs through replaceImageReferences. imageReferenceFinder lets a caller
 * learn which images a page shows before reading any of them. count and countRun walk the text
 * once, splitting it at blanks and line breaks, and counterText formats their result.
 */
#include "library/preview/previewpage.h"

#include "platform/regularfile.h"

#include "library/notefile/attachmentfolder.h"
#include "markup/conversiondriver.h"

#include <QFile>
#include <QSet>

QString PreviewPage::pageWithStyle(const QString &style, const QString &fragment)
{
    // The style text goes inside an HTML comment in the style element, after the rule that scales
    // images to the width. The fragment follows the head directly.
    return QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                          "charset=utf-8\" /><style type=\"text/css\"><!-- img{width:100%; "
                          "height:auto;}  ") +
           style + QStringLiteral("--></style></head>") + fragment + QStringLiteral("</html>");
}

QString PreviewPage::replaceImageReferences(const QString &page,
                                            const QMap<QString, QString> &images, bool packageMode)
{
    const QString opening = QStringLiteral("src=\"");
    const QString prefix = packageMode ? QStringLiteral("assets/") : QString();
    QString result = page;
    for (auto it = images.cbegin(); it != images.cend(); ++it) {
        // With the closing quote in the match, "a.png" cannot eat the start of
        // "a.png.jpg"; the quote is put back unchanged.
        const QString replacement = opening + it.value() + QLatin1Char('"');
        // Each image is replaced under up to two spellings: its key and its reference name. For
        // example, with packageMode and key "a.png", src="assets/a.png" becomes src="<data URI>".
        result.replace(opening + prefix + it.key() + QLatin1Char('"'), replacement);
        const QString encoded = AttachmentFolder::referenceName(it.key());
        // When the reference name equals the key, the page is not searched a second time.
        if (encoded != it.key())
            result.replace(opening + prefix + encoded + QLatin1Char('"'), replacement);
    }
    return result;
}

std::function<bool(const QString &name)> PreviewPage::imageReferenceFinder(const QString &page,
                                                                           bool packageMode)
{
    // The value of every `src="` up to the next quote, overlapping ones included: a
    // name without a quote is referred to exactly when it is one of these.
    const QString opening = QStringLiteral("src=\"");
    QSet<QString> values;
    // Searching again from at + 1, not after the closing quote, keeps an opening that sits inside
    // another value. For src="x src="y", the values are `x src=` and `y`.
    for (qsizetype at = page.indexOf(opening); at >= 0; at = page.indexOf(opening, at + 1)) {
        const qsizetype start = at + opening.size();
        const qsizetype end = page.indexOf(QLatin1Char('"'), start);
        // An opening with no quote after it ends the scan, since no later opening can have one
        // either.
        if (end < 0)
            break;
        values.insert(page.mid(start, end - start));
    }
    const QString prefix = packageMode ? QStringLiteral("assets/") : QString();
    return [page, opening, prefix, values = std::move(values)](const QString &name) {
        const auto found = [&](const QString &value) {
            // The collected values stop at the first quote, so a name holding a quote can never be
            // among them. It is looked for in the page as a whole attribute instead.
            return value.contains(QLatin1Char('"'))
                       ? page.contains(opening + value + QLatin1Char('"'))
                       : values.contains(value);
        };
        return found(prefix + name) || found(prefix + AttachmentFolder::referenceName(name));
    };
}

QString PreviewPage::styleSheetText(const QString &supportFolder, const QString &styleName)
{
    if (styleName.isEmpty())
        return QString();
    // The user's own folder, which a sync client or a link may fill with anything.
    const RegularFile::Contents css =
        RegularFile::readWhole(QStringLiteral("%1/CSSStyles/%2").arg(supportFolder, styleName));
    // The sheet is read from "<supportFolder>/CSSStyles/<styleName>". A failed read gives an empty
    // sheet, so the page still renders, unstyled.
    return css.ok ? QString::fromUtf8(css.bytes) : QString();
}

QString PreviewPage::render(const QString &text, const QString &language, bool doCriticMarkup,
                            const QString &style, const QMap<QString, QString> &images,
                            bool packageMode)
{
    const QString fragment = ConversionDriver::transformString(text, language, doCriticMarkup);
    return replaceImageReferences(pageWithStyle(style, fragment), images, packageMode);
}

namespace {

// The platform's blanks: tab and the space separators. The only one below 0x80 is
// the space: most text is decided without a look-up in the character tables.
bool isBlank(char16_t u)
{
    if (u < 0x80)
        return u == u' ' || u == u'\t';
    return QChar::category(char32_t(u)) == QChar::Separator_Space;
}

} // namespace

bool PreviewPage::isLineBreak(char16_t u)
{
    // Line feed, vertical tab, form feed and carriage return, then next line and the line and
    // paragraph separators.
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

PreviewPage::Counts PreviewPage::count(const QString &text, bool countWhitespaces,
                                       bool countNewlines, bool charsAsWords)
{
    Counts counts = countRun(text, countWhitespaces, countNewlines, charsAsWords);
    if (counts.characters == 0)
        counts.words = 0;
    return counts;
}

PreviewPage::Counts PreviewPage::countRun(QStringView text, bool countWhitespaces,
                                          bool countNewlines, bool charsAsWords)
{
    Counts counts;
    qsizetype characters = 0;
    qsizetype piece = 0;
    // endPiece closes the run of non-blank characters. A run of two or more is a word, and a
    // single character is a word only with charsAsWords: "a bc d" gives 1 word, or 3 with
    // charsAsWords.
    auto endPiece = [&] {
        if (piece > 1 || (piece == 1 && charsAsWords))
            ++counts.words;
        piece = 0;
    };
    // Iteration is by UTF-16 unit, so a character outside the Basic Multilingual Plane adds two to
    // characters and to its piece.
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        const bool blank = isBlank(c);
        const bool lineBreak = isLineBreak(c);
        if (blank || lineBreak)
            endPiece();
        else
            ++piece;
        // Non-blank characters are always counted, blanks and breaks only when their flag asks.
        // With both flags false, "a b\n" has 2 characters.
        if ((blank && !countWhitespaces) || (lineBreak && !countNewlines))
            continue;
        ++characters;
    }
    // The last piece has no blank after it to close it.
    endPiece();
    counts.characters = characters;
    return counts;
}

QString PreviewPage::counterText(const Counts &counts)
{
    // For example, 12 words and 80 characters give "12:80".
    return QStringLiteral("%1:%2").arg(counts.words).arg(counts.characters);
}
