/*
 * Exercises the Regex wrapper end to end: matching over UTF-16 text under each option, expansion
 * of replacement templates, literal replacement, escaping, and the handling of invalid patterns,
 * runaway backtracking and very long texts. Table-driven rows feed two parameterized suites, and
 * wholeRanges reduces a match list to its whole-match ranges so that rows can state their
 * expectations briefly. LogCapture observes the log, which lets tests check that an invalid
 * pattern is reported once per pattern and options, even when many threads use it at the same
 * moment. Tests that change the process-wide time limit use a fixture that restores the limit
 * afterwards.
 */
#include "platform/log.h"
#include "platform/regex.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Puts the process-wide time limit back after a test that changes it.
class RegexTimeLimit : public testing::Test
{
protected:
    // saved_ was read when the fixture was built, before the test body ran. Restoring it here
    // undoes any setTimeLimit made by the test, even when an ASSERT ended the test early.
    void TearDown() override { Regex::setTimeLimit(saved_); }

private:
    // This is initialised in the constructor, so it holds the limit that was in force before the
    // test body runs.
    int saved_ = Regex::timeLimit();
};

// Collects range() of each match, which is group 0, in the order the matches come. An invalid
// pattern or a text with no match yields an empty list.
QList<TextRange> wholeRanges(const Regex &regex, const QString &text)
{
    QList<TextRange> ranges;
    for (const RegexMatch &match : regex.matches(text))
        ranges.append(match.range());
    return ranges;
}

// One table row: the pattern, the subject text, the replacement template, and the result that
// replaceAll must give over the whole text.
struct TemplateCase
{
    const char16_t *pattern;
    const char16_t *text;
    const char16_t *replacementTemplate;
    const char16_t *expected;
};

// Twelve groups make "$12" name a real group. With "(b)", which has one group, the same template
// reads as $1 followed by a literal "2".
const char16_t twelveGroups[] = u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)";

// Worked rows: with twelve groups, "$13" has no group 13, so it reads as $1 ("a") plus "3", and
// "a3" replaces the whole match. The row "$01" gives "abc" because "01" still names group 1, so
// the match "b" is put back.
const TemplateCase templateCases[] = {
    {u"(b)", u"abc", u"[$1]", u"a[b]c"},
    {u"(b)", u"abc", u"<$0>", u"a<b>c"},
    // Digits are taken only while they still name a group.
    {u"(b)", u"abc", u"$12", u"ab2c"},
    {twelveGroups, u"abcdefghijkl", u"$12|$1", u"l|a"},
    {twelveGroups, u"abcdefghijkl", u"$13", u"a3"},
    {u"(b)", u"abc", u"$01", u"abc"},
    // A group the pattern does not have, or one that took no part, is empty.
    {u"(b)", u"abc", u"[$2]", u"a[]c"},
    {u"(b)", u"abc", u"[$5]x", u"a[]xc"},
    {u"b", u"abc", u"[$1$2]", u"a[]c"},
    {u"(x)?(b)", u"abc", u"[$1|$2]", u"a[|b]c"},
    // A dollar sign not followed by a digit stands for itself.
    {u"b", u"abc", u"$", u"a$c"},
    {u"b", u"abc", u"5$", u"a5$c"},
    {u"(b)", u"abc", u"$x$1", u"a$xbc"},
    {u"(b)", u"abc", u"$$1", u"a$bc"},
    {u"(b)", u"abc", u"$\u0663", u"a$\u0663c"}, // not an ASCII digit
    // A backslash takes the next character literally; one at the very end is dropped.
    {u"(b)", u"abc", u"\\$1", u"a$1c"},
    {u"b", u"abc", u"\\\\", u"a\\c"},
    {u"b", u"abc", u"\\n\\t", u"antc"},
    {u"b", u"abc", u"x\\", u"axc"},
    {u"(b)", u"abc", u"\\\\$1", u"a\\bc"},
    // Replacement text is never rescanned and never reinterpreted.
    {u"(b)", u"a$1b", u"$1$1", u"a$1bb"},
    {u"(\\$)(1)", u"x$1", u"$2$1", u"x1$"},
};

class RegexTemplate : public testing::TestWithParam<TemplateCase>
{
};

} // namespace

