#include "markup/markdown/markdownconverter.h"

#include "markup/attributetext.h"
#include "markup/conversionbudget.h"
#include "markup/conversionprofile.h"
#include "markup/linearregex.h"
#include "markup/markdown/abbreviationmarker.h"
#include "markup/textsearch.h"
#include "markup/zephyl/firstoccurrencereplacer.h"

#include "platform/log.h"
#include "platform/userdefaults.h"
#include "shared/htmlescape.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QStringMatcher>

#include <unicode/uchar.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <exception>
#include <map>
#include <new>
#include <optional>
#include <stdexcept>

namespace {

// ---- character classes -------------------------------------------------------------

bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isWhite(QChar c)
{
    return isBlank(c) || isLineBreak(c);
}

template <typename Pred> QStringView trimmedViewBy(QStringView text, Pred pred)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && pred(text.at(start)))
        ++start;
    while (end > start && pred(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

template <typename Pred> QString trimmedBy(QStringView text, Pred pred)
{
    return trimmedViewBy(text, pred).toString();
}

QString trimWhite(QStringView text)
{
    return trimmedBy(text, isWhite);
}

QStringView trimmedWhiteView(QStringView text)
{
    return trimmedViewBy(text, isWhite);
}

QStringView trimmedBlankView(QStringView text)
{
    return trimmedViewBy(text, isBlank);
}

QString trimBlanks(QStringView text)
{
    return trimmedBy(text, isBlank);
}

bool isAllBlank(QStringView text)
{
    for (const QChar c : text) {
        if (!isBlank(c))
            return false;
    }
    return true;
}

bool isAllDigits(QStringView text)
{
    for (const QChar c : text) {
        if (c.category() != QChar::Number_DecimalDigit)
            return false;
    }
    return true;
}

// The first line-break character (as isLineBreak) in data[from, n), or n. Eight
// characters are tested at a time: the passes that walk every line of a long note
// spend most of their time looking for the end of the line.
qsizetype lineBreakFrom(const char16_t *data, qsizetype from, qsizetype n)
{
    if (from >= n)
        return from;
    qsizetype i = from;
#ifdef __SSE2__
    const __m128i belowBreaks = _mm_set1_epi16(0x0D);
    const __m128i nextLine = _mm_set1_epi16(0x85);
    const __m128i lineSeparator = _mm_set1_epi16(0x2028);
    const __m128i paragraphSeparator = _mm_set1_epi16(0x2029);
    for (; i + 8 <= n; i += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        // Zero where the character is at most 0x0D (a control character: the break
        // is told from the others below).
        const __m128i low =
            _mm_cmpeq_epi16(_mm_subs_epu16(chunk, belowBreaks), _mm_setzero_si128());
        const __m128i hits = _mm_or_si128(_mm_or_si128(low, _mm_cmpeq_epi16(chunk, nextLine)),
                                          _mm_or_si128(_mm_cmpeq_epi16(chunk, lineSeparator),
                                                       _mm_cmpeq_epi16(chunk, paragraphSeparator)));
        if (_mm_movemask_epi8(hits) == 0)
            continue;
        // A tab or another control character below the breaks gives a hit too.
        for (qsizetype k = i; k < i + 8; ++k) {
            if (isLineBreak(QChar(data[k])))
                return k;
        }
    }
#endif
    for (; i < n; ++i) {
        if (isLineBreak(QChar(data[i])))
            return i;
    }
    return n;
}

// Whether the text holds a line break other than the line feed. Several passes ask
// it of the whole note, so eight characters are tested at a time.
bool holdsLineBreakBesidesFeed(QStringView text)
{
    const char16_t *data = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i feed = _mm_set1_epi16(0x0A);
    const __m128i lastBreak = _mm_set1_epi16(0x0D);
    const __m128i nextLine = _mm_set1_epi16(0x85);
    const __m128i lineSeparator = _mm_set1_epi16(0x2028);
    const __m128i paragraphSeparator = _mm_set1_epi16(0x2029);
    for (; i + 8 <= n; i += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        // From 0x0B to 0x0D: at most 0x0D, and not at most the line feed.
        const __m128i upToLast = _mm_cmpeq_epi16(_mm_subs_epu16(chunk, lastBreak), zero);
        const __m128i upToFeed = _mm_cmpeq_epi16(_mm_subs_epu16(chunk, feed), zero);
        const __m128i hits =
            _mm_or_si128(_mm_andnot_si128(upToFeed, upToLast),
                         _mm_or_si128(_mm_cmpeq_epi16(chunk, nextLine),
                                      _mm_or_si128(_mm_cmpeq_epi16(chunk, lineSeparator),
                                                   _mm_cmpeq_epi16(chunk, paragraphSeparator))));
        if (_mm_movemask_epi8(hits) != 0)
            return true;
    }
#endif
    for (; i < n; ++i) {
        if (data[i] != u'\n' && isLineBreak(QChar(data[i])))
            return true;
    }
    return false;
}

// The first run of four spaces at or after `from` (not negative), or -1: what a
// search for "    " gives, eight places at a time. The note's every line is
// searched for them before any other pass.
qsizetype fourSpacesFrom(QStringView text, qsizetype from)
{
    const char16_t *data = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = from;
#ifdef __SSE2__
    const __m128i space = _mm_set1_epi16(u' ');
    for (; i + 11 <= n; i += 8) {
        const auto at = [&](qsizetype k) {
            return _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + k)),
                                   space);
        };
        const int mask = _mm_movemask_epi8(
            _mm_and_si128(_mm_and_si128(at(0), at(1)), _mm_and_si128(at(2), at(3))));
        if (mask != 0)
            return i + __builtin_ctz(unsigned(mask)) / 2;
    }
#endif
    for (; i + 4 <= n; ++i) {
        if (data[i] == u' ' && data[i + 1] == u' ' && data[i + 2] == u' ' && data[i + 3] == u' ')
            return i;
    }
    return -1;
}

// The same in a view, up to `n` (at most its size).
qsizetype lineBreakFrom(QStringView text, qsizetype from, qsizetype n)
{
    return lineBreakFrom(text.utf16(), from, n);
}

// The first line feed at or after `from` (not negative) in the text, or -1: what
// indexOf gives, without a library call per line on the passes that go line by line.
qsizetype lineFeedFrom(QStringView text, qsizetype from)
{
    const char16_t *data = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = from;
#ifdef __SSE2__
    const __m128i lineFeed = _mm_set1_epi16(u'\n');
    for (; i + 8 <= n; i += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(chunk, lineFeed));
        if (mask != 0)
            return i + __builtin_ctz(unsigned(mask)) / 2;
    }
#endif
    for (; i < n; ++i) {
        if (data[i] == u'\n')
            return i;
    }
    return -1;
}

// The first "<" or ">" in data[from, n), or n; eight characters at a time as above.
qsizetype angleFrom(const char16_t *data, qsizetype from, qsizetype n)
{
    qsizetype i = from;
#ifdef __SSE2__
    const __m128i open = _mm_set1_epi16(u'<');
    const __m128i close = _mm_set1_epi16(u'>');
    for (; i + 8 <= n; i += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const __m128i hits =
            _mm_or_si128(_mm_cmpeq_epi16(chunk, open), _mm_cmpeq_epi16(chunk, close));
        if (_mm_movemask_epi8(hits) != 0)
            break;
    }
#endif
    for (; i < n; ++i) {
        if (data[i] == u'<' || data[i] == u'>')
            return i;
    }
    return n;
}

// The first position at or after `from` where the characters `first` and `second`
// stand one after the other in data[0, n), or -1.
qsizetype findPair(const char16_t *data, qsizetype from, qsizetype n, char16_t first,
                   char16_t second)
{
    return TextSearch::findPair(QStringView(data, n), first, second, from);
}

// Whether a character is common in notes and in the HTML written from them.
bool isCommonCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u' ' || c == u'\n' || c == u'<' || c == u'>' || c == u'"' ||
           c == u'/' || c == u'=' || c == u'.' || c == u',' || c == u'\t';
}

// The first occurrence of a short literal at or after `from` (not negative), or -1.
// It goes from one occurrence of the literal's first uncommon character to the next
// (a vectorised character search), which is much faster on long notes than the
// general substring search when that character is rare. A literal made of common
// characters only ("<http", a line feed and "=") is found by the places where its
// first two characters stand together: going from one line feed, "<" or frequent
// letter to the next would stop every few characters, and the skipping search
// skips little over prose.
qsizetype findShort(QStringView text, QStringView needle, qsizetype from = 0)
{
    if (needle.isEmpty())
        return from <= text.size() ? from : -1;
    const qsizetype m = needle.size();
    const qsizetype n = text.size();
    qsizetype key = 0;
    while (key < m && isCommonCharacter(needle.at(key)))
        ++key;
    const auto byPairs = [&](qsizetype start) -> qsizetype {
        const char16_t *data = text.utf16();
        const char16_t *literal = needle.utf16();
        ConversionBudget::Meter meter;
        for (qsizetype at = findPair(data, start, n, literal[0], literal[1]); at >= 0;
             at = findPair(data, at + 1, n, literal[0], literal[1])) {
            meter.add();
            if (at + m > n)
                return -1;
            qsizetype k = 2;
            while (k < m && data[at + k] == literal[k])
                ++k;
            if (k == m)
                return at;
        }
        return -1;
    };
    if (key == m && m >= 2)
        return byPairs(from);
    if (key == m)
        key = 0;
    const QChar keyChar = needle.at(key);
    // A key character that stands everywhere (a run of "]" searched for "](") makes
    // each step of this search a call that finds it at once: after many such steps
    // the pairs, eight places at a time, are quicker.
    qsizetype misses = 0;
    for (qsizetype at = text.indexOf(keyChar, from + key); at >= 0;
         at = text.indexOf(keyChar, at + 1)) {
        const qsizetype start = at - key;
        if (start + m > n)
            return -1;
        if (m >= 2 && ++misses == 256)
            return byPairs(start);
        bool same = true;
        for (qsizetype k = 0; k < m && same; ++k)
            same = text.at(start + k) == needle.at(k);
        if (same)
            return start;
    }
    return -1;
}

bool holdsShort(QStringView text, QStringView needle)
{
    return findShort(text, needle) >= 0;
}

// A line of a text as [start, end), the line end not included.
struct LineSpan
{
    qsizetype start;
    qsizetype end;
};

// Splits at every line-break character, as a split at the newline character set
// does: CR LF gives an empty piece between the two.
QList<LineSpan> splitAtLineBreaks(QStringView text)
{
    QList<LineSpan> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text.at(i))) {
            lines.append({start, i});
            start = i + 1;
        }
    }
    lines.append({start, text.size()});
    return lines;
}

QStringList splitLinesAtBreaks(QStringView text)
{
    QStringList pieces;
    for (const LineSpan &line : splitAtLineBreaks(text))
        pieces.append(text.mid(line.start, line.end - line.start).toString());
    return pieces;
}

// ---- placeholder restore ------------------------------------------------------------

// Where the "%" closing a token stands when its marker starts at `at` (the marker,
// ASCII digits, "%"), or -1 when no token starts there.
qsizetype tokenClose(QStringView text, qsizetype at, qsizetype markerSize)
{
    qsizetype end = at + markerSize;
    while (end < text.size() && text.at(end).isDigit() && text.at(end).unicode() < 128)
        ++end;
    if (end == at + markerSize || end >= text.size() || text.at(end) != u'%')
        return -1;
    return end;
}

// What a restore does with the tokens it writes when nobody needs to know.
struct IgnoreUse
{
    void operator()(QStringView) const {}
};

// Writes `text` into `out` with every token (the marker, a number and "%") that
// `pieceOf` knows replaced by its piece, and the tokens inside that piece by theirs,
// and so on: what restoring the tokens from the newest down gives (a newer piece
// holds older tokens, never the other way round), in one pass over the text and the
// pieces written. A token met again inside its own piece stays as it stands. Each
// token written is handed to `onUse`.
template <typename PieceOf, typename OnUse>
void appendExpanded(QString &out, QStringView text, const PieceOf &pieceOf, QStringView marker,
                    QList<QStringView> &active, const OnUse &onUse)
{
    qsizetype copied = 0;
    ConversionBudget::Meter meter;
    for (qsizetype at = findShort(text, marker); at >= 0; at = findShort(text, marker, at + 1)) {
        meter.add();
        const qsizetype end = tokenClose(text, at, marker.size());
        if (end < 0)
            continue;
        const QStringView token = text.mid(at, end + 1 - at);
        const auto piece = pieceOf(token);
        if (!piece || active.contains(token))
            continue;
        out += text.mid(copied, at - copied);
        active.append(token);
        onUse(token);
        appendExpanded(out, *piece, pieceOf, marker, active, onUse);
        active.removeLast();
        copied = end + 1;
        at = end;
    }
    out += text.mid(copied);
}

// The size of what appendExpanded writes for `text`.
template <typename PieceOf>
qsizetype expandedSize(QStringView text, const PieceOf &pieceOf, QStringView marker,
                       QList<QStringView> &active)
{
    qsizetype size = text.size();
    ConversionBudget::Meter meter;
    for (qsizetype at = findShort(text, marker); at >= 0; at = findShort(text, marker, at + 1)) {
        meter.add();
        const qsizetype end = tokenClose(text, at, marker.size());
        if (end < 0)
            continue;
        const QStringView token = text.mid(at, end + 1 - at);
        const auto piece = pieceOf(token);
        if (!piece || active.contains(token))
            continue;
        active.append(token);
        size += expandedSize(*piece, pieceOf, marker, active) - token.size();
        active.removeLast();
        at = end;
    }
    return size;
}

template <typename PieceOf, typename OnUse = IgnoreUse>
void restoreAllTokens(QString &text, const PieceOf &pieceOf, const QString &marker,
                      const OnUse &onUse = {})
{
    if (findShort(text, marker) < 0)
        return;
    // Exactly the room the result takes: a generous guess on a long note asks the
    // system for fresh pages, each of which costs a fault when first written.
    QList<QStringView> active;
    const qsizetype size = expandedSize(text, pieceOf, marker, active);
    QString out;
    out.reserve(size);
    appendExpanded(out, text, pieceOf, marker, active, onUse);
    text = out;
}

// ---- links --------------------------------------------------------------------------------

// The titled link rows can only match inside one line, and only on a line that
// holds "](", then ' "', then '")' in that order; running them on such lines alone
// gives the same matches without their cubic backtracking on lines full of
// untitled links.
bool mayHoldTitledLink(QStringView line)
{
    const qsizetype open = line.indexOf(u"](");
    if (open < 0)
        return false;
    const qsizetype quote = line.indexOf(u" \"", open + 2);
    return quote >= 0 && line.indexOf(u"\")", quote + 2) >= 0;
}

struct FoundMatch
{
    TextRange range;  // in the whole text
    RegexMatch match; // in the text it was found in (the whole text or one line)
};

// The matches of a pattern that cannot reach across a line end and whose matches
// all hold `needle`: only the lines holding the needle (and passing `candidate`) are
// searched, each on its own. The same matches as a search of the whole text.
QList<FoundMatch> findInLinesHolding(const QString &text, const QString &pattern,
                                     QStringView needle, bool (*candidate)(QStringView))
{
    QList<FoundMatch> found;
    const QStringView all(text);
    for (qsizetype at = findShort(all, needle); at >= 0;) {
        qsizetype start = at;
        while (start > 0 && !isLineBreak(all.at(start - 1)))
            --start;
        const qsizetype end = lineBreakFrom(all, at, all.size());
        const QStringView line = all.mid(start, end - start);
        ConversionBudget::progress(line.size() + 1);
        if (!candidate || candidate(line)) {
            for (const RegexMatch &m : MarkupRegex::matches(line.toString(), pattern, {}))
                found.append({{m.range(0).location + start, m.range(0).length}, m});
        }
        if (end >= all.size())
            break;
        at = findShort(all, needle, end + 1);
    }
    return found;
}

// The first line break in [from, to), or -1. A long stretch searched is reported
// as progress: a search can run over a whole note.
qsizetype lineBreakIn(QStringView text, qsizetype from, qsizetype to)
{
    const qsizetype at = lineBreakFrom(text, from, to);
    if (at - from >= 4096)
        ConversionBudget::progress(at - from);
    return at < to ? at : -1;
}

// The matches of "\\[(.*?)\\]\\(((.*?))\\)" (opener "[") or the same after "!"
// (opener "!["), as a search of the text gives them: from an opener, the first "]("
// after it on the line, then the first ")" after that on the line. When an opener
// finds none, no later opener on the same line can.
//
// The openers are taken left to right, so the "](" and the ")" found for one are
// still the first ones for the next opener until it has passed them: each is looked
// for again only then. Looking for them afresh from every opener searched the rest
// of the note from each line of "[" without a link, until the next link far below.
QList<FoundMatch> inlineLinks(const QString &text, QStringView opener)
{
    QList<FoundMatch> found;
    const QStringView all(text);
    const qsizetype n = all.size();
    qsizetype nextMiddle = -2; // the first "](" at or after the last search's start
    qsizetype nextClose = -2;  // the same for ")"
    ConversionBudget::Meter meter;
    for (qsizetype at = findShort(all, opener); at >= 0;) {
        meter.add();
        const qsizetype from = at + opener.size();
        if (nextMiddle != -1 && nextMiddle < from)
            nextMiddle = findShort(all, u"](", from);
        const qsizetype middle = nextMiddle;
        if (middle < 0)
            break;
        qsizetype lineBreak = lineBreakIn(all, from, middle);
        if (lineBreak < 0) {
            if (nextClose != -1 && nextClose < middle + 2)
                nextClose = all.indexOf(u')', middle + 2);
            const qsizetype close = nextClose;
            lineBreak = lineBreakIn(all, middle + 2, close < 0 ? n : close);
            if (lineBreak < 0 && close >= 0) {
                const TextRange whole{at, close + 1 - at};
                const TextRange target{middle + 2, close - middle - 2};
                found.append(
                    {whole, RegexMatch(text, {whole, {from, middle - from}, target, target})});
                at = findShort(all, opener, close + 1);
                continue;
            }
            if (lineBreak < 0)
                break;
        }
        at = findShort(all, opener, lineBreak + 1);
    }
    return found;
}

