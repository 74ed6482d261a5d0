#include "markup/textile/textileconverter.h"

#include "markup/attributetext.h"
#include "markup/conversionbudget.h"
#include "markup/conversionprofile.h"
#include "markup/inpageanchorform.h"
#include "markup/linearregex.h"
#include "markup/nestedlistbuilder.h"
#include "platform/log.h"
#include "platform/regex.h"

#include <QMap>
#include <QSet>

#include <unicode/uchar.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bitset>
#include <map>
#include <optional>

namespace {

RegexRule blockRule(const QString &name, const QString &pattern, const QString &templateText)
{
    RegexRule rule = RegexRule::literal(name, pattern, templateText);
    rule.dotMatch = true;
    return rule;
}

RegexRule signatureRule(const QString &name, const QString &blockTag)
{
    RegexRule rule =
        RegexRule::literal(name,
                           QStringLiteral("(?m)^") + blockTag +
                               QStringLiteral("[\\=\\<\\>\\[\\(\\)\\{]{1,1}(.*?)\\.[ ]{1,1}"),
                           QString());
    rule.extra.insert(QStringLiteral("blockTag"), blockTag);
    return rule;
}

QString trimBlanksAndTabs(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text.at(begin) == u' ' || text.at(begin) == u'\t'))
        ++begin;
    while (end > begin && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

// Back-link letters run a..z, then aa, ab, ... so that a note with many references
// still gets a distinct label for each.
QString backLinkLabel(qsizetype index)
{
    QString label;
    qsizetype n = index + 1;
    while (n > 0) {
        --n;
        label.prepend(QChar(u'a' + char16_t(n % 26)));
        n /= 26;
    }
    return label;
}

// The decimal number at the start of a text; 0 without leading digits. Stops short
// of overflowing on absurdly long digit runs.
qsizetype leadingNumber(const QString &text)
{
    qsizetype value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            break;
        if (value > 100000000)
            break;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

bool isLineTerminator(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// How far a scan has gone through its text, told to the conversion's time limit a
// stretch at a time: a single line of megabytes is stopped near the limit.
class ScanProgress
{
public:
    explicit ScanProgress(qsizetype from = 0) : reported_(from) {}
    void at(qsizetype position)
    {
        if (position - reported_ >= 4096) {
            ConversionBudget::progress(position - reported_);
            reported_ = position;
        }
    }

private:
    qsizetype reported_;
};

// The first line end at or after `from`, or the end of the text; eight characters at
// a time where the processor allows.
qsizetype nextLineTerminator(QStringView text, qsizetype from)
{
    const qsizetype n = text.size();
    qsizetype i = from;
#ifdef __SSE2__
    const auto *units = reinterpret_cast<const char16_t *>(text.utf16());
    const __m128i lineFeed = _mm_set1_epi16(0x0A);
    const __m128i four = _mm_set1_epi16(4);
    const __m128i minusOne = _mm_set1_epi16(-1);
    const __m128i nextLine = _mm_set1_epi16(short(0x85));
    const __m128i lineSeparator = _mm_set1_epi16(short(0x2028));
    const __m128i paragraphSeparator = _mm_set1_epi16(short(0x2029));
    for (; i + 8 <= n; i += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i));
        // 0x0A to 0x0D: the difference from 0x0A is 0 to 3 (a unit from 0x8000 on
        // gives a negative one).
        const __m128i fromLineFeed = _mm_sub_epi16(chunk, lineFeed);
        const __m128i low = _mm_and_si128(_mm_cmplt_epi16(fromLineFeed, four),
                                          _mm_cmpgt_epi16(fromLineFeed, minusOne));
        const __m128i others =
            _mm_or_si128(_mm_cmpeq_epi16(chunk, nextLine),
                         _mm_or_si128(_mm_cmpeq_epi16(chunk, lineSeparator),
                                      _mm_cmpeq_epi16(chunk, paragraphSeparator)));
        const int mask = _mm_movemask_epi8(_mm_or_si128(low, others));
        if (mask != 0)
            return i + __builtin_ctz(unsigned(mask)) / 2;
    }
#endif
    while (i < n && !isLineTerminator(text[i].unicode()))
        ++i;
    return i;
}

struct NoteEntry
{
    qsizetype mainID = 0;
    qsizetype displayID = 0;
    QList<qsizetype> backLinks;
};

// A note of the list: its back links are written only when a list shows them.
struct NoteListItem
{
    QString name;
    QList<qsizetype> backLinkIds;
    QString main;
};

struct NoteListVariant
{
    QString marker;
    bool backLinks;
    bool firstBackLinkOnly;
    bool unreferencedNotes;
};

} // namespace

TextileConverter::TextileConverter(const QString &text, bool scriptLinksOn)
{
    setHTML5orXHTML();
    blockTransformRegex = regexBlockTextile();
    blockAttributesTransformRegex = regexAttributedBlockTextile();
    useScriptAnchors_ = scriptLinksOn;
    const InPageAnchorForm form = InPageAnchorForm::forScriptMode(scriptLinksOn);
    javaScriptHashStart_ = form.start;
    javaScriptHashEnd_ = form.end;
    initWithString(text, regexTextileWithjavaScriptStart(javaScriptHashStart_, javaScriptHashEnd_));
}

QString TextileConverter::convert(const QString &text, bool scriptLinksOn)
{
    TextileConverter converter(text, scriptLinksOn);
    return converter.transform();
}

QString TextileConverter::transform()
{
    {
        const ConversionProfile::Step step(u"frameWorkingText");
        frameWorkingText();
    }
    {
        const ConversionProfile::Step step(u"saveNotextileBlocks");
        saveNotextileBlocks();
    }
    {
        const ConversionProfile::Step step(u"performImages");
        performImages();
    }
    {
        const ConversionProfile::Step step(u"performLinks");
        performLinks();
    }
    {
        const ConversionProfile::Step step(u"performNoteLists");
        performNoteLists();
    }
    {
        const ConversionProfile::Step step(u"performLists");
        performLists();
    }
    {
        const ConversionProfile::Step step(u"performTables");
        performTables();
    }
    {
        const ConversionProfile::Step step(u"preBlockTransform");
        preBlockTransform();
    }
    // A block match uses up the empty line the next block of its kind needs, and a
    // phrase match the blank or line feed the next phrase needs: the second runs
    // catch what the first ones stepped over.
    {
        const ConversionProfile::Step step(u"blockTransform");
        blockTransform();
    }
    {
        const ConversionProfile::Step step(u"blockTransform");
        blockTransform();
    }
    {
        const ConversionProfile::Step step(u"performAddAttributesToBlocks");
        performAddAttributesToBlocks();
    }
    {
        const ConversionProfile::Step step(u"runMainTable");
        runMainTable(2);
    }
    {
        const ConversionProfile::Step step(u"simpleReplace");
        simpleReplace();
    }
    {
        const ConversionProfile::Step step(u"performDefinitionLists");
        performDefinitionLists();
    }
    {
        const ConversionProfile::Step step(u"performPBlocking");
        performPBlocking();
    }
    {
        const ConversionProfile::Step step(u"performAddBRs");
        performAddBRs();
    }
    {
        const ConversionProfile::Step step(u"returnNoTextileBlocks");
        returnNoTextileBlocks();
    }
    return str;
}

namespace {

// The stretches of the text where a phrase row
// ("([\\s]|<[a-z]{1,}>)M((?!\\s).{0,}[^\\s])M([\\s]|<\\/[a-z]{1,}>)") may match. Its
// marks stand on one line ("." and "[^\\s]" take no line feed), the opening one
// after a blank or ">" and before a character that is not a blank, the closing one
// before a blank or "<"; a match takes at most the line feed on each side of that
// line. Only lines with such a pair are given to the matcher, runs of neighbouring
// ones together: most lines of a note, and long runs of generated tags, have none,
// and the matcher would try every blank and "<" of them for nothing. Only what
// surely is a blank or a line end counts as one here, so no line the row would
// change is left out. The stretches are in order and do not overlap.
QList<TextRange> phraseStretches(QStringView text, QLatin1StringView mark)
{
    const auto mayBeBlank = [](QChar c) { return c.unicode() >= 0x80 || c.isSpace(); };
    const auto surelyBlank = [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
    };
    QList<TextRange> stretches;
    const qsizetype n = text.size();
    const qsizetype m = mark.size();
    qsizetype openedAt = -1; // the first usable opening mark of the line
    // Found by its first character: the marks are one or two characters, and a
    // search for a whole string costs more to set up than it saves here.
    const QChar first = QChar(mark.front());
    const auto nextMark = [&text, &mark, first, n, m](qsizetype from) {
        qsizetype found = text.indexOf(first, from);
        while (found >= 0 && m > 1 && !(found + m <= n && text.sliced(found, m) == mark))
            found = text.indexOf(first, found + 1);
        return found;
    };
    qsizetype previous = 0;
    qsizetype at = nextMark(1);
    ScanProgress progress;
    while (at >= 0) {
        progress.at(at);
        if (openedAt >= 0 && text.sliced(previous, at - previous).contains(u'\n'))
            openedAt = -1;
        previous = at;
        const qsizetype after = at + m;
        if (openedAt >= 0 && at > openedAt + m && after < n &&
            (text[after] == u'<' || mayBeBlank(text[after]))) {
            const qsizetype lineFeedBefore = text.lastIndexOf(u'\n', openedAt);
            const qsizetype from = lineFeedBefore < 0 ? 0 : lineFeedBefore;
            const qsizetype lineFeedAfter = text.indexOf(u'\n', after);
            const qsizetype to = lineFeedAfter < 0 ? n : lineFeedAfter + 1;
            if (!stretches.isEmpty() && from < stretches.last().end())
                stretches.last().length = to - stretches.last().location;
            else
                stretches.append(TextRange{from, to - from});
            if (lineFeedAfter < 0)
                break;
            openedAt = -1;
            previous = lineFeedAfter + 1;
            at = nextMark(previous);
            continue;
        }
        if (openedAt < 0 && (text[at - 1] == u'>' || mayBeBlank(text[at - 1])) && after < n &&
            !surelyBlank(text[after]))
            openedAt = at;
        at = nextMark(at + 1);
    }
    return stretches;
}

// The singleDash row ("([ ]{1,})-([ ]{1,})" to "$1&#8211;$2") in one scan: a match
// is a dash with blanks on both sides, from the first blank of the run before it
// (not before the end of the match before) to the last blank of the run after it.
void singleDashRow(QString &text)
{
    const QStringView view(text);
    const qsizetype n = view.size();
    QString out;
    qsizetype copied = 0;
    ScanProgress progress;
    for (qsizetype dash = view.indexOf(u'-', 1); dash >= 0 && dash + 1 < n;
         dash = view.indexOf(u'-', dash + 1)) {
        progress.at(dash);
        if (dash - 1 < copied || view[dash - 1] != u' ' || view[dash + 1] != u' ')
            continue;
        qsizetype from = dash - 1;
        while (from > copied && view[from - 1] == u' ')
            --from;
        qsizetype to = dash + 1;
        while (to < n && view[to] == u' ')
            ++to;
        if (out.isEmpty())
            out.reserve(n + 64);
        out += view.sliced(copied, dash - copied);
        out += QLatin1StringView("&#8211;");
        out += view.sliced(dash + 1, to - dash - 1);
        copied = to;
        dash = to - 1;
    }
    if (copied == 0)
        return;
    out += view.sliced(copied);
    text = std::move(out);
}

} // namespace

