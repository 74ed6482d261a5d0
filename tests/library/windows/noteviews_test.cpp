// One note shown in several places at once (the main editor, the note's own window,
// the full-screen mode): typed into in turn, changed by another program meanwhile,
// and the process killed right after typing. The file ends up with every edit, and
// no question ever takes a key the user meant for the note.

#include "editor/editordefaults.h"
#include "editor/editorview.h"
#include "editor/fullscreeneditor.h"
#include "editor/fullscreenmode.h"
#include "editor/fullscreenwindow.h"
#include "editor/lineendings.h"
#include "editor/noteeditor.h"
#include "editor/responderchain.h"
#include "library/notebooks/notebookswitcher.h"
#include "library/notes/noteactions.h"
#include "library/notes/notefilecommands.h"
#include "library/notes/notelistcontroller.h"
#include "library/notes/notesession.h"
#include "library/notes/opennotes.h"
#include "library/notes/shownnote.h"
#include "library/quicknotes/quicknotescontroller.h"
#include "library/windows/fullscreenhandover.h"
#include "library/windows/mainwindow.h"
#include "library/windows/notewindow.h"
#include "library/windows/notewindows.h"
#include "markup/conversiondriver.h"
#include "platform/delayedperform.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"
#include "platform/window/windoweffects.h"
#include "shared/window/questionbar.h"
#include "support/library/mainwindowfixture.h"
#include "support/library/writegate.h"
#include "support/questionbarprobe.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <memory>
#include <thread>

namespace {

using TestSupport::activate;
using TestSupport::readFile;
using TestSupport::writeFile;

constexpr char killFolderVariable[] = "LOREWICK_NOTE_VIEWS_KILL_FOLDER";
constexpr char killModeVariable[] = "LOREWICK_NOTE_VIEWS_KILL_MODE";
const QString typedBeforeKill = QStringLiteral(" typed in its own window");
// How long past its save delay the parent waits for the child's save before it kills
// the child anyway; the child stays in front for twice that, so that only the parent
// ends it. Generous: on loaded cores the child's save may take seconds.
constexpr int killPatienceMs = 20000;

QString localized(const char *key)
{
    return StringsTable::text(QStringLiteral("Localizable"), QLatin1String(key));
}

// As a sync client writes: the whole file under a temporary name, renamed over it.
void rewriteElsewhere(const QString &path, const QByteArray &bytes)
{
    const QString temporary = path + ".sync-tmp";
    writeFile(temporary, bytes);
    QFile::remove(path);
    ASSERT_TRUE(QFile::rename(temporary, path));
}

// The settings of a notebook "Journal" in `root` (in this process).
void configureNotebook(const QString &root)
{
    UserDefaults::resetStandardForTesting();
    EditorDefaults::registerStandardEditorDefaults();
    WindowEffects::setCompositedForTesting(false);
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setBool(true, QLatin1String(ConversionDriver::useBuiltinKey));
    QDir().mkpath(root + "/Journal");
    defaults.setObject(QVariantList{QVariantMap{{"DiaryName", "Journal"},
                                                {"DiaryDocumentPath", root + "/Journal"}}},
                       "DiarySaveDestinations");
}

void writeNotes(const QString &root)
{
    writeFile(root + "/Journal/Idea.txt", "First words");
    writeFile(root + "/Journal/Other.txt", "Another note");
}

class NoteViewsTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowFixture::SetUp());
        configureNotebook(dir.path());
        writeNotes(dir.path());
    }

    void TearDown() override
    {
        MainWindowFixture::TearDown();
        WindowEffects::setCompositedForTesting(std::nullopt);
    }

    NoteWindow *openSeparateWindow()
    {
        window->noteWindows().openCurrentNoteInSeparateWindow();
        NoteWindow *separate = window->noteWindows().windowFor(idea());
        EXPECT_NE(separate, nullptr);
        if (separate)
            separate->setAttribute(Qt::WA_DeleteOnClose, false);
        return separate;
    }

    // The window is a view of the main window's note, following its editor (once
    // its own document holds the whole note).
    bool follows(NoteWindow *separate) const
    {
        return QTest::qWaitFor(
            [&] {
                return separate->standing() == NoteView::Standing::Following &&
                       separate->session() == window->session().owner();
            },
            TestSupport::patienceMs);
    }
    // The window shows a note the main window does not show, and writes it.
    bool leadsAlone(NoteWindow *separate) const
    {
        return QTest::qWaitFor(
            [&] {
                return separate->standing() == NoteView::Standing::Leading &&
                       separate->session() != window->session().owner();
            },
            TestSupport::patienceMs);
    }

    QString idea() const { return dir.filePath("Journal/Idea.txt"); }
    QByteArray ideaBytes() const { return readFile(idea()); }
    bool questionShown() const
    {
        if (window->questionBar()->isAsking())
            return true;
        for (NoteWindow *separate : window->noteWindows().windows()) {
            if (separate->questionBar()->isAsking())
                return true;
        }
        QuestionBar *full = window->fullScreen().questionBar();
        return full && full->isAsking();
    }
};

enum class View { Main, Separate, FullScreen };

} // namespace

