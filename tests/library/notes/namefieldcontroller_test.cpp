#include "editor/editordefaults.h"
#include "editor/noteeditor.h"
#include "editor/responderchain.h"
#include "library/notebooks/notebooksidebar.h"
#include "library/notebooks/sidebarbutton.h"
#include "library/notelist/contentsearch.h"
#include "library/notelist/notelistmodel.h"
#include "library/notelist/notesearch.h"
#include "library/notes/namefieldcontroller.h"
#include "library/notes/notelistcontroller.h"
#include "library/notes/notesession.h"
#include "library/notes/shownnote.h"
#include "library/windows/mainwindow.h"
#include "platform/delayedperform.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"
#include "support/library/mainwindowfixture.h"
#include "support/library/writegate.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace {

using TestSupport::readFile;
using TestSupport::writeFile;

// Reads of the folder for a title search made on the window's thread: counted there
// rather than held, which would hang the test instead of failing it.
std::atomic<int> titleReadsOnWindowThread{0};

void holdTitleReadsOffTheWindow(std::function<void()> hook)
{
    if (!hook) {
        NoteSearch::setBeforeTitleReadForTesting({});
        return;
    }
    NoteSearch::setBeforeTitleReadForTesting([hook = std::move(hook)] {
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            ++titleReadsOnWindowThread;
            return;
        }
        hook();
    });
}

// Holds every read of the notebook folder for the title hits until the test opens it.
class TitleGate : public WriteGate
{
public:
    TitleGate() : WriteGate(&holdTitleReadsOffTheWindow) { titleReadsOnWindowThread = 0; }
};

class NameFieldTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowFixture::SetUp());
        useNotebooks({"Journal", "Work"});
        writeFile(journal("Report.txt"), "numbers");
        writeFile(journal("Diary.txt"), "we rep the team");
        writeFile(journal("Weekly.txt"), "see the report");
        writeFile(journal("Other.txt"), "nothing");
        writeFile(journal("_notes.stfn"), "rep rep");
        writeFile(dir.filePath("Work/Plan.txt"), "plan");
    }

    NameFieldController &nameField() const { return window->nameField(); }
    QLineEdit *field() const { return window->noteNameField(); }
    QStringList journalEntries() const
    {
        return QDir(dir.filePath("Journal")).entryList(QDir::Files | QDir::Hidden);
    }

    QString selectedFile() const
    {
        const QModelIndexList rows = window->noteList().view()->selectionModel()->selectedRows();
        return rows.isEmpty() ? QString() : listed().value(rows.first().row());
    }

    // Keys into the name field, as the user types them.
    void typeInName(const QString &text)
    {
        field()->setFocus();
        QTest::keyClicks(field(), text);
    }

    // Waits until `done` holds (or ten seconds have passed).
    static bool waitUntil(const std::function<bool()> &done)
    {
        return QTest::qWaitFor(done, 10000);
    }
    // Until the typed search ran and its title and content hits are in. Under the
    // test's clock, the clock is first moved past the longest pause before a search.
    bool waitForSearch()
    {
        if (clock)
            clock->advance(NameFieldController::searchActionDelayMs);
        return waitUntil([this] {
            return !nameField().searchPending() && !nameField().titlesPending() &&
                   !nameField().contentSearch().isRunning();
        });
    }
    // Until the typed search's title hits are in (its content search may run on).
    bool waitForTitles()
    {
        return waitUntil(
            [this] { return !nameField().searchPending() && !nameField().titlesPending(); });
    }

    // A grep that answers only after `delay` seconds; "hang" never answers.
    QString slowGrep(const QByteArray &delay)
    {
        const QString path = dir.filePath("slow-grep-" + QString::fromLatin1(delay));
        writeFile(path, delay == "hang" ? QByteArray("#!/bin/sh\nexec sleep 60\n")
                                        : "#!/bin/sh\nsleep " + delay + "\nexec grep \"$@\"\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // Made by a test that times the pauses to the millisecond, once the window is open.
    std::unique_ptr<DelayedPerform::ManualClock> clock;
};

} // namespace

