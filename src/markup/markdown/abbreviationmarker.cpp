#include "markup/markdown/abbreviationmarker.h"

#include "markup/conversionbudget.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace {

using AbbreviationMarker::Abbreviation;

// Every occurrence of a set of patterns in one walk over a text, however many
// patterns there are: a trie of the patterns whose nodes know the longest proper
// suffix of their text that is a node too, and the nearest such suffix that ends a
// pattern.
class PatternSet
{
public:
    explicit PatternSet(const std::vector<QString> &patterns)
    {
        nodes_.emplace_back();
        lengths_.reserve(patterns.size());
        sameNode_.assign(patterns.size(), -1);
        std::vector<std::vector<std::pair<char16_t, int>>> children(1);
        for (int id = 0; id < int(patterns.size()); ++id) {
            const QString &pattern = patterns.at(id);
            lengths_.push_back(pattern.size());
            int node = 0;
            for (const QChar c : pattern) {
                int next = child(node, c.unicode());
                if (next < 0) {
                    next = int(nodes_.size());
                    nodes_.emplace_back();
                    children.emplace_back();
                    edges_.insert(edgeKey(node, c.unicode()), next);
                    children[node].emplace_back(c.unicode(), next);
                }
                node = next;
            }
            // Patterns ending at the same node (the same text twice) are chained.
            sameNode_[id] = nodes_[node].pattern;
            nodes_[node].pattern = id;
            if (!pattern.isEmpty())
                firstUnits_[pattern.at(0).unicode() / 64] |= quint64(1)
                                                             << (pattern.at(0).unicode() % 64);
        }
        // Breadth first: a node's suffix is shorter, so it is done before the node.
        std::vector<int> queue;
        for (const auto &[c, next] : children[0])
            queue.push_back(next);
        for (qsizetype at = 0; at < qsizetype(queue.size()); ++at) {
            const int node = queue[at];
            for (const auto &[c, next] : children[node]) {
                int suffix = nodes_[node].suffix;
                int target = child(suffix, c);
                while (target < 0 && suffix != 0) {
                    suffix = nodes_[suffix].suffix;
                    target = child(suffix, c);
                }
                nodes_[next].suffix = target < 0 ? 0 : target;
                const Node &s = nodes_[nodes_[next].suffix];
                nodes_[next].endingSuffix = s.pattern >= 0 ? nodes_[next].suffix : s.endingSuffix;
                queue.push_back(next);
            }
        }
    }

    qsizetype length(int id) const { return lengths_[id]; }

    // Calls found(id, start) for the occurrences in `text`, in the order of their
    // ends (and at one end the longest first), until it returns false.
    template <typename Found> void scan(QStringView text, Found &&found) const
    {
        int node = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if ((i & 0xfff) == 0xfff)
                ConversionBudget::progress(0x1000);
            const char16_t c = text[i].unicode();
            // Most characters of a note begin no pattern.
            if (node == 0 && !(firstUnits_[c / 64] >> (c % 64) & 1))
                continue;
            int next = child(node, c);
            while (next < 0 && node != 0) {
                node = nodes_[node].suffix;
                next = child(node, c);
            }
            node = next < 0 ? 0 : next;
            for (int n = nodes_[node].pattern >= 0 ? node : nodes_[node].endingSuffix; n > 0;
                 n = nodes_[n].endingSuffix) {
                for (int id = nodes_[n].pattern; id >= 0; id = sameNode_[id]) {
                    if (!found(id, i + 1 - lengths_[id]))
                        return;
                }
            }
        }
    }

private:
    struct Node
    {
        int suffix = 0;
        int endingSuffix = -1;
        int pattern = -1;
    };

    static quint64 edgeKey(int node, char16_t c) { return (quint64(node) << 16) | c; }

    int child(int node, char16_t c) const { return edges_.value(edgeKey(node, c), -1); }

    std::vector<Node> nodes_;
    QHash<quint64, int> edges_;
    std::array<quint64, 65536 / 64> firstUnits_{};
    std::vector<qsizetype> lengths_;
    std::vector<int> sameNode_;
};

