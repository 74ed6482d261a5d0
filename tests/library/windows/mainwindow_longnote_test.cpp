// The main window opening a long note: its file is read away from the window's
// thread while the editor waits for it, then the editor shows its first screenful
// while the whole text is built away from the window's thread.

#include "editor/editorview.h"
#include "editor/noteeditor.h"
#include "editor/responderchain.h"
#include "library/notes/noteactions.h"
#include "library/notes/notesession.h"
#include "library/notes/notesharing.h"
#include "library/notes/shownnote.h"
#include "library/windows/mainwindow.h"
#include "platform/userdefaults.h"
#include "platform/window/pasteboard.h"
#include "platform/window/recordingworkspace.h"
#include "support/library/mainwindowfixture.h"
#include "support/library/writegate.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

using TestSupport::readFile;
using TestSupport::writeFile;

// A note of `lines` numbered lines with CR LF line ends: a save of anything but
// the note as it came would show in its bytes.
QByteArray longNoteBytes(const QByteArray &first, int lines)
{
    QByteArray text = first + "\r\n";
    for (int i = 0; i < lines; ++i)
        text += "line " + QByteArray::number(i) + " of a note too long to build at once\r\n";
    return text;
}

class MainWindowLongNoteTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        // Builds held at the gate each keep a pool thread; on a machine with two
        // cores the pool would have none left for the work the test waits for.
        QThreadPool::globalInstance()->setMaxThreadCount(
            std::max(QThreadPool::globalInstance()->maxThreadCount(), 8));
        ASSERT_NO_FATAL_FAILURE(MainWindowFixture::SetUp());
        UserDefaults::standard().setObject(TestSupport::notebookRecords(dir.path(), {"Journal"}),
                                           "DiarySaveDestinations");
        writeFile(journal("Long A.txt"), longA);
        writeFile(journal("Long B.txt"), longB);
        writeFile(journal("Short.txt"), "short");
        writeFile(journal("Medium.txt"), medium);
    }
    MainWindow &openWindow()
    {
        MainWindow &w = open();
        // Notes of a few thousand lines are opened as the longest notes are.
        w.theEditor()->longText().setBackgroundOpeningLengthForTesting(1000);
        // Read in the background from a few hundred bytes on: "Medium.txt" is read
        // there, then put in at once.
        w.session().setBackgroundReadSize(200);
        return w;
    }
    QString text(const QByteArray &bytes) const
    {
        return QString::fromUtf8(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }

    const QByteArray longA = longNoteBytes("A", 3000);
    const QByteArray longB = longNoteBytes("B", 2500);
    const QByteArray medium = longNoteBytes("M", 8);
};

} // namespace

TEST_F(MainWindowLongNoteTest, ALongNoteOpensWithItsFirstScreenfulThenEditable)
{
    MainWindow &w = openWindow();
    {
        WriteGate gate(LongTextEditing::setBeforeBuildForTesting);
        selectNote("Long A.txt");
        ASSERT_TRUE(gate.arrived());
        EXPECT_EQ(w.noteNameField()->text(), "Long A");
        EXPECT_TRUE(w.theEditor()->isOpening());
        EXPECT_TRUE(w.theEditor()->isReadOnly());
        EXPECT_TRUE(text(longA).startsWith(w.theEditor()->string()));
        EXPECT_LT(w.theEditor()->string().size(), text(longA).size());
        gate.open();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.theEditor()->isOpening(); }, 10000));
    EXPECT_EQ(w.theEditor()->string(), text(longA));
    EXPECT_FALSE(w.theEditor()->isReadOnly());
    typeText("!");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.session().hasEdits(); }, TestSupport::patienceMs));
    ASSERT_TRUE(w.session().flush());
    ASSERT_TRUE(TestSupport::finishBackgroundWork());
    EXPECT_EQ(readFile(journal("Long A.txt")), longA + "!");
}

