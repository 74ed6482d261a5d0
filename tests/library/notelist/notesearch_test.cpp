/*
 * Tests for NoteSearch, which finds notes in a notebook folder by title or by content. titleHits
 * matches text against names without their extension, ignoring case, and returns hits in list
 * order. exactMatch picks one row for a typed title. contentHits searches inside the notes of one
 * extension, splitting long name lists with batches and honouring a cancel flag, and merged joins
 * two hit lists. The content tests use names and texts that look like grep options, patterns or
 * shell syntax, and check that each one is taken literally and that nothing is created.
 */
#include "library/notelist/notesearch.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using TestSupport::writeFile;

class NoteSearchTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString folder() const { return dir.path() + "/"; }
    void note(const QString &name, const QByteArray &text) { writeFile(dir.filePath(name), text); }
    // Hits are sorted so each test can compare against a fixed order, whatever order contentHits
    // returns them in.
    QStringList content(const QString &text, const QString &extension = "txt") const
    {
        QStringList hits = NoteSearch::contentHits(folder(), text, extension);
        hits.sort();
        return hits;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(NoteSearchTest, TitlesContainTheTextIgnoringCaseInListOrder)
{
    note("Report.txt", "numbers");
    note("Reports 10.txt", "");
    note("Reports 9.txt", "");
    note("Prep list.txt", "");
    note("Other.txt", "rep");
    note("Report.md", "another extension");
    note(".rep hidden.txt", "");
    note("_notes.stfn", "quick");
    // Numbers in names compare by value, so Reports 9 comes before Reports 10. A hidden name still
    // counts. Report.md is skipped for its extension, and Other.txt matches only in its text, so
    // it is not a title hit.
    EXPECT_EQ(NoteSearch::titleHits(folder(), "rep", "txt"),
              (QStringList{".rep hidden.txt", "Prep list.txt", "Report.txt", "Reports 9.txt",
                           "Reports 10.txt"}));
    // The extension is not part of the title: "txt" and "." name no note here.
    EXPECT_TRUE(NoteSearch::titleHits(folder(), "txt", "txt").isEmpty());
    // Once .txt is taken off, only the hidden note's title holds a dot.
    EXPECT_EQ(NoteSearch::titleHits(folder(), ".", "txt"), QStringList{".rep hidden.txt"});
    // The quick notes are never a note, even with their extension chosen for notes.
    EXPECT_TRUE(NoteSearch::titleHits(folder(), "notes", "stfn").isEmpty());
    // A folder that does not exist gives no hits rather than an error.
    EXPECT_TRUE(NoteSearch::titleHits(folder() + "missing/", "rep", "txt").isEmpty());
}

TEST_F(NoteSearchTest, ExactMatchPrefersTheTitleAsTypedThenTheLastInAnyCase)
{
    const QStringList files{"Report.txt", "report.txt", "Reports.txt"};
    struct Case
    {
        const char *text;
        int row;
    } cases[] = {{"report", 1}, {"Report", 0},  {"REPORT", 1},
                 {"Rep", -1},   {"Reports", 2}, {"", -1}};
    // REPORT has no match as typed, so the last case-insensitive match wins: row 1, not row 0. Rep
    // matches no whole title, and an empty text matches nothing.
    for (const Case &c : cases)
        EXPECT_EQ(NoteSearch::exactMatch(files, c.text), c.row) << c.text;
}

TEST_F(NoteSearchTest, ContentIsSearchedForAsTypedIgnoringCase)
{
    // Each text sits in one note; the other note holds none of the characters
    // that grep or a shell would read as anything but themselves. A text read as
    // a pattern or an option would list the other note too (".", "$", "-v") or
    // nothing ("a[b"); one that reached a shell would create a file.
    const char *texts[] = {"-v",
                           "--include=x",
                           "$(touch made1)",
                           "`touch made2`",
                           "; touch made3",
                           "'q'",
                           "\"dq\"",
                           "-e",
                           ".",
                           "a[b",
                           "$",
                           "^",
                           "\\",
                           "a.*b",
                           "x\\|y",
                           "Ärger"};
    for (const char *text : texts) {
        QTemporaryDir notebook;
        ASSERT_TRUE(notebook.isValid());
        const QString typed = QString::fromUtf8(text);
        QString inside = typed;
        // The note holds the lowercase form, so the case-insensitive search must fold Ä to ä.
        if (typed == QStringLiteral("Ärger"))
            inside = QStringLiteral("ärger"); // case folds beyond ASCII
        writeFile(notebook.filePath("hit.txt"), ("before " + inside + " after\n").toUtf8());
        writeFile(notebook.filePath("miss.txt"), "plain words only\nand a second line\n");
        const QStringList hits =
            NoteSearch::contentHits(notebook.path() + "/", typed, QStringLiteral("txt"));
        EXPECT_EQ(hits, QStringList{"hit.txt"}) << text;
        // The notebook must still hold just the two notes, which shows that no text created a file
        // inside it.
        EXPECT_EQ(QDir(notebook.path()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{"hit.txt", "miss.txt"}))
            << text;
    }
    // The three touch commands would have run in the test's working directory if any text had
    // reached a shell.
    EXPECT_FALSE(QFileInfo::exists("made1"));
    EXPECT_FALSE(QFileInfo::exists("made2"));
    EXPECT_FALSE(QFileInfo::exists("made3"));
}

TEST_F(NoteSearchTest, NoteNamesThatLookLikeOptionsAreSearchedNotObeyed)
{
    note("-r.txt", "needle");
    note("--include=x.txt", "needle");
    note("-v.txt", "hay");
    note("two\nlines.txt", "needle"); // grep's names end in a NUL, not a line break
    note("Plain.txt", "NEEDLE in caps");
    note("Other.md", "needle but not a note");
    note("_notes.stfn", "needle");
    note(".hidden.txt", "needle"); // grep's usual globs skip hidden names
    QDir(dir.path()).mkdir("Folder.txt");
    writeFile(dir.filePath("Folder.txt/inner.txt"), "needle");
    // Names that begin with dashes are found as files, and a name with a line break comes back
    // whole. The .md note, the quick notes file, the hidden note and the file inside the directory
    // Folder.txt are not listed.
    EXPECT_EQ(content("needle"),
              (QStringList{"--include=x.txt", "-r.txt", "Plain.txt", "two\nlines.txt"}));
    // -v.txt is found by its own text, so its name was not read as an inverting option.
    EXPECT_TRUE(content("hay").contains("-v.txt"));
}

TEST_F(NoteSearchTest, BinaryUnreadableAndMissingNotesGiveNoHitsAndNoTrouble)
{
    note("Binary.txt", QByteArray("needle\0\x01\x02", 9));
    note("Text.txt", "needle");
    // Each of these must give no hit: a note holding NUL bytes, a dangling link, a FIFO with no
    // writer, and a locked note. Opening a FIFO for reading blocks until a writer appears, so the
    // test finishing shows the search does not wait on it.
    ASSERT_EQ(::symlink("/nonexistent/gone.txt", QFile::encodeName(dir.filePath("Gone.txt"))), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("Pipe.txt")), 0600), 0);
    note("Locked.txt", "needle");
    ::chmod(QFile::encodeName(dir.filePath("Locked.txt")), 0);
    QStringList expected{"Text.txt"};
    // Prepending keeps the expected list sorted, because Locked.txt sorts before Text.txt.
    if (::geteuid() == 0)
        expected.prepend("Locked.txt"); // nothing is unreadable for root
    EXPECT_EQ(content("needle"), expected);
    EXPECT_TRUE(NoteSearch::contentHits(folder() + "missing/", "needle", "txt").isEmpty());
    // An empty folder path also gives no hits.
    EXPECT_TRUE(NoteSearch::contentHits(QString(), "needle", "txt").isEmpty());
}

