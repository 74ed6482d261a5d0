// The save path under the worst timing: a saver killed at random moments, a file
// changed underneath between an edit and its save, a switch right after a
// keystroke, and typing while a modal dialog is open. After each, the note's file
// holds exactly one whole version, and no change from either side is lost.

#include "editor/editordefaults.h"
#include "editor/noteeditor.h"
#include "library/notes/notefileoperations.h"
#include "library/notes/notelistcontroller.h"
#include "library/notes/notesession.h"
#include "library/notes/shownnote.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"
#include "shared/window/questionbar.h"
#include "support/library/mainwindowfixture.h"
#include "support/library/testnoteview.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

namespace {

using TestSupport::readFile;
using TestSupport::writeFile;

constexpr char childFolderVariable[] = "LOREWICK_SAVE_LOOP_FOLDER";

// Two versions of one note that differ all the way through, so that any mixture of
// the two, and any cut-off copy, is told apart from both.
QByteArray version(char fill, qsizetype size)
{
    QByteArray text;
    text.reserve(size);
    int line = 0;
    while (text.size() < size)
        text += QByteArray(fill == 'a' ? "alpha " : "BRAVO ") + QByteArray::number(line++) +
                QByteArray(40, fill) + '\n';
    text.truncate(size);
    return text;
}

} // namespace

// Run by the kill test as a child process, never on its own: saves the note of the
// folder named in the environment in a loop, each time the other version, through
// the session exactly as the window does.
TEST(NoteSaveFaultInjection, ChildSavesInALoop)
{
    const QString folder = qEnvironmentVariable(childFolderVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "started only by KilledSaverLeavesOneWholeVersion";
    ScriptedAlertPresenter alerts;
    UserDefaults defaults(folder + "/../defaults.json");
    TestNoteView view;
    NoteSession session(defaults);
    const QString a = QString::fromUtf8(readFile(folder + "/../a.version"));
    const QString b = QString::fromUtf8(readFile(folder + "/../b.version"));
    QString text;
    view.attachTo(session);
    view.setTextSource([&] { return text; }, [] { return 0; });
    const NoteSession::Loaded loaded = session.load(folder + "/", "Note.txt");
    text = loaded.text;
    for (int round = 0;; ++round) {
        text = text == a ? b : a;
        session.textHasChangedAndShouldBeSaved();
        if (!session.saveEditedString() || !alerts.requests().isEmpty()) {
            writeFile(folder + "/../child-failed", "a save failed or asked");
            return;
        }
        if (round == 0)
            writeFile(folder + "/../child-saving", "1");
    }
}

TEST(NoteSaveFaultInjection, KilledSaverLeavesOneWholeVersion)
{
    for (const qsizetype size : {qsizetype(50 * 1024), qsizetype(1024 * 1024)}) {
        SCOPED_TRACE(size);
        QTemporaryDir dir;
        const QString folder = dir.filePath("book");
        const QByteArray a = version('a', size);
        const QByteArray b = version('b', size);
        writeFile(dir.filePath("a.version"), a);
        writeFile(dir.filePath("b.version"), b);
        writeFile(folder + "/Note.txt", a);
        QDir().mkpath(dir.filePath("tmp"));
        QRandomGenerator random{quint32(size)};
        for (int kill = 0; kill < 15; ++kill) {
            SCOPED_TRACE(kill);
            QFile::remove(dir.filePath("child-saving"));
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(childFolderVariable, folder);
            // The child's own scratch folders go down with this test's.
            environment.insert("TMPDIR", dir.filePath("tmp"));
            child.setProcessEnvironment(environment);
            child.setProgram(QCoreApplication::applicationFilePath());
            child.setArguments({"--gtest_filter=NoteSaveFaultInjection.ChildSavesInALoop"});
            child.start();
            ASSERT_TRUE(child.waitForStarted());
            QTest::qWaitFor(
                [&] {
                    return QFileInfo::exists(dir.filePath("child-saving")) ||
                           child.state() != QProcess::Running;
                },
                20000);
            ASSERT_TRUE(QFileInfo::exists(dir.filePath("child-saving")))
                << child.readAllStandardOutput().toStdString();
            // Somewhere inside one of the next saves, or between two.
            QThread::usleep(random.bounded(40000));
            ::kill(pid_t(child.processId()), SIGKILL);
            ASSERT_TRUE(child.waitForFinished());
            ASSERT_FALSE(QFileInfo::exists(dir.filePath("child-failed")));
            const QByteArray now = readFile(folder + "/Note.txt");
            ASSERT_TRUE(now == a || now == b)
                << "size " << now.size() << ", starts " << now.left(20).toStdString();
        }
        // Half-written temporary files never pass for notes.
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            EXPECT_TRUE(name == "Note.txt" || name.startsWith(".Note.txt.save-"))
                << name.toStdString();
    }
}

namespace {
constexpr char heldFolderVariable[] = "LOREWICK_HELD_SAVE_FOLDER";
} // namespace

// Run by the kill test as a child process, never on its own: saves the note and
// stops once the new bytes are in the save's temporary file, right before they
// would replace the note, where it waits to be killed.
TEST(NoteSaveFaultInjection, ChildHoldsASave)
{
    const QString folder = qEnvironmentVariable(heldFolderVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "started only by AKilledSavesTemporaryFileGoesAtTheNextStart";
    ScriptedAlertPresenter alerts;
    UserDefaults defaults(folder + "/../defaults.json");
    TestNoteView view;
    NoteSession session(defaults);
    session.setBackgroundWriteSize(1);
    QString text;
    view.attachTo(session);
    view.setTextSource([&] { return text; }, [] { return 0; });
    text = session.load(folder + "/", "Note.txt").text + "typed";
    NoteSession::setBeforeBackgroundReplaceForTesting([folder] {
        writeFile(folder + "/../child-holding", "1");
        for (;;)
            QThread::sleep(1);
    });
    session.textHasChangedAndShouldBeSaved();
    session.saveEditedString();
    writeFile(folder + "/../child-not-held", "the save never came to the gate");
}

// A save killed after it wrote its temporary file leaves it behind; the next start
// removes it, and the note is as it was. Nothing else goes: not the note, not a
// folder or link that happens to be named like such a file.
TEST(NoteSaveFaultInjection, AKilledSavesTemporaryFileGoesAtTheNextStart)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("book");
    const QByteArray note = version('a', 1024 * 1024);
    writeFile(folder + "/Note.txt", note);
    QDir().mkpath(folder + "/.Other.txt.save-Folder");
    ASSERT_TRUE(QFile::link(folder + "/Note.txt", folder + "/.Link.txt.save-LinkIt"));
    QDir().mkpath(dir.filePath("tmp"));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(heldFolderVariable, folder);
    environment.insert("TMPDIR", dir.filePath("tmp"));
    child.setProcessEnvironment(environment);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({"--gtest_filter=NoteSaveFaultInjection.ChildHoldsASave"});
    child.start();
    ASSERT_TRUE(child.waitForStarted());
    QTest::qWaitFor(
        [&] {
            return QFileInfo::exists(dir.filePath("child-holding")) ||
                   child.state() != QProcess::Running;
        },
        60000);
    ASSERT_TRUE(QFileInfo::exists(dir.filePath("child-holding")))
        << child.readAllStandardOutput().toStdString();
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished());
    const auto leftovers = [&] {
        return QDir(folder).entryList({".Note.txt.save-*"}, QDir::Files | QDir::Hidden);
    };
    ASSERT_EQ(leftovers().size(), 1);
    EXPECT_EQ(QFileInfo(folder + "/" + leftovers()[0]).size(), note.size() + 5);
    EXPECT_EQ(readFile(folder + "/Note.txt"), note);

    // The next start.
    EXPECT_GE(NoteFileOperations::repairInterrupted(folder + "/"), 1);
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_EQ(readFile(folder + "/Note.txt"), note);
    EXPECT_TRUE(QFileInfo(folder + "/.Other.txt.save-Folder").isDir());
    EXPECT_TRUE(QFileInfo(folder + "/.Link.txt.save-LinkIt").isSymLink());
}

