#include "editor/criticmarkupinsertion.h"
#include "support/markedtext.h"

#include <gtest/gtest.h>

using TestSupport::showMarked;

TEST(CriticMarkupInsertion, TagAndSelectionDecideTheTextAndTheCaret)
{
    struct Case
    {
        int tag;
        EditRange selection; // in "say hi now"
        const char *after;   // the brackets mark the caret
    };
    const Case cases[] = {
        // Nothing selected: the caret inside the first braces, ready to type.
        {211, {4, 0}, "say {==[]==}{>><<}hi now"},
        {212, {4, 0}, "say {++[]++}hi now"},
        {213, {4, 0}, "say {>>[]<<}hi now"},
        {214, {4, 0}, "say {--[]--}hi now"},
        {215, {4, 0}, "say {~~[]~>~~}hi now"},
        // A selection: into the comment of a highlight, to the new text of a
        // substitution, otherwise after the inserted text.
        {211, {4, 2}, "say {==hi==}{>>[]<<} now"},
        {212, {4, 2}, "say {++hi++}[] now"},
        {213, {4, 2}, "say {>>hi<<}[] now"},
        {214, {4, 2}, "say {--hi--}[] now"},
        {215, {4, 2}, "say {~~hi~>[]~~} now"},
        // The empty construct removes the selection.
        {210, {4, 2}, "say [] now"},
    };
    const QString text = QStringLiteral("say hi now");
    for (const Case &c : cases) {
        const TextCommandResult result =
            CriticMarkupInsertion::addCriticsMarkup(text, c.selection, c.tag);
        ASSERT_EQ(result.outcome, TextCommandResult::Outcome::Edit) << c.tag;
        EXPECT_EQ(showMarked(result.applied(text), result.selection), QString::fromUtf8(c.after))
            << c.tag << " with " << showMarked(text, c.selection).toStdString();
        EXPECT_STREQ(result.undoName, "CriticMarkup");
        ASSERT_TRUE(result.undoSelection.has_value());
        EXPECT_EQ(*result.undoSelection, c.selection);
        EXPECT_EQ(result.range, c.selection);
    }
}

TEST(CriticMarkupInsertion, TheEmptyConstructNeverPutsTheCaretBeyondTheText)
{
    // Nothing selected and nothing to insert: no change, no undo step.
    const QString text = QStringLiteral("ab");
    EXPECT_EQ(CriticMarkupInsertion::addCriticsMarkup(text, {2, 0}, 210).outcome,
              TextCommandResult::Outcome::Nothing);
    // The whole text selected: the caret stays at the start of the now empty text.
    const TextCommandResult all = CriticMarkupInsertion::addCriticsMarkup(text, {0, 2}, 210);
    EXPECT_EQ(all.applied(text), QString());
    EXPECT_EQ(all.selection, (EditRange{0, 0}));
}

TEST(CriticMarkupInsertion, OtherTagsChangeNothing)
{
    for (const int tag : {0, -1, 209, 216, 901})
        EXPECT_EQ(CriticMarkupInsertion::addCriticsMarkup(QStringLiteral("x"), {0, 1}, tag).outcome,
                  TextCommandResult::Outcome::Nothing)
            << tag;
    EXPECT_FALSE(CriticMarkupInsertion::templateForTag(216).has_value());
    EXPECT_EQ(CriticMarkupInsertion::templateForTag(210), QString());
}
