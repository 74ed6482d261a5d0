#include "editor/editordefaults.h"
#include "editor/noteeditor.h"
#include "library/notebooks/sidebarbutton.h"
#include "library/notelist/notebookfolderwatcher.h"
#include "library/notelist/notelistmodel.h"
#include "library/notes/namefieldcontroller.h"
#include "library/notes/notelistcontroller.h"
#include "library/notes/notesession.h"
#include "library/notes/shownnote.h"
#include "library/windows/mainwindow.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"
#include "support/library/mainwindowfixture.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using TestSupport::readFile;
using TestSupport::writeFile;

// The list follows the notebook folder whatever the window shows, and never
// swaps or rewrites the open note while doing so.
class NotebookFolderWatcherTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowFixture::SetUp());
        useNotebooks({"Journal", "Work"});
        writeFile(journal("Alpha.txt"), "alpha");
        writeFile(journal("Beta.txt"), "beta");
        writeFile(dir.filePath("Work/Plan.txt"), "plan");
    }

    QString selectedFile() const
    {
        const QModelIndexList rows = window->noteList().view()->selectionModel()->selectedRows();
        return rows.size() == 1 ? listed().value(rows.first().row()) : QString();
    }

    // Waits for the watch to notice and settle; fails the test after five seconds.
    bool waitForListing(const std::function<bool(const QStringList &)> &done)
    {
        return QTest::qWaitFor([&] { return done(listed()); }, TestSupport::patienceMs);
    }
};

} // namespace

TEST_F(NotebookFolderWatcherTest, OutsideChangesReachTheListWithoutTouchingTheOpenEdit)
{
    MainWindow &w = open();
    EXPECT_EQ(w.folderWatcher().watchedFolders(), QStringList{dir.filePath("Journal")});
    selectRow(1);
    ASSERT_EQ(w.theEditor()->string(), "beta");
    // An edit still waiting for its save when the outside change arrives.
    typeText(" typed");

    writeFile(journal("Arrived.txt"), "new");
    ASSERT_TRUE(waitForListing([](const QStringList &l) { return l.contains("Arrived.txt"); }));
    EXPECT_EQ(listed(), (QStringList{"Alpha.txt", "Arrived.txt", "Beta.txt"}));
    EXPECT_EQ(selectedFile(), "Beta.txt");
    EXPECT_EQ(w.theEditor()->string(), "beta typed");
    EXPECT_EQ(w.session().fileName(), "Beta.txt");

    // Removing another note and renaming a third, in one burst.
    ASSERT_TRUE(QFile::remove(journal("Alpha.txt")));
    ASSERT_TRUE(QFile::rename(journal("Arrived.txt"), journal("Zulu.txt")));
    ASSERT_TRUE(waitForListing([](const QStringList &l) { return l.size() == 2; }));
    EXPECT_EQ(listed(), (QStringList{"Beta.txt", "Zulu.txt"}));
    EXPECT_EQ(selectedFile(), "Beta.txt");
    EXPECT_EQ(w.theEditor()->string(), "beta typed");
    // The pending edit still reaches its own file.
    EXPECT_TRUE(w.session().flush());
    EXPECT_EQ(readFile(journal("Beta.txt")), "beta typed");
}

TEST_F(NotebookFolderWatcherTest, TheOpenNoteRemovedOutsideStaysInTheEditor)
{
    MainWindow &w = open();
    selectRow(0);
    ASSERT_EQ(w.session().fileName(), "Alpha.txt");
    ASSERT_TRUE(QFile::remove(journal("Alpha.txt")));
    ASSERT_TRUE(waitForListing([](const QStringList &l) { return l == QStringList{"Beta.txt"}; }));
    // No other note was loaded in its place.
    EXPECT_EQ(w.session().fileName(), "Alpha.txt");
    EXPECT_EQ(w.theEditor()->string(), "alpha");
    EXPECT_EQ(selectedFile(), QString());
}

TEST_F(NotebookFolderWatcherTest, ReactivationRescansInEveryState)
{
    MainWindow &w = open();
    // The listing the first activation asked for reads the folder when it runs: let
    // it end first, or it may find the note written below.
    TestSupport::waitForListing(w);
    // No note loaded.
    w.windowDidResignMain();
    EXPECT_TRUE(w.folderWatcher().watchedFolders().isEmpty());
    writeFile(journal("Gamma.txt"), "gamma");
    QCoreApplication::processEvents();
    EXPECT_FALSE(listed().contains("Gamma.txt"));
    w.windowDidBecomeMain();
    TestSupport::waitForListing(w);
    EXPECT_TRUE(listed().contains("Gamma.txt"));
    EXPECT_TRUE(w.theEditor()->isReadOnly());

    // Just after a notebook switch: the new folder is the one scanned and watched.
    QTest::mouseClick(w.navigationView()->cellForItem(1), Qt::LeftButton);
    TestSupport::waitForListing(w);
    ASSERT_EQ(listed(), QStringList{"Plan.txt"});
    EXPECT_EQ(w.folderWatcher().watchedFolders(), QStringList{dir.filePath("Work")});
    w.windowDidResignMain();
    writeFile(dir.filePath("Work/Budget.txt"), "budget");
    w.windowDidBecomeMain();
    TestSupport::waitForListing(w);
    EXPECT_EQ(listed(), (QStringList{"Budget.txt", "Plan.txt"}));
    // The watch follows the new folder too.
    writeFile(dir.filePath("Work/Memo.txt"), "memo");
    EXPECT_TRUE(waitForListing([](const QStringList &l) { return l.contains("Memo.txt"); }));
}

TEST_F(NotebookFolderWatcherTest, SearchHitsAreLeftToTheSearch)
{
    MainWindow &w = open();
    w.noteNameField()->setText("Alpha");
    w.nameField().performGrepSearchHelper();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !w.nameField().titlesPending(); }, TestSupport::patienceMs));
    ASSERT_FALSE(w.nameField().searchedText().isEmpty());
    const QStringList hits = listed();
    writeFile(journal("Delta.txt"), "delta");
    w.folderWatcher().rescan();
    EXPECT_EQ(listed(), hits);
}

// A note started from the name field is made by its first save, which lists the
// whole notebook again: from then on the list is no search any more, and files
// another program adds appear, while the window is active and on reactivation.
TEST_F(NotebookFolderWatcherTest, AfterANoteMadeFromTheNameFieldNewFilesStillAppear)
{
    MainWindow &w = open();
    w.noteNameField()->setFocus();
    QTest::keyClicks(w.noteNameField(), "Fresh idea");
    QTest::keyClick(w.noteNameField(), Qt::Key_Return);
    ASSERT_FALSE(w.theEditor()->isReadOnly());
    QTest::keyClicks(w.theEditor(), "brand new");
    ASSERT_TRUE(w.session().flush());
    ASSERT_TRUE(waitForListing([](const QStringList &l) { return l.contains("Fresh idea.txt"); }));
    ASSERT_FALSE(w.nameField().showsSearchHits());

    writeFile(journal("From the shell.txt"), "typed elsewhere");
    EXPECT_TRUE(
        waitForListing([](const QStringList &l) { return l.contains("From the shell.txt"); }));
    EXPECT_EQ(selectedFile(), "Fresh idea.txt");

    w.windowDidResignMain();
    writeFile(journal("While away.txt"), "typed elsewhere");
    w.windowDidBecomeMain();
    TestSupport::waitForListing(w);
    EXPECT_TRUE(listed().contains("While away.txt"));
    EXPECT_EQ(selectedFile(), "Fresh idea.txt");
    EXPECT_EQ(w.theEditor()->string(), "brand new");
}
