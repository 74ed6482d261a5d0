#pragma once

#include <QFlags>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// A range of UTF-16 code units in a QString. A location of -1 stands for "not
// found" (a group that took no part in the match).
struct TextRange
{
    qsizetype location = -1;
    qsizetype length = 0;

    bool isFound() const { return location >= 0; }
    qsizetype end() const { return location + length; }
    bool operator==(const TextRange &other) const = default;
};

enum class RegexOption {
    None = 0,
    CaseInsensitive = 0x1,
    AllowCommentsAndWhitespace = 0x2,
    IgnoreMetacharacters = 0x4, // the pattern is a literal text
    DotMatchesLineSeparators = 0x8,
    AnchorsMatchLines = 0x10,
    UseUnixLineSeparators = 0x20,
    UseUnicodeWordBoundaries = 0x40,
};
Q_DECLARE_FLAGS(RegexOptions, RegexOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(RegexOptions)

// One match: the ranges of the whole match (group 0) and of each capture group,
// in the subject text it was found in.
class RegexMatch
{
public:
    RegexMatch() = default;
    RegexMatch(QString subject, QList<TextRange> ranges)
        : subject_(std::move(subject)), ranges_(std::move(ranges))
    {
    }

    // Number of capture groups of the pattern (group 0 not counted).
    qsizetype groupCount() const { return ranges_.isEmpty() ? 0 : ranges_.size() - 1; }
    // The range of a group; not found when the group took no part or does not exist.
    TextRange range(qsizetype group = 0) const
    {
        return group >= 0 && group < ranges_.size() ? ranges_.at(group) : TextRange{};
    }
    // The text of a group; a null string when the group took no part or does not exist.
    QString captured(qsizetype group = 0) const
    {
        const TextRange r = range(group);
        return r.isFound() ? subject_.mid(r.location, r.length) : QString();
    }
    const QString &subject() const { return subject_; }

private:
    QString subject_;
    QList<TextRange> ranges_;
};

// An ICU regular expression. Patterns are compiled once per process (the cache is
// shared by all threads); every match runs under a time limit, so a pattern that
// backtracks catastrophically on some input gives "no match" and a log line
// instead of hanging the program.
class Regex
{
public:
    explicit Regex(const QString &pattern, RegexOptions options = RegexOption::None);

    bool isValid() const;
    QString errorString() const; // empty when valid
    const QString &pattern() const { return pattern_; }
    RegexOptions options() const { return options_; }
    qsizetype groupCount() const;

    // All non-overlapping matches, left to right (after an empty match the search
    // goes on one character further: one code unit, or both halves of a surrogate pair).
    QList<RegexMatch> matches(const QString &text) const;
    // The first match at or after `from`.
    std::optional<RegexMatch> firstMatch(const QString &text, qsizetype from = 0) const;
    bool matchesAnywhere(const QString &text) const { return firstMatch(text).has_value(); }
    // Whether the whole text matches.
    bool matchesEntirely(const QString &text) const;

    // Every match replaced by the expanded template (see expandTemplate).
    QString replaceAll(const QString &text, const QString &replacementTemplate) const;
    // Every match replaced by what the callback returns for it.
    QString replaceAll(const QString &text,
                       const std::function<QString(const RegexMatch &)> &replacement) const;

    // Expands a replacement template for one match:
    //   "$n"   the text of group n; the digits after "$" are read greedily as long as
    //          they still name a group of the pattern ("$12" with one group is group 1
    //          followed by "2"); a group that took no part, or a number the pattern
    //          has no group for, gives the empty text;
    //   "\c"   the character c taken literally (so "\$" is a dollar sign, "\\" one
    //          backslash); a backslash at the very end is dropped;
    //   "$"    not followed by a digit stands for itself.
    static QString expandTemplate(const QString &replacementTemplate, const RegexMatch &match);
    // The length of that expansion, and the expansion appended to `out`: a caller
    // that replaces many matches sizes its result once and writes into it.
    static qsizetype expandedSize(const QString &replacementTemplate, const RegexMatch &match);
    static void appendExpandedTemplate(QString &out, const QString &replacementTemplate,
                                       const RegexMatch &match);
    // A template as expandTemplate reads it for a pattern of `groupCount` groups:
    // literal pieces and group references (group >= 0), in order. A caller that looks
    // into many expansions without keeping them reads the pieces over each match.
    struct TemplatePiece
    {
        qsizetype group = -1;
        QString literal;
    };
    static QList<TemplatePiece> templatePieces(const QString &replacementTemplate,
                                               qsizetype groupCount);

    // The pattern that matches `literal` as it stands / the template that writes it.
    static QString escapedPattern(const QString &literal);
    static QString escapedTemplate(const QString &literal);

    // Every occurrence of `find` replaced by `replacement`, in one linear pass.
    static QString replaceLiteral(const QString &text, const QString &find,
                                  const QString &replacement,
                                  Qt::CaseSensitivity cs = Qt::CaseSensitive);

    // The match time limit, in ICU match-engine steps (ten thousand engine operations
    // each, a fraction of a millisecond); 0 means no limit. Process-wide.
    static int timeLimit();
    static void setTimeLimit(int steps);

    // How many searches on the calling thread have given up so far (out of time or
    // stack, or failed inside ICU) and were treated as "no match" from that point on.
    // A caller compares it before and after a search to learn that its result is cut
    // short.
    static quint64 failedMatchesOnThisThread();

    struct Compiled;

private:
    QString pattern_;
    RegexOptions options_;
    std::shared_ptr<const Compiled> compiled_;
};
