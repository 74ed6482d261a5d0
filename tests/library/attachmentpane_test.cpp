/*
 * Drives an AttachmentPane over a folder model whose notebook is a temporary folder holding the
 * note Trip with a.txt, b.txt and c.txt. The tests reach into the pane's list, context menu and
 * settings menu and act on them as a user would. They then check the model's selection, the
 * removeRequested signal and the settings the pane writes.
 */
#include "library/attachmentfoldermodel.h"
#include "library/attachmentpane.h"
#include "platform/userdefaults.h"
#include "support/testsupport.h"

#include <QAction>
#include <QDir>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using TestSupport::writeFile;

class AttachmentPaneTest : public testing::Test
{
protected:
    // Members are built in declaration order, so the folder and the defaults file exist before the
    // model and pane that use them; SetUp only fills the folder and then points the model at Trip.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        writeFile(dir.filePath("Trip.txt"), "note");
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            writeFile(dir.filePath("Trip/") + name, name);
        defaults.setString("txt", "defaultFileExtensionForEntries");
        model.setNoteTitle("Trip");
        pane.resize(AttachmentPane::paneWidth, 600);
        pane.show();
        // Lets the shown pane handle its pending events before a test reads its widgets.
        QCoreApplication::processEvents();
    }

    // Opens the context menu on the row and leaves it open.
    void openMenuOn(int row)
    {
        QListView *list = pane.listView();
        const QPoint at = list->visualRect(model.index(row)).center();
        // Emitting the list's own signal at the centre of the row's rectangle opens the menu the
        // way a right click on that row would.
        Q_EMIT list->customContextMenuRequested(at);
    }

    // Indexes the menu's actions in the order the pane builds them; the test below takes the fifth
    // as the command that emits removeRequested.
    QAction *menuItem(int index) const { return pane.contextMenu()->actions().at(index); }

    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("defaults.json")};
    // The model finds the notebook through this callback, which here gives the temporary folder
    // itself.
    AttachmentFolderModel model{defaults, [this] { return dir.path(); }};
    AttachmentPane pane{model, defaults};
};

} // namespace

TEST_F(AttachmentPaneTest, ContextCommandsGoToTheClickedEntryWhereverItIsNow)
{
    QSignalSpy removes(&pane, &AttachmentPane::removeRequested);
    QAction *remove = menuItem(4);

    openMenuOn(1);
    EXPECT_EQ(model.selectedRow(), 1);
    // A copy finishes while the menu is open: a new first entry pushes "b.txt" down.
    writeFile(dir.filePath("Trip/0.txt"), "0");
    // After the reload the list reads 0.txt, a.txt, b.txt, c.txt, so the entry clicked on row 1
    // now sits on row 2, and the signal's row must be looked up in the reloaded list to name
    // b.txt.
    model.reload();
    remove->trigger();
    ASSERT_EQ(removes.count(), 1);
    EXPECT_EQ(model.attachments().value(removes.takeFirst().at(0).toInt()), "b.txt");

    // The clicked entry went away meanwhile: nothing is asked for.
    openMenuOn(3);
    QFile::remove(dir.filePath("Trip/c.txt"));
    model.reload();
    remove->trigger();
    EXPECT_EQ(removes.count(), 0);
    // Closes the menu that was left open so that it does not outlive the test.
    pane.contextMenu()->close();
}

TEST_F(AttachmentPaneTest, ThePaneShowsTheModelsSelectionAndTellsItTheUsers)
{
    QListView *list = pane.listView();
    EXPECT_EQ(list->selectionModel()->selectedIndexes().value(0).row(), 0);
    model.setSelectedRow(2);
    EXPECT_EQ(list->selectionModel()->selectedIndexes().value(0).row(), 2);
    // Selecting through the view's selection model does what a click would do, and the model must
    // follow.
    list->selectionModel()->select(model.index(1), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(model.selectedRow(), 1);
    EXPECT_TRUE(pane.removeButton()->isEnabled());

    // The settings menu writes the two settings the pane reads.
    pane.settingsMenu()->actions().at(0)->trigger();
    // Each trigger flips one setting, and both read true afterwards.
    pane.settingsMenu()->actions().at(1)->trigger();
    EXPECT_TRUE(defaults.boolForKey(AutoToggleAttachmentView));
    EXPECT_TRUE(defaults.boolForKey(DELETE_SOURCE_ATTACHMENTS));
}