TEST_F(MainWindowLongNoteTest, SwitchingNotesWhileOneIsBuiltShowsOnlyTheNewest)
{
    MainWindow &w = openWindow();
    for (const QString next : {QStringLiteral("Long B.txt"), QStringLiteral("Short.txt")}) {
        SCOPED_TRACE(next.toStdString());
        selectNote("Short.txt");
        {
            WriteGate gate(LongTextEditing::setBeforeBuildForTesting);
            selectNote("Long A.txt");
            ASSERT_TRUE(gate.arrived());
            selectNote(next);
            gate.open(2);
            ASSERT_TRUE(TestSupport::finishBackgroundWork());
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.theEditor()->isOpening(); }, 10000));
        QCoreApplication::processEvents();
        EXPECT_EQ(w.noteNameField()->text(), QFileInfo(next).completeBaseName());
        EXPECT_EQ(w.theEditor()->string(),
                  next == "Short.txt" ? QStringLiteral("short") : text(longB));
        EXPECT_FALSE(w.theEditor()->isReadOnly());
    }
    // Nothing was written: no note was edited.
    EXPECT_EQ(readFile(journal("Long A.txt")), longA);
    EXPECT_EQ(readFile(journal("Long B.txt")), longB);
}

TEST_F(MainWindowLongNoteTest, ASaveOrAQuitWhileTheNoteIsBuiltWritesNothing)
{
    MainWindow &w = openWindow();
    selectNote("Short.txt");
    typeText(" edited");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.session().hasEdits(); }, TestSupport::patienceMs));
    {
        WriteGate gate(LongTextEditing::setBeforeBuildForTesting);
        // Leaving the edited note writes it; the long one is then built.
        selectNote("Long A.txt");
        ASSERT_TRUE(gate.arrived());
        EXPECT_EQ(readFile(journal("Short.txt")), "short edited");
        // A save, the last-state save and the window's close while it is built.
        EXPECT_TRUE(w.session().flush());
        w.session().saveEditedString();
        EXPECT_EQ(w.session().hasEdits(), false);
        EXPECT_TRUE(w.close());
        gate.open();
        // Gone while its text may still be built.
        window.reset();
        ASSERT_TRUE(TestSupport::finishBackgroundWork());
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(readFile(journal("Long A.txt")), longA);
    EXPECT_EQ(readFile(journal("Short.txt")), "short edited");
}

TEST_F(MainWindowLongNoteTest, LeavingAnEditedLongNoteWritesItWhileTheWindowTurns)
{
    struct Case
    {
        const char *what;
        std::function<void(MainWindow &)> leave;
        QString shown; // the note shown afterwards
    };
    const Case cases[] = {
        {"another note chosen", [this](MainWindow &) { selectNote("Short.txt"); }, "Short"},
        {"the window closed", [](MainWindow &w) { EXPECT_TRUE(w.close()); }, "Long A"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(journal("Long A.txt"), longA);
        MainWindow &w = openWindow();
        w.session().setBackgroundWriteSize(1000);
        selectNote("Long A.txt");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !w.theEditor()->isOpening() && !w.theEditor()->isReadOnly(); }, 10000));
        typeText("!");
        {
            WriteGate gate(NoteSession::setBeforeBackgroundWriteForTesting);
            TurnsBeforeTheWrite turns(gate);
            c.leave(w);
            // Written whole, its line ends as they came, before the note was left;
            // the window's thread turned while it was written.
            EXPECT_EQ(readFile(journal("Long A.txt")), longA + "!");
            EXPECT_GE(turns.ticks(), 3);
            EXPECT_EQ(gate.threads().size(), 1);
        }
        EXPECT_EQ(w.noteNameField()->text(), c.shown);
        EXPECT_FALSE(w.session().hasEdits());
        window.reset();
        ASSERT_TRUE(TestSupport::finishBackgroundWork());
        EXPECT_EQ(readFile(journal("Long A.txt")), longA + "!");
        EXPECT_EQ(readFile(journal("Short.txt")), "short");
    }
}