// The opener inlineLinks takes for a row whose pattern it stands in for, or an empty
// view for the rows whose patterns run.
QStringView inlineLinkOpener(const RegexRule &row)
{
    if (row.name == u"image" && row.pattern == u"!\\[(.*?)\\]\\(((.*?))\\)")
        return u"![";
    if (row.name == u"hyperlinkNamed" && row.pattern == u"\\[(.*?)\\]\\(((.*?))\\)")
        return u"[";
    return {};
}

QList<FoundMatch> findMatches(const QString &text, const QString &pattern, bool titledRow)
{
    if (titledRow)
        return findInLinesHolding(text, pattern, u"\")", mayHoldTitledLink);
    QList<FoundMatch> found;
    for (const RegexMatch &m : MarkupRegex::matches(text, pattern, {}))
        found.append({m.range(0), m});
    return found;
}

bool isTitledRow(const RegexRule &row)
{
    return row.name == u"imageWithTitle" || row.name == u"hyperlinkNamedWithTitle";
}

// ---- escapes ---------------------------------------------------------------------------------

struct EscapeRow
{
    char16_t character;
    const char16_t *token;
    const char16_t *restored;
};

const EscapeRow escapeRows[] = {
    {u'\\', u"<%%01%%>", u"\\"}, {u'*', u"<%%02%%>", u"*"}, {u'_', u"<%%03%%>", u"_"},
    {u'{', u"<%%04%%>", u"{"},   {u'}', u"<%%05%%>", u"}"}, {u'(', u"<%%06%%>", u"("},
    {u')', u"<%%07%%>", u")"},   {u'[', u"<%%08%%>", u"["}, {u']', u"<%%09%%>", u"]"},
    {u'>', u"<%%10%%>", u">"},   {u'#', u"<%%11%%>", u"#"}, {u'.', u"<%%12%%>", u"."},
    {u'!', u"<%%13%%>", u"!"},   {u'+', u"<%%14%%>", u"+"}, {u'-', u"<%%15%%>", u"-"},
    {u'`', u"<%%16%%>", u" `"},  {u'|', u"<%%17%%>", u"|"},
};

const QString protectedBacktickToken = QStringLiteral("<%%16%%>");

// A list marker "*" is kept from the emphasis rows behind this character while
// they run (a noncharacter, so no note holds it by accident).
const QChar bulletStandIn(0xFDD0);

QString withArg(const char *format, const QString &argument)
{
    QString text = QString::fromLatin1(format);
    const qsizetype at = text.indexOf(QLatin1String("%@"));
    if (at >= 0)
        text.replace(at, 2, argument);
    return text;
}

} // namespace

// ---- flavours -----------------------------------------------------------------------------

QVariantMap MarkdownFlavour::markdownExtra()
{
    return {{tables_piped, true}, {tilde_strike, true},    {bibliography, false},
            {footnotes, true},    {definition_list, true}, {javascript_anchors, true}};
}

QVariantMap MarkdownFlavour::multiMarkdown()
{
    return {{tables_piped, true},    {toc_create, true},        {tilde_strike, false},
            {abbreviations, true},   {bibliography, true},      {footnotes, true},
            {definition_list, true}, {javascript_anchors, true}};
}

// ---- set-up --------------------------------------------------------------------------------

MarkdownConverter::MarkdownConverter(const QString &text)
{
    setUp(text);
}

MarkdownConverter::MarkdownConverter(const QString &text, const QVariantMap &flavour)
{
    setUp(text);
    setFlavour(flavour);
}

void MarkdownConverter::setUp(const QString &text)
{
    setHTML5orXHTML();
    codePieces_.clear(codePieces_.nextNumber());
    firstLinkNumber_ += linkPieces_.size();
    linkPieces_.clear();
    extendToMarkdownExtra = false;
    extendToMultiMarkdown = false;
    mdFlavour.clear();
    definitionBlocksEscaped.clear();
    random_ = [] { return int(QRandomGenerator::global()->bounded(1, 100)); };
    initWithString(text, regexMarkdown());
}

void MarkdownConverter::setFlavour(const QVariantMap &flavour)
{
    mdFlavour = flavour;
    if (flavour.contains(QLatin1String(MarkdownFlavour::javascript_anchors))) {
        javaScriptHashStart = QStringLiteral("javascript:;\" onclick=\"document.location.hash='");
        javaScriptHashEnd = QStringLiteral("';");
    } else {
        javaScriptHashStart = QStringLiteral("#");
        javaScriptHashEnd = QString(QLatin1String(""));
    }
}

bool MarkdownConverter::flag(const char *key) const
{
    return UserDefaults::boolFromValue(mdFlavour.value(QLatin1String(key)));
}

RegexRules MarkdownConverter::firstRegexMarkdown() const
{
    // The rule rows are written with possessive quantifiers: the same lines match
    // (nothing after the dash run can be given back and still end the line), without
    // the quadratic backtracking on long lines of dashes. The heading rows first look
    // whether the next line starts with the underline character at all (the lazy
    // title cannot cross a line end), which spares the lazy walk on other lines.
    // firstSimpleTransform runs the rule rows as one scan (horizontalRules), and the
    // heading rows as scans (setextHeadings) on a note without other line breaks than
    // the line feed.
    return {
        RegexRule::regex(QStringLiteral("headline1Alternative"),
                         QStringLiteral("(?m)^(?=.*+\\n=)(.+?)[ ]*\\n(=+)[ ]*\\n+"),
                         QStringLiteral("<h1>$1</h1>\n")),
        RegexRule::regex(QStringLiteral("headline2Alternative"),
                         QStringLiteral("(?m)^(?=.*+\\n-)(.+?)[ ]*\\n(-+)[ ]*\\n+"),
                         QStringLiteral("<h2>$1</h2>\n")),
        RegexRule::regex(QStringLiteral("horizontalLineDash"),
                         QStringLiteral("(?m)^[ ]{0,3}([-]++)[ -]*+$"),
                         QStringLiteral("<hr") + HTML_close),
        RegexRule::regex(QStringLiteral("horizontalLineAsterik"),
                         QStringLiteral("(?m)^[ ]{0,3}([*]++)[ *]*+$"),
                         QStringLiteral("<hr") + HTML_close),
        RegexRule::regex(QStringLiteral("horizontalLineUnderscore"),
                         QStringLiteral("(?m)^[ ]{0,3}([_]++)[ _]*+$"),
                         QStringLiteral("<hr") + HTML_close),
    };
}

RegexRules MarkdownConverter::regexMarkdownLinks() const
{
    // The address rows test for a preceding '="' after their first character rather
    // than before it: the same matches, but the search can skip ahead to a literal
    // first character instead of trying every position. The image and hyperlinkNamed
    // rows are found by inlineLinks, which reads their patterns without a matcher.
    return {
        RegexRule::regex(
            QStringLiteral("imageWithTitle"), QStringLiteral(R"~(!\[(.*?)\]\(((.*?)) "(.*?)"\))~"),
            QStringLiteral(R"~(<img src=\"$2\" alt=\"$1\" title=\"$4\")~") + HTML_close),
        RegexRule::regex(QStringLiteral("image"), QStringLiteral(R"~(!\[(.*?)\]\(((.*?))\))~"),
                         QStringLiteral(R"~(<img src=\"$2\" alt=\"$1\")~") + HTML_close),
        RegexRule::regex(QStringLiteral("hyperlinkNamedWithTitle"),
                         QStringLiteral(R"~(\[(.*?)\]\(((.*?)) "(.*?)"\))~"),
                         QStringLiteral(R"~(<a href=\"$2\" title=\"$4\">$1</a>)~")),
        RegexRule::regex(QStringLiteral("hyperlinkNamed"),
                         QStringLiteral(R"~(\[(.*?)\]\(((.*?))\))~"),
                         QStringLiteral(R"~(<a href=\"$2\">$1</a>)~")),
        RegexRule::regex(
            QStringLiteral("hyperlink"),
            QStringLiteral(
                R"~(<(?<!=\"<)(http[s]{0,1}:\/\/[a-zA-Z0-9-]*+\.)(([a-zA-Z0-9-]+\.)*[a-zA-Z0-9-\.\/\_\?\%\#\&amp;\=\;\~\!\(\)]+)>)~"),
            QStringLiteral(R"~(<a href=\"$1$2\">$1$2</a>)~")),
        // Addresses in angle brackets that the row above does not take (a short
        // first host label, a host without a dot, a port): without this row the
        // browser would swallow them as unknown tags.
        RegexRule::regex(QStringLiteral("hyperlinkAngled"),
                         QStringLiteral(R"~(<(?<!=\"<)(https?://[^\s<>"]+)>)~"),
                         QStringLiteral(R"~(<a href=\"$1\">$1</a>)~")),
        RegexRule::regex(
            QStringLiteral("hyperlinkPlain"),
            QStringLiteral(
                R"~((h(?<!=\"h)ttp[s]{0,1}:\/\/[a-zA-Z0-9-]*+\.)(([a-zA-Z0-9-]+\.)*[a-zA-Z0-9-\.\/\_\?\%\#\&amp;\=\;\~\!\(\)]+))~"),
            QStringLiteral("$1$2")),
    };
}

RegexRules MarkdownConverter::regexMarkdown() const
{
    // runSimpleTransform runs these rows as scans of their own (wrapBetweenDelimiters,
    // atxHeadings): the same text comes out without a search of the whole note per row.
    return {
        RegexRule::dotAll(QStringLiteral("boldAlternative"), QStringLiteral("\\_\\_(.*?)\\_\\_"),
                          QStringLiteral("<strong>$1</strong>")),
        RegexRule::dotAll(QStringLiteral("bold"), QStringLiteral("\\*\\*(.*?)\\*\\*"),
                          QStringLiteral("<strong>$1</strong>")),
        RegexRule::dotAll(QStringLiteral("inverseAlternative"), QStringLiteral("\\_(.*?)\\_"),
                          QStringLiteral("<em>$1</em>")),
        RegexRule::dotAll(QStringLiteral("inverseRegular"), QStringLiteral("\\*(.*?)\\*"),
                          QStringLiteral("<em>$1</em>")),
        RegexRule::regex(QStringLiteral("headline6"),
                         QStringLiteral("(?m)^[#]{6,6}[ ](.+?)[ ]*\\#*$"),
                         QStringLiteral("<h6>$1</h6>")),
        RegexRule::regex(QStringLiteral("headline5"),
                         QStringLiteral("(?m)^[#]{5,5}[ ](.+?)[ ]*\\#*$"),
                         QStringLiteral("<h5>$1</h5>")),
        RegexRule::regex(QStringLiteral("headline4"),
                         QStringLiteral("(?m)^[#]{4,4}[ ](.+?)[ ]*\\#*$"),
                         QStringLiteral("<h4>$1</h4>")),
        RegexRule::regex(QStringLiteral("headline3"),
                         QStringLiteral("(?m)^[#]{3,3}[ ](.+?)[ ]*\\#*$"),
                         QStringLiteral("<h3>$1</h3>")),
        RegexRule::regex(QStringLiteral("headline2"),
                         QStringLiteral("(?m)^[#]{2,2}[ ](.+?)[ ]*\\#*$"),
                         QStringLiteral("<h2>$1</h2>")),
        RegexRule::regex(QStringLiteral("headline1"),
                         QStringLiteral("(?m)^[#]{1,1}[ ](.+?)[ ]*\\#*$"),
                         QStringLiteral("<h1>$1</h1>")),
    };
}

// ---- transform -----------------------------------------------------------------------------

void MarkdownConverter::normalise()
{
    // Windows line ends would leave a carriage return on every "empty" line, and no
    // list, quote or code block would be found in a note saved that way.
    if (str.contains(u'\r'))
        str = Regex::replaceLiteral(str, QStringLiteral("\r\n"), QStringLiteral("\n"));
    // One pass over the lines writes what emptying the blank lines, framing the text
    // in "\n\n" and "\n", writing every four spaces as a tab and cutting every run of
    // three or more line feeds to two gave one after the other: no run of spaces
    // reaches across a line end, and the tabs written make no line feed.
    QString out;
    out.reserve(str.size() + 4);
    qsizetype feeds = 0; // the line feeds the text written ends with
    const auto feed = [&out, &feeds] {
        if (feeds < 2)
            out += u'\n';
        ++feeds;
    };
    feed();
    feed();
    // The four spaces are searched for over the whole text, once: a search per line
    // costs more than the line.
    const QStringView view(str);
    qsizetype spaces = fourSpacesFrom(view, 0);
    qsizetype start = 0;
    while (true) {
        const qsizetype end = lineFeedFrom(view, start);
        const qsizetype lineEnd = end < 0 ? view.size() : end;
        const QStringView line = view.mid(start, lineEnd - start);
        if (!isAllBlank(line)) {
            qsizetype copied = start;
            while (spaces >= 0 && spaces < lineEnd) {
                out += view.mid(copied, spaces - copied);
                out += u'\t';
                copied = spaces + 4;
                spaces = fourSpacesFrom(view, copied);
            }
            out += view.mid(copied, lineEnd - copied);
            feeds = 0;
        }
        if (end < 0)
            break;
        feed();
        start = end + 1;
        if (spaces >= 0 && spaces < start)
            spaces = fourSpacesFrom(view, start);
    }
    feed();
    str = out;
}

QString MarkdownConverter::transform()
{
    if (trimmedWhiteView(str).isEmpty())
        return str;
    normalise();

    struct Step
    {
        void (MarkdownConverter::*pass)();
        const char *flavourKey;
        const char *logText;
    };
    // Inline links are turned into HTML before the code comes back, so that link
    // syntax written inside code stays as written.
    static const Step steps[] = {
        {&MarkdownConverter::codeBlockSave, nullptr, "EXCEPTION: - codeBlockSave - %@"},
        {&MarkdownConverter::linkSave, nullptr, "EXCEPTION: - linkSave - %@"},
        {&MarkdownConverter::firstSimpleTransform, nullptr,
         "EXCEPTION: - firstSimpleTransform - %@"},
        {&MarkdownConverter::quoteBlockFormatting, nullptr,
         "EXCEPTION: - quoteBlockFormatting - %@"},
        {&MarkdownConverter::performTables, MarkdownFlavour::tables_piped,
         "EXCEPTION: - performTables - %@"},
        {&MarkdownConverter::runSimpleTransform, nullptr, "EXCEPTION: - simpleTransform - %@"},
        {&MarkdownConverter::toc_create, MarkdownFlavour::toc_create,
         "EXCEPTION: - toc_create - %@"},
        {&MarkdownConverter::performList, nullptr, "EXCEPTION: - performList - %@"},
        {&MarkdownConverter::quoteBlockFormatting, nullptr,
         "EXCEPTION: - quoteBlockFormatting - %@"},
        {&MarkdownConverter::escapeCharacters, nullptr, "EXCEPTION: - escapeCharacters - %@"},
        {&MarkdownConverter::strikethrough, MarkdownFlavour::tilde_strike,
         "EXCEPTION: - strikethrough - %@"},
        {&MarkdownConverter::nl2br, nullptr, "EXCEPTION: - nl2br - %@"},
        {&MarkdownConverter::encodeEmailAddress, nullptr, "EXCEPTION: - encodeEmailAddress - %@"},
        {&MarkdownConverter::performAbbreviations, MarkdownFlavour::abbreviations,
         "EXCEPTION: - abbreviations - %@"},
        {&MarkdownConverter::performBibliography, MarkdownFlavour::bibliography,
         "EXCEPTION: - performBibliography - %@"},
        {&MarkdownConverter::performFootNotes, MarkdownFlavour::footnotes,
         "EXCEPTION: - performFootNotes - %@"},
        {&MarkdownConverter::referenceStyleFormatting, nullptr,
         "EXCEPTION: - referenceStyleFormatting - %@"},
        {&MarkdownConverter::performDefinitionBlock, MarkdownFlavour::definition_list,
         "EXCEPTION: - performDefinitionBlock - %@"},
        {&MarkdownConverter::returnDefinitionBlocks, MarkdownFlavour::definition_list,
         "EXCEPTION: - returDefinitionBlocks - %@"},
        {&MarkdownConverter::linkReturn, nullptr, "EXCEPTION: -[self  linkReturn - %@"},
        {&MarkdownConverter::codeBlockReturn, nullptr, "EXCEPTION: - codeBlockReturn - %@"},
        {&MarkdownConverter::codeBlockReturn, nullptr, "EXCEPTION: - codeBlockReturn 2 - %@"},
        {&MarkdownConverter::unescapeCharacters, nullptr, "EXCEPTION: - unescapeCharacters - %@"},
        {&MarkdownConverter::performPBlocking, nullptr, "EXCEPTION: - performPBlocking - %@"},
    };
    for (const Step &step : steps) {
        if (step.flavourKey && !flag(step.flavourKey))
            continue;
        // The pass's name, as the log text gives it.
        const QString logText = QString::fromLatin1(step.logText);
        const ConversionProfile::Step measured(
            QStringView(logText).mid(logText.indexOf(u'-') + 2).chopped(5).trimmed());
        try {
            (this->*step.pass)();
        } catch (const std::bad_alloc &) {
            // Out of memory or time the conversion as a whole fails (see
            // ConversionDriver).
            throw;
        } catch (const ConversionBudget::Exceeded &) {
            throw;
        } catch (const std::exception &e) {
            Log::message(withArg(step.logText, QString::fromLocal8Bit(e.what())));
        } catch (...) {
            Log::message(withArg(step.logText, QStringLiteral("unknown exception")));
        }
    }
    return str;
}

