#include "editor/editordefaults.h"
#include "editor/fullscreeneditor.h"
#include "editor/fullscreenmode.h"
#include "editor/fullscreensettings.h"
#include "editor/fullscreenwindow.h"
#include "editor/noteeditor.h"
#include "editor/responderchain.h"
#include "library/notes/notelistcontroller.h"
#include "library/notes/notesession.h"
#include "library/notes/shownnote.h"
#include "library/windows/fullscreenhandover.h"
#include "library/windows/mainwindow.h"
#include "markup/conversiondriver.h"
#include "platform/delayedperform.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"
#include "platform/window/windoweffects.h"
#include "support/library/mainwindowfixture.h"
#include "support/library/writegate.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QThreadPool>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using TestSupport::readFile;
using TestSupport::writeFile;

// The main window with the full-screen mode opened and closed the way the user
// does it, and the note's file checked afterwards.
class FullScreenHandOverTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowFixture::SetUp());
        WindowEffects::setCompositedForTesting(false);
        UserDefaults::standard().setBool(true, QLatin1String(ConversionDriver::useBuiltinKey));
        useNotebooks({"Journal"});
        writeFile(journal("Idea.txt"), "First words");
        writeFile(journal("Other.txt"), "Another note");
    }

    void TearDown() override
    {
        MainWindowFixture::TearDown();
        WindowEffects::setCompositedForTesting(std::nullopt);
    }

    FullScreenMode &toggle()
    {
        window->theEditor()->setFocus();
        EXPECT_TRUE(ResponderChain::sendAction("toggleFullScreenWritingMode", nullptr));
        return *window->fullScreen().mode();
    }

    void typeInFullScreen(const QString &text)
    {
        FullScreenEditor *editor = window->fullScreen().mode()->editor();
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, text);
    }

    QByteArray idea() { return readFile(journal("Idea.txt")); }
};

} // namespace

TEST_F(FullScreenHandOverTest, TextTypedInFullScreenReachesTheFileBothWhileOpenAndOnClosing)
{
    MainWindow &w = open();
    selectNote("Idea.txt");
    FullScreenMode &mode = toggle();
    ASSERT_TRUE(mode.fullscreenIsActive());
    EXPECT_EQ(mode.editor()->string(), QStringLiteral("First words"));
    EXPECT_TRUE(w.theEditor()->isReadOnly());

    // While open: pulled 0.6 s after the typing stops (the change report 0.1 s after
    // the key, the sync 0.5 s after the report), saved a second later.
    {
        DelayedPerform::ManualClock clock;
        typeInFullScreen(QStringLiteral(", then more"));
        clock.advance(100 + FullScreenEditor::syncDelayMs - 1);
        EXPECT_EQ(w.theEditor()->string(), QStringLiteral("First words"));
        clock.advance(1);
        EXPECT_EQ(w.theEditor()->string(), QStringLiteral("First words, then more"));
        clock.advance(NoteSession::saveDelayMs - 1);
        EXPECT_EQ(idea(), "First words");
        clock.advance(1);
        // The save writes its copy of the text beside the window.
        EXPECT_TRUE(QTest::qWaitFor([&] { return idea() == "First words, then more"; },
                                    TestSupport::patienceMs))
            << idea().toStdString();
        EXPECT_TRUE(mode.isOpen());
    }

    // Typed right before leaving, long before any pull.
    typeInFullScreen(QStringLiteral("!"));
    toggle();
    EXPECT_EQ(mode.state(), FullScreenMode::State::Closed);
    EXPECT_FALSE(w.theEditor()->isReadOnly());
    EXPECT_EQ(w.theEditor()->string(), QStringLiteral("First words, then more!"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return idea() == "First words, then more!"; }, 30000));
    EXPECT_TRUE(alerts.requests().isEmpty());
}

TEST_F(FullScreenHandOverTest, ClosingTheMainWindowWritesWhatWasJustTyped)
{
    MainWindow &w = open();
    selectNote("Idea.txt");
    toggle();
    typeInFullScreen(QStringLiteral(" at the end"));
    w.close();
    // Written as the window closed, not a moment later.
    EXPECT_EQ(idea(), "First words at the end");
    EXPECT_FALSE(w.fullScreen().mode()->isOpen());
}

