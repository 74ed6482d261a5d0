/*
 * Tests the notes library's main window against real notebook folders that SetUp creates in the
 * fixture's temporary directory, with a notebook list stored in the standard UserDefaults. Each
 * test arranges files and defaults, calls the fixture's open() to build the window, acts through
 * widgets, signals and the fixture helpers (selectRow, selectNote, typeText, waitForListing), then
 * checks the window, the note files on disk and the recorded alerts. The window reads shared state
 * at open: UserDefaults::standard(), the LibrarySettings, NotebookListChanges and StyleSheetChoice
 * singletons, and the StringsTable language. Tests that change the language set it back when they
 * finish. Tests of restoring state call window.reset() so that the next open() builds a fresh
 * window from what the last one stored.
 */
#include "documents/stylesheetchoice.h"
#include "editor/batchreplacepanel.h"
#include "editor/editordefaults.h"
#include "editor/noteeditor.h"
#include "library/librarysettings.h"
#include "library/notebooks/notebookicon.h"
#include "library/notebooks/notebooklistchanges.h"
#include "library/notebooks/notebooklisteditor.h"
#include "library/notebooks/notebookspane.h"
#include "library/notebooks/notebookstore.h"
#include "library/notebooks/notebookswitcher.h"
#include "library/notebooks/sidebarbutton.h"
#include "library/notefile/colorlabel.h"
#include "library/notelist/contentsearch.h"
#include "library/notelist/notelistmodel.h"
#include "library/notes/namefieldcontroller.h"
#include "library/notes/noteactions.h"
#include "library/notes/notecontextmenu.h"
#include "library/notes/notelistcontroller.h"
#include "library/notes/notesession.h"
#include "library/notes/shownnote.h"
#include "library/windows/fullscreenhandover.h"
#include "library/windows/mainwindow.h"
#include "library/windows/swipegesture.h"
#include "platform/delayedperform.h"
#include "platform/fileattributes.h"
#include "platform/fileflags.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"
#include "platform/window/recordingworkspace.h"
#include "shared/window/questionbar.h"
#include "support/library/mainwindowfixture.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <sys/time.h>

namespace {

using TestSupport::readFile;
using TestSupport::writeFile;

// Adds to the shared fixture a library of three notebooks with a few notes and two desktop
// entries, and a helper that reads the list's selection back as file names.
class MainWindowTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        // ASSERT_NO_FATAL_FAILURE ends this SetUp when the base setup fails, so no files are
        // written into a directory that was never prepared.
        ASSERT_NO_FATAL_FAILURE(MainWindowFixture::SetUp());
        // Journal and Work get folders under the temporary directory; the tests then expect
        // Journal at index 0 and Work at index 1.
        QVariantList records = TestSupport::notebookRecords(dir.path(), {"Journal", "Work"});
        // The third record has an empty document path. It is the notebook without a folder, which
        // the tests expect to be listed but refused as a switch and as a move target.
        records.append(QVariantMap{{"DiaryName", "Unfiled"}, {"DiaryDocumentPath", ""}});
        // Stored before any window opens, so open() sees these three notebooks; tests rewrite this
        // same key to reorder, delete or add notebooks.
        defaults().setObject(records, "DiarySaveDestinations");
        // The names differ in case and in digit count. The list at open is expected as Note 1,
        // note 2, Note 10, so the order ignores case and compares the numbers by value.
        writeFile(journal("Note 10.txt"), "ten");
        writeFile(journal("note 2.txt"), "two");
        // A two-line body, so the editor's text and typing at its end can be checked across a line
        // break.
        writeFile(journal("Note 1.txt"), "one\nsecond line");
        writeFile(dir.filePath("Work/Plan.txt"), "plan");
        // Both entries claim text/plain, so each appears in the Edit in menu; the %f in the first
        // entry's Exec stands for the note's path.
        writeFile(dir.filePath("apps/editor.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Scribble\nExec=scribble %f\n"
                  "MimeType=text/plain;\n");
        writeFile(dir.filePath("apps/other.desktop"),
                  "[Desktop Entry]\nType=Application\nName=another editor\nExec=ae\n"
                  "MimeType=text/markdown;text/plain;\n");
    }

    // Each test reads and writes this one store, the same one the window reads at open and on each
    // announced change.
    UserDefaults &defaults() { return UserDefaults::standard(); }

    // The notes the list highlights.
    QStringList highlighted() const
    {
        // Maps each selected row to the file name at that row of listed(); value() yields an empty
        // string for a row past the listing.
        QStringList names;
        for (const QModelIndex &row : window->noteList().view()->selectionModel()->selectedRows())
            names << listed().value(row.row());
        return names;
    }
};

} // namespace

TEST_F(MainWindowTest, OpensWithItsParts)
{
    MainWindow &w = open();
    // Three rows, one per notebook record, the folderless Unfiled included; the first notebook is
    // selected.
    EXPECT_EQ(w.navigationView()->getNumberOfRows(), 3);
    EXPECT_EQ(w.navigationView()->selectedIndex(), 0);
    EXPECT_EQ(w.notebookPopup()->count(), 3);
    // The save path is the notebook's folder with a trailing slash, the form every savePath check
    // compares against.
    EXPECT_EQ(w.notebooks().savePath(), dir.filePath("Journal") + "/");
    // Shown as selected, since no note is selected at open and the editor stays read-only.
    EXPECT_EQ(listed(), (QStringList{"Note 1.txt", "note 2.txt", "Note 10.txt"}));
    EXPECT_TRUE(w.theEditor()->isReadOnly());
    // The label pop-up has eight entries, and the entry at index 1 carries the value 6 that the
    // labelling test later writes to a file.
    EXPECT_EQ(w.colorLabelTagPopupButton()->count(), 8);
    EXPECT_EQ(w.colorLabelTagPopupButton()->itemData(1).toInt(), 6);
    // The notebook without a folder is listed but offered as no move target.
    Q_EMIT w.noteActions().contextMenu()->aboutToShow();
    ASSERT_EQ(w.noteActions().contextMenu()->moveMenu()->actions().size(), 3);
    // Index 1 is Work, which has a folder; index 2 is Unfiled, whose empty path makes it no
    // target.
    EXPECT_TRUE(w.noteActions().contextMenu()->moveMenu()->actions().at(1)->isEnabled());
    EXPECT_FALSE(w.noteActions().contextMenu()->moveMenu()->actions().at(2)->isEnabled());

    // A picture is saved only when the variable is set, and it goes to the path the variable
    // names.
    if (qEnvironmentVariableIsSet("LOREWICK_SCREENSHOT")) {
        selectRow(0);
        QTest::qWait(200); // a picture on request only: nothing is checked
        w.grab().save(qEnvironmentVariable("LOREWICK_SCREENSHOT"));
    }
}