namespace {

// Whether some line after the first consists of `mark` repeated, then spaces, and
// ends with a line feed: what a setext heading row needs to match anywhere.
bool hasUnderline(const QString &text, QChar mark)
{
    const QChar needle[2] = {u'\n', mark};
    const QStringView find(needle, 2);
    for (qsizetype at = findShort(text, find); at >= 0; at = findShort(text, find, at + 1)) {
        qsizetype i = at + 1;
        while (i < text.size() && text.at(i) == mark)
            ++i;
        while (i < text.size() && text.at(i) == u' ')
            ++i;
        if (i < text.size() && text.at(i) == u'\n')
            return true;
    }
    return false;
}

// What the three rule rows ("(?m)^[ ]{0,3}([-]++)[ -]*+$" and the same with "*" and
// "_") give together: a line of at most three spaces, then the mark, then nothing
// but that mark and spaces becomes `rule`. A line the one row writes cannot match
// another, so one scan does what the three do one after the other.
QString horizontalRules(const QString &text, const QString &rule)
{
    const QStringView all(text);
    const qsizetype n = all.size();
    QString out;
    qsizetype copied = 0;
    qsizetype lineStart = 0;
    while (lineStart < n) {
        qsizetype i = lineStart;
        while (i < n && i - lineStart < 3 && all.at(i) == u' ')
            ++i;
        qsizetype lineEnd = i;
        bool isRule = false;
        if (i < n && (all.at(i) == u'-' || all.at(i) == u'*' || all.at(i) == u'_')) {
            const QChar mark = all.at(i);
            while (lineEnd < n && (all.at(lineEnd) == mark || all.at(lineEnd) == u' '))
                ++lineEnd;
            isRule = lineEnd == n || isLineBreak(all.at(lineEnd));
        }
        lineEnd = lineBreakFrom(all.utf16(), lineEnd, n);
        if (isRule) {
            if (out.isNull())
                out.reserve(text.size());
            out += all.mid(copied, lineStart - copied);
            out += rule;
            copied = lineEnd;
        }
        lineStart = lineEnd + 1;
    }
    if (out.isNull())
        return text;
    out += all.mid(copied);
    return out;
}

// What a heading row ("(?m)^(?=.*+\n=)(.+?)[ ]*\n(=+)[ ]*\n+" to "<h1>$1</h1>\n",
// and the same with "-" and h2) gives on a text whose only line break is the line
// feed: a line of at least one character, followed by a line of nothing but the mark
// and then spaces, and the empty lines after it, become the heading of the first
// line without its closing spaces (but at least its first character).
QString setextHeadings(const QString &text, QChar mark, QLatin1String open, QLatin1String close)
{
    const QStringView all(text);
    const qsizetype n = all.size();
    QString out;
    qsizetype copied = 0;
    for (qsizetype start = 0; start < n;) {
        const qsizetype end = lineFeedFrom(all, start);
        if (end < 0)
            break;
        if (end == start || end + 1 >= n || all.at(end + 1) != mark) {
            start = end + 1;
            continue;
        }
        qsizetype i = end + 1;
        while (i < n && all.at(i) == mark)
            ++i;
        while (i < n && all.at(i) == u' ')
            ++i;
        if (i >= n || all.at(i) != u'\n') {
            start = end + 1;
            continue;
        }
        while (i < n && all.at(i) == u'\n')
            ++i;
        const qsizetype first =
            all.at(start).isHighSurrogate() && start + 1 < end && all.at(start + 1).isLowSurrogate()
                ? 2
                : 1;
        qsizetype titleEnd = end;
        while (titleEnd > start + first && all.at(titleEnd - 1) == u' ')
            --titleEnd;
        if (out.isNull())
            out.reserve(n + n / 16);
        out += all.mid(copied, start - copied);
        out += open;
        out += all.mid(start, titleEnd - start);
        out += close;
        out += u'\n';
        copied = i;
        start = i;
    }
    if (out.isNull())
        return text;
    out += all.mid(copied);
    return out;
}

} // namespace

void MarkdownConverter::firstSimpleTransform()
{
    // The rows of firstRegexMarkdown in table order: the two heading rows, then the
    // three rule rows in one scan.
    const RegexRules rows = firstRegexMarkdown();
    const struct
    {
        QChar mark;
        QLatin1String open;
        QLatin1String close;
    } headings[] = {{u'=', QLatin1String("<h1>"), QLatin1String("</h1>")},
                    {u'-', QLatin1String("<h2>"), QLatin1String("</h2>")}};
    const bool lineFeedsOnly = !holdsLineBreakBesidesFeed(str);
    for (qsizetype i = 0; i < 2; ++i) {
        // The heading rows walk every line; most notes have no underline at all.
        if (!hasUnderline(str, headings[i].mark))
            continue;
        // Without other line breaks a heading row is a scan over the lines; with them
        // the row's pattern runs.
        if (lineFeedsOnly)
            str = setextHeadings(str, headings[i].mark, headings[i].open, headings[i].close);
        else
            replaceMatchesWithPattern(rows.at(i).pattern, rows.at(i).templateText,
                                      rows.at(i).dotMatch);
    }
    str = horizontalRules(str, QStringLiteral("<hr") + HTML_close);
}

namespace {

// A literal every match of a link row holds; a text without it needs no search.
QStringView linkRowNeedle(const RegexRule &row)
{
    if (row.name.startsWith(u"image"))
        return u"![";
    if (row.name.startsWith(u"hyperlinkNamed"))
        return u"](";
    if (row.name == u"hyperlinkPlain")
        return u"http";
    return u"<http";
}

} // namespace

namespace {

// What replacing every match of "d(.*?)d" (dot-all, d a literal delimiter) by
// `open`, the text between and `close` gives: a match begins at the first
// delimiter after the last one and ends at the next delimiter after it; once no
// delimiter follows, no later one can begin a match either.
QString wrapBetweenDelimiters(const QString &text, QStringView delimiter, QLatin1String open,
                              QLatin1String close)
{
    const qsizetype d = delimiter.size();
    qsizetype first = findShort(text, delimiter);
    qsizetype second = first < 0 ? -1 : findShort(text, delimiter, first + d);
    if (second < 0)
        return text;
    QString out;
    out.reserve(text.size() + text.size() / 8);
    const QStringView all(text);
    qsizetype copied = 0;
    while (second >= 0) {
        out += all.mid(copied, first - copied);
        out += open;
        out += all.mid(first + d, second - first - d);
        out += close;
        copied = second + d;
        first = findShort(all, delimiter, copied);
        second = first < 0 ? -1 : findShort(all, delimiter, first + d);
    }
    out += all.mid(copied);
    return out;
}

// "***both***" leaves the bold rows as "<strong>*both</strong>*" and "**a *b***" as
// "<strong>a *b</strong>*", which the emphasis row would close as
// "<strong><em>both</strong></em>". A strong element holding one lone delimiter,
// with another right after its end, makes an em element inside the strong one from
// that delimiter to the element's end.
QString emphasisInsideStrong(const QString &text, QChar delimiter)
{
    const QLatin1String strongStart("<strong>");
    const QString close = QLatin1String("</strong>") + delimiter;
    qsizetype end = text.indexOf(close);
    if (end < 0)
        return text;
    const QStringView all(text);
    QString out;
    qsizetype copied = 0;
    qsizetype searchedUpTo = 0;
    while (end >= 0) {
        // A start before the previous end would hold that end: only the text since
        // then is looked at, so each part of the text is searched once.
        const qsizetype back = all.mid(searchedUpTo, end - searchedUpTo).lastIndexOf(strongStart);
        if (back >= 0) {
            const qsizetype innerStart = searchedUpTo + back + strongStart.size();
            const QStringView inner = all.mid(innerStart, end - innerStart);
            const qsizetype lone = inner.indexOf(delimiter);
            if (lone >= 0 && inner.indexOf(delimiter, lone + 1) < 0 &&
                !inner.contains(QLatin1String("</strong>"))) {
                out += all.mid(copied, innerStart + lone - copied);
                out += QLatin1String("<em>");
                out += inner.mid(lone + 1);
                out += QLatin1String("</em></strong>");
                copied = end + close.size();
            }
        }
        searchedUpTo = end + close.size();
        end = text.indexOf(close, searchedUpTo);
    }
    if (out.isNull())
        return text;
    out += all.mid(copied);
    return out;
}

// What the ATX heading rows ("(?m)^[#]{n,n}[ ](.+?)[ ]*\#*$", n from 6 down to 1,
// each to "<hn>$1</hn>") give together: a line that begins with one to six "#" and
// a blank becomes a heading of that depth, its text running up to the blanks and
// "#" that end the line (at least one character of it). No row can match a line
// another row wrote, so one scan does what the six do one after the other.
QString atxHeadings(const QString &text)
{
    const QStringView all(text);
    const qsizetype n = all.size();
    QString out;
    qsizetype copied = 0;
    for (qsizetype at = all.indexOf(u'#'); at >= 0 && at < n;) {
        qsizetype runEnd = at;
        while (runEnd < n && all.at(runEnd) == u'#')
            ++runEnd;
        const qsizetype depth = runEnd - at;
        const bool atLineStart = at == 0 || isLineBreak(all.at(at - 1));
        if (!atLineStart || depth > 6 || runEnd >= n || all.at(runEnd) != u' ') {
            at = all.indexOf(u'#', runEnd);
            continue;
        }
        const qsizetype textStart = runEnd + 1;
        const qsizetype lineEnd = lineBreakFrom(all, textStart, n);
        if (lineEnd == textStart) {
            at = all.indexOf(u'#', lineEnd);
            continue;
        }
        // The closing blanks and "#" may begin anywhere after the first character.
        qsizetype tail = lineEnd;
        while (tail > textStart && all.at(tail - 1) == u'#')
            --tail;
        while (tail > textStart && all.at(tail - 1) == u' ')
            --tail;
        const qsizetype firstUnits = all.at(textStart).isHighSurrogate() && textStart + 1 < n &&
                                             all.at(textStart + 1).isLowSurrogate()
                                         ? 2
                                         : 1;
        const qsizetype titleEnd = std::max(tail, textStart + firstUnits);
        if (out.isNull())
            out.reserve(text.size() + text.size() / 8);
        out += all.mid(copied, at - copied);
        const QChar digit(char16_t(u'0' + depth));
        out += QLatin1String("<h");
        out += digit;
        out += u'>';
        out += all.mid(textStart, titleEnd - textStart);
        out += QLatin1String("</h");
        out += digit;
        out += u'>';
        copied = lineEnd;
        at = all.indexOf(u'#', lineEnd);
    }
    if (out.isNull())
        return text;
    out += all.mid(copied);
    return out;
}

} // namespace

void MarkdownConverter::runSimpleTransform()
{
    // The rows of regexMarkdown, as scans.
    protectListBullets();
    str = wrapBetweenDelimiters(str, u"__", QLatin1String("<strong>"), QLatin1String("</strong>"));
    str = wrapBetweenDelimiters(str, u"**", QLatin1String("<strong>"), QLatin1String("</strong>"));
    str = emphasisInsideStrong(str, u'_');
    str = emphasisInsideStrong(str, u'*');
    str = wrapBetweenDelimiters(str, u"_", QLatin1String("<em>"), QLatin1String("</em>"));
    str = wrapBetweenDelimiters(str, u"*", QLatin1String("<em>"), QLatin1String("</em>"));
    str = atxHeadings(str);
    restoreListBullets();
}

// The emphasis rows pair "*" across line ends, so the markers of two "*" list items
// would become an em element before the list pass sees them. A "*" that starts a
// line (after blanks) and is followed by a blank is a list marker, never emphasis.
void MarkdownConverter::protectListBullets()
{
    const qsizetype n = str.size();
    for (qsizetype at = str.indexOf(u'*'); at >= 0; at = str.indexOf(u'*', at + 1)) {
        if (at + 1 >= n || (str.at(at + 1) != u' ' && str.at(at + 1) != u'\t'))
            continue;
        qsizetype lineStart = at;
        while (lineStart > 0 && (str.at(lineStart - 1) == u' ' || str.at(lineStart - 1) == u'\t'))
            --lineStart;
        if (lineStart == 0 || isLineBreak(str.at(lineStart - 1)))
            str[at] = bulletStandIn;
    }
}

void MarkdownConverter::restoreListBullets()
{
    str.replace(bulletStandIn, u'*');
}

// ---- code and escapes ---------------------------------------------------------------------

namespace {

// Appends `text` with "&", ">" and "<" written as references; quotes stay as they are.
void appendHardened(QString &out, QStringView text)
{
    HtmlEscape::append(out, text, HtmlEscape::Quotes::Kept);
}

// The decimal digits of a number, written into `digits` (room for 20), and their count.
qsizetype writeDigits(char16_t *digits, qsizetype number)
{
    char16_t reversed[20];
    qsizetype count = 0;
    do {
        reversed[count++] = char16_t(u'0' + number % 10);
        number /= 10;
    } while (number > 0);
    for (qsizetype k = 0; k < count; ++k)
        digits[k] = reversed[count - 1 - k];
    return count;
}

// The text with each range (in order, none overlapping) replaced by the token of
// the piece numbered `firstNumber` + its place in the list, written in place: no
// string per token, and exactly the room the result takes (tokens are longer than
// short spans, and outgrowing a guess copies the whole text again).
QString withTokens(QStringView text, const QList<TextRange> &ranges, const NumberedPieces &pieces,
                   qsizetype firstNumber)
{
    char16_t digits[20];
    const qsizetype fixed = pieces.marker().size() + pieces.close().size();
    qsizetype size = text.size();
    qsizetype number = firstNumber;
    for (const TextRange &range : ranges)
        size += fixed + writeDigits(digits, number++) - range.length;
    QString out;
    out.reserve(size);
    qsizetype copied = 0;
    number = firstNumber;
    for (const TextRange &range : ranges) {
        ConversionBudget::checkpoint();
        out += text.sliced(copied, range.location - copied);
        out += pieces.marker();
        out += QStringView(digits, writeDigits(digits, number++));
        out += pieces.close();
        copied = range.end();
    }
    out += text.sliced(copied);
    return out;
}

} // namespace

namespace {

// Where one round of the indented code block pattern's repeated group
// ("(?>^[ ]*\t[ ]?.+\n(.\n)*\n*)") ends when it starts at `at`, just after a line
// feed, or -1: a line of blanks, a tab and at least one more character, ended by a
// line feed; then every line of a single character; then the empty lines. The group
// is atomic and each part takes all it can, so there is one way through.
qsizetype indentedRoundEnd(QStringView text, qsizetype at)
{
    const qsizetype n = text.size();
    qsizetype i = at;
    while (i < n && text.at(i) == u' ')
        ++i;
    if (i >= n || text.at(i) != u'\t')
        return -1;
    ++i;
    const qsizetype lineEnd = lineFeedFrom(text, i);
    if (lineEnd <= i)
        return -1;
    i = lineEnd + 1;
    while (i < n && text.at(i) != u'\n') {
        // "." takes a whole surrogate pair.
        const qsizetype units =
            text.at(i).isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        if (i + units >= n || text.at(i + units) != u'\n')
            break;
        i += units + 1;
    }
    while (i < n && text.at(i) == u'\n')
        ++i;
    return i;
}

// The matches of "(?m)(\n\n|\A\n)((?>^[ ]*\t[ ]?.+\n(.\n)*\n*)+)", left to right, in a
// text whose only line break is the line feed: a blank line (or the line feed the
// text starts with), then as many rounds of the group as follow one another. Every
// position after a line feed is a line start, so "^" holds wherever a round can
// begin.
QList<TextRange> indentedCodeBlocks(QStringView text)
{
    QList<TextRange> blocks;
    const qsizetype n = text.size();
    const auto rounds = [&text](qsizetype end) {
        for (qsizetype next = indentedRoundEnd(text, end); next >= 0;
             next = indentedRoundEnd(text, end))
            end = next;
        return end;
    };
    qsizetype from = 0;
    if (n > 0 && text.at(0) == u'\n') {
        qsizetype first = n > 1 && text.at(1) == u'\n' ? indentedRoundEnd(text, 2) : -1;
        if (first < 0)
            first = indentedRoundEnd(text, 1);
        if (first >= 0) {
            from = rounds(first);
            blocks.append({0, from});
        }
    }
    const char16_t *data = text.utf16();
    for (qsizetype at = findPair(data, std::max<qsizetype>(from, 1), n, u'\n', u'\n'); at >= 0;
         at = findPair(data, at + 1, n, u'\n', u'\n')) {
        const qsizetype first = indentedRoundEnd(text, at + 2);
        if (first < 0)
            continue;
        const qsizetype end = rounds(first);
        blocks.append({at, end - at});
        at = end - 1;
    }
    return blocks;
}

} // namespace

