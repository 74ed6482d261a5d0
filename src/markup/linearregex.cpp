#include "markup/linearregex.h"

#include "markup/conversionbudget.h"
#include "markup/textsearch.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <unicode/uchar.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

// ---- characters ------------------------------------------------------------------------

bool isLineTerminator(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The code point at `pos` and how many code units it takes (a lone surrogate is a
// character of its own, as ICU reads it).
inline char32_t codePointAt(const char16_t *text, qsizetype n, qsizetype pos, int *units)
{
    const char16_t c = text[pos];
    if (QChar::isHighSurrogate(c) && pos + 1 < n && QChar::isLowSurrogate(text[pos + 1])) {
        *units = 2;
        return QChar::surrogateToUcs4(c, text[pos + 1]);
    }
    *units = 1;
    return c;
}

// A set of characters: ranges and named properties, possibly negated.
struct CharSet
{
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;
    bool space = false;         // \s: the White_Space property
    bool notSpace = false;      // \S
    bool digit = false;         // \d: decimal numbers
    bool vertical = false;      // \v
    bool letter = false;        // \p{L}
    bool number = false;        // \p{N}
    bool mark = false;          // \p{M}
    bool anyButLineEnd = false; // "." without dot-all
    bool any = false;           // "." with dot-all

    bool contains(char32_t c) const
    {
        bool in = any || (anyButLineEnd && !isLineTerminator(c));
        for (std::size_t i = 0; !in && i < ranges.size(); ++i)
            in = c >= ranges[i].first && c <= ranges[i].second;
        if (!in && (space || notSpace)) {
            const bool white = u_isUWhiteSpace(UChar32(c));
            in = (space && white) || (notSpace && !white);
        }
        if (!in && digit)
            in = u_charType(UChar32(c)) == U_DECIMAL_DIGIT_NUMBER;
        if (!in && vertical)
            in = isLineTerminator(c);
        if (!in && (letter || number || mark)) {
            const uint32_t mask = U_GET_GC_MASK(UChar32(c));
            in = (letter && (mask & U_GC_L_MASK)) || (number && (mask & U_GC_N_MASK)) ||
                 (mark && (mask & U_GC_M_MASK));
        }
        return in != negated;
    }

    // The one character the set holds, or 0.
    char32_t single() const
    {
        if (negated || space || notSpace || digit || vertical || letter || number || mark ||
            anyButLineEnd || any || ranges.size() != 1 || ranges[0].first != ranges[0].second)
            return 0;
        return ranges[0].first;
    }
};

// ---- syntax tree ------------------------------------------------------------------------

struct Node
{
    enum Kind {
        Empty,
        Set,
        Concat,
        Alternation,
        Group,
        Repeat,
        LineStart,   // ^ with (?m)
        TextStart,   // ^ without it, \A
        LineEnd,     // $ with (?m)
        TextEnd,     // $ without it
        AbsoluteEnd, // \z
        LookBehind,  // (?<=...) (?<!...): a fixed sequence of sets
        LookAhead,   // (?=...) (?!...): a fixed sequence of sets
    };
    Kind kind = Empty;
    int set = -1;     // Set
    int capture = -1; // Group: capture number, or -1
    int min = 0;      // Repeat
    int max = -1;     // Repeat: -1 is no limit
    enum Mode { Greedy, Lazy, Possessive } mode = Greedy;
    bool negated = false;  // look-arounds
    std::vector<int> sets; // look-arounds
    // Look-ahead: a possessive run of this set before `sets` (-1: none), of at least
    // `runMin` characters.
    int runSet = -1;
    int runMin = 0;
    bool atomic = false; // Group: (?>...)
    std::vector<std::unique_ptr<Node>> children;
};

// ---- program -----------------------------------------------------------------------------

enum class Op : quint8 {
    Char,  // one character of `set`
    Run,   // possessive: as many characters of `set` as there are, `x` to `y`
    Split, // try `x` first, then `y`
    Jump,  // to `x`
    Save,  // capture slot `x` = position
    LineStart,
    TextStart,
    LineEnd,
    TextEnd,
    AbsoluteEnd,
    LookBehind,
    LookAhead,
    Match,
};

struct Instruction
{
    Instruction(Op op, int x = 0, int y = 0, int set = -1) : op(op), x(x), y(y), set(set) {}

    Op op;
    int x = 0;
    int y = 0;
    int set = -1;
    int split = -1; // Split: its number among the splits (the visited table's row)
    bool negated = false;
    std::vector<int> sets; // look-arounds
    int runSet = -1;       // look-ahead: a possessive run before `sets`
    int runMin = 0;
    // A lazy loop over one set whose way out must take this one character first
    // ("(.*?)\\]"): while the text holds neither that character nor one outside the
    // set, going on is the only way, so the loop strides there at once.
    char16_t lazyStop = 0;
    int lazySet = -1;
    // A greedy loop over one set ("\\S*", "[`]{2,}"): the Split, the character and the
    // jump back. Its ways out are kept as one span of positions, not one entry each.
    int loopSet = -1;
};

} // namespace

struct LinearRegex::Program
{
    std::vector<CharSet> sets;
    std::vector<Instruction> code;
    int splits = 0;
    int groups = 0;
    // A character every match starts with, when the pattern has one (0 if not).
    char16_t firstUnit = 0;
    // A character every match has right after its first character (0 if not).
    char16_t secondUnit = 0;
    // The literal text every match starts with, when it is longer than firstUnit:
    // a start is tried only where the whole of it stands.
    std::vector<char16_t> prefix;
    // A character every match holds (0 if none is known): after its last
    // occurrence no match can start.
    char16_t requiredUnit = 0;
    // Two characters every match holds side by side ("\n=" of a heading underline);
    // both 0 if none is known. Rarer than one character, so a rule whose pair the
    // text lacks is over after one search.
    char16_t requiredPair[2] = {0, 0};
    bool startsAtLineStart = false;
    // Every match starts at the start of the text ("^" without (?m), "\\A").
    bool startsAtTextStart = false;
    // The sets one of which every match's first character is in; empty when a match
    // may be empty or the pattern's start is not read that far.
    std::vector<int> firstSets;
    // For each way a match may take its first character: the set of that character
    // and the sets one of which its second character is in (`anySecond` when that
    // is not known). Empty when the first step is not read that far.
    struct FirstStep
    {
        int set = -1;
        std::vector<int> secondSets;
        bool anySecond = false;
    };
    std::vector<FirstStep> firstSteps;
    // The code units the first sets hold, when they are a few plain characters: the
    // search goes from one of them to the next with a vectorised scan instead of
    // judging every character of the text (a pattern that starts with "\n" or "<"
    // in one of several ways would otherwise look at each one).
    std::vector<char16_t> startUnits;
    // Whether a match may start with each Latin-1 character, from the first sets
    // (filled when there are first sets): a search over a long note need not build
    // a table of every code unit when its text is mostly Latin-1.
    std::vector<bool> latin1Starts;
};

namespace {

// ---- parser ------------------------------------------------------------------------------

class Parser
{
public:
    Parser(const QString &pattern, RegexOptions options, LinearRegex::Program &program)
        : p_(pattern), program_(program)
    {
        dotAll_ = options & RegexOption::DotMatchesLineSeparators;
        multiline_ = options & RegexOption::AnchorsMatchLines;
        caseless_ = options & RegexOption::CaseInsensitive;
        const RegexOptions known = RegexOptions(RegexOption::DotMatchesLineSeparators) |
                                   RegexOption::AnchorsMatchLines | RegexOption::CaseInsensitive;
        if (options & ~known)
            failed_ = true;
    }

    std::unique_ptr<Node> parse()
    {
        // Inline flags at the very start only.
        while (p_.mid(i_).startsWith(u"(?m)") || p_.mid(i_).startsWith(u"(?s)") ||
               p_.mid(i_).startsWith(u"(?i)")) {
            if (p_.at(i_ + 2) == u'm')
                multiline_ = true;
            else if (p_.at(i_ + 2) == u's')
                dotAll_ = true;
            else
                caseless_ = true;
            i_ += 4;
        }
        auto node = alternation();
        if (i_ != p_.size())
            failed_ = true;
        if (!failed_ && caseless_ && !caseDoesNotMatter())
            failed_ = true;
        if (!failed_ && !atomicGroupsAtTheEnd(*node, true))
            failed_ = true;
        return failed_ ? nullptr : std::move(node);
    }

    int groups() const { return groups_; }

private:
    bool atEnd() const { return i_ >= p_.size(); }
    QChar peek(qsizetype ahead = 0) const
    {
        return i_ + ahead < p_.size() ? p_.at(i_ + ahead) : QChar();
    }

    // Case-insensitive matching is read only where it changes nothing: no set of the
    // pattern holds a character that case mapping touches (the list patterns of
    // Markdown ask for it over "[*+-]" and digits).
    bool caseDoesNotMatter() const
    {
        for (const CharSet &set : program_.sets) {
            if (set.letter || set.number || set.mark)
                return false;
            for (const auto &[low, high] : set.ranges) {
                if (high - low > 0x3000)
                    return false;
                for (char32_t c = low; c <= high; ++c) {
                    if (u_hasBinaryProperty(UChar32(c), UCHAR_CASE_SENSITIVE))
                        return false;
                }
            }
        }
        return true;
    }

    // An atomic group gives what a plain one gives when nothing after it can fail:
    // once its body has matched, the match is complete (or another optional round of
    // an enclosing repetition is tried, and without it the match is complete too), so
    // no alternative inside it is ever tried after its first success. Only such
    // groups are read ("((?>^[ ]*>[ ]?.+\n(.+\n)*\n*)+)" for block quotes).
    static bool atomicGroupsAtTheEnd(const Node &node, bool atEnd)
    {
        if (node.atomic && !atEnd)
            return false;
        switch (node.kind) {
        case Node::Concat:
            for (std::size_t i = 0; i < node.children.size(); ++i) {
                if (!atomicGroupsAtTheEnd(*node.children[i],
                                          atEnd && i + 1 == node.children.size()))
                    return false;
            }
            return true;
        case Node::Repeat:
            return atomicGroupsAtTheEnd(*node.children.front(), atEnd && node.min <= 1);
        default:
            for (const auto &child : node.children) {
                if (!atomicGroupsAtTheEnd(*child, atEnd))
                    return false;
            }
            return true;
        }
    }

    int addSet(CharSet set)
    {
        program_.sets.push_back(std::move(set));
        return int(program_.sets.size() - 1);
    }

    std::unique_ptr<Node> setNode(CharSet set)
    {
        auto node = std::make_unique<Node>();
        node->kind = Node::Set;
        node->set = addSet(std::move(set));
        return node;
    }

    static CharSet literal(char32_t c)
    {
        CharSet set;
        set.ranges.push_back({c, c});
        return set;
    }

    std::unique_ptr<Node> alternation()
    {
        std::vector<std::unique_ptr<Node>> branches;
        branches.push_back(concatenation());
        while (!failed_ && peek() == u'|') {
            ++i_;
            branches.push_back(concatenation());
        }
        if (branches.size() == 1)
            return std::move(branches.front());
        auto node = std::make_unique<Node>();
        node->kind = Node::Alternation;
        node->children = std::move(branches);
        return node;
    }

    std::unique_ptr<Node> concatenation()
    {
        auto node = std::make_unique<Node>();
        node->kind = Node::Concat;
        while (!failed_ && !atEnd() && peek() != u'|' && peek() != u')') {
            auto item = atom();
            if (!item)
                break;
            item = quantified(std::move(item));
            node->children.push_back(std::move(item));
        }
        return node;
    }

    // Reads "{n}", "{n,}" or "{n,m}" at the current position.
    bool counted(int *min, int *max)
    {
        qsizetype j = i_ + 1;
        auto number = [&](int *value) {
            const qsizetype begin = j;
            qint64 v = 0;
            while (j < p_.size() && p_.at(j).isDigit() && p_.at(j).unicode() < 128) {
                v = v * 10 + (p_.at(j).unicode() - '0');
                if (v > 1000)
                    return false;
                ++j;
            }
            *value = int(v);
            return j > begin;
        };
        if (!number(min))
            return false;
        *max = *min;
        if (j < p_.size() && p_.at(j) == u',') {
            ++j;
            if (j < p_.size() && p_.at(j) == u'}')
                *max = -1;
            else if (!number(max))
                return false;
        }
        if (j >= p_.size() || p_.at(j) != u'}')
            return false;
        i_ = j + 1;
        return true;
    }

    std::unique_ptr<Node> quantified(std::unique_ptr<Node> item)
    {
        while (!failed_ && !atEnd()) {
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
                if (!counted(&min, &max)) {
                    failed_ = true;
                    return item;
                }
            } else {
                return item;
            }
            if (max >= 0 && max < min) {
                failed_ = true;
                return item;
            }
            auto repeat = std::make_unique<Node>();
            repeat->kind = Node::Repeat;
            repeat->min = min;
            repeat->max = max;
            if (peek() == u'?') {
                repeat->mode = Node::Lazy;
                ++i_;
            } else if (peek() == u'+') {
                repeat->mode = Node::Possessive;
                ++i_;
            }
            const bool zeroWidth = item->kind != Node::Set && item->kind != Node::Group &&
                                   item->kind != Node::Concat && item->kind != Node::Alternation;
            if (zeroWidth) {
                failed_ = true;
                return item;
            }
            repeat->children.push_back(std::move(item));
            item = std::move(repeat);
        }
        return item;
    }

    // A fixed sequence of sets for a look-around: literals, escapes and classes.
    bool fixedSequence(std::vector<int> *sets)
    {
        while (!atEnd() && peek() != u')') {
            CharSet set;
            if (!singleCharacter(&set))
                return false;
            sets->push_back(addSet(std::move(set)));
        }
        if (atEnd())
            return false;
        ++i_; // ")"
        return !sets->empty();
    }

    // One literal, escape, class or "." that stands for a single character.
    bool singleCharacter(CharSet *set)
    {
        const QChar c = peek();
        if (c == u'[') {
            ++i_;
            return characterClass(set);
        }
        if (c == u'.') {
            ++i_;
            if (dotAll_)
                set->any = true;
            else
                set->anyButLineEnd = true;
            return true;
        }
        if (c == u'\\') {
            ++i_;
            return escape(set, false);
        }
        if (c == u'(' || c == u')' || c == u'*' || c == u'+' || c == u'?' || c == u'{' ||
            c == u'|' || c == u'^' || c == u'$' || c == u'}' || c == u']')
            return false;
        ++i_;
        char32_t cp = c.unicode();
        if (c.isHighSurrogate() && !atEnd() && peek().isLowSurrogate())
            cp = QChar::surrogateToUcs4(c, p_.at(i_++));
        *set = literal(cp);
        return true;
    }

    // After a backslash. `inClass`: inside brackets.
    bool escape(CharSet *set, bool inClass)
    {
        if (atEnd())
            return false;
        const QChar c = p_.at(i_++);
        const char16_t u = c.unicode();
        switch (u) {
        case 'n':
            *set = literal(0x0A);
            return true;
        case 't':
            *set = literal(0x09);
            return true;
        case 'r':
            *set = literal(0x0D);
            return true;
        case 'f':
            *set = literal(0x0C);
            return true;
        case 'e':
            *set = literal(0x1B);
            return true;
        case 's':
            set->space = true;
            return true;
        case 'S':
            set->notSpace = true;
            return true;
        case 'd':
            set->digit = true;
            return true;
        case 'v':
            set->vertical = true;
            return true;
        case 'x': {
            qsizetype j = i_;
            QString digits;
            if (j < p_.size() && p_.at(j) == u'{') {
                const qsizetype close = p_.indexOf(u'}', j);
                if (close < 0)
                    return false;
                digits = p_.mid(j + 1, close - j - 1);
                i_ = close + 1;
            } else {
                digits = p_.mid(j, 2);
                if (digits.size() != 2)
                    return false;
                i_ = j + 2;
            }
            bool ok = false;
            const uint value = digits.toUInt(&ok, 16);
            if (!ok || value > 0x10FFFF)
                return false;
            *set = literal(value);
            return true;
        }
        case 'p': {
            const QString name = p_.mid(i_, 3);
            if (name == u"{L}")
                set->letter = true;
            else if (name == u"{N}")
                set->number = true;
            else if (name == u"{M}")
                set->mark = true;
            else
                return false;
            i_ += 3;
            return true;
        }
        default:
            break;
        }
        // A backslash before any other character that is not a letter or a digit
        // makes it literal.
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
            return false;
        Q_UNUSED(inClass);
        *set = literal(u);
        return true;
    }

    bool characterClass(CharSet *set)
    {
        if (peek() == u'^') {
            set->negated = true;
            ++i_;
        }
        bool first = true;
        // The last single character read, which a "-" may turn into a range start.
        char32_t previous = 0;
        bool hasPrevious = false;
        while (!atEnd()) {
            const QChar c = peek();
            if (c == u']' && !first) {
                ++i_;
                return true;
            }
            first = false;
            if (c == u'[' || (c == u'&' && peek(1) == u'&'))
                return false; // nested classes and set operations are ICU's
            if (c == u'-' && hasPrevious && peek(1) != u']' && !peek(1).isNull()) {
                ++i_;
                CharSet upper;
                if (peek() == u'\\') {
                    ++i_;
                    if (!escape(&upper, true))
                        return false;
                } else {
                    upper = literal(p_.at(i_++).unicode());
                }
                const char32_t high = upper.single();
                if (!high || high < previous)
                    return false;
                set->ranges.back().second = high;
                hasPrevious = false;
                continue;
            }
            CharSet item;
            if (c == u'\\') {
                ++i_;
                if (!escape(&item, true))
                    return false;
            } else {
                ++i_;
                char32_t cp = c.unicode();
                if (c.isHighSurrogate() && !atEnd() && peek().isLowSurrogate())
                    cp = QChar::surrogateToUcs4(c, p_.at(i_++));
                item = literal(cp);
            }
            if (const char32_t single = item.single()) {
                set->ranges.push_back({single, single});
                previous = single;
                hasPrevious = true;
            } else {
                // A named set inside the class: merge its flags.
                if (item.negated)
                    return false;
                set->space = set->space || item.space;
                set->notSpace = set->notSpace || item.notSpace;
                set->digit = set->digit || item.digit;
                set->vertical = set->vertical || item.vertical;
                set->letter = set->letter || item.letter;
                set->number = set->number || item.number;
                set->mark = set->mark || item.mark;
                hasPrevious = false;
            }
        }
        return false;
    }

    std::unique_ptr<Node> atom()
    {
        const QChar c = peek();
        if (c == u'(') {
            ++i_;
            auto group = std::make_unique<Node>();
            group->kind = Node::Group;
            if (peek() == u'?') {
                const QChar kind = peek(1);
                if (kind == u':') {
                    i_ += 2;
                } else if (kind == u'>') {
                    group->atomic = true;
                    i_ += 2;
                } else if (kind == u'=' || kind == u'!') {
                    i_ += 2;
                    auto look = std::make_unique<Node>();
                    look->kind = Node::LookAhead;
                    look->negated = kind == u'!';
                    // A possessive run of one set may come first ("(?=.*+\n-)"):
                    // it never gives characters back, so the look stays one check.
                    const qsizetype before = i_;
                    CharSet run;
                    if (!atEnd() && peek() != u')' && singleCharacter(&run) &&
                        (peek() == u'*' || peek() == u'+') && peek(1) == u'+') {
                        look->runMin = peek() == u'+' ? 1 : 0;
                        i_ += 2;
                        look->runSet = addSet(std::move(run));
                    } else {
                        i_ = before;
                    }
                    const bool read = look->runSet >= 0 && peek() == u')'
                                          ? (++i_, true)
                                          : fixedSequence(&look->sets);
                    if (!read)
                        failed_ = true;
                    return look;
                } else if (kind == u'<' && (peek(2) == u'=' || peek(2) == u'!')) {
                    auto look = std::make_unique<Node>();
                    look->kind = Node::LookBehind;
                    look->negated = peek(2) == u'!';
                    i_ += 3;
                    if (!fixedSequence(&look->sets))
                        failed_ = true;
                    // Look-behind compares code units; a set that may hold a
                    // character outside the Basic Multilingual Plane would need more.
                    for (const int s : look->sets) {
                        const CharSet &set = program_.sets[s];
                        if (set.negated || set.notSpace || set.letter || set.number || set.mark ||
                            set.any || set.anyButLineEnd)
                            failed_ = true;
                        for (const auto &range : set.ranges)
                            failed_ = failed_ || range.second > 0xFFFF;
                    }
                    return look;
                } else {
                    failed_ = true;
                    return nullptr;
                }
            } else {
                group->capture = ++groups_;
            }
            group->children.push_back(alternation());
            if (peek() != u')') {
                failed_ = true;
                return nullptr;
            }
            ++i_;
            return group;
        }
        if (c == u'^') {
            ++i_;
            auto node = std::make_unique<Node>();
            node->kind = multiline_ ? Node::LineStart : Node::TextStart;
            return node;
        }
        if (c == u'$') {
            ++i_;
            auto node = std::make_unique<Node>();
            node->kind = multiline_ ? Node::LineEnd : Node::TextEnd;
            return node;
        }
        if (c == u'\\' && (peek(1) == u'A' || peek(1) == u'z')) {
            auto node = std::make_unique<Node>();
            node->kind = peek(1) == u'A' ? Node::TextStart : Node::AbsoluteEnd;
            i_ += 2;
            return node;
        }
        CharSet set;
        if (!singleCharacter(&set)) {
            failed_ = true;
            return nullptr;
        }
        return setNode(std::move(set));
    }

    const QString &p_;
    LinearRegex::Program &program_;
    qsizetype i_ = 0;
    int groups_ = 0;
    bool dotAll_ = false;
    bool multiline_ = false;
    bool caseless_ = false;
    bool failed_ = false;
};

// ---- compiler ------------------------------------------------------------------------------

class Compiler
{
public:
    explicit Compiler(LinearRegex::Program &program) : program_(program) {}

    bool compile(const Node &root)
    {
        emit(root, {Follow::Match});
        add({Op::Match});
        return ok_;
    }

private:
    int add(Instruction instruction)
    {
        if (instruction.op == Op::Split)
            instruction.split = program_.splits++;
        program_.code.push_back(std::move(instruction));
        return int(program_.code.size() - 1);
    }
    int here() const { return int(program_.code.size()); }
    Instruction &at(int index) { return program_.code[index]; }

    // What a node is followed by, as far as a repetition before it needs to know:
    // the set the next character taken must lie in, an end-of-line or end-of-text
    // test, or the end of the pattern.
    struct Follow
    {
        enum Kind { Unknown, Set, LineEnd, TextEnd, AbsoluteEnd, Match };
        Follow(Kind kind = Unknown, int set = -1) : kind(kind), set(set) {}
        Kind kind;
        int set;
    };

    // What every path through the node meets first, when that is one thing.
    static Follow firstOf(const Node &node)
    {
        switch (node.kind) {
        case Node::Set:
            return {Follow::Set, node.set};
        case Node::Group:
            return firstOf(*node.children.front());
        case Node::Concat:
            for (const auto &child : node.children) {
                if (child->kind != Node::Empty)
                    return firstOf(*child);
            }
            return {};
        case Node::Repeat:
            return node.min >= 1 ? firstOf(*node.children.front()) : Follow();
        case Node::LineEnd:
            return {Follow::LineEnd};
        case Node::TextEnd:
            return {Follow::TextEnd};
        case Node::AbsoluteEnd:
            return {Follow::AbsoluteEnd};
        default:
            return {};
        }
    }

    // The characters of a set that is a short list of ranges, or nothing.
    static bool members(const CharSet &set, std::vector<char32_t> *out)
    {
        if (set.negated || set.space || set.notSpace || set.digit || set.vertical || set.letter ||
            set.number || set.mark || set.anyButLineEnd || set.any)
            return false;
        std::size_t count = 0;
        for (const auto &[low, high] : set.ranges) {
            count += std::size_t(high - low) + 1;
            if (count > 4096)
                return false;
        }
        for (const auto &[low, high] : set.ranges) {
            for (char32_t c = low; c <= high; ++c)
                out->push_back(c);
        }
        return true;
    }

    bool disjoint(int a, int b) const
    {
        const CharSet &first = program_.sets[std::size_t(a)];
        const CharSet &second = program_.sets[std::size_t(b)];
        std::vector<char32_t> listed;
        if (members(first, &listed)) {
            return std::none_of(listed.begin(), listed.end(),
                                [&second](char32_t c) { return second.contains(c); });
        }
        if (members(second, &listed)) {
            return std::none_of(listed.begin(), listed.end(),
                                [&first](char32_t c) { return first.contains(c); });
        }
        return false;
    }

    // Whether a repetition of one set, followed by `follow`, can match only by
    // taking all the characters of the set it may take: then giving characters back
    // (greedy) or taking them one by one (lazy) finds nothing that the possessive
    // run does not, and the run costs no backtracking state per character.
    //   "X*c", c not in X: before any character of X the "c" fails.
    //   "X*$", X without line ends: before a character of X there is no line end.
    //   "X*\z": only the end of the text will do.
    //   "X*" greedy at the end of the pattern: the longest run matches at once.
    bool runSuffices(const Node &repeat, const Follow &follow) const
    {
        const int set = repeat.children.front()->set;
        switch (follow.kind) {
        case Follow::Set:
            return disjoint(set, follow.set);
        case Follow::LineEnd:
        case Follow::TextEnd: {
            const CharSet &charSet = program_.sets[std::size_t(set)];
            for (const char32_t end : {0x0A, 0x0B, 0x0C, 0x0D, 0x85, 0x2028, 0x2029}) {
                if (charSet.contains(end))
                    return false;
            }
            return true;
        }
        case Follow::AbsoluteEnd:
            return true;
        case Follow::Match:
            return repeat.mode == Node::Greedy;
        case Follow::Unknown:
            break;
        }
        return false;
    }

    void emit(const Node &node, Follow follow = Follow())
    {
        if (program_.code.size() > 4000) {
            ok_ = false;
            return;
        }
        switch (node.kind) {
        case Node::Empty:
            break;
        case Node::Set:
            add({Op::Char, 0, 0, node.set});
            break;
        case Node::Concat:
            for (std::size_t i = 0; i < node.children.size(); ++i) {
                Follow next = follow;
                for (std::size_t j = i + 1; j < node.children.size(); ++j) {
                    if (node.children[j]->kind != Node::Empty) {
                        next = firstOf(*node.children[j]);
                        break;
                    }
                }
                emit(*node.children[i], next);
            }
            break;
        case Node::Alternation: {
            std::vector<int> jumps;
            for (std::size_t i = 0; i < node.children.size(); ++i) {
                if (i + 1 < node.children.size()) {
                    const int split = add({Op::Split});
                    at(split).x = here();
                    emit(*node.children[i], follow);
                    jumps.push_back(add({Op::Jump}));
                    at(split).y = here();
                } else {
                    emit(*node.children[i], follow);
                }
            }
            for (const int jump : jumps)
                at(jump).x = here();
            break;
        }
        case Node::Group:
            if (node.capture >= 0)
                add({Op::Save, 2 * node.capture});
            emit(*node.children.front(), follow);
            if (node.capture >= 0)
                add({Op::Save, 2 * node.capture + 1});
            break;
        case Node::Repeat:
            repeat(node, follow);
            break;
        case Node::LineStart:
            add({Op::LineStart});
            break;
        case Node::TextStart:
            add({Op::TextStart});
            break;
        case Node::LineEnd:
            add({Op::LineEnd});
            break;
        case Node::TextEnd:
            add({Op::TextEnd});
            break;
        case Node::AbsoluteEnd:
            add({Op::AbsoluteEnd});
            break;
        case Node::LookBehind:
        case Node::LookAhead: {
            Instruction look{node.kind == Node::LookBehind ? Op::LookBehind : Op::LookAhead};
            look.negated = node.negated;
            look.sets = node.sets;
            look.runSet = node.runSet;
            look.runMin = node.runMin;
            add(std::move(look));
            break;
        }
        }
    }

    void repeat(const Node &node, const Follow &follow)
    {
        const Node &body = *node.children.front();
        if (node.mode == Node::Possessive) {
            // Only over one character: "[^\]]*+" and the like.
            if (body.kind != Node::Set) {
                ok_ = false;
                return;
            }
            add({Op::Run, node.min, node.max, body.set});
            return;
        }
        if (node.min > 16 || (node.max > 16)) {
            ok_ = false;
            return;
        }
        if (body.kind == Node::Set && runSuffices(node, follow)) {
            add({Op::Run, node.min, node.max, body.set});
            return;
        }
        for (int i = 0; i < node.min; ++i)
            emit(body);
        const bool lazy = node.mode == Node::Lazy;
        if (node.max < 0) {
            const int loop = add({Op::Split});
            if (lazy && body.kind == Node::Set && follow.kind == Follow::Set) {
                const char32_t stop = program_.sets[std::size_t(follow.set)].single();
                if (stop && stop <= 0xFFFF && !QChar::isSurrogate(stop)) {
                    at(loop).lazyStop = char16_t(stop);
                    at(loop).lazySet = body.set;
                }
            }
            const int bodyStart = here();
            emit(body);
            add({Op::Jump, loop});
            const int exit = here();
            at(loop).x = lazy ? exit : bodyStart;
            at(loop).y = lazy ? bodyStart : exit;
            if (!lazy && body.kind == Node::Set)
                at(loop).loopSet = body.set;
            return;
        }
        std::vector<int> splits;
        for (int i = node.min; i < node.max; ++i) {
            const int split = add({Op::Split});
            splits.push_back(split);
            const int bodyStart = here();
            emit(body);
            at(split).x = bodyStart; // patched below for lazy ones
        }
        const int exit = here();
        for (const int split : splits) {
            const int bodyStart = at(split).x;
            at(split).x = lazy ? exit : bodyStart;
            at(split).y = lazy ? bodyStart : exit;
        }
    }

    LinearRegex::Program &program_;
    bool ok_ = true;
};

// The literal characters that follow the first one at `first` on every path: no
// jump leads into them, and only capture marks and look-arounds (which take no
// character: "<(?<!=\"<)http" still starts with "<http") stand between them.
void findPrefix(LinearRegex::Program &program, std::size_t first)
{
    std::vector<bool> target(program.code.size() + 1, false);
    for (const Instruction &instruction : program.code) {
        if (instruction.op == Op::Split || instruction.op == Op::Jump) {
            for (const int to : {instruction.x, instruction.op == Op::Split ? instruction.y : -1}) {
                if (to >= 0 && std::size_t(to) < target.size())
                    target[std::size_t(to)] = true;
            }
        }
    }
    std::vector<char16_t> prefix = {program.firstUnit};
    for (std::size_t next = first + 1; next < program.code.size() && !target[next]; ++next) {
        const Instruction &instruction = program.code[next];
        if (instruction.op == Op::Save || instruction.op == Op::LookBehind ||
            instruction.op == Op::LookAhead)
            continue;
        if (instruction.op != Op::Char)
            break;
        const char32_t single = program.sets[std::size_t(instruction.set)].single();
        if (!single || single > 0xFFFF || QChar::isSurrogate(single))
            break;
        prefix.push_back(char16_t(single));
    }
    if (prefix.size() >= 2)
        program.prefix = std::move(prefix);
}

// What every match starts with, for a quick skip over the text.
void findStart(LinearRegex::Program &program)
{
    for (const Instruction &instruction : program.code) {
        if (instruction.op == Op::Save || instruction.op == Op::LookBehind)
            continue;
        if (instruction.op == Op::LineStart) {
            program.startsAtLineStart = true;
            continue;
        }
        if (instruction.op == Op::Run && instruction.x >= 1) {
            // A run of one character that must take at least one ("[ ]{1,}" before a
            // character it cannot continue into).
            const char32_t single = program.sets[instruction.set].single();
            if (single && single <= 0xFFFF && !QChar::isSurrogate(single))
                program.firstUnit = char16_t(single);
        } else if (instruction.op == Op::Char) {
            const char32_t single = program.sets[instruction.set].single();
            if (single && single <= 0xFFFF && !QChar::isSurrogate(single)) {
                program.firstUnit = char16_t(single);
                findPrefix(program, std::size_t(&instruction - program.code.data()));
            } else if (!program.startsAtLineStart) {
                // A class, then (after group marks) a literal: the literal is looked
                // for instead of trying every character the class takes.
                std::size_t next = std::size_t(&instruction - program.code.data()) + 1;
                while (next < program.code.size() && program.code[next].op == Op::Save)
                    ++next;
                if (next < program.code.size() && program.code[next].op == Op::Char) {
                    const char32_t second = program.sets[program.code[next].set].single();
                    if (second && second <= 0xFFFF && !QChar::isSurrogate(second))
                        program.secondUnit = char16_t(second);
                }
            }
        }
        break;
    }
}

// Whether every path from the start meets a "^" (or "\\A") before it takes a
// character, in every branch of an alternation too: then only line starts (or the
// start of the text) need to be tried.
void findAnchors(LinearRegex::Program &program)
{
    bool onlyText = true;
    std::vector<bool> seen(program.code.size(), false);
    std::vector<int> pending = {0};
    while (!pending.empty()) {
        const int pc = pending.back();
        pending.pop_back();
        if (pc < 0 || std::size_t(pc) >= program.code.size())
            return;
        if (seen[std::size_t(pc)])
            continue;
        seen[std::size_t(pc)] = true;
        const Instruction &instruction = program.code[std::size_t(pc)];
        switch (instruction.op) {
        case Op::Split:
            pending.push_back(instruction.x);
            pending.push_back(instruction.y);
            break;
        case Op::Jump:
            pending.push_back(instruction.x);
            break;
        case Op::Save:
            pending.push_back(pc + 1);
            break;
        case Op::LineStart:
            onlyText = false;
            break;
        case Op::TextStart:
            break;
        default:
            return; // a path that may take a character first
        }
    }
    program.startsAtLineStart = true;
    program.startsAtTextStart = onlyText;
}

// The sets a match's first character must lie in: every path from the start to the
// first character it takes. Assertions are passed over (a wider set only means more
// starts are tried); a path that may match without taking a character leaves none.
void findFirstSets(LinearRegex::Program &program)
{
    std::vector<int> sets;
    std::vector<bool> seen(program.code.size(), false);
    std::vector<int> pending = {0};
    while (!pending.empty()) {
        const int pc = pending.back();
        pending.pop_back();
        if (pc < 0 || std::size_t(pc) >= program.code.size())
            return;
        if (seen[std::size_t(pc)])
            continue;
        seen[std::size_t(pc)] = true;
        const Instruction &instruction = program.code[std::size_t(pc)];
        switch (instruction.op) {
        case Op::Char:
            sets.push_back(instruction.set);
            break;
        case Op::Run:
            sets.push_back(instruction.set);
            if (instruction.x < 1)
                pending.push_back(pc + 1);
            break;
        case Op::Split:
            pending.push_back(instruction.x);
            pending.push_back(instruction.y);
            break;
        case Op::Jump:
            pending.push_back(instruction.x);
            break;
        case Op::Save:
        case Op::LineStart:
        case Op::TextStart:
        case Op::LookBehind:
        case Op::LookAhead:
            pending.push_back(pc + 1);
            break;
        default:
            return; // the end of a line or text, or the match itself
        }
    }
    program.firstSets = std::move(sets);
}

// The few code units a match may start with (see Program::startUnits), and the
// Latin-1 characters it may start with.
void findStartUnits(LinearRegex::Program &program)
{
    if (!program.firstSets.empty()) {
        program.latin1Starts.assign(256, false);
        for (char32_t c = 0; c < 256; ++c) {
            for (const int index : program.firstSets) {
                if (program.sets[std::size_t(index)].contains(c)) {
                    program.latin1Starts[c] = true;
                    break;
                }
            }
        }
    }
    constexpr std::size_t most = 4;
    std::vector<char16_t> units;
    for (const int index : program.firstSets) {
        const CharSet &set = program.sets[std::size_t(index)];
        if (set.negated || set.space || set.notSpace || set.digit || set.vertical || set.letter ||
            set.number || set.mark || set.anyButLineEnd || set.any)
            return;
        for (const auto &[low, high] : set.ranges) {
            if (high - low >= most || high > 0xFFFF)
                return;
            for (char32_t c = low; c <= high; ++c) {
                if (QChar::isSurrogate(c))
                    return;
                if (std::find(units.begin(), units.end(), char16_t(c)) == units.end())
                    units.push_back(char16_t(c));
            }
        }
        if (units.size() > most)
            return;
    }
    program.startUnits = std::move(units);
}

// The first steps of a match (see Program::firstSteps): every one-character step
// reached from the start through splits, jumps and capture marks, and what the
// next step from each may take. Anything else on the way leaves them unknown.
void findFirstSteps(LinearRegex::Program &program)
{
    const auto reach = [&program](int from, std::vector<int> *chars) {
        std::vector<bool> seen(program.code.size(), false);
        std::vector<int> pending = {from};
        while (!pending.empty()) {
            const int pc = pending.back();
            pending.pop_back();
            if (pc < 0 || std::size_t(pc) >= program.code.size())
                return false;
            if (seen[std::size_t(pc)])
                continue;
            seen[std::size_t(pc)] = true;
            const Instruction &instruction = program.code[std::size_t(pc)];
            switch (instruction.op) {
            case Op::Char:
                chars->push_back(pc);
                break;
            case Op::Split:
                pending.push_back(instruction.x);
                pending.push_back(instruction.y);
                break;
            case Op::Jump:
                pending.push_back(instruction.x);
                break;
            case Op::Save:
                pending.push_back(pc + 1);
                break;
            default:
                return false;
            }
        }
        return true;
    };
    std::vector<int> first;
    if (!reach(0, &first) || first.empty())
        return;
    std::vector<LinearRegex::Program::FirstStep> steps;
    for (const int pc : first) {
        LinearRegex::Program::FirstStep step;
        step.set = program.code[std::size_t(pc)].set;
        // A dot-all "." may take a CR LF pair as its first character.
        if (program.sets[std::size_t(step.set)].any)
            return;
        std::vector<int> second;
        if (reach(pc + 1, &second)) {
            for (const int next : second)
                step.secondSets.push_back(program.code[std::size_t(next)].set);
        } else {
            step.anySecond = true;
        }
        steps.push_back(std::move(step));
    }
    program.firstSteps = std::move(steps);
}

// A literal character on every path through the pattern: one that no jump before it
// leads past.
void findRequiredUnit(LinearRegex::Program &program)
{
    int furthest = 0; // the furthest target of the jumps so far
    for (std::size_t i = 0; i < program.code.size(); ++i) {
        const Instruction &instruction = program.code[i];
        if (instruction.op == Op::Char && furthest <= int(i)) {
            const char32_t single = program.sets[std::size_t(instruction.set)].single();
            if (single && single <= 0xFFFF && !QChar::isSurrogate(single)) {
                program.requiredUnit = char16_t(single);
                return;
            }
        }
        if (instruction.op == Op::Split)
            furthest = std::max({furthest, instruction.x, instruction.y});
        else if (instruction.op == Op::Jump)
            furthest = std::max(furthest, instruction.x);
    }
}

// Two literal characters on every path, the second straight after the first (capture
// marks between them take no character): the first one that no jump before it leads
// past, and the second one that no jump leads to or into the marks before it.
void findRequiredPair(LinearRegex::Program &program)
{
    const std::size_t size = program.code.size();
    std::vector<bool> target(size + 1, false);
    for (const Instruction &instruction : program.code) {
        if (instruction.op == Op::Split || instruction.op == Op::Jump) {
            for (const int to : {instruction.x, instruction.op == Op::Split ? instruction.y : -1}) {
                if (to >= 0 && std::size_t(to) < target.size())
                    target[std::size_t(to)] = true;
            }
        }
    }
    const auto unit = [&program](const Instruction &instruction) -> char16_t {
        if (instruction.op != Op::Char)
            return 0;
        const char32_t single = program.sets[std::size_t(instruction.set)].single();
        return single && single <= 0xFFFF && !QChar::isSurrogate(single) ? char16_t(single) : 0;
    };
    int furthest = 0;
    for (std::size_t i = 0; i + 1 < size; ++i) {
        const Instruction &instruction = program.code[i];
        if (furthest <= int(i) && unit(instruction)) {
            std::size_t next = i + 1;
            while (next < size && program.code[next].op == Op::Save && !target[next])
                ++next;
            if (next < size && !target[next] && unit(program.code[next])) {
                program.requiredPair[0] = unit(instruction);
                program.requiredPair[1] = unit(program.code[next]);
                return;
            }
        }
        if (instruction.op == Op::Split)
            furthest = std::max({furthest, instruction.x, instruction.y});
        else if (instruction.op == Op::Jump)
            furthest = std::max(furthest, instruction.x);
    }
}

// ---- matcher -------------------------------------------------------------------------------

// The states (split, position) already tried, in pages made on first use.
class VisitedStates
{
public:
    VisitedStates(int splits, qsizetype positions) : splits_(splits)
    {
        const quint64 bits = quint64(splits) * quint64(positions + 1);
        pages_.resize(std::size_t((bits >> pageBits) + 1));
        // A short text (one line of a note) needs a fraction of a page: clearing a
        // whole one would cost more than the search.
        if (bits < pageSize)
            pageWords_ = std::size_t((bits + 63) / 64);
    }

    // Marks the state; false when it was marked already.
    bool visit(int split, qsizetype pos)
    {
        const quint64 bit = quint64(pos) * quint64(splits_) + quint64(split);
        auto &page = pages_[std::size_t(bit >> pageBits)];
        if (!page)
            page = std::make_unique<quint64[]>(pageWords_);
        const quint64 index = bit & (pageSize - 1);
        quint64 &word = page[index >> 6];
        const quint64 mask = quint64(1) << (index & 63);
        if (word & mask)
            return false;
        word |= mask;
        return true;
    }

    void forget(qsizetype pos)
    {
        for (int split = 0; split < splits_; ++split) {
            const quint64 bit = quint64(pos) * quint64(splits_) + quint64(split);
            auto &page = pages_[std::size_t(bit >> pageBits)];
            if (page) {
                const quint64 index = bit & (pageSize - 1);
                page[index >> 6] &= ~(quint64(1) << (index & 63));
            }
        }
    }

private:
    static constexpr int pageBits = 18;
    static constexpr quint64 pageSize = quint64(1) << pageBits;
    static constexpr std::size_t pageWords = pageSize / 64;
    int splits_;
    std::size_t pageWords_ = pageWords;
    std::vector<std::unique_ptr<quint64[]>> pages_;
};

class Matcher
{
public:
    Matcher(const LinearRegex::Program &program, const QString &text)
        : program_(program), text_(reinterpret_cast<const char16_t *>(text.utf16())),
          n_(text.size()), visited_(program.splits, text.size()),
          captures_(std::size_t(2 * (program.groups + 1)), -1), runs_(program.code.size())
    {
    }

    // The leftmost match at or after `from`; its ranges in `ranges`.
    bool find(qsizetype from, QList<TextRange> *ranges)
    {
        qsizetype start = from;
        if (program_.startsAtTextStart && start > 0)
            return false;
        while (start <= n_) {
            reportProgress(start);
            if (program_.requiredUnit && requiredAt_ < start) {
                requiredAt_ = unitFrom(program_.requiredUnit, start);
                if (requiredAt_ < 0) {
                    requiredAt_ = n_ + 1;
                    return false;
                }
            }
            if (requiredAt_ > n_)
                return false;
            if (program_.requiredPair[0]) {
                if (lastPair_ == unknown)
                    lastPair_ = findLastPair();
                if (lastPair_ == following) {
                    if (pairAt_ < start)
                        pairAt_ = nextPair(start);
                    if (pairAt_ < 0)
                        return false;
                } else if (start > lastPair_) {
                    return false;
                }
            }
            if (program_.firstUnit) {
                qsizetype next = unitFrom(program_.firstUnit, start);
                while (next >= 0 && !prefixAt(next)) {
                    reportProgress(next);
                    next = unitFrom(program_.firstUnit, next + 1);
                }
                if (next < 0)
                    return false;
                start = next;
            } else if (program_.secondUnit) {
                // The first character is one code unit before the literal, or two
                // when it is a surrogate pair.
                qsizetype next = start;
                while (true) {
                    reportProgress(next);
                    const qsizetype literal = unitFrom(program_.secondUnit, next + 1);
                    if (literal < 0)
                        return false;
                    qsizetype first = literal - 1;
                    if (first > 0 && QChar::isLowSurrogate(text_[first]) &&
                        QChar::isHighSurrogate(text_[first - 1]))
                        --first;
                    if (first >= start) {
                        start = first;
                        break;
                    }
                    next = literal;
                }
            } else if (program_.startsAtLineStart && start > 0) {
                // "^" holds at a line start only: after a line end, not at the end.
                qsizetype next = start;
                while (next < n_ && !isLineTerminator(text_[next - 1]))
                    ++next;
                // ICU's search does not start between a CR and its LF.
                if (next < n_ && text_[next - 1] == 0x0D && text_[next] == 0x0A)
                    ++next;
                if (next >= n_)
                    return false;
                start = next;
            }
            if (start < n_ && (!mayStartWith(text_[start]) || !mayStartAt(start))) {
                // On to the next character a match may begin with, in a tight loop.
                ++start;
                if (!program_.startUnits.empty()) {
                    start = nextStartUnit(start);
                    continue;
                }
                while (start < n_ && !mayStartWith(text_[start]))
                    ++start;
                continue;
            }
            if (runAt(start)) {
                ranges->resize(program_.groups + 1);
                for (int g = 0; g <= program_.groups; ++g) {
                    const qsizetype begin = captures_[std::size_t(2 * g)];
                    const qsizetype end = captures_[std::size_t(2 * g + 1)];
                    (*ranges)[g] =
                        begin < 0 || end < 0 ? TextRange{} : TextRange{begin, end - begin};
                }
                // States on the path of this match were not failures; the next
                // search starts at its end, the only place it could meet them.
                visited_.forget((*ranges)[0].end());
                return true;
            }
            if (start >= n_ || program_.startsAtTextStart)
                break;
            int units = 1;
            codePointAt(text_, n_, start, &units);
            start += units;
        }
        return false;
    }

private:
    // The first `unit` at or after `from`, or -1. The next few places are looked at
    // first: where the unit stands densely (a line of links), the library's search,
    // fast over long stretches, costs more to set up than the few steps it takes.
    qsizetype unitFrom(char16_t unit, qsizetype from) const
    {
        const qsizetype near = std::min(n_, from + 16);
        for (qsizetype i = std::max<qsizetype>(from, 0); i < near; ++i) {
            if (text_[i] == unit)
                return i;
        }
        return near >= n_ ? -1 : QStringView(text_, n_).indexOf(QChar(unit), near);
    }

    // The stretch the searches went over since the last report, reported once it is
    // long enough to matter.
    void reportProgress(qsizetype at)
    {
        if (at < reportedAt_) {
            reportedAt_ = at;
        } else if (at - reportedAt_ >= 4096) {
            ConversionBudget::progress(at - reportedAt_);
            reportedAt_ = at;
        }
    }

    // The first position at or after `from` that holds one of the start units, or
    // the end of the text. A surrogate is passed over: no character outside the
    // basic plane is among the units.
    qsizetype nextStartUnit(qsizetype from) const
    {
        const std::vector<char16_t> &units = program_.startUnits;
        if (units.size() == 1) {
            const qsizetype at = unitFrom(units[0], from);
            return at < 0 ? n_ : at;
        }
        qsizetype i = from;
#ifdef __SSE2__
        __m128i wanted[4];
        for (std::size_t k = 0; k < 4; ++k)
            wanted[k] = _mm_set1_epi16(short(units[k < units.size() ? k : 0]));
        for (; i + 8 <= n_; i += 8) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text_ + i));
            const __m128i hits = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi16(chunk, wanted[0]), _mm_cmpeq_epi16(chunk, wanted[1])),
                _mm_or_si128(_mm_cmpeq_epi16(chunk, wanted[2]), _mm_cmpeq_epi16(chunk, wanted[3])));
            const int mask = _mm_movemask_epi8(hits);
            if (mask != 0)
                return i + __builtin_ctz(unsigned(mask)) / 2;
        }