TEST_F(MainWindowLongNoteTest, AChangeOnDiskWhileTheNoteIsBuiltShowsTheChangedFile)
{
    for (const bool sameLineEnds : {true, false}) {
        SCOPED_TRACE(sameLineEnds ? "CR LF kept" : "line feeds now");
        MainWindow &w = openWindow();
        selectNote("Short.txt");
        const QByteArray changed = sameLineEnds ? longA + "changed elsewhere\r\n"
                                                : QByteArray(longA).replace("\r\n", "\n");
        {
            WriteGate gate(LongTextEditing::setBeforeBuildForTesting);
            selectNote("Long A.txt");
            ASSERT_TRUE(gate.arrived());
            w.windowDidResignMain();
            {
                QFile file(journal("Long A.txt"));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(changed);
                file.flush();
                file.setFileTime(QDateTime::currentDateTime().addSecs(5),
                                 QFileDevice::FileModificationTime);
            }
            // The build goes on, its outcome not yet taken over, when the window comes
            // back and finds the file changed.
            gate.open();
            w.windowDidBecomeMain();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.theEditor()->isOpening(); }, 10000));
        EXPECT_EQ(w.theEditor()->string(), text(changed));
        EXPECT_FALSE(w.theEditor()->isReadOnly());
        ASSERT_TRUE(w.session().flush());
        ASSERT_TRUE(TestSupport::finishBackgroundWork());
        EXPECT_EQ(readFile(journal("Long A.txt")), changed);
        window->close();
        window.reset();
        writeFile(journal("Long A.txt"), longA);
    }
}

TEST_F(MainWindowLongNoteTest, KeysTypedWhileANoteIsReadGoIntoItOnceItIsIn)
{
    for (const QString name : {QStringLiteral("Long A.txt"), QStringLiteral("Medium.txt")}) {
        SCOPED_TRACE(name.toStdString());
        MainWindow &w = openWindow();
        selectNote("Short.txt");
        const QByteArray bytes = readFile(journal(name));
        {
            WriteGate gate(NoteSession::setBeforeBackgroundReadForTesting);
            selectNote(name);
            ASSERT_TRUE(gate.arrived());
            // The note is chosen; nothing of the note left stays editable or in view.
            EXPECT_EQ(w.noteNameField()->text(), QFileInfo(name).completeBaseName());
            EXPECT_TRUE(w.session().isReading());
            EXPECT_TRUE(w.theEditor()->longText().isAwaitingText());
            EXPECT_TRUE(w.theEditor()->isReadOnly());
            EXPECT_EQ(w.theEditor()->string(), QString());
            typeText("xy");
            EXPECT_EQ(w.theEditor()->string(), QString());
            gate.open();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !w.theEditor()->isOpening(); }, 10000));
        }
        // Typed where the caret stands in the note: at its start.
        EXPECT_EQ(w.theEditor()->string(), "xy" + text(bytes));
        EXPECT_FALSE(w.theEditor()->isReadOnly());
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.session().hasEdits(); }));
        ASSERT_TRUE(w.session().flush());
        ASSERT_TRUE(TestSupport::finishBackgroundWork());
        EXPECT_EQ(readFile(journal(name)), "xy" + bytes);
        EXPECT_EQ(readFile(journal("Short.txt")), "short");
        window->close();
        window.reset();
        writeFile(journal(name), bytes);
    }
}