void MarkdownConverter::codeBlockSave()
{
    // Code shows as written: a protected backtick inside it is given back as the
    // blank, backslash and backtick that were typed.
    const auto literalCode = [](QString code) {
        return code.replace(protectedBacktickToken, QStringLiteral(" \\`"));
    };

    // The spans are written into the store as they are read and their tokens into
    // the text in one copy: a note of short spans makes hundreds of thousands.
    // 1. Double-backtick spans: every "``" inside goes, paired off from the left.
    if (holdsShort(str, u"``")) {
        const qsizetype firstNumber = codePieces_.nextNumber();
        QList<TextRange> ranges;
        for (const RegexMatch &m : matchesForPattern(QStringLiteral("(?s)[`]{2,}(.*?)[`]{2,}"))) {
            ConversionBudget::checkpoint();
            const QStringView code =
                QStringView(str).sliced(m.range(0).location, m.range(0).length);
            QString &piece = codePieces_.pieceText();
            piece += u"<code>";
            qsizetype copied = 0;
            for (qsizetype at = code.indexOf(u"``"); at >= 0; at = code.indexOf(u"``", copied)) {
                appendHardened(piece, code.sliced(copied, at - copied));
                copied = at + 2;
            }
            appendHardened(piece, code.sliced(copied));
            piece += u"</code>";
            codePieces_.endPiece();
            ranges.append(m.range(0));
        }
        if (!ranges.isEmpty())
            str = withTokens(str, ranges, codePieces_, firstNumber);
    }

    // 2. A backtick escaped after a blank can neither open nor close a span.
    if (holdsShort(str, u" \\`"))
        str = Regex::replaceLiteral(str, QStringLiteral(" \\`"), protectedBacktickToken);

    // 3. Single-backtick spans. A protected backtick inside is written as the blank
    // and backslash typed before it: the backtick goes with every other one.
    if (str.contains(u'`')) {
        // What "(?s)[`]{1,1}(.*?)[`]{1,1}" matches: each backtick with the next one,
        // the pairs taken from the left, without a list of matches (a note of short
        // spans makes millions of them).
        const qsizetype firstNumber = codePieces_.nextNumber();
        QList<TextRange> ranges;
        for (qsizetype open = str.indexOf(u'`'); open >= 0;) {
            const qsizetype close = str.indexOf(u'`', open + 1);
            if (close < 0)
                break;
            ranges.append({open, close + 1 - open});
            open = str.indexOf(u'`', close + 1);
        }
        // Room for the spans' code at once: "<code>" and "</code>" around each, the
        // references of what it escapes aside.
        qsizetype codeSize = 0;
        for (const TextRange &span : std::as_const(ranges))
            codeSize += span.length + 13;
        codePieces_.reserve(ranges.size(), codeSize);
        for (const TextRange &span : std::as_const(ranges)) {
            ConversionBudget::checkpoint();
            const QStringView code = QStringView(str).sliced(span.location, span.length);
            QString &piece = codePieces_.pieceText();
            piece += u"<code>";
            qsizetype copied = 0;
            for (qsizetype i = 0; i < code.size(); ++i) {
                const bool backtick = code.at(i) == u'`';
                if (!backtick &&
                    (code.at(i) != u'<' || !code.sliced(i).startsWith(protectedBacktickToken)))
                    continue;
                appendHardened(piece, code.sliced(copied, i - copied));
                if (!backtick) {
                    piece += QLatin1String(" \\");
                    i += protectedBacktickToken.size() - 1;
                }
                copied = i + 1;
            }
            appendHardened(piece, code.sliced(copied));
            piece += u"</code>";
            codePieces_.endPiece();
        }
        if (!ranges.isEmpty())
            str = withTokens(str, ranges, codePieces_, firstNumber);
    }

    // 4. Indented code blocks (every one holds a tab).
    if (str.contains(u'\t')) {
        const qsizetype firstNumber = codePieces_.nextNumber();
        QList<TextRange> ranges;
        QList<TextRange> blocks;
        if (!holdsLineBreakBesidesFeed(str)) {
            blocks = indentedCodeBlocks(str);
        } else {
            for (const RegexMatch &m : matchesForPattern(
                     QStringLiteral("(?m)(\n\n|\\A\n)((?>^[ ]*\t[ ]?.+\n(.\n)*\n*)+)")))
                blocks.append(m.range(0));
        }
        for (const TextRange &block : std::as_const(blocks)) {
            ConversionBudget::checkpoint();
            const QString matched = str.mid(block.location, block.length);
            QStringList pieces = splitLinesAtBreaks(matched);
            if (!pieces.isEmpty())
                pieces.removeLast();
            for (int i = 0; i < 2 && !pieces.isEmpty(); ++i)
                pieces.removeFirst();
            if (!pieces.isEmpty()) {
                const QString &last = pieces.constLast();
                bool onlySpacesAndTabs = true;
                for (const QChar c : last)
                    onlySpacesAndTabs = onlySpacesAndTabs && (c == u' ' || c == u'\t');
                if (onlySpacesAndTabs)
                    pieces.removeLast();
            }
            QString code;
            for (QString &piece : pieces) {
                piece = withoutFirstCharacter(piece);
                code += piece;
                code += u'\n';
            }
            code = trimRight(literalCode(code));
            QString &piece = codePieces_.pieceText();
            piece += u"<pre><code>";
            appendHardened(piece, code);
            piece += u"</code></pre>\n";
            codePieces_.endPiece();
            // The blank lines around the block stay in the text.
            TextRange range = block;
            while (range.length > 0 && isLineBreak(str.at(range.location))) {
                ++range.location;
                --range.length;
            }
            while (range.length > 0 && isLineBreak(str.at(range.end() - 1)))
                --range.length;
            ranges.append(range);
        }
        if (!ranges.isEmpty())
            str = withTokens(str, ranges, codePieces_, firstNumber);
    }
}

void MarkdownConverter::codeBlockReturn()
{
    if (codePieces_.remaining() == 0)
        return;
    // Every copy of a token gets its piece; the pieces put back leave the store only
    // when the whole text is done, so that a later copy still finds its piece.
    std::vector<qsizetype> used;
    restoreAllTokens(
        str, [this](QStringView token) { return codePieces_.pieceOfToken(token); },
        codePieces_.marker(),
        [this, &used](QStringView token) {
            used.push_back(NumberedPieces::readNumber(token.sliced(
                codePieces_.marker().size(),
                token.size() - codePieces_.marker().size() - codePieces_.close().size())));
        });
    for (const qsizetype number : used)
        codePieces_.putBack(number);
}

void MarkdownConverter::escapeCharacters()
{
    // One scan gives what the seventeen literal replace-alls give in table order:
    // backslash pairs are taken left to right first, and no token holds a backslash.
    // The text between backslashes is copied a stretch at a time.
    qsizetype at = str.indexOf(u'\\');
    if (at < 0)
        return;
    const QStringView all(str);
    QString out;
    out.reserve(str.size() + str.size() / 8);
    const qsizetype n = str.size();
    qsizetype copied = 0;
    ConversionBudget::Meter meter;
    for (; at >= 0 && at + 1 < n; at = all.indexOf(u'\\', at + 1)) {
        meter.add();
        const char16_t next = all.at(at + 1).unicode();
        const EscapeRow *row = nullptr;
        for (const EscapeRow &r : escapeRows) {
            if (r.character == next) {
                row = &r;
                break;
            }
        }
        if (!row)
            continue;
        out += all.sliced(copied, at - copied);
        out += QStringView(row->token);
        copied = at + 2;
        ++at;
    }
    out += all.sliced(copied);
    str = out;
}

void MarkdownConverter::unescapeCharacters()
{
    // Every token begins with "<%%"; "%" is much rarer than "<" in the text by now.
    if (!holdsShort(str, u"%%") || !holdsShort(str, u"<%%"))
        return;
    // One scan gives what replacing every row's token in turn gives. Tokens cannot
    // overlap, and what a row puts back can only make a new token with the text
    // before it when it is the ">" of row 10 after "<%%1n%%": rows 11 to 17 come
    // later and take that token too; the rows before it have passed.
    const QStringView all(str);
    const qsizetype n = all.size();
    QString out;
    out.reserve(n);
    qsizetype copied = 0;
    ConversionBudget::Meter meter;
    for (qsizetype at = findShort(all, u"<%%"); at >= 0; at = findShort(all, u"<%%", at + 1)) {
        meter.add();
        if (at + 8 > n || all.at(at + 5) != u'%' || all.at(at + 6) != u'%' ||
            all.at(at + 7) != u'>' || all.at(at + 3) < u'0' || all.at(at + 3) > u'1' ||
            all.at(at + 4) < u'0' || all.at(at + 4) > u'9')
            continue;
        const int row = (all.at(at + 3).unicode() - u'0') * 10 + (all.at(at + 4).unicode() - u'0');
        if (row < 1 || row > int(std::size(escapeRows)))
            continue;
        out += all.mid(copied, at - copied);
        copied = at + 8;
        if (row == 10 && out.size() >= 7 && QStringView(out).right(7).startsWith(u"<%%1") &&
            QStringView(out).right(2) == u"%%") {
            const char16_t digit = out.at(out.size() - 3).unicode();
            if (digit >= u'1' && digit <= u'7') {
                out.chop(7);
                out += QStringView(escapeRows[10 + (digit - u'0') - 1].restored);
                at = copied - 1;
                continue;
            }
        }
        out += QStringView(escapeRows[row - 1].restored);
        at = copied - 1;
    }
    if (copied == 0)
        return;
    out += all.mid(copied);
    str = out;
}

// ---- line breaks, e-mail, paragraphs ----------------------------------------------------------

void MarkdownConverter::nl2br()
{
    // One scan gives what replacing "  \n", then "\t \n", then "\t\n" gives: each
    // of them ends with the only line feed it holds, and no break written ends in a
    // blank or a tab, so which one a line feed takes depends on the two characters
    // before it in the text as it came.
    const QString lineBreak = QStringLiteral(" <br") + HTML_close + QLatin1Char('\n');
    const QStringView all(str);
    QString out;
    qsizetype copied = 0;
    for (qsizetype at = lineFeedFrom(all, 0); at >= 0; at = lineFeedFrom(all, at + 1)) {
        const QChar one = at >= 1 ? all.at(at - 1) : QChar();
        const QChar two = at >= 2 ? all.at(at - 2) : QChar();
        qsizetype taken = 0;
        if (at >= 2 && one == u' ' && (two == u' ' || two == u'\t'))
            taken = 3;
        else if (at >= 1 && one == u'\t')
            taken = 2;
        if (taken == 0 || at - taken + 1 < copied)
            continue;
        if (out.isNull())
            out.reserve(str.size() + str.size() / 16);
        out += all.mid(copied, at + 1 - taken - copied);
        out += lineBreak;
        copied = at + 1;
    }
    if (out.isNull())
        return;
    out += all.mid(copied);
    str = out;
}

QString MarkdownConverter::obfuscateEmail(const QString &text) const
{
    QString out;
    out.reserve(text.size() * 6);
    appendObfuscatedEmail(out, text);
    return out;
}

void MarkdownConverter::appendObfuscatedEmail(QString &out, QStringView text) const
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text.at(i).unicode();
        qsizetype units = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() &&
            text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        }
        const int r = random_();
        // These would end the attribute or start markup if left as they stand.
        const bool mustEncode = code == u'@' || code == u'"' || code == u'\'' || code == u'<' ||
                                code == u'>' || code == u'&';
        const bool loneSurrogate = units == 1 && QChar::isSurrogate(code);
        if (code != u':' && !loneSurrogate && (mustEncode || r <= 90)) {
            // The reference is written straight into the result: a string per
            // character made the addresses of a long list most of the conversion.
            const bool hex = r <= 44;
            const uint base = hex ? 16 : 10;
            char16_t reference[16];
            int end = int(std::size(reference));
            reference[--end] = u';';
            uint value = uint(code);
            int digits = 0;
            do {
                const uint digit = value % base;
                reference[--end] = char16_t(digit < 10 ? u'0' + digit : u'a' + digit - 10);
                value /= base;
                ++digits;
            } while (value != 0);
            if (hex && digits < 2)
                reference[--end] = u'0';
            if (hex)
                reference[--end] = u'x';
            reference[--end] = u'#';
            reference[--end] = u'&';
            out.append(reinterpret_cast<const QChar *>(reference + end),
                       qsizetype(std::size(reference)) - end);
        } else {
            out += QStringView(text).mid(i, units);
        }
        i += units - 1;
    }
}

QList<TextRange> MarkdownConverter::emailLinkRanges(QStringView text)
{
    // No group reaches past a "<", a ">" or a line end, so a match from a "<" can only
    // end at the first of these after it, when that is a ">" with an "@" and, after
    // the first "@", a "." before it. A "<" without one leaves no later "<" before that
    // place to try.
    QList<TextRange> ranges;
    const qsizetype n = text.size();
    ConversionBudget::Meter meter;
    for (qsizetype at = text.indexOf(u'<'); at >= 0;) {
        qsizetype end = at + 1;
        bool atSign = false;
        bool dot = false;
        for (; end < n; ++end) {
            const QChar c = text[end];
            if (c == u'<' || c == u'>' || isLineBreak(c))
                break;
            if (c == u'@')
                atSign = true;
            else if (c == u'.' && atSign)
                dot = true;
        }
        meter.add(end - at);
        if (end < n && text[end] == u'>' && dot) {
            ranges.append({at, end + 1 - at});
            at = text.indexOf(u'<', end + 1);
        } else if (end < n && text[end] == u'<') {
            at = end;
        } else {
            at = end < n ? text.indexOf(u'<', end + 1) : -1;
        }
    }
    return ranges;
}

void MarkdownConverter::encodeEmailAddress()
{
    // The address may not reach across another "<" or ">": a tag earlier on the
    // line is not swallowed into the link. Each link is written straight into the
    // new text: a string per link, and a list of them, were most of the cost of a
    // long run of addresses, in fresh pages in a process of its own.
    const QList<TextRange> ranges = emailLinkRanges(str);
    if (ranges.isEmpty())
        return;
    qsizetype matched = 0;
    for (const TextRange &range : ranges)
        matched += range.length;
    const QStringView text(str);
    QString out;
    // Most characters become references of five or six units, in the target and in
    // the text.
    out.reserve(str.size() + matched * 12 + ranges.size() * 32);
    QString linkText;
    qsizetype copied = 0;
    for (const TextRange &range : ranges) {
        ConversionBudget::checkpoint();
        const QStringView address = text.sliced(range.location + 1, range.length - 2);
        ConversionBudget::progress(range.length * 16);
        // The text draws first, then the target, as they always have.
        linkText.resize(0);
        appendObfuscatedEmail(linkText, address);
        out += text.sliced(copied, range.location - copied);
        out += u"<a href=\"";
        appendObfuscatedEmail(out, u"mailto:");
        appendObfuscatedEmail(out, address);
        out += u"\">";
        out += linkText;
        out += u"</a>";
        copied = range.end();
    }
    out += text.sliced(copied);
    str = std::move(out);
}

namespace {

// What a line's tags say, from one walk over its "<" and ">" (every mark looked
// for begins with "<" or ends with ">").
struct LineTags
{
    bool itemEnd = false;   // "</li>"
    bool itemStart = false; // "<li>"
    bool marker = false;    // a mark that makes the line a block of its own
    bool opens = false;     // "<pre><code>" or "<blockquote>"
    bool closes = false;    // "</code></pre>" or "</blockquote>"
};

// The markers: "p>", "blockquote>", "pre>", "<hr" + HTML_close (`rule`), "<h1" to
// "<h6", "ul>", "ol>", "li>", "table>", "tr>", "td>", "th>", each anywhere in the
// line. "dl>", "div>", "<div" and "<li" (an item with attributes, as in the
// citation list) are ours: without them the definition lists and the footnote and
// citation lists would be wrapped in a paragraph, which cannot hold them.
LineTags readLineTags(QStringView line, QStringView rule)
{
    static const QStringView closingEndViews[] = {u"p>",  u"blockquote>", u"pre>",   u"ul>",
                                                  u"ol>", u"li>",         u"table>", u"tr>",
                                                  u"td>", u"th>",         u"dl>",    u"div>"};
    LineTags tags;
    const qsizetype n = line.size();
    const char16_t *data = line.utf16();
    // Whether the literal stands at `at` (before it when `before`, ending at `at`).
    const auto at = [&](qsizetype from, QStringView literal) {
        if (from < 0 || from + literal.size() > n)
            return false;
        for (qsizetype k = 0; k < literal.size(); ++k) {
            if (data[from + k] != literal.utf16()[k])
                return false;
        }
        return true;
    };
    ConversionBudget::Meter meter;
    for (qsizetype i = angleFrom(data, 0, n); i < n; i = angleFrom(data, i + 1, n)) {
        meter.add();
        const char16_t c = data[i];
        if (c == u'>') {
            if (tags.marker)
                continue;
            for (const QStringView ending : closingEndViews) {
                if (at(i + 1 - ending.size(), ending)) {
                    tags.marker = true;
                    break;
                }
            }
        } else if (c == u'<') {
            if (i + 1 >= n)
                continue;
            switch (data[i + 1]) {
            case u'/':
                if (at(i, u"</li>"))
                    tags.itemEnd = true;
                if (at(i, u"</code></pre>") || at(i, u"</blockquote>"))
                    tags.closes = true;
                break;
            case u'l':
                if (at(i, u"<li"))
                    tags.marker = true; // "<li" and "<li>"
                if (at(i, u"<li>"))
                    tags.itemStart = true;
                break;
            case u'h':
                if (i + 2 < n && data[i + 2] >= u'1' && data[i + 2] <= u'6')
                    tags.marker = true;
                break;
            case u'd':
                if (at(i, u"<div"))
                    tags.marker = true;
                break;
            case u'p':
                if (at(i, u"<pre><code>"))
                    tags.opens = true;
                break;
            case u'b':
                if (at(i, u"<blockquote>"))
                    tags.opens = true;
                break;
            default:
                break;
            }
            if (at(i, rule))
                tags.marker = true;
        }
    }
    return tags;
}

// Whether a line that begins with the character is a block of its own.
bool isBlockLead(QChar c)
{
    return c.category() == QChar::Number_DecimalDigit || c == u'#' || c == u'*' || c == u'+' ||
           c == u'-' || c == u'>' || c == u'\t';
}

// What each line of a text does to the paragraphs addPBlocks writes, line after
// line. The quotes' lines (QuoteLines) go through the same steps, so that their
// paragraphs come out as addPBlocks would write them.
class ParagraphSteps
{
public:
    enum class Step {
        None,
        Open,  // "<p>" before the line
        Close, // "</p>" after the line before
    };

    // `leads`: the line begins with a character isBlockLead takes; `allBlank` tells
    // whether the line holds nothing but blanks (asked only when it matters).
    template <typename AllBlank> Step next(const LineTags &tags, bool leads, AllBlank allBlank)
    {
        if (tags.itemEnd)
            inListItem_ = false;
        else if (tags.itemStart)
            inListItem_ = true;
        if (leads || inRegion_ || tags.marker || inListItem_) {
            // A line with both (a one-line code block) leaves the region as it was.
            if (tags.opens && !tags.closes)
                inRegion_ = true;
            else if (tags.closes && !tags.opens)
                inRegion_ = false;
            return Step::None;
        }
        if (allBlank()) {
            if (!inParagraph_)
                return Step::None;
            inParagraph_ = false;
            return Step::Close;
        }
        if (inParagraph_)
            return Step::None;
        inParagraph_ = true;
        return Step::Open;
    }

