#include "library/attachments/attachmentfoldermodel.h"
#include "library/attachments/attachmentpane.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"
#include "support/library/testnotebook.h"
#include "support/testsupport.h"

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using TestSupport::writeFile;

class AttachmentPaneTest : public testing::Test
{
protected:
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
        QCoreApplication::processEvents();
    }

    // Opens the context menu on the row and leaves it open.
    void openMenuOn(int row)
    {
        QListView *list = pane.listView();
        const QPoint at = list->visualRect(model.index(row)).center();
        Q_EMIT list->customContextMenuRequested(at);
    }

    QAction *menuItem(int index) const { return pane.contextMenu()->actions().at(index); }

    // Drags `files` from another program over the middle of the list and drops them
    // there, as the window system does: the events go to the pane's window, which
    // hands them to the widget under the pointer that takes drops. The action the
    // drop was answered with; none when it was refused.
    Qt::DropAction dropOnList(const QStringList &files)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &file : files)
            urls.append(QUrl::fromLocalFile(file));
        data.setUrls(urls);
        QWidget *viewport = pane.listView()->viewport();
        QWindow *window = pane.window()->windowHandle();
        EXPECT_NE(window, nullptr);
        if (!window)
            return Qt::IgnoreAction;
        const QPointF at = viewport->mapTo(pane.window(), viewport->rect().center());
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(at.toPoint(), offered, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        if (!enter.isAccepted()) {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(window, &leave);
            return Qt::IgnoreAction;
        }
        QDragMoveEvent move(at.toPoint(), offered, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &move);
        QDropEvent drop(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &drop);
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }

    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("defaults.json")};
    TestNotebook shown{dir.path()};
    AttachmentFolderModel model{defaults, shown};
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
    pane.contextMenu()->close();
}

TEST_F(AttachmentPaneTest, ThePaneShowsTheModelsSelectionAndTellsItTheUsers)
{
    QListView *list = pane.listView();
    EXPECT_EQ(list->selectionModel()->selectedIndexes().value(0).row(), 0);
    model.setSelectedRow(2);
    EXPECT_EQ(list->selectionModel()->selectedIndexes().value(0).row(), 2);
    list->selectionModel()->select(model.index(1), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(model.selectedRow(), 1);
    EXPECT_TRUE(pane.removeButton()->isEnabled());

    // The settings menu writes the two settings the pane reads.
    pane.settingsMenu()->actions().at(0)->trigger();
    pane.settingsMenu()->actions().at(1)->trigger();
    EXPECT_TRUE(defaults.boolForKey(AutoToggleAttachmentView));
    EXPECT_TRUE(defaults.boolForKey(DELETE_SOURCE_ATTACHMENTS));
}

TEST_F(AttachmentPaneTest, FilesDroppedOnThePaneAreCopiedIn)
{
    ScriptedAlertPresenter alerts;
    QTemporaryDir elsewhere;
    const QString photo = elsewhere.filePath("photo.png");
    writeFile(photo, "png");

    // A note with attachments: the file is copied in, and the source stays.
    EXPECT_EQ(dropOnList({photo}), Qt::CopyAction);
    // The copy runs beside the window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.attachments().contains("photo.png"); },
                                TestSupport::patienceMs));
    EXPECT_TRUE(QFile::exists(photo));

    // A note without an attachment folder yet: the drop makes it.
    writeFile(dir.filePath("Plain.txt"), "note");
    model.setNoteTitle("Plain");
    QCoreApplication::processEvents();
    EXPECT_EQ(dropOnList({photo}), Qt::CopyAction);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.attachments() == QStringList{"photo.png"}; },
                                TestSupport::patienceMs))
        << model.attachments().join(", ").toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("Plain/photo.png")));

    // No note at all: nothing is added anywhere, and the user is told why.
    model.setNoteTitle(QString());
    QCoreApplication::processEvents();
    ASSERT_FALSE(pane.listView()->isEnabled());
    const QStringList notebookBefore =
        QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    EXPECT_TRUE(alerts.requests().isEmpty());
    EXPECT_EQ(dropOnList({photo}), Qt::IgnoreAction);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !alerts.requests().isEmpty(); }, TestSupport::patienceMs));
    ASSERT_EQ(alerts.requests().size(), 1);
    EXPECT_EQ(alerts.requests().first().messageText,
              StringsTable::text("Localizable", "ERROR_CANT_ADD_FILES_TO_VOID_TITLE"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), notebookBefore);
}