// Three APIs are checked against each other here. replaceAll is compared with the table, and then,
// for each match, expandedSize and appendExpandedTemplate are compared with expandTemplate.
TEST_P(RegexTemplate, ExpandsAsDocumented)
{
    const TemplateCase &c = GetParam();
    const Regex regex(QString::fromUtf16(c.pattern));
    // Asserting validity first makes a mistyped table pattern report its error text instead of an
    // unrelated output mismatch.
    ASSERT_TRUE(regex.isValid()) << regex.errorString().toStdString();
    EXPECT_EQ(
        regex.replaceAll(QString::fromUtf16(c.text), QString::fromUtf16(c.replacementTemplate)),
        QString::fromUtf16(c.expected));
    // The size and the appending form, which replace-all passes use to write into one
    // block, agree with the expansion match by match.
    const QString text = QString::fromUtf16(c.text);
    const QString replacementTemplate = QString::fromUtf16(c.replacementTemplate);
    for (const RegexMatch &match : regex.matches(text)) {
        const QString expanded = Regex::expandTemplate(replacementTemplate, match);
        EXPECT_EQ(Regex::expandedSize(replacementTemplate, match), expanded.size());
        // Starting from "<" shows that appending keeps the existing contents and does not
        // overwrite them.
        QString appended = QStringLiteral("<");
        Regex::appendExpandedTemplate(appended, replacementTemplate, match);
        EXPECT_EQ(appended, QStringLiteral("<") + expanded);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RegexTemplate, testing::ValuesIn(templateCases));

TEST(Regex, ExpandTemplateWorksOnAMatchBuiltByHand)
{
    // Group 1 is "key", group 2 is a default TextRange (not found), and group 3 is "value" at
    // offset 4. With four ranges, the match has three groups.
    const RegexMatch match(QStringLiteral("key=value"),
                           {TextRange{0, 9}, TextRange{0, 3}, TextRange{}, TextRange{4, 5}});
    // Traced: "$3" gives "value", then ":" and "$1" ("key"). "[$2]" adds only the brackets, "$4"
    // names no group so it adds nothing, and "\\$" gives "$".
    EXPECT_EQ(Regex::expandTemplate(QStringLiteral("$3:$1[$2]$4\\$"), match),
              QStringLiteral("value:key[]$"));
    // A group that took no part adds nothing to the size.
    EXPECT_EQ(Regex::expandedSize(QStringLiteral("$3:$1[$2]$4\\$"), match), 12);
}

// The parsed template is kept between calls; how "$12" reads depends on the
// match's group count, so the same template must read anew for another count,
// and a new template must never expand as the one before it.
TEST(Regex, ExpandTemplateReadsEachTemplateForTheMatchAtHand)
{
    // Group 0 spans all twelve characters, and group g+1 is the single character at offset g.
    QList<TextRange> twelve{TextRange{0, 12}};
    for (qsizetype g = 0; g < 12; ++g)
        twelve.append(TextRange{g, 1});
    const RegexMatch manyGroups(QStringLiteral("abcdefghijkl"), twelve);
    // Group 1 of "xy" is "y", at offset 1.
    const RegexMatch oneGroup(QStringLiteral("xy"), {TextRange{0, 2}, TextRange{1, 1}});
    const QString tmpl = QStringLiteral("<$12>");
    // The second round runs after both group counts have already been seen with each template.
    // This catches a kept parse that was reused for the wrong count or the wrong template.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Regex::expandTemplate(tmpl, manyGroups), QStringLiteral("<l>"));
        // With one group, "$12" reads as $1 ("y") followed by "2".
        EXPECT_EQ(Regex::expandTemplate(tmpl, oneGroup), QStringLiteral("<y2>"));
        EXPECT_EQ(Regex::expandTemplate(QStringLiteral("[$1]"), oneGroup), QStringLiteral("[y]"));
        EXPECT_EQ(Regex::expandTemplate(QStringLiteral("[$1]"), manyGroups), QStringLiteral("[a]"));
    }
}