TEST_F(NameFieldTest, TypingListsTitleAndContentHitsAndAnExactTitleLoadsTheNote)
{
    MainWindow &w = open();
    clock = std::make_unique<DelayedPerform::ManualClock>();
    // A burst of keys, each within the pause after the one before, runs one search,
    // the pause after the last key.
    const int pause = NameFieldController::searchDelayMs;
    for (const char *key : {"R", "e", "p"}) {
        typeInName(key);
        clock->advance(pause - 1);
    }
    EXPECT_TRUE(nameField().searchPending());
    EXPECT_EQ(nameField().contentSearch().runsStarted(), 0);
    clock->advance(1);
    EXPECT_FALSE(nameField().searchPending());
    EXPECT_TRUE(nameField().titlesPending());
    ASSERT_TRUE(waitForSearch());
    EXPECT_EQ(nameField().contentSearch().runsStarted(), 1);
    EXPECT_EQ(listed(), (QStringList{"Diary.txt", "Report.txt", "Weekly.txt"}));
    EXPECT_TRUE(selectedFile().isEmpty());
    EXPECT_TRUE(w.theEditor()->string().isEmpty());
    EXPECT_FALSE(w.theEditor()->isReadOnly());

    // "report" names Report, whatever the case: it is selected and loaded.
    field()->selectAll();
    typeInName("report");
    ASSERT_TRUE(waitForSearch());
    EXPECT_EQ(selectedFile(), "Report.txt");
    EXPECT_EQ(w.theEditor()->string(), "numbers");
    EXPECT_EQ(w.session().title(), "Report");
    EXPECT_EQ(field()->text(), "Report");
    EXPECT_EQ(listed(), (QStringList{"Report.txt", "Weekly.txt"}));

    // Characters that mean something to grep or a shell are searched for as typed.
    field()->selectAll();
    typeInName(".");
    ASSERT_TRUE(waitForSearch());
    EXPECT_TRUE(listed().isEmpty());
    field()->selectAll();
    typeInName("$(touch made)");
    ASSERT_TRUE(waitForSearch());
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(journalEntries(),
              (QStringList{"_notes.stfn", "Diary.txt", "Other.txt", "Report.txt", "Weekly.txt"}));
}

TEST_F(NameFieldTest, EmptyingTheFieldListsTheWholeNotebookWithNothingSelected)
{
    MainWindow &w = open();
    typeInName("Report");
    ASSERT_TRUE(waitForSearch());
    ASSERT_EQ(selectedFile(), "Report.txt");
    field()->selectAll();
    QTest::keyClick(field(), Qt::Key_Backspace);
    waitForListing();
    EXPECT_EQ(listed(), (QStringList{"Diary.txt", "Other.txt", "Report.txt", "Weekly.txt"}));
    EXPECT_TRUE(selectedFile().isEmpty());
    EXPECT_TRUE(w.theEditor()->isReadOnly());
    EXPECT_EQ(w.theEditor()->string(), "No note selected");
    EXPECT_FALSE(nameField().searchPending());
    EXPECT_TRUE(nameField().searchedText().isEmpty());
}

