#include "editor/noteeditor.h"
#include "library/librarysettings.h"
#include "library/notebooks/notebooksidebar.h"
#include "library/notebooks/notebookstore.h"
#include "library/notebooks/sidebarbutton.h"
#include "library/notefile/notelisting.h"
#include "library/notelist/contentsearch.h"
#include "library/notelist/notebookfolderwatcher.h"
#include "library/notelist/notelistmodel.h"
#include "library/notes/namefieldcontroller.h"
#include "library/notes/noteactions.h"
#include "library/notes/notefilecommands.h"
#include "library/notes/notelistcontroller.h"
#include "library/notes/notesession.h"
#include "library/notes/shownnote.h"
#include "library/windows/mainwindow.h"
#include "support/library/mainwindowfixture.h"
#include "support/library/writegate.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QFileInfo>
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

public:
    using MainWindowFixture::selectNote;
    using MainWindowFixture::typeText;
    using MainWindowFixture::window;

    // A note started from the name field, the way the user does: its first save makes
    // the file and lists the notebook.
    void createNote(const QString &title, const QString &text)
    {
        window->noteNameField()->setFocus();
        window->noteNameField()->setText(title);
        QTest::keyClick(window->noteNameField(), Qt::Key_Return);
        typeText(text);
        ASSERT_TRUE(window->session().flush());
    }

    NoteFileCommands &commands() const { return window->noteActions().fileCommands(); }

    // The window turns while the listing is held.
    static bool windowTurns()
    {
        bool ticked = false;
        QTimer::singleShot(0, [&] { ticked = true; });
        return QTest::qWaitFor([&] { return ticked; }, TestSupport::patienceMs);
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
    LibrarySettings::shared().announce(LibrarySettings::Change::Notes);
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
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !w.nameField().titlesPending(); }, TestSupport::patienceMs));
    EXPECT_EQ(listed(), QStringList{"note 2.txt"});
    EXPECT_FALSE(w.noteList().isListing());

    finishHeldListings(gate);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.nameField().contentSearch().isRunning(); },
                                TestSupport::patienceMs));
    EXPECT_EQ(listed(), QStringList{"note 2.txt"});
    EXPECT_EQ(shown, QList<QStringList>{QStringList{"note 2.txt"}});
}

namespace {

// What the user does while the listing after a note was made is held.
struct WhileHeld
{
    const char *name;
    std::function<void(MainWindowNotebookListingTest &)> action;
    // The note the user ends on, its text and the notes listed then.
    QString shownFile;
    QString shownText;
    QStringList notes;
};

class MainWindowListingAfterANoteMadeTest : public MainWindowNotebookListingTest,
                                            public testing::WithParamInterface<WhileHeld>
{
};

QStringList inListOrder(QStringList names)
{
    NoteListing::sortNames(names);
    return names;
}

const WhileHeld whileHeld[] = {
    {"nothing",
     [](MainWindowNotebookListingTest &) {},
     "Note.txt",
     "idea",
     {"Note.txt", "Note 1.txt", "note 2.txt", "Note 10.txt"}},
    {"another_note_chosen",
     [](MainWindowNotebookListingTest &t) {
         t.selectNote("Note 10.txt");
         t.typeText(" too");
     },
     "Note 10.txt",
     "ten too",
     {"Note.txt", "Note 1.txt", "note 2.txt", "Note 10.txt"}},
    {"a_second_note_made",
     [](MainWindowNotebookListingTest &t) { t.createNote("Later", "second"); },
     "Later.txt",
     "second",
     {"Later.txt", "Note.txt", "Note 1.txt", "note 2.txt", "Note 10.txt"}},
    {"the_new_note_renamed",
     [](MainWindowNotebookListingTest &t) {
         ASSERT_TRUE(t.commands().renameNoteTo("Note.txt", "Zest"));
         EXPECT_EQ(t.window->session().fileName(), "Zest.txt");
         t.typeText("!");
     },
     "Zest.txt",
     "idea!",
     {"Zest.txt", "Note 1.txt", "note 2.txt", "Note 10.txt"}},
};

} // namespace