#endif
        for (; i < n_; ++i) {
            if (std::find(units.begin(), units.end(), text_[i]) != units.end())
                return i;
        }
        return n_;
    }

    bool prefixAt(qsizetype pos) const
    {
        const std::vector<char16_t> &prefix = program_.prefix;
        if (prefix.empty())
            return true;
        if (pos + qsizetype(prefix.size()) > n_)
            return false;
        for (std::size_t k = 1; k < prefix.size(); ++k) {
            if (text_[pos + qsizetype(k)] != prefix[k])
                return false;
        }
        return true;
    }

    // Whether a match may begin with the code unit, from the program's first sets;
    // decided once per code unit and search. Surrogates are always tried.
    bool mayStartWith(char16_t unit)
    {
        if (program_.firstSets.empty() || QChar::isSurrogate(unit))
            return true;
        if (unit < 256)
            return program_.latin1Starts[unit];
        // A short text is judged character by character: filling the table would
        // cost more than the whole search (a block signature is a few characters).
        if (n_ < 4096) {
            for (const int set : program_.firstSets) {
                if (program_.sets[std::size_t(set)].contains(char32_t(unit)))
                    return true;
            }
            return false;
        }
        if (startCache_.empty())
            startCache_.assign(0x10000, -1);
        signed char &known = startCache_[unit];
        if (known < 0) {
            known = 0;
            for (const int set : program_.firstSets) {
                if (program_.sets[std::size_t(set)].contains(char32_t(unit))) {
                    known = 1;
                    break;
                }
            }
        }
        return known == 1;
    }

    // Whether the first two characters at `pos` can be a match's first two steps.
    // Only plain code units are judged; anything else is tried.
    bool mayStartAt(qsizetype pos) const
    {
        if (program_.firstSteps.empty() || pos + 1 >= n_)
            return true;
        const char16_t first = text_[pos];
        const char16_t second = text_[pos + 1];
        if (QChar::isSurrogate(first) || QChar::isSurrogate(second))
            return true;
        for (const LinearRegex::Program::FirstStep &step : program_.firstSteps) {
            if (!program_.sets[std::size_t(step.set)].contains(first))
                continue;
            if (step.anySecond)
                return true;
            for (const int set : step.secondSets) {
                if (program_.sets[std::size_t(set)].contains(second))
                    return true;
            }
        }
        return false;
    }

    struct RunMemo
    {
        qsizetype start = -1;
        qsizetype end = -1;
    };

    struct Job
    {
        int pc;        // -1: restore a capture slot
        qsizetype pos; // or the slot's old value
        int slot;      // or, for a span of ways out, the loop's set
        // The ways out of a greedy loop over one set, tried from `pos` back to `low`
        // one character at a time (-1: one way, at `pos`). A loop over a long line
        // would otherwise leave an entry per character, and the stack of a
        // megabyte's run takes tens of megabytes of fresh memory.
        qsizetype low = -1;
    };

    // The position a greedy loop over `set` that started at `low` stood at before it
    // reached `pos`: a surrogate pair, and a CR LF pair for ".", are one step.
    qsizetype stepBack(int set, qsizetype low, qsizetype pos) const
    {
        if (pos - 2 >= low) {
            const char16_t first = text_[pos - 2];
            const char16_t second = text_[pos - 1];
            if ((QChar::isHighSurrogate(first) && QChar::isLowSurrogate(second)) ||
                (program_.sets[std::size_t(set)].any && first == 0x0D && second == 0x0A))
                return pos - 2;
        }
        return pos - 1;
    }

    bool setHolds(int set, qsizetype pos, int *units) const
    {
        if (pos >= n_)
            return false;
        const char32_t c = codePointAt(text_, n_, pos, units);
        const CharSet &charSet = program_.sets[std::size_t(set)];
        if (!charSet.contains(c))
            return false;
        // A dot-all "." takes a CR LF pair as one character, as ICU does.
        if (charSet.any && c == 0x0D && pos + 1 < n_ && text_[pos + 1] == 0x0A)
            *units = 2;
        return true;
    }

    // Where a possessive run of the instruction's set from `pos` ends. Runs from
    // positions inside the last one end where it ended, so looking ahead from every
    // position of a line walks the line once.
    qsizetype runEnd(const Instruction &instruction, qsizetype pos)
    {
        RunMemo &memo = runs_[std::size_t(&instruction - program_.code.data())];
        if (memo.start >= 0 && pos >= memo.start && pos <= memo.end)
            return memo.end;
        qsizetype at = pos;
        int units = 1;
        while (setHolds(instruction.runSet, at, &units))
            at += units;
        memo = {pos, at};
        return at;
    }

    // Where a lazy loop with a stop character gets to from `pos` before its way out
    // may hold: the next stop character, or the first character outside its set.
    // From any position inside the stretch the last stride of this loop covered it
    // gets where that one got, so the loop walks each stretch once.
    qsizetype lazyStride(const Instruction &instruction, int pc, qsizetype pos)
    {
        RunMemo &memo = runs_[std::size_t(pc)];
        if (memo.start >= 0 && pos >= memo.start && pos <= memo.end)
            return memo.end;
        qsizetype at = pos;
        int units = 1;
        ConversionBudget::Meter meter;
        while (at < n_ && text_[at] != instruction.lazyStop &&
               setHolds(instruction.lazySet, at, &units)) {
            at += units;
            meter.add();
        }
        memo = {pos, at};
        return at;
    }

    bool lookAround(const Instruction &instruction, qsizetype pos)
    {
        bool holds = true;
        const qsizetype count = qsizetype(instruction.sets.size());
        if (instruction.op == Op::LookBehind) {
            if (pos < count) {
                holds = false;
            } else {
                for (qsizetype k = 0; k < count && holds; ++k)
                    holds = program_.sets[std::size_t(instruction.sets[std::size_t(k)])].contains(
                        text_[pos - count + k]);
            }
        } else {
            qsizetype at = pos;
            if (instruction.runSet >= 0) {
                at = runEnd(instruction, pos);
                holds = at - pos >= instruction.runMin;
            }
            for (qsizetype k = 0; k < count && holds; ++k) {
                int units = 1;
                holds = setHolds(instruction.sets[std::size_t(k)], at, &units);
                at += units;
            }
        }
        return holds != instruction.negated;
    }

    bool runAt(qsizetype start)
    {
        std::fill(captures_.begin(), captures_.end(), -1);
        captures_[0] = start;
        jobs_.clear();
        jobs_.push_back({0, start, 0});
        while (!jobs_.empty()) {
            // A single search may go over megabytes of one line.
            if (++jobsSinceReport_ == 1024) {
                ConversionBudget::progress(jobsSinceReport_);
                jobsSinceReport_ = 0;
            }
            Job &top = jobs_.back();
            const Job job = top;
            if (job.low >= 0 && job.pos > job.low)
                top.pos = stepBack(job.slot, job.low, job.pos);
            else
                jobs_.pop_back();
            if (job.pc < 0) {
                captures_[std::size_t(job.slot)] = job.pos;
                continue;
            }
            if (step(job.pc, job.pos))
                return true;
        }
        return false;
    }

    // Runs one thread until it fails (false) or matches (true).
    bool step(int pc, qsizetype pos)
    {
        while (true) {
            const Instruction &instruction = program_.code[std::size_t(pc)];
            switch (instruction.op) {
            case Op::Char: {
                int units = 1;
                if (!setHolds(instruction.set, pos, &units))
                    return false;
                pos += units;
                ++pc;
                break;
            }
            case Op::Run: {
                // An unbounded run from any position inside the stretch the last
                // run of this instruction covered ends where that one ended: starts
                // one after another along a line of "[" do not each walk the line.
                RunMemo &memo = runs_[std::size_t(pc)];
                if (instruction.y < 0 && instruction.x <= 1 && memo.start >= 0 &&
                    pos >= memo.start && pos <= memo.end) {
                    if (pos == memo.end && instruction.x == 1)
                        return false;
                    pos = memo.end;
                    ++pc;
                    break;
                }
                const qsizetype from = pos;
                int count = 0;
                int units = 1;
                ConversionBudget::Meter meter;
                while ((instruction.y < 0 || count < instruction.y) &&
                       setHolds(instruction.set, pos, &units)) {
                    pos += units;
                    ++count;
                    meter.add();
                }
                memo = {from, pos};
                if (count < instruction.x)
                    return false;
                ++pc;
                break;
            }
            case Op::Split:
                if (instruction.loopSet >= 0) {
                    // The loop's run, each position visited as the loop would; its
                    // ways out wait as one span, the last one tried first.
                    const qsizetype low = pos;
                    qsizetype last = -1;
                    int units = 1;
                    ConversionBudget::Meter meter;
                    while (visited_.visit(instruction.split, pos)) {
                        last = pos;
                        if (!setHolds(instruction.loopSet, pos, &units))
                            break;
                        pos += units;
                        meter.add();
                    }
                    if (last >= 0)
                        jobs_.push_back({instruction.y, last, instruction.loopSet, low});
                    return false;
                }
                if (instruction.lazyStop)
                    pos = lazyStride(instruction, pc, pos);
                if (!visited_.visit(instruction.split, pos))
                    return false;
                // A loop of several instructions may go round along a whole line.
                splitMeter_.add();
                jobs_.push_back({instruction.y, pos, 0});
                pc = instruction.x;
                break;
            case Op::Jump:
                pc = instruction.x;
                break;
            case Op::Save:
                jobs_.push_back({-1, captures_[std::size_t(instruction.x)], instruction.x});
                captures_[std::size_t(instruction.x)] = pos;
                ++pc;
                break;
            case Op::LineStart:
                // At the start, or after a line end that is not the text's last
                // character (ICU's reading).
                if (pos != 0 && !(pos < n_ && isLineTerminator(text_[pos - 1])))
                    return false;
                ++pc;
                break;
            case Op::TextStart:
                if (pos != 0)
                    return false;
                ++pc;
                break;
            case Op::LineEnd:
                if (pos < n_ && !(isLineTerminator(text_[pos]) &&
                                  !(text_[pos] == 0x0A && pos > 0 && text_[pos - 1] == 0x0D)))
                    return false;
                ++pc;
                break;
            case Op::TextEnd: {
                bool holds = pos >= n_;
                if (!holds && pos == n_ - 1 && isLineTerminator(text_[pos]))
                    holds = !(text_[pos] == 0x0A && pos > 0 && text_[pos - 1] == 0x0D);
                if (!holds && pos == n_ - 2 && text_[pos] == 0x0D && text_[pos + 1] == 0x0A)
                    holds = true;
                if (!holds)
                    return false;
                ++pc;
                break;
            }
            case Op::AbsoluteEnd:
                if (pos < n_)
                    return false;
                ++pc;
                break;
            case Op::LookBehind:
            case Op::LookAhead:
                if (!lookAround(instruction, pos))
                    return false;
                ++pc;
                break;
            case Op::Match:
                captures_[1] = pos;
                return true;
            }
        }
    }

    const LinearRegex::Program &program_;
    const char16_t *text_;
    qsizetype n_;
    qsizetype reportedAt_ = 0;
    int jobsSinceReport_ = 0;
    ConversionBudget::Meter splitMeter_;
    VisitedStates visited_;
    std::vector<qsizetype> captures_;
    std::vector<Job> jobs_;
    std::vector<RunMemo> runs_;
    std::vector<signed char> startCache_;
    qsizetype requiredAt_ = -1; // the next required character at or after a start
    // Where the last required pair starts (-1 if nowhere): no match starts after it.
    // Looked for in the end of the text first, where a common pair ("\n\n") stands;
    // when it is not there, the pair is followed from start to start instead
    // (`following`), by a vectorised search for its first character, so that a text
    // without it is over after one quick search and not one slow scan per pattern.
    static constexpr qsizetype unknown = -2;
    static constexpr qsizetype following = -3;
    qsizetype lastPair_ = unknown;
    qsizetype pairAt_ = -1; // while following: the next pair at or after a start

    qsizetype findLastPair() const
    {
        const char16_t first = program_.requiredPair[0];
        const char16_t second = program_.requiredPair[1];
        const qsizetype low = std::max<qsizetype>(0, n_ - 4096);
        for (qsizetype i = n_ - 2; i >= low; --i) {
            if (text_[i] == first && text_[i + 1] == second)
                return i;
        }
        return low == 0 ? -1 : following;
    }

    qsizetype nextPair(qsizetype from) const
    {
        return TextSearch::findPair(QStringView(text_, n_), program_.requiredPair[0],
                                    program_.requiredPair[1], from);
    }
};

