/*
 * Tests batch replacing at two levels. The first is `BatchReplaceEngine`'s static functions:
 * applying ordered rules, listing hits, and re-checking one hit against changed text. The second
 * is how `BatchReplaceRule` reads and writes stored values. The rest drives `FastBatchReplace` on
 * a plain string `Buffer`: rules come from a defaults file in a temporary directory, and each
 * replacement goes through an `UndoableReplacer` into an `EditorUndoManager`. Observers on the
 * default notification center count the save requests and the interface notices that the batch
 * posts.
 */
#include "editor/fastbatchreplace.h"
#include "editor/undoablereplacer.h"
#include "platform/log.h"
#include "platform/notificationcenter.h"
#include "platform/userdefaults.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {
// The third member false makes the search text match as it stands, metacharacters included, as
// LiteralIgnoresMetacharacters checks.
BatchReplaceRule literal(const char *search, const char *replace)
{
    return {QString::fromUtf8(search), QString::fromUtf8(replace), false};
}
// The third member true makes the search a regular expression, whose replacement may use $n groups
// and \$ for a dollar.
BatchReplaceRule pattern(const char *search, const char *replace)
{
    return {QString::fromUtf8(search), QString::fromUtf8(replace), true};
}

// --- the engine

struct ReplaceAllCase
{
    // Used as the suffix of each generated test name by the lambda at the end of the
    // instantiation.
    const char *name;
    QList<BatchReplaceRule> rules;
    const char *text;
    const char *expected;
};

class ReplaceAllTest : public ::testing::TestWithParam<ReplaceAllCase>
{
};

// `replaceAll` runs each rule over the result of the one before it: in ChainedInOrder "ab" becomes
// "bb" and then "cc"; reversed, "b"→"c" runs first, giving "ac" and then "bc".
TEST_P(ReplaceAllTest, AppliesRulesInOrder)
{
    const ReplaceAllCase &c = GetParam();
    EXPECT_EQ(BatchReplaceEngine::replaceAll(QString::fromUtf8(c.text), c.rules),
              QString::fromUtf8(c.expected));
}

// Edge cases: "aa" in "aaaa" gives two hits, not three; the empty matches of "x*" in "axxb" are
// skipped, so only "xx" becomes "-"; an invalid pattern is dropped while the rules after it still
// run; a character outside the BMP is matched whole.
INSTANTIATE_TEST_SUITE_P(
    Rules, ReplaceAllTest,
    ::testing::Values(
        ReplaceAllCase{"NonOverlapping", {literal("aa", "b")}, "aaaa", "bb"},
        ReplaceAllCase{"ChainedInOrder", {literal("a", "b"), literal("b", "c")}, "ab", "cc"},
        ReplaceAllCase{"ChainedReversed", {literal("b", "c"), literal("a", "b")}, "ab", "bc"},
        ReplaceAllCase{"CaseSensitive", {literal("Word", "X")}, "word Word WORD", "word X WORD"},
        ReplaceAllCase{"EmptySearchChangesNothing", {literal("", "x")}, "abc", "abc"},
        ReplaceAllCase{"EmptyReplaceDeletes", {literal(" ", "")}, "a b c", "abc"},
        ReplaceAllCase{"LiteralIgnoresMetacharacters", {literal("a.b$1", "\\$0")}, "a.b$1 axb",
                       "\\$0 axb"},
        ReplaceAllCase{"PatternWithGroups", {pattern("(\\w+)@(\\w+)", "$2 at $1")},
                       "me@home, you@work", "home at me, work at you"},
        ReplaceAllCase{"PatternEscapedDollar", {pattern("\\d+", "\\$$0")}, "5 and 10",
                       "$5 and $10"},
        ReplaceAllCase{"EmptyMatchesLeaveTextAlone", {pattern("x*", "-")}, "axxb", "a-b"},
        ReplaceAllCase{"InvalidPatternIgnored", {pattern("(", "x"), literal("a", "b")}, "a(",
                       "b("},
        ReplaceAllCase{"PatternAndLiteralChain", {pattern("\\s+", " "), literal("a b", "ab")},
                       "a \t\n b", "ab"},
        ReplaceAllCase{"SurrogatePairs", {literal("\xF0\x9F\x98\x80", ":)")},
                       "x\xF0\x9F\x98\x80y", "x:)y"}),
    [](const auto &info) { return std::string(info.param.name); });

