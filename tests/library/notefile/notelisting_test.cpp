/*
 * Checks NoteListing's helpers: ordering and comparing names, deciding which entries are notes,
 * listing one folder, and choosing the row to select after a relist. The ordering tested ignores
 * case but breaks ties by case, compares digit runs by value whatever their length, and must not
 * depend on the input order, which is why each case is sorted a second time reversed. The sort and
 * compareNames must also agree with each other pair by pair.
 */
#include "library/notefile/notelisting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Creates an empty file; opening it for writing is enough, and QFile closes it when it goes out of
// scope.
void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

} // namespace

TEST(NoteListingTest, SortsIgnoringCaseAndNumbersByValue)
{
    struct Case
    {
        QStringList input;
        QStringList expected;
    };
    // Equal values with different leading zeros (x003, x3) still get a fixed order, a capital
    // sorts just before its small form, and Äpfel comes after Zebra, so accented letters are not
    // folded onto their base letter.
    const Case cases[] = {
        {{"Note 10.txt", "note 2.txt", "Note 1.txt"}, {"Note 1.txt", "note 2.txt", "Note 10.txt"}},
        {{"b.txt", "A.txt", "a.txt", "B.txt"}, {"A.txt", "a.txt", "B.txt", "b.txt"}},
        {{"x100", "x20", "x3", "x003"}, {"x003", "x3", "x20", "x100"}},
        {{"2024-10-01", "2024-9-30", "2024-09-29"}, {"2024-09-29", "2024-9-30", "2024-10-01"}},
        // Runs longer than any integer type still compare by value.
        {{"n123456789012345678901", "n99999999999999999999"},
         {"n99999999999999999999", "n123456789012345678901"}},
        {{"Äpfel", "apfel", "Zebra"}, {"apfel", "Zebra", "Äpfel"}},
        {{"a10b", "a10a", "a9z"}, {"a9z", "a10a", "a10b"}},
    };
    for (const Case &c : cases) {
        QStringList names = c.input;
        NoteListing::sortNames(names);
        EXPECT_EQ(names, c.expected) << c.input.join(QLatin1Char('|')).toStdString();
        // The order must not depend on where the names started.
        QStringList reversed(c.input.rbegin(), c.input.rend());
        NoteListing::sortNames(reversed);
        EXPECT_EQ(reversed, c.expected);
    }
}

// The list's sort and the comparison the rest of the program uses agree, also for
// names whose letters fold to others (final sigma, sharp s, dotted capital I) or
// stand beyond the first plane.
TEST(NoteListingTest, TheSortAgreesWithTheComparisonOfTwoNames)
{
    // Rotating the list by five before each of four rounds gives the sort different start orders;
    // each neighbouring pair must then compare strictly below zero, which also rules out ties
    // between distinct names such as k, K and the Kelvin sign.
    QStringList names = {"ΣΟΦΙΑ",   "σοφια",       "σοφιας",      "σοφιaς",   "Straße", "STRASSE",
                         "strasse", "İstanbul",    "istanbul",    "Istanbul", "ǅemal",  "ǆemal",
                         "Ǆemal",   "x\U0001F600", "x\U0001F601", "xß2",      "xSS10",  "xss3",
                         "k",       "K",           "\u212A"};
    for (int round = 0; round < 4; ++round) {
        std::rotate(names.begin(), names.begin() + 5, names.end());
        QStringList sorted = names;
        NoteListing::sortNames(sorted);
        for (qsizetype k = 1; k < sorted.size(); ++k)
            EXPECT_LT(NoteListing::compareNames(sorted.at(k - 1), sorted.at(k)), 0)
                << sorted.at(k - 1).toStdString() << " before " << sorted.at(k).toStdString();
    }
}

// compareNames returns zero only for identical strings: a difference of case or of leading zeros
// alone still decides an order.
TEST(NoteListingTest, DifferentNamesNeverCompareEqual)
{
    EXPECT_NE(NoteListing::compareNames(QStringLiteral("Note"), QStringLiteral("note")), 0);
    EXPECT_NE(NoteListing::compareNames(QStringLiteral("n07"), QStringLiteral("n7")), 0);
    EXPECT_EQ(NoteListing::compareNames(QStringLiteral("same"), QStringLiteral("same")), 0);
}

// isNote matches the extension case-sensitively at the end of the name and needs a non-empty base
// before the dot, while hidden names and extra dots are accepted.
TEST(NoteListingTest, WhichEntriesAreNotes)
{
    struct Case
    {
        const char *name;
        const char *extension;
        bool note;
    };
    const Case cases[] = {
        {"Idea.txt", "txt", true},        {"IDEA.TXT", "txt", false},
        {"archive.tar.txt", "txt", true}, {".hidden.txt", "txt", true},
        {".txt", "txt", false},           {"Idea.md", "txt", false},
        {"Idea", "txt", false},           {"Plan.textbundle", "textbundle", true},
        {"Idea.txt.bak", "txt", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(NoteListing::isNote(QString::fromUtf8(c.name), QLatin1String(c.extension)),
                  c.note)
            << c.name;
    }
}

// Only files ending in .txt directly inside the folder are listed, in sorted order; the folder
// named Note 1, the nested sub/deep.txt, the capitalised X.TXT and the picture are left out.
TEST(NoteListingTest, ListsTheNotesOfAFolderInOrder)
{
    QTemporaryDir dir;
    for (const char *name :
         {"Note 10.txt", "note 2.txt", "Note 1.txt", "X.TXT", ".secret.txt", "picture.png"})
        touch(dir.filePath(QString::fromUtf8(name)));
    QDir(dir.path()).mkdir(QStringLiteral("Note 1"));
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    touch(dir.filePath(QStringLiteral("sub/deep.txt")));

    bool ok = false;
    const QStringList notes = NoteListing::notesInFolder(dir.path(), QStringLiteral("txt"), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(notes, (QStringList{".secret.txt", "Note 1.txt", "note 2.txt", "Note 10.txt"}));

    // A folder that does not exist gives an empty list and sets ok to false.
    EXPECT_TRUE(NoteListing::notesInFolder(dir.filePath("gone"), "txt", &ok).isEmpty());
    EXPECT_FALSE(ok);
}

// The old name's row wins when the name is still listed; otherwise the old index is kept if it is
// still inside the list, and -1 is returned for an index past the end, a negative index or an
// empty list.
TEST(NoteListingTest, RelistKeepsTheSelectionByNameElseByIndex)
{
    const QStringList list = {"a.txt", "b.txt", "c.txt"};
    EXPECT_EQ(NoteListing::rowToSelect(list, "c.txt", 0), 2);
    EXPECT_EQ(NoteListing::rowToSelect(list, "renamed.txt", 1), 1);
    EXPECT_EQ(NoteListing::rowToSelect(list, "renamed.txt", 3), -1);
    EXPECT_EQ(NoteListing::rowToSelect(list, "renamed.txt", -1), -1);
    EXPECT_EQ(NoteListing::rowToSelect({}, "a.txt", 0), -1);
}