TEST_F(MainWindowTest, EditInListsEachApplicationOnceSorted)
{
    // A third entry reuses the name Scribble with a different Exec and another MIME type, so two
    // entries share one name.
    writeFile(dir.filePath("apps/dup.desktop"),
              "[Desktop Entry]\nType=Application\nName=Scribble\nExec=scribble2 %f\n"
              "MimeType=text/x-markdown;\n");
    MainWindow &w = open();
    QStringList names;
    for (QAction *item : w.editInButton()->menu()->actions())
        names << item->text();
    // One item per name, with no duplicate for Scribble. "another editor" comes before "Scribble"
    // even though 'a' sorts after 'S' by character code, so the sort ignores case.
    EXPECT_EQ(names, (QStringList{"another editor", "Scribble"}));

    // Choosing one opens the current note with it, from an argument vector.
    RecordingWorkspace workspace;
    selectRow(0);
    // Item 1 is Scribble, following the sorted order checked above.
    w.editInButton()->menu()->actions().at(1)->trigger();
    ASSERT_EQ(workspace.requests.size(), 1);
    EXPECT_EQ(workspace.requests[0].target, "scribble"); // the later entry of a name wins
    // The %f turns into the note's full path, passed as its own argument and not joined into one
    // command string.
    EXPECT_EQ(workspace.requests[0].arguments, QStringList{journal("Note 1.txt")});
}

TEST_F(MainWindowTest, SelectingANotebookFillsTheList)
{
    MainWindow &w = open();
    // Clicking the second sidebar cell switches to Work; the save path changes at once.
    QTest::mouseClick(w.navigationView()->cellForItem(1), Qt::LeftButton);
    EXPECT_EQ(w.notebooks().savePath(), dir.filePath("Work") + "/");
    // The listing is read in the background, so the test waits before reading the rows.
    waitForListing();
    EXPECT_EQ(listed(), QStringList{"Plan.txt"});
    // The notebook pop-up follows a switch made in the sidebar.
    EXPECT_EQ(w.notebookPopup()->currentIndex(), 1);

    // A notebook without a folder is refused with an alert; Work stays current.
    QTest::mouseClick(w.navigationView()->cellForItem(2), Qt::LeftButton);
    // The refusal is an alert, and the sidebar keeps Work selected and does not move to the
    // refused cell.
    EXPECT_EQ(alerts.requests().size(), 1);
    EXPECT_EQ(w.notebooks().savePath(), dir.filePath("Work") + "/");
    EXPECT_EQ(w.navigationView()->selectedIndex(), 1);
}

TEST_F(MainWindowTest, SelectTypeWaitAndTheFileHoldsTheText)
{
    MainWindow &w = open();
    selectRow(0);
    // The name field shows the title without its extension.
    EXPECT_EQ(w.noteNameField()->text(), "Note 1");
    EXPECT_EQ(w.theEditor()->string(), "one\nsecond line");
    EXPECT_FALSE(w.theEditor()->isReadOnly());
    // typeText adds the text at the end of the note, after the second line.
    typeText(" and more");
    EXPECT_EQ(w.theEditor()->string(), "one\nsecond line and more");
    // The save happens after a delay, so the test polls the file. The EXPECT that follows does the
    // checking, since the wait's own result is not asserted.
    QTest::qWaitFor([&] { return readFile(journal("Note 1.txt")) == "one\nsecond line and more"; },
                    TestSupport::patienceMs);
    EXPECT_EQ(readFile(journal("Note 1.txt")), "one\nsecond line and more");
}

TEST_F(MainWindowTest, SwitchingNotesWithinTheDelayLosesNothing)
{
    MainWindow &w = open();
    selectRow(1);
    typeText("!");
    // The editor's own notice is out, the save is not.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.session().hasEdits(); }, TestSupport::patienceMs));
    ASSERT_TRUE(w.session().savePending());
    // Switching notes inside the save delay writes the pending edit at once: the file is read
    // right after the switch, with no waiting.
    selectRow(2);
    EXPECT_EQ(readFile(journal("note 2.txt")), "two!");
    EXPECT_EQ(w.theEditor()->string(), "ten");
    // The same across a notebook switch.
    typeText("?");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.session().hasEdits(); }, TestSupport::patienceMs));
    // A notebook switch flushes the pending edit in the same way as a note switch.
    QTest::mouseClick(w.navigationView()->cellForItem(1), Qt::LeftButton);
    EXPECT_EQ(readFile(journal("Note 10.txt")), "ten?");
}

TEST_F(MainWindowTest, ANewTitleMakesANoteOnTheFirstSave)
{
    MainWindow &w = open();
    // A title that names no note, confirmed with Return, makes the editor writable before any file
    // exists.
    w.noteNameField()->setText("Fresh idea");
    QTest::keyClick(w.noteNameField(), Qt::Key_Return);
    EXPECT_FALSE(w.theEditor()->isReadOnly());
    // The first save of the typed text creates Fresh idea.txt in the current notebook.
    typeText("brand new");
    QTest::qWaitFor([&] { return readFile(journal("Fresh idea.txt")) == "brand new"; },
                    TestSupport::patienceMs);
    // The file is written in the background; the window takes the save over after.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !w.session().savePending(); }, TestSupport::patienceMs));
    EXPECT_EQ(readFile(journal("Fresh idea.txt")), "brand new");
    // Once relisted, the new note is in the list and is the only row selected.
    waitForListing();
    EXPECT_TRUE(listed().contains("Fresh idea.txt"));
    const QModelIndexList selected = w.noteList().view()->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(listed().at(selected.first().row()), "Fresh idea.txt");
    EXPECT_EQ(w.theEditor()->string(), "brand new");
}

TEST_F(MainWindowTest, LastStateRoundTrip)
{
    {
        MainWindow &w = open();
        QTest::mouseClick(w.navigationView()->cellForItem(1), Qt::LeftButton);
        waitForListing();
        selectRow(0);
        // saveLastState stores the notebook's index and the note's title without extension: here 1
        // and "Plan".
        w.saveLastState();
        EXPECT_EQ(defaults().integerForKey("SAVE_LAST_STATE_NOTEBOOK"), 1);
        EXPECT_EQ(defaults().stringForKey("SAVE_LAST_STATE_FILE"), "Plan");
    }
    // Destroying the window makes the next open() start from what the defaults hold.
    window.reset();
    MainWindow &again = open();
    EXPECT_EQ(again.notebooks().savePath(), dir.filePath("Work") + "/");
    EXPECT_EQ(again.noteNameField()->text(), "Plan");
    EXPECT_EQ(again.theEditor()->string(), "plan");

    // A note that went away restores the notebook only.
    window.reset();
    // Plan.txt goes away between two opens; the stored title then names no file.
    QFile::remove(dir.filePath("Work/Plan.txt"));
    MainWindow &third = open();
    EXPECT_EQ(third.notebooks().savePath(), dir.filePath("Work") + "/");
    // The notebook is restored, but no note is shown, so the name field is empty.
    EXPECT_TRUE(third.noteNameField()->text().isEmpty());
}