// Typed into each view in turn, without a pause, in two orders of activation: every
// view shows every edit, the file ends up holding all of them, and the program's
// own windows never ask about each other's changes.
TEST_F(NoteViewsTest, EveryViewTypesIntoOneTextInEitherOrder)
{
    const QList<QList<View>> orders = {
        {View::Main, View::Separate, View::Main, View::FullScreen, View::Separate, View::FullScreen,
         View::Main, View::Separate},
        {View::Separate, View::Main, View::Separate, View::FullScreen, View::Separate, View::Main,
         View::FullScreen, View::Main},
    };
    for (int o = 0; o < orders.size(); ++o) {
        SCOPED_TRACE(o);
        writeFile(idea(), "First words");
        MainWindow &w = open();
        selectNote("Idea.txt");
        NoteWindow *separate = openSeparateWindow();
        ASSERT_NE(separate, nullptr);
        ASSERT_TRUE(follows(separate));
        QString expected = QStringLiteral("First words");
        int step = 0;
        for (const View view : orders.at(o)) {
            const QString typed = QStringLiteral(" %1%2")
                                      .arg(view == View::Main       ? "main"
                                           : view == View::Separate ? "separate"
                                                                    : "full")
                                      .arg(++step);
            FullScreenMode *mode = w.fullScreen().mode();
            const bool fullScreenOpen = mode && mode->isOpen();
            switch (view) {
            case View::Main:
                activate(&w);
                typeText(typed);
                break;
            case View::Separate:
                activate(separate);
                separate->textView()->moveCursor(QTextCursor::End);
                QTest::keyClicks(separate->textView(), typed);
                break;
            case View::FullScreen:
                if (!fullScreenOpen) {
                    activate(&w);
                    w.theEditor()->setFocus();
                    ASSERT_TRUE(ResponderChain::sendAction("toggleFullScreenWritingMode", nullptr));
                    mode = w.fullScreen().mode();
                }
                ASSERT_TRUE(mode && mode->isOpen());
                activate(mode->window());
                mode->editor()->moveCursor(QTextCursor::End);
                QTest::keyClicks(mode->editor(), typed);
                break;
            }
            expected += typed;
        }
        activate(&w);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ideaBytes() == expected.toUtf8(); }, 10000))
            << ideaBytes().toStdString() << " instead of " << expected.toStdString();
        EXPECT_EQ(w.theEditor()->string(), expected);
        EXPECT_EQ(separate->textView()->toPlainText(), expected);
        EXPECT_TRUE(alerts.requests().isEmpty())
            << alerts.requests().first().messageText.toStdString();
        EXPECT_FALSE(questionShown());
        separate->close();
        window.reset();
    }
}

// Closed right after a key, before the main window wrote it: as it goes the window
// hears that it lost the keyboard, and that must not make it write the text as its
// own. The main window writes it, and nobody asks about a change the program made.
TEST_F(NoteViewsTest, AWindowClosedRightAfterAKeyLeavesTheWritingToTheMainWindow)
{
    MainWindow &w = open();
    selectNote("Idea.txt");
    NoteWindow *separate = openSeparateWindow();
    ASSERT_NE(separate, nullptr);
    ASSERT_TRUE(follows(separate));
    activate(separate);
    separate->textView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(separate->textView(), " sep");
    ASSERT_TRUE(separate->close());
    QEvent deactivated(QEvent::ActivationChange);
    QCoreApplication::sendEvent(separate, &deactivated);
    activate(&w);
    w.theEditor()->moveCursor(QTextCursor::End);
    typeText(" main");
    const QByteArray expected = "First words sep main";
    EXPECT_TRUE(QTest::qWaitFor([&] { return ideaBytes() == expected || questionShown(); }, 30000));
    EXPECT_EQ(ideaBytes(), expected);
    EXPECT_FALSE(questionShown());
    EXPECT_TRUE(alerts.requests().isEmpty());
}

// The main window stops showing the note (another notebook is chosen) while the
// note's own window is a view of its text: that window keeps the text and goes on
// as the file's owner, writing what is typed there. A long note is let go in
// slices, a short one cleared: both are tried.
TEST_F(NoteViewsTest, AWindowOnTheNoteGoesOnByItselfWhenTheMainWindowShowsNoNote)
{
    QString longText = QStringLiteral("Long start\n");
    while (longText.size() < 200 * 1000)
        longText += QStringLiteral("a line of a long note, long enough to be let go in slices\n");
    for (const QString &text : {QStringLiteral("First words"), longText}) {
        SCOPED_TRACE(text.size());
        writeFile(idea(), text.toUtf8());
        QDir().mkpath(dir.filePath("Other"));
        UserDefaults::standard().setObject(
            QVariantList{
                QVariantMap{{"DiaryName", "Journal"},
                            {"DiaryDocumentPath", dir.filePath("Journal")}},
                QVariantMap{{"DiaryName", "Other"}, {"DiaryDocumentPath", dir.filePath("Other")}}},
            "DiarySaveDestinations");
        MainWindow &w = open();
        w.theEditor()->longText().setBackgroundOpeningLengthForTesting(1000);
        selectNote("Idea.txt");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.theEditor()->isOpening(); }, 10000));
        NoteWindow *separate = openSeparateWindow();
        ASSERT_NE(separate, nullptr);
        ASSERT_TRUE(follows(separate));
        w.notebookPopup()->setCurrentIndex(1);
        w.notebookSwitcher().selectFromPopup(w.notebookPopup());
        ASSERT_FALSE(w.session().hasNote());
        EXPECT_TRUE(leadsAlone(separate));
        // Whatever the main editor does with the text it left is done.
        ASSERT_TRUE(TestSupport::finishBackgroundWork());
        EXPECT_EQ(separate->textView()->toPlainText(), text);
        activate(separate);
        separate->textView()->moveCursor(QTextCursor::End);
        QTest::keyClicks(separate->textView(), "sep");
        EXPECT_TRUE(separate->saveChanges(true));
        EXPECT_EQ(ideaBytes(), (text + "sep").toUtf8());
        separate->close();
        window.reset();
    }
}

// Another program rewrites the open note while nothing is unsaved: every view
// shows the new text at once, nothing is asked, the caret stays, and Undo brings
// the old text back.
TEST_F(NoteViewsTest, AnOutsideChangeWithoutAnEditIsShownAtOnce)
{
    MainWindow &w = open();
    selectNote("Idea.txt");
    NoteWindow *separate = openSeparateWindow();
    ASSERT_NE(separate, nullptr);
    activate(&w);
    w.theEditor()->setSelectedRange({5, 0});
    const QString changed = QStringLiteral("First words, and a line from the sync client");
    rewriteElsewhere(idea(), changed.toUtf8());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.theEditor()->string() == changed; },
                                TestSupport::patienceMs));
    EXPECT_EQ(separate->textView()->toPlainText(), changed);
    EXPECT_EQ(w.theEditor()->selectedRange().location, 5);
    EXPECT_TRUE(alerts.requests().isEmpty());
    EXPECT_FALSE(questionShown());
    EXPECT_EQ(ideaBytes(), changed.toUtf8());

    w.theEditor()->undo();
    EXPECT_EQ(w.theEditor()->string(), QStringLiteral("First words"));
    EXPECT_EQ(separate->textView()->toPlainText(), QStringLiteral("First words"));
    separate->close();
}