// ---- cache -------------------------------------------------------------------------------

struct Cache
{
    QMutex mutex;
    QHash<QPair<QString, int>, std::shared_ptr<const LinearRegex::Program>> programs;
    QList<std::pair<QString, RegexOptions>> valid;
};

Cache &cache()
{
    static Cache instance;
    return instance;
}

std::shared_ptr<const LinearRegex::Program> compileProgram(const QString &pattern,
                                                           RegexOptions options)
{
    Cache &c = cache();
    const QPair<QString, int> key(pattern, int(options.toInt()));
    {
        QMutexLocker lock(&c.mutex);
        const auto found = c.programs.constFind(key);
        if (found != c.programs.cend())
            return found.value();
    }
    auto program = std::make_shared<LinearRegex::Program>();
    Parser parser(pattern, options, *program);
    const std::unique_ptr<Node> root = parser.parse();
    std::shared_ptr<const LinearRegex::Program> result;
    if (root) {
        program->groups = parser.groups();
        if (Compiler(*program).compile(*root)) {
            findStart(*program);
            findAnchors(*program);
            findFirstSets(*program);
            findStartUnits(*program);
            findFirstSteps(*program);
            findRequiredUnit(*program);
            findRequiredPair(*program);
            result = program;
        }
    }
    QMutexLocker lock(&c.mutex);
    if (c.programs.size() > 4096)
        c.programs.clear();
    if (!c.programs.contains(key)) {
        c.programs.insert(key, result);
        if (result && c.valid.size() < 4096)
            c.valid.append({pattern, options});
    }
    return c.programs.value(key);
}

} // namespace