// The rules on "aaaa": "aa" hits at 0 and 2, "a" at 0 to 3, the empty rule nowhere, and "a+" once
// at 0. The hits of one rule do not overlap, but hits of different rules may. The merged list is
// sorted by location, with ties kept in rule order.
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
    // The third entry is rule 3's single greedy hit, covering all four characters.
    EXPECT_EQ(hits.at(2).length, 4); // the pattern's one greedy hit
    // Each hit carries its rule's replacement text.
    EXPECT_EQ(hits.at(0).replace, u"b"_s);
}

// Nothing is found: the empty literal, "[" (invalid, and logged), "^" (matches only empty text)
// and "zz" (absent).
TEST(BatchReplaceEngineTest, FindsNothingForEmptyOrInvalidOrEmptyMatchingRules)
{
    LogCapture log;
    const QList<BatchReplaceRule> rules{literal("", "x"), pattern("[", "x"), pattern("^", "x"),
                                        literal("zz", "x")};
    EXPECT_TRUE(BatchReplaceEngine::findMatches(u"abc"_s, rules).isEmpty());
    EXPECT_TRUE(log.contains(u"pattern \"[\" ignored"_s));
}

// One log line with the prefix per hit: two "x" give two lines.
TEST(BatchReplaceEngineTest, LogsEveryHit)
{
    LogCapture log;
    BatchReplaceEngine::findMatches(u"x x"_s, {literal("x", "y")});
    EXPECT_EQ(log.messages().filter(u"GEFUNDEN: "_s).size(), 2);
}

// "(a+)+$" against forty a's followed by "!" backtracks without end; the engine gives up on that
// rule and logs it, while the literal rule still finds and replaces its one hit.
TEST(BatchReplaceEngineTest, RunawayPatternGivesUpInsteadOfHanging)
{
    LogCapture log;
    const QString text = QString(40, u'a') + u'!';
    const QList<BatchReplaceRule> rules{pattern("(a+)+$", "x"), literal("!", "?")};
    EXPECT_EQ(BatchReplaceEngine::findMatches(text, rules).size(), 1);
    EXPECT_EQ(BatchReplaceEngine::replaceAll(text, rules), QString(40, u'a') + u'?');
    EXPECT_TRUE(log.contains(u"gave up"_s));
}

// A hit replaces only while the text still holds it at its location and length: "cat" at 4 in "the
// cat" gives "dog"; "cap" and a text that ends too early give nothing.
TEST(BatchReplaceEngineTest, ReplacementOnlyWhileTheTextStillHoldsTheHit)
{
    const BatchReplaceMatch lit{u"cat"_s, u"dog"_s, 4, 3, 0, false};
    EXPECT_EQ(BatchReplaceEngine::replacementFor(u"the cat"_s, lit), u"dog"_s);
    EXPECT_EQ(BatchReplaceEngine::replacementFor(u"the cap"_s, lit), std::nullopt);
    EXPECT_EQ(BatchReplaceEngine::replacementFor(u"the ca"_s, lit), std::nullopt);

    // The pattern hit at 2 with length 5 is "12-34", and its groups swap to "34-12"; "ab-cd" no
    // longer matches at all.
    const BatchReplaceMatch re{u"(\\d+)-(\\d+)"_s, u"$2-$1"_s, 2, 5, 0, true};
    EXPECT_EQ(BatchReplaceEngine::replacementFor(u"x 12-34"_s, re), u"34-12"_s);
    // The pattern now matches there with another length: the hit is gone.
    EXPECT_EQ(BatchReplaceEngine::replacementFor(u"x 12-345"_s, re), std::nullopt);
    EXPECT_EQ(BatchReplaceEngine::replacementFor(u"x ab-cd"_s, re), std::nullopt);
}

// A map with string search and replace values gives a rule, with "regex" optional and false by
// default. A non-string search, or a value that is not a map, gives a default rule. Writing omits
// "regex" unless it is true.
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

// --- the replacer on a text without a view

class Buffer : public EditableText
{
public:
    // The text lives in a plain string, so a test can change it behind the replacer, as the
    // stale-row test does.
    QString text;
    TextRange selection;
    QString string() const override { return text; }
    void replaceCharacters(TextRange range, const QString &replacement) override
    {
        // Swaps exactly the given range for the replacement, which shifts every later position by
        // the difference in length.
        text.replace(range.location, range.length, replacement);
    }
    TextRange selectedRange() const override { return selection; }
    void setSelectedRange(TextRange range) override { selection = range; }
};

