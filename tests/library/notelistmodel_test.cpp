/*
 * Tests for NoteListModel: dragging rows out, marking files that went away, and building each row
 * only when its data is first read. builtRowCount reports how many rows exist so far. reformat
 * discards all of them, so the next read sees the files as they are at that moment. One test
 * drives a real QListView with NoteListDelegate to check that only visible rows are built.
 */
#include "library/colorlabel.h"
#include "library/notelistdelegate.h"
#include "library/notelistmodel.h"
#include "shared/archivedvalues.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QListView>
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
    // Each %@ is replaced by the dragged note's title without its extension.
    model.setDragDropEntryFormat("[[%@]] (%@)");
    model.setFiles(folder, {"Idea.txt", "Plan.txt"}, NoteRowSettings(),
                   [](const QString &t) { return 7.0 * t.size(); });
    EXPECT_TRUE(model.flags(model.index(0)) & Qt::ItemIsDragEnabled);

    std::unique_ptr<QMimeData> one(model.mimeData({model.index(1)}));
    EXPECT_EQ(one->text(), "[[Plan]] (Plan)");
    EXPECT_EQ(
        ArchivedValues::unarchiveIndexSet(one->data(NoteListModel::MyPrivateTableViewDataType)),
        QList<int>{1});

    // With two rows no text is offered, and the index set comes back sorted as 0 then 1, whatever
    // order the rows were given in.
    std::unique_ptr<QMimeData> both(model.mimeData({model.index(1), model.index(0)}));
    EXPECT_FALSE(both->hasText());
    EXPECT_EQ(
        ArchivedValues::unarchiveIndexSet(both->data(NoteListModel::MyPrivateTableViewDataType)),
        (QList<int>{0, 1}));

    // The model accepts no drops, not even its own data.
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
    // After its file is removed, the row stays in the list and is now marked deleted.
    model.reformat();
    EXPECT_TRUE(model.data(model.index(0), NoteListModel::DeletedRole).toBool());
    EXPECT_EQ(model.rowCount(), 1);
}

TEST(NoteListModelTest, OnlyTheRowsOnScreenAreBuilt)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    QStringList files;
    for (int i = 0; i < 2000; ++i) {
        files << QStringLiteral("Note %1.txt").arg(i);
        TestSupport::writeFile(folder + files.last(), "x");
    }
    NoteListModel model;
    model.setFiles(folder, files, NoteRowSettings(), {});
    EXPECT_EQ(model.rowCount(), 2000);
    // setFiles builds no row; each row is built when its data is first read.
    EXPECT_EQ(model.builtRowCount(), 0);

    QListView view;
    view.setUniformItemSizes(true);
    view.setItemDelegate(new NoteListDelegate(&view));
    view.setModel(&model);
    view.resize(280, 400);
    view.show();
    QCoreApplication::processEvents();
    view.viewport()->repaint();
    const int onScreen = model.builtRowCount();
    EXPECT_GT(onScreen, 0);
    EXPECT_LT(onScreen, 100);

    // Scrolling to the end builds the rows there, and nothing in between.
    view.scrollToBottom();
    view.viewport()->repaint();
    EXPECT_EQ(model.data(model.index(1999), NoteListModel::TitleRole).toString(), "Note 1999");
    // Jumping to the end builds only the rows now visible, so the count stays close to twice the
    // first screen.
    EXPECT_LT(model.builtRowCount(), 2 * onScreen + 10);
}

TEST(NoteListModelTest, ARowBuiltLateShowsTheFileAsItIsThen)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    for (const char *name : {"Early.txt", "Late.txt"})
        TestSupport::writeFile(folder + name, "x");
    NoteListModel model;
    model.setFiles(folder, {"Early.txt", "Late.txt"}, NoteRowSettings(), {});
    // Reading row 0 builds it now, while row 1 is still unbuilt.
    EXPECT_EQ(model.data(model.index(0), NoteListModel::DotLabelRole).toInt(), 0);
    // Labelled and given attachments after the listing, before its row was shown.
    ColorLabel::setLabelForFile(6, folder + "Late.txt");
    TestSupport::writeFile(folder + "Late/picture.png", "png");
    // Row 1 is first read here, after its label and the Late folder appeared, so it shows both.
    EXPECT_EQ(model.data(model.index(1), NoteListModel::DotLabelRole).toInt(), 6);
    EXPECT_TRUE(model.data(model.index(1), NoteListModel::DisplayTitleRole)
                    .toString()
                    .endsWith(NoteRowBuilder::paperclipMark()));

    // A row shown already keeps what it read until the list is reformatted.
    ColorLabel::setLabelForFile(2, folder + "Early.txt");
    EXPECT_EQ(model.data(model.index(0), NoteListModel::DotLabelRole).toInt(), 0);
    // reformat drops every built row, so the next read builds row 0 again and sees label 2.
    model.reformat();
    EXPECT_EQ(model.builtRowCount(), 0);
    EXPECT_EQ(model.data(model.index(0), NoteListModel::DotLabelRole).toInt(), 2);
}