namespace {

// ---- the main table's rows by hand ------------------------------------------------------
//
// The costliest rows of the main table are scans written for their pattern: each
// gives the text the row's pattern gives (the same leftmost matches, each search
// going on at the end of the match before), without a matcher trying every
// candidate character of the note.

// The character at `at` as the pattern reads it: a surrogate pair is one character,
// a lone surrogate one of its own.
char32_t characterAt(QStringView text, qsizetype at, int *units)
{
    const char16_t c = text[at].unicode();
    if (QChar::isHighSurrogate(c) && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, text[at + 1].unicode());
    }
    *units = 1;
    return c;
}

// "\s": the White_Space property.
bool isWhiteSpace(char32_t c)
{
    return u_isUWhiteSpace(UChar32(c));
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The text with each of `replacements` (in order, not overlapping) written over its
// range; the text itself when there is none.
void writeReplacements(QString &text, const QList<RangeReplacement> &replacements)
{
    if (replacements.isEmpty())
        return;
    qsizetype added = 0;
    for (const RangeReplacement &r : replacements)
        added += r.replacement.size() - r.range.length;
    QString out;
    out.reserve(text.size() + std::max<qsizetype>(0, added));
    qsizetype copied = 0;
    ScanProgress progress;
    for (const RangeReplacement &r : replacements) {
        progress.at(r.range.location);
        out += QStringView(text).sliced(copied, r.range.location - copied);
        out += r.replacement;
        copied = r.range.end();
    }
    out += QStringView(text).sliced(copied);
    text = std::move(out);
}

// inlineCode: "@([^ \s\{\[\(])(.*?)([^ \t])@([\s])" to "<pre><code>$1$2$3</code></pre>$4".
// From an "@" and its first character, the closing "@" is the first one that follows
// a character other than a blank or a tab and comes before a white space; the walk
// to it passes no line end (the character before the "@" may be one). A walk that
// fails stops at a line end or at the end of the text, and every "@" before that
// point fails at the same place: the search goes on after it.
void inlineCodeRow(QString &text)
{
    const QStringView view(text);
    const qsizetype n = view.size();
    QList<RangeReplacement> writes;
    qsizetype from = 0;
    ScanProgress progress;
    for (qsizetype open = view.indexOf(u'@', from); open >= 0 && open + 1 < n;
         open = view.indexOf(u'@', from)) {
        progress.at(open);
        int units = 1;
        const char32_t first = characterAt(view, open + 1, &units);
        if (first == u'{' || first == u'[' || first == u'(' || isWhiteSpace(first)) {
            from = open + 1;
            continue;
        }
        qsizetype at = open + 1 + units;
        qsizetype close = -1;
        while (at < n) {
            progress.at(at);
            const char32_t c = characterAt(view, at, &units);
            if (c != u' ' && c != u'\t' && at + units + 1 < n && view[at + units] == u'@' &&
                isWhiteSpace(view[at + units + 1].unicode())) {
                close = at + units;
                break;
            }
            if (isLineTerminator(c))
                break;
            at += units;
        }
        if (close < 0) {
            from = at + 1;
            continue;
        }
        writes.append({TextRange{open, 1}, QStringLiteral("<pre><code>")});
        writes.append({TextRange{close, 1}, QStringLiteral("</code></pre>")});
        from = close + 2;
    }
    writeReplacements(text, writes);
}

// acronym: "([A-Z0-9]{3,})\((.*?)\)" to "<abbr title=\"$2\">$1</abbr>". A match is a
// run of three or more capitals and digits right before a "(" (the run is taken
// whole: a "(" is no capital), up to the first ")" after it on the same line. Where
// a run fails so do the starts inside it, which come before the same "(".
void acronymRow(QString &text)
{
    const QStringView view(text);
    const auto inRun = [](QChar c) { return (c >= u'A' && c <= u'Z') || isAsciiDigit(c); };
    QList<RangeReplacement> writes;
    qsizetype from = 0;
    qsizetype close = -1;   // the first ")" after the current "(", once looked for
    qsizetype lineEnd = -1; // the first line end after it, once looked for
    ScanProgress progress;
    for (qsizetype open = view.indexOf(u'(', from); open >= 0;
         open = view.indexOf(u'(', open + 1)) {
        progress.at(open);
        qsizetype start = open;
        while (start > from && inRun(view[start - 1]))
            --start;
        if (open - start < 3)
            continue;
        ConversionBudget::checkpoint();
        if (close <= open) {
            close = view.indexOf(u')', open + 1);
            if (close < 0)
                break;
        }
        if (lineEnd <= open) {
            lineEnd = nextLineTerminator(view, open + 1);
        }
        if (lineEnd < close)
            continue;
        QString abbreviation;
        abbreviation.reserve(close - start + 24);
        abbreviation += QLatin1StringView("<abbr title=\"");
        abbreviation += view.sliced(open + 1, close - open - 1);
        abbreviation += QLatin1StringView("\">");
        abbreviation += view.sliced(start, open - start);
        abbreviation += QLatin1StringView("</abbr>");
        writes.append({TextRange{start, close + 1 - start}, std::move(abbreviation)});
        from = close + 1;
        open = close;
    }
    writeReplacements(text, writes);
}

// dimensionSign: "([0-9]{1,}[ ]{0,1})x([ ]{0,1}[0-9]{1,})" to "$1&#215;$2". An "x" with
// a digit right before it or one blank before, and a digit right after it or one
// blank after; the match runs on over the digits after. Each run of digits has at
// most one "x" it may go with, so the "x"s in order give the leftmost matches.
void dimensionSignRow(QString &text)
{
    const QStringView view(text);
    const qsizetype n = view.size();
    QList<RangeReplacement> writes;
    qsizetype from = 0;
    ScanProgress progress;
    for (qsizetype x = view.indexOf(u'x', from); x >= 0; x = view.indexOf(u'x', x + 1)) {
        progress.at(x);
        const bool digitBefore =
            (x - 1 >= from && isAsciiDigit(view[x - 1])) ||
            (x - 2 >= from && view[x - 1] == u' ' && isAsciiDigit(view[x - 2]));
        if (!digitBefore)
            continue;
        qsizetype end = x + 1;
        if (end + 1 < n && view[end] == u' ' && isAsciiDigit(view[end + 1]))
            ++end;
        if (end >= n || !isAsciiDigit(view[end]))
            continue;
        ConversionBudget::checkpoint();
        while (end < n && isAsciiDigit(view[end]))
            ++end;
        writes.append({TextRange{x, 1}, QStringLiteral("&#215;")});
        from = end;
        x = end - 1;
    }
    writeReplacements(text, writes);
}

// doubleDash: "--" to "&#8212;", left to right.
void doubleDashRow(QString &text)
{
    const QStringView view(text);
    QList<RangeReplacement> writes;
    ScanProgress progress;
    for (qsizetype at = view.indexOf(u'-'); at >= 0 && at + 1 < view.size();
         at = view.indexOf(u'-', at + 1)) {
        progress.at(at);
        if (view[at + 1] != u'-')
            continue;
        writes.append({TextRange{at, 2}, QStringLiteral("&#8212;")});
        ++at;
    }
    writeReplacements(text, writes);
}

// The rows whose every match holds a fixed text and lies on the line of that text,
// or reaches at most `linesAfter` lines further: the matcher is given only those
// lines. The text is found by its character at `key`, a rare one in notes and in
// the tags the passes write.
struct LiteralRow
{
    QLatin1StringView literal;
    int linesAfter;
    qsizetype key;
};

qsizetype nextLiteral(QStringView text, const LiteralRow &row, qsizetype from)
{
    const QLatin1StringView literal = row.literal;
    const qsizetype m = literal.size();
    const QChar key = QChar(literal[row.key]);
    const qsizetype n = text.size();
    ScanProgress progress(from);
    for (qsizetype at = text.indexOf(key, from + row.key); at >= 0;
         at = text.indexOf(key, at + 1)) {
        progress.at(at);
        const qsizetype start = at - row.key;
        if (start + m > n)
            return -1;
        qsizetype k = 0;
        while (k < m && text[start + k] == QChar(literal[k]))
            ++k;
        if (k == m)
            return start;
    }
    return -1;
}

// The lines that hold `literal`, with `linesAfter` lines after each, from a line feed
// to a line feed: a line as the row's "." sees it may end sooner (at any line end),
// never later. In order, not overlapping.
QList<TextRange> literalStretches(QStringView text, const LiteralRow &row)
{
    QList<TextRange> stretches;
    const qsizetype n = text.size();
    for (qsizetype at = nextLiteral(text, row, 0); at >= 0;) {
        const qsizetype lineFeedBefore = text.lastIndexOf(u'\n', at);
        const qsizetype from = lineFeedBefore < 0 ? 0 : lineFeedBefore + 1;
        const qsizetype lineFeedAfter = text.indexOf(u'\n', at);
        const qsizetype nextLine = lineFeedAfter < 0 ? n : lineFeedAfter + 1;
        qsizetype to = nextLine;
        for (int line = 0; line < row.linesAfter && to < n; ++line) {
            const qsizetype lineFeed = text.indexOf(u'\n', to);
            to = lineFeed < 0 ? n : lineFeed + 1;
        }
        if (!stretches.isEmpty() && from < stretches.last().end())
            stretches.last().length =
                std::max(to, stretches.last().end()) - stretches.last().location;
        else
            stretches.append(TextRange{from, to - from});
        if (nextLine >= n)
            break;
        at = nextLiteral(text, row, nextLine);
    }
    return stretches;
}

} // namespace

// A match never reaches past its stretch, and the pattern looks neither behind nor
// at the ends of the text: each stretch alone gives the matches the whole text has
// there. So does a stretch that takes in the lines up to the next one: stretches
// close together are given as one, since each costs the matcher a start of its own
// (a line of its own for each of a hundred thousand lines took four times as long
// as the whole text).
void TextileConverter::applyRuleOnStretches(QString &text, const RegexRule &rule,
                                            QList<TextRange> stretches)
{
    constexpr qsizetype nearby = 4096;
    if (stretches.isEmpty())
        return;
    qsizetype kept = 0;
    for (qsizetype k = 1; k < stretches.size(); ++k) {
        if (stretches[k].location - stretches[kept].end() < nearby)
            stretches[kept].length = stretches[k].end() - stretches[kept].location;
        else
            stretches[++kept] = stretches[k];
    }
    stretches.resize(kept + 1);
    if (stretches.size() == 1 && stretches.first().length > text.size() / 2) {
        applyRule(text, rule);
        return;
    }
    QString out;
    out.reserve(text.size() + text.size() / 8);
    qsizetype copied = 0;
    for (const TextRange &stretch : std::as_const(stretches)) {
        out += QStringView(text).sliced(copied, stretch.location - copied);
        QString piece = text.sliced(stretch.location, stretch.length);
        applyRule(piece, rule);
        out += piece;
        copied = stretch.end();
    }
    out += QStringView(text).sliced(copied);
    text = std::move(out);
}

