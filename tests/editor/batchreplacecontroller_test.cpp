/*
 * Drives BatchReplaceController against an in-memory Buffer instead of an editor view. The fixture
 * wires it to an EditorUndoManager and an UndoableReplacer through two callbacks, and it counts
 * the controller's save requests and the announcements of rules added by the panel. Rules are
 * stored in UserDefaults under the FastBatchReplaceDictionary key and are read on setUp() or on an
 * announcement from preferences.
 */
#include "editor/batchreplacecontroller.h"
#include "editor/batchreplacerulechanges.h"
#include "editor/editorsettingkeys.h"
#include "editor/noteeditor.h"
#include "editor/undoablereplacer.h"
#include "platform/userdefaults.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using EditorSettingKeys::FastBatchReplaceDictionary;

namespace {
BatchReplaceRule literal(const char *search, const char *replace)
{
    return {QString::fromUtf8(search), QString::fromUtf8(replace)};
}

// --- the replacer on a text without a view

class Buffer : public EditableText
{
public:
    // A minimal EditableText over a plain QString whose selection is only stored; tests can change
    // the text behind the controller's back by assigning to text.
    QString text;
    EditRange selection;
    QString string() const override { return text; }
    void replaceCharacters(EditRange range, const QString &replacement) override
    {
        text.replace(range.location, range.length, replacement);
    }
    EditRange selectedRange() const override { return selection; }
    void setSelectedRange(EditRange range) override { selection = range; }
};

class BatchReplaceControllerTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    Buffer buffer;
    EditorUndoManager undo;
    UndoableReplacer replacer{buffer, undo, nullptr};
    std::unique_ptr<BatchReplaceController> batch;
    QObject listener;
    int saveRequests = 0;
    int interfaceChanges = 0;

    void SetUp() override
    {
        replacer.setTextActionName(u"Text Action"_s);
        defaults = std::make_unique<UserDefaults>(dir.filePath(u"defaults.json"_s));
        batch = std::make_unique<BatchReplaceController>(*defaults);
        // The first callback undoes an inserted replacement through the replacer, and the second
        // registers a whole rewrite with it, so every edit lands in the undo manager the tests
        // inspect.
        batch->setTextView(
            &buffer, &undo,
            [this](EditRange range, const QString &with) {
                replacer.undoCustomInsertionInRange(range, with);
            },
            [this](const TextRewrite &rewrite) { return replacer.registerRewrite(rewrite); });
        QObject::connect(batch.get(), &BatchReplaceController::textChangedShouldBeSaved, &listener,
                         [this] { ++saveRequests; });
        QObject::connect(&BatchReplaceRuleChanges::shared(), &BatchReplaceRuleChanges::addedByPanel,
                         &listener, [this] { ++interfaceChanges; });
    }

