#pragma once

// Holds the linear matcher to ICU on texts the converters really meet: for each
// pattern, random texts grown from the pattern's own pieces (what its parts match,
// whole matches and near-misses of it, the literals and classes it names), runs of
// blanks and tabs, every kind of line end, long lines and many lines, up to a few
// KiB. Every match and every group's span must be the same. Shared by the suite's
// short run (a fixed seed) and the long run of bench_regex_differential (a duration
// and a seed of one's choice).

#include "markup/conversiondriver.h"
#include "markup/linearregex.h"
#include "markup/textile/textileconverter.h"
#include "platform/log.h"
#include "platform/regex.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hostiletexts.h"

namespace RegexDifferential {

// ---- showing ---------------------------------------------------------------------------

inline std::string shown(const QString &text)
{
    std::string out;
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f && c != u'\\')
            out += char(c.unicode());
        else
            out += "\\u{" + QString::number(c.unicode(), 16).toStdString() + "}";
    }
    return out;
}

inline std::string described(const QList<RegexMatch> &matches)
{
    std::string out;
    for (const RegexMatch &match : matches) {
        out += "{";
        for (qsizetype g = 0; g <= match.groupCount(); ++g) {
            const TextRange r = match.range(g);
            out += "[" + std::to_string(r.location) + "," + std::to_string(r.length) + ")";
        }
        out += "}";
    }
    return out;
}

// ---- characters ------------------------------------------------------------------------

// The line ends ICU knows, CR LF among them.
inline const QStringList &lineEnds()
{
    static const QStringList ends = {u"\n"_qs,     u"\r\n"_qs,   u"\r"_qs,
                                     u"\u2028"_qs, u"\u2029"_qs, u"\u0085"_qs};
    return ends;
}

// The characters each piece of a pattern is tried against: ASCII, the line ends
// and the other vertical spaces, blanks of other scripts, letters, digits and marks
// outside ASCII, a character outside the Basic Multilingual Plane and a lone
// surrogate.
inline const QStringList &characterPool()
{
    static const QStringList pool = [] {
        QStringList p;
        for (char16_t c = 0x20; c < 0x7f; ++c)
            p.append(QString(QChar(c)));
        for (const char16_t c : {u'\t',     u'\n',     u'\r',     u'\v',     u'\f',     u'\u0085',
                                 u'\u2028', u'\u2029', u'\u00a0', u'\u2003', u'\u3000', u'\u00e4',
                                 u'\u00df', u'\u00c9', u'\u0416', u'\u4e2d', u'\u0663', u'\u00b2',
                                 u'\u0301', u'\u00a7', u'\u201c', u'\u2013'})
            p.append(QString(QChar(c)));
        p.append(u"\r\n"_qs);
        p.append(u"\U0001F600"_qs);
        p.append(QString(QChar(0xD83D)));
        return p;
    }();
    return pool;
}

// ---- the pattern as a grammar -------------------------------------------------------------

// A rough reading of a pattern for making texts: not a matcher, and where it reads a
// construct wrongly the texts are only less to the point, never wrong.
class Grammar
{
public:
    Grammar(const QString &pattern, RegexOptions options) : p_(pattern)
    {
        dotAll_ = options & RegexOption::DotMatchesLineSeparators;
        caseless_ = options & RegexOption::CaseInsensitive;
        while (p_.mid(i_).startsWith(u"(?m)") || p_.mid(i_).startsWith(u"(?s)") ||
               p_.mid(i_).startsWith(u"(?i)")) {
            if (p_.at(i_ + 2) == u's')
                dotAll_ = true;
            if (p_.at(i_ + 2) == u'i')
                caseless_ = true;
            i_ += 4;
        }
        root_ = alternation();
        collect(*root_);
    }

    // A text the pattern (or, with `part`, one of its groups) should mostly match.
    QString sample(QRandomGenerator &random, bool part = false) const
    {
        const Node *node = root_.get();
        if (part && !groups_.empty())
            node = groups_[std::size_t(random.bounded(int(groups_.size())))];
        QString out;
        emit(*node, random, out);
        return out;
    }