TEST(Regex, RangesAreUtf16CodeUnitsAcrossSurrogatePairs)
{
    // Each U+1F600 takes two UTF-16 code units, so 'a' sits at offset 2 and 'b' at offset 5.
    const QString text = QString::fromUtf16(u"\U0001F600a\U0001F600b");
    EXPECT_EQ(wholeRanges(Regex(QStringLiteral("[ab]")), text), (QList<TextRange>{{2, 1}, {5, 1}}));
    // "." takes a whole code point.
    EXPECT_EQ(wholeRanges(Regex(QStringLiteral(".")), text),
              (QList<TextRange>{{0, 2}, {2, 1}, {3, 2}, {5, 1}}));
    // \p{So} matches the emoji, and its range covers both code units of the pair, starting at
    // offset 3.
    const std::optional<RegexMatch> m = Regex(QStringLiteral("(\\p{So})(b)")).firstMatch(text);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->range(1), (TextRange{3, 2}));
    EXPECT_EQ(m->captured(1), QString::fromUtf16(u"\U0001F600"));
    EXPECT_EQ(m->range(2), (TextRange{5, 1}));
}

TEST(Regex, EmptyMatchesAdvanceAndNeverSplitASurrogatePair)
{
    // After "aaa" ends at offset 4, an empty match is still reported at 4 (before 'c') and again
    // at the end of the text, 5. The replacement below therefore yields four dashes.
    EXPECT_EQ(wholeRanges(Regex(QStringLiteral("a*")), QStringLiteral("baaac")),
              (QList<TextRange>{{0, 0}, {1, 3}, {4, 0}, {5, 0}}));
    EXPECT_EQ(Regex(QStringLiteral("a*")).replaceAll(QStringLiteral("baaac"), QStringLiteral("-")),
              QStringLiteral("-b--c-"));
    // An empty pattern matches at offsets 0, 1 and 3, but not at 2, which lies inside the
    // surrogate pair.
    EXPECT_EQ(wholeRanges(Regex(QString()), QString::fromUtf16(u"x\U0001F600")),
              (QList<TextRange>{{0, 0}, {1, 0}, {3, 0}}));
    // An empty text still holds one empty match, at offset 0.
    EXPECT_EQ(Regex(QStringLiteral("x*")).matches(QString()).size(), 1);
}

TEST(Regex, GroupsThatTookNoPartAreNotFound)
{
    const std::optional<RegexMatch> m =
        Regex(QStringLiteral("(x)?(b)")).firstMatch(QStringLiteral("abc"));
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->groupCount(), 2);
    EXPECT_FALSE(m->range(1).isFound());
    // captured() returns a null string, not just an empty one, both for a group that took no part
    // and for a group number beyond groupCount.
    EXPECT_TRUE(m->captured(1).isNull());
    EXPECT_EQ(m->captured(2), QStringLiteral("b"));
    EXPECT_TRUE(m->captured(7).isNull());
}

namespace {
struct MatchCase
{
    const char16_t *pattern;
    // A flag set, so a row can combine options. RegexOption::None stands for no options.
    RegexOptions options;
    const char16_t *text;
    QList<TextRange> expected;
};

// Row notes: under UseUnixLineSeparators only LF ends a line, so "." takes "\r". Under
// AllowCommentsAndWhitespace the pattern reduces to "ab", found at offset 4. In "x[a-z0-9-]?+-" on
// "x- xa-", the possessive class takes the "-" at offset 1 and leaves no "-" to follow, so the
// only match is at offset 3.
const MatchCase matchCases[] = {
    // No options: "^"/"$" are the whole text, "." stops at line ends, case counts.
    {u"^b", RegexOption::None, u"a\nb", {}},
    {u"(?m)^b", RegexOption::None, u"a\nb", {{2, 1}}},
    {u"^b", RegexOption::AnchorsMatchLines, u"a\nb", {{2, 1}}},
    {u"a.b", RegexOption::None, u"a\nb", {}},
    {u"(?s)a.b", RegexOption::None, u"a\nb", {{0, 3}}},
    {u"a.b", RegexOption::DotMatchesLineSeparators, u"a\nb", {{0, 3}}},
    {u"a.b", RegexOption::None, u"a\u2028b", {}}, // ICU's line ends, not just LF
    {u"a.b", RegexOption::UseUnixLineSeparators, u"a\rb", {{0, 3}}},
    {u"abc", RegexOption::None, u"xABC", {}},
    {u"(?i)abc", RegexOption::None, u"xABC", {{1, 3}}},
    {u"abc", RegexOption::CaseInsensitive, u"xABC", {{1, 3}}},
    {u"a.b", RegexOption::IgnoreMetacharacters, u"axb a.b", {{4, 3}}},
    {u"a b # comment", RegexOption::AllowCommentsAndWhitespace, u"a b ab", {{4, 2}}},
    // Possessive quantifiers and atomic groups give nothing back.
    {u"a++a", RegexOption::None, u"aaa", {}},
    {u"a+a", RegexOption::None, u"aaa", {{0, 3}}},
    {u"(?>a+)b", RegexOption::None, u"aab", {{0, 3}}},
    {u"x[a-z0-9-]?+-", RegexOption::None, u"x- xa-", {{3, 3}}},
    // Look-behind, negative and positive.
    {u"(?<!=\")http", RegexOption::None, u"=\"http http", {{7, 4}}},
    {u"(?<=\\$)\\d+", RegexOption::None, u"7 $12", {{3, 2}}},
    // Unicode classes.
    {u"\\p{L}+", RegexOption::None, u"12Gr\u00fc\u00dfe!\u03b1\u03b2", {{2, 5}, {8, 2}}},
    {u"\\Ax", RegexOption::None, u"xx", {{0, 1}}},
};

class RegexMatching : public testing::TestWithParam<MatchCase>
{
};
} // namespace

