/*
 * Tests the list model that shows a TabActionStore's snippet names, one row per name, sorted
 * without regard to case. It checks what the model hands to a drag, how a rename through setData
 * moves the row and reports the old name, and how a refused rename is signalled only after the
 * edit. The fixture writes a three-entry list to TabActions::tabActionFilePath, points a fresh
 * store at that file and builds the model on the store.
 */
#include "editor/tabactionlistmodel.h"
#include "editor/tabactions.h"
#include "platform/userdefaults.h"
#include "shared/appsupportfilepaths.h"
#include "shared/window/archivedvalues.h"

#include "support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
class TabActionListModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::resetStandardForTesting();
        const QString path = TabActions::tabActionFilePath();
        QDir().mkpath(QFileInfo(path).path());
        // Written as gamma, Beta, alpha but shown as alpha, Beta, gamma: the rows sort by name
        // ignoring case, since a case-sensitive order would put Beta first.
        ASSERT_TRUE(TabActions::writeTabActions(
            {{"gamma", "third"}, {"Beta", "second"}, {"alpha", "first {*}"}}, path));
        store = std::make_unique<TabActionStore>(UserDefaults::standard());
        store->setPathToTabActions();
        model = std::make_unique<TabActionListModel>(*store);
    }
    void TearDown() override
    {
        // The model is destroyed before the store it was built on.
        model.reset();
        store.reset();
        // The list is removed from the support folder so the next test writes its own.
        QFile::remove(AppSupportFilePaths::appSupportFilePath() +
                      QStringLiteral("/tabactions.plist"));
        UserDefaults::resetStandardForTesting();
    }
    std::unique_ptr<TabActionStore> store;
    std::unique_ptr<TabActionListModel> model;
};
} // namespace

TEST_F(TabActionListModelTest, OneDraggedRowCarriesItsTextSeveralOnlyTheirRows)
{
    ASSERT_EQ(model->rowCount(), 3);
    // A single dragged row carries its snippet text as plain text, and its row number in the
    // private type.
    std::unique_ptr<QMimeData> one(model->mimeData({model->index(0, 0)}));
    ASSERT_NE(one, nullptr);
    EXPECT_TRUE(one->hasText());
    EXPECT_EQ(one->text(), "first {*}");
    EXPECT_EQ(ArchivedValues::unarchiveIndexSet(one->data(MyPrivateTableViewDataType)),
              (QList<int>{0}));

    // Rows passed as 2 then 1 come back as the ordered set {1, 2}; with more than one row the
    // private type is the only format, and no text is set.
    std::unique_ptr<QMimeData> two(model->mimeData({model->index(2, 0), model->index(1, 0)}));
    ASSERT_NE(two, nullptr);
    EXPECT_FALSE(two->hasText());
    EXPECT_EQ(two->formats(), QStringList{MyPrivateTableViewDataType});
    EXPECT_EQ(ArchivedValues::unarchiveIndexSet(two->data(MyPrivateTableViewDataType)),
              (QList<int>{1, 2}));

    // Rows go out; none come in.
    EXPECT_TRUE(model->flags(model->index(0, 0)) & Qt::ItemIsDragEnabled);
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsDropEnabled);
    EXPECT_EQ(model->supportedDropActions(), Qt::IgnoreAction);
}

TEST_F(TabActionListModelTest, ARenameMovesTheRowAndKeptIndexesFollowTheirSnippets)
{
    // Persistent indexes follow their rows through the move that a rename causes.
    QPersistentModelIndex renamed(model->index(0, 0)); // alpha
    QPersistentModelIndex other(model->index(2, 0));   // gamma
    QSignalSpy renames(model.get(), &TabActionListModel::renamed);
    ASSERT_TRUE(model->setData(renamed, "zeta"));
    EXPECT_EQ(store->names(), (QStringList{"Beta", "gamma", "zeta"}));
    // "zeta" sorts after "gamma", so the renamed row moves from 0 to 2 while "gamma" is still
    // found by its own index.
    EXPECT_EQ(renamed.row(), 2);
    EXPECT_EQ(renamed.data().toString(), "zeta");
    EXPECT_EQ(other.data().toString(), "gamma");
    ASSERT_EQ(renames.count(), 1);
    // The renamed signal carries the old name.
    EXPECT_EQ(renames.first().at(0).toString(), "alpha");
    EXPECT_EQ(store->text("zeta"), "first {*}");
}

TEST_F(TabActionListModelTest, ARefusedRenameIsToldAfterTheEditNotDuringIt)
{
    QSignalSpy refusals(model.get(), &TabActionListModel::renameRefused);
    // setData refuses at once, but renameRefused is queued and arrives only from the event loop,
    // after the editing has finished.
    EXPECT_FALSE(model->setData(model->index(0, 0), "two words"));
    EXPECT_EQ(refusals.count(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !refusals.isEmpty(); }, TestSupport::patienceMs));
    QCoreApplication::processEvents();
    ASSERT_EQ(refusals.count(), 1);
    // Argument 0 is the name that was kept and argument 2 the reason for the refusal.
    EXPECT_EQ(refusals.first().at(0).toString(), "alpha");
    EXPECT_EQ(refusals.first().at(2).value<TabActionStore::RenameResult>(),
              TabActionStore::RenameResult::ContainsWhiteSpace);

    // The unchanged name is no refusal at all.
    EXPECT_FALSE(model->setData(model->index(0, 0), "alpha"));
    // Any queued refusal is flushed here, and the count must stay at 1.
    QCoreApplication::processEvents();
    EXPECT_EQ(refusals.count(), 1);
    EXPECT_EQ(store->names(), (QStringList{"alpha", "Beta", "gamma"}));
}
