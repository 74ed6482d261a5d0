#include "markup/zephyl/zephylscanner.h"

#include "markup/conversionbudget.h"
#include "markup/textsearch.h"

#include <algorithm>
#include <vector>

namespace {

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool isAsciiDigit(QChar c)
{
    const char16_t u = c.unicode();
    return u >= '0' && u <= '9';
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// [a-zA-Z0-9-\.\:\&\/\_%]
bool isMediaPathChar(QChar c)
{
    if (isAsciiLetter(c) || isAsciiDigit(c))
        return true;
    switch (c.unicode()) {
    case '-':
    case '.':
    case ':':
    case '&':
    case '/':
    case '_':
    case '%':
        return true;
    default:
        return false;
    }
}

// [a-zA-Z0-9-\/\_%]
bool isImagePathChar(QChar c)
{
    if (isAsciiLetter(c) || isAsciiDigit(c))
        return true;
    switch (c.unicode()) {
    case '-':
    case '/':
    case '_':
    case '%':
        return true;
    default:
        return false;
    }
}

// (?<!=") at `at`.
bool afterAttributeOpening(const QString &text, qsizetype at)
{
    return at >= 2 && text.at(at - 2) == u'=' && text.at(at - 1) == u'"';
}

// (?!") at `at`.
bool quoteFollows(const QString &text, qsizetype at)
{
    return at < text.size() && text.at(at) == u'"';
}

// The line terminators after which ICU's multi-line "^" matches.
bool isLineTerminator(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0a && u <= 0x0d) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

qsizetype runEnd(const QString &text, qsizetype from, bool (*inClass)(QChar))
{
    qsizetype end = from;
    while (end < text.size() && inClass(text.at(end)))
        ++end;
    return end;
}

// The first extension (in the order given) that stands at `at` and is not
// followed by a double quote; its length, or 0.
qsizetype extensionAt(const QString &text, qsizetype at, const QStringList &extensions)
{
    for (const QString &extension : extensions) {
        if (QStringView(text).mid(at).startsWith(extension) &&
            !quoteFollows(text, at + extension.size()))
            return extension.size();
    }
    return 0;
}

// Where a multi-line "^" matches: the start of the text and every position
// after a line terminator (but not the end), also between a CR and its LF.
bool isLineStart(const QString &text, qsizetype p)
{
    return p == 0 || (p < text.size() && isLineTerminator(text.at(p - 1)));
}

// Where ICU's find() tries a pattern that begins with a multi-line "^" as its
// first item: the same, except between a CR and its LF (it moves on to after the
// LF). The list pattern, whose "^" stands inside a group, is tried everywhere.
bool isTriedLineStart(const QString &text, qsizetype p)
{
    return isLineStart(text, p) && !(p > 0 && text.at(p - 1) == u'\r' && text.at(p) == u'\n');
}

// The shared work of the two block patterns: the prefix class runs over line
// ends, so every line start inside one long run would rescan the same run. The
// line starts are tried left to right, and each question below is answered by a
// walk over ground no earlier walk covered, so the whole scan stays linear; no
// table as long as the text is made (six of them, four bytes a character each,
// cost more than the scan itself on a note of megabytes).
struct BlockTables
{
    const QString &text;
    qsizetype lastCleanBlankLine = -1; // greatest q with "\n\n" at q, not after a CR

    explicit BlockTables(const QString &subject) : text(subject)
    {
        for (qsizetype q = text.size() - 2; q >= 0; --q) {
            if (isBlankLineAt(q) && (q == 0 || text.at(q - 1) != u'\r')) {
                lastCleanBlankLine = q;
                break;
            }
        }
    }

    bool isBlankLineAt(qsizetype i) const
    {
        return i + 1 < text.size() && text.at(i) == u'\n' && text.at(i + 1) == u'\n';
    }

    // The end of the [ \t] run starting at i.
    qsizetype blanksEnd(qsizetype i) const
    {
        while (i < text.size() && isBlank(text.at(i)))
            ++i;
        return i;
    }

    // Where "(.*?)\n\n" (dot matching line ends) starting at `from` finds its
    // "\n\n", or -1. ICU's dot takes a CR LF pair as one character, so the lazy
    // scan never stops on the LF of a pair: a "\n\n" right after a CR counts
    // only where the scan begins.
    qsizetype blankLineFrom(qsizetype from) const
    {
        if (isBlankLineAt(from))
            return from;
        for (qsizetype q = std::min<qsizetype>(from + 1, text.size());; ++q) {
            q = TextSearch::findPair(text, u'\n', u'\n', q);
            if (q < 0 || q == 0 || text.at(q - 1) != u'\r')
                return q;
        }
    }

    // Whether blankLineFrom(from) finds one, without walking to it.
    bool hasBlankLineFrom(qsizetype from) const
    {
        return isBlankLineAt(from) ||
               std::min<qsizetype>(from + 1, text.size()) <= lastCleanBlankLine;
    }
};

// For a pattern of the form ^PREFIX* MARKER BLANKS (.*?)\n\n, asked at line starts
// from left to right: the greatest marker position j in [p, runEnd(p) - span] whose
// block can still be closed by a blank line (the prefix is greedy, so the engine
// settles on the last such marker of the run), or -1. `span` is how far the
// marker reaches into the run. All line starts inside one run share its end and so
// its answer: each run is walked once.
template <typename InPrefix, typename IsMarker, typename BodyStart> class LastUsableMarker
{
public:
    LastUsableMarker(const BlockTables &tables, qsizetype span, InPrefix inPrefix,
                     IsMarker isMarker, BodyStart bodyStart)
        : tables_(tables), span_(span), inPrefix_(inPrefix), isMarker_(isMarker),
          bodyStart_(bodyStart)
    {
    }

    qsizetype at(qsizetype p)
    {
        const QString &text = tables_.text;
        if (p < runStart_ || p >= runEnd_) {
            if (!inPrefix_(text.at(p)))
                return -1; // the run ends at p: no marker fits in it
            runStart_ = p;
            runEnd_ = p;
            while (runEnd_ < text.size() && inPrefix_(text.at(runEnd_)))
                ++runEnd_;
            answer_ = -1;
            for (qsizetype j = runEnd_ - span_; j >= p; --j) {
                if (isMarker_(j) && tables_.hasBlankLineFrom(bodyStart_(j))) {
                    answer_ = j;
                    break;
                }
            }
        }
        return answer_ >= p ? answer_ : -1;
    }

private:
    const BlockTables &tables_;
    qsizetype span_;
    InPrefix inPrefix_;
    IsMarker isMarker_;
    BodyStart bodyStart_;
    qsizetype runStart_ = -1;
    qsizetype runEnd_ = -1;
    qsizetype answer_ = -1;
};

} // namespace

QList<TextRange> ZephylScanner::mediaPaths(const QString &text, const QStringList &extensions)
{
    // From a start p the greedy class run reaches the end e of the run of path
    // characters (the full stop is one of them), and backtracking settles on the
    // last ".EXT" of that run that is not followed by a quote and leaves at least
    // one character before it. Starting later inside the run can only lose
    // candidates, so each run is decided once.
    QList<TextRange> found;
    const qsizetype n = text.size();
    qsizetype pos = 0;
    ConversionBudget::Meter meter;
    while (pos < n) {
        qsizetype s = pos;
        while (s < n && !isMediaPathChar(text.at(s)))
            ++s;
        if (s >= n)
            break;
        const qsizetype e = runEnd(text, s, isMediaPathChar);
        meter.add(e - pos);
        const qsizetype p = afterAttributeOpening(text, s) ? s + 1 : s;
        qsizetype matchEnd = -1;
        for (qsizetype k = e - 1; k >= p + 1 && matchEnd < 0; --k) {
            if (text.at(k) != u'.')
                continue;
            const qsizetype length = extensionAt(text, k + 1, extensions);
            if (length > 0)
                matchEnd = k + 1 + length;
        }
        if (matchEnd < 0) {
            pos = e;
            continue;
        }
        found.append({p, matchEnd - p});
        pos = matchEnd;
    }
    return found;
}

namespace {

// The two image patterns of the entity pass. Their class has no full stop, so
// from any start inside a run the class part ends where the run ends, and what
// follows the run decides for the whole run.
QList<TextRange> imagePathMatches(const QString &text, bool aligned)
{
    static const QStringList extensions{QStringLiteral("jpg"), QStringLiteral("png"),
                                        QStringLiteral("gif")};
    static const QStringList alignments{QStringLiteral("left"), QStringLiteral("right"),
                                        QStringLiteral("center")};
    QList<TextRange> found;
    const qsizetype n = text.size();
    qsizetype pos = 0;
    ConversionBudget::Meter meter;
    while (pos < n) {
        qsizetype s = pos;
        while (s < n && !isImagePathChar(text.at(s)))
            ++s;
        if (s >= n)
            break;
        const qsizetype e = runEnd(text, s, isImagePathChar);
        meter.add(e - pos);
        pos = e;
        const qsizetype p = afterAttributeOpening(text, s) ? s + 1 : s;
        if (p >= e)
            continue;
        qsizetype at = e;
        while (at < n && text.at(at) == u'.')
            ++at;
        if (at == e)
            continue;
        const QStringView rest = QStringView(text).mid(at);
        bool hasExtension = false;
        for (const QString &extension : extensions)
            hasExtension = hasExtension || rest.startsWith(extension);
        if (!hasExtension)
            continue;
        at += 3;
        if (!aligned) {
            if (quoteFollows(text, at))
                continue;
            found.append({p, at - p});
            pos = at;
            continue;
        }
        if (!QStringView(text).mid(at).startsWith(u"->"))
            continue;
        at += 2;
        for (const QString &alignment : alignments) {
            if (QStringView(text).mid(at).startsWith(alignment)) {
                found.append({p, at + alignment.size() - p});
                pos = at + alignment.size();
                break;
            }
        }
    }
    return found;
}

} // namespace

QList<TextRange> ZephylScanner::imagePaths(const QString &text)
{
    return imagePathMatches(text, false);
}

QList<TextRange> ZephylScanner::alignedImagePaths(const QString &text)
{
    return imagePathMatches(text, true);
}

namespace {

// Whether the text holds a list item's mark ("[0-9]\.[ \t]" or "[*\-+][ \t]"):
// without one the tables below need not be made.
bool holdsListMark(const QString &text)
{
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (!isBlank(text.at(i)))
            continue;
        const QChar before = text.at(i - 1);
        if (before == u'*' || before == u'-' || before == u'+')
            return true;
        if (before == u'.' && i >= 2 && isAsciiDigit(text.at(i - 2)))
            return true;
    }
    return false;
}

} // namespace

