#include "editor/batchreplaceengine.h"
#include "platform/log.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {
BatchReplaceRule literal(const char *search, const char *replace)
{
    return {QString::fromUtf8(search), QString::fromUtf8(replace)};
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
        ReplaceAllCase{
            "SurrogatePairs", {literal("\xF0\x9F\x98\x80", ":)")}, "x\xF0\x9F\x98\x80y", "x:)y"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BatchReplaceEngineTest, FindsNonOverlappingHitsSortedWithRuleOrderKeptOnTies)
{
    const QList<BatchReplaceRule> rules{literal("aa", "b"), literal("a", "c"), literal("", "z"),
                                        literal("aaaa", "d")};
    const QList<BatchReplaceMatch> hits = BatchReplaceEngine::findMatches(u"aaaa"_s, rules);
    QList<std::pair<qsizetype, qsizetype>> seen; // location, rule
    for (const BatchReplaceMatch &hit : hits)
        seen.append({hit.location, hit.rule});
    const QList<std::pair<qsizetype, qsizetype>> expected{{0, 0}, {0, 1}, {0, 3}, {1, 1},
                                                          {2, 0}, {2, 1}, {3, 1}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(hits.at(2).length, 4); // the third rule's one hit
    EXPECT_EQ(hits.at(0).replace, u"b"_s);
}

TEST(BatchReplaceEngineTest, ALimitKeepsTheFirstHitsByLocationAcrossRules)
{
    const QList<BatchReplaceRule> rules{literal("aa", "b"), literal("a", "c"), literal("", "z"),
                                        literal("aaaa", "d")};
    for (qsizetype limit : {0, 1, 3, 5, 7, 20}) {
        const QList<BatchReplaceMatch> all = BatchReplaceEngine::findMatches(u"aaaa"_s, rules);
        EXPECT_EQ(BatchReplaceEngine::findMatches(u"aaaa"_s, rules, limit),
                  all.mid(0, std::min(limit, all.size())))
            << limit;
    }
}

TEST(BatchReplaceEngineTest, FindsNothingForEmptyOrAbsentSearchTexts)
{
    const QList<BatchReplaceRule> rules{literal("", "x"), literal("zz", "x"), literal(".", "x")};
    EXPECT_TRUE(BatchReplaceEngine::findMatches(u"abc"_s, rules).isEmpty());
}

TEST(BatchReplaceEngineTest, LogsEveryHit)
{
    LogCapture log;
    BatchReplaceEngine::findMatches(u"x x"_s, {literal("x", "y")});
    EXPECT_EQ(log.messages().filter(u"GEFUNDEN: "_s).size(), 2);
}

TEST(BatchReplaceEngineTest, ReplacementOnlyWhileTheTextStillHoldsTheHit)
{
    const BatchReplaceMatch lit{u"cat"_s, u"dog"_s, 4, 3, 0};
    EXPECT_EQ(BatchReplaceEngine::replacementFor(u"the cat"_s, lit), u"dog"_s);
    EXPECT_EQ(BatchReplaceEngine::replacementFor(u"the cap"_s, lit), std::nullopt);
    EXPECT_EQ(BatchReplaceEngine::replacementFor(u"the ca"_s, lit), std::nullopt);

}

TEST(BatchReplaceRuleTest, ReadsStoredValuesAndWritesBothTexts)
{
    EXPECT_EQ(BatchReplaceRule::fromVariant(QVariantMap{{"search", "a"}, {"replace", "b"}}),
              literal("a", "b"));
    EXPECT_EQ(BatchReplaceRule::fromVariant(QVariantMap{{"search", 5}}), BatchReplaceRule{});
    EXPECT_EQ(BatchReplaceRule::fromVariant(u"text"_s), BatchReplaceRule{});
    EXPECT_EQ(literal("a", "b").toVariant(), (QVariantMap{{"search", "a"}, {"replace", "b"}}));
}

} // namespace