TEST_F(NoteSearchTest, AMatchAnywhereInAPackageListsThePackageOnce)
{
    note("Trip.textbundle/text.md", "Rep one\nrep two");
    note("Trip.textbundle/info.json", "{\"note\": \"rep\"}");
    note("Trip.textbundle/assets/list.txt", "rep");
    note("Home.textbundle/text.md", "nothing");
    note("Loose/text.md", "rep"); // a folder, not a package
    note("Plain.txt", "rep");
    note("_notes.stfn", "rep");
    QDir(dir.path()).mkdir("Outside");
    writeFile(dir.filePath("Outside/text.md"), "rep");
    // A link to a package could lead a recursive search anywhere: not followed.
    ASSERT_EQ(::symlink(QFile::encodeName(dir.filePath("Outside")),
                        QFile::encodeName(dir.filePath("Linked.textbundle"))),
              0);
    // Trip matches in three of its files but is listed once. Home has no match, Loose and Outside
    // are plain folders, and Linked.textbundle points outside the notebook and is not followed.
    EXPECT_EQ(NoteSearch::contentHits(folder(), "rep", "textbundle"),
              QStringList{"Trip.textbundle"});
    // The link is still listed by title because its name contains an i; Home's does not.
    EXPECT_EQ(NoteSearch::titleHits(folder(), "i", "textbundle"),
              (QStringList{"Linked.textbundle", "Trip.textbundle"}));
}

