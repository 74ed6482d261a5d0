#include "library/notelistmodel.h"
#include "shared/archivedvalues.h"
#include "support/testsupport.h"

#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

TEST(NoteListModelTest, RowsAreDraggedOutAndNothingIsDroppedIn)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    for (const char *name : {"Idea.txt", "Plan.txt"})
        TestSupport::writeFile(folder + name, "x");
    NoteListModel model;
    model.setDragDropEntryFormat("[[%@]] (%@)");
    model.setFiles(folder, {"Idea.txt", "Plan.txt"}, NoteRowSettings(),
                   [](const QString &t) { return 7.0 * t.size(); });
    EXPECT_TRUE(model.flags(model.index(0)) & Qt::ItemIsDragEnabled);

    std::unique_ptr<QMimeData> one(model.mimeData({model.index(1)}));
    EXPECT_EQ(one->text(), "[[Plan]] (Plan)");
    EXPECT_EQ(
        ArchivedValues::unarchiveIndexSet(one->data(NoteListModel::MyPrivateTableViewDataType)),
        QList<int>{1});

    std::unique_ptr<QMimeData> both(model.mimeData({model.index(1), model.index(0)}));
    EXPECT_FALSE(both->hasText());
    EXPECT_EQ(
        ArchivedValues::unarchiveIndexSet(both->data(NoteListModel::MyPrivateTableViewDataType)),
        (QList<int>{0, 1}));

    EXPECT_FALSE(model.canDropMimeData(one.get(), Qt::CopyAction, 0, 0, QModelIndex()));
}

TEST(NoteListModelTest, ReformatShowsAFileThatWentAway)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    TestSupport::writeFile(folder + "Gone.txt", "x");
    NoteListModel model;
    model.setFiles(folder, {"Gone.txt"}, NoteRowSettings(), {});
    EXPECT_FALSE(model.data(model.index(0), NoteListModel::DeletedRole).toBool());
    QFile::remove(folder + "Gone.txt");
    model.reformat();
    EXPECT_TRUE(model.data(model.index(0), NoteListModel::DeletedRole).toBool());
    EXPECT_EQ(model.rowCount(), 1);
}