// A note made from the name field (the list shows the title's hits then) while its
// listing is held: the window goes on, and the list comes with the note the user
// ended on shown and selected; every key typed is in its file.
TEST_P(MainWindowListingAfterANoteMadeTest, TheNoteTheUserEndsOnIsSelectedWhenTheListingComes)
{
    const WhileHeld &c = GetParam();
    MainWindow &w = open();
    selectNote("note 2.txt");
    WriteGate gate(&NoteListController::setBeforeListingForTesting);
    createNote("Note", "idea");
    ASSERT_TRUE(gate.arrived());
    EXPECT_TRUE(windowTurns());
    EXPECT_EQ(w.session().fileName(), "Note.txt");
    EXPECT_EQ(readFile(journal("Note.txt")), "idea");
    // It is among the title's hits at once, selected.
    EXPECT_EQ(highlighted(), QStringList{"Note.txt"});
    c.action(*this);

    finishHeldListings(gate);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !w.noteList().isListing(); }, TestSupport::patienceMs));
    const QStringList notes = inListOrder(c.notes);
    EXPECT_EQ(listed(), notes);
    EXPECT_EQ(w.session().fileName(), c.shownFile);
    EXPECT_EQ(highlighted(), QStringList{c.shownFile});
    EXPECT_EQ(w.noteList().shownRow(), notes.indexOf(c.shownFile));
    EXPECT_EQ(w.theEditor()->string(), c.shownText);
    EXPECT_TRUE(w.session().flush());
    EXPECT_EQ(readFile(journal(c.shownFile)), c.shownText);
}

INSTANTIATE_TEST_SUITE_P(WhileTheListingIsHeld, MainWindowListingAfterANoteMadeTest,
                         testing::ValuesIn(whileHeld),
                         [](const testing::TestParamInfo<WhileHeld> &info) {
                             return std::string(info.param.name);
                         });

// The note shown renamed while the listing is held: its row has the new name at once
// and the note stays shown and selected, also once the listing comes.
TEST_F(MainWindowNotebookListingTest, ARenamedNoteStaysSelectedWhileItsListingIsHeld)
{
    MainWindow &w = open();
    selectNote("Note 1.txt");
    WriteGate gate(&NoteListController::setBeforeListingForTesting);
    ASSERT_TRUE(commands().renameNoteTo("Note 1.txt", "Zulu"));
    ASSERT_TRUE(gate.arrived());
    EXPECT_TRUE(windowTurns());
    EXPECT_TRUE(w.noteList().isListing());
    EXPECT_EQ(listed(), (QStringList{"note 2.txt", "Note 10.txt", "Zulu.txt"}));
    EXPECT_EQ(highlighted(), QStringList{"Zulu.txt"});
    EXPECT_EQ(w.session().fileName(), "Zulu.txt");
    EXPECT_EQ(w.theEditor()->string(), "one");
    typeText(" more");

    finishHeldListings(gate);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !w.noteList().isListing(); }, TestSupport::patienceMs));
    EXPECT_EQ(listed(), (QStringList{"note 2.txt", "Note 10.txt", "Zulu.txt"}));
    EXPECT_EQ(highlighted(), QStringList{"Zulu.txt"});
    EXPECT_EQ(w.noteList().shownRow(), 2);
    EXPECT_EQ(w.theEditor()->string(), "one more");
    EXPECT_TRUE(w.session().flush());
    EXPECT_EQ(readFile(journal("Zulu.txt")), "one more");
    EXPECT_FALSE(QFileInfo::exists(journal("Note 1.txt")));
}

// The note shown sent to the trash while the listing is held: its row is gone at
// once and the note beside it is shown.
TEST_F(MainWindowNotebookListingTest, ADeletedNoteLeavesTheListAtOnce)
{
    MainWindow &w = open();
    selectNote("note 2.txt");
    WriteGate gate(&NoteListController::setBeforeListingForTesting);
    commands().moveNoteToTrash();
    ASSERT_TRUE(gate.arrived());
    EXPECT_TRUE(windowTurns());
    EXPECT_TRUE(w.noteList().isListing());
    EXPECT_EQ(listed(), (QStringList{"Note 1.txt", "Note 10.txt"}));
    EXPECT_EQ(highlighted(), QStringList{"Note 1.txt"});
    EXPECT_EQ(w.session().fileName(), "Note 1.txt");
    EXPECT_EQ(w.theEditor()->string(), "one");
    typeText("!");

    finishHeldListings(gate);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !w.noteList().isListing(); }, TestSupport::patienceMs));
    EXPECT_EQ(listed(), (QStringList{"Note 1.txt", "Note 10.txt"}));
    EXPECT_EQ(highlighted(), QStringList{"Note 1.txt"});
    EXPECT_TRUE(w.session().flush());
    EXPECT_EQ(readFile(journal("Note 1.txt")), "one!");
    EXPECT_FALSE(QFileInfo::exists(journal("note 2.txt")));
}