    // Whether a paragraph is open after the last line.
    bool inParagraph() const { return inParagraph_; }

private:
    bool inParagraph_ = false;
    bool inRegion_ = false;
    bool inListItem_ = false;
};

} // namespace

QString MarkdownConverter::addPBlocks(const QString &text) const
{
    const QString rule = QStringLiteral("<hr") + HTML_close;
    const QStringView trimmed = trimmedWhiteView(text);
    if (!trimmed.contains(u'\n')) {
        if (readLineTags(trimmed, rule).marker)
            return trimmed.toString();
        QString paragraph;
        paragraph.reserve(trimmed.size() + 7);
        paragraph += QLatin1String("<p>");
        paragraph += trimmed;
        paragraph += QLatin1String("</p>");
        return paragraph;
    }

    // Written line by line into the result; closing a paragraph appends to the line
    // written last, which is the end of the result at that moment.
    QString result;
    result.reserve(trimmed.size() + trimmed.size() / 4);
    ParagraphSteps steps;
    const QStringView all(trimmed);
    qsizetype start = 0;
    for (bool first = true;; first = false) {
        const qsizetype end = lineFeedFrom(trimmed, start);
        const QStringView line = all.mid(start, (end < 0 ? trimmed.size() : end) - start);
        const bool leads = !line.isEmpty() && isBlockLead(line.at(0));
        const auto step =
            steps.next(readLineTags(line, rule), leads, [line] { return isAllBlank(line); });
        QLatin1String prefix("");
        if (step == ParagraphSteps::Step::Close)
            result += QLatin1String("</p>");
        else if (step == ParagraphSteps::Step::Open)
            prefix = QLatin1String("<p>");
        if (!first)
            result += u'\n';
        result += prefix;
        result += line;
        ConversionBudget::progress(line.size() + 1);
        if (end < 0)
            break;
        start = end + 1;
    }
    if (steps.inParagraph())
        result += QLatin1String("</p>");
    return result;
}

void MarkdownConverter::performPBlocking()
{
    if (trimmedWhiteView(str).isEmpty())
        return;
    str = addPBlocks(str);
}

// ---- block quotes ------------------------------------------------------------------------------

namespace {

// Where the line of the ">" at `mark` starts when nothing but spaces stands before
// the mark on it, or -1: every quote begins so.
qsizetype quoteLineStart(QStringView text, qsizetype mark)
{
    qsizetype start = mark;
    while (start > 0 && text.at(start - 1) == u' ')
        --start;
    return start == 0 || isLineBreak(text.at(start - 1)) ? start : -1;
}

// Whether some line starts with spaces and ">".
bool mayHoldQuote(const QString &text)
{
    for (qsizetype at = text.indexOf(u'>'); at >= 0; at = text.indexOf(u'>', at + 1)) {
        if (quoteLineStart(text, at) >= 0)
            return true;
    }
    return false;
}

// The ranges of the matches of "(?m)((?>^[ ]*>[ ]?.+\n(.+\n)*\n*)+)" in the text, as
// a search gives them. The group is atomic and nothing follows it, so each of its
// rounds is taken greedily and never given back: a quote line (blanks, ">", at
// least one more character, a line feed), then every following nonempty line that
// ends with a line feed, then the empty lines; and again while a quote line
// follows.
QList<TextRange> quoteRanges(QStringView text)
{
    const qsizetype n = text.size();
    // The end of the round from `at`, or -1 when no round begins there.
    const auto round = [&](qsizetype at) -> qsizetype {
        qsizetype i = at;
        while (i < n && text.at(i) == u' ')
            ++i;
        if (i >= n || text.at(i) != u'>')
            return -1;
        ++i;
        const qsizetype lineEnd = lineBreakFrom(text, i, n);
        if (lineEnd == i || lineEnd >= n || text.at(lineEnd) != u'\n')
            return -1;
        qsizetype j = lineEnd + 1;
        while (j < n) {
            const qsizetype end = lineBreakFrom(text, j, n);
            if (end == j || end >= n || text.at(end) != u'\n')
                break;
            j = end + 1;
        }
        while (j < n && text.at(j) == u'\n')
            ++j;
        return j;
    };
    QList<TextRange> found;
    ConversionBudget::Meter meter;
    for (qsizetype mark = text.indexOf(u'>'); mark >= 0; mark = text.indexOf(u'>', mark + 1)) {
        meter.add();
        const qsizetype start = quoteLineStart(text, mark);
        if (start < 0)
            continue;
        qsizetype end = round(start);
        if (end < 0)
            continue;
        // "^" holds after the line feed that ended the round, but not at the end.
        for (qsizetype next = end; next < n && (next = round(end)) >= 0;) {
            meter.add(next - end);
            end = next;
        }
        found.append({start, end - start});
        if (end >= n)
            break;
        mark = end - 1;
    }
    return found;
}

// What replacing every match of "(?m)^[ ]*>[ ]?|^[ ]+$" by nothing gives: at each line
// start, the blanks and ">" of a quote mark and the blank after it, or a line of
// nothing but blanks.
QString withoutQuoteMarks(QStringView text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype lineStart = 0;
    while (lineStart < n) {
        qsizetype i = lineStart;
        while (i < n && text.at(i) == u' ')
            ++i;
        qsizetype keepFrom = lineStart;
        if (i < n && text.at(i) == u'>')
            keepFrom = i + 1 < n && text.at(i + 1) == u' ' ? i + 2 : i + 1;
        else if (i > lineStart && (i == n || isLineBreak(text.at(i))))
            keepFrom = i;
        const qsizetype lineEnd = lineBreakFrom(text, keepFrom, n);
        out += text.mid(keepFrom, std::min(lineEnd + 1, n) - keepFrom);
        lineStart = lineEnd + 1;
    }
    return out;
}

// The rounds of quoteBlockFormatting worked out line by line. A round writes each
// quote's lines again with one mark less, in "<blockquote>" and its paragraphs, and
// the next round searches the whole text again: on a note whose quotes stand many
// levels deep, every level copied every deeper line once more (a staircase of 1, 2,
// 3 ... marks took a second for 100 KiB). Here a line is its text in the note, the
// part of it a round has not taken off, and the "<p>" and "</p>" the rounds put
// around it, so a round costs as much as the lines it takes in, whatever their
// length; and the next round searches only what the last one wrote, because a quote
// can only begin where a mark was taken off (the lines between quotes do not change)
// and ends with what was written for it ("</blockquote>", an empty line).
//
// The text must hold no line break but the line feed: a quote may begin after any
// line break, a paragraph only after a line feed.
class QuoteLines
{
public:
    QuoteLines(const QString &text, const QString &rule) : rule_(rule)
    {
        const QStringView all(text);
        qsizetype start = 0;
        ConversionBudget::Meter meter;
        while (true) {
            const qsizetype end = lineFeedFrom(all, start);
            meter.add((end < 0 ? all.size() : end) - start + 1);
            append(all.mid(start, (end < 0 ? all.size() : end) - start));
            if (end < 0)
                break;
            start = end + 1;
        }
    }

    QString formatted()
    {
        // The first round searches the whole text; each later one what the one
        // before wrote.
        std::vector<Span> spans = {{first_, -1}};
        while (!spans.empty()) {
            std::vector<Span> written;
            for (const Span &span : spans)
                formatQuotesIn(span, written);
            spans = std::move(written);
        }
        QString out;
        qsizetype size = 0;
        for (int i = first_; i >= 0; i = lines_[i].next)
            size += lines_[i].end - lines_[i].off + 7 + 4 * lines_[i].closes;
        out.reserve(size);
        ConversionBudget::Meter meter;
        for (int i = first_; i >= 0; i = lines_[i].next) {
            const Line &line = lines_[i];
            meter.add(line.end - line.off + 1);
            if (i != first_)
                out += u'\n';
            if (line.opened)
                out += QLatin1String("<p>");
            out += line.text.mid(line.off, line.end - line.off);
            for (int k = 0; k < line.closes; ++k)
                out += QLatin1String("</p>");
        }
        return out;
    }

private:
    struct Line
    {
        QStringView text;
        qsizetype off = 0; // what is left of the text: [off, end)
        qsizetype end = 0;
        bool opened = false; // "<p>" before it
        int closes = 0;      // "</p>" after it, so many times
        int prev = -1;
        int next = -1;
        // Where the marks and blanks the line begins with end, and the tags after
        // them (-1 until asked for).
        qsizetype tailStart = -1;
        LineTags tailTags;
        // The first character from `off` on that is not a space, and not a blank.
        qsizetype spaceFrom = -1;
        qsizetype spaceAt = 0;
        qsizetype blankFrom = -1;
        qsizetype blankAt = 0;
    };
    // The lines from `first` to the one before `stop` (-1: to the end).
    struct Span
    {
        int first;
        int stop;
    };

    int append(QStringView text)
    {
        Line line;
        line.text = text;
        line.end = text.size();
        line.prev = last_;
        const int index = int(lines_.size());
        if (last_ >= 0)
            lines_[last_].next = index;
        else
            first_ = index;
        lines_.push_back(line);
        last_ = index;
        return index;
    }

    // A line of the text written, put before `before` (-1: at the end).
    int insertBefore(int before, QStringView text)
    {
        Line line;
        line.text = text;
        line.end = text.size();
        const int index = int(lines_.size());
        if (before >= 0) {
            line.prev = lines_[before].prev;
            line.next = before;
            lines_[before].prev = index;
        } else {
            line.prev = last_;
        }
        if (line.prev >= 0)
            lines_[line.prev].next = index;
        else
            first_ = index;
        lines_.push_back(line);
        if (before < 0)
            last_ = index;
        return index;
    }

    void unlink(int i)
    {
        Line &line = lines_[i];
        if (line.prev >= 0)
            lines_[line.prev].next = line.next;
        else
            first_ = line.next;
        if (line.next >= 0)
            lines_[line.next].prev = line.prev;
        if (last_ == i)
            last_ = line.prev;
    }

    qsizetype firstNonSpace(Line &line)
    {
        if (line.spaceFrom != line.off) {
            qsizetype i = line.off;
            while (i < line.end && line.text.at(i) == u' ')
                ++i;
            line.spaceFrom = line.off;
            line.spaceAt = i;
        }
        return std::min(line.spaceAt, line.end);
    }

    qsizetype firstNonBlank(Line &line)
    {
        if (line.blankFrom != line.off) {
            qsizetype i = line.off;
            while (i < line.end && isBlank(line.text.at(i)))
                ++i;
            line.blankFrom = line.off;
            line.blankAt = i;
        }
        return std::min(line.blankAt, line.end);
    }

    bool isEmpty(const Line &line) const
    {
        return !line.opened && line.closes == 0 && line.off == line.end;
    }

    bool isAllBlankLine(Line &line)
    {
        return !line.opened && line.closes == 0 && firstNonBlank(line) == line.end;
    }

    // What readLineTags gives for the line as it stands. The marks and blanks taken
    // off hold no tag and no letter a tag could end with, and "<p>" and "</p>" make
    // a marker of the line whatever stands beside them.
    LineTags tags(Line &line)
    {
        if (line.tailStart < 0) {
            qsizetype i = 0;
            while (i < line.text.size() && (line.text.at(i) == u'>' || isWhite(line.text.at(i))))
                ++i;
            line.tailStart = i;
            line.tailTags = readLineTags(line.text.mid(i), rule_);
        }
        LineTags found;
        if (line.end > line.tailStart)
            found = line.tailTags;
        if (line.opened || line.closes > 0)
            found.marker = true;
        return found;
    }

    // Whether a quote's round begins at the line: spaces, ">", at least one more
    // character, and a line feed after it.
    bool beginsRound(Line &line)
    {
        if (line.opened || line.next < 0)
            return false;
        const qsizetype i = firstNonSpace(line);
        return i < line.end && line.text.at(i) == u'>' && (i + 1 < line.end || line.closes > 0);
    }

    // The line after the quote that begins with the round at `first`, as
    // quoteRanges reads it.
    int quoteEnd(int first)
    {
        int at = first;
        while (at >= 0 && beginsRound(lines_[at])) {
            at = lines_[at].next;
            // The lines that follow, up to an empty one or the last.
            while (at >= 0 && lines_[at].next >= 0 && !isEmpty(lines_[at]))
                at = lines_[at].next;
            // The empty lines (the last one has no line feed to take).
            while (at >= 0 && lines_[at].next >= 0 && isEmpty(lines_[at]))
                at = lines_[at].next;
        }
        return at;
    }

    void formatQuotesIn(const Span &span, std::vector<Span> &written)
    {
        ConversionBudget::Meter meter;
        for (int at = span.first; at >= 0 && at != span.stop;) {
            meter.add();
            if (!beginsRound(lines_[at])) {
                at = lines_[at].next;
                continue;
            }
            const int stop = quoteEnd(at);
            written.push_back(formatQuote(at, stop));
            at = stop;
        }
    }

    // What withoutQuoteMarks takes off the line.
    void takeMark(Line &line)
    {
        if (line.opened)
            return;
        const qsizetype i = firstNonSpace(line);
        if (i < line.end && line.text.at(i) == u'>') {
            line.off = i + 1;
            if (line.off < line.end && line.text.at(line.off) == u' ')
                ++line.off;
        } else if (i > line.off && i == line.end && line.closes == 0) {
            line.off = i;
        }
    }

    // The quote of the lines from `first` to the one before `stop` becomes
    // "<blockquote>", its lines without their first mark in paragraphs as
    // addPBlocks writes them, "</blockquote>" and an empty line.
    Span formatQuote(int first, int stop)
    {
        for (int i = first; i != stop; i = lines_[i].next)
            takeMark(lines_[i]);
        // Trimmed of white space at both ends, as addPBlocks trims its text.
        int head = first;
        while (head != stop && isAllBlankLine(lines_[head])) {
            const int next = lines_[head].next;
            unlink(head);
            head = next;
        }
        int tail = stop >= 0 ? lines_[stop].prev : last_;
        if (head != stop) {
            while (tail != head && isAllBlankLine(lines_[tail])) {
                const int prev = lines_[tail].prev;
                unlink(tail);
                tail = prev;
            }
            Line &h = lines_[head];
            if (!h.opened)
                h.off = firstNonBlank(h);
            Line &t = lines_[tail];
            if (t.closes == 0) {
                while (t.end > t.off && isBlank(t.text.at(t.end - 1)))
                    --t.end;
            }
        }
        const int open = insertBefore(head != stop ? head : stop, u"<blockquote>");
        if (head == stop) {
            // Nothing but white space: addPBlocks makes an empty paragraph of it.
            const int empty = insertBefore(stop, QStringView());
            lines_[empty].opened = true;
            lines_[empty].closes = 1;
        } else if (head == tail) {
            Line &line = lines_[head];
            if (!tags(line).marker) {
                line.opened = true;
                ++line.closes;
            }
        } else {
            paragraphs(head, lines_[tail].next);
        }
        insertBefore(stop, u"</blockquote>");
        insertBefore(stop, QStringView());
        return {open, stop};
    }

    // addPBlocks over lines of more than one.
    void paragraphs(int first, int stop)
    {
        ParagraphSteps steps;
        int previous = -1;
        for (int i = first; i != stop; previous = i, i = lines_[i].next) {
            Line &line = lines_[i];
            // A line that opens with "<p>" begins with "<", no lead.
            const bool leads =
                !line.opened && line.off < line.end && isBlockLead(line.text.at(line.off));
            const auto step =
                steps.next(tags(line), leads, [this, &line] { return isAllBlankLine(line); });
            if (step == ParagraphSteps::Step::Close)
                ++lines_[previous].closes;
            else if (step == ParagraphSteps::Step::Open)
                line.opened = true;
        }
        if (steps.inParagraph())
            ++lines_[previous].closes;
    }

    const QString rule_;
    std::vector<Line> lines_;
    int first_ = -1;
    int last_ = -1;
};
} // namespace

void MarkdownConverter::quoteBlockFormatting()
{
    if (!mayHoldQuote(str))
        return;
    if (!holdsLineBreakBesidesFeed(str)) {
        const QString text = str;
        str = QuoteLines(text, QStringLiteral("<hr") + HTML_close).formatted();
        return;
    }
    // Every round takes one ">" off at least one line, so the rounds are bounded by
    // the number of ">" in the text; the bound only guards against the unforeseen,
    // and is counted only when a further round is due (a quote within a quote): on
    // a long note the count costs more than the round.
    const QString original = str; // shared, not copied: every round writes a new text
    qsizetype bound = -1;
    for (qsizetype done = 0;; ++done) {
        // A round that took the last quote mark off a line start leaves nothing for
        // the next one to find.
        if (!mayHoldQuote(str))
            return;
        // Each round converts the inner text of every quote again.
        ConversionBudget::checkpoint();
        if (done > 0) {
            if (bound < 0)
                bound = original.count(u'>') + 1;
            if (done >= bound)
                return;
        }
        const QList<TextRange> matches = quoteRanges(str);
        if (matches.isEmpty())
            return;
        QList<RangeReplacement> replacements;
        for (const TextRange &m : matches) {
            ConversionBudget::checkpoint();
            const QString inner = withoutQuoteMarks(QStringView(str).mid(m.location, m.length));
            replacements.append({m, QStringLiteral("<blockquote>\n") + addPBlocks(inner) +
                                        QStringLiteral("\n</blockquote>\n\n")});
        }
        replaceRangesInWorkingText(std::move(replacements));
    }
}

// ---- lists
// ---------------------------------------------------------------------------------------