// With an unsaved edit the user is asked, in a bar: Keep Both is the suggested
// answer, no button takes the focus or a key, and the keys typed on (letters,
// Space, Return) go into the note while nothing is written over either side.
TEST_F(NoteViewsTest, AnOutsideChangeOverAnEditIsAskedInABarThatTakesNoKey)
{
    MainWindow &w = open();
    selectNote("Idea.txt");
    typeText(" mine");
    rewriteElsewhere(idea(), "First words EXTERNAL");

    QuestionBar *bar = w.questionBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isAsking(); }, TestSupport::patienceMs));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->question().title, localized("ENTRY_CHANGED_ON_DISK_TITLE"));
    ASSERT_NE(suggestedButtonOf(bar), nullptr);
    EXPECT_EQ(suggestedButtonOf(bar)->text(), localized("ENTRY_CHANGED_ON_DISK_KEEP_BOTH"));
    ASSERT_EQ(bar->buttons().size(), 3);
    for (QPushButton *button : bar->buttons()) {
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
        EXPECT_FALSE(button->autoDefault());
    }

    // The user types on as if nothing came up: every key reaches the note. From here
    // the pauses before a save run on the test's clock.
    DelayedPerform::ManualClock clock;
    for (const int key : {int(Qt::Key_Space), int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_EQ(focus, w.theEditor());
        QTest::keyClick(focus, Qt::Key(key));
    }
    QTest::keyClicks(QApplication::focusWidget(), "on");
    EXPECT_EQ(w.theEditor()->string(), QStringLiteral("First words mine \n\non"));
    EXPECT_TRUE(bar->isAsking());
    EXPECT_TRUE(alerts.requests().isEmpty());
    // Nothing is written while the question waits: not after the pause of the keys
    // typed now, nor by a save still due from the keys before the question.
    clock.advance(NoteSession::saveDelayMs * 2);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !w.session().savePending(); }, TestSupport::patienceMs));
    EXPECT_EQ(ideaBytes(), "First words EXTERNAL");

    QTest::mouseClick(suggestedButtonOf(bar), Qt::LeftButton);
    EXPECT_FALSE(bar->isAsking());
    EXPECT_EQ(ideaBytes(), "First words mine \n\non");
    const QString copy =
        dir.filePath("Journal/" + localized("ENTRY_CONFLICT_COPY_NAME").arg("Idea") + ".txt");
    EXPECT_EQ(readFile(copy), "First words EXTERNAL");
    EXPECT_TRUE(alerts.requests().isEmpty());
}

// In full screen the question shows over the full-screen text, the typing goes on
// into it, and the answer keeps what was typed there.
TEST_F(NoteViewsTest, AnOutsideChangeInFullScreenIsAskedThereAndKeepsTheTyping)
{
    MainWindow &w = open();
    selectNote("Idea.txt");
    w.theEditor()->setFocus();
    ASSERT_TRUE(ResponderChain::sendAction("toggleFullScreenWritingMode", nullptr));
    FullScreenMode *mode = w.fullScreen().mode();
    ASSERT_TRUE(mode && mode->isOpen());
    activate(mode->window());
    mode->editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(mode->editor(), " in full screen");
    rewriteElsewhere(idea(), "First words EXTERNAL");

    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w.fullScreen().questionBar() && w.fullScreen().questionBar()->isAsking(); },
        TestSupport::patienceMs));
    QuestionBar *bar = w.fullScreen().questionBar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->window(), mode->window());
    QTest::keyClicks(mode->editor(), " and on");
    EXPECT_EQ(mode->editor()->string(), QStringLiteral("First words in full screen and on"));
    EXPECT_EQ(ideaBytes(), "First words EXTERNAL");

    QTest::mouseClick(bar->buttons().at(0), Qt::LeftButton); // keep my edits
    EXPECT_FALSE(w.questionBar()->isAsking());
    EXPECT_EQ(ideaBytes(), "First words in full screen and on");
    // The next keys go on into the full-screen text.
    EXPECT_EQ(QApplication::focusWidget(), mode->editor());

    // Rewritten again while nothing is unsaved: the full-screen text follows at once,
    // and what is typed then goes into the new text and reaches the file.
    rewriteElsewhere(idea(), "Rewritten while full screen was open");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return mode->editor()->string() ==
                   QStringLiteral("Rewritten while full screen was open");
        },
        TestSupport::patienceMs));
    mode->editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(mode->editor(), ", then typed into");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return ideaBytes() == "Rewritten while full screen was open, then typed into"; },
        10000));
    EXPECT_FALSE(questionShown());
    EXPECT_TRUE(alerts.requests().isEmpty());
}

// A window on a note the main window does not show leads it alone; when the main
// window then shows that note, it attaches to the same owner and shows what the
// window typed (written or not: nothing is read again), and the two are views of
// one text; when the main window moves on, the window goes on writing the note.
TEST_F(NoteViewsTest, AWindowOnAnotherNoteJoinsTheMainWindowWhenItShowsTheNote)
{
    MainWindow &w = open();
    selectNote("Other.txt");
    NoteWindow *separate = w.noteWindows().openAfterSaving(idea());
    ASSERT_NE(separate, nullptr);
    separate->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_TRUE(leadsAlone(separate));
    activate(separate);
    separate->textView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(separate->textView(), " from the window");

    activate(&w);
    selectNote("Idea.txt");
    EXPECT_EQ(w.theEditor()->string(), QStringLiteral("First words from the window"));
    EXPECT_TRUE(follows(separate));
    EXPECT_EQ(w.session().owner(), separate->session());
    typeText("!");
    EXPECT_EQ(separate->textView()->toPlainText(), QStringLiteral("First words from the window!"));

    selectNote("Other.txt");
    EXPECT_TRUE(leadsAlone(separate));
    EXPECT_EQ(ideaBytes(), "First words from the window!");
    EXPECT_FALSE(separate->isEdited());
    activate(separate);
    separate->textView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(separate->textView(), ".");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ideaBytes() == "First words from the window!."; },
                                TestSupport::patienceMs));
    EXPECT_EQ(w.theEditor()->string(), QStringLiteral("Another note"));
    EXPECT_TRUE(alerts.requests().isEmpty());
    EXPECT_FALSE(questionShown());
    separate->close();
}

