#include "markup/zephyl/zephylscanner.h"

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
// ends, so every line start inside one long run would rescan the same run. All
// the answers a start needs are precomputed right to left instead.
struct BlockTables
{
    const QString &text;
    std::vector<int> nextCleanBlankLine; // first q >= i with "\n\n" at q, not after a CR
    std::vector<int> blanksEnd;          // end of the [ \t] run starting at i

    explicit BlockTables(const QString &subject) : text(subject)
    {
        const qsizetype n = text.size();
        nextCleanBlankLine.assign(n + 2, -1);
        blanksEnd.assign(n + 1, int(n));
        for (qsizetype i = n - 1; i >= 0; --i) {
            const bool clean = isBlankLineAt(i) && (i == 0 || text.at(i - 1) != u'\r');
            nextCleanBlankLine[i] = clean ? int(i) : nextCleanBlankLine[i + 1];
            blanksEnd[i] = isBlank(text.at(i)) ? blanksEnd[i + 1] : int(i);
        }
    }

    bool isBlankLineAt(qsizetype i) const
    {
        return i + 1 < text.size() && text.at(i) == u'\n' && text.at(i + 1) == u'\n';
    }

    // Where "(.*?)\n\n" (dot matching line ends) starting at `from` finds its
    // "\n\n", or -1. ICU's dot takes a CR LF pair as one character, so the lazy
    // scan never stops on the LF of a pair: a "\n\n" right after a CR counts
    // only where the scan begins.
    int blankLineFrom(qsizetype from) const
    {
        if (isBlankLineAt(from))
            return int(from);
        return nextCleanBlankLine[std::min<qsizetype>(from + 1, text.size())];
    }
};

// For a pattern of the form ^PREFIX* MARKER BLANKS (.*?)\n\n: `result[i]` is the
// greatest marker position j <= i whose block can still be closed by a blank line
// (the prefix is greedy, so the engine settles on the last such marker of the
// run), or -1. `bodyStart(j)` is where "(.*?)" begins for the marker at j.
template <typename IsMarker, typename BodyStart>
std::vector<int> lastUsableMarker(const QString &text, const BlockTables &tables, IsMarker isMarker,
                                  BodyStart bodyStart)
{
    const qsizetype n = text.size();
    std::vector<int> last(n + 1, -1);
    int current = -1;
    for (qsizetype j = 0; j < n; ++j) {
        if (isMarker(j) && tables.blankLineFrom(bodyStart(j)) >= 0)
            current = int(j);
        last[j] = current;
    }
    return last;
}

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
    while (pos < n) {
        qsizetype s = pos;
        while (s < n && !isMediaPathChar(text.at(s)))
            ++s;
        if (s >= n)
            break;
        const qsizetype e = runEnd(text, s, isMediaPathChar);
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
    while (pos < n) {
        qsizetype s = pos;
        while (s < n && !isImagePathChar(text.at(s)))
            ++s;
        if (s >= n)
            break;
        const qsizetype e = runEnd(text, s, isImagePathChar);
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
    if (n == 0 || !text.contains(u"\n\n") || !holdsListMark(text))
        return found;
    const BlockTables tables(text);

    // [^A-Za-z ] and [^A-Za-z0-9 ]: both take line ends, tabs and every
    // non-ASCII character.
    const auto inNumberedPrefix = [](QChar c) { return !isAsciiLetter(c) && c != u' '; };
    const auto inBulletPrefix = [](QChar c) {
        return !isAsciiLetter(c) && !isAsciiDigit(c) && c != u' ';
    };
    std::vector<int> numberedRunEnd(n + 1, int(n)), bulletRunEnd(n + 1, int(n));
    for (qsizetype i = n - 1; i >= 0; --i) {
        numberedRunEnd[i] = inNumberedPrefix(text.at(i)) ? numberedRunEnd[i + 1] : int(i);
        bulletRunEnd[i] = inBulletPrefix(text.at(i)) ? bulletRunEnd[i + 1] : int(i);
    }

    // "[0-9]\.[ \t]{1,}" at j; the body starts after the blanks.
    const auto numberedMarker = [&](qsizetype j) {
        return j + 2 < n && isAsciiDigit(text.at(j)) && text.at(j + 1) == u'.' &&
               isBlank(text.at(j + 2));
    };
    const auto numberedBody = [&](qsizetype j) { return tables.blanksEnd[j + 2]; };
    // "[*\-+][ \t]{1,}" at j.
    const auto bulletMarker = [&](qsizetype j) {
        const QChar c = text.at(j);
        return j + 1 < n && (c == u'*' || c == u'-' || c == u'+') && isBlank(text.at(j + 1));
    };
    const auto bulletBody = [&](qsizetype j) { return tables.blanksEnd[j + 1]; };

    const std::vector<int> lastNumbered =
        lastUsableMarker(text, tables, numberedMarker, numberedBody);
    const std::vector<int> lastBullet = lastUsableMarker(text, tables, bulletMarker, bulletBody);

    qsizetype pos = 0;
    while (pos < n) {
        const qsizetype p = pos;
        ++pos;
        if (!isLineStart(text, p))
            continue;
        // The digit and its full stop lie inside the prefix run; the blank after
        // them may be its end. The bullet mark lies inside its run.
        const qsizetype numberedLimit = numberedRunEnd[p] - 2;
        int j = numberedLimit >= p ? lastNumbered[numberedLimit] : -1;
        qsizetype bodyStart = -1;
        if (j >= p) {
            bodyStart = numberedBody(j);
        } else {
            const qsizetype bulletLimit = bulletRunEnd[p] - 1;
            j = bulletLimit >= p ? lastBullet[bulletLimit] : -1;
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
    if (n == 0 || !text.contains(u"\n\n") || !text.contains(u"::"))
        return found;
    const BlockTables tables(text);

    // [^A-Za-z\t ]: takes line ends, colons and every non-ASCII character.
    std::vector<int> prefixRunEnd(n + 1, int(n));
    for (qsizetype i = n - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        const bool inPrefix = !isAsciiLetter(c) && c != u'\t' && c != u' ';
        prefixRunEnd[i] = inPrefix ? prefixRunEnd[i + 1] : int(i);
    }
    const auto marker = [&](qsizetype j) {
        return j + 1 < n && text.at(j) == u':' && text.at(j + 1) == u':';
    };
    const auto body = [&](qsizetype j) { return tables.blanksEnd[j + 2]; };
    const std::vector<int> lastMarker = lastUsableMarker(text, tables, marker, body);

    qsizetype pos = 0;
    while (pos < n) {
        const qsizetype p = pos;
        ++pos;
        if (!isTriedLineStart(text, p))
            continue;
        // Both colons lie inside the prefix run.
        const qsizetype limit = prefixRunEnd[p] - 2;
        const int j = limit >= p ? lastMarker[limit] : -1;
        if (j < p)
            continue;
        const qsizetype end = tables.blankLineFrom(body(j)) + 2;
        found.append({p, end - p});
        pos = end;
    }
    return found;
}