TEST_P(RegexMatching, FindsAllNonOverlappingMatches)
{
    const MatchCase &c = GetParam();
    const Regex regex(QString::fromUtf16(c.pattern), c.options);
    ASSERT_TRUE(regex.isValid()) << regex.errorString().toStdString();
    // Each row lists every match in order, so a missing or an extra match fails the comparison.
    EXPECT_EQ(wholeRanges(regex, QString::fromUtf16(c.text)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, RegexMatching, testing::ValuesIn(matchCases));

// The match is searched from the given offset, but look-behind can still inspect the text before
// it.
TEST(Regex, FirstMatchStartsAtFromButSeesTheTextBefore)
{
    const Regex regex(QStringLiteral("(?<=a)b"));
    const QString text = QStringLiteral("abab");
    // From offset 1, the "a" at offset 0 satisfies the look-behind, so the "b" at offset 1
    // matches.
    EXPECT_EQ(regex.firstMatch(text, 1)->range(), (TextRange{1, 1}));
    EXPECT_EQ(regex.firstMatch(text, 2)->range(), (TextRange{3, 1}));
    // An offset equal to the text length, one past the end, or a negative one gives no match
    // rather than an error.
    EXPECT_FALSE(regex.firstMatch(text, 4).has_value());
    EXPECT_FALSE(regex.firstMatch(text, 5).has_value());
    EXPECT_FALSE(regex.firstMatch(text, -1).has_value());
}

TEST(Regex, MatchesEntirely)
{
    const Regex regex(QStringLiteral("(a+)"));
    EXPECT_TRUE(regex.matchesEntirely(QStringLiteral("aaa")));
    EXPECT_FALSE(regex.matchesEntirely(QStringLiteral("aab")));
}

// Traced: "1" at offset 1 becomes "2@1", and "22" at offset 4 becomes "44@4". The text between the
// matches is kept.
TEST(Regex, ReplaceAllWithACallback)
{
    const Regex regex(QStringLiteral("(\\d+)"));
    const QString out = regex.replaceAll(QStringLiteral("a1 b22 c"), [](const RegexMatch &m) {
        return QString::number(m.captured(1).toInt() * 2) + QLatin1Char('@') +
               QString::number(m.range().location);
    });
    EXPECT_EQ(out, QStringLiteral("a2@1 b44@4 c"));
}

TEST(Regex, InvalidPatternIsLoggedOnceAndMatchesNothing)
{
    // Two objects built from the same pattern produce one log line. The compile result is
    // therefore shared per pattern text and options.
    LogCapture log;
    const QString pattern = QStringLiteral("(unclosed[");
    const Regex first(pattern);
    const Regex second(pattern);
    EXPECT_FALSE(first.isValid());
    EXPECT_FALSE(first.errorString().isEmpty());
    // An invalid pattern reports zero groups. Every operation then behaves as if there were no
    // match, and replaceAll returns its input unchanged.
    EXPECT_EQ(first.groupCount(), 0);
    EXPECT_TRUE(first.matches(QStringLiteral("(unclosed[")).isEmpty());
    EXPECT_FALSE(second.firstMatch(QStringLiteral("x")).has_value());
    EXPECT_FALSE(second.matchesEntirely(QString()));
    EXPECT_EQ(second.replaceAll(QStringLiteral("abc"), QStringLiteral("x")), QStringLiteral("abc"));
    EXPECT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.contains(pattern));
    // The same text with other options is another pattern.
    EXPECT_FALSE(Regex(pattern, RegexOption::CaseInsensitive).isValid());
    EXPECT_EQ(log.messages().size(), 2);
}

TEST_F(RegexTimeLimit, CatastrophicBacktrackingGivesNoMatchAndALogLine)
{
    // (a+)+b on forty a's would take longer than the age of the universe.
    LogCapture log;
    // Without a match, the default time limit ends the search. The log line names the pattern and
    // ICU's time-out status.
    const QString text(40, QLatin1Char('a'));
    EXPECT_FALSE(Regex(QStringLiteral("(a+)+b")).firstMatch(text).has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("(a+)+b")));
    EXPECT_TRUE(log.contains(QStringLiteral("U_REGEX_TIME_OUT")));

    log.clear();
    // The lower limit must also end matchesEntirely, and the log must hold exactly one line for
    // that call.
    Regex::setTimeLimit(50);
    EXPECT_FALSE(Regex(QStringLiteral("(a+)+b")).matchesEntirely(text));
    EXPECT_EQ(log.messages().size(), 1);
}

