#include "documents/exportnotelist.h"

#include "shared/window/archivedvalues.h"

#include <QMimeData>
#include <QTemporaryDir>

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <memory>

TEST(ExportNoteList, ListsTheNotebooksNotesInFileBrowserOrder)
{
    QTemporaryDir dir;
    for (const char *name :
         {"note 10.txt", "Note 2.txt", "apple.txt", "Zebra.txt", ".hidden.txt", "picture.png",
          "draft.txt.bak", "Note 2", "v1.2.txt", "v1.10.txt", ".txt"})
        TestSupport::writeFile(dir.filePath(name), "x");
    const QStringList expected = {".hidden.txt", "apple.txt", "Note 2.txt", "note 10.txt",
                                  "v1.2.txt",    "v1.10.txt", "Zebra.txt"};
    EXPECT_EQ(ExportNoteList::notesInFolder(dir.path(), "txt"), expected);
    // Another note extension lists other files; a missing folder lists none.
    EXPECT_EQ(ExportNoteList::notesInFolder(dir.path(), "png"), QStringList{"picture.png"});
    EXPECT_TRUE(ExportNoteList::notesInFolder(dir.filePath("gone"), "txt").isEmpty());
}

TEST(ExportNoteList, DropMovesTheFirstDraggedRowBeforeTheTargetRow)
{
    struct Case
    {
        int from;
        int row;
        QStringList expected;
    };
    const QStringList start = {"a", "b", "c", "d"};
    const QList<Case> cases = {
        {0, 2, {"b", "a", "c", "d"}}, // down onto row 2: just above "c"
        {0, 4, {"b", "c", "d", "a"}}, // below the last row
        {3, 1, {"a", "d", "b", "c"}}, // up onto row 1: takes row 1
        {2, 2, {"a", "b", "c", "d"}}, // onto itself
        {1, 2, {"a", "b", "c", "d"}}, // just below itself
        {4, 0, start},                // no such row: nothing moves
        {0, 5, start},
    };
    for (const Case &c : cases) {
        ExportNoteList list;
        list.setNames(start);
        std::unique_ptr<QMimeData> data(list.mimeData({list.index(qMin(c.from, 3))}));
        if (c.from > 3) // a drag naming a row the list does not have
            data->setData("MyPrivateTableViewDataType",
                          ArchivedValues::archiveObject(QVariant::fromValue(QList<int>{c.from})));
        ASSERT_TRUE(data->hasFormat("MyPrivateTableViewDataType"));
        list.dropMimeData(data.get(), Qt::MoveAction, c.row, 0, QModelIndex());
        EXPECT_EQ(list.names(), c.expected) << c.from << " -> " << c.row;
    }
}

TEST(ExportNoteList, DropOntoARowOrBelowTheListAndForeignDrags)
{
    ExportNoteList list;
    list.setNames({"a", "b", "c"});
    std::unique_ptr<QMimeData> data(list.mimeData({list.index(0)}));
    // Dropped onto row 2 itself (no row between): lands before it.
    EXPECT_TRUE(list.dropMimeData(data.get(), Qt::MoveAction, -1, -1, list.index(2)));
    EXPECT_EQ(list.names(), (QStringList{"b", "a", "c"}));
    // Onto the empty space below the rows: to the end.
    EXPECT_TRUE(list.dropMimeData(data.get(), Qt::CopyAction, -1, -1, QModelIndex()));
    EXPECT_EQ(list.names(), (QStringList{"a", "c", "b"}));
    // Anything else dragged in is refused.
    QMimeData text;
    text.setText("a");
    EXPECT_FALSE(list.dropMimeData(&text, Qt::MoveAction, 0, 0, QModelIndex()));
    // The view only ever copies, so it never removes the dragged rows by itself.
    EXPECT_EQ(list.supportedDragActions(), Qt::CopyAction);

    EXPECT_FALSE(list.removeEntry(3));
    EXPECT_TRUE(list.removeEntry(1));
    EXPECT_EQ(list.names(), (QStringList{"a", "b"}));
}
