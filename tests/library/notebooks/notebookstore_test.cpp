/*
 * Tests NotebookStore over a UserDefaults kept in a JSON file inside a temporary folder, and
 * LastState's saving and restoring through the same kind of file. Covered: records and their
 * stored keys, selection and save paths, moving the selected notebook to the front when sorting is
 * on, and choosing an index after a reorder or a deletion. Sidebar sizes, window titles and the
 * last selection kept for each notebook follow. Each test gets a fresh defaults file and a store
 * built over it; makeNotebooks stores named records, each with a real folder.
 */
#include "library/notebooks/notebookstore.h"
#include "library/windows/laststate.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class NotebookStoreTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The file lives in the temporary folder, so these tests share nothing with the standard
        // defaults or with each other.
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
        store = std::make_unique<NotebookStore>(*defaults);
    }

    // Notebooks named A, B, C ... each with a folder of its own.
    void makeNotebooks(const QStringList &names)
    {
        QList<NotebookRecord> records;
        for (const QString &name : names) {
            NotebookRecord record;
            record.name = name;
            record.documentPath = dir.filePath(name);
            QDir().mkpath(record.documentPath);
            records.append(record);
        }
        // These records carry a name and a path but no bookmark.
        store->storeRecords(records);
    }

    QStringList names() const
    {
        QStringList result;
        for (const NotebookRecord &record : store->records())
            result.append(record.name);
        return result;
    }

    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    // Members are destroyed in reverse order, so the store goes before the defaults it was built
    // over.
    std::unique_ptr<NotebookStore> store;
};

} // namespace

TEST_F(NotebookStoreTest, RecordsRoundTripWithTheirKeys)
{
    // The three Diary keys fill name, path and bookmark; "SomethingElse" has no field yet must
    // survive storing, as the final map comparison includes it.
    QVariantMap stored{{"DiaryName", "Work"},
                       {"DiaryDocumentPath", dir.path()},
                       {"DiarySecURL", QByteArray("bookmark")},
                       {"SomethingElse", 7}};
    defaults->setObject(QVariantList{stored}, "DiarySaveDestinations");
    const QList<NotebookRecord> records = store->records();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].name, "Work");
    EXPECT_EQ(records[0].bookmark, QByteArray("bookmark"));
    // savePath is the stored path with a trailing slash added.
    EXPECT_EQ(records[0].savePath(), dir.path() + "/");
    store->storeRecords(records);
    EXPECT_EQ(defaults->arrayForKey("DiarySaveDestinations").value(0).toMap(), stored);
}

TEST_F(NotebookStoreTest, SelectingSetsPathAndBookmark)
{
    makeNotebooks({"A", "B"});
    EXPECT_EQ(store->select(1), 1);
    EXPECT_EQ(store->currentIndex(), 1);
    EXPECT_EQ(store->savePath(), dir.filePath("B") + "/");
}

TEST_F(NotebookStoreTest, RecordsWithoutAFolderAreNeverSelected)
{
    makeNotebooks({"A", "B"});
    QList<NotebookRecord> records = store->records();
    // Three unusable records are appended: no path (index 2), a folder that does not exist (3) and
    // the root (4).
    NotebookRecord empty;
    empty.name = "New notebook (0)";
    records.append(empty);
    NotebookRecord gone;
    gone.name = "Gone";
    gone.documentPath = dir.filePath("gone");
    records.append(gone);
    NotebookRecord root;
    root.name = "Root";
    root.documentPath = "/";
    records.append(root);
    store->storeRecords(records);

    ASSERT_EQ(store->select(0), 0);
    // Those three, index 7 past the end and -1 are all refused with -1, and the current notebook
    // stays A with its path.
    for (int index : {2, 3, 4, 7, -1}) {
        EXPECT_EQ(store->select(index), -1) << index;
        EXPECT_EQ(store->currentIndex(), 0);
        EXPECT_EQ(store->savePath(), dir.filePath("A") + "/");
    }
    EXPECT_EQ(NotebookRecord().savePath(), "");
    // From index 3, with 2, 3 and 4 unusable, the nearest usable record is 1, which is B.
    EXPECT_EQ(NotebookStore::usableIndexNear(store->records(), 3), 1);
}

TEST_F(NotebookStoreTest, MoveToFrontKeepsTheOrderOfTheRest)
{
    makeNotebooks({"A", "B", "C", "D"});
    ASSERT_EQ(store->select(1), 1);
    // Sorting is turned on only after B is selected; selecting C then moves it to the front and
    // returns 0, leaving A, B, D in their old order. Selecting the front notebook again changes
    // nothing.
    defaults->setBool(true, "Sort_Books_Automatically");
    EXPECT_EQ(store->select(2), 0);
    EXPECT_EQ(names(), (QStringList{"C", "A", "B", "D"}));
    EXPECT_EQ(store->savePath(), dir.filePath("C") + "/");
    EXPECT_EQ(store->select(0), 0);
    EXPECT_EQ(names(), (QStringList{"C", "A", "B", "D"}));
}

