/*
 * Checks SpellChecker in several ways: choosing a dictionary file for a language, treating
 * everything as correct when no dictionary loads, and finding misspelled ranges and the next one
 * from a position. It also checks that URLs, mail addresses and markup tags are skipped and that
 * ignored and learnt words count as correct. Cases that need the system en_US Hunspell dictionary
 * are skipped when it is absent.
 */
#include "editor/spellchecker.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(SpellCheckerTest, ChoosesTheDictionaryOfTheLanguage)
{
    const QString folder = TestSupport::scratchPath() + "/dictionaries";
    QDir().mkpath(folder);
    // Empty .dic files are enough here: the choice needs only the file names present.
    for (const char *name : {"de_AT", "de_DE", "en_GB", "en_US", "pt_BR"}) {
        QFile file(folder + "/" + name + ".dic");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // "de" picks de_DE over de_AT and "pt" picks pt_BR; "fr" has no file and falls back to en_US,
    // and a folder that does not exist gives a null string.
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
    // Location -1 means no misspelling was found.
    EXPECT_EQ(checker.nextMisspelling("qwzrtx", 0).location, -1);
}

TEST(SpellCheckerTest, FindsMisspelledWordsWithTheSystemDictionary)
{
    SpellChecker checker("/usr/share/hunspell", "en_US");
    if (!checker.isAvailable())
        GTEST_SKIP() << "hunspell-en-us is not installed";
    const QString text = "Helo world, it's a misspeled line with 42nd and a well-known café.";
    const QList<EditRange> ranges = checker.misspelledRanges(text);
    // Only "Helo", "misspeled" and "café" are flagged; "it's", "42nd" and "well-known" pass.
    ASSERT_EQ(ranges.size(), 3);
    EXPECT_EQ(text.mid(ranges.at(0).location, ranges.at(0).length), "Helo");
    EXPECT_EQ(text.mid(ranges.at(1).location, ranges.at(1).length), "misspeled");
    // The dictionary lacks the accented form; what matters is that the word is read
    // whole, not cut at the non-ASCII letter.
    EXPECT_EQ(text.mid(ranges.at(2).location, ranges.at(2).length), "café");
    EXPECT_TRUE(checker.guesses("Helo").contains("Hello"));
    // From the end it wraps round to the first.
    EXPECT_EQ(checker.nextMisspelling(text, 5).location, ranges.at(1).location);
    // One past that start skips it and finds "café".
    EXPECT_EQ(checker.nextMisspelling(text, ranges.at(1).location + 1).location,
              ranges.at(2).location);
    EXPECT_EQ(checker.nextMisspelling(text, ranges.at(2).end()).location, 0);
}

TEST(SpellCheckerTest, MarkupIsNeverMisspelled)
{
    SpellChecker checker("/usr/share/hunspell", "en_US");
    if (!checker.isAvailable())
        GTEST_SKIP() << "hunspell-en-us is not installed";
    struct Case
    {
        const char *text;
        const char *flagged; // the misspelt words, joined by "|"
    };
    // URLs, www addresses and mail addresses are skipped whole, but a lone @ makes no address.
    // HTML tags and attribute values are skipped, while comment text and a bare < or > are not.
    // BBCode tags and Markdown link and image targets are skipped, but plain bracketed words and
    // link or alt text are checked.
    const Case cases[] = {
        {"see https://exmple.org/pth?q=wrods for detials", "detials"},
        {"the https protocol and ftp, mailto: too", ""},
        {"at www.exmple.org/pg or (www.wrods.net)", ""},
        {"mail helo@exmple.org and mailto:wrold@exmple.net", ""},
        {"an adress@ is no address and neither is @mistak", "adress|mistak"},
        // A comment is prose.
        {"<blockquote cite=\"somthing\">a qoute</blockquote> <br/> <!-- cmment -->",
         "qoute|cmment"},
        {"a < b and c > d is no taag", "taag"},
        {"[url=https://x.org]lnk[/url] [b]bld[/b] [*] itme and [wrod] in brackets",
         "lnk|bld|itme|wrod"},
        {"[link text](https://exmple.org/doc) and ![imge](http://x.org/a.png)", "imge"},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        QStringList flagged;
        for (const EditRange &range : checker.misspelledRanges(text))
            flagged << text.mid(range.location, range.length);
        // The input text is printed on failure, since every row shares one assertion.
        EXPECT_EQ(flagged.join("|"), QString::fromUtf8(c.flagged)) << c.text;
    }
}

TEST(SpellCheckerTest, IgnoredAndLearntWordsAreCorrect)
{
    SpellChecker checker("/usr/share/hunspell", "en_US");
    if (!checker.isAvailable())
        GTEST_SKIP() << "hunspell-en-us is not installed";
    const QString path = TestSupport::scratchPath() + "/checker-words/Spelling/words.txt";
    QFile::remove(path);
    TestSupport::writeFile(path, "Quendrix\n");
    // The personal list supplies "Quendrix", and usePersonalWordList must succeed before it
    // counts.
    ASSERT_TRUE(checker.usePersonalWordList(path));
    EXPECT_TRUE(checker.isCorrect("Quendrix"));
    EXPECT_FALSE(checker.isCorrect("Zorblat"));

    // Ignoring lasts only for this checker and writes nothing to the file.
    checker.ignoreWord("Zorblat");
    EXPECT_TRUE(checker.isCorrect("Zorblat"));
    EXPECT_TRUE(checker.misspelledRanges("Zorblat and Quendrix").isEmpty());

    // Learning appends the word to the file after the words already there.
    ASSERT_TRUE(checker.learnWord("frobnicatr"));
    EXPECT_TRUE(checker.isCorrect("frobnicatr"));
    EXPECT_TRUE(checker.isCorrect("Frobnicatr")) << "capitalised at the start of a sentence";
    EXPECT_EQ(TestSupport::readFile(path), QByteArray("Quendrix\nfrobnicatr\n"));

    // A fresh checker (the next session) knows the learnt word, not the ignored one.
    SpellChecker next("/usr/share/hunspell", "en_US");
    ASSERT_TRUE(next.usePersonalWordList(path));
    EXPECT_TRUE(next.isCorrect("frobnicatr"));
    EXPECT_FALSE(next.isCorrect("Zorblat"));
}