namespace {

// The matches of "(?m)\\n{2,}[ ]{0,3}[*+-][ \\t]{1,1}(.*?)$" (bulleted) or
// "(?m)\\n{2,}([0-9]{1,}\\.)[ \\t]{1,1}(.*?)$" (numbered), case-insensitive and
// dot-all, as the whole-match ranges a search of the text gives. Every repetition
// there can only give back what the next step cannot take, so a match is: a run of
// line feeds (from its first one), the item mark and one blank, and the rest of
// the line; a run whose mark does not follow cannot begin one anywhere inside.
QList<TextRange> listStarts(QStringView text, bool numbered)
{
    QList<TextRange> found;
    const qsizetype n = text.size();
    ConversionBudget::Meter meter;
    for (qsizetype at = findShort(text, u"\n\n"); at >= 0;) {
        meter.add();
        qsizetype i = at;
        while (i < n && text.at(i) == u'\n')
            ++i;
        const qsizetype runEnd = i;
        bool marked = false;
        if (numbered) {
            while (i < n && text.at(i) >= u'0' && text.at(i) <= u'9')
                ++i;
            marked = i > runEnd && i < n && text.at(i) == u'.';
        } else {
            while (i < n && i - runEnd < 3 && text.at(i) == u' ')
                ++i;
            marked = i < n && (text.at(i) == u'*' || text.at(i) == u'+' || text.at(i) == u'-');
        }
        if (marked && i + 1 < n && (text.at(i + 1) == u' ' || text.at(i + 1) == u'\t')) {
            // Up to the first line break, where "$" holds first.
            const qsizetype end = lineBreakFrom(text, i + 2, n);
            found.append({at, end - at});
            at = findShort(text, u"\n\n", end);
        } else {
            at = findShort(text, u"\n\n", runEnd);
        }
    }
    return found;
}

} // namespace

void MarkdownConverter::performList()
{
    listPass(listStarts(str, false));
    listPass(listStarts(str, true));
}

void MarkdownConverter::listPass(const QList<TextRange> &matches)
{
    // One search serves all the lists: a list's HTML holds no list start, and the
    // text outside the lists is not changed, so searching again after each list
    // would only find the later starts of this search. Each list is written over its
    // own stretch of text, which also ends lists whose lines are separated by other
    // line breaks than line feeds.
    if (matches.isEmpty())
        return;
    QList<RangeReplacement> replacements;
    qsizetype consumedUpTo = 0;
    const QStringView view(str);
    for (const TextRange &m : matches) {
        ConversionBudget::checkpoint();
        if (m.location < consumedUpTo)
            continue;
        const qsizetype blockStart = m.location + 2;
        QString block;
        qsizetype blockEnd = blockStart; // end of the last line taken
        bool afterEmpty = false;
        qsizetype lineStart = blockStart;
        while (true) {
            const qsizetype lineEnd = lineBreakFrom(view, lineStart, view.size());
            const QStringView line = view.mid(lineStart, lineEnd - lineStart);
            bool take = true;
            if (line.isEmpty()) {
                if (afterEmpty)
                    take = false;
                else
                    afterEmpty = true;
            } else if (isBlank(line.at(0)) || line.at(0) == u'+' || line.at(0) == u'-' ||
                       line.at(0) == u'*') {
                afterEmpty = false;
            } else {
                const qsizetype dotSpace = line.indexOf(u". ");
                const qsizetype dotTab = line.indexOf(u".\t");
                qsizetype firstPair = -1;
                if (dotSpace >= 0 && (dotTab < 0 || dotSpace < dotTab))
                    firstPair = dotSpace;
                else if (dotTab >= 0)
                    firstPair = dotTab;
                if (firstPair >= 0) {
                    if (isAllDigits(line.left(firstPair))) {
                        afterEmpty = false;
                    } else if (afterEmpty) {
                        take = false;
                    } else {
                        afterEmpty = true;
                    }
                } else if (afterEmpty) {
                    take = false;
                } else {
                    afterEmpty = false;
                }
            }
            if (!take)
                break;
            block += line;
            block += u'\n';
            blockEnd = lineEnd;
            if (lineEnd >= view.size())
                break;
            lineStart = lineEnd + 1;
        }

        TextRange range{blockStart, blockEnd - blockStart};
        while (range.length > 0 && isWhite(view.at(range.location))) {
            ++range.location;
            --range.length;
        }
        while (range.length > 0 && isWhite(view.at(range.end() - 1)))
            --range.length;
        replacements.append({range, makeHTMLList(block)});
        consumedUpTo = std::max(range.end(), m.end());
    }
    replaceRangesInWorkingText(std::move(replacements));
}

QString MarkdownConverter::resolveOrderedLists(const QString &list)
{
    // Lines holding ". " more than once ("1. Buy milk. Then eggs.") are copied as
    // they stand, like every other line: item recognition takes the first ". ".
    // Every line ends with a line feed, whatever line break it had.
    QString out;
    out.reserve(list.size() + 1);
    out += list;
    for (QChar &c : out) {
        if (isLineBreak(c))
            c = u'\n';
    }
    out += u'\n';
    return out;
}

namespace {

// Appends `piece` with every "<li>" that a line feed follows (letter case aside)
// written as "<li>" alone.
void appendWithoutItemLineFeeds(QString &out, QStringView piece)
{
    static constexpr QStringView opening = u"<li>\n";
    qsizetype copied = 0;
    for (qsizetype at = piece.indexOf(u'<'); at >= 0; at = piece.indexOf(u'<', at + 1)) {
        if (piece.mid(at, opening.size()).compare(opening, Qt::CaseInsensitive) != 0)
            continue;
        out += piece.mid(copied, at - copied);
        out += QLatin1String("<li>");
        copied = at + opening.size();
        at = copied - 1;
    }
    out += piece.mid(copied);
}

} // namespace

QString MarkdownConverter::makeHTMLList(const QString &list)
{
    // The list with ".\t" read as ". " and every line break as a line feed, and one
    // line feed more at the end (what resolveOrderedLists gives).
    // (Both are written in place: neither changes the length.)
    QString block;
    block.reserve(list.size() + 1);
    block += list;
    block += u'\n';
    char16_t *data = reinterpret_cast<char16_t *>(block.data());
    const qsizetype size = block.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (data[i] == u'.' && i + 1 < size && data[i + 1] == u'\t')
            data[++i] = u' ';
        else if (isLineBreak(QChar(data[i])))
            data[i] = u'\n';
    }

    QString output;
    output.reserve(block.size() + block.size() / 2 + 16);
    qsizetype currentDepth = 0;
    bool started = false;
    QLatin1String outerClosingTag("");
    QList<QLatin1String> closingStack;

    const QStringView all(block);
    for (qsizetype start = 0;;) {
        const qsizetype lineEnd = lineFeedFrom(all, start);
        const QStringView line = all.mid(start, (lineEnd < 0 ? all.size() : lineEnd) - start);
        qsizetype depth = 0;
        while (depth < line.size() && line.at(depth) == u'\t')
            ++depth;
        qsizetype contentStart = 0;
        while (contentStart < line.size() && u_isUWhiteSpace(line.at(contentStart).unicode()))
            ++contentStart;
        const QStringView content = line.mid(contentStart);
        if (content.isEmpty()) {
            output += u'\n';
        } else {
            bool ordered = false;
            bool unordered = false;
            QStringView itemText;
            const qsizetype dotSpace = content.indexOf(u". ");
            if (dotSpace >= 0 && isAllDigits(content.left(dotSpace))) {
                ordered = true;
                itemText = content.mid(dotSpace + 2);
            } else if (content.size() >= 2 &&
                       (content.at(0) == u'+' || content.at(0) == u'*' || content.at(0) == u'-') &&
                       isBlank(content.at(1))) {
                unordered = true;
                itemText = content.mid(2);
            }
            if (!ordered && !unordered) {
                output += u'\n';
                output += line.startsWith(u'\t') ? line.mid(1) : line;
            } else if (!started) {
                output += ordered ? QLatin1String("<ol>") : QLatin1String("<ul>");
                output += QLatin1String("\n<li>");
                output += itemText;
                outerClosingTag = ordered ? QLatin1String("</ol>") : QLatin1String("</ul>");
                started = true;
            } else if (depth == currentDepth) {
                output += QLatin1String("\n</li>\n<li>");
                output += itemText;
            } else if (depth > currentDepth) {
                ++currentDepth;
                output += ordered ? QLatin1String("\n<ol>\n") : QLatin1String("\n<ul>\n");
                closingStack.append(ordered ? QLatin1String("</ol></li>")
                                            : QLatin1String("</ul>\n</li>"));
                output += QLatin1String("<li>");
                output += itemText;
            } else {
                qsizetype levels = currentDepth - depth;
                bool popped = false;
                while (levels-- > 0 && !closingStack.isEmpty()) {
                    output += QLatin1String("</li>\n");
                    output += closingStack.takeLast();
                    popped = true;
                }
                if (popped)
                    output += u'\n';
                output += QLatin1String("<li>");
                output += itemText;
                currentDepth = depth;
            }
        }
        if (lineEnd < 0)
            break;
        start = lineEnd + 1;
    }
    output += QLatin1String("</li>\n");
    while (!closingStack.isEmpty()) {
        output += closingStack.takeLast();
        output += u'\n';
    }
    output += outerClosingTag;

    // Tidy: no empty items, no line ends just inside the item tags. The pieces
    // between "</li>" are joined again with "</li>\n"; no "<li>\n" can reach across
    // a joint (the joint begins with "</" and ends with a line feed, and the pieces
    // begin and end with no line feed), so the pieces are tidied one by one.
    static const QStringMatcher itemEnd(u"</li>");
    QString result;
    result.reserve(output.size() + output.size() / 8 + 16);
    const QStringView written(output);
    bool firstPiece = true;
    for (qsizetype from = 0;;) {
        const qsizetype close = itemEnd.indexIn(written, from);
        const QStringView piece = written.mid(from, (close < 0 ? written.size() : close) - from);
        if (!piece.isEmpty()) {
            if (!firstPiece)
                result += QLatin1String("</li>\n");
            firstPiece = false;
            qsizetype s = 0;
            qsizetype e = piece.size();
            while (s < e && isLineBreak(piece.at(s)))
                ++s;
            while (e > s && isLineBreak(piece.at(e - 1)))
                --e;
            appendWithoutItemLineFeeds(result, piece.mid(s, e - s));
        }
        if (close < 0)
            break;
        from = close + 5;
    }
    return result;
}

// ---- links
// ------------------------------------------------------------------------------------------

void MarkdownConverter::linkSave()
{
    for (const RegexRule &row : regexMarkdownLinks()) {
        if (!holdsShort(str, linkRowNeedle(row)))
            continue;
        QList<RangeReplacement> replacements;
        // A bare address lies within one line and begins with "http" (the look-behind
        // cannot see past a line start there): only the lines holding it are searched.
        const QStringView opener = inlineLinkOpener(row);
        const QList<FoundMatch> matches =
            !opener.isEmpty()               ? inlineLinks(str, opener)
            : row.name == u"hyperlinkPlain" ? findInLinesHolding(str, row.pattern, u"http", nullptr)
                                            : findMatches(str, row.pattern, isTitledRow(row));
        for (const FoundMatch &found : matches) {
            ConversionBudget::checkpoint();
            const QString token = QStringLiteral("%SavedLink") +
                                  QString::number(firstLinkNumber_ + linkPieces_.size()) + u'%';
            linkPieces_.append(str.mid(found.range.location, found.range.length));
            replacements.append({found.range, token});
        }
        replaceRangesInWorkingText(std::move(replacements));
    }
}

const QString *MarkdownConverter::savedLink(QStringView token) const
{
    static constexpr QStringView marker = u"%SavedLink";
    if (token.size() < marker.size() + 2 || !token.startsWith(marker) || !token.endsWith(u'%'))
        return nullptr;
    const QStringView digits = token.mid(marker.size(), token.size() - marker.size() - 1);
    // Only the number as it was written: "%SavedLink07%" names no piece.
    if (digits.size() > 18 || (digits.size() > 1 && digits.front() == u'0'))
        return nullptr;
    qsizetype number = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return nullptr;
        number = number * 10 + (c.unicode() - u'0');
    }
    const qsizetype index = number - firstLinkNumber_;
    if (index < 0 || index >= linkPieces_.size())
        return nullptr;
    return &linkPieces_.at(index);
}

void MarkdownConverter::applyLinkRow(const RegexRule &row)
{
    if (!holdsShort(str, linkRowNeedle(row)))
        return;
    if (const QStringView opener = inlineLinkOpener(row); !opener.isEmpty()) {
        QList<RangeReplacement> replacements;
        for (const FoundMatch &found : inlineLinks(str, opener)) {
            ConversionBudget::checkpoint();
            // An address that would run a script gives no link: the text stays.
            if (AttributeText::isScriptAddress(found.match.captured(2)))
                continue;
            replacements.append(
                {found.range, Regex::expandTemplate(row.templateText, found.match)});
        }
        replaceRangesInWorkingText(std::move(replacements));
        return;
    }
    if (!isTitledRow(row)) {
        QString error;
        str = MarkupRegex::replaceAll(str, row.pattern, {}, row.templateText, &error);
        if (!error.isEmpty())
            Log::message(QStringLiteral("Error Markdown/linkReturn %1").arg(error));
        return;
    }
    QList<RangeReplacement> replacements;
    for (const FoundMatch &found : findMatches(str, row.pattern, true)) {
        ConversionBudget::checkpoint();
        if (AttributeText::isScriptAddress(found.match.captured(2)))
            continue;
        replacements.append({found.range, Regex::expandTemplate(row.templateText, found.match)});
    }
    replaceRangesInWorkingText(std::move(replacements));
}

void MarkdownConverter::linkReturn()
{
    if (!linkPieces_.isEmpty()) {
        // A token can stand more than once (an address hidden inside a reference
        // definition that several references use): every copy gets its piece.
        restoreAllTokens(
            str, [this](QStringView token) { return savedLink(token); },
            QStringLiteral("%SavedLink"));
    }
    for (const RegexRule &row : regexMarkdownLinks()) {
        // That row writes every match back as it stands ("$1$2" is the whole match).
        if (row.name == u"hyperlinkPlain" && row.templateText == u"$1$2")
            continue;
        applyLinkRow(row);
    }
}

namespace {

// What a reference definition says after its "]:": the address is the first run of
// non-blank characters after at least one blank (tabs and several blanks are as
// good as one space), without the angle brackets around it; the title is what
// follows it in double quotes, single quotes or parentheses, on the same line or
// alone on the next one. Anything else after the address is no title and is left
// out ("<http://x.org/> class=external" links to http://x.org/).
struct ReadDefinition
{
    bool ok = false;
    QString url;
    QString title;
    bool titleOnOwnLine = false;
};

// The text between an opening delimiter at `open` and the first closing one after it;
// whatever follows that is no part of the title and never reaches the tag.
std::optional<QString> delimitedTitle(QStringView line, qsizetype open)
{
    if (open >= line.size())
        return std::nullopt;
    const QChar opener = line.at(open);
    QChar closer;
    if (opener == u'"' || opener == u'\'')
        closer = opener;
    else if (opener == u'(')
        closer = u')';
    else
        return std::nullopt;
    const qsizetype close = line.indexOf(closer, open + 1);
    if (close < 0)
        return std::nullopt;
    return line.mid(open + 1, close - open - 1).toString();
}

template <typename SavedLink>
ReadDefinition readDefinition(QStringView rest, const SavedLink &savedLink)
{
    ReadDefinition read;
    const qsizetype lineEnd = lineBreakFrom(rest, 0, rest.size());
    const QStringView line = rest.left(lineEnd);
    qsizetype at = 0;
    while (at < line.size() && isBlank(line.at(at)))
        ++at;
    // Without a blank after the colon ("[10]:30", "[x]:</li>" at the end of a list
    // item) it is running text, not a definition.
    if (at == 0 || at == line.size())
        return read;
    qsizetype end = at;
    if (line.at(at) == u'<' && line.indexOf(u'>', at) > at) {
        end = line.indexOf(u'>', at) + 1;
        read.url = line.mid(at + 1, end - at - 2).toString();
    } else {
        while (end < line.size() && !isBlank(line.at(end)))
            ++end;
        read.url = line.mid(at, end - at).toString();
        // An address in angle brackets that looks like a web address was hidden
        // whole, brackets and all, before this pass.
        const QString *hidden = savedLink(read.url);
        if (hidden && hidden->size() >= 2 && hidden->startsWith(u'<') && hidden->endsWith(u'>'))
            read.url = hidden->mid(1, hidden->size() - 2);
    }
    if (read.url.isEmpty())
        return read;
    read.ok = true;
    while (end < line.size() && isBlank(line.at(end)))
        ++end;
    if (const auto title = delimitedTitle(line, end)) {
        read.title = *title;
        read.titleOnOwnLine = true;
        return read;
    }
    // A title alone on the line below.
    qsizetype next = lineEnd + 1;
    const qsizetype nextEnd = lineBreakFrom(rest, next, rest.size());
    if (next < rest.size()) {
        const QString below = trimBlanks(rest.mid(next, nextEnd - next));
        if (below.size() >= 2 && (below.front() == u'"' || below.front() == u'(') &&
            (below.back() == u'"' || below.back() == u')')) {
            const auto title = delimitedTitle(below, 0);
            read.title = title ? *title : below.mid(1, below.size() - 2);
        }
    }
    return read;
}

// The pieces of a text split at every "]:" followed by a space or a tab (the mark
// and that one blank go).
QStringList splitAtColonAndBlank(const QString &text)
{
    QStringList pieces;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(u"]:"); at >= 0; at = text.indexOf(u"]:", at + 1)) {
        if (at + 2 >= text.size() || (text.at(at + 2) != u' ' && text.at(at + 2) != u'\t'))
            continue;
        pieces.append(text.mid(from, at - from));
        from = at + 3;
        at += 2;
    }
    pieces.append(text.mid(from));
    return pieces;
}

} // namespace