// A sync client rewrites a long note shown in the main window and in its own window,
// with other line ends and one more line: both views show the new text, and what is
// typed in the note's own window then reaches the main window and the file. With
// line ends of more than one kind the main window puts the text into a new
// document, whose build is held while the user types in the note's own window:
// that window has the new text already and takes the keys, and the main window
// joins it with them once its document is built.
TEST_F(NoteViewsTest, AnOutsideRewriteWithOtherLineEndsKeepsTheNotesWindowAView)
{
    QString longText = QStringLiteral("Long start\n");
    while (longText.size() < 100 * 1000)
        longText += QStringLiteral("a line of a long note, long enough to be built elsewhere\n");
    const QString crlf = LineEndings::fromLineFeeds(longText, LineEndings::Style::CRLF);
    struct Case
    {
        const char *what;
        QString rewritten;
        bool newDocument;
    };
    const Case cases[] = {
        {"CR LF", crlf + "a line from the sync client\r\n", false},
        {"mixed", crlf + "a line from the sync client\n", true},
    };
    const QString typed = QStringLiteral(" typed in its own window");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(idea(), longText.toUtf8());
        MainWindow &w = open();
        w.theEditor()->longText().setBackgroundOpeningLengthForTesting(1000);
        selectNote("Idea.txt");
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !w.theEditor()->isOpening(); }, TestSupport::patienceMs));
        NoteWindow *separate = openSeparateWindow();
        ASSERT_NE(separate, nullptr);
        ASSERT_TRUE(follows(separate));
        QString lines = LineEndings::toLineFeeds(c.rewritten);
        {
            WriteGate build(LongTextEditing::setBeforeBuildForTesting);
            rewriteElsewhere(idea(), c.rewritten.toUtf8());
            if (c.newDocument) {
                ASSERT_TRUE(build.arrived());
                activate(separate);
                separate->textView()->moveCursor(QTextCursor::End);
                QTest::keyClicks(separate->textView(), "kept");
                lines += "kept";
                EXPECT_EQ(separate->textView()->toPlainText(), lines);
                build.open(10);
            }
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return !w.theEditor()->isOpening() && w.theEditor()->string() == lines; },
                TestSupport::patienceMs))
                << w.theEditor()->isOpening() << " " << w.theEditor()->string().size() << " "
                << lines.size() << " " << w.theEditor()->string().right(40).toStdString();
        }
        EXPECT_EQ(separate->textView()->toPlainText(), lines);
        activate(separate);
        separate->textView()->moveCursor(QTextCursor::End);
        QTest::keyClicks(separate->textView(), typed);
        EXPECT_EQ(w.theEditor()->string(), lines + typed);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return LineEndings::toLineFeeds(QString::fromUtf8(ideaBytes())) == lines + typed;
            },
            TestSupport::patienceMs));
        if (!c.newDocument)
            EXPECT_EQ(ideaBytes(), (c.rewritten + typed).toUtf8());
        EXPECT_TRUE(alerts.requests().isEmpty());
        EXPECT_FALSE(questionShown());
        separate->close();
        window.reset();
    }
}

// Select All and Delete of a long note in the main window shows another document
// there, and its Undo the former one again: the note's own window follows each, what
// is typed there reaches the note, and the file holds every step.
TEST_F(NoteViewsTest, ANotesWindowFollowsTheMainWindowsWholeTextEdits)
{
    QString longText = QStringLiteral("Long start\n");
    while (longText.size() < LongTextEditing::wholeTextEditLength + 1000)
        longText += QStringLiteral("a line of a long note, long enough to be edited whole\n");
    writeFile(idea(), longText.toUtf8());
    MainWindow &w = open();
    selectNote("Idea.txt");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !w.theEditor()->isOpening(); }, TestSupport::patienceMs));
    ASSERT_EQ(w.theEditor()->string(), longText);
    NoteWindow *separate = openSeparateWindow();
    ASSERT_NE(separate, nullptr);
    ASSERT_TRUE(follows(separate));
    QTextDocument *shown = w.theEditor()->document();

    activate(&w);
    w.theEditor()->setFocus();
    w.theEditor()->selectAll();
    QTest::keyClick(w.theEditor(), Qt::Key_Delete);
    ASSERT_NE(w.theEditor()->document(), shown) << "the edit was made in place";
    EXPECT_EQ(separate->textView()->toPlainText(), QString());
    activate(separate);
    QTest::keyClicks(separate->textView(), "fresh");
    EXPECT_EQ(w.theEditor()->string(), QStringLiteral("fresh"));
    ASSERT_TRUE(w.session().flush());
    EXPECT_EQ(ideaBytes(), QByteArray("fresh"));

    // Undone from the note's own window: its typing, then the deletion.
    const QKeySequence undo(QKeySequence::Undo);
    QTest::keySequence(separate->textView(), undo);
    EXPECT_EQ(w.theEditor()->string(), QString());
    QTest::keySequence(separate->textView(), undo);
    EXPECT_EQ(w.theEditor()->document(), shown);
    EXPECT_EQ(w.theEditor()->string(), longText);
    EXPECT_EQ(separate->textView()->toPlainText(), longText);
    separate->textView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(separate->textView(), "end");
    EXPECT_EQ(w.theEditor()->string(), longText + "end");
    activate(&w);
    ASSERT_TRUE(w.session().flush());
    EXPECT_EQ(ideaBytes(), (longText + "end").toUtf8());
    EXPECT_TRUE(alerts.requests().isEmpty());
    EXPECT_FALSE(questionShown());
    separate->close();
}

// What is typed in full screen is written a second after the last key, as in the
// main editor: the hand-over of the text to the main window half a second after
// the keys carries edits announced already and puts the save off no further.
TEST_F(NoteViewsTest, TypingInFullScreenIsWrittenASecondAfterTheLastKey)
{
    MainWindow &w = open();
    selectNote("Idea.txt");
    w.theEditor()->setFocus();
    ASSERT_TRUE(ResponderChain::sendAction("toggleFullScreenWritingMode", nullptr));
    FullScreenMode *mode = w.fullScreen().mode();
    ASSERT_TRUE(mode && mode->isOpen());
    activate(mode->window());
    DelayedPerform::ManualClock clock;
    mode->editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(mode->editor(), " in full screen");
    // The hand-over comes first, on its own timer.
    const QString typed = QStringLiteral("First words in full screen");
    EXPECT_TRUE(QTest::qWaitFor([&] {
        if (w.theEditor()->string() == typed || clock.elapsed() >= NoteSession::saveDelayMs - 10)
            return true;
        clock.advance(10);
        return false;
    }));
    ASSERT_EQ(w.theEditor()->string(), typed);
    EXPECT_EQ(ideaBytes(), "First words");
    clock.advance(NoteSession::saveDelayMs - int(clock.elapsed()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ideaBytes() == "First words in full screen"; },
                                TestSupport::patienceMs));
    EXPECT_TRUE(alerts.requests().isEmpty());
}