    // A character the pattern names somewhere (a literal, a member of a class), or
    // any character of the pool.
    QString piece(QRandomGenerator &random) const
    {
        if (!atoms_.empty() && random.bounded(4) != 0) {
            const Node *atom = atoms_[std::size_t(random.bounded(int(atoms_.size())))];
            if (!atom->members.isEmpty())
                return atom->members.at(random.bounded(int(atom->members.size())));
        }
        const QStringList &pool = characterPool();
        return pool.at(random.bounded(int(pool.size())));
    }

    // Literal runs of two or more characters the pattern names ("</", "note#").
    const QStringList &literals() const { return literals_; }

    // The characters the pattern repeats: those of the pieces under a quantifier
    // (all of a small class, a few of a large one).
    QStringList repeatedCharacters() const
    {
        QStringList out;
        for (const Node *atom : repeated_) {
            const qsizetype take = atom->members.size() <= 8 ? atom->members.size() : 3;
            for (qsizetype k = 0; k < take; ++k) {
                const QString c =
                    atom->members.at(k * std::max<qsizetype>(1, atom->members.size() / take));
                if (!out.contains(c))
                    out.append(c);
            }
        }
        return out;
    }

private:
    struct Node
    {
        enum Kind { Atom, Concat, Alternation, Repeat, Group, LineStart, LineEnd, Look, Nothing };
        Kind kind = Nothing;
        QStringList members; // Atom: the pool's characters it takes
        int min = 0;
        int max = -1;
        bool ahead = true;     // Look
        bool negative = false; // Look
        std::vector<std::unique_ptr<Node>> children;
    };

    bool atEnd() const { return i_ >= p_.size(); }
    QChar peek(qsizetype ahead = 0) const
    {
        return i_ + ahead < p_.size() ? p_.at(i_ + ahead) : QChar();
    }

    std::unique_ptr<Node> alternation()
    {
        auto node = std::make_unique<Node>();
        node->kind = Node::Alternation;
        node->children.push_back(concatenation());
        while (peek() == u'|') {
            ++i_;
            node->children.push_back(concatenation());
        }
        if (node->children.size() == 1)
            return std::move(node->children.front());
        return node;
    }

    std::unique_ptr<Node> concatenation()
    {
        auto node = std::make_unique<Node>();
        node->kind = Node::Concat;
        while (!atEnd() && peek() != u'|' && peek() != u')')
            node->children.push_back(quantified(atom()));
        return node;
    }

    std::unique_ptr<Node> quantified(std::unique_ptr<Node> item)
    {
        while (!atEnd()) {
            int min = 0;
            int max = -1;
            const QChar c = peek();
            if (c == u'*') {
                ++i_;
            } else if (c == u'+') {
                min = 1;
                ++i_;
            } else if (c == u'?') {
                max = 1;
                ++i_;
            } else if (c == u'{') {
                static const QRegularExpression counted(u"^\\{(\\d+)(,(\\d*))?\\}"_qs);
                const auto m = counted.match(QStringView(p_).mid(i_));
                if (!m.hasMatch())
                    return item;
                min = m.captured(1).toInt();
                max = m.capturedLength(2) == 0   ? min
                      : m.capturedLength(3) == 0 ? -1
                                                 : m.captured(3).toInt();
                i_ += m.capturedLength(0);
            } else {
                return item;
            }
            if (peek() == u'?' || peek() == u'+')
                ++i_;
            auto repeat = std::make_unique<Node>();
            repeat->kind = Node::Repeat;
            repeat->min = min;
            repeat->max = max;
            repeat->children.push_back(std::move(item));
            item = std::move(repeat);
        }
        return item;
    }