TEST_F(MainWindowTest, NotebookRemembersItsLastNote)
{
    MainWindow &w = open();
    // Row 2 is Note 10; it is remembered for Journal when the window switches to Work.
    selectRow(2);
    QTest::mouseClick(w.navigationView()->cellForItem(1), Qt::LeftButton);
    waitForListing();
    // Nothing was chosen in Work, so no note is shown there.
    EXPECT_TRUE(w.noteNameField()->text().isEmpty());
    QTest::mouseClick(w.navigationView()->cellForItem(0), Qt::LeftButton);
    waitForListing();
    // Back in Journal, the note last shown there is shown again without any row being clicked.
    EXPECT_EQ(w.noteNameField()->text(), "Note 10");
}

TEST_F(MainWindowTest, LineEndsAndNoBreakSpacesSurviveASave)
{
    // CRLF line ends and a no-break space are written as raw bytes into the note.
    writeFile(journal("Note 1.txt"), "crlf\r\nline\u00a0two\r\n");
    MainWindow &w = open();
    selectRow(0);
    typeText("!");
    // The saved bytes are the original ones with the typed "!" appended, so neither the line ends
    // nor the no-break space are rewritten.
    const QByteArray saved("crlf\r\nline\u00a0two\r\n!");
    QTest::qWaitFor([&] { return readFile(journal("Note 1.txt")) == saved; },
                    TestSupport::patienceMs);
    EXPECT_EQ(readFile(journal("Note 1.txt")), saved);
}

TEST_F(MainWindowTest, NextAndPreviousSaveFirstAndStopAtTheEnds)
{
    MainWindow &w = open();
    // Each call goes through the window's note list, the same path as the next and previous
    // commands.
    w.noteList().selectPreviousItemInTable(); // nothing selected: nowhere to go
    EXPECT_TRUE(w.noteNameField()->text().isEmpty());
    w.noteList().selectNextItemInTable(); // from nothing: the first row
    EXPECT_EQ(w.noteNameField()->text(), "Note 1");
    typeText("+");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.session().hasEdits(); }, TestSupport::patienceMs));
    // The step to the next note writes the pending edit first: the file already holds it when read
    // right after.
    w.noteList().selectNextItemInTable();
    EXPECT_EQ(readFile(journal("Note 1.txt")), "one\nsecond line+");
    EXPECT_EQ(w.noteNameField()->text(), "note 2");
    w.noteList().selectNextItemInTable();
    w.noteList().selectNextItemInTable(); // past the end: stays
    EXPECT_EQ(w.noteNameField()->text(), "Note 10");
    w.noteList().selectPreviousItemInTable();
    EXPECT_EQ(w.noteNameField()->text(), "note 2");
}

TEST_F(MainWindowTest, ASwipeStepsThroughTheNotes)
{
    MainWindow &w = open();
    // The window owns exactly one swipe gesture; the test emits its signals itself and simulates
    // no touches.
    const QList<SwipeGesture *> gestures = w.findChildren<SwipeGesture *>();
    ASSERT_EQ(gestures.size(), 1);
    // From no selection, the first swipe to next opens the first note, as selectNextItemInTable
    // does.
    Q_EMIT gestures.first()->swipedToNext();
    EXPECT_EQ(w.noteNameField()->text(), "Note 1");
    Q_EMIT gestures.first()->swipedToNext();
    EXPECT_EQ(w.noteNameField()->text(), "note 2");
    Q_EMIT gestures.first()->swipedToPrevious();
    EXPECT_EQ(w.noteNameField()->text(), "Note 1");
}

