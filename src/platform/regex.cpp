#include "platform/regex.h"

#include "platform/log.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QStringMatcher>

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <atomic>
#include <vector>

struct Regex::Compiled
{
    std::unique_ptr<icu::RegexPattern> pattern;
    QString error;
    qsizetype groupCount = 0;
};

namespace {

const QString logCategory = QStringLiteral("regex");

// A step is ten thousand operations of ICU's backtracking engine, about 0.13 ms
// on the build machines, so this is two to three seconds per match: enough for
// honest work on long notes, short enough that runaway backtracking cannot hang
// the program.
constexpr int defaultTimeLimit = 20000;
std::atomic<int> currentTimeLimit{defaultTimeLimit};

// Dynamic patterns (built from user text) could grow the cache without end; when
// it gets this big it starts over. Regex objects keep their compiled pattern alive.
constexpr qsizetype cacheCapacity = 4096;

uint32_t icuFlags(RegexOptions options)
{
    uint32_t flags = 0;
    if (options & RegexOption::CaseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options & RegexOption::AllowCommentsAndWhitespace)
        flags |= UREGEX_COMMENTS;
    if (options & RegexOption::IgnoreMetacharacters)
        flags |= UREGEX_LITERAL;
    if (options & RegexOption::DotMatchesLineSeparators)
        flags |= UREGEX_DOTALL;
    if (options & RegexOption::AnchorsMatchLines)
        flags |= UREGEX_MULTILINE;
    if (options & RegexOption::UseUnixLineSeparators)
        flags |= UREGEX_UNIX_LINES;
    if (options & RegexOption::UseUnicodeWordBoundaries)
        flags |= UREGEX_UWORD;
    return flags;
}

// A read-only ICU view of a QString's buffer; the QString must outlive it.
icu::UnicodeString aliasOf(const QString &text)
{
    return icu::UnicodeString(false, reinterpret_cast<const UChar *>(text.utf16()),
                              int32_t(text.size()));
}

std::shared_ptr<const Regex::Compiled> compile(const QString &pattern, RegexOptions options)
{
    static QMutex mutex;
    static QHash<QPair<QString, int>, std::shared_ptr<const Regex::Compiled>> cache;

    const QPair<QString, int> key(pattern, int(options.toInt()));
    {
        QMutexLocker lock(&mutex);
        const auto found = cache.constFind(key);
        if (found != cache.constEnd())
            return found.value();
    }

    // Compiled outside the lock so that one slow pattern does not hold up every
    // thread; two threads racing on the same new pattern both compile it and the
    // first one stored wins.
    auto compiled = std::make_shared<Regex::Compiled>();
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    const icu::UnicodeString source(reinterpret_cast<const UChar *>(pattern.utf16()),
                                    int32_t(pattern.size()));
    compiled->pattern.reset(
        icu::RegexPattern::compile(source, icuFlags(options), parseError, status));
    if (U_FAILURE(status) || !compiled->pattern) {
        compiled->pattern.reset();
        compiled->error = QStringLiteral("%1 at offset %2")
                              .arg(QString::fromLatin1(u_errorName(status)))
                              .arg(parseError.offset);
    } else {
        // The pattern does not tell its group count; a matcher over nothing does.
        std::unique_ptr<icu::RegexMatcher> probe(compiled->pattern->matcher(status));
        compiled->groupCount = probe && U_SUCCESS(status) ? probe->groupCount() : 0;
    }

    QMutexLocker lock(&mutex);
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return found.value();
    if (cache.size() >= cacheCapacity)
        cache.clear();
    cache.insert(key, compiled);
    if (!compiled->pattern) {
        // Logged under the lock, once per pattern and options.
        Log::write(
            logCategory,
            QStringLiteral("Invalid regular expression \"%1\": %2").arg(pattern, compiled->error));
    }
    return compiled;
}

// A parsed replacement template: literal pieces and group references, in order.
// A group of -1 marks a literal piece.
using TemplatePart = Regex::TemplatePiece;

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

QList<TemplatePart> parseTemplate(const QString &tmpl, qsizetype groupCount)
{
    QList<TemplatePart> parts;
    QString literal;
    auto flushLiteral = [&] {
        if (!literal.isEmpty()) {
            parts.append(TemplatePart{-1, literal});
            literal.clear();
        }
    };
    const qsizetype n = tmpl.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = tmpl.at(i);
        if (c == QLatin1Char('\\')) {
            if (i + 1 < n)
                literal.append(tmpl.at(++i));
            continue; // a trailing backslash is dropped
        }
        if (c == QLatin1Char('$') && i + 1 < n && isAsciiDigit(tmpl.at(i + 1))) {
            qsizetype group = tmpl.at(++i).unicode() - '0';
            while (i + 1 < n && isAsciiDigit(tmpl.at(i + 1))) {
                const qsizetype longer = group * 10 + (tmpl.at(i + 1).unicode() - '0');
                if (longer > groupCount)
                    break;
                group = longer;
                ++i;
            }
            flushLiteral();
            // A number the pattern has no group for stays a reference; it expands
            // to nothing, as a group that took no part does.
            parts.append(TemplatePart{group, QString()});
            continue;
        }
        literal.append(c);
    }
    flushLiteral();
    return parts;
}

