#include "editor/batchreplaceengine.h"

#include "platform/log.h"

#include <QStringMatcher>

#include <algorithm>

namespace {
const QString logCategory = QStringLiteral("lorewick.batchreplace");
} // namespace

QList<BatchReplaceMatch> BatchReplaceEngine::findMatches(const QString &text,
                                                         const QList<BatchReplaceRule> &rules,
                                                         qsizetype limit)
{
    QList<BatchReplaceMatch> results;
    for (qsizetype i = 0; i < rules.size(); ++i) {
        const BatchReplaceRule &rule = rules.at(i);
        if (rule.search.isEmpty())
            continue; // QString::indexOf("") would find every position, forever
        // The first `limit` hits of all rules are among the first `limit` of each.
        qsizetype found = 0;
        for (qsizetype at = text.indexOf(rule.search, 0, Qt::CaseSensitive);
             at >= 0 && (limit < 0 || found < limit);
             at = text.indexOf(rule.search, at + rule.search.size(), Qt::CaseSensitive)) {
            ++found;
            results.append({rule.search, rule.replace, at, rule.search.size(), i});
            // One line per hit is too much for the general log of a long note.
            Log::write(logCategory + QStringLiteral(".debug"),
                       QStringLiteral("GEFUNDEN: %1").arg(rule.description()));
        }
    }
    std::stable_sort(results.begin(), results.end(),
                     [](const BatchReplaceMatch &a, const BatchReplaceMatch &b) {
                         return a.location < b.location;
                     });
    if (limit >= 0 && results.size() > limit)
        results.resize(limit);
    return results;
}

namespace {
// The hits of one rule in `text` (from left to right, none overlapping) and the text
// with them replaced, with room for the keys typed after it.
struct RuleHits
{
    QList<qsizetype> at;
    QString result;
};

RuleHits replaceHits(const QString &text, const BatchReplaceRule &rule,
                     const std::atomic<bool> *cancelled)
{
    RuleHits hits;
    const QStringMatcher matcher(rule.search, Qt::CaseSensitive);
    for (qsizetype at = matcher.indexIn(text, 0); at >= 0;
         at = matcher.indexIn(text, at + rule.search.size())) {
        hits.at.append(at);
        if ((hits.at.size() & 0xfff) == 0 && cancelled && cancelled->load())
            return {};
    }
    if (hits.at.isEmpty())
        return hits;
    const qsizetype size =
        text.size() + hits.at.size() * (rule.replace.size() - rule.search.size());
    hits.result.reserve(sizeWithRoomForTyping(size));
    qsizetype copied = 0;
    for (const qsizetype at : std::as_const(hits.at)) {
        hits.result.append(QStringView(text).mid(copied, at - copied)).append(rule.replace);
        copied = at + rule.search.size();
    }
    hits.result.append(QStringView(text).mid(copied));
    return hits;
}

// `spans` take the original text to `text`; a rule's hits in `text`, of `length`
// each and replaced by `replacement.size()` characters, take that to the next text.
// The spans that take the original text to the next one: a hit that overlaps spans
// (what an earlier rule put in, or the place where it took text out) makes one span
// with them.
QList<TextRewrite::Span> composed(const QList<TextRewrite::Span> &spans,
                                  const QList<qsizetype> &hits, qsizetype length,
                                  qsizetype replacement)
{
    QList<TextRewrite::Span> out;
    out.reserve(spans.size() + hits.size());
    qsizetype s = 0;
    qsizetype h = 0;
    qsizetype spansDelta = 0; // what the spans taken so far added to the text
    qsizetype hitsDelta = 0;  // and the hits
    const qsizetype hitDelta = replacement - length;
    while (s < spans.size() || h < hits.size()) {
        // A group starts with whichever begins first (in the text between the two
        // steps); whatever begins before the group ends joins it.
        const bool spanFirst =
            h >= hits.size() || (s < spans.size() && spans.at(s).resultFrom <= hits.at(h));
        const qsizetype start = spanFirst ? spans.at(s).resultFrom : hits.at(h);
        const qsizetype from = start - spansDelta;
        const qsizetype resultFrom = start + hitsDelta;
        qsizetype end = start;
        for (;;) {
            if (s < spans.size() &&
                (spans.at(s).resultFrom < end || spans.at(s).resultFrom == start)) {
                end = std::max(end, spans.at(s).resultTo);
                spansDelta += spans.at(s).delta();
                ++s;
            } else if (h < hits.size() && (hits.at(h) < end || hits.at(h) == start)) {
                end = std::max(end, hits.at(h) + length);
                hitsDelta += hitDelta;
                ++h;
            } else {
                break;
            }
        }
        out.append({from, end - spansDelta, resultFrom, end + hitsDelta});
    }
    return out;
}
} // namespace

TextRewrite BatchReplaceEngine::rewriteAll(const QString &text,
                                           const QList<BatchReplaceRule> &rules,
                                           const std::atomic<bool> *cancelled)
{
    TextRewrite rewrite;
    rewrite.result = text;
    for (const BatchReplaceRule &rule : rules) {
        if (rule.search.isEmpty())
            continue; // an empty text would be found at every position, forever
        RuleHits hits = replaceHits(rewrite.result, rule, cancelled);
        if (cancelled && cancelled->load())
            return {};
        if (hits.at.isEmpty())
            continue;
        rewrite.spans = composed(rewrite.spans, hits.at, rule.search.size(), rule.replace.size());
        rewrite.result = std::move(hits.result);
    }
    // Rules that give the text back as it was ("a" by "a") change nothing.
    if (!rewrite.isEmpty() && rewrite.result == text)
        return {{}, text};
    return rewrite;
}

std::optional<QString> BatchReplaceEngine::replacementFor(const QString &text,
                                                          const BatchReplaceMatch &match)
{
    if (match.search.isEmpty() || match.length <= 0 || match.location < 0 ||
        match.location + match.length > text.size())
        return std::nullopt;
    if (QStringView(text).mid(match.location, match.length) != match.search)
        return std::nullopt;
    return match.replace;
}