TEST_F(MainWindowTest, ReactivationReloadsAChangedNoteAndRelistsAChangedFolder)
{
    MainWindow &w = open();
    selectRow(0);
    // Resigning main marks the point from which file and folder changes are looked for on the next
    // activation.
    w.windowDidResignMain();
    {
        QFile file(journal("Note 1.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("edited elsewhere");
        file.flush();
        // The note's modification time is set five seconds ahead, so it differs from the time the
        // window last saw.
        file.setFileTime(QDateTime::currentDateTime().addSecs(5),
                         QFileDevice::FileModificationTime);
    }
    // A new file in the folder, which shows up only if the folder is listed again.
    writeFile(journal("Arrived.txt"), "new");
    // Five seconds on, like the note, so that the change shows however coarse the clock.
    struct timeval later[2];
    ::gettimeofday(&later[0], nullptr);
    // Access and modification times of the Journal folder are both set to now plus five seconds
    // through utimes.
    later[0].tv_sec += 5;
    later[1] = later[0];
    ::utimes(QFile::encodeName(dir.filePath("Journal")).constData(), later);
    // Becoming main again reloads the changed note and relists the changed folder.
    w.windowDidBecomeMain();
    waitForListing();
    EXPECT_EQ(w.theEditor()->string(), "edited elsewhere");
    EXPECT_TRUE(listed().contains("Arrived.txt"));
    // The selection is kept on Note 1 through the relisting, and it is still the only selected
    // row.
    EXPECT_EQ(w.noteNameField()->text(), "Note 1");
    const QModelIndexList selected = w.noteList().view()->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(listed().at(selected.first().row()), "Note 1.txt");
}

TEST_F(MainWindowTest, OverflowSlotShowsANotebookBeyondTheButtons)
{
    QVariantList records;
    // Twelve notebooks, each with its own folder, more than the sidebar has buttons for.
    for (int i = 0; i < 12; ++i) {
        const QString name = QStringLiteral("Book %1").arg(i);
        QDir().mkpath(dir.filePath(name));
        records.append(QVariantMap{{"DiaryName", name}, {"DiaryDocumentPath", dir.filePath(name)}});
    }
    writeFile(dir.filePath("Book 10/Deep.txt"), "deep");
    defaults().setObject(records, "DiarySaveDestinations");
    MainWindow &w = open();
    // With twelve notebooks the sidebar has nine rows.
    EXPECT_EQ(w.navigationView()->getNumberOfRows(), 9);
    // Index 10 is Book 10, the eleventh notebook; the switcher is asked to act on the pop-up as if
    // the user chose it.
    w.notebookPopup()->setCurrentIndex(10);
    w.notebookSwitcher().selectFromPopup(w.notebookPopup());
    // The choice adds a tenth row, the slot at index 9, which is selected and carries the
    // notebook's name as its tool tip.
    EXPECT_EQ(w.navigationView()->getNumberOfRows(), 10);
    EXPECT_EQ(w.navigationView()->selectedIndex(), 9);
    EXPECT_EQ(w.navigationView()->toolTipForButtonAtRow(9), "Book 10");
    waitForListing();
    EXPECT_EQ(listed(), QStringList{"Deep.txt"});
    // Clicking the slot resolves the notebook by its tool tip.
    QTest::mouseClick(w.navigationView()->cellForItem(0), Qt::LeftButton);
    // The test clicks away to row 0 and then back onto the slot, which has to switch to Book 10
    // again.
    QTest::mouseClick(w.navigationView()->cellForItem(9), Qt::LeftButton);
    EXPECT_EQ(w.notebooks().savePath(), dir.filePath("Book 10") + "/");
}

TEST_F(MainWindowTest, NotebookChangesFromThePreferences)
{
    MainWindow &w = open();
    QTest::mouseClick(w.navigationView()->cellForItem(1), Qt::LeftButton); // Work
    // Reordered: Work moves to the front and stays the current notebook.
    QVariantList records = defaults().arrayForKey("DiarySaveDestinations");
    // Moves Work from index 1 to the front: the list becomes Work, Journal, Unfiled.
    records.move(1, 0);
    defaults().setObject(records, "DiarySaveDestinations");
    // The announcement passes no sender object; the window picks the change up a while later,
    // hence the wait.
    NotebookListChanges::shared().announceOrderUpdate(nullptr);
    QTest::qWaitFor([&] { return w.notebookPopup()->currentIndex() == 0; },
                    TestSupport::patienceMs);
    EXPECT_EQ(w.notebookPopup()->currentIndex(), 0);
    // Work is still current, only at a new index.
    EXPECT_EQ(w.notebooks().savePath(), dir.filePath("Work") + "/");

    // The last notebook is deleted while the second is current: the record now at
    // the old index takes over; with the index gone, the first.
    QTest::mouseClick(w.navigationView()->cellForItem(2), Qt::LeftButton); // Unfiled: refused
    QTest::mouseClick(w.navigationView()->cellForItem(1), Qt::LeftButton); // Journal
    records = defaults().arrayForKey("DiarySaveDestinations");
    // Removing index 1 takes Journal, the current notebook, out of the list and leaves two
    // records.
    records.removeAt(1);
    defaults().setObject(records, "DiarySaveDestinations");
    NotebookListChanges::shared().announceUpdate(nullptr);
    QTest::qWaitFor([&] { return w.notebookPopup()->count() == 2; }, TestSupport::patienceMs);
    EXPECT_EQ(w.notebookPopup()->count(), 2);
    // With Journal gone, Work is the notebook the window shows.
    EXPECT_EQ(w.notebooks().savePath(), dir.filePath("Work") + "/");
}

TEST_F(MainWindowTest, AMissingNotebookFolderIsReported)
{
    MainWindow &w = open();
    // The current notebook's folder disappears under the open window.
    QDir(dir.filePath("Journal")).removeRecursively();
    const qsizetype before = alerts.requests().size();
    // Announcing a notes change relists the current notebook, which finds its folder missing.
    LibrarySettings::shared().announce(LibrarySettings::Change::Notes);
    // Exactly one new alert for the missing folder; the count is taken before the announcement.
    EXPECT_EQ(alerts.requests().size(), before + 1);
    waitForListing();
    EXPECT_TRUE(listed().isEmpty());
    // With nothing listed, the editor shows no note and stays read-only.
    EXPECT_TRUE(w.theEditor()->isReadOnly());
}

TEST_F(MainWindowTest, TitleBarItemTogglesTheSetting)
{
    MainWindow &w = open();
    QMenu *menu = w.appearanceMenu();
    // The menu and its one item carry numeric tag properties, checked as the values they are.
    EXPECT_EQ(menu->property("tag").toInt(), 1111);
    ASSERT_EQ(menu->actions().size(), 1);
    QAction *item = menu->actions().first();
    EXPECT_EQ(item->property("tag").toInt(), 111102);
    // The test starts from whatever the stored setting is, so each expectation is written relative
    // to it.
    const bool before = defaults().boolForKey("WINDOW_SHOW_TITLEBAR");
    // The item says what its first click does, and the click does it at once.
    const auto title = [&w] { return w.windowTitle(); };
    EXPECT_EQ(item->text(), StringsTable::text("Localizable", before ? "MENU_HIDE_TITLEBAR"
                                                                     : "MENU_SHOW_TITLEBAR"));
    // The window title is empty exactly when the title bar is hidden.
    EXPECT_EQ(title().isEmpty(), !before);
    // Each trigger flips both the stored setting and the title at once; the second trigger
    // restores both.
    item->trigger();
    EXPECT_EQ(defaults().boolForKey("WINDOW_SHOW_TITLEBAR"), !before);
    EXPECT_EQ(title().isEmpty(), before);
    item->trigger();
    EXPECT_EQ(defaults().boolForKey("WINDOW_SHOW_TITLEBAR"), before);
    EXPECT_EQ(title().isEmpty(), !before);
}

TEST_F(MainWindowTest, ObserversOfTheWindow)
{
    MainWindow &w = open();
    (void)w;
    // With one window open, each shared object has exactly one receiver per signal, so the window
    // connects to each signal once.
    EXPECT_EQ(StyleSheetChoice::shared().receivers(SIGNAL(changed(QObject *))), 1);
    EXPECT_EQ(w.fullScreen().receivers(SIGNAL(syncDue())), 1);
    const NotebookListChanges &notebooks = NotebookListChanges::shared();
    EXPECT_EQ(notebooks.receivers(SIGNAL(updated(QObject *))), 1);
    EXPECT_EQ(notebooks.receivers(SIGNAL(orderUpdated(QObject *))), 1);
    const LibrarySettings &library = LibrarySettings::shared();
    EXPECT_EQ(library.receivers(SIGNAL(notesListingChanged())), 1);
    EXPECT_EQ(library.receivers(SIGNAL(notebooksListingChanged())), 1);
    EXPECT_EQ(library.receivers(SIGNAL(sidebarChanged())), 1);
    EXPECT_EQ(library.receivers(SIGNAL(editInApplicationChanged())), 1);
}

TEST_F(MainWindowTest, ALockedNotebookFolderIsOfferedForUnlockingOnce)
{
    // Setting the immutable flag can fail without the needed privileges, and the test then skips.
    if (!FileFlags::setImmutable(dir.filePath("Work"), true))
        GTEST_SKIP() << "setting the immutable flag needs privileges this run does not have";
    MainWindow &w = open();
    // The queued answer is used by the next alert: the second button keeps the folder locked.
    alerts.queueResponse(AlertSecondButtonReturn); // keep it locked
    QTest::mouseClick(w.navigationView()->cellForItem(1), Qt::LeftButton);
    const qsizetype asked = alerts.requests().size();
    // At least one question is asked when Work is chosen, and the folder stays immutable after the
    // chosen answer.
    EXPECT_GE(asked, 1);
    EXPECT_TRUE(FileFlags::isImmutable(dir.filePath("Work")));
    waitForListing();
    EXPECT_EQ(listed(), QStringList{"Plan.txt"}); // the listing goes on
    // Listed again without leaving: not asked again.
    LibrarySettings::shared().announce(LibrarySettings::Change::Notes);
    EXPECT_EQ(alerts.requests().size(), asked);
    // The flag is cleared again, so the folder is left writable.
    FileFlags::setImmutable(dir.filePath("Work"), false);
}

TEST_F(MainWindowTest, TheLabelPopupLabelsTheNote)
{
    // The label is read back from the file itself, so the test needs a file system that keeps user
    // attributes.
    if (!TestSupport::keepsUserAttributes(dir.filePath("Journal")))
        GTEST_SKIP() << "this file system keeps no user attributes";
    MainWindow &w = open();
    selectRow(0);
    QComboBox *popup = w.colorLabelTagPopupButton();
    EXPECT_EQ(popup->currentIndex(), 0);
    // findData looks up the entry by its stored value 6, not by its position.
    const int red = popup->findData(6);
    ASSERT_GE(red, 0);
    popup->setCurrentIndex(red);
    // QComboBox emits activated only on user interaction, never for setCurrentIndex, so the test
    // emits it itself.
    Q_EMIT popup->activated(red);
    QCoreApplication::processEvents();
    EXPECT_EQ(ColorLabel::labelForFile(journal("Note 1.txt")), 6);
    // The list's model gives row 0, Note 1, the same label through its dot role.
    EXPECT_EQ(w.noteList()
                  .model()
                  .data(w.noteList().model().index(0), NoteListModel::DotLabelRole)
                  .toInt(),
              6);
    // Another note shows its own label, none.
    selectRow(1);
    // Selecting another note updates the pop-up to that note's own label, and selecting back
    // restores index red.
    EXPECT_EQ(popup->currentIndex(), 0);
    selectRow(0);
    EXPECT_EQ(popup->currentIndex(), red);
}

TEST_F(MainWindowTest, SlimSidebarAndEntryCountInTheTitle)
{
    // All three settings are stored before open(), so the window is built with them.
    defaults().setBool(true, "Sidebar_IsSlim");
    defaults().setBool(true, "Tabrel_Display_Entry_Count_In_Window_Title");
    defaults().setBool(true, "WINDOW_SHOW_TITLEBAR");
    MainWindow &w = open();
    // The slim sidebar makes its buttons 40 high.
    EXPECT_DOUBLE_EQ(w.navigationView()->buttonsHeight(), 40);
    // The title starts with the notebook name and its count of three notes; the rest of the title
    // is not checked.
    EXPECT_TRUE(w.windowTitle().startsWith("Journal (3 ")) << w.windowTitle().toStdString();
    defaults().setBool(true, "Sidebar_IsNOTVisible");
    // setupSidebar reads the defaults again, so the visibility changes without reopening the
    // window.
    w.setupSidebar();
    EXPECT_FALSE(w.navigationView()->isVisibleTo(&w));
}

// The toolbar keeps its height whatever the sidebar beside the list does: the room
// the sidebar leaves goes to the notes.
TEST_F(MainWindowTest, HidingTheSidebarLeavesTheToolbarItsHeight)
{
    MainWindow &w = open();
    // The toolbar is found by its object name; its height is taken once and compared in each
    // round.
    auto *toolbar = w.findChild<QWidget *>("toolbarContent");
    ASSERT_NE(toolbar, nullptr);
    const int height = toolbar->height();
    EXPECT_LE(height, toolbar->sizeHint().height());
    // Hidden, shown, hidden again: the height must not change in any round.
    for (const bool hidden : {true, false, true}) {
        SCOPED_TRACE(hidden);
        defaults().setBool(hidden, "Sidebar_IsNOTVisible");
        w.setupSidebar();
        ASSERT_EQ(w.navigationView()->isVisibleTo(&w), !hidden);
        // Layouts settle only once events run, so the height is checked after processing them.
        QApplication::processEvents();
        EXPECT_EQ(toolbar->height(), height);
    }
}

// The Notebooks window closes on Escape as on Ctrl+W.
TEST_F(MainWindowTest, EscapeClosesTheNotebooksWindow)
{
    MainWindow &w = open();
    w.showNotebookPreferences();
    QWidget *notebooks = w.notebookPreferences()->preferenceView();
    ASSERT_TRUE(notebooks->isVisible());
    // The Notebooks window is made active and waited for, so the key event goes to the window that
    // has focus.
    QApplication::setActiveWindow(notebooks);
    ASSERT_TRUE(QTest::qWaitForWindowActive(notebooks));
    // The key goes to the focus widget, or to the Notebooks window itself when nothing has focus.
    QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : notebooks;
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_FALSE(notebooks->isVisible());
}

TEST(MainWindowImageTest, GrayScaleKeepsTransparency)
{
    // A 2 by 1 image: an opaque red pixel and a fully transparent blue one.
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(1, 0, qRgba(0, 0, 255, 0));
    const QImage gray = NotebookIcon::grayScale(image);
    EXPECT_EQ(gray.size(), image.size());
    const QRgb first = gray.pixel(0, 0);
    // Gray means the three colour channels are equal; the alpha of each pixel is kept, 255 and 0.
    EXPECT_EQ(qRed(first), qGreen(first));
    EXPECT_EQ(qGreen(first), qBlue(first));
    EXPECT_EQ(qAlpha(first), 255);
    EXPECT_EQ(qAlpha(gray.pixel(1, 0)), 0);
}

TEST_F(MainWindowTest, QuittingSavesTheLastSecondOfTyping)
{
    MainWindow &w = open();
    selectRow(2);
    typeText(" at quit");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.session().hasEdits(); }, TestSupport::patienceMs));
    // saveLastState writes the pending edit as well as the state, with no waiting.
    w.saveLastState();
    EXPECT_EQ(readFile(journal("Note 10.txt")), "ten at quit");
    EXPECT_EQ(defaults().stringForKey("SAVE_LAST_STATE_FILE"), "Note 10");
    typeText("!");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.session().hasEdits(); }, TestSupport::patienceMs));
    // Closing the window writes the edit typed after saveLastState.
    w.close();
    EXPECT_EQ(readFile(journal("Note 10.txt")), "ten at quit!");
}