    // Stores the rules in their variant form, then calls setUp() so the controller reads them;
    // storing alone does not change what it searches for.
    void useRules(const QList<BatchReplaceRule> &rules)
    {
        QVariantList list;
        for (const BatchReplaceRule &rule : rules)
            list.append(rule.toVariant());
        defaults->setObject(list, QString::fromLatin1(FastBatchReplaceDictionary));
        batch->setUp();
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

TEST_F(BatchReplaceControllerTest, MissingSettingMeansNoRules)
{
    buffer.text = u"anything"_s;
    batch->setUp();
    batch->findMatches();
    EXPECT_TRUE(batch->dictionary().isEmpty());
    EXPECT_TRUE(batch->results().isEmpty());
    EXPECT_FALSE(batch->replaceAll());
    EXPECT_EQ(buffer.text, u"anything"_s);
    EXPECT_FALSE(undo.canUndo());
}

// Replacing hit 0 turns "aa" into "bbb", one character longer, so the second hit moves from 3 to
// 4. Save requests: one from the replacement, then one per undo and one per redo over two rounds,
// which makes 5.
TEST_F(BatchReplaceControllerTest, ReplaceSingleShiftsLaterHitsAndUndoRedoAlternate)
{
    useRules({literal("aa", "bbb")});
    buffer.text = u"aa-aa"_s;
    batch->findMatches();
    EXPECT_EQ(locations(), (QList<qsizetype>{0, 3}));

    ASSERT_TRUE(batch->replaceSingle(0));
    EXPECT_EQ(buffer.text, u"bbb-aa"_s);
    EXPECT_EQ(locations(), (QList<qsizetype>{4}));
    EXPECT_EQ(undo.undoActionName(), u"Batch Replace"_s);
    EXPECT_EQ(undo.undoCount(), 1u);
    EXPECT_EQ(saveRequests, 1);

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

// Each rule works on the text the previous one left: "ab ab" becomes "bb bb", then "cc cc", then
// "c-c c-c". The three rules still make one undo step and one save request.
TEST_F(BatchReplaceControllerTest, ReplaceAllIsOneUndoStep)
{
    useRules({literal("a", "b"), literal("b", "c"), literal("cc", "c-c")});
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
    EXPECT_EQ(batch->results().size(), 4); // a, b, a, b
}

// The hit recorded at 2 with length 3 no longer holds "cat" once the text is "cat", so nothing is
// replaced and no undo step or save is made, and a new search finds the hit at 0. Rows 1 and -1
// are out of range.
TEST_F(BatchReplaceControllerTest, StaleOrMissingRowReplacesNothingAndSearchesAgain)
{
    useRules({literal("cat", "dog")});
    buffer.text = u"a cat"_s;
    batch->findMatches();
    ASSERT_EQ(locations(), (QList<qsizetype>{2}));

    buffer.text = u"cat"_s; // typed since: the recorded range now holds other text
    EXPECT_FALSE(batch->replaceSingle(0));
    EXPECT_EQ(buffer.text, u"cat"_s);
    EXPECT_EQ(locations(), (QList<qsizetype>{0}));
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(saveRequests, 0);

    EXPECT_FALSE(batch->replaceSingle(1));
    EXPECT_FALSE(batch->replaceSingle(-1));
    EXPECT_EQ(buffer.text, u"cat"_s);
}

// The second "b" in "abcb" is at 3, so showHit(1) selects {3, 1}; there is no hit 2.
TEST_F(BatchReplaceControllerTest, ShowHitSelectsTheRange)
{
    useRules({literal("b", "x")});
    buffer.text = u"abcb"_s;
    batch->findMatches();
    EXPECT_TRUE(batch->showHit(1));
    EXPECT_EQ(buffer.selection, (EditRange{3, 1}));
    EXPECT_FALSE(batch->showHit(2));
}

// The stored entry carries an extra key and must survive unchanged. The added rule is appended,
// announced once and searched at once: "x" at 0, "1" at 2.
TEST_F(BatchReplaceControllerTest, AddingARuleStoresKeepsOtherEntriesAndTellsThePreferences)
{
    QVariantMap foreign{{"search", "x"}, {"replace", "y"}, {"note", "kept"}};
    defaults->setObject(QVariantList{foreign}, QString::fromLatin1(FastBatchReplaceDictionary));
    batch->setUp();
    buffer.text = u"x 1"_s;

    batch->action_AddItem(u"1"_s, u"#"_s);
    const QVariantList stored =
        defaults->arrayForKey(QString::fromLatin1(FastBatchReplaceDictionary));
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored.at(0).toMap(), foreign);
    EXPECT_EQ(BatchReplaceRule::fromVariant(stored.at(1)), literal("1", "#"));
    EXPECT_EQ(interfaceChanges, 1);
    EXPECT_EQ(locations(), (QList<qsizetype>{0, 2}));
}

// Writing new rules to the defaults leaves the hits as they were. The announcement from
// preferences reloads and finds "z" at 2, and it is not counted as a panel addition.
TEST_F(BatchReplaceControllerTest, PreferencesNotificationReloadsAndSearchesAgain)
{
    useRules({literal("a", "b")});
    buffer.text = u"a z"_s;
    batch->findMatches();
    ASSERT_EQ(locations(), (QList<qsizetype>{0}));

    defaults->setObject(QVariantList{literal("z", "q").toVariant()},
                        QString::fromLatin1(FastBatchReplaceDictionary));
    EXPECT_EQ(locations(), (QList<qsizetype>{0})); // not before the announcement
    BatchReplaceRuleChanges::shared().announceFromPreferences();
    EXPECT_EQ(locations(), (QList<qsizetype>{2}));
    EXPECT_EQ(interfaceChanges, 0);
}
} // namespace