void MarkdownConverter::referenceStyleFormatting()
{
    struct Definition
    {
        QString url;
        QString title;
    };
    QHash<QString, Definition> definitions;
    QList<RangeReplacement> removals;
    // Ids are compared as written, letter case aside: a web address in an id was
    // hidden behind a token of its own at each place it stands ("[https://x.org/][]"
    // and its definition hold different tokens for the same address).
    const QString linkMarker = QStringLiteral("%SavedLink");
    const auto referenceKey = [this, &linkMarker](QString id) {
        if (findShort(id, linkMarker) >= 0)
            restoreAllTokens(
                id, [this](QStringView token) { return savedLink(token); }, linkMarker);
        return id.toLower();
    };

    // Every definition holds "]:"; without one, no reference can be resolved and the
    // passes below would change nothing.
    if (!holdsShort(str, u"]:"))
        return;
    const QList<RegexMatch> definitionMatches = matchesForPattern(
        QStringLiteral("\\[(.*)\\]\\:(.*?)\\n([ \\t]{0,}[\"(]{1,1}(.*)[\")]{1,1}\\n)?"));
    for (const RegexMatch &m : definitionMatches) {
        ConversionBudget::checkpoint();
        const QString matched = m.captured(0);
        const QStringList parts = matched.split(QStringLiteral("]:"));
        const QString idPart = parts.value(0);
        const QString rest = parts.value(1);
        if (idPart.contains(QLatin1String("][")))
            continue;
        QString id = trimWhite(idPart);
        id.remove(u'[');

        const ReadDefinition read =
            readDefinition(rest, [this](QStringView token) { return savedLink(token); });
        // No blank after the colon, or nothing after it but blanks: the line is left
        // as written and defines nothing.
        if (!read.ok)
            continue;
        // A title in single quotes or parentheses may hold a double quote, which would
        // end the attribute it is written into.
        Definition definition{read.url,
                              QString(read.title).replace(u'"', QStringLiteral("&quot;"))};
        TextRange removed = m.range(0);
        // A title on the definition's own line: the line below is the note's text,
        // whatever it looks like.
        if (read.titleOnOwnLine && m.range(3).isFound())
            removed.length = m.range(3).location - removed.location;
        if (id.isEmpty())
            continue;
        definitions.insert(referenceKey(id), definition);
        removals.append({removed, QString()});
    }
    replaceRangesInWorkingText(std::move(removals));
    if (definitions.isEmpty())
        return;

    const auto splitReference = [](QString text) {
        QStringList pieces = text.split(QStringLiteral("] ["));
        if (pieces.size() == 1)
            pieces = text.split(QStringLiteral("]["));
        return pieces;
    };

    QList<RangeReplacement> images;
    for (const RegexMatch &m :
         matchesForPattern(QStringLiteral("!\\[(.*?)\\][ \\n]{0,1}\\[(.*?)\\]"))) {
        ConversionBudget::checkpoint();
        QString matched = m.captured(0);
        matched.remove(u'\n');
        const QStringList pieces = splitReference(matched);
        QString alt = pieces.value(0);
        alt.remove(QStringLiteral("!["));
        QString id = pieces.value(1);
        id.remove(u']');
        QString html;
        const auto byId = definitions.constFind(referenceKey(id));
        if (byId != definitions.cend()) {
            if (AttributeText::isScriptAddress(byId->url))
                continue;
            html = byId->title.isEmpty()
                       ? QStringLiteral("<img src=\"") + byId->url + QStringLiteral("\" alt=\"") +
                             alt + u'"' + HTML_close
                       : QStringLiteral("<img src=\"") + byId->url + QStringLiteral("\" alt=\"") +
                             alt + QStringLiteral("\" title=\"") + byId->title + u'"' + HTML_close;
        } else {
            const auto byAlt = definitions.constFind(referenceKey(alt));
            if (byAlt == definitions.cend() || AttributeText::isScriptAddress(byAlt->url))
                continue;
            html = byAlt->title.isEmpty()
                       ? QStringLiteral("<img src=\"") + byAlt->url + QStringLiteral("\" alt=\"") +
                             alt + u'"' + HTML_close
                       : QStringLiteral("<img src=\"") + byAlt->url +
                             QStringLiteral("\" title=\"") + byAlt->title +
                             QStringLiteral("\" alt=\"") + alt + u'"' + HTML_close;
        }
        images.append({m.range(0), html});
    }
    replaceRangesInWorkingText(std::move(images));

    QList<RangeReplacement> links;
    for (const RegexMatch &m :
         matchesForPattern(QStringLiteral("\\[(.*?)\\][ ]{0,1}\\[(.*?)\\]"))) {
        ConversionBudget::checkpoint();
        const QStringList pieces = splitReference(m.captured(0));
        QString text = pieces.value(0);
        if (text.startsWith(u'['))
            text.remove(0, 1);
        QString id = pieces.value(1);
        id.remove(u']');
        if (id.isEmpty())
            id = text;
        const auto found = definitions.constFind(referenceKey(id));
        if (found == definitions.cend() || AttributeText::isScriptAddress(found->url))
            continue;
        const QString html = found->title.isEmpty()
                                 ? QStringLiteral("<a href=\"") + found->url +
                                       QStringLiteral("\">") + text + QStringLiteral("</a>")
                                 : QStringLiteral("<a href=\"") + found->url +
                                       QStringLiteral("\" title=\"") + found->title +
                                       QStringLiteral("\">") + text + QStringLiteral("</a>");
        links.append({m.range(0), html});
    }
    replaceRangesInWorkingText(std::move(links));
}

// ---- extensions
// -----------------------------------------------------------------------------------

// ---- pipe tables
// -----------------------------------------------------------------------------------

void MarkdownConverter::performTables()
{
    if (!str.contains(u'|'))
        return;

    // Table blocks: runs of lines with "|", one line without standing between two
    // of them or after the last one.
    struct Block
    {
        qsizetype firstLine;
        qsizetype lastLine;
    };
    QList<LineSpan> lines;
    {
        qsizetype start = 0;
        ConversionBudget::Meter meter;
        while (true) {
            const qsizetype end = lineFeedFrom(str, start);
            lines.append({start, end < 0 ? str.size() : end});
            meter.add();
            if (end < 0)
                break;
            start = end + 1;
        }
    }
    const QStringView view(str);
    const auto lineAt = [&](qsizetype i) {
        return view.mid(lines.at(i).start, lines.at(i).end - lines.at(i).start);
    };
    QList<Block> blocks;
    qsizetype blockStart = -1;
    qsizetype blockSize = 0;
    // No pipe line seen yet: a line right at the start of the text does not count as
    // following one, so a lone pipe line at the top of a note stays text.
    qsizetype lastPipe = -2;
    const auto close = [&](qsizetype lastIndex) {
        if (blockSize >= 3)
            blocks.append({blockStart, lastIndex});
        blockStart = -1;
        blockSize = 0;
    };
    ConversionBudget::Meter meter;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        meter.add(lines.at(i).end - lines.at(i).start + 1);
        const bool pipe = lineAt(i).contains(u'|');
        if (pipe || i == lastPipe + 1) {
            if (blockSize == 0)
                blockStart = i;
            ++blockSize;
            if (pipe)
                lastPipe = i;
        } else {
            close(i - 1);
        }
    }
    close(lines.size() - 1);

    QList<RangeReplacement> replacements;
    for (const Block &block : std::as_const(blocks)) {
        ConversionBudget::progress(block.lastLine + 1 - block.firstLine);
        QList<QStringView> rows;
        rows.reserve(block.lastLine + 1 - block.firstLine);
        for (qsizetype i = block.firstLine; i <= block.lastLine; ++i)
            rows.append(lineAt(i));
        const TextRange range{lines.at(block.firstLine).start,
                              lines.at(block.lastLine).end - lines.at(block.firstLine).start};
        replacements.append({range, tableHTML(rows)});
    }
    replaceRangesInWorkingText(std::move(replacements));
}

QString MarkdownConverter::tableHTML(QList<QStringView> rows) const
{
    while (!rows.isEmpty() && trimmedBlankView(rows.constLast()).isEmpty())
        rows.removeLast();

    QString captionText;
    QString captionId;
    bool hasCaption = false;
    if (!rows.isEmpty()) {
        const QStringView last = trimmedBlankView(rows.constLast());
        if (last.size() >= 2 && last.startsWith(u'[') && last.endsWith(u']')) {
            hasCaption = true;
            captionText = last.mid(1, last.size() - 2).toString();
            captionId = captionText;
            captionId.remove(u' ');
            captionId = captionId.toLower();
            rows.removeLast();
        }
    }

    qsizetype alignmentRow = -1;
    QStringList alignments;
    for (qsizetype i = 0; i < rows.size() && alignmentRow < 0; ++i) {
        const QStringView row = rows.at(i);
        if (row.size() < 2)
            continue;
        bool onlyAlignment = true;
        for (const QChar c : row) {
            if (c != u' ' && c != u':' && c != u'|' && c != u'.' && c != u'-' && c != u'\t') {
                onlyAlignment = false;
                break;
            }
        }
        if (!onlyAlignment)
            continue;
        alignmentRow = i;
        for (QString piece : row.toString().split(u'|')) {
            piece.remove(u' ');
            piece.remove(u'\t');
            piece.remove(u'\n');
            if (piece.size() < 2)
                continue;
            const bool left = piece.startsWith(u':');
            const bool right = piece.endsWith(u':');
            if (left && right)
                alignments.append(QStringLiteral(" style=\"text-align:center;\""));
            else if (left)
                alignments.append(QStringLiteral(" style=\"text-align:left;\""));
            else if (right)
                alignments.append(QStringLiteral(" style=\"text-align:right;\""));
            else
                alignments.append(QString());
        }
    }

    qsizetype rowsSize = 0;
    for (const QStringView row : std::as_const(rows))
        rowsSize += row.size();
    QString html;
    html.reserve(2 * rowsSize + 32 * rows.size() + 128);
    html += QLatin1String("<table>\n");
    if (hasCaption) {
        html += QLatin1String("\t<caption id=\"");
        html += captionId;
        html += QLatin1String("\">");
        html += captionText;
        html += QLatin1String("</caption>\n");
    }
    if (alignments.size() >= 2) {
        html += QLatin1String("\t<colgroup>\n");
        for (const QString &style : std::as_const(alignments)) {
            html += QLatin1String("\t\t<col");
            html += style;
            html += HTML_close;
            html += u'\n';
        }
        html += QLatin1String("\t</colgroup>\n");
    }
    html += QLatin1String("\t<thead>\n");

    bool inBody = false;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (r == alignmentRow) {
            html += QLatin1String("\t</thead>\n\t<tbody>\n");
            inBody = true;
            continue;
        }
        QStringView rest = trimmedWhiteView(rows.at(r));
        if (rest.size() < 2) {
            if (inBody)
                html += QLatin1String("\t</tbody>\n\t<tbody>\n");
            continue;
        }
        if (rest.startsWith(u'|'))
            rest = rest.mid(1);
        QList<QStringView> pieces = rest.split(u'|');
        if ((rest.size() >= 2 && rest.endsWith(QLatin1String("||"))) ||
            trimmedWhiteView(pieces.constLast()).isEmpty())
            pieces.removeLast();
        html += QLatin1String("\t\t<tr>\n");
        ConversionBudget::progress(rest.size() + 1);
        ConversionBudget::Meter meter;
        for (qsizetype k = 0; k < pieces.size();) {
            meter.add();
            qsizetype span = 1;
            while (k + span < pieces.size() && pieces.at(k + span).isEmpty())
                ++span;
            html += inBody ? QLatin1String("\t\t\t<td") : QLatin1String("\t\t\t<th");
            if (span >= 2) {
                html += QLatin1String(" colspan=\"");
                html += QString::number(span);
                html += u'"';
            }
            if (inBody)
                html += alignments.value(k);
            html += u'>';
            html += trimmedBlankView(pieces.at(k));
            html += inBody ? QLatin1String("</td>\n") : QLatin1String("</th>\n");
            k += span;
        }
        html += QLatin1String("\t\t</tr>\n");
    }
    // Without an alignment row every row is a header row: the header group is
    // closed as such instead of by a body tag that was never opened.
    html +=
        inBody ? QLatin1String("\t</tbody>\n</table>\n") : QLatin1String("\t</thead>\n</table>\n");
    return html;
}

// ---- table of contents, strikethrough, abbreviations
// ------------------------------------------------------

void MarkdownConverter::toc_create()
{
    if (!holdsShort(str, u"{{TOC"))
        return;
    QString marker;
    QString levels;
    if (str.contains(QLatin1String("{{TOC}}"))) {
        marker = QStringLiteral("{{TOC}}");
        levels = QStringLiteral("1-6");
    } else {
        const qsizetype s = str.indexOf(QLatin1String("{{TOC:"));
        if (s < 0)
            return;
        const qsizetype e = str.indexOf(QLatin1String("}}"));
        if (e < 0 || e - s < 1 || e - s > 9)
            return;
        marker = str.mid(s, e + 2 - s);
        levels = str.mid(s + 6, e - s - 6);
    }
    // A range of no character or of two cannot be read: the step fails and the text
    // stays as it was.
    if (levels.isEmpty() || levels.size() == 2)
        throw std::out_of_range("table of contents range out of bounds");
    const auto digit = [](QChar c) { return c.isDigit() ? c.digitValue() : 0; };
    const int first = digit(levels.at(0));
    if (first > 5)
        return;
    if (levels.size() >= 2) {
        const int last = digit(levels.at(2));
        if (last > 6 || last < first)
            return;
    }
    int base = first >= 2 ? first - 1 : 0;

    QStringList entries;
    QList<RangeReplacement> headings;
    bool firstHeading = true;
    for (const RegexMatch &m :
         matchesForPattern(QStringLiteral("(?m)^<h[%1]{1,1}>(.*?)</h[%1]{1,1}>$").arg(levels))) {
        ConversionBudget::checkpoint();
        const QString line = m.captured(0);
        const int level = digit(line.at(2));
        if (firstHeading && level >= 2 && base < 2)
            base = level - 1;
        firstHeading = false;
        const QString indent(std::max(0, level - base - 1), u'\t');
        const QString text = line.mid(4, line.size() - 9);
        QString id = text.toLower();
        id.remove(u' ');
        entries.append(indent + QStringLiteral("- <a href=\"#") + id + QStringLiteral("\">") +
                       text + QStringLiteral("</a>"));
        headings.append({m.range(0), QStringLiteral("<h") + QString::number(level) +
                                         QStringLiteral(" id=\"") + id + QStringLiteral("\">") +
                                         text + QStringLiteral("</h") + QString::number(level) +
                                         u'>'});
    }
    replaceRangesInWorkingText(std::move(headings));
    replaceFirstOccurrenceOfString(str, marker, trimWhite(entries.join(u'\n')));
}

void MarkdownConverter::strikethrough()
{
    // What replacing every match of "~~(.*?)~~" (dot-all) by "<del>$1</del>" gives,
    // without a copy of the note when it holds no pair.
    str = wrapBetweenDelimiters(str, u"~~", QLatin1String("<del>"), QLatin1String("</del>"));
}

void MarkdownConverter::performAbbreviations()
{
    // Both forms begin with "[>".
    if (!holdsShort(str, u"[>"))
        return;
    // Each use of an abbreviation carries its definition's title: a long title used
    // very often would make the note grow with its square. Uses past four times the
    // note's length stay plain text.
    const qsizetype maxSize = 4 * str.size() + 64 * 1024;
    // Every definition goes before any use is marked: a use inside a later
    // definition would otherwise change it so that it is no longer found, and it
    // would stay in the note. An abbreviation defined twice keeps its first title;
    // marking its uses again would put an abbr element with the second title inside
    // each one with the first.
    QList<AbbreviationMarker::Abbreviation> abbreviations;
    QSet<QString> defined;
    QList<RangeReplacement> definitions;
    // A tab after the colon is as good as a space: four aligning spaces have become
    // one by now.
    for (const RegexMatch &m :
         matchesForPattern(QStringLiteral("\\[\\>(.*?)\\]\\:[ \\t](.*?)\\n"))) {
        ConversionBudget::checkpoint();
        const QString definition = m.captured(0);
        const QStringList pieces = trimWhite(definition).split(QStringLiteral("]:"));
        if (pieces.size() != 2) {
            Log::message(
                QStringLiteral("Abbreviation definition not understood: %1").arg(definition));
            continue;
        }
        definitions.append({m.range(0), QString()});
        const QString abbreviation = pieces.at(0).mid(2);
        if (abbreviation.isEmpty() || defined.contains(abbreviation))
            continue;
        defined.insert(abbreviation);
        abbreviations.append({abbreviation, trimWhite(pieces.at(1))});
    }
    replaceRangesInWorkingText(std::move(definitions));
    if (!abbreviations.isEmpty())
        str = AbbreviationMarker::marked(str, abbreviations, maxSize);
    // The inline form, "[>(abbreviation) full words]", all in one pass.
    QList<RangeReplacement> inlineForms;
    for (const RegexMatch &m : matchesForPattern(QStringLiteral("\\[\\>\\((.*?)\\) (.*?)\\]"))) {
        ConversionBudget::checkpoint();
        const QString written = m.captured(0);
        const QStringList pieces = trimWhite(written).split(QStringLiteral(") "));
        if (pieces.size() != 2) {
            Log::message(QStringLiteral("MMD Abbreviation wrong format: %1").arg(written));
            continue;
        }
        const QString abbreviation = pieces.at(0).mid(3);
        const QString full = pieces.at(1).chopped(1);
        inlineForms.append({m.range(0), full + QStringLiteral(" <abbr title=\"") + full +
                                            QStringLiteral("\">(") + abbreviation +
                                            QStringLiteral(")</abbr>")});
    }
    replaceRangesInWorkingText(std::move(inlineForms));
}

// ---- footnotes and citations
// ---------------------------------------------------------------------------