TEST_F(MainWindowTest, AnExportAboutToReadTheNotesGetsTheLastKeystroke)
{
    MainWindow &w = open();
    selectRow(2);
    // No pause at all: not even the editor's own change notice is out yet.
    typeText(" for export");
    // The notes are written before an export reads them, even when typing has just happened and no
    // change notice is out.
    w.writeNotesBeforeExport();
    EXPECT_EQ(readFile(journal("Note 10.txt")), "ten for export");
}

TEST_F(MainWindowTest, TheTitleCountsTheListShownInEitherLanguage)
{
    defaults().setBool(true, "Tabrel_Display_Entry_Count_In_Window_Title");
    defaults().setBool(true, "WINDOW_SHOW_TITLEBAR");
    const QString language = StringsTable::language();
    struct Case
    {
        const char *language, *three, *hit, *one, *none;
    };
    // Each case holds the expected titles in one language: the singular for one note and the
    // plural for zero and three.
    for (const Case &c : {Case{"en", "Journal (3 entries)", "Journal (1 entry)", "Work (1 entry)",
                               "Work (0 entries)"},
                          Case{"de", "Journal (3 Einträge)", "Journal (1 Eintrag)",
                               "Work (1 Eintrag)", "Work (0 Einträge)"}}) {
        SCOPED_TRACE(c.language);
        // The language is set before open(), so the window builds its titles in that language.
        StringsTable::setLanguage(QString::fromLatin1(c.language));
        MainWindow &w = open();
        EXPECT_EQ(w.windowTitle(), QString::fromUtf8(c.three));
        // A search lists its one hit: the title counts it, and the whole list after.
        w.noteNameField()->setText("note 2");
        w.nameField().performGrepSearchHelper();
        QTest::qWaitFor(
            [&] {
                // The search is done when neither the title matching nor the content search is
                // running.
                return !w.nameField().titlesPending() && !w.nameField().contentSearch().isRunning();
            },
            TestSupport::patienceMs);
        ASSERT_EQ(listed(), QStringList{"note 2.txt"});
        EXPECT_EQ(w.windowTitle(), QString::fromUtf8(c.hit));
        // Unlocking the results returns the list to the whole notebook, and the title counts three
        // again.
        w.nameField().unlockSearchResults();
        waitForListing();
        EXPECT_EQ(w.windowTitle(), QString::fromUtf8(c.three));
        // A switch lists the other notebook.
        QTest::mouseClick(w.navigationView()->cellForItem(1), Qt::LeftButton);
        waitForListing();
        EXPECT_EQ(w.windowTitle(), QString::fromUtf8(c.one));
        // A note going away behind the program's back.
        ASSERT_TRUE(QFile::remove(dir.filePath("Work/Plan.txt")));
        // Resigning and becoming main relists Work, now empty, so the title counts zero.
        w.windowDidResignMain();
        w.windowDidBecomeMain();
        waitForListing();
        EXPECT_EQ(w.windowTitle(), QString::fromUtf8(c.none));
        // Plan.txt is restored and Journal is chosen before the reset, so the next case opens on
        // Journal with its three notes.
        writeFile(dir.filePath("Work/Plan.txt"), "plan");
        QTest::mouseClick(w.navigationView()->cellForItem(0), Qt::LeftButton);
        window.reset();
    }
    StringsTable::setLanguage(language);
}