TEST_F(FullScreenHandOverTest, AnotherNoteShownMeanwhileGetsNothingOfTheFullScreenText)
{
    MainWindow &w = open();
    selectNote("Idea.txt");
    FullScreenMode &mode = toggle();
    DelayedPerform::ManualClock clock;
    typeInFullScreen(QStringLiteral(" for Idea"));
    // Another note is chosen in the list before the text was pulled.
    selectNote("Other.txt");
    EXPECT_EQ(idea(), "First words for Idea");
    EXPECT_FALSE(mode.isOpen());
    EXPECT_EQ(w.theEditor()->string(), QStringLiteral("Another note"));
    EXPECT_FALSE(w.theEditor()->isReadOnly());
    // Past the pull and the save: no late pull writes into Other.
    clock.advance(100 + FullScreenEditor::syncDelayMs + NoteSession::saveDelayMs * 2);
    ASSERT_TRUE(TestSupport::finishBackgroundWork());
    EXPECT_EQ(readFile(dir.filePath("Journal/Other.txt")), "Another note");
    EXPECT_EQ(idea(), "First words for Idea");
}

TEST_F(FullScreenHandOverTest, TheMainWindowComingForwardTakesTheTextBack)
{
    MainWindow &w = open();
    selectNote("Idea.txt");
    FullScreenMode &mode = toggle();
    ASSERT_TRUE(QTest::qWaitForWindowActive(mode.window()));
    typeInFullScreen(QStringLiteral("?"));
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mode.isOpen(); }, 30000));
    EXPECT_EQ(w.theEditor()->string(), QStringLiteral("First words?"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return idea() == "First words?"; }, 30000));
}

TEST_F(FullScreenHandOverTest, TheToolbarButtonAndTheMenuShortcutWorkFromBothWindows)
{
    auto *menu = new QMenu(QStringLiteral("Window"));
    QAction *item = ResponderChain::makeAction(QStringLiteral("Full Screen"),
                                               "toggleFullScreenWritingMode", menu);
    item->setShortcut(QKeySequence(Qt::Key_F11));
    menu->addAction(item);
    MainWindow &w = open();
    w.menuBar()->addMenu(menu);
    selectNote("Idea.txt");

    auto *button = w.findChild<QToolButton *>(QStringLiteral("toolbar_fullscreen"));
    ASSERT_NE(button, nullptr);
    button->click();
    FullScreenMode *mode = w.fullScreen().mode();
    ASSERT_TRUE(mode && mode->fullscreenIsActive());
    // The menu's shortcuts are lent to the full-screen window.
    EXPECT_TRUE(mode->window()->actions().contains(item));
    ASSERT_TRUE(QTest::qWaitForWindowActive(mode->window()));
    typeInFullScreen(QStringLiteral("."));
    QTest::keyClick(mode->editor(), Qt::Key_F11);
    EXPECT_FALSE(mode->isOpen());
    EXPECT_EQ(w.theEditor()->string(), QStringLiteral("First words."));

    // Every opening makes a new mode that reads the settings afresh.
    UserDefaults::standard().setInteger(
        70, QString::fromLatin1(FullScreenSettings::FULLSCREEN_Textview_Width));
    button->click();
    ASSERT_NE(w.fullScreen().mode(), nullptr);
    EXPECT_EQ(w.fullScreen().mode()->margins(), 70);
    button->click();
    EXPECT_FALSE(w.fullScreen().mode()->isOpen());
}

TEST_F(FullScreenHandOverTest, WithoutANoteTheModeOnlyShowsTheText)
{
    MainWindow &w = open();
    ASSERT_TRUE(w.theEditor()->isReadOnly());
    const QString placeholder = w.theEditor()->string();
    FullScreenMode &mode = toggle();
    EXPECT_TRUE(mode.editor()->isReadOnly());
    typeInFullScreen(QStringLiteral("typed"));
    toggle();
    EXPECT_EQ(w.theEditor()->string(), placeholder);
    EXPECT_TRUE(w.theEditor()->isReadOnly());
}

