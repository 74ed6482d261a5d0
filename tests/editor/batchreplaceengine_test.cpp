#include "editor/batchreplaceengine.h"
#include "platform/log.h"
#include "platform/regex.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {
BatchReplaceRule literal(const char *search, const char *replace)
{
    return {QString::fromUtf8(search), QString::fromUtf8(replace), false};
}
BatchReplaceRule pattern(const char *search, const char *replace)
{
    return {QString::fromUtf8(search), QString::fromUtf8(replace), true};
}

struct ReplaceAllCase
{
    const char *name;
    QList<BatchReplaceRule> rules;
    const char *text;
    const char *expected;
};

class ReplaceAllTest : public ::testing::TestWithParam<ReplaceAllCase>
{
};

TEST_P(ReplaceAllTest, AppliesRulesInOrder)
{
    const ReplaceAllCase &c = GetParam();
    EXPECT_EQ(BatchReplaceEngine::replaceAll(QString::fromUtf8(c.text), c.rules),
              QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ReplaceAllTest,
    ::testing::Values(
        ReplaceAllCase{"NonOverlapping", {literal("aa", "b")}, "aaaa", "bb"},
        ReplaceAllCase{"ChainedInOrder", {literal("a", "b"), literal("b", "c")}, "ab", "cc"},
        ReplaceAllCase{"ChainedReversed", {literal("b", "c"), literal("a", "b")}, "ab", "bc"},
        ReplaceAllCase{"CaseSensitive", {literal("Word", "X")}, "word Word WORD", "word X WORD"},
        ReplaceAllCase{"EmptySearchChangesNothing", {literal("", "x")}, "abc", "abc"},
        ReplaceAllCase{"EmptyReplaceDeletes", {literal(" ", "")}, "a b c", "abc"},
        ReplaceAllCase{
            "LiteralIgnoresMetacharacters", {literal("a.b$1", "\\$0")}, "a.b$1 axb", "\\$0 axb"},
        ReplaceAllCase{"PatternWithGroups",
                       {pattern("(\\w+)@(\\w+)", "$2 at $1")},
                       "me@home, you@work",
                       "home at me, work at you"},
        ReplaceAllCase{
            "PatternEscapedDollar", {pattern("\\d+", "\\$$0")}, "5 and 10", "$5 and $10"},
        ReplaceAllCase{"EmptyMatchesLeaveTextAlone", {pattern("x*", "-")}, "axxb", "a-b"},
        ReplaceAllCase{"InvalidPatternIgnored", {pattern("(", "x"), literal("a", "b")}, "a(", "b("},
        ReplaceAllCase{"PatternAndLiteralChain",
                       {pattern("\\s+", " "), literal("a b", "ab")},
                       "a \t\n b",
                       "ab"},
        ReplaceAllCase{
            "SurrogatePairs", {literal("\xF0\x9F\x98\x80", ":)")}, "x\xF0\x9F\x98\x80y", "x:)y"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BatchReplaceEngineTest, FindsNonOverlappingHitsSortedWithRuleOrderKeptOnTies)
{
    const QList<BatchReplaceRule> rules{literal("aa", "b"), literal("a", "c"), literal("", "z"),
                                        pattern("a+", "d")};
    const QList<BatchReplaceMatch> hits = BatchReplaceEngine::findMatches(u"aaaa"_s, rules);
    QList<std::pair<qsizetype, qsizetype>> seen; // location, rule
    for (const BatchReplaceMatch &hit : hits)
        seen.append({hit.location, hit.rule});
    const QList<std::pair<qsizetype, qsizetype>> expected{{0, 0}, {0, 1}, {0, 3}, {1, 1},
                                                          {2, 0}, {2, 1}, {3, 1}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(hits.at(2).length, 4); // the pattern's one greedy hit
    EXPECT_EQ(hits.at(0).replace, u"b"_s);
}

TEST(BatchReplaceEngineTest, FindsNothingForEmptyOrInvalidOrEmptyMatchingRules)
{
    LogCapture log;
    const QList<BatchReplaceRule> rules{literal("", "x"), pattern("[", "x"), pattern("^", "x"),
                                        literal("zz", "x")};
    EXPECT_TRUE(BatchReplaceEngine::findMatches(u"abc"_s, rules).isEmpty());
    EXPECT_TRUE(log.contains(u"pattern \"[\" ignored"_s));
}

TEST(BatchReplaceEngineTest, LogsEveryHit)
{
    LogCapture log;
    BatchReplaceEngine::findMatches(u"x x"_s, {literal("x", "y")});
    EXPECT_EQ(log.messages().filter(u"GEFUNDEN: "_s).size(), 2);
}

TEST(BatchReplaceEngineTest, RunawayPatternGivesUpInsteadOfHanging)
{
    LogCapture log;
    struct Limit // a small budget keeps the test quick; what matters is that it ends
    {
        int saved = Regex::timeLimit();
        Limit() { Regex::setTimeLimit(20); }
        ~Limit() { Regex::setTimeLimit(saved); }
    } limit;
    const QString text = QString(40, u'a') + u'!';
    const QList<BatchReplaceRule> rules{pattern("(a+)+$", "x"), literal("!", "?")};
    EXPECT_EQ(BatchReplaceEngine::findMatches(text, rules).size(), 1);
    EXPECT_EQ(BatchReplaceEngine::replaceAll(text, rules), QString(40, u'a') + u'?');
    EXPECT_TRUE(log.contains(u"gave up"_s));
}

TEST(BatchReplaceEngineTest, ReplacementOnlyWhileTheTextStillHoldsTheHit)
{
    const BatchReplaceMatch lit{u"cat"_s, u"dog"_s, 4, 3, 0, false};
    EXPECT_EQ(BatchReplaceEngine::replacementFor(u"the cat"_s, lit), u"dog"_s);
    EXPECT_EQ(BatchReplaceEngine::replacementFor(u"the cap"_s, lit), std::nullopt);
    EXPECT_EQ(BatchReplaceEngine::replacementFor(u"the ca"_s, lit), std::nullopt);

    const BatchReplaceMatch re{u"(\\d+)-(\\d+)"_s, u"$2-$1"_s, 2, 5, 0, true};
    EXPECT_EQ(BatchReplaceEngine::replacementFor(u"x 12-34"_s, re), u"34-12"_s);
    // The pattern now matches there with another length: the hit is gone.
    EXPECT_EQ(BatchReplaceEngine::replacementFor(u"x 12-345"_s, re), std::nullopt);
    EXPECT_EQ(BatchReplaceEngine::replacementFor(u"x ab-cd"_s, re), std::nullopt);
}

TEST(BatchReplaceRuleTest, ReadsStoredValuesAndWritesRegexOnlyWhenSet)
{
    EXPECT_EQ(BatchReplaceRule::fromVariant(QVariantMap{{"search", "a"}, {"replace", "b"}}),
              literal("a", "b"));
    EXPECT_EQ(BatchReplaceRule::fromVariant(
                  QVariantMap{{"search", "a"}, {"replace", "b"}, {"regex", true}}),
              pattern("a", "b"));
    EXPECT_EQ(BatchReplaceRule::fromVariant(QVariantMap{{"search", 5}}), BatchReplaceRule{});
    EXPECT_EQ(BatchReplaceRule::fromVariant(u"text"_s), BatchReplaceRule{});
    EXPECT_FALSE(literal("a", "b").toVariant().contains(u"regex"_s));
    EXPECT_EQ(pattern("a", "b").toVariant().value(u"regex"_s), QVariant(true));
}

} // namespace