TEST_F(MainWindowTest, WindowsReopenWhereTheUserLeftThem)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // A window rectangle inside the available area, inset from each edge, so the window manager
    // has no reason to move it.
    const QRect placed(available.x() + 40, available.y() + 30, available.width() - 60,
                       available.height() - 50);
    {
        MainWindow &w = open();
        // Batch Replace opens on screen, centred on the main window, the first time.
        w.setGeometry(placed);
        w.batchReplacer()->showPanel();
        QWidget *panel = w.batchReplacer();
        // On its first showing the panel lies on screen and its centre is within 2 pixels of the
        // window's centre, counted as a Manhattan distance.
        EXPECT_TRUE(available.contains(panel->frameGeometry()));
        EXPECT_LE((panel->frameGeometry().center() - w.frameGeometry().center()).manhattanLength(),
                  2);
        // The panel is moved and hidden, and the window closed, so the next open can restore both
        // places.
        panel->move(available.x() + 10, available.y() + 20);
        panel->hide();
        w.close();
        window.reset();
    }
    {
        MainWindow &w = open();
        // The reopened window takes the geometry it was closed with, and the panel the position it
        // was moved to.
        EXPECT_EQ(w.geometry(), placed);
        w.batchReplacer()->showPanel();
        EXPECT_EQ(w.batchReplacer()->pos(), QPoint(available.x() + 10, available.y() + 20));
        // Maximized and closed: the third window opens maximized.
        w.showMaximized();
        QCoreApplication::processEvents();
        w.close();
        window.reset();
    }
    MainWindow &w = open();
    EXPECT_TRUE(w.isMaximized());
}

TEST_F(MainWindowTest, TheNoteListRefusesDropsFromOutside)
{
    MainWindow &w = open();
    QListView *list = w.noteList().view();
    QMimeData data;
    // The drag carries both a file URL and plain text, so neither kind of content is accepted.
    data.setUrls({QUrl::fromLocalFile(dir.filePath("apps/editor.desktop"))});
    data.setText(QStringLiteral("some text"));
    const QPoint inside = list->viewport()->rect().center();
    QDragEnterEvent enter(inside, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &enter);
    // The list's viewport refuses the drag at enter and the drop as well.
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(QPointF(inside), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &drop);
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(listed(), (QStringList{"Note 1.txt", "note 2.txt", "Note 10.txt"}));
    // The list is unchanged, and the dragged file is still where it was.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("apps/editor.desktop")));
}

TEST_F(MainWindowTest, ANewNotebookWithoutAFolderIsNotSwitchedTo)
{
    MainWindow &w = open();
    selectRow(1);
    const QString text = w.theEditor()->string();
    w.showNotebookPreferences();
    NotebooksPane *pane = w.notebookPreferences();
    ASSERT_NE(pane, nullptr);
    // The manual clock stands in for the clock used by delayed work; advance runs what falls due
    // within the 5000 ms.
    DelayedPerform::ManualClock clock;
    // Creating a notebook from the pane adds a record with no folder yet.
    pane->notebookCreateNew();
    // Past anything the window does a while later (a rebuild of the menus comes a
    // second after a change): it must not switch then either.
    QCoreApplication::processEvents();
    clock.advance(5000);
    // The list grew, but the window stays with its notebook and note.
    EXPECT_EQ(defaults().arrayForKey("DiarySaveDestinations").size(), 4);
    EXPECT_EQ(w.notebooks().savePath(), dir.filePath("Journal") + "/");
    // The session still holds note 2, the note selected before, with its text unchanged, and no
    // alert was raised.
    EXPECT_EQ(w.session().fileName(), "note 2.txt");
    EXPECT_EQ(w.theEditor()->string(), text);
    EXPECT_TRUE(alerts.requests().isEmpty());
}