    std::unique_ptr<Node> atom()
    {
        const QChar c = peek();
        if (c == u'(') {
            ++i_;
            auto node = std::make_unique<Node>();
            node->kind = Node::Group;
            if (peek() == u'?') {
                const QChar kind = peek(1);
                if (kind == u'=' || kind == u'!') {
                    node->kind = Node::Look;
                    node->negative = kind == u'!';
                    i_ += 2;
                } else if (kind == u'<' && (peek(2) == u'=' || peek(2) == u'!')) {
                    node->kind = Node::Look;
                    node->ahead = false;
                    node->negative = peek(2) == u'!';
                    i_ += 3;
                } else {
                    // (?: (?> and named or flagged groups: read as plain groups.
                    while (!atEnd() && peek() != u':' && peek() != u'>' && peek() != u')')
                        ++i_;
                    if (!atEnd() && peek() != u')')
                        ++i_;
                }
            }
            node->children.push_back(alternation());
            if (peek() == u')')
                ++i_;
            if (node->kind == Node::Group)
                groups_.push_back(node.get());
            return node;
        }
        if (c == u'^' || c == u'$') {
            ++i_;
            auto node = std::make_unique<Node>();
            node->kind = c == u'^' ? Node::LineStart : Node::LineEnd;
            return node;
        }
        // The source of one character's worth of pattern.
        const qsizetype begin = i_;
        if (c == u'[') {
            int depth = 0;
            bool first = true;
            while (!atEnd()) {
                const QChar d = p_.at(i_);
                if (d == u'\\') {
                    i_ += 2;
                } else if (d == u'[') {
                    ++depth;
                    ++i_;
                    if (peek() == u'^')
                        ++i_;
                    first = true;
                    continue;
                } else if (d == u']' && !first) {
                    ++i_;
                    if (--depth == 0)
                        break;
                } else {
                    ++i_;
                }
                first = false;
            }
        } else if (c == u'\\') {
            const QChar e = peek(1);
            if (e == u'A' || e == u'z' || e == u'Z' || e == u'b' || e == u'B' || e == u'G') {
                i_ += 2;
                auto node = std::make_unique<Node>();
                node->kind = Node::Nothing;
                return node;
            }
            if ((e == u'p' || e == u'P' || e == u'x' || e == u'N') && peek(2) == u'{') {
                const qsizetype close = p_.indexOf(u'}', i_);
                i_ = close < 0 ? p_.size() : close + 1;
            } else if (e == u'x') {
                i_ = std::min(p_.size(), i_ + 4);
            } else if (e == u'u') {
                i_ = std::min(p_.size(), i_ + 6);
            } else {
                i_ = std::min(p_.size(), i_ + 2);
            }
        } else {
            ++i_;
            if (c.isHighSurrogate() && !atEnd() && peek().isLowSurrogate())
                ++i_;
        }
        auto node = std::make_unique<Node>();
        node->kind = Node::Atom;
        RegexOptions options;
        if (dotAll_)
            options |= RegexOption::DotMatchesLineSeparators;
        if (caseless_)
            options |= RegexOption::CaseInsensitive;
        const Regex single(p_.mid(begin, i_ - begin), options);
        if (single.isValid()) {
            for (const QString &candidate : characterPool()) {
                if (single.matchesEntirely(candidate))
                    node->members.append(candidate);
            }
        }
        return node;
    }

    void collect(const Node &node, bool underRepeat = false)
    {
        if (node.kind == Node::Atom) {
            atoms_.push_back(&node);
            if (underRepeat)
                repeated_.push_back(&node);
        }
        underRepeat = underRepeat || (node.kind == Node::Repeat && node.max != 1);
        if (node.kind == Node::Concat) {
            // Runs of single-character atoms make literals.
            QString run;
            for (const auto &child : node.children) {
                if (child->kind == Node::Atom && child->members.size() == 1) {
                    run += child->members.front();
                    continue;
                }
                if (run.size() > 1)
                    literals_.append(run);
                run.clear();
            }
            if (run.size() > 1)
                literals_.append(run);
        }
        for (const auto &child : node.children)
            collect(*child, underRepeat);
    }