// A save of this very process, held right before its rename, keeps its temporary
// file through a clean-up running meanwhile, and ends whole.
TEST(NoteSaveFaultInjection, TheCleanUpLeavesARunningSaveAlone)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("book") + "/";
    writeFile(folder + "Note.txt", "before");
    ScriptedAlertPresenter alerts;
    UserDefaults defaults(dir.filePath("defaults.json"));
    TestNoteView view;
    NoteSession session(defaults);
    session.setBackgroundWriteSize(1);
    QString text;
    view.attachTo(session);
    view.setTextSource([&] { return text; }, [] { return 0; });
    session.load(folder, "Note.txt");
    int removed = -1;
    NoteSession::setBeforeBackgroundReplaceForTesting(
        [&] { removed = NoteFileOperations::repairInterrupted(folder); });
    const auto reset = qScopeGuard([] { NoteSession::setBeforeBackgroundReplaceForTesting({}); });
    text = "after";
    session.textHasChangedAndShouldBeSaved();
    EXPECT_TRUE(session.saveEditedString());
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(readFile(folder + "Note.txt"), "after");
    EXPECT_TRUE(alerts.requests().isEmpty());
}

namespace {

class WorstTimingTest : public MainWindowFixture
{
public:
    // The cases below act on the window through the fixture.
    using MainWindowFixture::window;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowFixture::SetUp());
        useNotebooks({"Journal"});
        writeFile(note("A.txt"), "alpha");
        writeFile(note("B.txt"), "bravo");
        writeFile(note("C.txt"), "charlie");
        // The window is the one in front, as for a user typing into it.
        open();
    }
    QString note(const QString &name) const { return journal(name); }
    // A click on a row and nothing after it: no event queued meanwhile runs before
    // the test looks, which is the worst timing for what the keystroke left pending.
    void selectRow(int row)
    {
        QListView *list = window->noteList().view();
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::ClearAndSelect);
    }
};

} // namespace

