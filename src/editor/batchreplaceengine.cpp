#include "editor/batchreplaceengine.h"

#include "platform/log.h"
#include "platform/regex.h"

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

QString BatchReplaceEngine::replaceAll(const QString &text, const QList<BatchReplaceRule> &rules)
{
    QString result = text;
    for (const BatchReplaceRule &rule : rules) {
        if (rule.search.isEmpty())
            continue; // QString::replace("", x) would put x between every two characters
        result = Regex::replaceLiteral(result, rule.search, rule.replace);
    }
    return result;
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