LinearRegex::LinearRegex(const QString &pattern, RegexOptions options)
    : program_(compileProgram(pattern, options))
{
}

bool LinearRegex::isValid() const
{
    return program_ != nullptr;
}

qsizetype LinearRegex::groupCount() const
{
    return program_ ? program_->groups : 0;
}

QList<RegexMatch> LinearRegex::matches(const QString &text) const
{
    QList<RegexMatch> result;
    if (!program_)
        return result;
    Matcher matcher(*program_, text);
    qsizetype position = 0;
    QList<TextRange> ranges;
    while (position <= text.size() && matcher.find(position, &ranges)) {
        ConversionBudget::checkpoint();
        const TextRange whole = ranges.at(0);
        result.append(RegexMatch(text, ranges));
        if (whole.length == 0) {
            int units = 1;
            if (whole.location < text.size())
                codePointAt(reinterpret_cast<const char16_t *>(text.utf16()), text.size(),
                            whole.location, &units);
            position = whole.location + units;
        } else {
            position = whole.end();
        }
    }
    return result;
}

QList<std::pair<QString, RegexOptions>> LinearRegex::compiledPatternsForTesting()
{
    Cache &c = cache();
    QMutexLocker lock(&c.mutex);
    return c.valid;
}

// ---- dispatch ----------------------------------------------------------------------------