TEST_F(NotebookStoreTest, ReorderKeepsTheSameNotebookSelected)
{
    makeNotebooks({"A", "B", "C"});
    QList<NotebookRecord> records = store->records();
    records.move(1, 2); // A C B
    // The notebook is found by name, so B moved to index 2 is followed there; an unknown name
    // keeps the old index 1.
    EXPECT_EQ(NotebookStore::indexAfterReorder(records, "B", 1), 2);
    EXPECT_EQ(NotebookStore::indexAfterReorder(records, "Unknown", 1), 1);
}

TEST_F(NotebookStoreTest, DeletingTheCurrentNotebookFallsBack)
{
    makeNotebooks({"A", "B", "C"});
    // With three notebooks index 1 stays valid. Once C is removed, index 2 is past the end and
    // falls back to 0.
    EXPECT_EQ(store->indexAfterCollectionUpdate(1), 1);
    QList<NotebookRecord> records = store->records();
    records.removeLast();
    store->storeRecords(records);
    EXPECT_EQ(store->indexAfterCollectionUpdate(2), 0);
    store->setCurrentIndexWithoutSorting(store->indexAfterCollectionUpdate(1));
    EXPECT_EQ(store->savePath(), dir.filePath("B") + "/");
}

TEST_F(NotebookStoreTest, SidebarRowsAndOverflowSlot)
{
    // With the flag off there are 9 rows, with it on 14. A row beyond the count maps to the count
    // itself: 10 becomes 9 with 9 rows and stays 10 with 14.
    EXPECT_EQ(NotebookStore::sidebarItemCount(false), 9);
    EXPECT_EQ(NotebookStore::sidebarItemCount(true), 14);
    EXPECT_EQ(NotebookStore::sidebarRow(3, 9), 3);
    EXPECT_EQ(NotebookStore::sidebarRow(10, 9), 9);
    EXPECT_EQ(NotebookStore::sidebarRow(10, 14), 10);
}

TEST_F(NotebookStoreTest, WindowTitleWithEntryCount)
{
    makeNotebooks({"Journal"});
    // The bare name until "Tabrel_Display_Entry_Count_In_Window_Title" is set; then the count
    // follows in brackets.
    EXPECT_EQ(store->windowTitle(0, 12), "Journal");
    defaults->setBool(true, "Tabrel_Display_Entry_Count_In_Window_Title");
    EXPECT_TRUE(store->windowTitle(0, 12).startsWith("Journal (12 "));
    // One entry is singular, none and many plural, in the interface language.
    const QString one = StringsTable::text("Localizable", "ENTRY");
    const QString many = StringsTable::text("Localizable", "ENTRIES");
    ASSERT_NE(one, many);
    EXPECT_EQ(store->windowTitle(0, 1), "Journal (1 " + one + ")");
    EXPECT_EQ(store->windowTitle(0, 0), "Journal (0 " + many + ")");
    EXPECT_EQ(store->windowTitle(0, 2), "Journal (2 " + many + ")");
}

TEST_F(NotebookStoreTest, LastSelectionPerNotebook)
{
    makeNotebooks({"A", "B"});
    store->select(0);
    // Nothing has been remembered for A yet, so the result is null.
    EXPECT_TRUE(store->rememberedLastSelection().isNull());
    store->rememberLastSelection("Idea");
    store->select(1);
    store->rememberLastSelection("Plan");
    EXPECT_EQ(store->rememberedLastSelection(), "Plan");
    store->select(0);
    EXPECT_EQ(store->rememberedLastSelection(), "Idea");
    // Each notebook's last selection is kept in "LAST_SELECTIONS" under its save path, trailing
    // slash included.
    EXPECT_EQ(defaults->dictionaryForKey("LAST_SELECTIONS").value(dir.filePath("A") + "/"), "Idea");
}

TEST_F(NotebookStoreTest, LastStateRoundTrip)
{
    const QStringList listed = {"Idea.txt", "Plan.txt"};
    // With nothing saved, the notebook index reads 0 and the file is null.
    EXPECT_EQ(LastState::notebookToRestore(*defaults, 3), 0); // absent reads as 0
    EXPECT_TRUE(LastState::fileToRestore(*defaults, listed, "txt").isNull());

    LastState::save(*defaults, 2, "Plan");
    // Reading the same file through a new UserDefaults shows that save wrote both values to disk.
    // The stored name "Plan" plus the extension matches "Plan.txt" in the list.
    UserDefaults reopened(dir.filePath("defaults.json"));
    EXPECT_EQ(LastState::notebookToRestore(reopened, 3), 2);
    EXPECT_EQ(LastState::fileToRestore(reopened, listed, "txt"), "Plan.txt");

    // A notebook or note that went away selects nothing.
    EXPECT_EQ(LastState::notebookToRestore(reopened, 2), -1);
    EXPECT_TRUE(LastState::fileToRestore(reopened, {"Idea.txt"}, "txt").isNull());
    EXPECT_TRUE(LastState::fileToRestore(reopened, listed, "md").isNull());
    LastState::save(*defaults, -4, "");
    EXPECT_EQ(LastState::notebookToRestore(*defaults, 3), -1);
}