// Ctrl+End pressed while a long note is read or built goes to the end of the whole
// note, not of the part shown so far, and the keys after it are typed there.
TEST_F(MainWindowLongNoteTest, TheEndKeyWhileANoteIsOpenedGoesToTheEndOfTheWholeNote)
{
    const std::pair<const char *, WriteGate::Install> moments[] = {
        {"while the file is read", NoteSession::setBeforeBackgroundReadForTesting},
        {"while the text is put in", LongTextEditing::setBeforeBuildForTesting}};
    for (const auto &[moment, install] : moments) {
        SCOPED_TRACE(moment);
        MainWindow &w = openWindow();
        selectNote("Short.txt");
        const QByteArray bytes = readFile(journal("Long A.txt"));
        {
            WriteGate gate(install);
            selectNote("Long A.txt");
            ASSERT_TRUE(gate.arrived());
            w.theEditor()->setFocus();
            QTest::keyClick(w.theEditor(), Qt::Key_End, Qt::ControlModifier);
            QTest::keyClicks(w.theEditor(), "zz");
            gate.open();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !w.theEditor()->isOpening(); }, 10000));
        }
        EXPECT_EQ(w.theEditor()->string(), text(bytes) + "zz");
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.session().hasEdits(); }));
        ASSERT_TRUE(w.session().flush());
        ASSERT_TRUE(TestSupport::finishBackgroundWork());
        EXPECT_EQ(readFile(journal("Long A.txt")), bytes + "zz");
        window->close();
        window.reset();
        writeFile(journal("Long A.txt"), bytes);
    }
}

// Keys typed for a note still being read never land in the note chosen after it:
// they go into their own note's file.
TEST_F(MainWindowLongNoteTest, SwitchingNotesWhileOneIsReadShowsOnlyTheNewest)
{
    MainWindow &w = openWindow();
    for (const QString next : {QStringLiteral("Long B.txt"), QStringLiteral("Short.txt"),
                               QStringLiteral("Medium.txt")}) {
        SCOPED_TRACE(next.toStdString());
        selectNote("Short.txt");
        {
            WriteGate gate(NoteSession::setBeforeBackgroundReadForTesting);
            selectNote("Long A.txt");
            ASSERT_TRUE(gate.arrived());
            typeText("for A");
            // Let go while the window's thread waits for it as the note is left.
            const std::jthread release = gate.openSoon(1);
            selectNote(next);
            if (next != "Short.txt")
                ASSERT_TRUE(gate.arrived());
            gate.open(2);
            ASSERT_TRUE(TestSupport::finishBackgroundWork());
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.theEditor()->isOpening(); }, 10000));
        QCoreApplication::processEvents();
        EXPECT_FALSE(w.session().isReading());
        EXPECT_EQ(w.noteNameField()->text(), QFileInfo(next).completeBaseName());
        EXPECT_EQ(w.theEditor()->string(), text(readFile(journal(next))));
        EXPECT_FALSE(w.theEditor()->isReadOnly());
        EXPECT_FALSE(w.session().hasEdits());
    }
    ASSERT_TRUE(w.session().flush());
    ASSERT_TRUE(TestSupport::finishBackgroundWork());
    EXPECT_EQ(readFile(journal("Long A.txt")), QByteArray("for A").repeated(3) + longA);
    EXPECT_EQ(readFile(journal("Long B.txt")), longB);
    EXPECT_EQ(readFile(journal("Short.txt")), "short");
    EXPECT_EQ(readFile(journal("Medium.txt")), medium);
}