// Each test gets its own defaults file, buffer and undo manager. The batch sends each insertion
// through the replacer, so every replacement lands in `undo` as a step.
class FastBatchReplaceTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    Buffer buffer;
    EditorUndoManager undo;
    UndoableReplacer replacer{buffer, undo, nullptr};
    std::unique_ptr<FastBatchReplace> batch;
    QObject listener;
    int saveRequests = 0;
    int interfaceChanges = 0;

    void SetUp() override
    {
        // The tests expect the batch's steps to be named "Batch Replace", not this name.
        replacer.setTextActionName(u"Text Action"_s);
        defaults = std::make_unique<UserDefaults>(dir.filePath(u"defaults.json"_s));
        batch = std::make_unique<FastBatchReplace>(*defaults);
        batch->setTextView(&buffer, &undo, [this](TextRange range, const QString &with) {
            replacer.undoCustomInsertionInRange(range, with);
        });
        NotificationCenter &center = NotificationCenter::defaultCenter();
        // Every save request must come with no object; the count is compared after replacing,
        // undoing and redoing.
        center.addObserver(&listener, QString::fromLatin1(TextChangedShouldBeSavedNotification),
                           [this](const Notification &n) {
                               EXPECT_EQ(n.object, nullptr);
                               ++saveRequests;
                           });
        center.addObserver(&listener,
                           QString::fromLatin1(FastBatchReplace_Dictionary_Changed_Interface),
                           [this](const Notification &) { ++interfaceChanges; });
    }
    // Removes the observers, whose lambdas capture this fixture, before the fixture is destroyed.
    void TearDown() override { NotificationCenter::defaultCenter().removeObserver(&listener); }

    // Writes the rules as a list of variant maps under the dictionary key; `awakeFromNib` is where
    // the batch reads them back.
    void useRules(const QList<BatchReplaceRule> &rules)
    {
        QVariantList list;
        for (const BatchReplaceRule &rule : rules)
            list.append(rule.toVariant());
        defaults->setObject(list, QString::fromLatin1(FastBatchReplaceDictionary));
        batch->awakeFromNib();
    }
    QList<qsizetype> locations() const
    {
        QList<qsizetype> out;
        for (const BatchReplaceMatch &m : batch->results())
            out.append(m.location);
        return out;
    }
    // Lets the search that follows an undo or redo run.
    static void settle() { QCoreApplication::processEvents(); }
};

// With no stored setting the dictionary is empty, a search finds nothing, and `replaceAll` fails
// without touching the text or the history.
TEST_F(FastBatchReplaceTest, MissingSettingMeansNoRules)
{
    buffer.text = u"anything"_s;
    batch->awakeFromNib();
    batch->action_SearchFor();
    EXPECT_TRUE(batch->dictionary().isEmpty());
    EXPECT_TRUE(batch->results().isEmpty());
    EXPECT_FALSE(batch->replaceAll());
    EXPECT_EQ(buffer.text, u"anything"_s);
    EXPECT_FALSE(undo.canUndo());
}

// "aa" hits "aa-aa" at 0 and 3; replacing the first with "bbb" adds one character, so the second
// moves to 4.
TEST_F(FastBatchReplaceTest, ReplaceSingleShiftsLaterHitsAndUndoRedoAlternate)
{
    useRules({literal("aa", "bbb")});
    buffer.text = u"aa-aa"_s;
    batch->action_SearchFor();
    EXPECT_EQ(locations(), (QList<qsizetype>{0, 3}));

    ASSERT_TRUE(batch->replaceSingle(0));
    EXPECT_EQ(buffer.text, u"bbb-aa"_s);
    EXPECT_EQ(locations(), (QList<qsizetype>{4}));
    EXPECT_EQ(undo.undoActionName(), u"Batch Replace"_s);
    EXPECT_EQ(undo.undoCount(), 1u);
    EXPECT_EQ(saveRequests, 1);

    // Each undo and redo asks for a save and, once events run, a new search. One replace plus two
    // rounds of undo and redo gives five save requests.
    for (int round = 0; round < 2; ++round) {
        undo.undo();
        settle();
        EXPECT_EQ(buffer.text, u"aa-aa"_s);
        EXPECT_EQ(locations(), (QList<qsizetype>{0, 3}));
        EXPECT_EQ(undo.redoActionName(), u"Batch Replace"_s);

        undo.redo();
        settle();
        EXPECT_EQ(buffer.text, u"bbb-aa"_s);
        EXPECT_EQ(locations(), (QList<qsizetype>{4}));
        EXPECT_EQ(undo.undoActionName(), u"Batch Replace"_s);
    }
    EXPECT_EQ(saveRequests, 5);
}