// A character a title cannot hold is taken out and said beside the field; no
// alert takes the keyboard, so every key typed after it stays in the title.
TEST_F(NameFieldTest, ForbiddenCharactersAreTakenOutWithANoticeAndTypingGoesOn)
{
    MainWindow &w = open();
    QLabel *notice = nameField().noticeLabel();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isHidden());
    typeInName("Plans 2026/2027");
    EXPECT_EQ(field()->text(), "Plans 20262027");
    EXPECT_TRUE(alerts.requests().isEmpty());
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(
        notice->text(),
        "A note's title cannot contain / \\ ? % * | \" < or >. They were removed from the name.");
    EXPECT_TRUE(field()->hasFocus());
    // What remains is a title like any other: it is searched for and can be written.
    ASSERT_TRUE(waitForSearch());
    EXPECT_EQ(nameField().searchedText(), "Plans 20262027");
    EXPECT_FALSE(w.theEditor()->isReadOnly());
    // The notice goes away by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice->isHidden(); },
                                NameFieldController::forbiddenNoticeMs + 2000));

    // Pasted: the same.
    field()->clear();
    QApplication::clipboard()->setText("a/b");
    field()->setFocus();
    QTest::keyClick(field(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field()->text(), "ab");
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(alerts.requests().isEmpty());

    // All nine, typed anywhere in the text; the caret stays among what remains.
    field()->setText("xy");
    field()->setCursorPosition(1);
    QTest::keyClicks(field(), "/\\?%*|\"<>");
    EXPECT_EQ(field()->text(), "xy");
    EXPECT_EQ(field()->cursorPosition(), 1);
    EXPECT_EQ(NameFieldController::removingForbiddenCharacters("a/b\\c?d%e*f|g\"h<i>j"),
              "abcdefghij");
    EXPECT_TRUE(alerts.requests().isEmpty());
}

TEST_F(NameFieldTest, AnEditTypedJustBeforeTheNameFieldIsSavedToItsOwnNote)
{
    MainWindow &w = open();
    typeInName("Other");
    ASSERT_TRUE(waitForSearch());
    ASSERT_EQ(w.session().title(), "Other");
    // No pause at all: the editor has not even reported the edit yet.
    typeText("!");
    field()->setFocus();
    field()->end(false);
    QTest::keyClicks(field(), "s");
    EXPECT_EQ(readFile(journal("Other.txt")), "nothing!");
    EXPECT_TRUE(w.theEditor()->string().isEmpty());
    ASSERT_TRUE(waitForSearch());
    EXPECT_EQ(readFile(journal("Other.txt")), "nothing!");
    EXPECT_FALSE(QFileInfo::exists(journal("Others.txt")));
}

TEST_F(NameFieldTest, ReturnGoesOnToWriteANewNoteAndRetitlingKeepsWhatWasWritten)
{
    MainWindow &w = open();
    clock = std::make_unique<DelayedPerform::ManualClock>();
    // Return before the search had its pause: it runs now, and the keys that
    // follow go into the editor, not into the title.
    typeInName("Fresh");
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w.theEditor());
    EXPECT_FALSE(w.theEditor()->isReadOnly());
    QTest::keyClicks(w.theEditor(), "draft");
    // And straight back to the title: what was written is the note "Fresh".
    field()->setFocus();
    field()->end(false);
    QTest::keyClicks(field(), "er");
    EXPECT_EQ(readFile(journal("Fresh.txt")), "draft");
    ASSERT_TRUE(waitForSearch());
    EXPECT_EQ(field()->text(), "Fresher");
    EXPECT_TRUE(w.theEditor()->string().isEmpty());
    EXPECT_FALSE(w.theEditor()->isReadOnly());
    // Past the save's pause: nothing is written.
    clock->advance(NoteSession::saveDelayMs * 2);
    ASSERT_TRUE(TestSupport::finishBackgroundWork());
    EXPECT_FALSE(QFileInfo::exists(journal("Fresher.txt")));
    EXPECT_EQ(readFile(journal("Fresh.txt")), "draft");
}

TEST_F(NameFieldTest, ContentHitsArrivingWhileTheMatchedNoteIsEditedKeepTheEdit)
{
    MainWindow &w = open();
    nameField().contentSearch().setProgram(slowGrep("0.5"));
    typeInName("Report");
    ASSERT_TRUE(waitForTitles());
    ASSERT_EQ(w.theEditor()->string(), "numbers");
    ASSERT_TRUE(nameField().contentSearch().isRunning());
    typeText("+");
    ASSERT_TRUE(waitForSearch());
    EXPECT_EQ(listed(), (QStringList{"Report.txt", "Weekly.txt"}));
    EXPECT_EQ(selectedFile(), "Report.txt");
    EXPECT_EQ(w.theEditor()->string(), "numbers+");
    EXPECT_TRUE(QTest::qWaitFor([&] { return readFile(journal("Report.txt")) == "numbers+"; },
                                TestSupport::patienceMs));
}

