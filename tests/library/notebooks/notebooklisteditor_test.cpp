/*
 * Tests NotebookListEditor's naming, creating, renaming, deleting, reordering and folder choice,
 * checking both the stored "DiarySaveDestinations" array and the signals NotebookListChanges
 * sends. The fixture clears the standard defaults, stores four notebooks, and appends every
 * updated or orderUpdated signal to `posted` with the object the signal carries. The editor is
 * given `pane`, so each test can check that its announcements name that object, and can check when
 * a change is stored but not yet announced.
 */
#include "library/notebooks/notebooklistchanges.h"
#include "library/notebooks/notebooklisteditor.h"
#include "platform/userdefaults.h"
#include "shared/sandboxaccess.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// What NotebookListChanges told, in order: the signal and the pane that changed the list.
struct ListChange
{
    QString name;
    // Compared against `&pane` to see which pane the announcement names.
    QObject *object = nullptr;
};

// Four notebooks A to D; A and B have folders, C and D none.
class NotebookListEditorTest : public testing::Test
{
protected:
    // Defaults are cleared before writing so no earlier test's notebooks remain. A and B get real
    // folders and bookmark data under "DiarySecURL"; C and D get an empty path and no bookmark
    // key.
    void SetUp() override
    {
        UserDefaults::resetStandardForTesting();
        ASSERT_TRUE(dir.isValid());
        QVariantList records;
        for (const QString &name : {"A", "B", "C", "D"}) {
            QVariantMap record{{"DiaryName", name}, {"DiaryDocumentPath", ""}};
            if (name == "A" || name == "B") {
                QDir().mkpath(dir.filePath(name));
                record["DiaryDocumentPath"] = dir.filePath(name);
                record["DiarySecURL"] = SandboxAccess::bookmarkDataForPath(dir.filePath(name));
            }
            records.append(record);
        }
        defaults().setObject(records, "DiarySaveDestinations");
        const NotebookListChanges &changes = NotebookListChanges::shared();
        // `observer` is the connection's context, so both connections end when the fixture is
        // destroyed, while the shared NotebookListChanges lives on into later tests.
        QObject::connect(&changes, &NotebookListChanges::updated, &observer, [this](QObject *by) {
            posted.append({"updated", by});
        });
        QObject::connect(&changes, &NotebookListChanges::orderUpdated, &observer,
                         [this](QObject *by) {
                             posted.append({"orderUpdated", by});
                         });
    }
    // Cleared again so the next test, in this file or another, starts from empty defaults.
    void TearDown() override { UserDefaults::resetStandardForTesting(); }

    UserDefaults &defaults() { return UserDefaults::standard(); }
    // Read from the editor, which takes its titles from the stored records.
    QStringList names() const { return editor.notebookTitles(); }

    QTemporaryDir dir;
    QObject pane;
    QObject observer;
    QList<ListChange> posted;
    // Members are built in declaration order, so `pane` already exists when its address is handed
    // to the editor here.
    NotebookListEditor editor{UserDefaults::standard(), &pane};
};

// Gives "Book (0)" up to "Book (count - 1)".
QStringList numbered(int count)
{
    QStringList names;
    for (int k = 0; k < count; ++k)
        names.append(QStringLiteral("Book (%1)").arg(k));
    return names;
}

} // namespace