// One marked use in a text: pattern 2k is the first use "[>abbreviation]" of the
// k-th abbreviation, 2k + 1 its plain use.
struct Claim
{
    qsizetype start;
    qsizetype end;
    int pattern;
};

// A text with the uses that the abbreviations from a given one on mark in it, and
// the size it has with them written out (saturated at a bound).
struct Layout
{
    QString text;
    std::vector<Claim> claims; // in text order
    qsizetype size = 0;
};

// The stretches of `text` between its tags: a "<" starts a tag that ends at the
// next ">", and once a "<" has no ">" after it, none of the later ones has.
std::vector<std::pair<qsizetype, qsizetype>> untaggedStretches(QStringView text)
{
    std::vector<std::pair<qsizetype, qsizetype>> stretches;
    qsizetype start = 0;
    for (qsizetype open = text.indexOf(u'<'); open >= 0; open = text.indexOf(u'<', start)) {
        const qsizetype close = text.indexOf(u'>', open);
        if (close < 0)
            break;
        if (open > start)
            stretches.emplace_back(start, open);
        start = close + 1;
    }
    if (start < text.size())
        stretches.emplace_back(start, text.size());
    return stretches;
}

class Marker
{
public:
    Marker(const QList<Abbreviation> &abbreviations, qsizetype maxSize)
        : bound_(maxSize + 1), patterns_(patternsOf(abbreviations))
    {
        const qsizetype count = abbreviations.size();
        opening_.reserve(count);
        for (const Abbreviation &a : abbreviations)
            opening_.append(QStringLiteral("<abbr title=\"") + a.title + QStringLiteral("\">"));
        titles_.resize(count);
        brackets_.resize(count);
        wrapped_.resize(count);
        // What the k-th abbreviation puts in is marked by it and the later ones only:
        // from the last to the first, each needs only what is done.
        for (qsizetype k = count - 1; k >= 0; --k) {
            const Abbreviation &a = abbreviations.at(k);
            wrapped_[k] = layout(a.abbreviation, 2 * k + 2);
            titles_[k] = layout(a.title + u' ', 2 * k + 1);
            brackets_[k] = layout(u'(' + a.abbreviation + u')', 2 * k + 1);
        }
    }

    QString marked(const QString &text, qsizetype maxSize)
    {
        const Layout note = layout(text, 0);
        QString out;
        out.reserve(std::min(note.size, maxSize));
        qsizetype at = 0;
        bool marking = true;
        for (const Claim &claim : note.claims) {
            out += QStringView(text).sliced(at, claim.start - at);
            at = claim.end;
            if (marking &&
                out.size() + claimSize(claim.pattern) + (text.size() - claim.end) <= maxSize) {
                write(claim.pattern, out);
            } else {
                // This use and every later one stay as written.
                marking = false;
                out += QStringView(text).sliced(claim.start, claim.end - claim.start);
            }
            ConversionBudget::progress(claim.end - claim.start);
        }
        out += QStringView(text).sliced(at);
        return out;
    }

private:
    static std::vector<QString> patternsOf(const QList<Abbreviation> &abbreviations)
    {
        std::vector<QString> patterns;
        patterns.reserve(2 * abbreviations.size());
        for (const Abbreviation &a : abbreviations) {
            patterns.push_back(QStringLiteral("[>") + a.abbreviation + u']');
            patterns.push_back(a.abbreviation);
        }
        return patterns;
    }

    qsizetype add(qsizetype a, qsizetype b) const { return std::min(a + b, bound_); }

    qsizetype claimSize(int pattern) const
    {
        const qsizetype k = pattern / 2;
        const qsizetype wrapping = opening_.at(k).size() + closing_.size();
        if (pattern % 2 == 1)
            return add(wrapping, wrapped_[k].size);
        return add(add(wrapping, titles_[k].size), brackets_[k].size);
    }