TEST_F(NoteSearchTest, ALargeNotebookIsSearchedInSeveralRunsAndNothingIsMissed)
{
    const QString padding(60, QLatin1Char('n'));
    QStringList names;
    // Each name is 60 + 1 + 4 + 4 = 69 characters, or 70 bytes with its terminator. So 3000 names
    // need 210,000 bytes and cannot fit in one 128 KiB run.
    for (int i = 0; i < 3000; ++i) {
        const QString name =
            QStringLiteral("%1 %2.txt").arg(padding).arg(i, 4, 10, QLatin1Char('0'));
        names << name;
        note(name, i == 0 || i == 2999 ? "needle" : "hay");
    }
    const QList<QStringList> runs = NoteSearch::batches(names);
    ASSERT_GT(runs.size(), 1);
    QStringList all;
    for (const QStringList &run : runs) {
        qsizetype bytes = 0;
        // Each name costs its UTF-8 bytes plus one for the NUL that ends it.
        for (const QString &name : run)
            bytes += name.toUtf8().size() + 1;
        EXPECT_LE(bytes, 128 * 1024);
        all << run;
    }
    // Taken together, the runs must hold every name once and in the order given.
    EXPECT_EQ(all, names);
    // The two needles sit in the first and last notes, so both the first and the last run must be
    // searched.
    EXPECT_EQ(content("needle"), (QStringList{names.first(), names.last()}));
}

TEST_F(NoteSearchTest, TextsThatCannotBeOnOneLineFindNothing)
{
    note("A.txt", "a");
    note("B.txt", "b");
    // As a pattern list "a\nb" would find both notes.
    EXPECT_TRUE(content("a\nb").isEmpty());
    // A NUL inside the text also cannot match within one line, and an empty text finds nothing.
    EXPECT_TRUE(content(QString("a") + QChar(u'\0') + "b").isEmpty());
    EXPECT_TRUE(content("").isEmpty());
}

TEST_F(NoteSearchTest, ACancelledSearchRunsNothing)
{
    note("A.txt", "a");
    auto cancel = std::make_shared<std::atomic<bool>>(true);
    // The flag is set before the call, so the result is empty even though A.txt holds the text.
    EXPECT_TRUE(NoteSearch::contentHits(folder(), "a", "txt", cancel).isEmpty());
}

TEST_F(NoteSearchTest, MergedListsEachNoteOnceInListOrder)
{
    // A.txt is in both lists but appears once in the result, which is ordered with numbers
    // compared by value.
    EXPECT_EQ(NoteSearch::merged({"b 10.txt", "A.txt"}, {"b 9.txt", "A.txt", "c.txt"}),
              (QStringList{"A.txt", "b 9.txt", "b 10.txt", "c.txt"}));
}
