#include "editor/spellchecker.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(SpellCheckerTest, ChoosesTheDictionaryOfTheLanguage)
{
    const QString folder = TestSupport::scratchPath() + "/dictionaries";
    QDir().mkpath(folder);
    for (const char *name : {"de_AT", "de_DE", "en_GB", "en_US", "pt_BR"}) {
        QFile file(folder + "/" + name + ".dic");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(SpellChecker::dictionaryNameForLanguage(folder, "de"), "de_DE");
    EXPECT_EQ(SpellChecker::dictionaryNameForLanguage(folder, "pt"), "pt_BR");
    EXPECT_EQ(SpellChecker::dictionaryNameForLanguage(folder, "fr"), "en_US");
    EXPECT_EQ(SpellChecker::dictionaryNameForLanguage(folder + "/none", "de"), QString());
}

TEST(SpellCheckerTest, WithoutADictionaryNothingIsMisspelled)
{
    SpellChecker checker(TestSupport::scratchPath(), "xx_XX");
    EXPECT_FALSE(checker.isAvailable());
    EXPECT_TRUE(checker.isCorrect("qwzrtx"));
    EXPECT_TRUE(checker.misspelledRanges("qwzrtx blah").isEmpty());
    EXPECT_EQ(checker.nextMisspelling("qwzrtx", 0).location, -1);
}

TEST(SpellCheckerTest, FindsMisspelledWordsWithTheSystemDictionary)
{
    SpellChecker checker("/usr/share/hunspell", "en_US");
    if (!checker.isAvailable())
        GTEST_SKIP() << "hunspell-en-us is not installed";
    const QString text = "Helo world, it's a misspeled line with 42nd and a well-known café.";
    const QList<EditRange> ranges = checker.misspelledRanges(text);
    ASSERT_EQ(ranges.size(), 3);
    EXPECT_EQ(text.mid(ranges.at(0).location, ranges.at(0).length), "Helo");
    EXPECT_EQ(text.mid(ranges.at(1).location, ranges.at(1).length), "misspeled");
    // The dictionary lacks the accented form; what matters is that the word is read
    // whole, not cut at the non-ASCII letter.
    EXPECT_EQ(text.mid(ranges.at(2).location, ranges.at(2).length), "café");
    EXPECT_TRUE(checker.guesses("Helo").contains("Hello"));
    // From the end it wraps round to the first.
    EXPECT_EQ(checker.nextMisspelling(text, 5).location, ranges.at(1).location);
    EXPECT_EQ(checker.nextMisspelling(text, ranges.at(1).location + 1).location,
              ranges.at(2).location);
    EXPECT_EQ(checker.nextMisspelling(text, ranges.at(2).end()).location, 0);
}
