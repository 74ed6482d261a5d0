#include "editor/noteeditor.h"
#include "library/librarynotifications.h"
#include "library/notebooks/notebooksidebar.h"
#include "library/notebooks/notebookstore.h"
#include "library/notebooks/sidebarbutton.h"
#include "library/notelist/contentsearch.h"
#include "library/notes/notelistcontroller.h"
#include "library/notelist/notelistmodel.h"
#include "library/notes/namefieldcontroller.h"
#include "library/notes/notesession.h"
#include "library/windows/mainwindow.h"
#include "platform/notificationcenter.h"
#include "support/library/mainwindowfixture.h"
#include "support/library/writegate.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using TestSupport::readFile;
using TestSupport::writeFile;

// The note list of a notebook is read and sorted on the pool: the window answers
// while a big folder is listed, and only the newest listing asked for shows.
class MainWindowNotebookListingTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowFixture::SetUp());
        useNotebooks({"Journal", "Work", "Third"});
        writeFile(journal("Note 10.txt"), "ten");
        writeFile(journal("note 2.txt"), "two");
        writeFile(journal("Note 1.txt"), "one");
        writeFile(dir.filePath("Work/Plan.txt"), "plan");
        writeFile(dir.filePath("Third/C.txt"), "see");
    }

    void switchTo(int sidebarRow)
    {
        QTest::mouseClick(window->navigationView()->cellForItem(sidebarRow), Qt::LeftButton);
    }

    QStringList highlighted() const
    {
        QStringList names;
        for (const QModelIndex &row : window->noteList().view()->selectionModel()->selectedRows())
            names << listed().value(row.row());
        return names;
    }

    // Every listing the list showed from now on, in order.
    void recordListings()
    {
        QObject::connect(&window->noteList().model(), &QAbstractItemModel::modelReset,
                         &window->noteList().model(), [this] { shown << listed(); });
    }

    // Lets every held listing go on and hands back what the pool returns meanwhile.
    static void finishHeldListings(WriteGate &gate)
    {
        gate.open(1000);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    QList<QStringList> shown;
};

const QStringList journalListingInOrder{"Note 1.txt", "note 2.txt", "Note 10.txt"};

} // namespace

// The switch comes back at once: the edit of the note left is on disk, no row of the
// notebook left is offered under the new one, and the window keeps running its
// events while the folder is read.
TEST_F(MainWindowNotebookListingTest, ASwitchDoesNotWaitForTheListing)
{
    MainWindow &w = open();
    selectNote("note 2.txt");
    typeText(" kept");
    WriteGate gate(&NoteListController::setBeforeListingForTesting);
    switchTo(1);
    ASSERT_TRUE(gate.arrived());

    EXPECT_EQ(readFile(journal("note 2.txt")), "two kept");
    EXPECT_EQ(w.notebooks().savePath(), dir.filePath("Work") + "/");
    EXPECT_TRUE(w.noteList().isListing());
    EXPECT_EQ(listed(), QStringList());
    EXPECT_TRUE(w.theEditor()->isReadOnly());
    bool ticked = false;
    QTimer::singleShot(0, [&] { ticked = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticked; }, TestSupport::patienceMs));
    EXPECT_EQ(listed(), QStringList());

    gate.open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed() == QStringList{"Plan.txt"}; },
                                TestSupport::patienceMs));
    EXPECT_FALSE(w.noteList().isListing());
    EXPECT_EQ(readFile(journal("note 2.txt")), "two kept");
}