TEST_F(NameFieldTest, AnotherNotebookOrAFullListingDropsASearchStillRunning)
{
    MainWindow &w = open();
    nameField().contentSearch().setProgram(slowGrep("hang"));
    typeInName("Rep");
    ASSERT_TRUE(waitForTitles());
    ASSERT_TRUE(nameField().contentSearch().isRunning());
    QTest::mouseClick(w.navigationView()->cellForItem(1), Qt::LeftButton);
    EXPECT_FALSE(nameField().contentSearch().isRunning());
    waitForListing();
    EXPECT_EQ(listed(), QStringList{"Plan.txt"});
    EXPECT_TRUE(field()->text().isEmpty());

    // Hits that come in for a list that was replaced are not put over it.
    QTest::mouseClick(w.navigationView()->cellForItem(0), Qt::LeftButton);
    waitForListing();
    nameField().contentSearch().setProgram(slowGrep("0.3"));
    typeInName("Rep");
    ASSERT_TRUE(waitForTitles());
    w.noteList().listNotebookSelecting(QString());
    ASSERT_TRUE(waitForSearch());
    EXPECT_EQ(listed(), (QStringList{"Diary.txt", "Other.txt", "Report.txt", "Weekly.txt"}));
}

TEST_F(NameFieldTest, EscapeLeavesTheHitsKeepingTheNote)
{
    MainWindow &w = open();
    typeInName("Report");
    ASSERT_TRUE(waitForSearch());
    ASSERT_EQ(listed().size(), 2);
    QTest::keyClick(field(), Qt::Key_Escape);
    waitForListing();
    EXPECT_EQ(listed().size(), 4);
    EXPECT_EQ(selectedFile(), "Report.txt");
    EXPECT_EQ(w.theEditor()->string(), "numbers");
    EXPECT_TRUE(nameField().searchedText().isEmpty());
}

TEST_F(NameFieldTest, FocusCommandsReachTheFieldTheListAndTheEditor)
{
    MainWindow &w = open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_TRUE(ResponderChain::windowResponders(&w).contains(&nameField()));
    w.theEditor()->setFocus();

    field()->setText("Other");
    ResponderChain::sendAction("activateSearchbar", nullptr);
    EXPECT_EQ(QApplication::focusWidget(), field());
    EXPECT_EQ(field()->selectedText(), "Other");

    // The list takes the keys, and its first note is selected when none was.
    ResponderChain::sendAction("activateNotesTable", nullptr);
    EXPECT_EQ(QApplication::focusWidget(), w.noteList().view());
    EXPECT_EQ(selectedFile(), "Diary.txt");
    EXPECT_EQ(w.theEditor()->string(), "we rep the team");
    w.noteList().selectNextItemInTable();
    ResponderChain::sendAction("activateNotesTable", nullptr);
    EXPECT_EQ(selectedFile(), "Other.txt");

    ResponderChain::sendAction("activateTexteditor", nullptr);
    EXPECT_EQ(QApplication::focusWidget(), w.theEditor());
}

TEST_F(NameFieldTest, TheSearchActionWaitsHalfASecondAfterItsLastUse)
{
    MainWindow &w = open();
    clock = std::make_unique<DelayedPerform::ManualClock>();
    field()->setText("Diary");
    nameField().searchForFileWithGrepAction(nullptr);
    clock->advance(NameFieldController::searchActionDelayMs - 1);
    nameField().searchForFileWithGrepAction(nullptr);
    clock->advance(NameFieldController::searchActionDelayMs - 1);
    EXPECT_TRUE(nameField().searchPending());
    EXPECT_EQ(nameField().contentSearch().runsStarted(), 0);
    clock->advance(1);
    EXPECT_FALSE(nameField().searchPending());
    ASSERT_TRUE(waitForSearch());
    EXPECT_EQ(nameField().contentSearch().runsStarted(), 1);
    EXPECT_EQ(selectedFile(), "Diary.txt");
    EXPECT_EQ(w.theEditor()->string(), "we rep the team");
}