// The toolbar's buttons and the "no note" message speak the interface language;
// the message, the program's own text, is never checked for spelling.
TEST_F(MainWindowTest, TheToolbarAndTheNoNoteMessageSpeakTheInterfaceLanguage)
{
    // Spelling is checked in general, so the placeholder is shown to be exempt from it.
    defaults().setBool(true, "TextViewCheckSpelling");
    const QString language = StringsTable::language();
    struct Case
    {
        const char *language, *editIn, *attachments, *edit, *preview, *noNote;
    };
    for (const Case &c :
         {Case{"en", "Edit in", "Attachments", "Edit", "Preview", "No note selected"},
          Case{"de", "Bearbeiten in", "Anhänge", "Bearbeiten", "Vorschau",
               "Keine Notiz ausgewählt"}}) {
        SCOPED_TRACE(c.language);
        StringsTable::setLanguage(QString::fromLatin1(c.language));
        MainWindow &w = open();
        auto *attachments = w.findChild<QToolButton *>("toggleAttachmentButton");
        ASSERT_NE(attachments, nullptr);
        EXPECT_EQ(w.editInButton()->text(), QString::fromUtf8(c.editIn));
        EXPECT_EQ(attachments->text(), QString::fromUtf8(c.attachments));
        EXPECT_EQ(w.editSegment()->text(), QString::fromUtf8(c.edit));
        EXPECT_EQ(w.previewSegment()->text(), QString::fromUtf8(c.preview));
        // A restored note would hide the message; listing the notebook again leaves no row
        // selected.
        if (w.theEditor()->string() != QString::fromUtf8(c.noNote)) {
            // Whatever was restored, no row selected shows the message.
            w.noteList().listNotebook();
        }
        EXPECT_EQ(w.theEditor()->string(), QString::fromUtf8(c.noNote));
        // The message is a placeholder in a read-only editor, not text of a note.
        EXPECT_TRUE(w.theEditor()->showsPlaceholder());
        EXPECT_TRUE(w.theEditor()->isReadOnly());
        window.reset();
    }
    StringsTable::setLanguage(language);
}

// A note deleted elsewhere while its edit waits is asked about in the bar. Until the
// user answers, the list highlights no other note: not when the window comes back
// to the notebook listed without the note, nor when the user clicks another note
// (which cannot be opened before the answer).
TEST_F(MainWindowTest, WhileADeletedNoteIsAskedAboutNoOtherNoteIsHighlighted)
{
    MainWindow &w = open();
    // The note gets an edit that is still waiting to be saved when its file is removed.
    selectNote("note 2.txt");
    typeText(" kept");
    // Resigning main comes before the removal, so the change is found against the folder's earlier
    // state.
    w.windowDidResignMain();
    ASSERT_TRUE(QFile::remove(journal("note 2.txt")));
    // The folder changed five seconds on, however coarse the clock.
    struct timeval later[2];
    ::gettimeofday(&later[0], nullptr);
    later[0].tv_sec += 5;
    later[1] = later[0];
    ::utimes(QFile::encodeName(dir.filePath("Journal")).constData(), later);
    QuestionBar *bar = w.questionBar();
    // The bar asks on its own, with no activation of the window, and with the title for a note
    // deleted elsewhere.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isAsking(); }, TestSupport::patienceMs));
    ASSERT_EQ(bar->question().title,
              StringsTable::text("Localizable", "ENTRY_DELETED_ELSEWHERE_TITLE"));

    w.windowDidBecomeMain();
    QCoreApplication::processEvents();
    waitForListing();
    // The relisting leaves note 2 out, but the session keeps it, with its unsaved text.
    ASSERT_EQ(listed(), (QStringList{"Note 1.txt", "Note 10.txt"}));
    EXPECT_TRUE(bar->isAsking());
    EXPECT_EQ(w.session().fileName(), "note 2.txt");
    EXPECT_EQ(w.theEditor()->string(), "two kept");
    EXPECT_EQ(highlighted(), QStringList());

    QListView *list = w.noteList().view();
    // Rows 1 and 0 are Note 10 and Note 1 in the shortened list; clicking either opens nothing and
    // highlights nothing.
    for (const int row : {1, 0}) {
        SCOPED_TRACE(row);
        const QRect cell = list->visualRect(list->model()->index(row, 0));
        ASSERT_TRUE(cell.isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QCoreApplication::processEvents();
        EXPECT_TRUE(bar->isAsking());
        EXPECT_EQ(w.session().fileName(), "note 2.txt");
        EXPECT_EQ(w.theEditor()->string(), "two kept");
        EXPECT_EQ(highlighted(), QStringList());
    }
    // The whole question goes through the bar and raises no alert.
    EXPECT_TRUE(alerts.requests().isEmpty());
}

// Restyling the list (the Look & Feel options) or adding a notebook lists the
// notebook again: the note shown stays shown with its edit, and stays the one
// highlighted.
TEST_F(MainWindowTest, TheShownNoteStaysHighlightedWhenTheListIsBuiltAgain)
{
    // Announcing a notes change lists the current notebook again.
    const auto relist = [] { LibrarySettings::shared().announce(LibrarySettings::Change::Notes); };
    struct Case
    {
        const char *change;
        std::function<void()> make;
    };
    // Each case makes one change that rebuilds the list model: three list options, the slim
    // sidebar, and a new notebook.
    const Case cases[] = {
        {"title font size",
         [&] {
             defaults().setInteger(16, "FILEBROWSER_DISLAY_TITLE_FONT_SIZE");
             relist();
         }},
        {"preview lines",
         [&] {
             defaults().setBool(true, "FILEBROWSER_DISLAY_NUMBER_ROWS");
             relist();
         }},
        {"dates hidden",
         [&] {
             defaults().setBool(false, "FILEBROWSER_DISLAY_DATES_ROWS");
             relist();
         }},
        {"slim sidebar",
         [&] {
             defaults().setBool(true, "Sidebar_IsSlim");
             LibrarySettings::shared().announce(LibrarySettings::Change::Sidebar);
         }},
        {"a notebook added",
         [&] {
             ASSERT_TRUE(QDir().mkpath(dir.filePath("Added")));
             // An editor of the notebook list writing into the same defaults, as the preferences
             // would.
             NotebookListEditor notebooks(defaults(), nullptr);
             const int row = notebooks.notebookCreateNew("Notebook");
             // The new notebook gets the Added folder, so it is a valid notebook and not a refused
             // one.
             ASSERT_EQ(notebooks.notebookChangeLocation(row, dir.filePath("Added")),
                       NotebookListEditor::FolderResult::Chosen);
         }},
    };
    // The records are saved once, so that every case starts from the three notebooks of SetUp,
    // since one case adds a fourth.
    const QVariant records = defaults().object("DiarySaveDestinations");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change);
        defaults().setObject(records, "DiarySaveDestinations");
        MainWindow &w = open();
        selectNote("note 2.txt");
        typeText(" more");
        // The spy catches the model reset, which shows that the list really was built again.
        QSignalSpy rebuilt(&w.noteList().model(), &QAbstractItemModel::modelReset);
        c.make();
        // The wait ends on the first reset; the events are then processed so that selection and
        // editor can follow it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rebuilt.isEmpty(); }, TestSupport::patienceMs));
        QCoreApplication::processEvents();
        EXPECT_EQ(w.notebooks().savePath(), dir.filePath("Journal") + "/");
        EXPECT_EQ(listed(), (QStringList{"Note 1.txt", "note 2.txt", "Note 10.txt"}));
        EXPECT_EQ(w.session().fileName(), "note 2.txt");
        EXPECT_EQ(w.noteNameField()->text(), "note 2");
        EXPECT_EQ(w.theEditor()->string(), "two more");
        EXPECT_FALSE(w.theEditor()->isReadOnly());
        EXPECT_EQ(highlighted(), QStringList{"note 2.txt"});
        // The edit goes on into the same note.
        typeText("!");
        // flush writes the pending edit at once and returns true; the file then holds both the
        // earlier and the new typing.
        EXPECT_TRUE(w.session().flush());
        EXPECT_EQ(readFile(journal("note 2.txt")), "two more!");
        // The window is destroyed, and the note and every setting a case changes are set back
        // before the next case.
        window.reset();
        writeFile(journal("note 2.txt"), "two");
        defaults().setInteger(12, "FILEBROWSER_DISLAY_TITLE_FONT_SIZE");
        defaults().setBool(false, "FILEBROWSER_DISLAY_NUMBER_ROWS");
        defaults().setBool(true, "FILEBROWSER_DISLAY_DATES_ROWS");
        defaults().setBool(false, "Sidebar_IsSlim");
    }
    EXPECT_TRUE(alerts.requests().isEmpty());
}