namespace {

// The rows done by scans of their own, and the character each needs in a text to
// change it.
struct ScanRow
{
    void (*scan)(QString &);
    char16_t needs;
};

const QHash<QString, ScanRow> &scanRows()
{
    static const QHash<QString, ScanRow> rows = {
        {QStringLiteral("upperCase"), {&TextileConverter::capitalsRow, 0}},
        {QStringLiteral("singleDash"), {&singleDashRow, u'-'}},
        {QStringLiteral("doubleDash"), {&doubleDashRow, u'-'}},
        {QStringLiteral("inlineCode"), {&inlineCodeRow, u'@'}},
        {QStringLiteral("acronym"), {&acronymRow, u'('}},
        {QStringLiteral("dimensionSign"), {&dimensionSignRow, u'x'}},
    };
    return rows;
}

// The phrase rows and their marks.
const QHash<QString, QLatin1StringView> &phraseMarks()
{
    static const QHash<QString, QLatin1StringView> marks = {
        {QStringLiteral("bold"), QLatin1StringView("**")},
        {QStringLiteral("strong"), QLatin1StringView("*")},
        {QStringLiteral("italic"), QLatin1StringView("__")},
        {QStringLiteral("inverse"), QLatin1StringView("_")},
        {QStringLiteral("underlined"), QLatin1StringView("+")},
        {QStringLiteral("deleted"), QLatin1StringView("-")},
        {QStringLiteral("supertext"), QLatin1StringView("^")},
        {QStringLiteral("subtext"), QLatin1StringView("~")},
    };
    return marks;
}

// A closing mark or "??" may stand at the start of the next line, after a line
// end taken as the character before it; a table's signature line is followed by
// the table's first line.
const QHash<QString, LiteralRow> &literalRows()
{
    static const QHash<QString, LiteralRow> rows = {
        {QStringLiteral("bold_Encapsulated"), {QLatin1StringView("[**"), 0, 1}},
        {QStringLiteral("strong_Encapsulated"), {QLatin1StringView("[*"), 0, 1}},
        {QStringLiteral("italic_Encapsulated"), {QLatin1StringView("[__"), 0, 1}},
        {QStringLiteral("inverse_Encapsulated"), {QLatin1StringView("[_"), 0, 1}},
        {QStringLiteral("underlined_Encapsulated"), {QLatin1StringView("[+"), 0, 1}},
        {QStringLiteral("deleted_Encapsulated"), {QLatin1StringView("[-"), 0, 0}},
        {QStringLiteral("supertext_Encapsulated"), {QLatin1StringView("[^"), 0, 1}},
        {QStringLiteral("subtext_Encapsulated"), {QLatin1StringView("[~"), 0, 1}},
        {QStringLiteral("cituation"), {QLatin1StringView("??"), 1, 0}},
        {QStringLiteral("span"), {QLatin1StringView("%"), 1, 0}},
        {QStringLiteral("footnoteOrigin"), {QLatin1StringView("]"), 0, 0}},
        {QStringLiteral("footnoteOriginWOLink"), {QLatin1StringView("!]"), 0, 0}},
        {QStringLiteral("FootnoteDestinationWithLink"), {QLatin1StringView("^."), 1, 0}},
        {QStringLiteral("attr_id"), {QLatin1StringView(">(#"), 0, 1}},
        {QStringLiteral("attr_id_and_class"), {QLatin1StringView(">("), 0, 1}},
        {QStringLiteral("attr_class"), {QLatin1StringView(">("), 0, 1}},
        {QStringLiteral("table_attr_jd"), {QLatin1StringView("table(#"), 1, 5}},
        {QStringLiteral("table_attr_class_and_id"), {QLatin1StringView("table("), 1, 5}},
        {QStringLiteral("table_attr_class"), {QLatin1StringView("table("), 1, 5}},
    };
    return rows;
}

// A character without which a row finds nothing in a text, or 0.
char16_t neededCharacter(const QString &row)
{
    if (const auto scan = scanRows().constFind(row); scan != scanRows().cend())
        return scan->needs;
    if (const auto mark = phraseMarks().constFind(row); mark != phraseMarks().cend())
        return char16_t(mark->front().unicode());
    if (const auto literal = literalRows().constFind(row); literal != literalRows().cend())
        return char16_t(literal->literal[literal->key].unicode());
    return 0;
}

} // namespace

void TextileConverter::runMainTableRow(QString &text, const RegexRule &rule)
{
    if (const auto scan = scanRows().constFind(rule.name); scan != scanRows().cend()) {
        const ConversionProfile::Step step(rule.name);
        scan->scan(text);
        return;
    }
    if (const auto mark = phraseMarks().constFind(rule.name); mark != phraseMarks().cend()) {
        applyRuleOnStretches(text, rule, phraseStretches(text, *mark));
        return;
    }
    if (const auto row = literalRows().constFind(rule.name); row != literalRows().cend()) {
        applyRuleOnStretches(text, rule, literalStretches(text, *row));
        return;
    }
    applyRule(text, rule);
}

namespace {

// Where a long working text may be cut into sections that the main table converts
// one after the other, each alone, into what it makes of the whole text: after an
// empty line, at a tag that is no closing tag. No row's match holds two line ends in
// a row or begins at "<" with text it rewrites, a search that goes on at the cut
// finds what it finds at a text's start (the rows look back one character at most,
// and a line end is no letter), and the capitals row, which looks ahead to the next
// "<", finds this one, which stays an opening tag, where its section has none. A
// section is taken whole through every row while it is in the processor's cache;
// the whole text, from memory, once per row, took a third of a long note's time.
constexpr qsizetype sectionLength = 1 << 15;

qsizetype nextSectionStart(QStringView text, qsizetype from)
{
    const qsizetype n = text.size();
    for (qsizetype at = text.indexOf(u'<', from); at >= 0; at = text.indexOf(u'<', at + 1)) {
        if (at >= 2 && text[at - 1] == u'\n' && text[at - 2] == u'\n' && at + 1 < n &&
            text[at + 1] != u'/')
            return at;
    }
    return n;
}

} // namespace

void TextileConverter::runMainTable(int rounds)
{
    std::vector<char16_t> needed;
    for (const RegexRule &rule : std::as_const(regexes))
        needed.push_back(neededCharacter(rule.name));
    // The ASCII characters the text may hold: a row that needs one it does not hold
    // is passed over rather than searching the text for it. Only a row's template
    // brings characters in.
    const auto convert = [this, rounds, &needed](QString &text) {
        std::bitset<128> holds;
        for (const QChar c : std::as_const(text)) {
            if (c.unicode() < 128)
                holds.set(c.unicode());
        }
        for (int round = 0; round < rounds; ++round) {
            for (qsizetype k = 0; k < regexes.size(); ++k) {
                if (needed[std::size_t(k)] && !holds.test(needed[std::size_t(k)]))
                    continue;
                const RegexRule &rule = regexes.at(k);
                runMainTableRow(text, rule);
                for (const QChar c : rule.templateText) {
                    if (c.unicode() < 128)
                        holds.set(c.unicode());
                }
            }
        }
    };
    if (str.size() < 2 * sectionLength) {
        convert(str);
        return;
    }
    const QStringView text(str);
    QString out;
    out.reserve(str.size() + str.size() / 4);
    for (qsizetype from = 0; from < text.size();) {
        const qsizetype to = nextSectionStart(text, from + sectionLength);
        QString section = text.sliced(from, to - from).toString();
        convert(section);
        out += section;
        from = to;
    }
    str = std::move(out);
}

void TextileConverter::capitalsRow(QString &text)
{
    // A run of three or more capitals not preceded by ">" or a letter is wrapped
    // unless the first "<" after it begins a closing tag. A shorter part of a
    // rejected run fails the same test and a later start inside it fails the
    // look-behind, so testing whole runs gives what the row's pattern gives.
    const QStringView view(text);
    const qsizetype n = view.size();
    const auto isCapital = [](QChar c) { return c >= u'A' && c <= u'Z'; };
    const auto isLetter = [&isCapital](QChar c) {
        return isCapital(c) || (c >= u'a' && c <= u'z');
    };
    QList<RangeReplacement> writes;
    qsizetype nextTag = -2; // not searched yet
    qsizetype at = 0;
    ScanProgress progress;
    while (at < n) {
        progress.at(at);
        if (!isCapital(view[at])) {
            ++at;
            continue;
        }
        const qsizetype start = at;
        while (at < n && isCapital(view[at]))
            ++at;
        if (at - start < 3 || (start > 0 && (view[start - 1] == u'>' || isLetter(view[start - 1]))))
            continue;
        ConversionBudget::checkpoint();
        if (nextTag != -1 && nextTag < at)
            nextTag = view.indexOf(u'<', at);
        if (nextTag >= 0 && nextTag + 1 < n && view[nextTag + 1] == u'/')
            continue;
        writes.append({TextRange{start, 0}, QStringLiteral("<span class=\"caps\">")});
        writes.append({TextRange{at, 0}, QStringLiteral("</span>")});
    }
    writeReplacements(text, writes);
}

void TextileConverter::frameWorkingText()
{
    // The block patterns want an empty line before the first block and after the
    // last one.
    str = QStringLiteral("\n") + str + QStringLiteral("\n\n");
}

// ---- rule tables ---------------------------------------------------------------------