TEST_F(NameFieldTest, TypingPostsTheTitleForTheAttachmentsOnceItPauses)
{
    open();
    QStringList titles;
    QObject observer;
    QObject::connect(&nameField(), &NameFieldController::currentNoteTitleChanged, &observer,
                     [&titles](const QString &title) { titles << title; });
    clock = std::make_unique<DelayedPerform::ManualClock>();
    typeInName("Diar");
    clock->advance(NameFieldController::attachmentNoticeDelayMs - 1);
    EXPECT_TRUE(titles.isEmpty());
    clock->advance(1);
    EXPECT_EQ(titles, QStringList{"Diar"});
}

TEST_F(NameFieldTest, PackagesAreFoundByTitleAndByAnyFileInside)
{
    UserDefaults::standard().setString("textbundle", "defaultFileExtensionForEntries");
    writeFile(journal("Trip.textbundle/text.md"), "sea and sand");
    writeFile(journal("Trip.textbundle/info.json"), "{\"version\": 2}");
    writeFile(journal("Home.textbundle/text.md"), "a trip plan");
    writeFile(journal("Home.textbundle/assets/list.txt"), "trip list");
    MainWindow &w = open();
    typeInName("trip");
    ASSERT_TRUE(waitForSearch());
    EXPECT_EQ(listed(), (QStringList{"Home.textbundle", "Trip.textbundle"}));
    EXPECT_EQ(selectedFile(), "Trip.textbundle");
    EXPECT_EQ(w.theEditor()->string(), "sea and sand");
}

// Each key comes back at once, whatever the folder: the titles are read elsewhere,
// and whatever the user types meanwhile overtakes a search still held.
TEST_F(NameFieldTest, TheTitlesAreReadAwayFromTheWindowAndTypingOvertakesThem)
{
    MainWindow &w = open();
    QList<QStringList> shown;
    QObject observer;
    QObject::connect(&w.noteList().model(), &QAbstractItemModel::modelReset, &observer,
                     [&] { shown << listed(); });
    clock = std::make_unique<DelayedPerform::ManualClock>();
    TitleGate gate;
    typeInName("e");
    clock->advance(NameFieldController::searchDelayMs);
    ASSERT_TRUE(gate.arrived());
    EXPECT_EQ(titleReadsOnWindowThread, 0);
    EXPECT_TRUE(nameField().titlesPending());
    // Nothing is decided for a text whose titles are not in: the whole notebook is
    // listed still, no note is loaded or begun, and the editor takes no text.
    EXPECT_EQ(listed(), (QStringList{"Diary.txt", "Other.txt", "Report.txt", "Weekly.txt"}));
    EXPECT_FALSE(w.session().hasNote());
    EXPECT_TRUE(w.theEditor()->isReadOnly());
    EXPECT_EQ(nameField().contentSearch().runsStarted(), 0);

    field()->selectAll();
    typeInName("diary");
    clock->advance(NameFieldController::searchDelayMs);
    EXPECT_TRUE(nameField().titlesPending());
    gate.open(1000);
    ASSERT_TRUE(waitForSearch());
    EXPECT_EQ(listed(), QStringList{"Diary.txt"});
    EXPECT_EQ(selectedFile(), "Diary.txt");
    EXPECT_EQ(w.session().title(), "Diary");
    EXPECT_EQ(w.theEditor()->string(), "we rep the team");
    // "e" names Other, Report and Weekly: its hits, held, came too late to be shown,
    // and no content search ran for it.
    EXPECT_FALSE(shown.contains(QStringList{"Other.txt", "Report.txt", "Weekly.txt"}));
    EXPECT_EQ(nameField().contentSearch().runsStarted(), 1);
    EXPECT_EQ(titleReadsOnWindowThread, 0);
    ASSERT_FALSE(gate.threads().isEmpty());
    for (QThread *thread : gate.threads())
        EXPECT_NE(thread, QCoreApplication::instance()->thread());
}