QList<TextRange> ZephylScanner::listBlocks(const QString &text)
{
    const qsizetype n = text.size();
    QList<TextRange> found;
    // Every block ends at an empty line and holds a mark.
    if (n == 0 || !TextSearch::containsPair(text, u'\n', u'\n') || !holdsListMark(text))
        return found;
    const BlockTables tables(text);

    // [^A-Za-z ] and [^A-Za-z0-9 ]: both take line ends, tabs and every
    // non-ASCII character.
    const auto inNumberedPrefix = [](QChar c) { return !isAsciiLetter(c) && c != u' '; };
    const auto inBulletPrefix = [](QChar c) {
        return !isAsciiLetter(c) && !isAsciiDigit(c) && c != u' ';
    };

    // "[0-9]\.[ \t]{1,}" at j; the body starts after the blanks.
    const auto numberedMarker = [&](qsizetype j) {
        return j + 2 < n && isAsciiDigit(text.at(j)) && text.at(j + 1) == u'.' &&
               isBlank(text.at(j + 2));
    };
    const auto numberedBody = [&](qsizetype j) { return tables.blanksEnd(j + 2); };
    // "[*\-+][ \t]{1,}" at j.
    const auto bulletMarker = [&](qsizetype j) {
        const QChar c = text.at(j);
        return j + 1 < n && (c == u'*' || c == u'-' || c == u'+') && isBlank(text.at(j + 1));
    };
    const auto bulletBody = [&](qsizetype j) { return tables.blanksEnd(j + 1); };

    // The digit and its full stop lie inside the prefix run; the blank after them
    // may be its end. The bullet mark lies inside its run.
    LastUsableMarker lastNumbered(tables, 2, inNumberedPrefix, numberedMarker, numberedBody);
    LastUsableMarker lastBullet(tables, 1, inBulletPrefix, bulletMarker, bulletBody);

    qsizetype pos = 0;
    ConversionBudget::Meter meter;
    while (pos < n) {
        const qsizetype p = pos;
        ++pos;
        meter.add();
        if (!isLineStart(text, p))
            continue;
        qsizetype j = lastNumbered.at(p);
        qsizetype bodyStart = -1;
        if (j >= p) {
            bodyStart = numberedBody(j);
        } else {
            j = lastBullet.at(p);
            if (j >= p)
                bodyStart = bulletBody(j);
        }
        if (bodyStart < 0)
            continue;
        const qsizetype end = tables.blankLineFrom(bodyStart) + 2;
        found.append({p, end - p});
        pos = end;
    }
    return found;
}