void appendExpanded(QString &out, const QList<TemplatePart> &parts, const QString &subject,
                    const QList<TextRange> &ranges)
{
    for (const TemplatePart &part : parts) {
        if (part.group < 0) {
            out.append(part.literal);
        } else if (part.group < ranges.size()) {
            const TextRange r = ranges.at(part.group);
            if (r.isFound())
                out.append(QStringView(subject).mid(r.location, r.length));
        }
    }
}

bool isSurrogatePairAt(const QString &text, qsizetype i)
{
    return i + 1 < text.size() && text.at(i).isHighSurrogate() && text.at(i + 1).isLowSurrogate();
}

thread_local quint64 failedMatches = 0;

void logMatchFailure(const QString &pattern, UErrorCode status)
{
    ++failedMatches;
    Log::write(logCategory,
               QStringLiteral("Regular expression \"%1\" gave up: %2; treated as no match")
                   .arg(pattern, QString::fromLatin1(u_errorName(status))));
}

// Runs the pattern over `text` from `from`, calling `onMatch` with the ranges of each
// match in turn until it returns false. A match that runs out of time or fails is
// logged and ends the search as if nothing more were found.
template <typename OnMatch>
void forEachMatch(const Regex::Compiled &compiled, const QString &pattern, const QString &text,
                  qsizetype from, OnMatch &&onMatch)
{
    if (!compiled.pattern || from < 0 || from > text.size())
        return;
    const icu::UnicodeString input = aliasOf(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled.pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher) {
        logMatchFailure(pattern, status);
        return;
    }
    // The default backtracking stack overflows on notes of about 100,000 lines;
    // the time limit is what bounds a match instead.
    matcher->setStackLimit(0, status);
    matcher->setTimeLimit(Regex::timeLimit(), status);

    const qsizetype groups = compiled.groupCount;
    qsizetype position = from;
    QList<TextRange> ranges;
    while (position <= text.size()) {
        // find(start) resets the matcher, and with it the time budget, for every match.
        const bool found = matcher->find(int64_t(position), status);
        if (U_FAILURE(status)) {
            logMatchFailure(pattern, status);
            return;
        }
        if (!found)
            return;
        ranges.resize(groups + 1);
        for (qsizetype g = 0; g <= groups; ++g) {
            const int64_t start = matcher->start64(int32_t(g), status);
            const int64_t end = matcher->end64(int32_t(g), status);
            ranges[g] =
                start < 0 ? TextRange{} : TextRange{qsizetype(start), qsizetype(end - start)};
        }
        if (U_FAILURE(status)) {
            logMatchFailure(pattern, status);
            return;
        }
        const TextRange whole = ranges.at(0);
        if (!onMatch(ranges))
            return;
        // After an empty match the search goes on past the next character (both
        // halves of a surrogate pair), so that it cannot stand still.
        if (whole.length == 0)
            position = whole.location + (isSurrogatePairAt(text, whole.location) ? 2 : 1);
        else
            position = whole.end();
    }
}

} // namespace

