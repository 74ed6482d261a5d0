/*
 * Tests BatchReplaceEngine's functions on plain strings. rewriteAll applies the rules in order and
 * returns a TextRewrite whose spans map source ranges to result ranges. findMatches lists the hits
 * of every rule in the unchanged text, and replacementFor checks that a hit still holds its search
 * text. The parameterised suite checks each rewrite forward by replaying its spans and backward
 * through its inverse.
 */
#include "editor/batchreplaceengine.h"
#include "platform/log.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {
BatchReplaceRule literal(const char *search, const char *replace)
{
    return {QString::fromUtf8(search), QString::fromUtf8(replace)};
}

// One row of the suite: name becomes the test name through the lambda passed to
// INSTANTIATE_TEST_SUITE_P, and text and expected are UTF-8.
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

// The rewrite gives the text after all rules, and its ranges, made one by one in the
// text before (the last first), give it too: each range holds what it became.
TEST_P(ReplaceAllTest, AppliesRulesInOrder)
{
    const ReplaceAllCase &c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    const QString expected = QString::fromUtf8(c.expected);
    const TextRewrite rewrite = BatchReplaceEngine::rewriteAll(text, c.rules);
    EXPECT_EQ(rewrite.result, expected);
    // An empty rewrite must mean exactly that the text is unchanged, as in ReplacedByItself.
    EXPECT_EQ(rewrite.isEmpty(), text == expected);
    EXPECT_EQ(rewrite.sourceSize(), text.size());
    QString made = text;
    qsizetype end = text.size();
    // Spans are applied last first, so each replacement leaves the offsets of the earlier ones
    // valid; end holds the previous span's start, which checks that the spans are sorted and
    // disjoint.
    for (auto span = rewrite.spans.crbegin(); span != rewrite.spans.crend(); ++span) {
        EXPECT_LE(span->to, end) << "ranges out of order or overlapping";
        EXPECT_LE(span->from, span->to);
        end = span->from;
        made.replace(span->from, span->to - span->from,
                     rewrite.result.mid(span->resultFrom, span->resultTo - span->resultFrom));
    }
    EXPECT_EQ(made, expected);
    // And back: the inverse of the rewrite gives the text before.
    const TextRewrite inverse = rewrite.inverted(text);
    QString undone = rewrite.result;
    for (auto span = inverse.spans.crbegin(); span != inverse.spans.crend(); ++span)
        undone.replace(span->from, span->to - span->from,
                       inverse.result.mid(span->resultFrom, span->resultTo - span->resultFrom));
    EXPECT_EQ(undone, text);
}

// Worked example, ThreeRulesOverlapping: "ababa" gives "cca" after ab→c, then "da" after cc→d,
// then "" after da→"". In ChainedReversed, b→c runs first, so "ab" gives "ac" and then "bc".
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
            "SurrogatePairs", {literal("\xF0\x9F\x98\x80", ":)")}, "x\xF0\x9F\x98\x80y", "x:)y"},
        // A later rule's hit that takes in what an earlier one put in, or the place
        // where it took text out, or reaches over several of its ranges.
        ReplaceAllCase{"HitInsideAnEarlierReplacement",
                       {literal("a", "xyz"), literal("y", "-")},
                       "a b a",
                       "x-z b x-z"},
        ReplaceAllCase{"HitAcrossARemoval", {literal(" ", ""), literal("ab", "Z")}, "a b ab", "ZZ"},
        ReplaceAllCase{
            "HitOverSeveralReplacements", {literal("a", "b"), literal("bcb", "!")}, "acaca", "!cb"},
        ReplaceAllCase{
            "HitsBesideEarlierOnes", {literal("a", "bb"), literal("c", "")}, "acaca", "bbbbbb"},
        ReplaceAllCase{"NoHitAnywhere", {literal("q", "z"), literal("w", "")}, "abc", "abc"},
        ReplaceAllCase{"ReplacedByItself", {literal("b", "b")}, "abc", "abc"},
        ReplaceAllCase{"ThreeRulesOverlapping",
                       {literal("ab", "c"), literal("cc", "d"), literal("da", "")},
                       "ababa",
                       ""}),
    [](const auto &info) { return std::string(info.param.name); });

// Hits are taken on the original text, without chaining. "aa" hits at 0 and 2 without overlap, "a"
// at each of 0 to 3, the empty search nowhere and "aaaa" once at 0 with length 4. Sorting by
// location, with the rule index breaking ties, gives the seven pairs listed.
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

// For each limit, from 0 up to more than the seven hits, the result must be a prefix of the full
// sorted list: the limit cuts by location across all rules, not per rule.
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

// An empty search, an absent "zz" and a literal "." all give no hit in "abc".
TEST(BatchReplaceEngineTest, FindsNothingForEmptyOrAbsentSearchTexts)
{
    const QList<BatchReplaceRule> rules{literal("", "x"), literal("zz", "x"), literal(".", "x")};
    EXPECT_TRUE(BatchReplaceEngine::findMatches(u"abc"_s, rules).isEmpty());
}

// Two "x" hits must give exactly two log lines carrying the engine's per-hit marker.
TEST(BatchReplaceEngineTest, LogsEveryHit)
{
    LogCapture log;
    BatchReplaceEngine::findMatches(u"x x"_s, {literal("x", "y")});
    EXPECT_EQ(log.messages().filter(u"GEFUNDEN: "_s).size(), 2);
}

// The match is "cat" at 4 with length 3; a replacement is given only while that range still reads
// "cat", and not for "cap" or for a text that ends inside the range.
TEST(BatchReplaceEngineTest, ReplacementOnlyWhileTheTextStillHoldsTheHit)
{
    const BatchReplaceMatch lit{u"cat"_s, u"dog"_s, 4, 3, 0};
    EXPECT_EQ(BatchReplaceEngine::replacementFor(u"the cat"_s, lit), u"dog"_s);
    EXPECT_EQ(BatchReplaceEngine::replacementFor(u"the cap"_s, lit), std::nullopt);
    EXPECT_EQ(BatchReplaceEngine::replacementFor(u"the ca"_s, lit), std::nullopt);
}

// A map with both texts gives the rule. A non-string search or a value that is not a map gives a
// default rule. Writing puts out both keys.
TEST(BatchReplaceRuleTest, ReadsStoredValuesAndWritesBothTexts)
{
    EXPECT_EQ(BatchReplaceRule::fromVariant(QVariantMap{{"search", "a"}, {"replace", "b"}}),
              literal("a", "b"));
    EXPECT_EQ(BatchReplaceRule::fromVariant(QVariantMap{{"search", 5}}), BatchReplaceRule{});
    EXPECT_EQ(BatchReplaceRule::fromVariant(u"text"_s), BatchReplaceRule{});
    EXPECT_EQ(literal("a", "b").toVariant(), (QVariantMap{{"search", "a"}, {"replace", "b"}}));
}

} // namespace