// A listing afresh that leaves the shown note out (another note extension) saves
// its edit and lets it go, as a listing of another notebook does.
TEST_F(MainWindowTest, AListingWithoutTheShownNoteSavesAndLetsItGo)
{
    MainWindow &w = open();
    selectNote("note 2.txt");
    typeText(" saved");
    // With md as the note extension, Journal's .txt notes are no longer listed.
    defaults().setString("md", "defaultFileExtensionForEntries");
    LibrarySettings::shared().announce(LibrarySettings::Change::Notes);
    waitForListing();
    EXPECT_EQ(listed(), QStringList());
    EXPECT_FALSE(w.session().hasNote());
    // The edit is saved into note 2.txt before the note is let go, and the editor shows the
    // placeholder.
    EXPECT_EQ(readFile(journal("note 2.txt")), "two saved");
    EXPECT_TRUE(w.theEditor()->showsPlaceholder());
    EXPECT_TRUE(w.noteNameField()->text().isEmpty());
}

// At its narrowest the window still has room for every toolbar item at its full
// size, in English and in German: the items go into two rows, no label is cut and no
// item lies over another; with room again they are one row.
TEST_F(MainWindowTest, TheToolbarsItemsKeepTheirLabelsWholeAtTheNarrowestWindow)
{
    for (const char *language : {"en", "de"}) {
        SCOPED_TRACE(language);
        StringsTable::setLanguage(QString::fromLatin1(language));
        MainWindow &w = open();
        auto *toolbar = w.findChild<QWidget *>("toolbarContent");
        auto *secondRow = w.findChild<QWidget *>("toolbarSecondRow");
        ASSERT_NE(toolbar, nullptr);
        ASSERT_NE(secondRow, nullptr);
        // The items are a row's visible direct children, with any child that is a window of its
        // own left out.
        const auto itemsOf = [](QWidget *row) {
            QList<QWidget *> items;
            for (QWidget *item : row->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                if (item->isVisible() && !item->isWindow())
                    items << item;
            }
            return items;
        };
        // An item is whole when it is at least its minimum width, lies inside its row, and
        // overlaps no other item; buttons and labels must also reach their size hint width.
        const auto expectWhole = [](QWidget *row, const QList<QWidget *> &items) {
            for (QWidget *item : items) {
                const auto where = ::testing::Message() << item->objectName().toStdString() << " "
                                                        << item->metaObject()->className();
                EXPECT_GE(item->width(), item->minimumWidth()) << where;
                // Buttons and labels show their whole text (a pop-up elides its own).
                if (qobject_cast<QToolButton *>(item) || qobject_cast<QLabel *>(item))
                    EXPECT_GE(item->width(), item->sizeHint().width()) << where;
                EXPECT_GE(item->geometry().left(), 0) << where;
                EXPECT_LE(item->geometry().right(), row->rect().right()) << where;
                for (QWidget *other : items) {
                    if (other != item)
                        EXPECT_FALSE(item->geometry().intersects(other->geometry()))
                            << where << " and " << other->objectName().toStdString();
                }
            }
        };

        // At the minimum width the toolbar has to use its second row.
        w.resize(w.minimumWidth(), w.height());
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.width() == w.minimumWidth(); },
                                    TestSupport::patienceMs));
        QCoreApplication::processEvents();
        ASSERT_TRUE(secondRow->isVisible());
        const QList<QWidget *> first = itemsOf(toolbar);
        const QList<QWidget *> second = itemsOf(secondRow);
        // Each row holds more than four items at the narrowest width.
        EXPECT_GT(first.size(), 4);
        EXPECT_GT(second.size(), 4);
        expectWhole(toolbar, first);
        expectWhole(secondRow, second);

        // Given the room, one row again.
        w.resize(w.minimumWidth() + 1200, w.height());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !secondRow->isVisible(); }, TestSupport::patienceMs));
        QCoreApplication::processEvents();
        // Every item of the two rows is back in the first row, none lost and none added.
        EXPECT_EQ(itemsOf(toolbar).size(), first.size() + second.size());
        expectWhole(toolbar, itemsOf(toolbar));
        window.reset();
    }
    StringsTable::setLanguage(QStringLiteral("en"));
}

// A title longer than the name field shows its beginning when its note is chosen.
TEST_F(MainWindowTest, ALongTitleShowsItsBeginningInTheNameField)
{
    // A title far longer than the name field is wide.
    const QString title = QStringLiteral("Minutes of the annual meeting of the allotment society "
                                         "held in the village hall on a rainy Tuesday evening");
    writeFile(journal(title + ".txt"), "minutes");
    MainWindow &w = open();
    selectNote(title + ".txt");
    QLineEdit *field = w.noteNameField();
    ASSERT_EQ(field->text(), title);
    // The field really is narrower than the title, so the check of where the title is shown has
    // meaning.
    ASSERT_LT(field->width(), field->fontMetrics().horizontalAdvance(title));
    // The caret at 0 keeps the beginning of the title in view.
    EXPECT_EQ(field->cursorPosition(), 0);
    // Where the user types, the caret stays where the typing left it.
    field->setFocus();
    // end(false) moves the caret to the end without selecting text.
    field->end(false);
    QTest::keyClicks(field, "s");
    // After typing, the caret stays at the end and is not put back to the beginning.
    EXPECT_EQ(field->cursorPosition(), field->text().size());
}