RegexRules TextileConverter::regexTextileWithjavaScriptStart(const QString &javaScriptStart,
                                                             const QString &javaScriptEnd)
{
    const QString start = Regex::escapedTemplate(javaScriptStart);
    const QString end = Regex::escapedTemplate(javaScriptEnd);

    RegexRules rules;
    const auto phrase = [&rules](const QString &name, const QString &marker,
                                 const QString &encapsulatedMarker, const QString &tag) {
        rules.append(RegexRule::regex(name,
                                      QStringLiteral("([\\s]|<[a-z]{1,}>)") + marker +
                                          QStringLiteral("((?!\\s).{0,}[^\\s])") + marker +
                                          QStringLiteral("([\\s]|<\\/[a-z]{1,}>)"),
                                      QStringLiteral("$1<%1>$2</%1>$3").arg(tag)));
        rules.append(RegexRule::regex(name + QStringLiteral("_Encapsulated"),
                                      QStringLiteral("\\[") + encapsulatedMarker +
                                          QStringLiteral("((?!\\s).{0,}[^\\s])") +
                                          encapsulatedMarker + QStringLiteral("\\]"),
                                      QStringLiteral("<%1>$1$2</%1>").arg(tag)));
    };
    phrase(QStringLiteral("bold"), QStringLiteral("\\*\\*"), QStringLiteral("\\*\\*"),
           QStringLiteral("b"));
    phrase(QStringLiteral("strong"), QStringLiteral("\\*"), QStringLiteral("\\*"),
           QStringLiteral("strong"));
    phrase(QStringLiteral("italic"), QStringLiteral("\\_\\_"), QStringLiteral("\\_\\_"),
           QStringLiteral("i"));
    phrase(QStringLiteral("inverse"), QStringLiteral("\\_"), QStringLiteral("\\_"),
           QStringLiteral("em"));
    phrase(QStringLiteral("underlined"), QStringLiteral("\\+"), QStringLiteral("\\+"),
           QStringLiteral("ins"));
    phrase(QStringLiteral("deleted"), QStringLiteral("\\-"), QStringLiteral("\\-"),
           QStringLiteral("del"));
    phrase(QStringLiteral("supertext"), QStringLiteral("\\^"), QStringLiteral("\\^"),
           QStringLiteral("sup"));
    phrase(QStringLiteral("subtext"), QStringLiteral("\\~"), QStringLiteral("~"),
           QStringLiteral("sub"));

    rules.append(RegexRule::regex(QStringLiteral("cituation"),
                                  QStringLiteral("\\?\\?([^ \\s])(.*?)([^ \\t])\\?\\?([\\s])"),
                                  QStringLiteral("<cite>$1$2$3</cite>$4")));
    rules.append(RegexRule::regex(QStringLiteral("span"),
                                  QStringLiteral("\\%([^ \\s])(.*?)([^ \\t])\\%([\\s])"),
                                  QStringLiteral("<span>$1$2$3</span>$4")));
    rules.append(RegexRule::regex(QStringLiteral("inlineCode"),
                                  QStringLiteral("@([^ \\s\\{\\[\\(])(.*?)([^ \\t])@([\\s])"),
                                  QStringLiteral("<pre><code>$1$2$3</code></pre>$4")));

    rules.append(RegexRule::regex(
        QStringLiteral("footnoteOrigin"), QStringLiteral("([^ \\s])\\[([0-9]{1,})\\]"),
        QStringLiteral(
            "$1<sup class=\"footnote\" id=\"rev_fn-$2\"><a href=\"%1fn-$2%2\">$2</a></sup> ")
            .arg(start, end)));
    rules.append(RegexRule::regex(
        QStringLiteral("footnoteOriginWOLink"), QStringLiteral("([^ \\s])\\[([0-9]{1,})\\!\\]"),
        QStringLiteral("$1<sup class=\"footnote\" id=\"rev_fn-$2\">$2</sup> ")));
    rules.append(RegexRule::regex(QStringLiteral("FootnoteDestinationWithLink"),
                                  QStringLiteral("(?m)^fn([0-9]{1,})\\^\\.[ ]{1,}(.*?)\\n\\n"),
                                  QStringLiteral("<p class=\"footnote\" id=\"fn-$1\"><sup><a "
                                                 "href=\"%1rev_fn-$1%2\">$1</a></sup> $2</p>\n\n")
                                      .arg(start, end)));

    rules.append(RegexRule::regex(QStringLiteral("acronym"),
                                  QStringLiteral("([A-Z0-9]{3,})\\((.*?)\\)"),
                                  QStringLiteral("<abbr title=\"$2\">$1</abbr>")));
    // runMainTable() does this row in one linear pass (see capitalsRow()); the
    // pattern stays for simpleTransform(), with which it gives the same text.
    RegexRule upperCase = RegexRule::regex(QStringLiteral("upperCase"),
                                           QStringLiteral("(?<![>a-zA-Z])([A-Z]{3,})(?![^<]*+</)"),
                                           QStringLiteral("<span class=\"caps\">$1</span>"));
    rules.append(upperCase);
    rules.append(RegexRule::regex(QStringLiteral("dimensionSign"),
                                  QStringLiteral("([0-9]{1,}[ ]{0,1})x([ ]{0,1}[0-9]{1,})"),
                                  QStringLiteral("$1&#215;$2")));
    rules.append(RegexRule::regex(QStringLiteral("singleDash"),
                                  QStringLiteral("([ ]{1,})-([ ]{1,})"),
                                  QStringLiteral("$1&#8211;$2")));
    rules.append(RegexRule::regex(QStringLiteral("doubleDash"), QStringLiteral("--"),
                                  QStringLiteral("&#8212;")));

    rules.append(RegexRule::regex(QStringLiteral("attr_id"), QStringLiteral(">\\(#(.*?)\\)(.*?)</"),
                                  QStringLiteral(" id=\"$1\">$2</")));
    rules.append(RegexRule::regex(QStringLiteral("attr_id_and_class"),
                                  QStringLiteral(">\\((.*?)#(.*?)\\)(.*?)</"),
                                  QStringLiteral(" class=\"$1\" id=\"$2\">$3</")));
    rules.append(RegexRule::regex(QStringLiteral("attr_class"),
                                  QStringLiteral(">\\((.*?)\\)(.*?)</"),
                                  QStringLiteral(" class=\"$1\">$2</")));

    rules.append(RegexRule::regex(QStringLiteral("table_attr_jd"),
                                  QStringLiteral("table\\(#(.*?)\\)\\.\\n<table>"),
                                  QStringLiteral("<table id=\"$1\">")));
    rules.append(RegexRule::regex(QStringLiteral("table_attr_class_and_id"),
                                  QStringLiteral("table\\((.*?)#(.*?)\\)\\.\\n<table>"),
                                  QStringLiteral("<table class=\"$1\" id=\"$2\">")));
    rules.append(RegexRule::regex(QStringLiteral("table_attr_class"),
                                  QStringLiteral("table\\((.*?)\\)\\.\\n<table>"),
                                  QStringLiteral("<table class=\"$1\">")));
    return rules;
}

RegexRules TextileConverter::regexBlockTextile()
{
    RegexRules rules;
    for (int level = 1; level <= 6; ++level) {
        rules.append(blockRule(QStringLiteral("Headline%1").arg(level),
                               QStringLiteral("(?m)^\\nh%1\\.[ ]{1,}(.*?)\\n\\n").arg(level),
                               QStringLiteral("\n<h%1>$1</h%1>\n\n").arg(level)));
    }
    rules.append(blockRule(QStringLiteral("InternalComment"),
                           QStringLiteral("(?m)^\\n\\#\\#\\#\\.[ ]{1,}(.*?)\\n\\n"),
                           QStringLiteral("\n")));
    rules.append(blockRule(QStringLiteral("Paragraph"),
                           QStringLiteral("(?m)^\\np\\.[ ]{1,}(.*?)\\n\\n"),
                           QStringLiteral("\n<p>$1</p>\n\n")));
    rules.append(blockRule(QStringLiteral("Blockquote"),
                           QStringLiteral("(?m)^\\nbq\\.[ ]{1,}(.*?)\\n\\n"),
                           QStringLiteral("\n<blockquote>\n\t<p>$1</p>\n</blockquote>\n\n")));
    // The citation runs from the character after the colon to the first blank of
    // its line.
    rules.append(
        blockRule(QStringLiteral("BlockquoteCited"),
                  QStringLiteral("(?m)^\\nbq\\.:([^ \\n][^ \\n]*)[ ]{1,}(.*?)\\n\\n"),
                  QStringLiteral("\n<blockquote cite=\"$1\">\n\t<p>$2</p>\n</blockquote>\n\n")));
    rules.append(blockRule(QStringLiteral("Code"),
                           QStringLiteral("(?m)^\\nbc\\.[ ]{1,}(.*?)\\n\\n"),
                           QStringLiteral("\n<pre><code>$1</code></pre>\n\n")));
    rules.append(blockRule(QStringLiteral("Preformatted"),
                           QStringLiteral("(?m)^\\npre\\.[ ]{1,}(.*?)\\n\\n"),
                           QStringLiteral("\n<pre>$1</pre>\n\n")));
    rules.append(
        blockRule(QStringLiteral("FootnoteDestination"),
                  QStringLiteral("(?m)^fn([0-9]{1,})\\.[ ]{1,}(.*?)\\n\\n"),
                  QStringLiteral("<p class=\"footnote\" id=\"fn-$1\"><sup>$1</sup> $2</p>\n\n")));
    return rules;
}

RegexRules TextileConverter::regexAttributedBlockTextile()
{
    RegexRules rules;
    for (int level = 1; level <= 6; ++level)
        rules.append(signatureRule(QStringLiteral("Headline%1").arg(level),
                                   QStringLiteral("h%1").arg(level)));
    rules.append(signatureRule(QStringLiteral("Paragraph"), QStringLiteral("p")));
    rules.append(signatureRule(QStringLiteral("Blockquote"), QStringLiteral("bq")));
    rules.append(signatureRule(QStringLiteral("Code"), QStringLiteral("bc")));
    rules.append(signatureRule(QStringLiteral("Preformatted"), QStringLiteral("pre")));
    return rules;
}

// ---- attributes, images, links, glyphs ------------------------------------------------

TextileConverter::Attributes TextileConverter::checkAttributesOnString(const QString &text,
                                                                       bool onText)
{
    QString s = text;
    QString alignment;
    if (!s.isEmpty()) {
        const QChar first = s.at(0);
        if (first == u'=')
            alignment =
                onText ? QStringLiteral("text-align:center;") : QStringLiteral("align-center");
        else if (first == u'<')
            alignment = onText ? QStringLiteral("text-align:left;") : QStringLiteral("align-left");
        else if (first == u'>')
            alignment =
                onText ? QStringLiteral("text-align:right;") : QStringLiteral("align-right");
        if (!alignment.isEmpty())
            s.remove(0, 1);
    }

    // An absent group was not written; an empty one was written empty.
    std::optional<QString> classText;
    std::optional<QString> styleText;
    const auto takeGroup = [&s](QChar open, QChar close, std::optional<QString> &into) {
        if (!s.startsWith(open))
            return false;
        const qsizetype closeAt = s.indexOf(close);
        if (closeAt < 0)
            return false;
        into = s.mid(1, closeAt - 1);
        s = s.mid(closeAt + 1);
        return true;
    };
    if (!s.isEmpty()) {
        if (s.at(0) == u'(') {
            if (takeGroup(u'(', u')', classText) && !s.isEmpty())
                takeGroup(u'{', u'}', styleText);
        } else if (s.at(0) == u'{') {
            if (takeGroup(u'{', u'}', styleText) && !s.isEmpty())
                takeGroup(u'(', u')', classText);
        }
    }

    std::optional<QString> titleText;
    const qsizetype open = s.indexOf(u'(');
    if (open >= 0 && s.contains(u')')) {
        const QString afterOpen = s.mid(open + 1);
        titleText = afterOpen.left(std::max<qsizetype>(0, afterOpen.size() - 1));
        s = s.left(open);
    }

    Attributes attributes;
    if (!onText && !alignment.isEmpty() && !classText) {
        attributes.classAttribute = QStringLiteral(" class=\"%1\"").arg(alignment);
    } else if (classText) {
        const QString extra =
            !onText && !alignment.isEmpty() ? QStringLiteral(" ") + alignment : QString();
        attributes.classAttribute =
            QStringLiteral(" class=\"") + *classText + extra + QStringLiteral("\"");
    }
    if (onText && !alignment.isEmpty() && !styleText) {
        attributes.style = QStringLiteral(" style=\"%1\"").arg(alignment);
    } else if (styleText) {
        const QString extra =
            onText && !alignment.isEmpty() ? QStringLiteral(" ") + alignment : QString();
        attributes.style = QStringLiteral(" style=\"") + *styleText + extra + QStringLiteral("\"");
    }
    if (titleText) {
        attributes.alt = QStringLiteral(" alt=\"") + *titleText + QStringLiteral("\"");
        attributes.title = QStringLiteral(" title=\"") + *titleText + QStringLiteral("\"");
    }
    attributes.display = s;
    return attributes;
}

void TextileConverter::performImages()
{
    QStringList kept;
    const QList<RegexMatch> linked =
        matchesForPattern(QStringLiteral("\\!(.*?)\\!:([^ \\s])(.*?)([\\s])"));
    const QList<RegexMatch> plain = matchesForPattern(QStringLiteral("\\!(.*?)\\!([\\s])"));
    // Each image is written where it was found; an image with a link target goes
    // first, and a plain match inside it is not one of its own.
    std::map<qsizetype, qsizetype> taken; // start -> end
    QList<TextRange> places;
    for (const QList<RegexMatch> *list : {&linked, &plain}) {
        for (const RegexMatch &match : *list) {
            if (match.range().length < 4)
                continue;
            const TextRange range = match.range();
            auto after = taken.upper_bound(range.location);
            if ((after != taken.end() && after->first < range.end()) ||
                (after != taken.begin() && std::prev(after)->second > range.location))
                continue;
            taken.emplace(range.location, range.end());
            kept.append(match.captured());
            places.append(range);
        }
    }

    QList<RangeReplacement> writes;
    for (qsizetype k = 0; k < kept.size(); ++k) {
        const QString trimmed = kept.at(k).trimmed();
        QString imagePart = trimmed;
        QString target;
        const qsizetype linkAt = trimmed.indexOf(QStringLiteral("!:"));
        if (linkAt >= 0) {
            target = trimmed.mid(linkAt + 2);
            imagePart = trimmed.left(linkAt + 1);
        }
        const QString source =
            imagePart.size() >= 2 ? imagePart.mid(1, imagePart.size() - 2) : QString();
        const Attributes attributes = checkAttributesOnString(source, false);
        // An address that would run a script gives no picture and no link: the text
        // stays as written.
        if (AttributeText::isScriptAddress(attributes.display) ||
            (linkAt >= 0 && AttributeText::isScriptAddress(target)))
            continue;
        QString element = QStringLiteral("<img src=\"") + attributes.display +
                          QStringLiteral("\"") + attributes.alt + attributes.title +
                          attributes.classAttribute + attributes.style + HTML_close;
        if (linkAt >= 0)
            element = QStringLiteral("<a href=\"%1\">%2</a>").arg(target, element);
        writes.append({TextRange{places.at(k).location, trimmed.size()}, element});
    }
    replaceRangesInWorkingText(std::move(writes));
}