void MarkdownConverter::performFootNotes()
{
    // Definitions and references both begin with "[^".
    if (!holdsShort(str, u"[^"))
        return;
    QHash<QString, QString> definitions;
    QList<RangeReplacement> removals;
    const qsizetype n = str.size();
    const QList<RegexMatch> found = matchesForPattern(QStringLiteral("\\[\\^(.*?)\\]\\:(.*?)\\n"));
    // A definition goes on over the following lines up to a blank line or a line that
    // begins another definition; the lines are removed from the note and joined to
    // the first one, and the definition's text lies between the first and the second
    // "]:" of that. Lines that hold further definitions within them make one
    // definition run over all the following ones, so neither the join nor the scan
    // for its end may walk the lines once per definition:
    // - the join stops at its second "]:" (at the latest in the first line of the
    //   next definition);
    // - the end of the lines is found from the last definition back: one whose
    //   lines run into the next definition ends where that one's lines end.
    const auto isStop = [this, n](qsizetype j) {
        return n - j <= 2 || QStringView(str).mid(j, 2) == u"\n\n" ||
               QStringView(str).mid(j, 3) == u"\n[^";
    };
    std::vector<qsizetype> removalEnds(found.size());
    for (qsizetype k = found.size() - 1; k >= 0; --k) {
        const TextRange match = found.at(k).range(0);
        const qsizetype limit = k + 1 < found.size() ? found.at(k + 1).range(0).location : n;
        qsizetype lastCopied = -1;
        qsizetype j = match.end() - 1;
        for (; j < limit; ++j) {
            if (!isLineBreak(str.at(j)))
                lastCopied = j;
            else if (isStop(j))
                break;
        }
        qsizetype removalEnd = lastCopied >= 0 ? lastCopied + 1 : match.end();
        if (j == limit && limit < n) {
            // The lines run on through the next definition's first line.
            const TextRange next = found.at(k + 1).range(0);
            const qsizetype nextEnd = removalEnds.at(k + 1);
            removalEnd = nextEnd > next.end() ? nextEnd : next.end() - 1;
        }
        removalEnds[k] = removalEnd;
    }
    for (qsizetype k = 0; k < found.size(); ++k) {
        const RegexMatch &m = found.at(k);
        const TextRange source{m.range(0).location, removalEnds.at(k) - m.range(0).location};
        removals.append({source, QString()});
        QString joined = m.captured(0);
        const qsizetype labelEnd = joined.indexOf(u"]:");
        if (labelEnd < 0)
            continue;
        if (joined.indexOf(u"]:", labelEnd + 2) < 0) {
            for (qsizetype j = m.range(0).end() - 1; j < n; ++j) {
                const QChar c = str.at(j);
                if (isLineBreak(c)) {
                    if (isStop(j))
                        break;
                    continue;
                }
                joined += c;
                if (c == u':' && joined.at(joined.size() - 2) == u']' &&
                    joined.size() - 2 >= labelEnd + 2)
                    break;
            }
        }
        const QStringList pieces = joined.split(QStringLiteral("]:"));
        if (pieces.size() >= 2)
            definitions.insert(pieces.at(0).mid(2), pieces.at(1));
    }
    replaceRangesInWorkingText(std::move(removals));

    const QList<RegexMatch> references = matchesForPattern(QStringLiteral("\\[\\^(.*?)\\]"));
    if (references.isEmpty())
        return;
    QList<RangeReplacement> replacements;
    if (definitions.isEmpty()) {
        for (const RegexMatch &m : references)
            replacements.append({m.range(0), QString()});
        replaceRangesInWorkingText(std::move(replacements));
        return;
    }
    QString items;
    qsizetype number = 1;
    // Every reference gets a number and an item of its own that repeats the
    // definition's text. A long definition referred to very many times would make the
    // list grow with the square of the note, so once the list is longer than the note
    // itself, a reference to a definition already listed links to its first item.
    const qsizetype itemsBudget = std::max<qsizetype>(str.size(), 64 * 1024);
    QHash<QString, qsizetype> firstNumbers;
    for (const RegexMatch &m : references) {
        ConversionBudget::checkpoint();
        const QString reference = m.captured(0);
        const QString label = reference.mid(2, reference.size() - 3);
        const auto found = definitions.constFind(label);
        if (found == definitions.cend())
            continue;
        if (items.size() > itemsBudget && firstNumbers.contains(label)) {
            const QString num = QString::number(firstNumbers.value(label));
            replacements.append({m.range(0), QStringLiteral("<a href=\"") + javaScriptHashStart +
                                                 QStringLiteral("fn:") + num + javaScriptHashEnd +
                                                 QStringLiteral("\" title=\"see footnote\" "
                                                                "class=\"footnote\"><sup>") +
                                                 num + QStringLiteral("</sup></a>")});
            continue;
        }
        if (!firstNumbers.contains(label))
            firstNumbers.insert(label, number);
        const QString num = QString::number(number);
        items +=
            QStringLiteral("\t<li id=\"fn:") + num + QStringLiteral("\">\n\t\t<p>") + *found +
            QStringLiteral(" <a href=\"") + javaScriptHashStart + QStringLiteral("fnref:") + num +
            javaScriptHashEnd +
            QStringLiteral("\" title=\"return to article\" class=\"reversefootnote\">&#160;&#8617;"
                           "</a></p>\n\t</li>\n");
        replacements.append({m.range(0), QStringLiteral("<a href=\"") + javaScriptHashStart +
                                             QStringLiteral("fn:") + num + javaScriptHashEnd +
                                             QStringLiteral("\" id=\"fnref:") + num +
                                             QStringLiteral("\" title=\"see footnote\" "
                                                            "class=\"footnote\"><sup>") +
                                             num + QStringLiteral("</sup></a>")});
        ++number;
    }
    replaceRangesInWorkingText(std::move(replacements));
    if (!items.isEmpty()) {
        str += QStringLiteral("\n\n<div class=\"footnotes\">\n<hr") + HTML_close +
               QStringLiteral("\n<ol>\n") + items + QStringLiteral("</ol>\n</div>");
    }
}

void MarkdownConverter::performBibliography()
{
    // Definitions begin with "[#", references hold "][#".
    if (!holdsShort(str, u"[#"))
        return;
    QHash<QString, QString> definitions;
    QList<RangeReplacement> removals;
    const qsizetype n = str.size();
    for (const RegexMatch &m : matchesForPattern(QStringLiteral("\\[\\#(.*?)\\]\\:(.*?)\\n"))) {
        ConversionBudget::checkpoint();
        const QString firstLine = m.captured(0);
        QString continuation;
        qsizetype lastCopied = -1;
        const qsizetype after = m.range(0).end();
        if (after < n && !isLineBreak(str.at(after))) {
            for (qsizetype j = after; j < n; ++j) {
                const QChar c = str.at(j);
                if (isLineBreak(c)) {
                    if (n - j <= 2 || QStringView(str).mid(j, 2) == u"\n\n" ||
                        QStringView(str).mid(j, 2) == u"\n[")
                        break;
                    continue;
                }
                if (c == u'[')
                    break;
                continuation += c;
                lastCopied = j;
            }
        }
        const TextRange source{m.range(0).location,
                               (lastCopied >= 0 ? lastCopied + 1 : after) - m.range(0).location};
        removals.append({source, QStringLiteral("\n")});
        const QString joined = firstLine + continuation;
        Log::message(QStringLiteral("TheFootnoteDestinationString %1").arg(joined));
        // The text starts after "]:" and one blank, a tab as well as a space (four
        // aligning spaces have become a tab by now), and ends at the next such mark.
        const QStringList pieces = splitAtColonAndBlank(joined);
        if (pieces.size() >= 2)
            definitions.insert(pieces.at(0).mid(2), pieces.at(1));
        else
            Log::message(QStringLiteral("Footnote definition without text: %1").arg(joined));
    }
    replaceRangesInWorkingText(std::move(removals));

    const QList<RegexMatch> references =
        matchesForPattern(QStringLiteral("\\[(.*?)\\]\\[\\#(.*?)\\]"));
    if (references.isEmpty())
        return;
    // Each reference text, in the order they stand, takes every occurrence of itself
    // (letter case ignored) that no earlier one has taken: a link in place of each,
    // or nothing when the note defines no citation at all. So identical references
    // share one number, and a reference text that also stands inside a longer match
    // (the footnote definition after "[^n]: ") is replaced there too. The
    // occurrences are those of the text before the pass writes anything.
    const auto folded = [](const QString &text) {
        QString out = text;
        for (QChar &c : out)
            c = c.toCaseFolded();
        return out;
    };
    const QString foldedText = folded(str);
    QStringList texts;
    for (const RegexMatch &m : references)
        texts.append(folded(m.captured(0)));
    // The search takes a pass over the text per distinct length of reference text;
    // a note with references of very many lengths (a long paper citing pages) is
    // served from the places the references were found at instead.
    QSet<qsizetype> lengths;
    for (const QString &text : std::as_const(texts))
        lengths.insert(text.size());
    QHash<QString, std::vector<qsizetype>> places;
    if (lengths.size() <= 32) {
        places = FirstOccurrenceReplacer::occurrences(foldedText, texts);
    } else {
        // Every occurrence of a reference text is either a match of its own or the
        // end of a longer match, from one of the "[" inside that match's first part
        // (its "][#" and what follows are the longer match's own): so the places
        // are the matches and those ends, found by a hash of each end.
        constexpr quint64 base = 1000003;
        const auto backwardHash = [](QStringView text) {
            quint64 hash = 0;
            for (qsizetype i = text.size() - 1; i >= 0; --i)
                hash = hash * base + text.at(i).unicode();
            return hash;
        };
        QHash<quint64, QList<qsizetype>> byHash; // hash -> index into texts
        for (qsizetype i = 0; i < texts.size(); ++i)
            byHash[backwardHash(texts.at(i))].append(i);
        const QStringView folded(foldedText);
        for (qsizetype i = 0; i < references.size(); ++i) {
            ConversionBudget::checkpoint();
            const TextRange match = references.at(i).range(0);
            const TextRange firstPart = references.at(i).range(1);
            places[texts.at(i)].push_back(match.location);
            quint64 hash = 0;
            for (qsizetype at = match.end() - 1; at > match.location; --at) {
                hash = hash * base + folded.at(at).unicode();
                if (at > firstPart.end() || folded.at(at) != u'[')
                    continue;
                const auto candidates = byHash.constFind(hash);
                if (candidates == byHash.cend())
                    continue;
                const QStringView end = folded.mid(at, match.end() - at);
                for (const qsizetype k : candidates.value()) {
                    if (texts.at(k) == end) {
                        places[texts.at(k)].push_back(at);
                        break;
                    }
                }
            }
        }
        for (auto it = places.begin(); it != places.end(); ++it) {
            std::sort(it->begin(), it->end());
            it->erase(std::unique(it->begin(), it->end()), it->end());
        }
    }
    std::map<qsizetype, qsizetype> taken; // start -> end
    const auto overlapsTaken = [&taken](qsizetype start, qsizetype end) {
        auto after = taken.upper_bound(start);
        if (after != taken.end() && after->first < end)
            return true;
        return after != taken.begin() && std::prev(after)->second > start;
    };
    QList<RangeReplacement> replacements;
    QSet<QString> done;
    QString items;
    qsizetype number = 1;
    const qsizetype itemsBudget = std::max<qsizetype>(str.size(), 64 * 1024);
    QHash<QString, qsizetype> firstNumbers;
    for (qsizetype i = 0; i < references.size(); ++i) {
        ConversionBudget::checkpoint();
        const QString reference = references.at(i).captured(0);
        const QString key = texts.at(i);
        if (done.contains(key))
            continue;
        QString link;
        const QString *definition = nullptr;
        qsizetype linkNumber = number;
        QString citationKey;
        if (!definitions.isEmpty()) {
            const QStringList pieces = reference.split(QStringLiteral("][#"));
            const QString citation = pieces.value(1).chopped(pieces.value(1).isEmpty() ? 0 : 1);
            const QString locator = trimBlanks(pieces.value(0).mid(1));
            const auto found = definitions.constFind(citation);
            if (found == definitions.cend())
                continue;
            definition = &found.value();
            // As with footnotes: once the list is longer than the note, a reference
            // to a citation already listed links to its first item.
            if (items.size() > itemsBudget && firstNumbers.contains(citation)) {
                linkNumber = firstNumbers.value(citation);
                definition = nullptr;
            } else {
                citationKey = citation;
            }
            const QString num = QString::number(linkNumber);
            // (A link to an item listed before leaves the id to the first link.)
            const QString id = definition ? QStringLiteral("\" id=\"cnref:") + num : QString();
            link = QStringLiteral("<a href=\"#cn:") + num + id +
                   QStringLiteral("\" title=\"see citation\" class=\"citation\">(") +
                   (locator.isEmpty() ? num : locator + QStringLiteral(", ") + num) +
                   QStringLiteral(")</a>");
        }
        done.insert(key);
        qsizetype count = 0;
        qsizetype lastEnd = -1;
        for (const qsizetype start : places.value(key)) {
            const qsizetype end = start + key.size();
            if (start < lastEnd || overlapsTaken(start, end))
                continue;
            taken.emplace(start, end);
            lastEnd = end;
            replacements.append({TextRange{start, key.size()}, link});
            ++count;
        }
        if (!definition || count == 0)
            continue;
        if (!firstNumbers.contains(citationKey))
            firstNumbers.insert(citationKey, number);
        const QString num = QString::number(number);
        items +=
            QStringLiteral("<li id=\"cn:") + num + QStringLiteral("\">") + *definition +
            QStringLiteral("<a href=\"#cnref:") + num +
            QStringLiteral("\" title=\"return to body\" class=\"reversecitation\">&#160;&#8617;"
                           "</a></li>");
        ++number;
    }
    replaceRangesInWorkingText(std::move(replacements));
    if (!items.isEmpty()) {
        str += QStringLiteral("\n\n<div class=\"cituation\">\n<hr") + HTML_close +
               QStringLiteral("\n<ol>\n") + items + QStringLiteral("</ol>\n</div>");
    }
}

// ---- definition lists
// ---------------------------------------------------------------------------------------

namespace {

// Where the matches of "(?m)^(.*?)[\n]{1,2}:[ \t]{1,}(.*?)$" start, left to right,
// in a text whose only line break is the line feed: a line whose line feed is
// followed by ":" (or by a second line feed and ":") and a blank. The lazy title
// cannot leave its line, and two line feeds are taken before one, so the line
// after a blank one is never tried from the line above it. A match runs to the end
// of the ":" line, where the search for the next one goes on.
QList<qsizetype> definitionStarts(QStringView text)
{
    QList<qsizetype> starts;
    const qsizetype n = text.size();
    qsizetype lineStart = 0;
    while (lineStart < n) {
        const qsizetype end = lineFeedFrom(text, lineStart);
        if (end < 0)
            break;
        const qsizetype colon = end + 1 < n && text.at(end + 1) == u'\n' ? end + 2 : end + 1;
        if (colon + 1 < n && text.at(colon) == u':' &&
            (text.at(colon + 1) == u' ' || text.at(colon + 1) == u'\t')) {
            starts.append(lineStart);
            const qsizetype matchEnd = lineFeedFrom(text, colon + 1);
            if (matchEnd < 0)
                break;
            lineStart = matchEnd + 1;
            continue;
        }
        lineStart = end + 1;
    }
    return starts;
}

} // namespace

void MarkdownConverter::performDefinitionBlock()
{
    // Every match has a line feed followed by ":"; most notes have none.
    if (!holdsShort(str, u"\n:"))
        return;
    // Where the matches of "(?m)^(.*?)[\n]{1,2}:[ \t]{1,}(.*?)$" start. Without
    // other line breaks a walk over the lines finds them; the matcher tried every
    // line start and walked the line, which cost more than the rest of the pass.
    QList<qsizetype> starts;
    if (!holdsLineBreakBesidesFeed(str)) {
        starts = definitionStarts(str);
    } else {
        // The linear matcher reads this pattern; ICU walked every line start to the
        // end of its line and back, for every line of a note.
        QString error;
        const QList<RegexMatch> matches = MarkupRegex::matches(
            str, QStringLiteral("(?m)^(.*?)[\n]{1,2}:[ \t]{1,}(.*?)$"), {}, &error);
        if (!error.isEmpty()) {
            Log::message(
                QStringLiteral("Error MarkdownExtension / performDefinitionblock %1").arg(error));
            return;
        }
        for (const RegexMatch &m : matches)
            starts.append(m.range(0).location);
    }
    if (starts.isEmpty())
        return;
    const QStringView view(str);
    QList<RangeReplacement> replacements;
    qsizetype consumedUpTo = -1;
    qsizetype number = 1;
    for (const qsizetype start : std::as_const(starts)) {
        if (start < consumedUpTo)
            continue;
        qsizetype blockEnd = -1;
        qsizetype lineStart = start;
        while (true) {
            const qsizetype lineEnd = lineBreakFrom(view, lineStart, view.size());
            if (isAllBlank(view.mid(lineStart, lineEnd - lineStart)))
                break;
            blockEnd = lineEnd;
            if (lineEnd >= view.size())
                break;
            lineStart = lineEnd + 1;
        }
        if (blockEnd < 0) {
            consumedUpTo = start + 1;
            continue;
        }
        consumedUpTo = blockEnd;

        QString block = view.mid(start, blockEnd - start).toString();
        block = Regex::replaceLiteral(block, QStringLiteral("    "), QStringLiteral("\t"));
        QString html = QStringLiteral("<dl>\n");
        bool open = false;
        for (const QString &line : block.split(u'\n')) {
            if (!line.startsWith(u':')) {
                if (open)
                    html += line;
                else
                    html += QStringLiteral("\t<dt>\n\t\t") + line + QStringLiteral("\n\t</dt>\n");
                continue;
            }
            html += open ? QStringLiteral("</p>\n\t</dd>\n\t<dd>\n\t\t<p>")
                         : QStringLiteral("\t<dd>\n\t\t<p>");
            html += line.mid(1);
            open = true;
        }
        if (open)
            html += QStringLiteral("</p>\n\t</dd>\n");
        html += QStringLiteral("</dl>\n");

        const QString token =
            QStringLiteral("%%definitionBlock") + QString::number(number++) + QStringLiteral("%%");
        definitionBlocksEscaped.insert(token, html);
        replacements.append({{start, blockEnd - start}, token});
    }
    replaceRangesInWorkingText(std::move(replacements));
}

void MarkdownConverter::returnDefinitionBlocks()
{
    QSet<QString> used;
    putBackFirstOccurrences(str, definitionBlocksEscaped, &used);
    for (const QString &token : std::as_const(used))
        definitionBlocksEscaped.remove(token);
}