Regex::Regex(const QString &pattern, RegexOptions options)
    : pattern_(pattern), options_(options), compiled_(compile(pattern, options))
{
}

bool Regex::isValid() const
{
    return compiled_->pattern != nullptr;
}

QString Regex::errorString() const
{
    return compiled_->error;
}

qsizetype Regex::groupCount() const
{
    return compiled_->groupCount;
}

QList<RegexMatch> Regex::matches(const QString &text) const
{
    QList<RegexMatch> result;
    forEachMatch(*compiled_, pattern_, text, 0, [&](const QList<TextRange> &ranges) {
        result.append(RegexMatch(text, ranges));
        return true;
    });
    return result;
}

std::optional<RegexMatch> Regex::firstMatch(const QString &text, qsizetype from) const
{
    std::optional<RegexMatch> result;
    forEachMatch(*compiled_, pattern_, text, from, [&](const QList<TextRange> &ranges) {
        result = RegexMatch(text, ranges);
        return false;
    });
    return result;
}

bool Regex::matchesEntirely(const QString &text) const
{
    if (!compiled_->pattern)
        return false;
    const icu::UnicodeString input = aliasOf(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher) {
        logMatchFailure(pattern_, status);
        return false;
    }
    matcher->setStackLimit(0, status);
    matcher->setTimeLimit(timeLimit(), status);
    const bool result = matcher->matches(status);
    if (U_FAILURE(status)) {
        logMatchFailure(pattern_, status);
        return false;
    }
    return result;
}

QString Regex::replaceAll(const QString &text, const QString &replacementTemplate) const
{
    const QList<TemplatePart> parts = parseTemplate(replacementTemplate, compiled_->groupCount);
    QString out;
    qsizetype copied = 0;
    forEachMatch(*compiled_, pattern_, text, 0, [&](const QList<TextRange> &ranges) {
        if (out.isNull())
            out.reserve(text.size() + text.size() / 8);
        out.append(QStringView(text).mid(copied, ranges.at(0).location - copied));
        appendExpanded(out, parts, text, ranges);
        copied = ranges.at(0).end();
        return true;
    });
    if (out.isNull())
        return text;
    out.append(QStringView(text).mid(copied));
    return out;
}

QString Regex::replaceAll(const QString &text,
                          const std::function<QString(const RegexMatch &)> &replacement) const
{
    QString out;
    qsizetype copied = 0;
    bool any = false;
    forEachMatch(*compiled_, pattern_, text, 0, [&](const QList<TextRange> &ranges) {
        any = true;
        out.append(QStringView(text).mid(copied, ranges.at(0).location - copied));
        out.append(replacement(RegexMatch(text, ranges)));
        copied = ranges.at(0).end();
        return true;
    });
    if (!any)
        return text;
    out.append(QStringView(text).mid(copied));
    return out;
}

namespace {

struct ParsedTemplate
{
    QString source;
    qsizetype groupCount = -1;
    QList<TemplatePart> parts;
    qsizetype literalSize = 0;
};

// Callers expand one template for every match of a pass, tens of thousands of times
// in a row: the template is parsed once and kept for as long as the same one comes
// back.
const ParsedTemplate &parsedTemplate(const QString &replacementTemplate, qsizetype groupCount)
{
    thread_local ParsedTemplate last;
    if (last.groupCount != groupCount || last.source != replacementTemplate) {
        last.parts = parseTemplate(replacementTemplate, groupCount);
        last.source = replacementTemplate;
        last.groupCount = groupCount;
        last.literalSize = 0;
        for (const TemplatePart &part : std::as_const(last.parts))
            last.literalSize += part.literal.size();
    }
    return last;
}

} // namespace

qsizetype Regex::expandedSize(const QString &replacementTemplate, const RegexMatch &match)
{
    const ParsedTemplate &parsed = parsedTemplate(replacementTemplate, match.groupCount());
    qsizetype size = parsed.literalSize;
    for (const TemplatePart &part : parsed.parts) {
        if (part.group >= 0)
            size += std::max<qsizetype>(0, match.range(part.group).length);
    }
    return size;
}