namespace {

struct Uses
{
    QMutex mutex;
    QSet<QPair<QString, int>> known;
    QList<MarkupRegex::PatternUse> inOrder;
    MarkupRegex::GiveUpHandler onGiveUp;
};

Uses &uses()
{
    static Uses instance;
    return instance;
}

// The matcher for the pattern, noting the pattern's use.
LinearRegex linearFor(const QString &pattern, RegexOptions options)
{
    LinearRegex linear(pattern, options);
    Uses &u = uses();
    const QPair<QString, int> key(pattern, int(options.toInt()));
    QMutexLocker lock(&u.mutex);
    if (!u.known.contains(key) && u.inOrder.size() < 4096) {
        u.known.insert(key);
        u.inOrder.append({pattern, options, linear.isValid()});
    }
    return linear;
}

// Runs an ICU search; tells the handler when it gave up.
template <typename Search> auto watched(const Regex &regex, Search &&search)
{
    const quint64 before = Regex::failedMatchesOnThisThread();
    auto result = search();
    if (Regex::failedMatchesOnThisThread() != before) {
        MarkupRegex::GiveUpHandler handler;
        {
            Uses &u = uses();
            QMutexLocker lock(&u.mutex);
            handler = u.onGiveUp;
        }
        if (handler)
            handler(regex.pattern(), regex.options());
    }
    return result;
}

} // namespace