    // How many times a repetition runs: mostly a few, sometimes many (long runs).
    static int count(QRandomGenerator &random, int min, int max)
    {
        int extra = 0;
        const int roll = random.bounded(20);
        if (roll < 12)
            extra = random.bounded(3);
        else if (roll < 18)
            extra = random.bounded(12);
        else
            extra = random.bounded(200);
        const int n = min + extra;
        return max >= 0 ? std::min(n, max) : n;
    }

    void emit(const Node &node, QRandomGenerator &random, QString &out) const
    {
        if (out.size() > 8192)
            return;
        switch (node.kind) {
        case Node::Atom:
            if (!node.members.isEmpty())
                out += node.members.at(random.bounded(int(node.members.size())));
            break;
        case Node::Concat:
            for (const auto &child : node.children)
                emit(*child, random, out);
            break;
        case Node::Alternation:
            emit(*node.children[std::size_t(random.bounded(int(node.children.size())))], random,
                 out);
            break;
        case Node::Repeat: {
            const int n = count(random, node.min, node.max);
            for (int k = 0; k < n; ++k)
                emit(*node.children.front(), random, out);
            break;
        }
        case Node::Group:
            emit(*node.children.front(), random, out);
            break;
        case Node::Look:
            // What a look-behind wants stands before; what a look-ahead wants is
            // often what comes next.
            if (!node.negative && random.bounded(2) == 0)
                emit(*node.children.front(), random, out);
            break;
        case Node::LineStart:
        case Node::LineEnd:
            if (random.bounded(2) == 0)
                out += lineEnds().at(random.bounded(int(lineEnds().size())));
            break;
        case Node::Nothing:
            break;
        }
    }

    const QString &p_;
    qsizetype i_ = 0;
    bool dotAll_ = false;
    bool caseless_ = false;
    std::unique_ptr<Node> root_;
    std::vector<const Node *> atoms_;
    std::vector<const Node *> repeated_;
    std::vector<const Node *> groups_;
    QStringList literals_;
};

// ---- texts -------------------------------------------------------------------------------

// One random text for the pattern, of up to `maxLength` code units (a few KiB).
inline QString randomText(const Grammar &grammar, QRandomGenerator &random, qsizetype maxLength)
{
    // Short texts are the most telling; long lines and many lines come too.
    const int shape = random.bounded(10);
    qsizetype target = 0;
    if (shape < 4)
        target = random.bounded(0, 48);
    else if (shape < 8)
        target = random.bounded(48, 600);
    else
        target = random.bounded(600, int(std::max<qsizetype>(601, maxLength)));
    const QString &end = lineEnds().at(random.bounded(int(lineEnds().size())));
    const bool manyLines = random.bounded(3) == 0;
    QString text;
    int guard = 0;
    while (text.size() < target && ++guard < 4000) {
        const int roll = random.bounded(100);
        if (roll < 30) {
            text += grammar.sample(random);
        } else if (roll < 42) {
            text += grammar.sample(random, true);
        } else if (roll < 52) {
            // A near-miss: a match with one character dropped, doubled or changed.
            QString s = grammar.sample(random);
            if (!s.isEmpty()) {
                const int at = random.bounded(int(s.size()));
                switch (random.bounded(3)) {
                case 0:
                    s.remove(at, 1);
                    break;
                case 1:
                    s.insert(at, s.at(at));
                    break;
                default:
                    s.replace(at, 1, grammar.piece(random));
                    break;
                }
            }
            text += s;
        } else if (roll < 64) {
            text += grammar.piece(random);
        } else if (roll < 70 && !grammar.literals().isEmpty()) {
            text += grammar.literals().at(random.bounded(int(grammar.literals().size())));
        } else if (roll < 77) {
            // A run of blanks and tabs.
            const int n = random.bounded(1, random.bounded(6) == 0 ? 40 : 5);
            for (int k = 0; k < n; ++k)
                text += random.bounded(3) == 0 ? u'\t' : u' ';
        } else if (roll < 87) {
            text += manyLines ? end : lineEnds().at(random.bounded(int(lineEnds().size())));
            if (random.bounded(4) == 0)
                text += manyLines ? end : lineEnds().at(random.bounded(int(lineEnds().size())));
        } else if (roll < 93) {
            static const QStringList words = {u"a"_qs,  u"note"_qs, u"Word"_qs,        u"ABC"_qs,
                                              u"x1"_qs, u"12"_qs,   u"\u00e4\u00df"_qs};
            text += words.at(random.bounded(int(words.size())));
        } else if (roll < 96) {
            // A long run of one of the pattern's characters.
            const QString c = grammar.piece(random);
            text += c.repeated(random.bounded(20, 300));
        } else {
            text += u' ';
        }
    }
    if (manyLines && random.bounded(2) == 0) {
        // Every line feed made another line end, so patterns that name "\n" meet
        // the others where they expect it.
        const QString other = lineEnds().at(random.bounded(int(lineEnds().size())));
        text.replace(u"\n"_qs, other);
    }
    return text.left(maxLength);
}