// The note is renamed in the main window while its own window shows it: that window
// shows it under the new name, and what is typed there goes into the renamed file;
// the old name is never written again.
TEST_F(NoteViewsTest, ARenamedNotesWindowWritesUnderTheNewName)
{
    MainWindow &w = open();
    selectNote("Idea.txt");
    NoteWindow *separate = openSeparateWindow();
    ASSERT_NE(separate, nullptr);
    activate(separate);
    separate->textView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(separate->textView(), " before");
    activate(&w);
    ASSERT_TRUE(w.noteActions().fileCommands().renameNoteTo("Idea.txt", "Renamed"));
    const QString renamed = dir.filePath("Journal/Renamed.txt");
    EXPECT_EQ(readFile(renamed), "First words before");
    EXPECT_EQ(separate->path(), renamed);
    EXPECT_TRUE(separate->windowTitle().contains("Renamed.txt"));
    activate(separate);
    separate->textView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(separate->textView(), " after");
    EXPECT_TRUE(separate->saveChanges(true));
    activate(&w);
    EXPECT_TRUE(w.session().flush());
    EXPECT_EQ(readFile(renamed), "First words before after");
    EXPECT_FALSE(QFileInfo::exists(idea()));
    // Another note shown in the main window: the window owns the renamed file.
    selectNote("Other.txt");
    activate(separate);
    separate->textView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(separate->textView(), "!");
    EXPECT_TRUE(separate->saveChanges(true));
    EXPECT_EQ(readFile(renamed), "First words before after!");
    EXPECT_FALSE(QFileInfo::exists(idea()));
    EXPECT_TRUE(alerts.requests().isEmpty());
    separate->close();
}

// The note is deleted elsewhere while both windows show it with an edit, and the user
// lets it go: its own window goes too, and nothing brings the file back.
TEST_F(NoteViewsTest, ANoteLetGoIsNotRecreatedByItsWindow)
{
    MainWindow &w = open();
    selectNote("Idea.txt");
    QPointer<NoteWindow> separate = openSeparateWindow();
    ASSERT_NE(separate, nullptr);
    activate(separate);
    separate->textView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(separate->textView(), " dropped");
    ASSERT_TRUE(QFile::remove(idea()));
    QuestionBar *bar = w.questionBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isAsking(); }, TestSupport::patienceMs));
    EXPECT_EQ(bar->question().title, localized("ENTRY_DELETED_ELSEWHERE_TITLE"));
    QTest::mouseClick(bar->buttons().at(0), Qt::LeftButton); // let it go
    EXPECT_FALSE(w.session().hasNote());
    // The list shows the notebook without the note (queued after the answer).
    QCoreApplication::processEvents();
    ASSERT_FALSE(separate.isNull());
    EXPECT_FALSE(separate->isVisible());
    QTest::keyClicks(separate->textView(), " more");
    separate->saveChanges(true);
    ASSERT_TRUE(TestSupport::finishBackgroundWork());
    EXPECT_FALSE(QFileInfo::exists(idea()));
    EXPECT_TRUE(alerts.requests().isEmpty());
}

// The views of a note share one history of its edits: typed in the main window, in
// the note's own window, then in the main window again, the edits are taken back
// last first by Undo in either view, and both views always show one text.
TEST_F(NoteViewsTest, TheViewsOfANoteShareOneUndoHistory)
{
    MainWindow &w = open();
    selectNote("Idea.txt");
    NoteWindow *separate = openSeparateWindow();
    ASSERT_NE(separate, nullptr);
    ASSERT_TRUE(follows(separate));
    const auto typeInto = [&](QWidget *view, QPlainTextEdit *text, const char *typed) {
        activate(view);
        text->setFocus();
        text->moveCursor(QTextCursor::End);
        QTest::keyClicks(text, typed);
    };
    const auto key = [&](QWidget *view, QPlainTextEdit *text, QKeySequence::StandardKey which) {
        activate(view);
        text->setFocus();
        const QKeySequence sequence(which);
        QTest::keySequence(text, sequence);
    };
    typeInto(&w, w.theEditor(), " M1");
    typeInto(separate, separate->textView(), " S1");
    typeInto(&w, w.theEditor(), " M2");
    const QString all = QStringLiteral("First words M1 S1 M2");
    ASSERT_EQ(separate->textView()->toPlainText(), all);

    // The last edit first: the main window's " M2".
    key(separate, separate->textView(), QKeySequence::Undo);
    EXPECT_EQ(w.theEditor()->string(), QStringLiteral("First words M1 S1"));
    EXPECT_EQ(separate->textView()->toPlainText(), w.theEditor()->string());
    // Then what was typed in the note's own window (a step for each of its keys, as
    // the main window records edits made elsewhere), and nothing of " M1" before it.
    for (int step = 0; step < 5 && w.theEditor()->string() != QStringLiteral("First words M1");
         ++step) {
        key(separate, separate->textView(), QKeySequence::Undo);
        EXPECT_TRUE(w.theEditor()->string().startsWith(QStringLiteral("First words M1")));
        EXPECT_EQ(separate->textView()->toPlainText(), w.theEditor()->string());
    }
    EXPECT_EQ(w.theEditor()->string(), QStringLiteral("First words M1"));
    // Redone from either view, up to the whole text again.
    activate(&w);
    w.theEditor()->redo();
    EXPECT_NE(w.theEditor()->string(), QStringLiteral("First words M1"));
    for (int step = 0; step < 5 && w.theEditor()->string() != all; ++step) {
        key(separate, separate->textView(), QKeySequence::Redo);
        EXPECT_EQ(separate->textView()->toPlainText(), w.theEditor()->string());
    }
    EXPECT_EQ(w.theEditor()->string(), all);
    EXPECT_EQ(separate->textView()->toPlainText(), all);
    activate(&w);
    EXPECT_TRUE(w.session().flush());
    EXPECT_EQ(ideaBytes(), all.toUtf8());
    separate->close();
}