void Regex::appendExpandedTemplate(QString &out, const QString &replacementTemplate,
                                   const RegexMatch &match)
{
    const ParsedTemplate &parsed = parsedTemplate(replacementTemplate, match.groupCount());
    const QStringView subject(match.subject());
    for (const TemplatePart &part : parsed.parts) {
        if (part.group < 0) {
            out.append(part.literal);
        } else {
            const TextRange r = match.range(part.group);
            if (r.isFound())
                out.append(subject.mid(r.location, r.length));
        }
    }
}

QList<Regex::TemplatePiece> Regex::templatePieces(const QString &replacementTemplate,
                                                  qsizetype groupCount)
{
    return parseTemplate(replacementTemplate, groupCount);
}

QString Regex::expandTemplate(const QString &replacementTemplate, const RegexMatch &match)
{
    QString out;
    out.reserve(expandedSize(replacementTemplate, match));
    appendExpandedTemplate(out, replacementTemplate, match);
    return out;
}

QString Regex::escapedPattern(const QString &literal)
{
    // In ICU a backslash before any character that is not a letter or digit makes
    // it literal, so escaping every such ASCII character is safe in every mode.
    // Controls and white space are written as code points: the free-spacing mode
    // would drop them even after a backslash.
    QString out;
    out.reserve(literal.size() * 2);
    for (const QChar c : literal) {
        const char16_t u = c.unicode();
        if (u < 32 || u == 127 || (c.isSpace() && u != ' ')) {
            out.append(QStringLiteral("\\x{%1}").arg(uint(u), 0, 16));
            continue;
        }
        const bool plain =
            (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u >= 128;
        if (!plain)
            out.append(QLatin1Char('\\'));
        out.append(c);
    }
    return out;
}

QString Regex::escapedTemplate(const QString &literal)
{
    QString out;
    out.reserve(literal.size() + 8);
    for (const QChar c : literal) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('$'))
            out.append(QLatin1Char('\\'));
        out.append(c);
    }
    return out;
}

QString Regex::replaceLiteral(const QString &text, const QString &find, const QString &replacement,
                              Qt::CaseSensitivity cs)
{
    if (find.isEmpty() || text.size() < find.size())
        return text;
    // One forward scan that copies each stretch once; QString::replace and ICU's
    // findAndReplace move the tail for every hit.
    const QStringMatcher matcher(find, cs);
    qsizetype hit = matcher.indexIn(text, 0);
    if (hit < 0)
        return text;
    // The result is written into a block of its final size. A guess that falls short
    // makes the string grow to twice its size: on a note of megabytes a block the
    // allocator takes fresh from the system, whose every page faults when first written.
    // The places found while counting are kept (up to a bound, so that a text of
    // nothing but hits does not need a list as large as itself): the copy then does
    // not search again for them.
    constexpr std::size_t keptPlaces = 1 << 16;
    std::vector<qsizetype> places;
    qsizetype size = text.size();
    if (replacement.size() > find.size()) {
        qsizetype hits = 0;
        for (qsizetype at = hit; at >= 0; at = matcher.indexIn(text, at + find.size())) {
            if (places.size() < keptPlaces)
                places.push_back(at);
            ++hits;
        }
        size += hits * (replacement.size() - find.size());
    }
    QString out;
    out.reserve(size);
    qsizetype copied = 0;
    for (const qsizetype place : places) {
        out.append(QStringView(text).mid(copied, place - copied));
        out.append(replacement);
        copied = place + find.size();
    }
    if (!places.empty())
        hit = places.size() < keptPlaces ? -1 : matcher.indexIn(text, copied);
    while (hit >= 0) {
        out.append(QStringView(text).mid(copied, hit - copied));
        out.append(replacement);
        copied = hit + find.size();
        hit = matcher.indexIn(text, copied);
    }
    out.append(QStringView(text).mid(copied));
    return out;
}

int Regex::timeLimit()
{
    return currentTimeLimit.load(std::memory_order_relaxed);
}

quint64 Regex::failedMatchesOnThisThread()
{
    return failedMatches;
}

void Regex::setTimeLimit(int steps)
{
    currentTimeLimit.store(steps < 0 ? 0 : steps, std::memory_order_relaxed);
}
