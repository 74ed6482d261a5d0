#include "editor/batchreplaceengine.h"

#include "platform/log.h"
#include "platform/regex.h"

#include <algorithm>

namespace {
const QString logCategory = QStringLiteral("lorewick.batchreplace");

void logInvalid(const BatchReplaceRule &rule, const Regex &regex)
{
    Log::write(logCategory, QStringLiteral("Batch replace: pattern \"%1\" ignored: %2")
                                .arg(rule.search, regex.errorString()));
}

// The replacement of one match; an empty match stays as it is.
QString expanded(const BatchReplaceRule &rule, const RegexMatch &match)
{
    return match.range().length == 0 ? QString() : Regex::expandTemplate(rule.replace, match);
}
} // namespace

QList<BatchReplaceMatch> BatchReplaceEngine::findMatches(const QString &text,
                                                         const QList<BatchReplaceRule> &rules)
{
    QList<BatchReplaceMatch> results;
    for (qsizetype i = 0; i < rules.size(); ++i) {
        const BatchReplaceRule &rule = rules.at(i);
        if (rule.search.isEmpty())
            continue; // QString::indexOf("") would find every position, forever
        auto add = [&](qsizetype location, qsizetype length) {
            results.append({rule.search, rule.replace, location, length, i, rule.isRegex});
            // One line per hit is too much for the general log of a long note.
            Log::write(logCategory + QStringLiteral(".debug"),
                       QStringLiteral("GEFUNDEN: %1").arg(rule.description()));
        };
        if (rule.isRegex) {
            const Regex regex(rule.search);
            if (!regex.isValid()) {
                logInvalid(rule, regex);
                continue;
            }
            for (const RegexMatch &match : regex.matches(text)) {
                if (match.range().length > 0)
                    add(match.range().location, match.range().length);
            }
            continue;
        }
        for (qsizetype at = text.indexOf(rule.search, 0, Qt::CaseSensitive); at >= 0;
             at = text.indexOf(rule.search, at + rule.search.size(), Qt::CaseSensitive))
            add(at, rule.search.size());
    }
    std::stable_sort(results.begin(), results.end(),
                     [](const BatchReplaceMatch &a, const BatchReplaceMatch &b) {
                         return a.location < b.location;
                     });
    return results;
}

QString BatchReplaceEngine::replaceAll(const QString &text, const QList<BatchReplaceRule> &rules)
{
    QString result = text;
    for (const BatchReplaceRule &rule : rules) {
        if (rule.search.isEmpty())
            continue; // QString::replace("", x) would put x between every two characters
        if (!rule.isRegex) {
            result = Regex::replaceLiteral(result, rule.search, rule.replace);
            continue;
        }
        const Regex regex(rule.search);
        if (!regex.isValid()) {
            logInvalid(rule, regex);
            continue;
        }
        result = regex.replaceAll(
            result, [&rule](const RegexMatch &match) { return expanded(rule, match); });
    }
    return result;
}

std::optional<QString> BatchReplaceEngine::replacementFor(const QString &text,
                                                          const BatchReplaceMatch &match)
{
    if (match.search.isEmpty() || match.length <= 0 || match.location < 0 ||
        match.location + match.length > text.size())
        return std::nullopt;
    if (!match.isRegex) {
        if (QStringView(text).mid(match.location, match.length) != match.search)
            return std::nullopt;
        return match.replace;
    }
    const Regex regex(match.search);
    const std::optional<RegexMatch> found = regex.firstMatch(text, match.location);
    if (!found || found->range().location != match.location ||
        found->range().length != match.length)
        return std::nullopt;
    return expanded(BatchReplaceRule{match.search, match.replace, true}, *found);
}
