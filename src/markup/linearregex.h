#pragma once

#include "platform/regex.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// A matcher for the regular expressions of the converters' rule tables and passes
// that gives what ICU gives (the same leftmost match, the same choice of lazy and
// greedy repetitions, the same groups) in time proportional to the text: it
// backtracks like ICU but remembers every state (instruction, position) it has
// already tried, so no state is tried twice, neither for one start position nor
// for the next ones. ICU itself retries "\[(.*?)\]" from every "[" of a line
// without "]" to the end of the line, which is quadratic; a hundred kilobytes of
// "[" took seconds and ran into the match time limit, which silently changed the
// output.
//
// It reads the part of ICU's syntax the converters use: literals and escapes,
// classes (ranges, negation, \s \S \d \v \p{L} \p{N} \p{M}), ".", groups
// (capturing, non-capturing, alternatives, and atomic ones that nothing after them
// can make fail), the quantifiers * + ? {n} {n,} {n,m} in their greedy, lazy and
// possessive forms, ^ $ \A \z, look-behind of a fixed text, look-ahead of a fixed
// text after an optional possessive run of one set, the inline flags (?m) (?s) (?i)
// at the start, and case-insensitive matching where no character of the pattern
// has case. A pattern outside that part is not compiled (isValid() is false); the
// caller uses ICU for it.
class LinearRegex
{
public:
    explicit LinearRegex(const QString &pattern, RegexOptions options = RegexOption::None);

    // Whether the pattern lies in the part of the syntax this matcher reads.
    bool isValid() const;
    qsizetype groupCount() const;

    // What Regex::matches gives: all non-overlapping matches, left to right.
    QList<RegexMatch> matches(const QString &text) const;
    // What Regex::firstMatch gives from the start of the text.
    std::optional<RegexMatch> firstMatch(const QString &text) const;

    // The patterns compiled so far in this process (for the tests that hold every
    // one of them against ICU).
    static QList<std::pair<QString, RegexOptions>> compiledPatternsForTesting();

    struct Program;

private:
    std::shared_ptr<const Program> program_;
};

// The converters' regex searches: the linear matcher where it reads the pattern,
// ICU otherwise. Results as Regex gives them.
//
// A pattern left to ICU must not be able to run out of time on any text: a search
// that gives up is logged and taken as "no match" from there on, which silently
// changes the output. The give-up handler hears of every such search (the tests make
// it a failure).
namespace MarkupRegex {
// Every match; a pattern that compiles nowhere gives none (and `error` says why).
QList<RegexMatch> matches(const QString &text, const QString &pattern, RegexOptions options,
                          QString *error = nullptr);
// The first match, if any.
std::optional<RegexMatch> firstMatch(const QString &text, const QString &pattern,
                                     RegexOptions options, QString *error = nullptr);
// Every match replaced by the expanded template (Regex::expandTemplate).
QString replaceAll(const QString &text, const QString &pattern, RegexOptions options,
                   const QString &replacementTemplate, QString *error = nullptr);
// Every match replaced by the expanded template, save those `keep` holds, which stay
// as they were written.
QString replaceAll(const QString &text, const QString &pattern, RegexOptions options,
                   const QString &replacementTemplate,
                   const std::function<bool(const RegexMatch &)> &keep, QString *error = nullptr);
// Every match replaced by what the callback returns for it.
QString replaceAll(const QString &text, const QString &pattern, RegexOptions options,
                   const std::function<QString(const RegexMatch &)> &replacement,
                   QString *error = nullptr);

// A pattern given to the functions above, and whether the linear matcher reads it.
struct PatternUse
{
    QString pattern;
    RegexOptions options;
    bool linear = false;
};
// Every pattern given so far in this process, in the order of first use.
QList<PatternUse> patternsUsed();

using GiveUpHandler = std::function<void(const QString &pattern, RegexOptions options)>;
// Installs the handler called when a search left to ICU gives up; returns the one
// before. Called on the searching thread.
GiveUpHandler setGiveUpHandler(GiveUpHandler handler);
} // namespace MarkupRegex