// Keys typed while a note is being opened are the note's even when the user leaves
// it before its text is in: choosing another note, a save of everything (an export,
// quitting) or closing the window puts them into the whole text and writes it. Held
// at the worst moment: the read, then the putting in, not taken over yet when the
// user leaves.
TEST_F(MainWindowLongNoteTest, KeysTypedWhileANoteIsOpenedReachItsFileWhenTheUserLeavesFirst)
{
    const std::pair<const char *, WriteGate::Install> moments[] = {
        {"while the file is read", NoteSession::setBeforeBackgroundReadForTesting},
        {"while the text is put in", LongTextEditing::setBeforeBuildForTesting}};
    enum class Leave { OtherNote, SaveAll, Close };
    const std::pair<const char *, Leave> ways[] = {{"another note chosen", Leave::OtherNote},
                                                   {"everything saved", Leave::SaveAll},
                                                   {"the window closed", Leave::Close}};
    int round = 0;
    for (const auto &[moment, install] : moments) {
        for (const auto &[way, leave] : ways) {
            SCOPED_TRACE(std::string(moment) + ", " + way);
            // A note of its own each round: no caret stored by an earlier round.
            const QString name = QStringLiteral("Opened %1.txt").arg(++round);
            writeFile(journal(name), longA);
            MainWindow &w = openWindow();
            selectNote("Short.txt");
            {
                WriteGate gate(install);
                selectNote(name);
                ASSERT_TRUE(gate.arrived());
                // At the start of what is shown: the first screenful, or nothing yet.
                w.theEditor()->setFocus();
                w.theEditor()->moveCursor(QTextCursor::Start);
                QTest::keyClicks(w.theEditor(), "kept");
                ASSERT_TRUE(w.theEditor()->holdsWaitingKeys());
                EXPECT_FALSE(w.theEditor()->string().contains("kept"));
                // Let go while the window's thread waits for it as the note is left.
                const std::jthread release = gate.openSoon(1);
                switch (leave) {
                case Leave::OtherNote:
                    selectNote("Short.txt");
                    EXPECT_EQ(w.noteNameField()->text(), "Short");
                    break;
                case Leave::SaveAll:
                    EXPECT_TRUE(w.session().flush());
                    break;
                case Leave::Close:
                    EXPECT_TRUE(w.close());
                    break;
                }
                EXPECT_FALSE(w.theEditor()->holdsWaitingKeys());
            }
            ASSERT_TRUE(TestSupport::finishBackgroundWork());
            QCoreApplication::processEvents();
            EXPECT_EQ(readFile(journal(name)), "kept" + longA);
            EXPECT_EQ(readFile(journal("Short.txt")), "short");
            if (leave == Leave::OtherNote)
                EXPECT_EQ(w.theEditor()->string(), "short");
            if (leave == Leave::SaveAll)
                EXPECT_EQ(w.theEditor()->string(), "kept" + text(longA));
            window->close();
            window.reset();
        }
    }
}

TEST_F(MainWindowLongNoteTest, ASaveACloseOrTheWindowGoneWhileANoteIsReadWritesNothing)
{
    MainWindow &w = openWindow();
    selectNote("Short.txt");
    typeText(" edited");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.session().hasEdits(); }));
    {
        WriteGate gate(NoteSession::setBeforeBackgroundReadForTesting);
        // Leaving the edited note writes it; the long one is then read.
        selectNote("Long A.txt");
        ASSERT_TRUE(gate.arrived());
        EXPECT_EQ(readFile(journal("Short.txt")), "short edited");
        // A save, the last-state save and the window's close while it is read.
        EXPECT_TRUE(w.session().flush());
        w.session().saveEditedString();
        EXPECT_FALSE(w.session().hasEdits());
        EXPECT_TRUE(w.close());
        // Gone while its text is still read.
        window.reset();
        gate.open();
        ASSERT_TRUE(TestSupport::finishBackgroundWork());
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(readFile(journal("Long A.txt")), longA);
    EXPECT_EQ(readFile(journal("Short.txt")), "short edited");
}

// A note that is no text to rewrite says so once its read is in, as it did when read
// on the window's thread, and the keys typed meanwhile go nowhere.
TEST_F(MainWindowLongNoteTest, ANoteReadInTheBackgroundThatIsNoTextOpensReadOnly)
{
    QByteArray blob = longA;
    for (qsizetype i = 0; i < blob.size(); i += 7)
        blob[i] = '\0';
    writeFile(journal("Blob.txt"), blob);
    MainWindow &w = openWindow();
    const qsizetype alertsBefore = alerts.requests().size();
    {
        WriteGate gate(NoteSession::setBeforeBackgroundReadForTesting);
        selectNote("Blob.txt");
        ASSERT_TRUE(gate.arrived());
        typeText("typed");
        EXPECT_EQ(alerts.requests().size(), alertsBefore);
        gate.open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.theEditor()->isOpening(); }, 10000));
    }
    ASSERT_EQ(alerts.requests().size(), alertsBefore + 1);
    EXPECT_EQ(alerts.requests().back().style, AlertStyle::Informational);
    EXPECT_TRUE(w.theEditor()->isReadOnly());
    EXPECT_FALSE(w.theEditor()->string().contains("typed"));
    ASSERT_TRUE(w.session().flush());
    ASSERT_TRUE(TestSupport::finishBackgroundWork());
    EXPECT_EQ(readFile(journal("Blob.txt")), blob);
}