// Return (or Tab) while the titles are held acts on the text as typed when it was
// pressed: the window turns while the titles come, the note they name is loaded
// (never another begun under its name), a title they lack begins a note, and the
// keys typed next go into that note.
TEST_F(NameFieldTest, LeavingTheFieldWhileTheTitlesAreHeldActsOnTheTextAsTyped)
{
    struct Case
    {
        const char *held;  // typed, its search held
        const char *typed; // typed after, before the key
        Qt::Key key;
        const char *file;
        const char *text; // what the note held before
        bool made;
    };
    const Case cases[] = {
        {"Repor", "t", Qt::Key_Return, "Report.txt", "numbers", false},
        {"diar", "y", Qt::Key_Return, "Diary.txt", "we rep the team", false},
        {"Other", "", Qt::Key_Return, "Other.txt", "nothing", false},
        {"Fres", "h", Qt::Key_Return, "Fresh.txt", "", true},
        {"Weekl", "y", Qt::Key_Tab, "Weekly.txt", "see the report", false},
        {"Newe", "r", Qt::Key_Tab, "Newer.txt", "", true},
    };
    MainWindow &w = open();
    clock = std::make_unique<DelayedPerform::ManualClock>();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        field()->setFocus();
        if (!field()->text().isEmpty()) {
            field()->selectAll();
            QTest::keyClick(field(), Qt::Key_Backspace);
        }
        waitForListing();
        const QStringList before = journalEntries();
        TitleGate gate;
        typeInName(QString::fromLatin1(c.held));
        clock->advance(NameFieldController::searchDelayMs);
        ASSERT_TRUE(gate.arrived());
        QTest::keyClicks(field(), QString::fromLatin1(c.typed));
        TurnsBeforeTheWrite turns(gate, {}, true);
        QTest::keyClick(field(), c.key);
        EXPECT_GE(turns.ticks(), 3);
        EXPECT_FALSE(nameField().titlesPending());
        EXPECT_EQ(QApplication::focusWidget(), w.theEditor());
        EXPECT_EQ(w.session().fileName(), QString::fromLatin1(c.file));
        QTest::keyClicks(w.theEditor(), "+");
        // A note is loaded with the caret at its start.
        const QByteArray written = "+" + QByteArray(c.text);
        EXPECT_TRUE(
            waitUntil([&] { return w.theEditor()->string() == QString::fromUtf8(written); }));
        ASSERT_TRUE(w.session().flush());
        EXPECT_EQ(readFile(journal(c.file)), written);
        QStringList after = before;
        if (c.made)
            after.append(c.file);
        after.sort();
        QStringList now = journalEntries();
        now.sort();
        EXPECT_EQ(now, after);
        EXPECT_EQ(titleReadsOnWindowThread, 0);
    }
}

// Titles read for a notebook left meanwhile are dropped, even for the same text
// typed in the notebook chosen after.
TEST_F(NameFieldTest, AnotherNotebookChosenWhileTheTitlesAreHeldDropsThem)
{
    MainWindow &w = open();
    TitleGate gate;
    typeInName("Rep");
    ASSERT_TRUE(gate.arrived());
    QTest::mouseClick(w.navigationView()->cellForItem(1), Qt::LeftButton);
    EXPECT_FALSE(nameField().titlesPending());
    waitForListing();
    ASSERT_EQ(listed(), QStringList{"Plan.txt"});
    QList<QStringList> shown;
    QObject observer;
    QObject::connect(&w.noteList().model(), &QAbstractItemModel::modelReset, &observer,
                     [&] { shown << listed(); });

    typeInName("Rep");
    gate.open(1000);
    ASSERT_TRUE(waitForSearch());
    ASSERT_TRUE(TestSupport::finishBackgroundWork());
    EXPECT_TRUE(listed().isEmpty());
    for (const QStringList &list : shown)
        EXPECT_FALSE(list.contains("Report.txt"));
    EXPECT_EQ(nameField().searchedText(), "Rep");
    EXPECT_TRUE(w.session().folder().endsWith("/Work/"));
    EXPECT_EQ(nameField().contentSearch().runsStarted(), 1);
    EXPECT_EQ(titleReadsOnWindowThread, 0);
}