// Journal -> Work -> Journal -> Third while the listings are held: only Third's is
// shown, never one of a notebook switched away from, and Third's remembered note is
// opened once its listing is in.
TEST_F(MainWindowNotebookListingTest, OnlyTheNewestSwitchIsShown)
{
    MainWindow &w = open();
    switchTo(2);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return listed() == QStringList{"C.txt"}; }, TestSupport::patienceMs));
    selectNote("C.txt");
    ASSERT_EQ(w.noteNameField()->text(), "C");
    switchTo(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed() == journalListingInOrder; },
                                TestSupport::patienceMs));
    selectNote("Note 10.txt");

    recordListings();
    WriteGate gate(&NoteListController::setBeforeListingForTesting);
    switchTo(1);
    ASSERT_TRUE(gate.arrived());
    switchTo(0);
    switchTo(2);
    EXPECT_EQ(w.notebooks().savePath(), dir.filePath("Third") + "/");
    EXPECT_TRUE(w.noteNameField()->text().isEmpty());

    gate.open(1000);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return listed() == QStringList{"C.txt"}; }, TestSupport::patienceMs));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !w.noteList().isListing(); }, TestSupport::patienceMs));
    finishHeldListings(gate);
    EXPECT_EQ(listed(), QStringList{"C.txt"});
    for (const QStringList &files : std::as_const(shown))
        EXPECT_TRUE(files.isEmpty() || files == QStringList{"C.txt"})
            << files.join(", ").toStdString();
    EXPECT_EQ(w.noteNameField()->text(), "C");
    EXPECT_EQ(w.session().fileName(), "C.txt");
    EXPECT_EQ(highlighted(), QStringList{"C.txt"});
    EXPECT_EQ(w.theEditor()->string(), "see");

    // Journal, left before its listing came in, still remembers its note.
    switchTo(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.noteNameField()->text() == "Note 10"; },
                                TestSupport::patienceMs));
    EXPECT_EQ(highlighted(), QStringList{"Note 10.txt"});
}

// The notebook listed afresh while a note is shown: the user goes on writing while
// the folder is read, and the note stays the one highlighted where the new listing
// puts it.
TEST_F(MainWindowNotebookListingTest, TheShownNoteStaysHighlightedAfterAListingOnThePool)
{
    MainWindow &w = open();
    selectNote("note 2.txt");
    typeText(" more");
    WriteGate gate(&NoteListController::setBeforeListingForTesting);
    NotificationCenter::defaultCenter().post(ReloadNotesOfSelectedNotebookNotification);
    ASSERT_TRUE(gate.arrived());
    writeFile(journal("A first.txt"), "first");
    typeText("!");
    EXPECT_EQ(listed(), journalListingInOrder);
    EXPECT_EQ(highlighted(), QStringList{"note 2.txt"});

    gate.open();
    const QStringList relisted{"A first.txt", "Note 1.txt", "note 2.txt", "Note 10.txt"};
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed() == relisted; }, TestSupport::patienceMs));
    EXPECT_EQ(highlighted(), QStringList{"note 2.txt"});
    EXPECT_EQ(w.noteList().shownRow(), 2);
    EXPECT_EQ(w.session().fileName(), "note 2.txt");
    EXPECT_EQ(w.theEditor()->string(), "two more!");
    EXPECT_FALSE(w.theEditor()->isReadOnly());
    EXPECT_TRUE(w.session().flush());
    EXPECT_EQ(readFile(journal("note 2.txt")), "two more!");
}

// A search typed while the notebook is being listed shows its hits; the listing,
// older, never replaces them.
TEST_F(MainWindowNotebookListingTest, ASearchOvertakesTheListingOnItsWay)
{
    MainWindow &w = open();
    recordListings();
    WriteGate gate(&NoteListController::setBeforeListingForTesting);
    w.noteList().listNotebook();
    ASSERT_TRUE(gate.arrived());
    w.noteNameField()->setText("note 2");
    w.nameField().performGrepSearchHelper();
    EXPECT_EQ(listed(), QStringList{"note 2.txt"});
    EXPECT_FALSE(w.noteList().isListing());

    finishHeldListings(gate);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.nameField().contentSearch().isRunning(); },
                                TestSupport::patienceMs));
    EXPECT_EQ(listed(), QStringList{"note 2.txt"});
    EXPECT_EQ(shown, QList<QStringList>{QStringList{"note 2.txt"}});
}
