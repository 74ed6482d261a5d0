/*
 * Checks how a PersonalWordList reads a plain-text word list that the user may edit by hand, and
 * how learn() writes it back. load() keeps only the lines it reads as single words. learn()
 * rewrites the file, leaving every line it does not understand as it was, and keeps words that
 * others added since loading. It refuses words, files and paths that cannot hold a word list. Each
 * case works in its own scratch folder.
 */
#include "editor/personalwordlist.h"

#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sys/stat.h>

namespace {
// Returns a words.txt path under a scratch folder of the given name, after deleting that Spelling
// folder, so each caller starts with no file.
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
    // The file holds a CRLF line, a word padded with spaces, an empty line, a phrase, a
    // 150-character line, a line whose bytes are not valid UTF-8, and a UTF-8 word; only the first
    // two and the last come through, trimmed.
    TestSupport::writeFile(path, QByteArray("Lorewick\r\n  Zettel  \n\ntwo words\n") +
                                     QByteArray(150, 'a') + "\nbad\xff\xfe\n\xc3\xa9t\xc3\xa9\n");
    PersonalWordList list(path);
    ASSERT_TRUE(list.load());
    EXPECT_EQ(list.words(), (QStringList{"Lorewick", "Zettel", "été"}));
    EXPECT_TRUE(list.contains("Zettel"));
    EXPECT_FALSE(list.contains("two words"));

    // A missing file loads as an empty list, not as an error.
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
    // learn() reads the file again before writing, so "Otherword" survives in the file and the
    // list knows it too.
    ASSERT_TRUE(list.learn("Ärmelschoner"));
    EXPECT_EQ(TestSupport::readFile(path),
              QString("Zettelkasten\nOtherword\nÄrmelschoner\n").toUtf8());
    EXPECT_TRUE(list.contains("Otherword"));

    // A fresh object reads back the same words that were written.
    PersonalWordList again(path);
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.words(), list.words());
}

// Lines the list does not read as words are the user's: learning keeps every one of
// them byte for byte and adds the word at the end.
TEST(PersonalWordListTest, LearningKeepsEveryLineItDoesNotUnderstand)
{
    // The first case has no final line break, so learn() adds one before the word. The second
    // shows the new line taking the file's CRLF, and the third shows that a word already listed
    // leaves the file untouched.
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
        // Every round reuses the same scratch folder, which scratchList clears first.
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
    // Empty text, a space, a line break, 101 characters and a tab are each refused with a message,
    // and none of them creates the file.
    for (const QString &bad : {QString(), QString("two words"), QString("line\nbreak"),
                               QString(101, u'x'), QString("tab\there")}) {
        EXPECT_FALSE(list.learn(bad, &error)) << bad.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(path));

    // The spelling folder's place is taken by a file.
    const QString blocked = TestSupport::scratchPath() + "/wordlists/blocked/Spelling";
    QDir(QFileInfo(blocked).path()).removeRecursively();
    // A file named Spelling takes the place of the folder the list needs, so learn() cannot write.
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
    // One byte over 16 MiB.
    const QByteArray big(16 * 1024 * 1024 + 1, 'x');
    TestSupport::writeFile(path, big);
    PersonalWordList list(path);
    // Such a file does not load, and learn() refuses rather than replace it, so its size stays as
    // it was.
    EXPECT_FALSE(list.load());
    QString error;
    EXPECT_FALSE(list.learn("Zettel", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(QFileInfo(path).size(), big.size());
}

// A pipe or a device in the list's place: read neither (a pipe would hold the start
// for good, /dev/zero would fill the memory), and write over neither.
TEST(PersonalWordListTest, APipeOrADeviceIsNoWordList)
{
    const QString pipe = scratchList("pipe");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(pipe).path()));
    // A named pipe with mode 0600 stands where one list would be.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString zero = scratchList("zero");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(zero).path()));
    // A symbolic link to /dev/zero stands where the other list would be.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    for (const QString &path : {pipe, zero}) {
        std::atomic<bool> done{false};
        // Both start true, so the checks below pass only on a false the thread actually reported.
        bool loaded = true;
        bool learnt = true;
        // The list is used on its own thread, so a blocking open or read cannot keep the test
        // thread from timing out.
        std::thread reader([&] {
            PersonalWordList list(path);
            loaded = list.load();
            learnt = list.learn(QStringLiteral("Zettel"));
            done = true;
        });
        const bool finished = QTest::qWaitFor([&] { return done.load(); }, 10000);
        if (!finished) {
            // Lets a reader stuck on the pipe go, so that the test can end.
            QFile writer(pipe);
            writer.open(QIODevice::WriteOnly);
        }
        // Joined only after the pipe was opened for writing when needed, so the thread has ended
        // before the locals it captured go away.
        reader.join();
        EXPECT_TRUE(finished) << path.toStdString();
        EXPECT_FALSE(loaded) << path.toStdString();
        EXPECT_FALSE(learnt) << path.toStdString();
    }
    // Afterwards the pipe is still a pipe and the link still a link: no written list replaced
    // either.
    struct stat info;
    ASSERT_EQ(::lstat(QFile::encodeName(pipe).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_TRUE(QFileInfo(zero).isSymLink());
}