std::optional<RegexMatch> LinearRegex::firstMatch(const QString &text) const
{
    // Converters look for one match after another in loops of their own.
    ConversionBudget::checkpoint();
    if (!program_)
        return std::nullopt;
    Matcher matcher(*program_, text);
    QList<TextRange> ranges;
    if (!matcher.find(0, &ranges))
        return std::nullopt;
    return RegexMatch(text, ranges);
}

QList<RegexMatch> MarkupRegex::matches(const QString &text, const QString &pattern,
                                       RegexOptions options, QString *error)
{
    const LinearRegex linear = linearFor(pattern, options);
    if (linear.isValid())
        return linear.matches(text);
    const Regex regex(pattern, options);
    if (!regex.isValid()) {
        if (error)
            *error = regex.errorString();
        return {};
    }
    return watched(regex, [&] { return regex.matches(text); });
}

std::optional<RegexMatch> MarkupRegex::firstMatch(const QString &text, const QString &pattern,
                                                  RegexOptions options, QString *error)
{
    const LinearRegex linear = linearFor(pattern, options);
    if (linear.isValid())
        return linear.firstMatch(text);
    const Regex regex(pattern, options);
    if (!regex.isValid()) {
        if (error)
            *error = regex.errorString();
        return std::nullopt;
    }
    return watched(regex, [&] { return regex.firstMatch(text); });
}