TEST_F(WorstTimingTest, ASwitchRightAfterAKeystrokeKeepsIt)
{
    struct Case
    {
        const char *what;
        std::function<void(WorstTimingTest &)> leave;
    };
    const Case cases[] = {
        {"row click", [](WorstTimingTest &t) { t.selectRow(2); }},
        {"next note", [](WorstTimingTest &t) { t.window->noteList().selectNextItemInTable(); }},
        {"quit", [](WorstTimingTest &t) { t.window->saveLastState(); }},
        {"window closed", [](WorstTimingTest &t) { t.window->close(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!window->isVisible())
            window->show();
        selectRow(1);
        QCoreApplication::processEvents();
        const QByteArray before = readFile(note("B.txt"));
        ASSERT_EQ(window->theEditor()->string().toUtf8(), before);
        typeText("!");
        // No wait at all: the editor's notice is still 0.1 s away.
        c.leave(*this);
        EXPECT_EQ(readFile(note("B.txt")), before + "!");
    }
}

TEST_F(WorstTimingTest, AFileChangedUnderneathBetweenEditAndSaveKeepsBothSides)
{
    selectRow(0);
    QCoreApplication::processEvents();
    typeText(" typed");
    {
        QFile file(note("A.txt"));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("\nEXTERNAL");
    }
    // Asked in the window's bar; nothing is written before the answer.
    QuestionBar *bar = window->questionBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isAsking(); }, TestSupport::patienceMs));
    ASSERT_EQ(bar->buttons().size(), 3);
    EXPECT_EQ(readFile(note("A.txt")), "alpha\nEXTERNAL");
    bar->buttons().at(2)->click(); // keep both
    EXPECT_EQ(readFile(note("A.txt")), "alpha typed");
    EXPECT_EQ(readFile(note("A (changed elsewhere).txt")), "alpha\nEXTERNAL");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window->noteList().files().contains("A (changed elsewhere).txt"); },
        TestSupport::patienceMs));
    EXPECT_EQ(window->theEditor()->string(), "alpha typed");

    // Again, taking the changed file: the editor shows it and nothing writes over it.
    typeText(" more");
    writeFile(note("A.txt"), "rewritten by a sync client");
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isAsking(); }, TestSupport::patienceMs));
    bar->buttons().at(1)->click(); // use the changed file
    EXPECT_EQ(window->theEditor()->string(), "rewritten by a sync client");
    // The keys' notice, if it has not come yet, comes now; then until the save after
    // it has run or was called off: nothing writes.
    window->theEditor()->postPendingTextChangedNotice();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !window->session().savePending(); }, TestSupport::patienceMs));
    EXPECT_EQ(readFile(note("A.txt")), "rewritten by a sync client");
    EXPECT_TRUE(alerts.requests().isEmpty());
}

TEST_F(WorstTimingTest, TypingWhileAModalDialogIsOpenIsSaved)
{
    selectRow(0);
    QCoreApplication::processEvents();
    // A dialog of another window (a file chooser of the preferences, say) holds the
    // program modal while the user types into the editor.
    QDialog other;
    other.setWindowModality(Qt::ApplicationModal);
    other.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(QApplication::activeModalWidget());
    typeText(" typed under a dialog");
    QTest::qWaitFor([&] { return readFile(note("A.txt")) == "alpha typed under a dialog"; },
                    TestSupport::patienceMs);
    EXPECT_EQ(readFile(note("A.txt")), "alpha typed under a dialog");
    typeText("!");
    selectRow(1);
    EXPECT_EQ(readFile(note("A.txt")), "alpha typed under a dialog!");
    other.close();
}

TEST_F(WorstTimingTest, ANoteDeletedElsewhereWhileTypedIntoIsAskedAbout)
{
    selectRow(2);
    QCoreApplication::processEvents();
    typeText(" typed");
    QFile::remove(note("C.txt"));
    QuestionBar *bar = window->questionBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isAsking(); }, TestSupport::patienceMs));
    ASSERT_EQ(bar->buttons().size(), 2);
    bar->buttons().at(0)->click(); // let it go
    QCoreApplication::processEvents();
    waitForListing();
    EXPECT_TRUE(alerts.requests().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(note("C.txt")));
    EXPECT_FALSE(window->noteList().files().contains("C.txt"));
    EXPECT_TRUE(window->theEditor()->isReadOnly());
    EXPECT_TRUE(window->noteNameField()->text().isEmpty());

    // Kept instead: the note comes back with the typing in it.
    selectRow(1);
    QCoreApplication::processEvents();
    typeText(" kept");
    QFile::remove(note("B.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isAsking(); }, TestSupport::patienceMs));
    bar->buttons().at(1)->click(); // keep it
    EXPECT_EQ(readFile(note("B.txt")), "bravo kept");
}