// A run of keys typed in the note's own window is one step of the shared history,
// as a run typed in the main editor is; a correction of what was just typed joins
// it, and typing elsewhere in the text starts another.
TEST_F(NoteViewsTest, ARunOfKeysInTheNotesOwnWindowIsOneUndoStep)
{
    MainWindow &w = open();
    selectNote("Idea.txt");
    NoteWindow *separate = openSeparateWindow();
    ASSERT_NE(separate, nullptr);
    ASSERT_TRUE(follows(separate));
    activate(separate);
    QPlainTextEdit *text = separate->textView();
    text->setFocus();
    text->moveCursor(QTextCursor::End);
    QTest::keyClicks(text, " more wordz");
    QTest::keyClick(text, Qt::Key_Backspace);
    QTest::keyClicks(text, "s");
    text->moveCursor(QTextCursor::Start);
    QTest::keyClicks(text, "New ");
    ASSERT_EQ(w.theEditor()->string(), QStringLiteral("New First words more words"));
    const auto key = [&](QKeySequence::StandardKey which) {
        QTest::keySequence(text, QKeySequence(which));
    };
    key(QKeySequence::Undo);
    EXPECT_EQ(w.theEditor()->string(), QStringLiteral("First words more words"));
    key(QKeySequence::Undo);
    EXPECT_EQ(w.theEditor()->string(), QStringLiteral("First words"));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("First words"));
    key(QKeySequence::Redo);
    EXPECT_EQ(w.theEditor()->string(), QStringLiteral("First words more words"));
    EXPECT_EQ(text->toPlainText(), w.theEditor()->string());
    EXPECT_TRUE(w.session().flush());
    EXPECT_EQ(ideaBytes(), QByteArray("First words more words"));
    separate->close();
}

// An export about to read the notes has every view write first: the main window's
// note and a note open in a window of its own, each with a key typed a moment ago,
// whose background write on a long note is held until the export waits for it.
TEST_F(NoteViewsTest, AnExportGetsWhatEveryWindowHolds)
{
    NoteWindow::setBackgroundSizeForTesting(1);
    const auto restore = qScopeGuard(
        [] { NoteWindow::setBackgroundSizeForTesting(NoteWindow::defaultBackgroundSize); });
    MainWindow &w = open();
    selectNote("Other.txt");
    NoteWindow *separate = w.noteWindows().openAfterSaving(idea());
    ASSERT_NE(separate, nullptr);
    separate->setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !separate->isLoading(); }, TestSupport::patienceMs));
    ASSERT_TRUE(leadsAlone(separate));
    // Typed into without taking the keys from the main window (which would write it).
    activate(&w);
    separate->textView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(separate->textView(), " from its window");
    typeText(" from the main window");
    {
        WriteGate gate(NoteSession::setBeforeBackgroundWriteForTesting);
        const std::jthread opener = gate.openSoon(10);
        w.writeNotesBeforeExport();
        EXPECT_EQ(ideaBytes(), "First words from its window");
        EXPECT_EQ(readFile(dir.filePath("Journal/Other.txt")), "Another note from the main window");
    }
    EXPECT_TRUE(alerts.requests().isEmpty());
    separate->close();
}

// A long note the main window shows opens in a window of its own as a view of the
// same owner: its file is not read and decoded again (the window puts the text it is
// given into its document in the background, the main window's text meanwhile
// typed into), and then follows the main window's text.
TEST_F(NoteViewsTest, TheNoteShownOpensInItsOwnWindowWithoutReadingItAgain)
{
    NoteWindow::setBackgroundSizeForTesting(1);
    std::atomic<int> reads{0};
    NoteSession::setBeforeBackgroundReadForTesting([&] { ++reads; });
    const auto restore = qScopeGuard([] {
        NoteSession::setBeforeBackgroundReadForTesting({});
        NoteWindow::setBackgroundSizeForTesting(NoteWindow::defaultBackgroundSize);
    });
    MainWindow &w = open();
    w.session().setBackgroundReadSize(1);
    selectNote("Idea.txt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.theEditor()->string() == "First words"; },
                                TestSupport::patienceMs));
    EXPECT_EQ(reads.load(), 1);
    NoteWindow *separate = nullptr;
    {
        WriteGate build(NoteWindow::setBeforeBackgroundLoadForTesting);
        separate = openSeparateWindow();
        ASSERT_NE(separate, nullptr);
        ASSERT_TRUE(build.arrived());
        activate(&w);
        w.theEditor()->moveCursor(QTextCursor::End);
        typeText(" and more");
    }
    EXPECT_TRUE(follows(separate));
    EXPECT_EQ(separate->textView()->toPlainText(), QStringLiteral("First words and more"));
    EXPECT_EQ(reads.load(), 1);
    activate(separate);
    separate->textView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(separate->textView(), "!");
    EXPECT_EQ(w.theEditor()->string(), QStringLiteral("First words and more!"));
    separate->close();
}

// A web note arrives while the user types in full screen, and while the user types
// in the note's own window: it is asked about there, in a bar that takes no key, and
// no other window comes forward. The answer there settles the main window's bar too.
TEST_F(NoteViewsTest, AWebNoteIsAskedInTheViewThatHasTheKeys)
{
    const QString sep = "TabrelImportSeperator";
    const QString address = "lorewick://webnote?" + sep + "Title" + sep +
                            "https%3A%2F%2Fexample.org%2Fpage" + sep + "Word";
    MainWindow &w = open();
    selectNote("Idea.txt");
    for (const View view : {View::FullScreen, View::Separate}) {
        SCOPED_TRACE(view == View::FullScreen ? "full screen" : "its own window");
        QWidget *window = nullptr;
        QPlainTextEdit *text = nullptr;
        NoteWindow *separate = nullptr;
        if (view == View::FullScreen) {
            activate(&w);
            w.theEditor()->setFocus();
            ASSERT_TRUE(ResponderChain::sendAction("toggleFullScreenWritingMode", nullptr));
            FullScreenMode *mode = w.fullScreen().mode();
            ASSERT_TRUE(mode && mode->isOpen());
            window = mode->window();
            text = mode->editor();
        } else {
            separate = openSeparateWindow();
            ASSERT_NE(separate, nullptr);
            window = separate;
            text = separate->textView();
        }
        activate(window);
        text->setFocus();
        w.quickNotes().handleWebNoteURL(address);
        EXPECT_EQ(QApplication::activeWindow(), window);
        EXPECT_EQ(QApplication::focusWidget(), text);
        QuestionBar *bar = w.webNoteViewBar();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->window(), window);
        EXPECT_TRUE(bar->isAsking());
        EXPECT_EQ(bar->question().title, w.quickNotes().webNoteBar()->question().title);
        text->moveCursor(QTextCursor::End);
        QTest::keyClicks(QApplication::focusWidget(), "x");
        EXPECT_TRUE(text->toPlainText().endsWith("x"));
        QTest::mouseClick(bar->buttons().at(1), Qt::LeftButton); // discard
        EXPECT_FALSE(w.quickNotes().webNoteBar()->isAsking());
        EXPECT_TRUE(alerts.requests().isEmpty());
        if (view == View::FullScreen) {
            w.fullScreen().mode()->closeFullScreenOnDemand();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !w.fullScreen().mode()->isOpen(); },
                                        TestSupport::patienceMs));
        } else {
            separate->close();
        }
    }
}