void TextileConverter::performLinks()
{
    // Bracketed links: no attributes here; a "(class)" prefix is read later by the
    // main table's attribute rows.
    // Every link is written where it was found.
    QList<RangeReplacement> bracketed;
    for (const RegexMatch &match :
         matchesForPattern(QStringLiteral("\\[\\\"(.*?)\\\":([^ \\s])(.*?)\\]"))) {
        const QString found = match.captured();
        const QString inner = found.left(found.indexOf(u']')).mid(2);
        const qsizetype split = inner.indexOf(QStringLiteral("\":"));
        if (split < 0 || AttributeText::isScriptAddress(QStringView(inner).mid(split + 2)))
            continue;
        bracketed.append(
            {match.range(),
             QStringLiteral("<a href=\"%1\">%2</a>").arg(inner.mid(split + 2), inner.left(split))});
    }
    replaceRangesInWorkingText(std::move(bracketed));

    // Alias definitions stand on a line of their own ("[name]target"); a bracketed
    // word inside running text ("see [1]. Next") is text, not a definition. A
    // definition goes together with the line feed on each side of it, so the empty
    // lines around it merge into one.
    QHash<QString, QString> linkAliasTable;
    const QList<RegexMatch> aliases = matchesForPattern(
        QStringLiteral("(?<=\\n)\\[([^\\]\\n]*)\\]([^ \\s\\[]\\S*)[ \\t]*(?=\\n)"));
    qsizetype removedFrom = str.size();
    for (auto it = aliases.crbegin(); it != aliases.crend(); ++it) {
        // Taken from the last to the first: the one nearest the start is stored last.
        linkAliasTable.insert(it->captured(1), it->captured(2));
        const qsizetype from = it->range().location - 1;
        const qsizetype to = std::min(it->range().end() + 1, removedFrom);
        str.remove(from, to - from);
        removedFrom = from;
    }

    QList<RangeReplacement> quoted;
    for (const RegexMatch &match :
         matchesForPattern(QStringLiteral("\\\"(.*?)\\\":([^ \\s])(.*?)([\\s])"))) {
        const QString found = match.captured().trimmed();
        const qsizetype split = found.indexOf(QStringLiteral("\":"));
        if (split < 0)
            continue;
        // A match that starts at the '":' itself has an empty link text.
        const QString linkText = split > 0 ? found.mid(1, split - 1) : QString();
        QString target = found.mid(split + 2);
        if (linkAliasTable.contains(target))
            target = linkAliasTable.value(target);
        if (AttributeText::isScriptAddress(target))
            continue;
        const Attributes attributes = checkAttributesOnString(linkText, true);
        const QString visible =
            attributes.display == QLatin1String("$") ? target : attributes.display;
        const QString link = QStringLiteral("<a href=\"") + target + QStringLiteral("\"") +
                             attributes.title + attributes.classAttribute + attributes.style +
                             QStringLiteral(">") + visible + QStringLiteral("</a>");
        quoted.append({TextRange{match.range().location, found.size()}, link});
    }
    replaceRangesInWorkingText(std::move(quoted));
}

void TextileConverter::simpleReplace()
{
    // One scan instead of one copy of the text per glyph. No two of the marks can
    // overlap (each bracketed one holds a single "(" and ")", and no replacement
    // holds a mark), so this writes what replacing them one after another wrote.
    static const std::pair<QLatin1StringView, QLatin1StringView> glyphs[] = {
        {QLatin1StringView("(tm)"), QLatin1StringView("&#8482;")},
        {QLatin1StringView("(R)"), QLatin1StringView("&#174;")},
        {QLatin1StringView("(C)"), QLatin1StringView("&#169;")},
        {QLatin1StringView("(1/4)"), QLatin1StringView("&#188;")},
        {QLatin1StringView("(1/2)"), QLatin1StringView("&#189;")},
        {QLatin1StringView("(3/4)"), QLatin1StringView("&#190;")},
        {QLatin1StringView("(o)"), QLatin1StringView("&#176;")},
        {QLatin1StringView("(+/-)"), QLatin1StringView("&#177;")},
    };
    const QStringView text(str);
    const qsizetype n = text.size();
    QString out;
    qsizetype copied = 0;
    ScanProgress progress;
    for (qsizetype i = 0; i < n; ++i) {
        progress.at(i);
        const QChar c = text[i];
        qsizetype length = 0;
        QLatin1StringView replacement;
        if (c == u'.') {
            if (i + 2 < n && text[i + 1] == u'.' && text[i + 2] == u'.') {
                length = 3;
                replacement = QLatin1StringView("&#8230;");
            }
        } else if (c == u'(') {
            for (const auto &[mark, glyph] : glyphs) {
                if (text.sliced(i).startsWith(mark)) {
                    length = mark.size();
                    replacement = glyph;
                    break;
                }
            }
        }
        if (length == 0)
            continue;
        if (out.isEmpty())
            out.reserve(n + 64);
        out.append(text.sliced(copied, i - copied));
        out.append(replacement);
        copied = i + length;
        i = copied - 1;
    }
    if (copied == 0)
        return;
    out.append(text.sliced(copied));
    str = std::move(out);
}

// ---- note lists -------------------------------------------------------------------------

namespace {

bool isAsciiLetterOrDigit(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// "[a-zA-Z0-9\-\$\§\_\+]"
bool isNoteNameCharacter(QChar c)
{
    return isAsciiLetterOrDigit(c) || c == u'-' || c == u'$' || c == u'\u00a7' || c == u'_' ||
           c == u'+';
}

struct NoteReference
{
    qsizetype length = 0; // 0: no reference
    QStringView cssClass;
    QStringView name;
    bool links = true;
};

// The reference at the "[" at `at`, as "\[\#(name)[\!]{0,1}\]" and
// "\[\([a-zA-Z0-9]{1,}\)\#(name)[\!]{0,1}\]" read it ("[#name]", "[(class)#name]",
// either with "!" before the "]"). A reference holds no other "[", so the
// references of a text are those at each of its "[".
NoteReference noteReferenceAt(QStringView text, qsizetype at)
{
    const qsizetype n = text.size();
    NoteReference reference;
    qsizetype i = at + 1;
    if (i < n && text[i] == u'(') {
        qsizetype j = i + 1;
        while (j < n && isAsciiLetterOrDigit(text[j]))
            ++j;
        if (j == i + 1 || j >= n || text[j] != u')')
            return {};
        reference.cssClass = text.sliced(i + 1, j - i - 1);
        i = j + 1;
    }
    if (i >= n || text[i] != u'#')
        return {};
    qsizetype j = i + 1;
    while (j < n && isNoteNameCharacter(text[j]))
        ++j;
    if (j == i + 1)
        return {};
    reference.name = text.sliced(i + 1, j - i - 1);
    if (j < n && text[j] == u'!') {
        reference.links = false;
        ++j;
    }
    if (j >= n || text[j] != u']')
        return {};
    reference.length = j + 1 - at;
    return reference;
}

void appendNumber(QString &text, qsizetype number)
{
    char16_t digits[24];
    qsizetype k = 24;
    do {
        digits[--k] = char16_t(u'0' + number % 10);
        number /= 10;
    } while (number > 0);
    text.append(QStringView(digits + k, 24 - k));
}

} // namespace

QString TextileConverter::noteReferencePattern()
{
    return QStringLiteral("\\[\\#([a-zA-Z0-9\\-\\$\\§\\_\\+]{1,})[\\!]{0,1}\\]");
}

QString TextileConverter::classedNoteReferencePattern()
{
    return QStringLiteral(
        "\\[\\([a-zA-Z0-9]{1,}\\)\\#([a-zA-Z0-9\\-\\$\\§\\_\\+]{1,})[\\!]{0,1}\\]");
}

QString TextileConverter::tablePattern()
{
    return QStringLiteral("(?m)^\\|((?:(?!\\n\\n).)*?)\\|[ \\t]{0,}\\n\\n");
}

QList<TextRange> TextileConverter::noteReferences(QStringView text)
{
    QList<TextRange> references;
    ScanProgress progress;
    for (qsizetype at = text.indexOf(u'['); at >= 0; at = text.indexOf(u'[', at + 1)) {
        progress.at(at);
        const qsizetype length = noteReferenceAt(text, at).length;
        if (length > 0)
            references.append(TextRange{at, length});
    }
    return references;
}

void TextileConverter::performNoteLists()
{
    const QString &start = javaScriptHashStart_;
    const QString &end = javaScriptHashEnd_;
    QHash<QString, NoteEntry> entries;
    qsizetype anchorCounter = 1;
    qsizetype displayCounter = 1;

    // Each reference is written where it stands, in text order, into a new text.
    const QStringView text(str);
    QString out;
    qsizetype copied = 0;
    QString name;
    for (const TextRange &place : noteReferences(text)) {
        ConversionBudget::checkpoint();
        const qsizetype at = place.location;
        const NoteReference reference = noteReferenceAt(text, at);
        name = reference.name.toString();
        qsizetype ownNumber = 0;
        auto found = entries.find(name);
        if (found == entries.end()) {
            found =
                entries.insert(name, NoteEntry{anchorCounter, displayCounter, {anchorCounter + 1}});
            ownNumber = anchorCounter + 1;
            displayCounter += 1;
            anchorCounter += 2;
        } else {
            found->backLinks.append(anchorCounter);
            ownNumber = anchorCounter;
            anchorCounter += 1;
        }

        if (out.isEmpty())
            out.reserve(str.size() + str.size() / 2);
        out += text.sliced(copied, at - copied);
        out += QLatin1StringView("<sup");
        if (!reference.cssClass.isEmpty()) {
            out += QLatin1StringView(" class=\"");
            out += reference.cssClass;
            out += u'"';
        }
        out += u'>';
        if (reference.links) {
            out += QLatin1StringView("<a href=\"");
            out += start;
            out += QLatin1StringView("note-");
            out += reference.name;
            out += u'-';
            appendNumber(out, found->mainID);
            out += end;
            out += QLatin1StringView("\">");
        }
        out += QLatin1StringView("<span id=\"note-");
        out += reference.name;
        out += u'-';
        appendNumber(out, ownNumber);
        out += QLatin1StringView("\">");
        appendNumber(out, found->displayID);
        out += QLatin1StringView("</span>");
        if (reference.links)
            out += QLatin1StringView("</a>");
        out += QLatin1StringView("</sup>");
        copied = at + reference.length;
    }
    if (copied > 0) {
        out += text.sliced(copied);
        str = std::move(out);
    }

    const auto anchor = [&](const NoteListItem &item, qsizetype k) {
        return QStringLiteral("<a href=\"%1note-%2-%3%4\">%5</a>")
            .arg(start, item.name, QString::number(item.backLinkIds.at(k)), end, backLinkLabel(k));
    };

    QMap<qsizetype, NoteListItem> items;
    QStringList unreferenced;
    QList<RangeReplacement> removals;
    for (const RegexMatch &match : matchesForPattern(
             QStringLiteral("note\\#([a-zA-Z0-9\\-\\$\\§\\_\\+]{1,})\\. (.*?)\\n\\n"))) {
        const QString definition = match.captured();
        const qsizetype split = definition.indexOf(QStringLiteral(". "));
        const QString name = definition.mid(5, split - 5);
        const QString noteText = definition.mid(split + 2).chopped(2);
        const auto entry = entries.constFind(name);
        if (entry != entries.cend()) {
            items.insert(entry->displayID,
                         {name, entry->backLinks,
                          QStringLiteral("<span id=\"note-%1-%2\"> </span>%3</li>")
                              .arg(name, QString::number(entry->mainID), noteText)});
            entries.erase(entry);
        } else {
            unreferenced.append(QStringLiteral("<li>") + noteText + QStringLiteral("</li>"));
        }
        removals.append({match.range(), QString()});
    }
    replaceRangesInWorkingText(std::move(removals));
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        items.insert(it->displayID,
                     {it.key(), it->backLinks,
                      QStringLiteral(" Undefined Note [#%1].</li>").arg(it->displayID)});
    }