// ---- comparing ----------------------------------------------------------------------------

struct Outcome
{
    bool same = true;
    bool referenceGaveUp = false; // ICU ran out of time or stack: not compared
    std::string icu;
    std::string linear;
};

inline Outcome compare(const QString &pattern, RegexOptions options, const QString &text)
{
    Outcome outcome;
    const quint64 failuresBefore = Regex::failedMatchesOnThisThread();
    // A text of a few KiB on which ICU needs more than this is not compared: waiting
    // for the program's own limit would cost seconds a text.
    const int limit = Regex::timeLimit();
    Regex::setTimeLimit(2000);
    outcome.icu = described(Regex(pattern, options).matches(text));
    Regex::setTimeLimit(limit);
    if (Regex::failedMatchesOnThisThread() != failuresBefore) {
        outcome.referenceGaveUp = true;
        return outcome;
    }
    outcome.linear = described(LinearRegex(pattern, options).matches(text));
    outcome.same = outcome.icu == outcome.linear;
    return outcome;
}

// The shortest text found, by dropping pieces, on which the two still differ.
inline QString shrunk(const QString &pattern, RegexOptions options, QString text)
{
    for (qsizetype chunk = std::max<qsizetype>(1, text.size() / 2); chunk >= 1; chunk /= 2) {
        bool dropped = true;
        while (dropped) {
            dropped = false;
            for (qsizetype at = 0; at + chunk <= text.size(); at += chunk) {
                QString shorter = text;
                shorter.remove(at, chunk);
                const Outcome o = compare(pattern, options, shorter);
                if (!o.same && !o.referenceGaveUp) {
                    text = shorter;
                    dropped = true;
                    break;
                }
            }
        }
        if (chunk == 1)
            break;
    }
    return text;
}

// ---- the converters' patterns ---------------------------------------------------------------