// A character the note's encoding cannot hold, typed in full screen: "Don't Save
// Now" is asked once, not again after every pause in typing; the edit stays in the
// note, and leaving the note asks once more so that it is not lost.
TEST_F(FullScreenHandOverTest, TheEncodingQuestionComesOnceWhileWritingInFullScreen)
{
    const QByteArray latin = "caf\xE9";
    writeFile(dir.filePath("Journal/Latin.txt"), latin);
    MainWindow &w = open();
    selectNote("Latin.txt");
    FullScreenMode &mode = toggle();
    ASSERT_TRUE(mode.fullscreenIsActive());
    alerts.queueResponse(AlertSecondButtonReturn); // Don't Save Now
    FullScreenEditor *editor = mode.editor();
    editor->moveCursor(QTextCursor::End);
    QKeyEvent snowman(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("\u2603"));
    QApplication::sendEvent(editor, &snowman);
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.requests().size() == 1; }, 30000));

    DelayedPerform::ManualClock clock;
    QString typed = QStringLiteral("caf\u00E9\u2603");
    for (const char *more : {" and", " more"}) {
        typeInFullScreen(QString::fromLatin1(more));
        typed += QString::fromLatin1(more);
        // The pull (0.6 s) and the save (1 s) after the pause: nothing is asked.
        clock.advance(100 + FullScreenEditor::syncDelayMs);
        EXPECT_EQ(w.theEditor()->string(), typed);
        clock.advance(NoteSession::saveDelayMs * 2);
        EXPECT_EQ(alerts.requests().size(), 1);
    }
    EXPECT_EQ(readFile(dir.filePath("Journal/Latin.txt")), latin);
    toggle();
    EXPECT_EQ(w.theEditor()->string(), QStringLiteral("caf\u00E9\u2603 and more"));
    clock.advance(NoteSession::saveDelayMs * 2); // past the save: nothing more is asked
    EXPECT_EQ(alerts.requests().size(), 1);

    // Leaving the note: asked again, and saved as UTF-8.
    alerts.queueResponse(AlertFirstButtonReturn);
    selectNote("Idea.txt");
    EXPECT_EQ(alerts.requests().size(), 2);
    EXPECT_EQ(readFile(dir.filePath("Journal/Latin.txt")),
              QStringLiteral("caf\u00E9\u2603 and more").toUtf8());
}

TEST_F(FullScreenHandOverTest, EachHandOverReplacesOnlyWhatChanged)
{
    MainWindow &w = open();
    selectNote("Idea.txt");
    FullScreenMode &mode = toggle();
    ASSERT_TRUE(mode.fullscreenIsActive());
    // The text edits the main editor's text takes (formats alone change nothing).
    struct Change
    {
        int position;
        int removed;
        int added;
    };
    std::vector<Change> changes;
    QObject::connect(w.theEditor()->document(), &QTextDocument::contentsChange, w.theEditor(),
                     [&](int position, int removed, int added) {
                         if (removed != added)
                             changes.push_back({position, removed, added});
                     });
    // A pull while the mode is open.
    typeInFullScreen(QStringLiteral(", then more"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w.theEditor()->string() == QStringLiteral("First words, then more"); },
        30000));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].position, 11);
    EXPECT_EQ(changes[0].removed, 0);
    EXPECT_EQ(changes[0].added, 11);
    EXPECT_EQ(w.theEditor()->selectedRange(), (EditRange{22, 0}));
    // The text handed back when the mode closes.
    typeInFullScreen(QStringLiteral("!"));
    toggle();
    ASSERT_EQ(mode.state(), FullScreenMode::State::Closed);
    EXPECT_EQ(w.theEditor()->string(), QStringLiteral("First words, then more!"));
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].position, 22);
    EXPECT_EQ(changes[1].removed, 0);
    EXPECT_EQ(changes[1].added, 1);
    EXPECT_EQ(w.theEditor()->selectedRange(), (EditRange{23, 0}));
    // Each came in as a step of its own that Undo takes back.
    w.theEditor()->undo();
    EXPECT_EQ(w.theEditor()->string(), QStringLiteral("First words, then more"));
}

// Opened while the note's file is still read, the mode waits for the whole text: it
// never takes over the empty editor that waits for it, and what was typed meanwhile
// is part of the text.
TEST_F(FullScreenHandOverTest, OpenedWhileTheNoteIsReadTheModeTakesItsWholeText)
{
    // The read held at the gate keeps a pool thread; on a machine with two cores the
    // pool would have none left for the work the test waits for.
    QThreadPool::globalInstance()->setMaxThreadCount(
        std::max(QThreadPool::globalInstance()->maxThreadCount(), 8));
    MainWindow &w = open();
    w.session().setBackgroundReadSize(1);
    {
        WriteGate gate(NoteSession::setBeforeBackgroundReadForTesting);
        selectNote("Idea.txt");
        ASSERT_TRUE(gate.arrived());
        typeText(QStringLiteral("My "));
        gate.open();
        // Read, but its outcome not yet taken over by the window's thread.
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
        ASSERT_TRUE(w.session().isReading());
        FullScreenMode &mode = toggle();
        ASSERT_TRUE(mode.fullscreenIsActive());
        EXPECT_FALSE(w.session().isReading());
        EXPECT_EQ(mode.editor()->string(), QStringLiteral("My First words"));
    }
    typeInFullScreen(QStringLiteral("!"));
    toggle();
    EXPECT_EQ(w.theEditor()->string(), QStringLiteral("My First words!"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return idea() == "My First words!"; }, 30000));
    EXPECT_EQ(readFile(journal("Other.txt")), "Another note");
}