TEST_F(RegexTimeLimit, AMatchThatGivesUpLeavesTheRestOfTheTextUnchanged)
{
    Regex::setTimeLimit(50);
    LogCapture log;
    const QString text =
        QStringLiteral("x x ") + QString(40, QLatin1Char('a')) + QStringLiteral(" x");
    // The matches before the runaway one are replaced; from there on nothing is.
    EXPECT_EQ(Regex(QStringLiteral("x|(a+)+b")).replaceAll(text, QStringLiteral("y")),
              QStringLiteral("y y ") + QString(40, QLatin1Char('a')) + QStringLiteral(" x"));
    EXPECT_EQ(Regex(QStringLiteral("x|(a+)+b")).matches(text).size(), 2);
    // One line for each of the two timed-out searches, one from replaceAll and one from matches.
    EXPECT_EQ(log.messages().size(), 2);
}

TEST(Regex, HundredThousandLineNoteDoesNotOverflowTheStack)
{
    // With ICU's default backtracking stack this pattern fails on such a text with
    // U_REGEX_STACK_OVERFLOW.
    QString text;
    for (int i = 0; i < 100000; ++i)
        text += QStringLiteral("> quoted line %1\n").arg(i);
    LogCapture log;
    // "(?:.|\n)*" consumes the entire text, so group 1 must span from 0 to text.size(). An empty
    // log shows that the engine reported no error.
    const std::optional<RegexMatch> m = Regex(QStringLiteral("((?:.|\\n)*)$")).firstMatch(text);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->range(1), (TextRange{0, text.size()}));
    EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join(u'\n').toStdString();
}

TEST(Regex, EscapedPatternAndTemplateRoundTrip)
{
    const QStringList literals = {
        QStringLiteral("a.b*c+d?e(f)g[h]i{j}k|l^m$n\\o/p"),
        QStringLiteral(" # spaces and \\Q quote \\E"),
        QStringLiteral("$1 \\$0 -] [^x]"),
        QString::fromUtf16(u"\u00e9\U0001F600\t\n\u2028\u00a0\u3000"),
    };
    for (const QString &literal : literals) {
        for (RegexOptions options : {RegexOptions(RegexOption::None),
                                     RegexOptions(RegexOption::AllowCommentsAndWhitespace)}) {
            // escapedPattern must also hold under AllowCommentsAndWhitespace, where unescaped
            // spaces and "#" would be dropped from the pattern.
            const Regex regex(Regex::escapedPattern(literal), options);
            ASSERT_TRUE(regex.isValid()) << literal.toStdString();
            EXPECT_TRUE(regex.matchesEntirely(literal)) << literal.toStdString();
        }
        // escapedTemplate must expand to the literal unchanged, "$" and "\\" included, so "<x>"
        // becomes "<" + literal + ">".
        EXPECT_EQ(Regex(QStringLiteral("x"))
                      .replaceAll(QStringLiteral("<x>"), Regex::escapedTemplate(literal)),
                  QLatin1Char('<') + literal + QLatin1Char('>'));
    }
}