// Notes that reach every pass of every converter: the hostile families (openers,
// marks and block starts of all the languages, mixed), the help pages, and a note
// with the constructs of each language.
inline QStringList coveringNotes()
{
    QStringList notes;
    for (const HostileTexts::Family &family : HostileTexts::families())
        notes.append(family.make(400));
    QString pieces;
    for (const QString &piece : HostileTexts::pieces())
        pieces += piece + u" x\n\n"_qs;
    notes.append(pieces);
    // Constructs the pieces do not make (the titled links of Markdown).
    notes.append(u"A [link](http://a.b/c \"Title\") and ![image](a.png \"Title\").\n\n"_qs);
    const QDir help(QStringLiteral(LOREWICK_SOURCE_RESOURCES "/helpbook/en"));
    for (const QString &name : help.entryList({u"*.htm"_qs}, QDir::Files, QDir::Name)) {
        QFile file(help.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            notes.append(QString::fromUtf8(file.readAll()));
    }
    return notes;
}

// Every pattern the converters give the matchers (the linear one and ICU), after
// converting the covering notes in every language.
inline QList<MarkupRegex::PatternUse> converterPatterns()
{
    static const bool converted = [] {
        const LogCapture quiet; // the converters' notes on odd input
        const QStringList languages = ConversionDriver::markupLanguageIdentifiers();
        for (const QString &note : coveringNotes()) {
            for (const QString &language : languages)
                ConversionDriver::builtinConversion(note, language);
        }
        // Textile finds these by scans of their own, held to the patterns by its tests:
        // the patterns stay held to ICU.
        QList<std::pair<QString, RegexOptions>> scanned = {
            {TextileConverter::noteReferencePattern(), RegexOption::None},
            {TextileConverter::classedNoteReferencePattern(), RegexOption::None},
            {TextileConverter::tablePattern(), RegexOption::DotMatchesLineSeparators}};
        for (const RegexRule &row :
             TextileConverter::regexTextileWithjavaScriptStart(u"#"_qs, QString()))
            scanned.append({row.pattern, RegexOption::None});
        for (const auto &[pattern, options] : scanned)
            MarkupRegex::matches(QString(), pattern, options);
        return true;
    }();
    Q_UNUSED(converted);
    return MarkupRegex::patternsUsed();
}

// The converters' patterns the linear matcher takes.
inline QList<std::pair<QString, RegexOptions>> linearPatterns()
{
    QList<std::pair<QString, RegexOptions>> patterns;
    for (const MarkupRegex::PatternUse &use : converterPatterns()) {
        if (use.linear)
            patterns.append({use.pattern, use.options});
    }
    // In a fixed order, whatever ran before: a seed gives the same run.
    std::sort(patterns.begin(), patterns.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first < b.first : a.second.toInt() < b.second.toInt();
    });
    return patterns;
}

// ---- a run --------------------------------------------------------------------------------

struct Difference
{
    QString pattern;
    RegexOptions options;
    QString text;
    std::string icu;
    std::string linear;
};

struct Tally
{
    quint64 texts = 0;
    quint64 referenceGaveUp = 0;
    quint64 characters = 0;
    quint64 textsWithMatches = 0; // texts on which the pattern matched at all
    QStringList neverMatched;     // patterns that matched none of their texts
    QList<Difference> differences;
};

// `textsPerPattern` random texts for each pattern (from `seed`); stops early when
// `keepGoing` says so. Differences are kept shrunk, at most a few per pattern.
inline Tally run(const QList<std::pair<QString, RegexOptions>> &patterns, quint32 seed,
                 int textsPerPattern, qsizetype maxLength,
                 const std::function<bool()> &keepGoing = {})
{
    Tally tally;
    QRandomGenerator random(seed);
    for (const auto &[pattern, options] : patterns) {
        const Grammar grammar(pattern, options);
        int found = 0;
        bool matched = false;
        for (int k = 0; k < textsPerPattern; ++k) {
            if (keepGoing && !keepGoing())
                return tally;
            const QString text = randomText(grammar, random, maxLength);
            const Outcome outcome = compare(pattern, options, text);
            ++tally.texts;
            tally.characters += quint64(text.size());
            if (!outcome.icu.empty()) {
                ++tally.textsWithMatches;
                matched = true;
            }
            if (outcome.referenceGaveUp) {
                ++tally.referenceGaveUp;
                continue;
            }
            if (outcome.same || ++found > 2)
                continue;
            const QString small = shrunk(pattern, options, text);
            const Outcome again = compare(pattern, options, small);
            tally.differences.append({pattern, options, small, again.icu, again.linear});
        }
        if (!matched)
            tally.neverMatched.append(pattern);
    }
    return tally;
}

} // namespace RegexDifferential