// Taken back from the trash while the listing is held: the note is back in the list
// and shown at once (a key typed or a deletion right after is its), and stays so
// once the listing comes.
TEST_F(MainWindowNotebookListingTest, ANoteTakenBackFromTheTrashIsShownWithItsListing)
{
    MainWindow &w = open();
    selectNote("note 2.txt");
    commands().moveNoteToTrash();
    waitForListing();
    ASSERT_EQ(w.session().fileName(), "Note 1.txt");
    WriteGate gate(&NoteListController::setBeforeListingForTesting);
    commands().undo();
    ASSERT_TRUE(gate.arrived());
    EXPECT_TRUE(windowTurns());
    EXPECT_EQ(listed(), journalListingInOrder);
    EXPECT_EQ(highlighted(), QStringList{"note 2.txt"});
    EXPECT_EQ(w.session().fileName(), "note 2.txt");
    typeText("!");
    finishHeldListings(gate);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !w.noteList().isListing(); }, TestSupport::patienceMs));
    EXPECT_EQ(listed(), journalListingInOrder);
    EXPECT_EQ(highlighted(), QStringList{"note 2.txt"});
    EXPECT_EQ(w.session().fileName(), "note 2.txt");
    EXPECT_EQ(w.theEditor()->string(), "two!");
    EXPECT_TRUE(w.session().flush());
    EXPECT_EQ(readFile(journal("note 2.txt")), "two!");
}

// A listing after a note was made, held until another notebook is chosen: the new
// notebook's list is the one shown, never the notebook left.
TEST_F(MainWindowNotebookListingTest, AListingOfTheNotebookLeftNeverReplacesTheNewOne)
{
    MainWindow &w = open();
    selectNote("Note 10.txt");
    recordListings();
    WriteGate gate(&NoteListController::setBeforeListingForTesting);
    createNote("Fresh", "idea");
    ASSERT_TRUE(gate.arrived());
    switchTo(1);
    EXPECT_EQ(w.notebooks().savePath(), dir.filePath("Work") + "/");

    finishHeldListings(gate);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !w.noteList().isListing(); }, TestSupport::patienceMs));
    EXPECT_EQ(listed(), QStringList{"Plan.txt"});
    for (const QStringList &files : std::as_const(shown))
        EXPECT_TRUE(files.isEmpty() || files == QStringList{"Plan.txt"})
            << files.join(", ").toStdString();
    EXPECT_EQ(readFile(journal("Fresh.txt")), "idea");
    EXPECT_FALSE(w.session().hasNote() && w.session().folder() != w.notebooks().savePath());
}

// A change another program made in the folder is listed on the pool: the window goes
// on, and the note the user chooses meanwhile stays chosen.
TEST_F(MainWindowNotebookListingTest, AnOutsideChangeIsListedAwayFromTheWindow)
{
    MainWindow &w = open();
    selectNote("note 2.txt");
    WriteGate gate(&NoteListController::setBeforeListingForTesting);
    writeFile(journal("A first.txt"), "first");
    w.folderWatcher().rescan();
    ASSERT_TRUE(gate.arrived());
    EXPECT_TRUE(windowTurns());
    EXPECT_EQ(listed(), journalListingInOrder);
    selectNote("Note 10.txt");
    finishHeldListings(gate);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !w.noteList().isListing(); }, TestSupport::patienceMs));
    EXPECT_EQ(listed(), (QStringList{"A first.txt", "Note 1.txt", "note 2.txt", "Note 10.txt"}));
    EXPECT_EQ(highlighted(), QStringList{"Note 10.txt"});
    EXPECT_EQ(w.session().fileName(), "Note 10.txt");
}

// A rescan while a listing is on its way, which read the folder before the change,
// has the folder read again; what was to follow the listing (the note made
// selected) still follows.
TEST_F(MainWindowNotebookListingTest, ARescanWhileAListingIsOnItsWayReadsTheFolderAgain)
{
    MainWindow &w = open();
    selectNote("Note 10.txt");
    WriteGate gate(&NoteListController::setBeforeListingForTesting);
    createNote("Fresh", "idea");
    ASSERT_TRUE(gate.arrived());
    // The folder is read; the window has not taken the listing yet.
    gate.open();
    QThreadPool::globalInstance()->waitForDone();
    writeFile(journal("A first.txt"), "first");
    w.folderWatcher().rescan();

    finishHeldListings(gate);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !w.noteList().isListing(); }, TestSupport::patienceMs));
    EXPECT_EQ(listed(),
              (QStringList{"A first.txt", "Fresh.txt", "Note 1.txt", "note 2.txt", "Note 10.txt"}));
    EXPECT_EQ(highlighted(), QStringList{"Fresh.txt"});
    EXPECT_EQ(w.session().fileName(), "Fresh.txt");
}
