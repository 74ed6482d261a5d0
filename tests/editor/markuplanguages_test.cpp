/*
 * Checks the table of markup languages and how the stored choice is read back from user defaults.
 * Identifiers and display names share one list order, indexes into that list count from 1, and the
 * stored setting holds such an index. Every test starts and ends with reset defaults, so no stored
 * choice carries over from one test to the next.
 */
#include "editor/editorsettingkeys.h"
#include "editor/markuplanguages.h"
#include "platform/userdefaults.h"

#include <gtest/gtest.h>

class MarkupLanguagesTest : public ::testing::Test
{
protected:
    void SetUp() override { UserDefaults::resetStandardForTesting(); }
    void TearDown() override { UserDefaults::resetStandardForTesting(); }
};

TEST_F(MarkupLanguagesTest, IdentifiersAndNamesCorrespondInListOrder)
{
    const QStringList ids = MarkupLanguages::availableMarkupLanguages();
    const QStringList names = MarkupLanguages::availableMarkupLanguagesDisplay();
    ASSERT_EQ(ids.size(), MarkupLanguages::count);
    ASSERT_EQ(names.size(), MarkupLanguages::count);
    const QStringList expectedIds = {"markdown", "textile", "wikitext",      "bbcode",
                                     "zephyl",   "html",    "multimarkdown", "markdownextra"};
    const QStringList expectedNames = {"Markdown", "Textile", "Wikitext",      "BBCode",
                                       "Zephyl",   "HTML",    "MultiMarkdown", "MarkdownExtra"};
    EXPECT_EQ(ids, expectedIds);
    EXPECT_EQ(names, expectedNames);
    // Index 1 maps to ids[0], so for index 3 both directions must agree on "wikitext".
    for (int index = 1; index <= MarkupLanguages::count; ++index) {
        EXPECT_EQ(MarkupLanguages::markupLanguageIDForIndex(index), ids.at(index - 1));
        EXPECT_EQ(MarkupLanguages::indexForMarkupLanguageID(ids.at(index - 1)), index);
    }
    // An identifier not in the list answers 0, which no entry has, since indexes begin at 1.
    EXPECT_EQ(MarkupLanguages::indexForMarkupLanguageID(QStringLiteral("tallyon")), 0);
}

TEST_F(MarkupLanguagesTest, NothingStoredMeansMarkdown)
{
    EXPECT_EQ(MarkupLanguages::selectedMarkupLanguage(), 0);
    EXPECT_EQ(MarkupLanguages::selectedMarkupLanguageID(), QStringLiteral("markdown"));
}

TEST_F(MarkupLanguagesTest, TheStoredChoiceIsReadAndOutOfRangeValuesReadAsMarkdown)
{
    struct Case
    {
        QVariant stored;
        int selected;
        const char *identifier;
    };
    // selected is the stored value less one, not checked against the list, while the identifier
    // falls back to markdown outside it. So 6 gives 5 and ids[5] "html", and the string "3" gives
    // 2 and "wikitext". 9 gives 8, past the last slot 7, and a non-numeric string reads as 0, so
    // -1.
    const Case cases[] = {
        {6, 5, "html"},
        {8, 7, "markdownextra"},
        {QStringLiteral("3"), 2, "wikitext"},
        // Values the menu never writes, from a hand-edited store.
        {0, -1, "markdown"},
        {9, 8, "markdown"},
        {-4, -5, "markdown"},
        {QStringLiteral("html"), -1, "markdown"},
    };
    for (const Case &row : cases) {
        UserDefaults::standard().setObject(row.stored,
                                           EditorSettingKeys::TypographyUseMarkupLanguage);
        EXPECT_EQ(MarkupLanguages::selectedMarkupLanguage(), row.selected)
            << row.stored.toString().toStdString();
        EXPECT_EQ(MarkupLanguages::selectedMarkupLanguageID(), QString::fromLatin1(row.identifier))
            << row.stored.toString().toStdString();
    }
}