// Run by the kill test as a child process, never on its own: types into the note's
// own window (on the note the main window shows, or on another one) and waits.
TEST(NoteViewsKill, ChildTypesIntoTheNoteWindow)
{
    const QString root = qEnvironmentVariable(killFolderVariable);
    if (root.isEmpty())
        GTEST_SKIP() << "started only by TypingInTheNoteWindowSurvivesAKill";
    const bool sameNote = qEnvironmentVariable(killModeVariable) == "same";
    configureNotebook(root);
    ScriptedAlertPresenter alerts;
    auto window = std::make_unique<MainWindow>();
    TestSupport::showMainWindow(*window);
    TestSupport::selectNote(*window, sameNote ? "Idea.txt" : "Other.txt");
    NoteWindow *separate = window->noteWindows().openAfterSaving(root + "/Journal/Idea.txt");
    ASSERT_NE(separate, nullptr);
    QTest::qWaitForWindowActive(separate);
    separate->textView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(separate->textView(), typedBeforeKill);
    writeFile(root + "/typed", "1");
    // The window stays in front, as for a user who pauses, until the parent kills
    // this process (once the file holds the text, or when it gave up waiting).
    // Living to the end of this wait means the parent is gone.
    QTest::qWait(NoteSession::saveDelayMs + 2 * killPatienceMs);
    ADD_FAILURE() << "never killed";
}

// The process is killed a moment after typing in the note's window, which stayed
// in front all along: the file holds what was typed (saved as the main window
// saves, a second after the typing), whole.
TEST(NoteViewsKill, TypingInTheNoteWindowSurvivesAKill)
{
    for (const char *mode : {"same", "other"}) {
        SCOPED_TRACE(mode);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString root = dir.path();
        QDir().mkpath(root + "/tmp");
        writeNotes(root);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(killFolderVariable, root);
        environment.insert(killModeVariable, mode);
        environment.insert("TMPDIR", root + "/tmp");
        child.setProcessEnvironment(environment);
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({"--gtest_filter=NoteViewsKill.ChildTypesIntoTheNoteWindow"});
        child.start();
        ASSERT_TRUE(child.waitForStarted());
        const QString typedMark = root + "/typed";
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return QFileInfo::exists(typedMark) || child.state() != QProcess::Running; },
            30000));
        ASSERT_TRUE(QFileInfo::exists(typedMark)) << child.readAllStandardOutput().toStdString();
        QElapsedTimer sinceTyping;
        sinceTyping.start();
        const QByteArray expected = ("First words" + typedBeforeKill).toUtf8();
        const bool saved =
            QTest::qWaitFor([&] { return readFile(root + "/Journal/Idea.txt") == expected; },
                            NoteSession::saveDelayMs + killPatienceMs);
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished());
        EXPECT_TRUE(saved) << "not written " << sinceTyping.elapsed() << " ms after the typing";
        EXPECT_EQ(readFile(root + "/Journal/Idea.txt"), expected);
    }
}

namespace {

// A note long enough for the main editor to build its document in the background
// (its opening length is made small) while the note's own window holds it at once.
QString middleSizedNote()
{
    QString text = QStringLiteral("Start of the note\n");
    while (text.size() < 5000)
        text += QStringLiteral("a line of the note that the main window builds elsewhere\n");
    return text;
}

} // namespace

// The note's own window is opened while the main window still reads the note, or
// still builds its document: the window shows nothing editable before the whole
// note is in, holds the keys typed into it, and types them into the whole note,
// which both windows and then the file hold.
TEST_F(NoteViewsTest, AWindowOpenedWhileTheMainWindowOpensTheNoteKeepsItsTyping)
{
    const QString text = middleSizedNote();
    for (const bool readHeld : {true, false}) {
        SCOPED_TRACE(readHeld ? "the read held" : "the build held");
        writeFile(idea(), text.toUtf8());
        MainWindow &w = open();
        w.theEditor()->longText().setBackgroundOpeningLengthForTesting(1000);
        w.session().setBackgroundReadSize(readHeld ? 1 : 1024 * 1024);
        NoteWindow *separate = nullptr;
        {
            WriteGate read(NoteSession::setBeforeBackgroundReadForTesting);
            WriteGate build(LongTextEditing::setBeforeBuildForTesting);
            selectNote("Idea.txt");
            ASSERT_TRUE(readHeld ? read.arrived() : build.arrived());
            ASSERT_TRUE(w.theEditor()->isOpening());
            separate = w.noteWindows().openAfterSaving(idea());
            ASSERT_NE(separate, nullptr);
            separate->setAttribute(Qt::WA_DeleteOnClose, false);
            EXPECT_EQ(separate->session(), w.session().owner());
            activate(separate);
            separate->textView()->setFocus();
            QTest::keyClicks(separate->textView(), "Typed first. ");
            if (readHeld) {
                // Nothing to type into before the note is read: the keys wait.
                EXPECT_TRUE(separate->textView()->isReadOnly());
                EXPECT_EQ(separate->textView()->toPlainText(), QString());
                EXPECT_TRUE(separate->holdsKeys());
                read.open();
            }
            build.open(10);
        }
        // Typed where the window's caret is (the note's stored caret).
        const auto typedIn = [&](const QString &shown) {
            QString rest = shown;
            return rest.count(QStringLiteral("Typed first. ")) == 1 &&
                   rest.remove(QStringLiteral("Typed first. ")) == text;
        };
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return !w.theEditor()->isOpening() && typedIn(w.theEditor()->string()) &&
                       separate->textView()->toPlainText() == w.theEditor()->string();
            },
            TestSupport::patienceMs))
            << w.theEditor()->string().left(40).toStdString() << " / "
            << separate->textView()->toPlainText().left(40).toStdString();
        const QString expected = w.theEditor()->string();
        EXPECT_TRUE(follows(separate));
        EXPECT_TRUE(w.session().flush());
        EXPECT_EQ(ideaBytes(), expected.toUtf8());
        EXPECT_FALSE(questionShown());
        EXPECT_TRUE(alerts.requests().isEmpty());
        separate->close();
        delete separate;
        window.reset();
    }
}