    // `text` as the patterns from `firstPattern` on mark it: pattern by pattern, each
    // use of one that no earlier one took, from left to right.
    Layout layout(const QString &text, int firstPattern) const
    {
        Layout result;
        result.text = text;
        struct Occurrence
        {
            int pattern;
            qsizetype start;
        };
        std::vector<Occurrence> occurrences;
        // Many patterns may end at one place (suffixes of one another): beyond a few
        // per character the later uses are left alone, as past the size bound.
        qsizetype room = 4 * text.size() + 64;
        for (const auto &[start, end] : untaggedStretches(text)) {
            if (room <= 0)
                break;
            patterns_.scan(QStringView(text).sliced(start, end - start),
                           [&, offset = start](int id, qsizetype at) {
                               if (id >= firstPattern)
                                   occurrences.push_back({id, offset + at});
                               return --room > 0;
                           });
        }
        // Pattern by pattern; within one, the uses are in text order already.
        std::stable_sort(
            occurrences.begin(), occurrences.end(),
            [](const Occurrence &a, const Occurrence &b) { return a.pattern < b.pattern; });
        struct Taken
        {
            qsizetype end;
            int pattern;
        };
        std::map<qsizetype, Taken> taken; // by start
        qsizetype patternEnd = 0;
        int current = -1;
        for (const Occurrence &o : occurrences) {
            const qsizetype end = o.start + patterns_.length(o.pattern);
            if (o.pattern != current) {
                current = o.pattern;
                patternEnd = 0;
            }
            if (o.start < patternEnd)
                continue;
            const auto after = taken.upper_bound(o.start);
            if (after != taken.end() && after->first < end)
                continue;
            if (after != taken.begin() && std::prev(after)->second.end > o.start)
                continue;
            taken.emplace_hint(after, o.start, Taken{end, o.pattern});
            patternEnd = end;
        }
        result.claims.reserve(taken.size());
        result.size = text.size();
        for (const auto &[start, t] : taken) {
            result.claims.push_back({start, t.end, t.pattern});
            result.size = add(result.size - (t.end - start), claimSize(t.pattern));
        }
        return result;
    }

    // The HTML of a use: its words, and what the later abbreviations mark in them,
    // written without recursion (titles may hold first uses of later abbreviations
    // to any depth).
    void write(int pattern, QString &out) const
    {
        struct Frame
        {
            const Layout *layout; // or
            const QString *literal;
            qsizetype claim;
            qsizetype at;
        };
        std::vector<Frame> stack;
        const auto push = [&](int use) {
            const qsizetype k = use / 2;
            stack.push_back({nullptr, &closing_, 0, 0});
            if (use % 2 == 1) {
                stack.push_back({&wrapped_[k], nullptr, 0, 0});
                stack.push_back({nullptr, &opening_.at(k), 0, 0});
            } else {
                stack.push_back({&brackets_[k], nullptr, 0, 0});
                stack.push_back({nullptr, &opening_.at(k), 0, 0});
                stack.push_back({&titles_[k], nullptr, 0, 0});
            }
        };
        push(pattern);
        while (!stack.empty()) {
            Frame &frame = stack.back();
            if (frame.literal) {
                out += *frame.literal;
                stack.pop_back();
                continue;
            }
            const Layout &l = *frame.layout;
            if (frame.claim == qsizetype(l.claims.size())) {
                out += QStringView(l.text).sliced(frame.at);
                stack.pop_back();
                continue;
            }
            const Claim &claim = l.claims[frame.claim++];
            out += QStringView(l.text).sliced(frame.at, claim.start - frame.at);
            frame.at = claim.end;
            ConversionBudget::progress(claim.end - claim.start + 1);
            push(claim.pattern);
        }
    }

    const qsizetype bound_;
    const PatternSet patterns_;
    const QString closing_ = QStringLiteral("</abbr>");
    QStringList opening_;
    std::vector<Layout> titles_;
    std::vector<Layout> brackets_;
    std::vector<Layout> wrapped_;
};

} // namespace

QString AbbreviationMarker::marked(const QString &text, const QList<Abbreviation> &abbreviations,
                                   qsizetype maxSize)
{
    if (abbreviations.isEmpty())
        return text;
    return Marker(abbreviations, maxSize).marked(text, maxSize);
}
