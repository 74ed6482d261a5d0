#include "editor/personalwordlist.h"

#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {
QString scratchList(const char *name)
{
    const QString path = TestSupport::scratchPath() + "/wordlists/" + name + "/Spelling/words.txt";
    QDir(QFileInfo(path).path()).removeRecursively();
    return path;
}
} // namespace

TEST(PersonalWordListTest, LivesInTheSpellingFolderOfTheSupportFolder)
{
    EXPECT_TRUE(PersonalWordList::defaultFilePath().startsWith(TestSupport::scratchPath()));
    EXPECT_TRUE(PersonalWordList::defaultFilePath().contains("/Spelling/"));
}

TEST(PersonalWordListTest, ReadsOnlyWordsFromAFileEditedByHand)
{
    const QString path = scratchList("read");
    TestSupport::writeFile(path, QByteArray("Lorewick\r\n  Zettel  \n\ntwo words\n") +
                                     QByteArray(150, 'a') + "\nbad\xff\xfe\n\xc3\xa9t\xc3\xa9\n");
    PersonalWordList list(path);
    ASSERT_TRUE(list.load());
    EXPECT_EQ(list.words(), (QStringList{"Lorewick", "Zettel", "été"}));
    EXPECT_TRUE(list.contains("Zettel"));
    EXPECT_FALSE(list.contains("two words"));

    PersonalWordList missing(scratchList("missing"));
    EXPECT_TRUE(missing.load());
    EXPECT_TRUE(missing.words().isEmpty());
}

TEST(PersonalWordListTest, LearningWritesTheWholeListOneWordPerLineKeepingWordsAddedMeanwhile)
{
    const QString path = scratchList("learn");
    PersonalWordList list(path);
    ASSERT_TRUE(list.load());
    ASSERT_TRUE(list.learn("Zettelkasten"));
    EXPECT_EQ(TestSupport::readFile(path), QByteArray("Zettelkasten\n"));

    // Another copy of the program (or the user) adds a word behind our back.
    TestSupport::writeFile(path, "Zettelkasten\nOtherword\n");
    ASSERT_TRUE(list.learn("Ärmelschoner"));
    EXPECT_EQ(TestSupport::readFile(path),
              QString("Zettelkasten\nOtherword\nÄrmelschoner\n").toUtf8());
    EXPECT_TRUE(list.contains("Otherword"));

    PersonalWordList again(path);
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.words(), list.words());
}

// Lines the list does not read as words are the user's: learning keeps every one of
// them byte for byte and adds the word at the end.
TEST(PersonalWordListTest, LearningKeepsEveryLineItDoesNotUnderstand)
{
    const struct
    {
        const char *what;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"comment, phrase, Latin-1 word, no final line break",
         "# my words\nZettel\nNew York\nna\xefve\n  Lorewick  ",
         "# my words\nZettel\nNew York\nna\xefve\n  Lorewick  \nKasten\n"},
        {"line breaks of another system", "Zettel\r\n\r\n", "Zettel\r\n\r\nKasten\r\n"},
        {"a word already there writes nothing", "# list\nKasten\nbad\xff\n",
         "# list\nKasten\nbad\xff\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = scratchList("keep");
        TestSupport::writeFile(path, c.before);
        PersonalWordList list(path);
        ASSERT_TRUE(list.load());
        ASSERT_TRUE(list.learn("Kasten"));
        EXPECT_EQ(TestSupport::readFile(path), c.after);
        EXPECT_TRUE(list.contains("Kasten"));
    }
}

TEST(PersonalWordListTest, RefusesWhatIsNoWordAndReportsAFileThatCannotBeWritten)
{
    const QString path = scratchList("refuse");
    PersonalWordList list(path);
    QString error;
    for (const QString &bad : {QString(), QString("two words"), QString("line\nbreak"),
                               QString(101, u'x'), QString("tab\there")}) {
        EXPECT_FALSE(list.learn(bad, &error)) << bad.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(path));

    // The spelling folder's place is taken by a file.
    const QString blocked = TestSupport::scratchPath() + "/wordlists/blocked/Spelling";
    QDir(QFileInfo(blocked).path()).removeRecursively();
    TestSupport::writeFile(blocked, "not a folder");
    PersonalWordList unwritable(blocked + "/words.txt");
    error.clear();
    EXPECT_FALSE(unwritable.learn("Zettel", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(unwritable.contains("Zettel")) << "a word not kept is not reported as learnt";
}

TEST(PersonalWordListTest, AFileTooBigToBeAWordListIsNeverWrittenOver)
{
    const QString path = scratchList("big");
    const QByteArray big(16 * 1024 * 1024 + 1, 'x');
    TestSupport::writeFile(path, big);
    PersonalWordList list(path);
    EXPECT_FALSE(list.load());
    QString error;
    EXPECT_FALSE(list.learn("Zettel", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(QFileInfo(path).size(), big.size());
}