// The lowest free number is taken, so a lone "Book (1)" leaves "Book (0)". Lower-case "book (0)"
// and the bare "Book" do not block "Book (0)", so only an exact match counts. Numbers stop at 99:
// with 0 to 98 taken the answer is 99, and with all hundred taken it is still 99.
TEST(NotebookListEditorNames, NewNameTakesTheFirstFreeNumber)
{
    struct Case
    {
        QStringList existing;
        QString expected;
    } cases[] = {
        {{}, "Book (0)"},
        {{"Book (0)", "Book (1)"}, "Book (2)"},
        {{"Book (1)"}, "Book (0)"},
        {{"book (0)", "Book"}, "Book (0)"},
        {numbered(99), "Book (99)"},
        // All hundred taken: the last candidate all the same.
        {numbered(100), "Book (99)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NotebookListEditor::newNotebookName(c.existing, "Book"), c.expected)
            << c.existing.join(", ").toStdString();
}

TEST_F(NotebookListEditorTest, CreateAppendsANotebookWithoutFolderSilently)
{
    // The first new notebook becomes "Book (0)" at index 4; the second call returns 5 for "Book
    // (1)".
    editor.notebookCreateNew("Book");
    EXPECT_EQ(editor.notebookCreateNew("Book"), 5);
    EXPECT_EQ(names(), (QStringList{"A", "B", "C", "D", "Book (0)", "Book (1)"}));
    const QVariantMap stored = defaults().arrayForKey("DiarySaveDestinations").last().toMap();
    // A new notebook is stored with an empty path string and no bookmark key, and nothing is
    // announced until it has a folder.
    EXPECT_EQ(stored.value("DiaryDocumentPath"), QVariant(QString("")));
    EXPECT_FALSE(stored.contains("DiarySecURL"));
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(NotebookListEditorTest, RenameKeepsNamesUnique)
{
    using R = NotebookListEditor::RenameResult;
    // "B" belongs to row 1, so row 0 may not take it; the list stays as it was and nothing is
    // posted.
    EXPECT_EQ(editor.rename(0, "B"), R::NameTaken);
    EXPECT_EQ(names(), (QStringList{"A", "B", "C", "D"}));
    EXPECT_TRUE(posted.isEmpty());
    // An empty name and row 9, past the four rows, are both refused without any signal.
    EXPECT_EQ(editor.rename(1, ""), R::Refused);
    EXPECT_EQ(editor.rename(9, "Z"), R::Refused);
    EXPECT_TRUE(posted.isEmpty());

    // Its own name, and another's in other letter case, are fine.
    EXPECT_EQ(editor.rename(0, "A"), R::Renamed);
    EXPECT_EQ(editor.rename(0, "b"), R::Renamed);
    EXPECT_EQ(names(), (QStringList{"b", "B", "C", "D"}));
    // Both successful renames post one "updated", even renaming A to its own name, and each names
    // the editor's pane.
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(posted.at(1).name, "updated");
    EXPECT_EQ(posted.at(1).object, &pane);

    // Without a folder: stored, not yet announced; the folder comes next.
    EXPECT_EQ(editor.rename(2, "Later"), R::NeedsFolder);
    EXPECT_EQ(names().at(2), "Later");
    // Row 2 has no folder, so the rename is stored but the count of posts stays at 2.
    EXPECT_EQ(posted.size(), 2);
}

// Deleting row 1 removes B from the list but leaves its folder on disk. Deleting continues until
// only D remains; that last delete is refused, and only the three successful ones post.
TEST_F(NotebookListEditorTest, TheLastNotebookStays)
{
    EXPECT_TRUE(editor.notebookDeleteSelected(1));
    EXPECT_EQ(names(), (QStringList{"A", "C", "D"}));
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.at(0).object, &pane);
    EXPECT_TRUE(QFileInfo(dir.filePath("B")).isDir()) << "the folder stays";
    EXPECT_TRUE(editor.notebookDeleteSelected(0));
    EXPECT_TRUE(editor.notebookDeleteSelected(0));
    EXPECT_FALSE(editor.notebookDeleteSelected(0));
    EXPECT_EQ(names(), QStringList{"D"});
    EXPECT_EQ(posted.size(), 3);
}

// `to` is a drop row counted before the move, and may equal the row count. Moving down lands one
// row above it (0 to 3 lands at 2), moving up lands on it (3 to 1 lands at 1), and a drop on
// `from` or `from + 1` leaves the order as it was but still posts one orderUpdated.
TEST_F(NotebookListEditorTest, ReorderLandsAtOrJustAboveTheDropRow)
{
    struct Case
    {
        int from, to, landed;
        QStringList order;
    } cases[] = {
        {0, 3, 2, {"B", "C", "A", "D"}}, {3, 1, 1, {"A", "D", "B", "C"}},
        {0, 4, 3, {"B", "C", "D", "A"}}, {2, 2, 2, {"A", "B", "C", "D"}},
        {1, 0, 0, {"B", "A", "C", "D"}}, {1, 2, 1, {"A", "B", "C", "D"}},
    };
    // Saved once and restored before every case, so each move starts from A, B, C, D.
    const QVariant original = defaults().object("DiarySaveDestinations");
    for (const Case &c : cases) {
        defaults().setObject(original, "DiarySaveDestinations");
        posted.clear();
        EXPECT_EQ(editor.moveRow(c.from, c.to), c.landed) << c.from << "->" << c.to;
        EXPECT_EQ(names(), c.order) << c.from << "->" << c.to;
        ASSERT_EQ(posted.size(), 1);
        EXPECT_EQ(posted.at(0).name, "orderUpdated");
    }
    posted.clear();
    // A source row of 4 or a drop row of 5 is out of range: -1, and nothing posted.
    EXPECT_EQ(editor.moveRow(4, 0), -1);
    EXPECT_EQ(editor.moveRow(0, 5), -1);
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(NotebookListEditorTest, AChosenFolderIsRecordedWithItsBookmark)
{
    QDir().mkpath(dir.filePath("New"));
    // The trailing slash is dropped from the stored path, and the stored bookmark resolves back to
    // the same folder.
    EXPECT_EQ(editor.notebookChangeLocation(2, dir.filePath("New") + "/"),
              NotebookListEditor::FolderResult::Chosen);
    const QVariantMap stored = defaults().arrayForKey("DiarySaveDestinations").at(2).toMap();
    EXPECT_EQ(stored.value("DiaryDocumentPath").toString(), dir.filePath("New"));
    EXPECT_EQ(SandboxAccess::startSandboxAccessWithData(stored.value("DiarySecURL").toByteArray())
                  .toLocalFile(),
              dir.filePath("New"));
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.at(0).name, "updated");

    // A folder that cannot be recorded changes nothing.
    const QVariant before = defaults().object("DiarySaveDestinations");
    // A folder that does not exist yields NotRecorded; the array compares equal to its earlier
    // copy and no further signal is posted.
    EXPECT_EQ(editor.notebookChangeLocation(0, dir.filePath("missing")),
              NotebookListEditor::FolderResult::NotRecorded);
    EXPECT_EQ(defaults().object("DiarySaveDestinations"), before);
    EXPECT_EQ(posted.size(), 1);
}