QString MarkupRegex::replaceAll(const QString &text, const QString &pattern, RegexOptions options,
                                const QString &replacementTemplate, QString *error)
{
    return replaceAll(text, pattern, options, replacementTemplate, {}, error);
}

QString MarkupRegex::replaceAll(const QString &text, const QString &pattern, RegexOptions options,
                                const QString &replacementTemplate,
                                const std::function<bool(const RegexMatch &)> &keep, QString *error)
{
    const LinearRegex linear = linearFor(pattern, options);
    if (!linear.isValid()) {
        const Regex regex(pattern, options);
        if (!regex.isValid()) {
            if (error)
                *error = regex.errorString();
            return text;
        }
        if (!keep)
            return watched(regex, [&] { return regex.replaceAll(text, replacementTemplate); });
        return watched(regex, [&] {
            return regex.replaceAll(text, [&](const RegexMatch &match) {
                return keep(match) ? match.captured(0)
                                   : Regex::expandTemplate(replacementTemplate, match);
            });
        });
    }
    const QList<RegexMatch> found = linear.matches(text);
    if (found.isEmpty())
        return text;
    std::vector<bool> kept(found.size());
    if (keep) {
        for (qsizetype k = 0; k < found.size(); ++k)
            kept[k] = keep(found.at(k));
    }
    // Written into a block of the result's size: a guess that falls short doubles
    // the text into a block that on a large note comes fresh from the system, every
    // page of it faulting when first written.
    qsizetype size = text.size();
    for (qsizetype k = 0; k < found.size(); ++k) {
        if (!kept[k])
            size +=
                Regex::expandedSize(replacementTemplate, found.at(k)) - found.at(k).range(0).length;
    }
    QString out;
    out.reserve(size);
    qsizetype copied = 0;
    for (qsizetype k = 0; k < found.size(); ++k) {
        const RegexMatch &match = found.at(k);
        const TextRange whole = match.range(0);
        if (kept[k])
            continue;
        out += QStringView(text).mid(copied, whole.location - copied);
        Regex::appendExpandedTemplate(out, replacementTemplate, match);
        copied = whole.end();
    }
    out += QStringView(text).mid(copied);
    return out;
}