    // A list line may carry attributes for the list, "notelist(class){style}.", or a
    // start character, "notelist:1.": it is the list line of its variant all the
    // same (the start character is not used), and the attributes go on the list. The
    // start character ends where the variant's marks begin: "notelist:1+." is the
    // list with the unreferenced notes, "notelist:a!." the one without back-links.
    // Without a list line there is nothing more to do (the text is searched once, not
    // once for each variant).
    if (!str.contains(QLatin1String("notelist")))
        return;
    QHash<QString, QString> listAttributes;
    {
        QList<RangeReplacement> bareLines;
        const QString listLine = QStringLiteral(
            "(?m)^notelist((?:\\([^()\\n]*\\)|\\{[^{}\\n]*\\})*)(:[^\\s.!^+]+)?([!^]?\\+?)\\.$");
        for (const RegexMatch &match : matchesForPattern(listLine)) {
            if (match.captured(1).isEmpty() && match.captured(2).isEmpty())
                continue;
            const QString marker =
                QStringLiteral("notelist") + match.captured(3) + QStringLiteral(".");
            if (!listAttributes.contains(marker))
                listAttributes.insert(marker, attrForTableCell(match.captured(1)).attributes);
            bareLines.append({match.range(), marker});
        }
        replaceRangesInWorkingText(std::move(bareLines));
    }
    static const NoteListVariant variants[] = {
        {QStringLiteral("notelist."), true, false, false},
        {QStringLiteral("notelist!."), false, false, false},
        {QStringLiteral("notelist+."), true, false, true},
        {QStringLiteral("notelist!+."), false, false, true},
        {QStringLiteral("notelist^."), true, true, false},
        {QStringLiteral("notelist^+."), true, true, true},
    };
    QList<const NoteListVariant *> kept;
    for (const NoteListVariant &variant : variants) {
        if (str.contains(QStringLiteral("\n") + variant.marker + QStringLiteral("\n")))
            kept.append(&variant);
    }
    for (const NoteListVariant *variant : std::as_const(kept)) {
        QString list = QStringLiteral("<ol%1>\n").arg(listAttributes.value(variant->marker));
        for (auto it = items.cbegin(); it != items.cend(); ++it) {
            QString superscript;
            if (variant->backLinks && variant->firstBackLinkOnly && !it->backLinkIds.isEmpty()) {
                superscript = QStringLiteral("<sup>") + anchor(*it, 0) + QStringLiteral("</sup>");
            } else if (variant->backLinks) {
                superscript = QStringLiteral("<sup>");
                for (qsizetype k = 0; k < it->backLinkIds.size(); ++k)
                    superscript += anchor(*it, k) + QStringLiteral(" ");
                superscript += QStringLiteral("</sup>");
            }
            list += QStringLiteral("\t<li>") + superscript + it->main + QStringLiteral("\n");
        }
        if (variant->unreferencedNotes) {
            for (const QString &entry : std::as_const(unreferenced))
                list += QStringLiteral("\t") + entry + QStringLiteral("\n");
        }
        list += QStringLiteral("</ol>");
        replaceFirstOccurrenceOfString(str, variant->marker, list);
    }
}

void TextileConverter::performLists()
{
    NestedListBuilder::performLists(str, HTML_close);
}

// ---- tables and definition lists ----------------------------------------------------------

TextileConverter::CellAttributes TextileConverter::attrForTableCell(const QString &prefix)
{
    QString p = prefix;
    CellAttributes cell{QStringLiteral("td"), QString()};
    if (p.startsWith(u'_')) {
        cell.tag = QStringLiteral("th");
        p.remove(0, 1);
    }

    for (int time = 0; time < 2; ++time) {
        if (p.size() < 2 || (p.at(0) != u'\\' && p.at(0) != u'/'))
            continue;
        const bool column = p.at(0) == u'\\';
        const QString stops = column ? QStringLiteral("/=({<>") : QStringLiteral("\\=({<>");
        const QString rest = p.mid(1);
        qsizetype stop = -1;
        for (qsizetype i = 0; i < rest.size(); ++i) {
            if (stops.contains(rest.at(i))) {
                stop = i;
                break;
            }
        }
        const qsizetype value = leadingNumber(stop < 0 ? rest : rest.left(stop));
        p = stop < 0 ? QString() : rest.mid(stop);
        cell.attributes += QStringLiteral(" %1=\"%2\"")
                               .arg(column ? QStringLiteral("colspan") : QStringLiteral("rowspan"))
                               .arg(value);
    }

    QString alignment;
    if (!p.isEmpty()) {
        const QChar first = p.at(0);
        if (first == u'=')
            alignment = QStringLiteral("text-align:center;");
        else if (first == u'<')
            alignment = QStringLiteral("text-align:left;");
        else if (first == u'>')
            alignment = QStringLiteral("text-align:right;");
        if (!alignment.isEmpty())
            p.remove(0, 1);
    }

    const qsizetype classOpen = p.indexOf(u'(');
    const qsizetype classClose = p.indexOf(u')');
    if (classOpen >= 0 && classClose > classOpen) {
        cell.attributes += QStringLiteral(" class=\"") +
                           p.mid(classOpen + 1, classClose - classOpen - 1) + QStringLiteral("\"");
        p.remove(classOpen, classClose - classOpen + 1);
    }

    const qsizetype styleOpen = p.indexOf(u'{');
    const qsizetype styleClose = p.indexOf(u'}');
    if (styleOpen >= 0 && styleClose > styleOpen) {
        const QString style = p.mid(styleOpen + 1, styleClose - styleOpen - 1);
        cell.attributes += alignment.isEmpty()
                               ? QStringLiteral(" style=\"%1\"").arg(style)
                               : QStringLiteral(" style=\"%1 %2\"").arg(style, alignment);
    } else if (!alignment.isEmpty() &&
               !(styleOpen >= 0 && styleClose >= 0 && styleClose < styleOpen)) {
        cell.attributes += QStringLiteral(" style=\"%1\"").arg(alignment);
    }
    return cell;
}

void TextileConverter::appendTableRows(QString &html, const QList<QStringView> &lines) const
{
    const QString lineBreak = QStringLiteral("<br") + HTML_close;
    const auto appendCell = [&html](QStringView cellText) {
        // A row may hold millions of cells.
        ConversionBudget::checkpoint();
        const qsizetype split = !cellText.isEmpty() && !cellText.at(0).isSpace()
                                    ? cellText.indexOf(QLatin1StringView(". "))
                                    : -1;
        if (split <= 0) {
            html += u"\t\t<td>";
            html += cellText;
            html += u"</td>\n";
            return;
        }
        const CellAttributes cell = attrForTableCell(cellText.left(split).toString());
        html += QLatin1StringView("\t\t<");
        html += cell.tag;
        html += cell.attributes;
        html += u'>';
        html += cellText.sliced(split + 2);
        html += QLatin1StringView("</");
        html += cell.tag;
        html += QLatin1StringView(">\n");
    };
    // The cells between the "|" at `firstBar` and the one at `lastBar`, in order.
    const auto appendCellsBetween = [&appendCell](QStringView line, qsizetype firstBar,
                                                  qsizetype lastBar) {
        for (qsizetype from = firstBar + 1; from <= lastBar;) {
            const qsizetype bar = line.indexOf(u'|', from);
            appendCell(line.sliced(from, bar - from));
            from = bar + 1;
        }
    };
    // A row is a line's pieces between its "|"s, read where they stand and written
    // as they are read: a row may hold millions of cells. The text before the first
    // "|" is no cell, and the piece after the last one is none when it is blank.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringView line = lines.at(i);
        const qsizetype firstBar = line.indexOf(u'|');
        if (firstBar < 0)
            continue;
        const qsizetype lastBar = line.lastIndexOf(u'|');
        // Room ahead for the row, grown by half at least: the text may be long.
        const qsizetype needed = html.size() + line.size() + 16 * line.count(u'|') + 32;
        if (needed > html.capacity())
            html.reserve(std::max(needed, html.capacity() + html.capacity() / 2));
        html += u"\t<tr>\n";
        appendCellsBetween(line, firstBar, lastBar);
        const QStringView last = line.sliced(lastBar + 1);
        if (!last.trimmed().isEmpty()) {
            // The row goes on over the following lines that do not begin with "|":
            // its last cell takes the text before their first "|", and their cells
            // follow. Its last cell is kept whatever line ends the run, so no text is
            // lost.
            QString open = last.toString();
            for (qsizetype j = i + 1; j < lines.size(); ++j) {
                const QStringView next = lines.at(j);
                const qsizetype nextFirst = next.indexOf(u'|');
                const QStringView before = nextFirst < 0 ? next : next.first(nextFirst);
                if (before.trimmed().isEmpty())
                    break;
                open += lineBreak;
                open += before;
                i = j;
                if (nextFirst < 0)
                    continue;
                const qsizetype nextLast = next.lastIndexOf(u'|');
                const QStringView tail = next.sliced(nextLast + 1);
                if (!tail.trimmed().isEmpty()) {
                    appendCell(open);
                    appendCellsBetween(next, nextFirst, nextLast);
                    open = tail.toString();
                } else if (nextLast > nextFirst) {
                    appendCell(open);
                    const qsizetype beforeLast = next.lastIndexOf(u'|', nextLast - 1);
                    appendCellsBetween(next, nextFirst, beforeLast);
                    open = next.sliced(beforeLast + 1, nextLast - beforeLast - 1).toString();
                }
            }
            appendCell(open);
        }
        html += u"\t</tr>\n";
    }
}