// The commands that take the editor's text (copy, copy as HTML, mail, print) never
// take what the editor shows of a note still being read (nothing) or put in (its
// first screenful): greyed meanwhile, and doing nothing when pressed by their keys,
// they take the whole text once it is in. Held at the worst moment: the read, then
// the putting in.
TEST_F(MainWindowLongNoteTest, CopyMailAndPrintTakeOnlyTheWholeTextOfANoteBeingOpened)
{
    Pasteboard::setInMemoryForTesting(true);
    const auto restore = qScopeGuard([] { Pasteboard::setInMemoryForTesting(false); });
    RecordingWorkspace workspace;
    MainWindow &w = openWindow();
    NoteSharing &sharing = w.noteActions().sharing();
    QStringList printed;
    sharing.setPrintRunnerForTesting([&](const PrintPlainText::PrintOperation &operation,
                                         QWidget *) { printed << operation.text; });
    QSignalSpy htmlCopied(&sharing, &NoteSharing::noteHtmlCopied);
    auto *item = new QAction(&w);
    const char *const takingText[] = {"copyNoteText", "copyNoteHtml", "emailNote", "printNote"};
    QMenu *shareMenu = sharing.shareButton()->menu();
    ASSERT_EQ(shareMenu->actions().size(), 4);
    const auto shareMenuEnabled = [&] {
        Q_EMIT shareMenu->aboutToShow();
        QList<bool> enabled;
        for (QAction *shared : shareMenu->actions())
            enabled << shared->isEnabled();
        return enabled;
    };

    const std::pair<const char *, WriteGate::Install> moments[] = {
        {"while the file is read", NoteSession::setBeforeBackgroundReadForTesting},
        {"while the text is put in", LongTextEditing::setBeforeBuildForTesting}};
    for (const auto &[moment, install] : moments) {
        SCOPED_TRACE(moment);
        selectNote("Short.txt");
        Pasteboard::general().setText("before");
        {
            WriteGate gate(install);
            selectNote("Long A.txt");
            ASSERT_TRUE(gate.arrived());
            ASSERT_TRUE(w.theEditor()->isOpening());
            for (const char *command : takingText)
                EXPECT_FALSE(ResponderChain::validateAction(command, item)) << command;
            // Made from the file, which is whole.
            EXPECT_TRUE(ResponderChain::validateAction("quickExportNote", item));
            EXPECT_EQ(shareMenuEnabled(), (QList<bool>{false, false, false, true}));
            sharing.copyNoteText();
            sharing.copyNoteHtml();
            sharing.emailNote();
            sharing.printNote();
            gate.open();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !w.theEditor()->isOpening(); }, 10000));
        }
        ASSERT_TRUE(TestSupport::finishBackgroundWork());
        EXPECT_EQ(Pasteboard::general().text(), "before");
        EXPECT_EQ(htmlCopied.count(), 0);
        EXPECT_TRUE(workspace.requests.isEmpty());
        EXPECT_TRUE(printed.isEmpty());

        for (const char *command : takingText)
            EXPECT_TRUE(ResponderChain::validateAction(command, item)) << command;
        EXPECT_EQ(shareMenuEnabled(), (QList<bool>{true, true, true, true}));
        sharing.printNote();
        EXPECT_EQ(printed, QStringList{text(longA)});
        sharing.copyNoteText();
        EXPECT_EQ(Pasteboard::general().text(), text(longA));
        printed.clear();
    }
}

