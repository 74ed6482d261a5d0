/*
 * Replaces the first still-free occurrence of each search text with its token, in the order of the
 * replacement list. When any search text is empty or could meet a token, the pairs are applied one
 * by one with RegexConverter::replaceFirstOccurrenceOfString on the changing text. Otherwise
 * occurrences finds every place of every search text in one Rabin-Karp pass per distinct length.
 * replace then gives each pair the first place that does not overlap an earlier pick, and
 * RegexConverter::replaceRanges writes all tokens at once. Hash arithmetic wraps modulo 2^64
 * through unsigned overflow, which the rolling update relies on.
 */
#include "markup/zephyl/firstoccurrencereplacer.h"

#include "markup/conversionbudget.h"
#include "markup/regexconverter.h"

#include <QSet>

#include <iterator>
#include <map>

namespace {

constexpr quint64 hashBase = 1000003;

// base raised to the exponent, wrapping modulo 2^64; power(hashBase, 0) is 1.
quint64 power(quint64 base, qsizetype exponent)
{
    quint64 result = 1;
    for (qsizetype i = 0; i < exponent; ++i)
        result *= base;
    return result;
}

// Polynomial hash of the UTF-16 units, first unit weighted highest; for "ab" it is 97 * 1000003 +
// 98.
quint64 hashOf(QStringView text)
{
    quint64 hash = 0;
    for (const QChar c : text)
        hash = hash * hashBase + c.unicode();
    return hash;
}

} // namespace

QHash<QString, std::vector<qsizetype>>
FirstOccurrenceReplacer::occurrences(const QString &text, const QStringList &strings)
{
    QHash<QString, std::vector<qsizetype>> found;
    // Rabin-Karp, one rolling pass per distinct length.
    QHash<qsizetype, QList<QString>> byLength;
    for (const QString &string : strings) {
        // Empty and repeated search texts are skipped; every other text gets an entry, even if it
        // is never found.
        if (string.isEmpty() || found.contains(string))
            continue;
        found.insert(string, {});
        byLength[string.size()].append(string);
    }
    const qsizetype n = text.size();
    for (auto group = byLength.cbegin(); group != byLength.cend(); ++group) {
        const qsizetype length = group.key();
        if (length > n)
            continue;
        QHash<quint64, QList<const QString *>> byHash;
        // A 65536-entry filter on the low 16 bits of the hash lets most windows skip the hash
        // lookup.
        std::vector<bool> filter(1 << 16, false);
        for (const QString &string : group.value()) {
            const quint64 hash = hashOf(string);
            byHash[hash].append(&string);
            filter[hash & 0xffff] = true;
        }
        // top is the weight of the window's first unit, needed to take that unit out when the
        // window moves.
        const quint64 top = power(hashBase, length - 1);
        quint64 hash = hashOf(QStringView(text).left(length));
        ConversionBudget::Meter meter;
        for (qsizetype start = 0;; ++start) {
            meter.add();
            if (filter[hash & 0xffff]) {
                const auto candidates = byHash.constFind(hash);
                if (candidates != byHash.cend()) {
                    const QStringView window = QStringView(text).mid(start, length);
                    for (const QString *candidate : candidates.value()) {
                        // Equal hashes are confirmed by comparing the text, so a collision never
                        // records a false place; places are recorded in rising order.
                        if (window == *candidate)
                            found[*candidate].push_back(start);
                    }
                }
            }
            // Stops after the last window, which starts at n - length; with n 5 and length 2 the
            // windows start at 0 to 3.
            if (start + length >= n)
                break;
            // Rolling update: subtract the leaving unit times top, multiply by the base, then add
            // the entering unit. Moving from "ab" to "bc" gives (h - 97 * top) * hashBase + 99.
            hash = (hash - text.at(start).unicode() * top) * hashBase +
                   text.at(start + length).unicode();
        }
    }
    return found;
}

bool FirstOccurrenceReplacer::mayMeetToken(const QString &search, QStringView tokenWord)
{
    // Across a token's edge an occurrence would hold its "%"; inside, it would be
    // made of the token word's characters and digits only.
    if (search.contains(u'%'))
        return true;
    // Returns false as soon as one character is neither a digit nor in tokenWord. For example,
    // "x1" against the token word "TOKEN" gives false.
    for (const QChar c : search) {
        if (!c.isDigit() && !tokenWord.contains(c))
            return false;
    }
    return true;
}

void FirstOccurrenceReplacer::replace(QString &text, const Replacements &replacements,
                                      QStringView tokenWord)
{
    replace(text, replacements,
            [tokenWord](const QString &search) { return mayMeetToken(search, tokenWord); });
}

void FirstOccurrenceReplacer::replace(
    QString &text, const Replacements &replacements,
    const std::function<bool(const QString &search)> &mayMeetAReplacement)
{
    if (replacements.isEmpty())
        return;
    bool oneByOne = false;
    QStringList searches;
    for (const auto &[search, token] : replacements) {
        // One search text that is empty or may meet a token sends every pair down the one-by-one
        // path, because positions in the original text no longer hold once a token could be
        // matched.
        if (search.isEmpty() || mayMeetAReplacement(search)) {
            oneByOne = true;
            break;
        }
        searches.append(search);
    }
    if (oneByOne) {
        for (const auto &[search, token] : replacements)
            RegexConverter::replaceFirstOccurrenceOfString(text, search, token);
        return;
    }

    // No replacement can hold or touch a search text, so the occurrences each pair can
    // still find are those of the original text that no earlier pair has taken:
    // work in the original positions and write every token in one pass at the end.
    const QHash<QString, std::vector<qsizetype>> found = occurrences(text, searches);
    // next[search] is the first place of that text not yet passed over, so a repeated search text
    // continues after the place its earlier pair took.
    QHash<QString, size_t> next;
    std::map<qsizetype, qsizetype> taken; // start -> end
    // taken maps each picked start to its end. A place overlaps when the next picked range starts
    // before its end, or the previous one ends after its start; with 2->5 taken, 4..6 overlaps and
    // 5..7 does not.
    const auto overlapsTaken = [&taken](qsizetype start, qsizetype end) {
        auto after = taken.upper_bound(start);
        if (after != taken.end() && after->first < end)
            return true;
        if (after != taken.begin() && std::prev(after)->second > start)
            return true;
        return false;
    };
    QList<RangeReplacement> writes;
    for (const auto &[search, token] : replacements) {
        const std::vector<qsizetype> &places = *found.constFind(search);
        size_t &index = next[search];
        // Places skipped for overlap are never looked at again for this search text.
        while (index < places.size() && overlapsTaken(places[index], places[index] + search.size()))
            ++index;
        if (index == places.size())
            continue;
        const qsizetype start = places[index++];
        taken.emplace(start, start + search.size());
        writes.append({TextRange{start, search.size()}, token});
    }
    // All ranges refer to the original text and none of them overlap.
    text = RegexConverter::replaceRanges(text, std::move(writes));
}