// The tables of a text, as "(?m)^\|((?:(?!\n\n).)*?)\|[ \t]{0,}\n\n" (dot matching
// line ends) finds them: from a "|" at a line start to the first empty line after
// it, when the last character before that empty line but blanks and tabs is another
// "|". Where a start fails, so do the starts up to that empty line. The matcher
// checked the empty line ahead at every character, hundreds of instructions each.
QList<TextRange> TextileConverter::tableBlocks(QStringView text)
{
    QList<TextRange> blocks;
    const qsizetype n = text.size();
    qsizetype emptyLine = -1; // the first "\n\n" after the current start, once found
    ScanProgress progress;
    for (qsizetype start = text.indexOf(u'|'); start >= 0; start = text.indexOf(u'|', start + 1)) {
        progress.at(start);
        if (start > 0 && !isLineTerminator(text[start - 1].unicode()))
            continue;
        ConversionBudget::checkpoint();
        if (emptyLine <= start) {
            // A line feed after a carriage return goes with it: "." takes the two as
            // one character, and the empty line is not looked for between them.
            emptyLine = text.indexOf(u'\n', start + 1);
            while (emptyLine >= 0 && !(emptyLine + 1 < n && text[emptyLine + 1] == u'\n' &&
                                       text[emptyLine - 1] != u'\r'))
                emptyLine = text.indexOf(u'\n', emptyLine + 1);
            if (emptyLine < 0)
                break;
        }
        qsizetype last = emptyLine - 1;
        while (last > start && (text[last] == u' ' || text[last] == u'\t'))
            --last;
        if (last > start && text[last] == u'|') {
            blocks.append(TextRange{start, emptyLine + 2 - start});
            start = emptyLine + 1;
        } else {
            start = emptyLine;
        }
    }
    return blocks;
}

void TextileConverter::performTables()
{
    // A table is one paragraph: it ends at the first empty line. A table whose last
    // "|" is gone (a link's address at the end of the last cell takes it along) is
    // no table; before, it ran on to the end of the next table, paragraphs apart,
    // and the lines between, which are no rows, were dropped: megabytes of a note.
    const QList<TextRange> places = tableBlocks(str);
    // Each table is written where it was found, straight into the new text.
    QString out;
    qsizetype copied = 0;

    for (qsizetype b = 0; b < places.size(); ++b) {
        const QString block = str.sliced(places.at(b).location, places.at(b).length);
        QStringList lines = block.trimmed().split(u'\n');
        for (QString &line : lines)
            line = trimBlanksAndTabs(line);
        // The rows' cells are read off these lines where they stand.
        const QStringList lineTexts = lines;
        const auto firstStartingWith = [&lines](const QString &mark) -> qsizetype {
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (lines.at(i).startsWith(mark))
                    return i;
            }
            return -1;
        };

        // A head or foot mark is a line of its own: "|^" or "|~", attributes and a full
        // stop. A row whose first cell starts with "^" or "~" is a row, with its text.
        const auto isMark = [](const QString &line, QChar kind) {
            return line.size() >= 3 && line.at(0) == u'|' && line.at(1) == kind &&
                   line.endsWith(u'.') && line.indexOf(u'|', 1) < 0;
        };
        const auto firstMark = [&lines, &isMark](QChar kind) -> qsizetype {
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (isMark(lines.at(i), kind))
                    return i;
            }
            return -1;
        };
        const qsizetype footMark = firstMark(u'~');
        const qsizetype headMark = firstMark(u'^');
        const qsizetype captionMark = firstStartingWith(QStringLiteral("|="));
        const bool sectioned = headMark >= 0 || footMark >= 0;

        QString caption;
        const bool captionTaken =
            captionMark >= 0 && (sectioned ? (headMark < 0 || captionMark < headMark) &&
                                                 (footMark < 0 || captionMark < footMark)
                                           : captionMark == 0);
        if (captionTaken) {
            const QString line = lines.takeAt(captionMark);
            const qsizetype split = line.indexOf(QStringLiteral(". "));
            // A caption line without ". " has no attribute prefix: what stands
            // between the mark and a closing "|" is the caption.
            const QString attributes =
                split >= 0 ? attrForTableCell(line.left(split)).attributes : QString();
            QString text = split >= 0 ? line.mid(split + 2) : line.mid(2);
            if (split < 0 && text.endsWith(u'|'))
                text.chop(1);
            caption = QStringLiteral("<caption%1>%2</caption>\n").arg(attributes, text);
        }

        QList<QStringView> headRows;
        QList<QStringView> footRows;
        QString headAttributes;
        QString footAttributes;
        const auto takeSection = [&lines, &isMark](qsizetype at, const QString &exactMark,
                                                   QChar stopMark, QString &attributes,
                                                   QList<QStringView> &sectionRows) {
            if (lines.at(at) != exactMark)
                attributes = attrForTableCell(lines.at(at)).attributes;
            lines.removeAt(at);
            while (at < lines.size() && !isMark(lines.at(at), stopMark) &&
                   lines.at(at) != QLatin1String("|-.")) {
                // The line's characters stay with lineTexts.
                const QString line = lines.takeAt(at);
                sectionRows.append(line);
            }
        };
        const qsizetype head = firstMark(u'^');
        if (head >= 0)
            takeSection(head, QStringLiteral("|^."), u'~', headAttributes, headRows);
        const qsizetype foot = firstMark(u'~');
        if (foot >= 0)
            takeSection(foot, QStringLiteral("|~."), u'^', footAttributes, footRows);

        if (sectioned)
            lines.removeAll(QStringLiteral("|-."));
        const QList<QStringView> bodyRows(lines.cbegin(), lines.cend());

        if (out.isEmpty())
            out.reserve(str.size() + str.size() / 2);
        out += QStringView(str).sliced(copied, places.at(b).location - copied);
        out += QLatin1StringView("<table>\n");
        out += caption;
        if (headRows.isEmpty() && footRows.isEmpty()) {
            appendTableRows(out, bodyRows);
        } else {
            if (!headRows.isEmpty()) {
                out += QLatin1StringView("\t<thead");
                out += headAttributes;
                out += QLatin1StringView(">\n");
                appendTableRows(out, headRows);
                out += QLatin1StringView("\t</thead>\n");
            }
            if (!footRows.isEmpty()) {
                out += QLatin1StringView("\t<tfoot");
                out += footAttributes;
                out += QLatin1StringView(">\n");
                appendTableRows(out, footRows);
                out += QLatin1StringView("\t</tfoot>\n");
            }
            out += QLatin1StringView("\t<tbody>\n");
            appendTableRows(out, bodyRows);
            out += QLatin1StringView("\t</tbody>\n");
        }
        out += QLatin1StringView("</table>\n\n");
        copied = places.at(b).end();
    }
    if (places.isEmpty())
        return;
    out += QStringView(str).sliced(copied);
    str = std::move(out);
}

void TextileConverter::performDefinitionLists()
{
    // Every block holds " := "; without one the search would only scan the text
    // once per "- " line for nothing.
    if (!str.contains(QStringLiteral(" := ")))
        return;
    QStringList blocks;
    QList<TextRange> places;
    // No letter or digit of any script before the dash, as for lists. The term
    // stands in the block, before its empty line: a line that begins with a dash
    // once ran on to the next " := " of the note, paragraphs later, and the text
    // between, which holds no ":=", was dropped.
    for (const RegexMatch &match : matchesForDotMatchedPattern(
             QStringLiteral("(?m)^([^\\p{L}\\p{N}\\p{M}]{0,})([-])[ ]{1,}((?:(?!\\n\\n).)*?) "
                            "\\:\\= (.*?)\\n\\n"))) {
        blocks.append(match.captured());
        places.append(match.range());
    }

    const QString lineBreak = QStringLiteral("<br") + HTML_close;
    QList<RangeReplacement> writes;
    for (qsizetype b = 0; b < blocks.size(); ++b) {
        const QString &block = blocks.at(b);
        QString html = QStringLiteral("\n<dl>\n");
        for (const QString &piece : block.split(QStringLiteral("- "))) {
            const QString trimmed = piece.trimmed();
            if (trimmed.isEmpty())
                continue;
            const QStringList parts = trimmed.split(QStringLiteral(":="));
            if (parts.size() != 2)
                continue;
            QString definition = parts.at(1);
            const qsizetype closing = definition.lastIndexOf(QStringLiteral("=:"));
            if (closing >= 0)
                definition.remove(closing, 2);
            definition = definition.trimmed().replace(u'\n', lineBreak);
            html += QStringLiteral("\t<dt>%1</dt>\n\t<dd>%2</dd>\n")
                        .arg(parts.at(0).trimmed(), definition);
        }
        html += QStringLiteral("</dl>\n\n");
        writes.append({places.at(b), html});
    }
    replaceRangesInWorkingText(std::move(writes));
}

// ---- block signatures -------------------------------------------------------------------------

namespace {

// The lines that begin with a block tag and a signature character, one list for each
// tag, found in one scan of the line starts: a signature's pattern starts at a line
// start and ends on its line, so the matcher is given only these lines (those close
// together as one), not the whole text once for each tag.
QHash<QString, QList<TextRange>> signatureLines(QStringView text, const QStringList &tags)
{
    static const QStringView signatureCharacters = u"=<>[(){";
    QHash<QString, QList<TextRange>> lines;
    const qsizetype n = text.size();
    ScanProgress progress;
    for (qsizetype start = 0; start < n;) {
        progress.at(start);
        const qsizetype end = nextLineTerminator(text, start);
        const QStringView line = text.sliced(start, end - start);
        for (const QString &tag : tags) {
            if (line.isEmpty() || line.front() != tag.front())
                continue;
            if (line.size() > tag.size() && line.startsWith(tag) &&
                signatureCharacters.contains(line[tag.size()])) {
                QList<TextRange> &found = lines[tag];
                const qsizetype to = std::min(end + 1, n);
                if (!found.isEmpty() && start - found.last().end() < 4096)
                    found.last().length = to - found.last().location;
                else
                    found.append(TextRange{start, to - start});
            }
        }
        start = end + 1;
    }
    return lines;
}

} // namespace