QString MarkupRegex::replaceAll(const QString &text, const QString &pattern, RegexOptions options,
                                const std::function<QString(const RegexMatch &)> &replacement,
                                QString *error)
{
    const LinearRegex linear = linearFor(pattern, options);
    if (!linear.isValid()) {
        const Regex regex(pattern, options);
        if (!regex.isValid()) {
            if (error)
                *error = regex.errorString();
            return text;
        }
        return watched(regex, [&] { return regex.replaceAll(text, replacement); });
    }
    const QList<RegexMatch> found = linear.matches(text);
    if (found.isEmpty())
        return text;
    QString out;
    out.reserve(text.size() + text.size() / 8);
    qsizetype copied = 0;
    for (const RegexMatch &match : found) {
        // A replacement may convert the text it is given again.
        ConversionBudget::checkpoint();
        const TextRange whole = match.range(0);
        out += QStringView(text).mid(copied, whole.location - copied);
        out += replacement(match);
        copied = whole.end();
    }
    out += QStringView(text).mid(copied);
    return out;
}

QList<MarkupRegex::PatternUse> MarkupRegex::patternsUsed()
{
    Uses &u = uses();
    QMutexLocker lock(&u.mutex);
    return u.inOrder;
}

MarkupRegex::GiveUpHandler MarkupRegex::setGiveUpHandler(GiveUpHandler handler)
{
    Uses &u = uses();
    QMutexLocker lock(&u.mutex);
    std::swap(u.onGiveUp, handler);
    return handler;
}