TEST(Regex, ReplaceLiteral)
{
    struct Case
    {
        const char16_t *text, *find, *replacement;
        Qt::CaseSensitivity cs;
        const char16_t *expected;
    };
    // Hits are found left to right and never overlap: "aaaa" gives "bb", and "aaa" gives "ba". An
    // empty find string, or one longer than the text, leaves the text unchanged, and the
    // replacement is inserted verbatim, never expanded.
    const Case cases[] = {
        {u"a.b.c", u".", u"$1\\", Qt::CaseSensitive, u"a$1\\b$1\\c"},
        {u"aaaa", u"aa", u"b", Qt::CaseSensitive, u"bb"},
        {u"aaa", u"aa", u"b", Qt::CaseSensitive, u"ba"},
        {u"abc", u"", u"x", Qt::CaseSensitive, u"abc"},
        {u"abc", u"abcd", u"x", Qt::CaseSensitive, u"abc"},
        {u"abc", u"b", u"", Qt::CaseSensitive, u"ac"},
        {u"{++x++}{++", u"{++", u"<ins>", Qt::CaseSensitive, u"<ins>x++}<ins>"},
        {u"Ab aB ab", u"ab", u"X", Qt::CaseInsensitive, u"X X X"},
        {u"Ab aB ab", u"ab", u"X", Qt::CaseSensitive, u"Ab aB X"},
        {u"\U0001F600x\U0001F600", u"\U0001F600", u"-", Qt::CaseSensitive, u"-x-"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Regex::replaceLiteral(QString::fromUtf16(c.text), QString::fromUtf16(c.find),
                                        QString::fromUtf16(c.replacement), c.cs),
                  QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.text).toStdString();

    // Many hits in a long text: every one replaced, the result has the right length.
    const QString many = QStringLiteral("ab").repeated(200000);
    const QString replaced =
        Regex::replaceLiteral(many, QStringLiteral("b"), QStringLiteral("xyz"));
    // Each of the 200000 "b" characters grows to three characters: 200000 × (1 + 3) = 800000.
    EXPECT_EQ(replaced.size(), 800000);
    EXPECT_EQ(replaced.count(QStringLiteral("axyz")), 200000);
}

TEST(Regex, CacheIsSharedSafelyByManyThreads)
{
    LogCapture log;
    const QStringList patterns = {QStringLiteral("(\\w+)@(\\w+)"), QStringLiteral("(?i)mail"),
                                  QStringLiteral("[0-9]+"), QStringLiteral("(?m)^x"),
                                  QStringLiteral("broken(")};
    const QString text = QStringLiteral("Mail me at anna@example 42 times\nx");
    // Threads count failures in an atomic instead of calling EXPECT, and the main thread checks
    // the total after all threads have joined.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop variable changes while the threads run.
        // Everything else is captured by reference and outlives the joins below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                // Fresh patterns race to be compiled; the shared ones race to be read.
                const Regex fresh(QStringLiteral("t%1r%2|(a)").arg(t % 2).arg(round));
                if (fresh.groupCount() != 1)
                    ++failures;
                // "anna@example" is rewritten with the groups swapped, to "example/anna".
                if (Regex(patterns[0]).replaceAll(text, QStringLiteral("$2/$1")) !=
                    QStringLiteral("Mail me at example/anna 42 times\nx"))
                    ++failures;
                // "(?i)mail" finds only "Mail", the first run of digits is "42", and "(?m)^x"
                // finds the "x" that starts the last line.
                if (Regex(patterns[1]).matches(text).size() != 1 ||
                    Regex(patterns[2]).firstMatch(text)->captured() != QStringLiteral("42") ||
                    Regex(patterns[3]).matches(text).size() != 1 || Regex(patterns[4]).isValid())
                    ++failures;
            }
        });
    }
    // The threads are joined before failures and the log are read, so every count is final.
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    // The broken pattern was compiled, and logged, only once among all threads.
    EXPECT_EQ(log.messages().size(), 1) << log.messages().join(u'\n').toStdString();
}