// The keyboard is where the user writes: in the note shown after launch, and in the
// note Return in the name field opened, however long it takes to come in.
TEST_F(MainWindowLongNoteTest, TheFirstKeysAfterLaunchOrReturnGoIntoTheNote)
{
    UserDefaults::standard().setInteger(0, "SAVE_LAST_STATE_NOTEBOOK");
    UserDefaults::standard().setString("Short", "SAVE_LAST_STATE_FILE");
    MainWindow &w = openWindow();
    ASSERT_EQ(w.theEditor()->string(), "short");
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), w.theEditor());
    QTest::keyClicks(QApplication::focusWidget(), "k");
    EXPECT_EQ(w.theEditor()->string(), "kshort");

    {
        WriteGate gate(NoteSession::setBeforeBackgroundReadForTesting);
        w.noteNameField()->setFocus();
        w.noteNameField()->selectAll();
        QTest::keyClicks(w.noteNameField(), "Long A");
        QTest::keyClick(w.noteNameField(), Qt::Key_Return);
        ASSERT_TRUE(gate.arrived());
        EXPECT_TRUE(w.theEditor()->longText().isAwaitingText());
        EXPECT_EQ(QApplication::focusWidget(), w.theEditor());
        QTest::keyClicks(QApplication::focusWidget(), "xy");
        gate.open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.theEditor()->isOpening(); }, 10000));
    }
    EXPECT_EQ(w.noteNameField()->text(), "Long A");
    EXPECT_EQ(w.theEditor()->string(), "xy" + text(longA));
    ASSERT_TRUE(w.session().flush());
    ASSERT_TRUE(TestSupport::finishBackgroundWork());
    EXPECT_EQ(readFile(journal("Short.txt")), "kshort");
}

// Select All and Delete of a long note while its last edit is being written, and
// its Undo: the write in flight ends with what it took, each step after it reaches
// the file (the note emptied goes, as an emptied note does), and the note's CR LF
// line ends come back with the text.
TEST_F(MainWindowLongNoteTest, AWholeTextEditWhileTheNoteIsWrittenReachesTheFileAfterIt)
{
    const QByteArray longW = longNoteBytes("W", 8000);
    ASSERT_GT(text(longW).size(), LongTextEditing::wholeTextEditLength);
    writeFile(journal("Long W.txt"), longW);
    MainWindow &w = openWindow();
    w.session().setBackgroundWriteSize(1000);
    selectNote("Long W.txt");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !w.theEditor()->isOpening() && !w.theEditor()->isReadOnly(); }, 10000));
    QTextDocument *shown = w.theEditor()->document();
    typeText("!");
    {
        WriteGate gate(NoteSession::setBeforeBackgroundWriteForTesting);
        w.session().saveAfterPause();
        ASSERT_TRUE(gate.arrived());
        w.theEditor()->selectAll();
        QTest::keyClick(w.theEditor(), Qt::Key_Delete);
        ASSERT_NE(w.theEditor()->document(), shown) << "the edit was made in place";
        EXPECT_EQ(w.theEditor()->string(), QString());
        // The write held, and the removal after it.
        gate.open(2);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !w.session().isWriting(); }, TestSupport::patienceMs));
        EXPECT_EQ(readFile(journal("Long W.txt")), longW + "!");
        // A note emptied goes from its notebook.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(journal("Long W.txt")); },
                                    TestSupport::patienceMs))
            << "the deletion was not written";
    }
    w.theEditor()->undo();
    EXPECT_EQ(w.theEditor()->document(), shown);
    ASSERT_TRUE(w.session().flush());
    EXPECT_EQ(readFile(journal("Long W.txt")), longW + "!");
    EXPECT_TRUE(alerts.requests().isEmpty());
    EXPECT_FALSE(w.questionBar()->isAsking());
}