QList<TextRange> ZephylScanner::definitionBlocks(const QString &text)
{
    const qsizetype n = text.size();
    QList<TextRange> found;
    // Every block ends at an empty line and holds its "::".
    if (n == 0 || !TextSearch::containsPair(text, u'\n', u'\n') ||
        !TextSearch::containsPair(text, u':', u':'))
        return found;
    const BlockTables tables(text);

    // [^A-Za-z\t ]: takes line ends, colons and every non-ASCII character.
    const auto inPrefix = [](QChar c) { return !isAsciiLetter(c) && c != u'\t' && c != u' '; };
    const auto marker = [&](qsizetype j) {
        return j + 1 < n && text.at(j) == u':' && text.at(j + 1) == u':';
    };
    const auto body = [&](qsizetype j) { return tables.blanksEnd(j + 2); };
    // Both colons lie inside the prefix run.
    LastUsableMarker lastMarker(tables, 2, inPrefix, marker, body);

    qsizetype pos = 0;
    ConversionBudget::Meter meter;
    while (pos < n) {
        const qsizetype p = pos;
        ++pos;
        meter.add();
        if (!isTriedLineStart(text, p))
            continue;
        const qsizetype j = lastMarker.at(p);
        if (j < p)
            continue;
        const qsizetype end = tables.blankLineFrom(body(j)) + 2;
        found.append({p, end - p});
        pos = end;
    }
    return found;
}