void TextileConverter::preBlockTransform()
{
    // The linear matcher reads these three: ICU walked from every "(" to the end of
    // the signature and back, and on a signature of a hundred kilobytes of "(" it ran
    // out of time.
    const QString idPattern = QStringLiteral("\\(#(.*?)\\)");
    const QString classAndIdPattern = QStringLiteral("\\((.*?)#(.*?)\\)");
    // The class runs from the first "(" to the last ")" of its line. Written with a
    // single greedy group: a nested repetition of ".*" backtracks exponentially on a
    // "(" that has no partner.
    const QString classPattern = QStringLiteral("\\((.*)\\)");

    QStringList tags;
    for (const RegexRule &row : std::as_const(blockAttributesTransformRegex))
        tags.append(row.extra.value(QStringLiteral("blockTag")).toString());
    const QHash<QString, QList<TextRange>> lines = signatureLines(str, tags);
    // A signature line starts with one tag, and its rewriting makes none for another
    // tag: every row's matches are found in the text as it is, and written at once.
    QList<RangeReplacement> records;
    for (const RegexRule &row : std::as_const(blockAttributesTransformRegex)) {
        const QString blockTag = row.extra.value(QStringLiteral("blockTag")).toString();
        QList<RegexMatch> matches;
        QList<qsizetype> offsets;
        for (const TextRange &stretch : lines.value(blockTag)) {
            for (RegexMatch &match :
                 matchesInText(str.sliced(stretch.location, stretch.length), row.pattern, false)) {
                matches.append(std::move(match));
                offsets.append(stretch.location);
            }
        }
        for (qsizetype m = 0; m < matches.size(); ++m) {
            const RegexMatch &match = matches.at(m);
            const QString signature = match.captured();
            QString work = signature.mid(blockTag.size());
            work.chop(2);
            QString style;
            QString attributes;
            bool convertible = true;

            const qsizetype left = work.count(u'<');
            const qsizetype right = work.count(u'>');
            const qsizetype centre = work.count(u'=');
            work.remove(u'<');
            work.remove(u'>');
            work.remove(u'=');
            if (left > 0)
                style += right > 0 ? QStringLiteral("text-align:justify;")
                                   : QStringLiteral("text-align:left;");
            else if (right > 0)
                style += QStringLiteral("text-align:right;");
            else if (centre > 0)
                style += QStringLiteral("text-align:center;");

            bool languageFailed = false;
            if (!work.isEmpty()) {
                const qsizetype open = work.indexOf(u'[');
                const qsizetype close = work.indexOf(u']');
                if (open >= 0 && close > open) {
                    const QString piece = work.mid(open, close - open + 1);
                    if (piece.size() == 2) {
                        convertible = false;
                        languageFailed = true;
                    } else {
                        attributes +=
                            QStringLiteral("lang=\"%1\" ").arg(piece.mid(1, piece.size() - 2));
                        work.remove(piece);
                    }
                }
            }

            if (!languageFailed && !work.isEmpty()) {
                const qsizetype open = work.indexOf(u'{');
                const qsizetype close = work.indexOf(u'}');
                if ((open >= 0) != (close >= 0)) {
                    Log::message(QStringLiteral("Block signature with an unmatched brace"));
                    convertible = false;
                } else if (open >= 0 && close < open) {
                    convertible = false;
                } else if (open >= 0) {
                    const QString piece = work.mid(open, close - open + 1);
                    if (piece.size() == 2) {
                        convertible = false;
                    } else {
                        style += piece.mid(1, piece.size() - 2);
                        work.remove(piece);
                    }
                }
            }

            if (const auto id = MarkupRegex::firstMatch(work, idPattern, {})) {
                attributes += QStringLiteral("id=\"%1\"").arg(id->captured(1));
                work.remove(id->range().location, id->range().length);
            } else if (const auto both = MarkupRegex::firstMatch(work, classAndIdPattern, {})) {
                const QStringList parts =
                    both->captured().mid(1, both->range().length - 2).split(u'#');
                attributes +=
                    QStringLiteral("class=\"%1\" id=\"%2\"").arg(parts.value(0), parts.value(1));
                work.remove(both->range().location, both->range().length);
            } else if (const auto cssClass = MarkupRegex::firstMatch(work, classPattern, {})) {
                attributes += QStringLiteral("class=\"%1\"").arg(cssClass->captured(1));
                work.remove(cssClass->range().location, cssClass->range().length);
            }

            if (!convertible) {
                Log::message(QStringLiteral("Block signature not applied: %1").arg(signature));
                continue;
            }

            if (!work.isEmpty()) {
                const qsizetype paddingLeft = work.count(u'(');
                const qsizetype paddingRight = work.count(u')');
                work.remove(u'(');
                work.remove(u')');
                if (!work.isEmpty()) {
                    Log::message(QStringLiteral("Block signature not applied: %1").arg(signature));
                    continue;
                }
                if (paddingLeft > 0)
                    style += QStringLiteral("padding-left:%1em;").arg(paddingLeft);
                if (paddingRight > 0)
                    style += QStringLiteral("padding-right:%1em;").arg(paddingRight);
            }

            const QString marker = style.isEmpty()
                                       ? attributes
                                       : QStringLiteral("style=\"%1\" %2").arg(style, attributes);
            records.append(
                {TextRange{offsets.at(m) + match.range().location, match.range().length},
                 blockTag + QStringLiteral(". §§") + marker.trimmed() + QStringLiteral("§§")});
        }
    }
    // Each signature is rewritten where it stands.
    replaceRangesInWorkingText(std::move(records));
}

void TextileConverter::blockTransform()
{
    // Every block but a footnote begins with a line feed, its signature and a dot:
    // the line starts are read once for the signatures they hold, and a row whose
    // signature stands nowhere is left out (the matcher would still try every line
    // feed of the text for it).
    QSet<QString> signatures;
    const QStringView text(str);
    for (qsizetype at = text.indexOf(u'\n'); at >= 0; at = text.indexOf(u'\n', at + 1)) {
        const QStringView line = text.sliced(at + 1, std::min<qsizetype>(4, text.size() - at - 1));
        const qsizetype dot = line.indexOf(u'.');
        if (dot > 0)
            signatures.insert(line.first(dot).toString());
    }
    for (const RegexRule &row : std::as_const(blockTransformRegex)) {
        const QString &name = row.name;
        QString needed;
        if (name.startsWith(u"Headline"))
            needed = QStringLiteral("h") + name.back();
        else if (name == u"InternalComment")
            needed = QStringLiteral("###");
        else if (name == u"Paragraph")
            needed = QStringLiteral("p");
        else if (name.startsWith(u"Blockquote"))
            needed = QStringLiteral("bq");
        else if (name == u"Code")
            needed = QStringLiteral("bc");
        else if (name == u"Preformatted")
            needed = QStringLiteral("pre");
        if (!needed.isEmpty() && !signatures.contains(needed))
            continue;
        replaceMatchesWithPattern(row.pattern, row.templateText, row.dotMatch);
    }
}

void TextileConverter::performAddAttributesToBlocks()
{
    replaceMatchesWithPattern(QStringLiteral(">§§(.*?)§§"), QStringLiteral(" $1>"), false);
}

// ---- notextile, paragraphs, line breaks -------------------------------------------------------

void TextileConverter::saveNotextileBlocks()
{
    QList<RangeReplacement> writes;
    qsizetype number = 0;
    for (const RegexMatch &match :
         matchesForDotMatchedPattern(QStringLiteral("(?m)^\\nnotextile\\.[ ]{1,}(.*?)\\n\\n"))) {
        const QString block = match.captured();
        const QString token = QStringLiteral("\n§§N0T3XT1LE-%1§§\n\n").arg(++number);
        writes.append({match.range(), token});
        noTextileDic.insert(token, QString(block).remove(1, 11));
    }
    replaceRangesInWorkingText(std::move(writes));
}

void TextileConverter::returnNoTextileBlocks()
{
    putBackFirstOccurrences(str, noTextileDic);
}

void TextileConverter::performPBlocking()
{
    static const QString openers = QStringLiteral("<§");
    static const QString blockLetters = QStringLiteral("ptbhloucd/§");
    static const QString lookFurther = QStringLiteral("bdc");

    // Line by line, written into a new text as it goes: a paragraph closes at the
    // end of the line before the empty one, which is the end of what is written.
    const QStringView text(str);
    QString out;
    out.reserve(str.size() + str.size() / 8 + 16);
    bool paragraphOpen = false;
    bool openingAllowed = true;
    ScanProgress progress;
    for (qsizetype from = 0, i = 0;; ++i) {
        progress.at(from);
        const qsizetype lineEnd = text.indexOf(u'\n', from);
        const QStringView line =
            lineEnd < 0 ? text.sliced(from) : text.sliced(from, lineEnd - from);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty()) {
            openingAllowed = true;
            if (paragraphOpen) {
                out += QLatin1String("</p>");
                paragraphOpen = false;
            }
        } else {
            if (openers.contains(trimmed.at(0))) {
                QChar looked = trimmed.size() > 1 ? trimmed.at(1) : QChar();
                if (!looked.isNull() && lookFurther.contains(looked))
                    looked = trimmed.size() > 2 ? trimmed.at(2) : QChar();
                if (!looked.isNull() && blockLetters.contains(looked))
                    openingAllowed = false;
            }
        }
        if (i > 0)
            out += u'\n';
        if (!trimmed.isEmpty() && !paragraphOpen && openingAllowed) {
            out += QLatin1String("<p>");
            paragraphOpen = true;
        }
        out += line;
        if (lineEnd < 0)
            break;
        from = lineEnd + 1;
    }
    if (paragraphOpen)
        out += QLatin1String("</p>");
    str = std::move(out);
}

void TextileConverter::performAddBRs()
{
    const QString lineBreak = QStringLiteral("<br") + HTML_close + QStringLiteral("\n");
    // The blocks are found by plain searches: what "<p(.*?)</p>" and
    // "<h[1-6{1,1}](.*?)</h[1-6{1,1}]>" (dot matching line ends) find, the leftmost
    // opening with the nearest closing after it, without a matcher walking every
    // character. Once no closing follows an opening, none follows a later one.
    const auto headingDigit = [](QChar c) {
        return (c >= u'1' && c <= u'6') || c == u'{' || c == u',' || c == u'}';
    };
    const auto breakLines = [this, &lineBreak, &headingDigit](bool paragraphs) {
        const QStringView text(str);
        const qsizetype n = text.size();
        // Each block gets its breaks where it stands.
        QList<RangeReplacement> records;
        qsizetype from = 0;
        ScanProgress progress;
        while (true) {
            progress.at(from);
            qsizetype open = text.indexOf(QLatin1StringView(paragraphs ? "<p" : "<h"), from);
            if (!paragraphs) {
                while (open >= 0 && !(open + 2 < n && headingDigit(text[open + 2]))) {
                    progress.at(open);
                    open = text.indexOf(QLatin1StringView("<h"), open + 1);
                }
            }
            if (open < 0)
                break;
            const qsizetype bodyFrom = open + (paragraphs ? 2 : 3);
            qsizetype close =
                text.indexOf(QLatin1StringView(paragraphs ? "</p>" : "</h"), bodyFrom);
            if (!paragraphs) {
                while (close >= 0 && !(close + 4 < n && headingDigit(text[close + 3]) &&
                                       text[close + 4] == u'>')) {
                    progress.at(close);
                    close = text.indexOf(QLatin1StringView("</h"), close + 1);
                }
            }
            if (close < 0)
                break;
            const qsizetype end = close + (paragraphs ? 4 : 5);
            from = end;
            const QStringView found = text.sliced(open, end - open);
            if (paragraphs && found.startsWith(QLatin1StringView("<pre"), Qt::CaseInsensitive))
                continue;
            if (!found.contains(u'\n'))
                continue;
            records.append(
                {TextRange{open, end - open}, found.toString().replace(u'\n', lineBreak)});
        }
        replaceRangesInWorkingText(std::move(records));
    };
    breakLines(true);
    breakLines(false);

    // Every text below ends in a line break after a tag: without one there is
    // nothing to take.
    if (!str.contains(QStringLiteral("><br") + HTML_close, Qt::CaseInsensitive))
        return;
    // A break right after an opening or closing table tag goes, in any letter case.
    // One scan: a removed break never puts another right after the same tag for a
    // later look, so each break is judged by what stood before it in the text.
    const QString lineBreakTag = QStringLiteral("<br") + HTML_close;
    const auto isTableTag = [](QStringView name) {
        for (const char *tag : {"table", "td", "tr", "th", "thead", "tfoot", "tbody"}) {
            if (name.compare(QLatin1StringView(tag), Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    };
    const QStringView text(str);
    QList<RangeReplacement> removals;
    ScanProgress progress;
    for (qsizetype at = text.indexOf(lineBreakTag, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(lineBreakTag, at + lineBreakTag.size(), Qt::CaseInsensitive)) {
        progress.at(at);
        if (at < 1 || text[at - 1] != u'>')
            continue;
        qsizetype nameStart = at - 1;
        while (nameStart > 0 && at - 1 - nameStart < 5 && text[nameStart - 1].isLetter() &&
               text[nameStart - 1].unicode() < 0x80)
            --nameStart;
        qsizetype open = nameStart - 1;
        if (open >= 0 && text[open] == u'/')
            --open;
        if (open < 0 || text[open] != u'<' ||
            !isTableTag(text.sliced(nameStart, at - 1 - nameStart)))
            continue;
        removals.append({TextRange{at, lineBreakTag.size()}, QString()});
    }
    replaceRangesInWorkingText(std::move(removals));
}