// A key typed in the note's own window a moment before the main window opens the
// same note (its save still pending), and more keys while the main window builds
// its document: the two windows attach to the note's one owner, nothing is asked,
// both show every key, and the file ends up with all of them.
TEST_F(NoteViewsTest, TypingInTheWindowWhileTheMainWindowOpensTheNoteMakesNoSecondOwner)
{
    const QString text = middleSizedNote();
    writeFile(idea(), text.toUtf8());
    MainWindow &w = open();
    w.theEditor()->longText().setBackgroundOpeningLengthForTesting(1000);
    selectNote("Other.txt");
    NoteWindow *separate = w.noteWindows().openAfterSaving(idea());
    ASSERT_NE(separate, nullptr);
    separate->setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(leadsAlone(separate));
    activate(separate);
    separate->textView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(separate->textView(), "one");
    EXPECT_TRUE(separate->savePending());
    {
        WriteGate build(LongTextEditing::setBeforeBuildForTesting);
        selectNote("Idea.txt");
        ASSERT_TRUE(build.arrived());
        EXPECT_EQ(w.session().owner(), separate->session());
        int owners = 0;
        for (const auto &owner : OpenNotes::shared().owners())
            owners += owner->notePath() == idea() ? 1 : 0;
        EXPECT_EQ(owners, 1);
        activate(separate);
        separate->textView()->moveCursor(QTextCursor::End);
        QTest::keyClicks(separate->textView(), " two");
        build.open(10);
    }
    const QString expected = text + "one two";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !w.theEditor()->isOpening() && w.theEditor()->string() == expected; },
        TestSupport::patienceMs));
    EXPECT_TRUE(follows(separate));
    activate(&w);
    w.theEditor()->moveCursor(QTextCursor::End);
    typeText(" three");
    EXPECT_EQ(separate->textView()->toPlainText(), expected + " three");
    EXPECT_TRUE(w.session().flush());
    EXPECT_EQ(ideaBytes(), (expected + " three").toUtf8());
    EXPECT_FALSE(questionShown());
    EXPECT_TRUE(alerts.requests().isEmpty());
    separate->close();
}

// The note shown in the main window and in its own window is moved to another
// notebook, or to the trash, from the main window; then the user types in the
// note's own window. A moved note has one file, in its new place, which the window
// writes; a trashed one is never written back: the window says where it went and
// takes no key.
TEST_F(NoteViewsTest, AMovedOrTrashedNoteIsFollowedByItsOwnWindow)
{
    for (const bool trash : {false, true}) {
        SCOPED_TRACE(trash ? "trash" : "move");
        QDir(dir.filePath("Journal")).removeRecursively();
        QDir(dir.filePath("Other")).removeRecursively();
        QDir().mkpath(dir.filePath("Journal"));
        QDir().mkpath(dir.filePath("Other"));
        writeNotes(dir.path());
        UserDefaults::standard().setObject(
            QVariantList{
                QVariantMap{{"DiaryName", "Journal"},
                            {"DiaryDocumentPath", dir.filePath("Journal")}},
                QVariantMap{{"DiaryName", "Other"}, {"DiaryDocumentPath", dir.filePath("Other")}}},
            "DiarySaveDestinations");
        MainWindow &w = open();
        selectNote("Idea.txt");
        NoteWindow *separate = openSeparateWindow();
        ASSERT_NE(separate, nullptr);
        ASSERT_TRUE(follows(separate));
        activate(separate);
        separate->textView()->moveCursor(QTextCursor::End);
        QTest::keyClicks(separate->textView(), " before");
        activate(&w);
        const QString moved = dir.filePath("Other/Idea.txt");
        if (trash) {
            w.noteActions().fileCommands().moveNoteToTrash();
        } else {
            QAction other;
            ResponderChain::setTag(&other, NoteFileCommands::notebookTagBase + 1);
            w.noteActions().fileCommands().moveNoteToNotebook(&other);
        }
        EXPECT_FALSE(QFileInfo::exists(idea()));
        activate(separate);
        separate->textView()->moveCursor(QTextCursor::End);
        QTest::keyClicks(separate->textView(), " after");
        separate->saveChanges(true);
        activate(&w);
        w.session().flush();
        // Every save due is over: none of them wrote the old place.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (const auto &owner : OpenNotes::shared().owners()) {
                    if (owner->savePending())
                        return false;
                }
                return true;
            },
            TestSupport::patienceMs));
        ASSERT_TRUE(TestSupport::finishBackgroundWork());
        EXPECT_FALSE(QFileInfo::exists(idea()));
        if (trash) {
            EXPECT_TRUE(separate->isGone());
            EXPECT_TRUE(separate->textView()->isReadOnly());
            EXPECT_EQ(separate->textView()->toPlainText(), QStringLiteral("First words before"));
            EXPECT_TRUE(separate->questionBar()->isAsking());
            EXPECT_TRUE(separate->questionBar()->question().message.contains("trash"));
            EXPECT_FALSE(QFileInfo::exists(moved));
            // Put back, the note is another owner's to show and write: the window that
            // shows what went to the trash writes nothing.
            activate(&w);
            w.noteActions().fileCommands().undo();
            ASSERT_TRUE(QFileInfo::exists(idea()));
            selectNote("Idea.txt");
            EXPECT_NE(w.session().owner(), separate->session());
            EXPECT_FALSE(w.theEditor()->isReadOnly());
            w.theEditor()->moveCursor(QTextCursor::End);
            typeText(" back");
            EXPECT_TRUE(w.session().flush());
            EXPECT_EQ(ideaBytes(), "First words before back");
        } else {
            EXPECT_EQ(readFile(moved), "First words before after");
            EXPECT_EQ(separate->path(), moved);
            EXPECT_TRUE(separate->windowTitle().contains("Idea.txt"));
        }
        if (!trash)
            EXPECT_FALSE(questionShown());
        EXPECT_TRUE(alerts.requests().isEmpty());
        separate->close();
        window.reset();
    }
}