// The three rules chain on "ab ab": "bb bb", then "cc cc", then "c-c c-c", all recorded as a
// single undo step with a single save request.
TEST_F(FastBatchReplaceTest, ReplaceAllIsOneUndoStep)
{
    useRules({literal("a", "b"), literal("b", "c"), pattern("(c)(c)", "$2-$1")});
    buffer.text = u"ab ab"_s;
    ASSERT_TRUE(batch->replaceAll());
    EXPECT_EQ(buffer.text, u"c-c c-c"_s);
    EXPECT_TRUE(batch->results().isEmpty());
    EXPECT_EQ(undo.undoCount(), 1u);
    EXPECT_EQ(undo.undoActionName(), u"Batch Replace"_s);
    EXPECT_EQ(saveRequests, 1);

    undo.undo();
    settle();
    EXPECT_EQ(buffer.text, u"ab ab"_s);
    EXPECT_EQ(batch->results().size(), 6);
}

// The hit recorded at 2 no longer lies in the text, so nothing is replaced and nothing is
// recorded. The batch searches again and finds "cat" at 0.
TEST_F(FastBatchReplaceTest, StaleOrMissingRowReplacesNothingAndSearchesAgain)
{
    useRules({literal("cat", "dog")});
    buffer.text = u"a cat"_s;
    batch->action_SearchFor();
    ASSERT_EQ(locations(), (QList<qsizetype>{2}));

    buffer.text = u"cat"_s; // typed since: the recorded range now holds other text
    EXPECT_FALSE(batch->replaceSingle(0));
    EXPECT_EQ(buffer.text, u"cat"_s);
    EXPECT_EQ(locations(), (QList<qsizetype>{0}));
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(saveRequests, 0);

    // Rows outside the results, above or below, fail without a change.
    EXPECT_FALSE(batch->replaceSingle(1));
    EXPECT_FALSE(batch->replaceSingle(-1));
    EXPECT_EQ(buffer.text, u"cat"_s);
}

// "b" hits "abcb" at 1 and 3; row 1 selects {3, 1}, and row 2 does not exist.
TEST_F(FastBatchReplaceTest, ShowHitSelectsTheRange)
{
    useRules({literal("b", "x")});
    buffer.text = u"abcb"_s;
    batch->action_SearchFor();
    EXPECT_TRUE(batch->showHit(1));
    EXPECT_EQ(buffer.selection, (TextRange{3, 1}));
    EXPECT_FALSE(batch->showHit(2));
}

// An entry with a key the rule does not know is kept as stored, the new rule is appended, the
// interface is told once, and the search runs again: "x" at 0 and "\d" at 2.
TEST_F(FastBatchReplaceTest, AddingARuleStoresKeepsOtherEntriesAndTellsThePreferences)
{
    QVariantMap foreign{{"search", "x"}, {"replace", "y"}, {"note", "kept"}};
    defaults->setObject(QVariantList{foreign}, QString::fromLatin1(FastBatchReplaceDictionary));
    batch->awakeFromNib();
    buffer.text = u"x 1"_s;

    batch->action_AddItem(u"\\d"_s, u"#"_s, true);
    const QVariantList stored =
        defaults->arrayForKey(QString::fromLatin1(FastBatchReplaceDictionary));
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored.at(0).toMap(), foreign);
    EXPECT_EQ(BatchReplaceRule::fromVariant(stored.at(1)), pattern("\\d", "#"));
    EXPECT_EQ(interfaceChanges, 1);
    EXPECT_EQ(locations(), (QList<qsizetype>{0, 2}));
}

// A new stored value is read only when the preferences notification arrives, and that reload does
// not post the interface notice.
TEST_F(FastBatchReplaceTest, PreferencesNotificationReloadsAndSearchesAgain)
{
    useRules({literal("a", "b")});
    buffer.text = u"a z"_s;
    batch->action_SearchFor();
    ASSERT_EQ(locations(), (QList<qsizetype>{0}));

    defaults->setObject(QVariantList{literal("z", "q").toVariant()},
                        QString::fromLatin1(FastBatchReplaceDictionary));
    EXPECT_EQ(locations(), (QList<qsizetype>{0})); // not before the notification
    NotificationCenter::defaultCenter().post(
        QString::fromLatin1(FastBatchReplace_Dictionary_Changed_Prefs));
    EXPECT_EQ(locations(), (QList<qsizetype>{2}));
    EXPECT_EQ(interfaceChanges, 0);
}
} // namespace
