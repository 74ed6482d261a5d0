#include "editor/editorappearance.h"
#include "editor/editordefaults.h"
#include "editor/editorsettings.h"
#include "library/notefile/colorlabel.h"
#include "library/notefile/cursorpositionattribute.h"
#include "library/notes/notesession.h"
#include "library/notes/shownnote.h"
#include "library/windows/notewindow.h"
#include "library/windows/notewindows.h"
#include "platform/delayedperform.h"
#include "platform/fileattributes.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"
#include "shared/window/questionbar.h"
#include "support/library/testnoteview.h"
#include "support/library/writegate.h"
#include "support/questionbarprobe.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

using TestSupport::readFile;
using TestSupport::writeFile;

// The main window's side of the note windows, showing no note.
struct MainWindowSide
{
    TestNoteView editor;
    ShownNote shown{UserDefaults::standard(), editor};
};

// Each test runs twice: with the note's text short, and as if it were long, when
// the window reads it, writes it at once and compares it with the disk in the
// background. Both behave the same to the user.
class NoteWindowTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        UserDefaults::resetStandardForTesting();
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("Idea.txt");
        if (GetParam())
            NoteWindow::setBackgroundSizeForTesting(1);
    }
    void TearDown() override
    {
        window.reset();
        NoteWindow::setBackgroundSizeForTesting(NoteWindow::defaultBackgroundSize);
        UserDefaults::resetStandardForTesting();
    }

    NoteWindow &open(const QByteArray &bytes)
    {
        writeFile(path, bytes);
        window = std::make_unique<NoteWindow>(UserDefaults::standard());
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        EXPECT_TRUE(window->load(path));
        waitForTheText(window.get());
        return *window;
    }
    // A long text comes in from the background.
    static void waitForTheText(NoteWindow *shown)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shown->isLoading(); }, TestSupport::patienceMs));
    }
    // The window comes back (or another program wrote the file) and has looked.
    void checkForOutsideChange()
    {
        window->checkForOutsideChange();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !window->isCheckingDisk(); }, TestSupport::patienceMs));
    }
    void type(const QString &text)
    {
        window->textView()->moveCursor(QTextCursor::End);
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(window->textView(), char(c.unicode()));
                continue;
            }
            // The test library maps only ASCII to keys; a letter like "à" comes as
            // the text of a key event, as a keyboard layout delivers it.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(window->textView(), &press);
        }
    }
    // Another program writes the file: other bytes, a later date.
    void writeElsewhere(const QByteArray &bytes)
    {
        writeFile(path, bytes);
        QFile file(path);
        file.open(QIODevice::ReadWrite);
        file.setFileTime(QDateTime::currentDateTime().addSecs(5),
                         QFileDevice::FileModificationTime);
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<NoteWindow> window;
};

} // namespace

TEST_P(NoteWindowTest, TitleNamesTheFileOrThePackage)
{
    EXPECT_EQ(NoteWindow::titleForPath(QStringLiteral("/notes/Idea.txt")),
              QStringLiteral("MINI-EDITOR: Idea.txt"));
    EXPECT_EQ(NoteWindow::titleForPath(QStringLiteral("/notes/Idea.textbundle/text.md")),
              QStringLiteral("MINI-EDITOR: Idea.textbundle"));
    open("x");
    EXPECT_EQ(window->windowTitle(), QStringLiteral("MINI-EDITOR: Idea.txt"));
}

TEST_P(NoteWindowTest, ClosingWithoutEditingWritesNothingEvenAfterAnOutsideChange)
{
    ScriptedAlertPresenter alerts;
    open("one");
    writeElsewhere("two");
    EXPECT_TRUE(window->close());
    EXPECT_EQ(readFile(path), "two");
    EXPECT_TRUE(alerts.requests().isEmpty());
}

TEST_P(NoteWindowTest, AnEditIsSavedWhenTheWindowGoesToTheBackAndNoConflictFollows)
{
    ScriptedAlertPresenter alerts;
    open("one");
    type(" two");
    // Edited, but not written while the window is in front.
    EXPECT_EQ(readFile(path), "one");
    EXPECT_TRUE(window->saveChanges(false));
    EXPECT_EQ(readFile(path), "one two");
    checkForOutsideChange();
    EXPECT_TRUE(alerts.requests().isEmpty());
    EXPECT_EQ(window->textView()->toPlainText(), QStringLiteral("one two"));

    // Saving again with nothing new writes nothing.
    writeElsewhere("changed");
    EXPECT_TRUE(window->saveChanges(false));
    EXPECT_EQ(readFile(path), "changed");
}

TEST_P(NoteWindowTest, RealActivationChangesSaveAndCheck)
{
    ScriptedAlertPresenter alerts;
    open("one");
    window->show();
    QWidget other;
    other.show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    type(" two");
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(path) == "one two"; }, 30000));
    writeElsewhere("from elsewhere");
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->textView()->toPlainText() == QStringLiteral("from elsewhere"); },
        30000));
    EXPECT_TRUE(alerts.requests().isEmpty());
}

TEST_P(NoteWindowTest, AnOutsideChangeIsTakenOverSilentlyWhenNothingWasEdited)
{
    ScriptedAlertPresenter alerts;
    open("one");
    writeElsewhere("two");
    checkForOutsideChange();
    EXPECT_EQ(window->textView()->toPlainText(), QStringLiteral("two"));
    EXPECT_EQ(window->loadedText(), QStringLiteral("two"));
    // A second return finds nothing new to load.
    const int revision = window->textView()->document()->revision();
    checkForOutsideChange();
    EXPECT_EQ(window->textView()->document()->revision(), revision);
    EXPECT_TRUE(alerts.requests().isEmpty());
    EXPECT_FALSE(window->isEdited());
}

TEST_P(NoteWindowTest, AConflictIsAskedOnceAndLoadingTheFileCanBeUndone)
{
    ScriptedAlertPresenter alerts;
    open("one");
    type(" mine");
    writeElsewhere("theirs");
    // Nothing is written over their version: the question shows in the window's bar.
    EXPECT_FALSE(window->saveChanges(false));
    EXPECT_EQ(readFile(path), "theirs");
    QuestionBar *bar = window->questionBar();
    ASSERT_TRUE(bar->isAsking());
    ASSERT_EQ(bar->buttons().size(), 3);
    checkForOutsideChange();
    EXPECT_FALSE(window->saveChanges(true));
    EXPECT_TRUE(alerts.requests().isEmpty());

    bar->buttons().at(1)->click();
    EXPECT_FALSE(bar->isAsking());
    EXPECT_EQ(window->textView()->toPlainText(), QStringLiteral("theirs"));
    EXPECT_FALSE(window->isEdited());
    EXPECT_EQ(readFile(path), "theirs");
    checkForOutsideChange();
    EXPECT_FALSE(bar->isAsking());

    // The user's text comes back with Undo, and then counts as an edit again.
    window->textView()->undo();
    EXPECT_EQ(window->textView()->toPlainText(), QStringLiteral("one mine"));
    EXPECT_TRUE(window->saveChanges(false));
    EXPECT_EQ(readFile(path), "one mine");
    EXPECT_TRUE(alerts.requests().isEmpty());
}

TEST_P(NoteWindowTest, KeepingTheTextWritesItOverTheOtherVersion)
{
    ScriptedAlertPresenter alerts;
    open("one");
    type(" mine");
    writeElsewhere("theirs");
    checkForOutsideChange();
    ASSERT_TRUE(window->questionBar()->isAsking());
    window->questionBar()->buttons().at(0)->click();
    EXPECT_EQ(readFile(path), "one mine");
    EXPECT_FALSE(window->isEdited());
    checkForOutsideChange();
    EXPECT_FALSE(window->questionBar()->isAsking());
    EXPECT_TRUE(alerts.requests().isEmpty());
}

TEST_P(NoteWindowTest, KeepingBothIsSuggestedAndKeepsTheOtherVersionBesideTheNote)
{
    ScriptedAlertPresenter alerts;
    open("one");
    type(" mine");
    writeElsewhere("theirs");
    checkForOutsideChange();
    QuestionBar *bar = window->questionBar();
    ASSERT_TRUE(bar->isAsking());
    EXPECT_EQ(bar->question().title,
              StringsTable::text("Localizable", "ENTRY_CHANGED_ON_DISK_TITLE"));
    ASSERT_NE(suggestedButtonOf(bar), nullptr);
    EXPECT_EQ(suggestedButtonOf(bar)->text(),
              StringsTable::text("Localizable", "ENTRY_CHANGED_ON_DISK_KEEP_BOTH"));
    suggestedButtonOf(bar)->click();
    EXPECT_EQ(readFile(path), "one mine");
    EXPECT_EQ(readFile(dir.filePath("Idea (changed elsewhere).txt")), "theirs");
    EXPECT_FALSE(window->isEdited());
    EXPECT_TRUE(alerts.requests().isEmpty());
}

TEST_P(NoteWindowTest, NothingIsSavedWhileTheConflictIsAskedAndTypingGoesOn)
{
    ScriptedAlertPresenter alerts;
    open("one");
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->textView()->setFocus();
    type(" mine");
    writeElsewhere("theirs");
    // Noticed without the window going away and coming back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->questionBar()->isAsking(); },
                                TestSupport::patienceMs));
    // Every key goes on into the text: no button of the bar takes the focus or a key.
    for (QPushButton *button : window->questionBar()->buttons()) {
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
        EXPECT_FALSE(button->autoDefault());
    }
    ASSERT_EQ(QApplication::focusWidget(), window->textView());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), "on");
    EXPECT_EQ(window->textView()->toPlainText(), QStringLiteral("one mine \non"));
    EXPECT_TRUE(window->questionBar()->isAsking());
    // Deactivation, the save's pause and a close write nothing before the answer.
    window->saveChanges(false);
    // Until the pause after the last key is over (or was called off).
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->savePending(); }, TestSupport::patienceMs));
    EXPECT_TRUE(alerts.requests().isEmpty());
    // The window stays, and says why: the question waits for its answer.
    EXPECT_FALSE(window->close());
    EXPECT_EQ(readFile(path), "theirs");
    ASSERT_EQ(alerts.requests().size(), 1);
    EXPECT_EQ(alerts.requests().first().messageText,
              StringsTable::text("Localizable", "CLOSE_WAITS_FOR_ANSWER_TITLE"));
    window->questionBar()->buttons().at(0)->click();
    EXPECT_EQ(readFile(path), "one mine \non");
}

TEST_P(NoteWindowTest, AnEditIsSavedASecondAfterTypingWhileTheWindowStaysInFront)
{
    ScriptedAlertPresenter alerts;
    open("one");
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    type(" two");
    EXPECT_TRUE(window->savePending());
    // The file is written before the window hears that the save is done: on a busy
    // machine the two can be far apart.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return readFile(path) == "one two"; }, TestSupport::patienceMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isEdited(); }, TestSupport::patienceMs));
    EXPECT_EQ(readFile(path), "one two");
    EXPECT_TRUE(window->isActiveWindow());
    EXPECT_TRUE(alerts.requests().isEmpty());
}

// Typing that never pauses is written all the same, the longest wait after its first
// key.
TEST_P(NoteWindowTest, TypingWithoutAPauseIsWrittenWithinTheLongestWait)
{
    ScriptedAlertPresenter alerts;
    open("one");
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    DelayedPerform::ManualClock clock;
    QString typed = QStringLiteral("one");
    int elapsed = 0;
    while (elapsed < NoteSession::longestSaveWaitMs) {
        type(QStringLiteral("!"));
        typed += u'!';
        clock.advance(NoteSession::saveDelayMs / 2);
        elapsed += NoteSession::saveDelayMs / 2;
        if (elapsed < NoteSession::longestSaveWaitMs)
            EXPECT_EQ(readFile(path), "one") << elapsed;
    }
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return readFile(path) == typed.toUtf8(); }, TestSupport::patienceMs))
        << readFile(path).toStdString();
    EXPECT_TRUE(alerts.requests().isEmpty());
}

TEST_P(NoteWindowTest, AnOutsideChangeIsShownAtOnceWhenNothingWasEdited)
{
    ScriptedAlertPresenter alerts;
    open("one");
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    writeElsewhere("from a sync client");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window->textView()->toPlainText() == QStringLiteral("from a sync client"); },
        TestSupport::patienceMs));
    EXPECT_FALSE(window->questionBar()->isAsking());
    EXPECT_TRUE(alerts.requests().isEmpty());
}

TEST_P(NoteWindowTest, ALatinOneNoteRoundTripsByteForByte)
{
    ScriptedAlertPresenter alerts;
    const QByteArray latin1("Caf\xe9 cr\xe8me br\xfbl\xe9\x65\n", 18);
    open(latin1);
    EXPECT_EQ(window->textView()->toPlainText(), QStringLiteral("Café crème brûlée\n"));
    EXPECT_FALSE(window->textView()->toPlainText().contains(QChar(QChar::ReplacementCharacter)));
    // Untouched, the file is never rewritten.
    EXPECT_TRUE(window->saveChanges(true));
    EXPECT_EQ(readFile(path), latin1);

    type(QStringLiteral("voilà"));
    EXPECT_TRUE(window->saveChanges(false));
    EXPECT_EQ(readFile(path), latin1 + QByteArray("voil\xe0", 5));
    // Deleting what was typed gives the very bytes read at first.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(window->textView(), Qt::Key_Backspace);
    EXPECT_TRUE(window->saveChanges(false));
    EXPECT_EQ(readFile(path), latin1);
    EXPECT_TRUE(alerts.requests().isEmpty());
}

// Characters the text view holds as they are but would give back changed (a
// no-break space as a space, a line separator as a line feed) go back to the file
// as they came, with what was typed beside them.
TEST_P(NoteWindowTest, ANoteOfSpacesAndSeparatorsRoundTripsByteForByte)
{
    const QByteArray texts[] = {
        QStringLiteral("no\u00a0break\u2028line\n").toUtf8(),
        QByteArray("CR LF\r\nline ends\r\n"),
        QByteArray("CR\rline ends\r"),
    };
    for (const QByteArray &text : texts) {
        SCOPED_TRACE(text.toStdString());
        ScriptedAlertPresenter alerts;
        open(text);
        // Untouched, it is never rewritten, whatever makes the window go.
        EXPECT_TRUE(window->saveChanges(true));
        QEvent deactivated(QEvent::ActivationChange);
        QCoreApplication::sendEvent(window.get(), &deactivated);
        ASSERT_TRUE(TestSupport::finishBackgroundWork());
        EXPECT_EQ(readFile(path), text);
        type(QStringLiteral("!"));
        EXPECT_TRUE(window->saveChanges(false));
        EXPECT_EQ(readFile(path), text + "!");
        EXPECT_TRUE(alerts.requests().isEmpty());
    }
    // Mixed line ends and a paragraph separator, which the view holds as line
    // feeds: untouched, never rewritten either.
    for (const QByteArray &text :
         {QByteArray("mixed\r\nline\nends\r"), QStringLiteral("one\u2029two").toUtf8()}) {
        SCOPED_TRACE(text.toStdString());
        open(text);
        EXPECT_FALSE(window->isEdited());
        EXPECT_TRUE(window->saveChanges(true));
        QEvent deactivated(QEvent::ActivationChange);
        QCoreApplication::sendEvent(window.get(), &deactivated);
        ASSERT_TRUE(TestSupport::finishBackgroundWork());
        EXPECT_EQ(readFile(path), text);
    }
}

TEST_P(NoteWindowTest, ACharacterTheEncodingCannotHoldIsWrittenOnlyAsTheUserSays)
{
    ScriptedAlertPresenter alerts;
    const QByteArray latin1("na\xefve\n", 6);
    open(latin1);
    type(QStringLiteral("→"));
    // In the background the question waits, and nothing is written.
    EXPECT_FALSE(window->saveChanges(false));
    EXPECT_EQ(readFile(path), latin1);
    EXPECT_TRUE(alerts.requests().isEmpty());

    // Closing asks; "not now" keeps the window open with its edit.
    alerts.queueResponse(AlertThirdButtonReturn);
    EXPECT_FALSE(window->close());
    EXPECT_EQ(readFile(path), latin1);
    EXPECT_TRUE(window->isEdited());

    alerts.queueResponse(AlertFirstButtonReturn);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(readFile(path), QStringLiteral("naïve\n→").toUtf8());
    EXPECT_EQ(window->encoding(), QByteArray("UTF-8"));
}

// After "Don't Save Now" the window asks no more while it stays open, however
// often it goes to the back and comes forward; closing asks once more and offers
// to discard the edit, so the window (and a quit) is never stuck on it.
TEST_P(NoteWindowTest, TheEncodingQuestionIsAskedOnceAndClosingCanDiscard)
{
    ScriptedAlertPresenter alerts;
    const QByteArray latin1("na\xefve\n", 6);
    open(latin1);
    type(QStringLiteral("→"));
    EXPECT_FALSE(window->saveChanges(false));
    alerts.queueResponse(AlertSecondButtonReturn); // Don't Save Now
    checkForOutsideChange();
    ASSERT_EQ(alerts.requests().size(), 1);
    EXPECT_EQ(alerts.requests()[0].buttonTitles.size(), 2);
    for (const char *more : {"a", "b"}) {
        type(QString::fromLatin1(more));
        EXPECT_FALSE(window->saveChanges(false));
        checkForOutsideChange();
        EXPECT_FALSE(window->saveChanges(true));
    }
    EXPECT_EQ(alerts.requests().size(), 1);
    EXPECT_EQ(readFile(path), latin1);

    alerts.queueResponse(AlertSecondButtonReturn); // Discard Changes
    EXPECT_TRUE(window->close());
    ASSERT_EQ(alerts.requests().size(), 2);
    EXPECT_EQ(alerts.requests()[1].buttonTitles,
              (QStringList{"Save as UTF-8", "Discard Changes", "Don’t Save Now"}));
    EXPECT_EQ(readFile(path), latin1);
}

// Quitting closes the separate windows first: one stuck on the encoding question
// can be discarded, and the program then ends; one the user keeps stops the quit
// with every window, the main window too, still open.
TEST_P(NoteWindowTest, QuittingClosesASeparateWindowThatCannotBeSaved)
{
    ScriptedAlertPresenter alerts;
    const QByteArray latin1("na\xefve\n", 6);
    writeFile(path, latin1);
    QWidget mainWindow;
    mainWindow.show();
    MainWindowSide side;
    NoteWindows windows(UserDefaults::standard(), side.shown);
    QPointer<NoteWindow> shown = windows.open(path);
    ASSERT_TRUE(shown);
    waitForTheText(shown);
    shown->textView()->moveCursor(QTextCursor::End);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("→"));
    QApplication::sendEvent(shown->textView(), &press);
    alerts.queueResponse(AlertSecondButtonReturn); // Don't Save Now, while writing
    EXPECT_FALSE(shown->saveChanges(true));

    const auto quit = [&](int answer) {
        alerts.queueResponse(answer);
        QObject context; // the timers go with the quit
        QTimer::singleShot(0, &context, [] { QCoreApplication::quit(); });
        // A refused quit leaves the loop running: it is ended after a look.
        QTimer::singleShot(1000, &context, [] { QCoreApplication::exit(1); });
        return QApplication::exec();
    };
    EXPECT_EQ(quit(AlertThirdButtonReturn), 1); // Don't Save Now: kept
    EXPECT_TRUE(shown && shown->isVisible());
    EXPECT_TRUE(mainWindow.isVisible());

    EXPECT_EQ(quit(AlertSecondButtonReturn), 0); // Discard Changes
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!shown || !shown->isVisible());
    EXPECT_EQ(readFile(path), latin1);
    EXPECT_EQ(alerts.requests().size(), 3);
}

TEST_P(NoteWindowTest, AFileThatIsNoTextOpensReadOnly)
{
    ScriptedAlertPresenter alerts;
    const QByteArray binary("\x7f"
                            "ELF"
                            "\x00\x01\x02\x00\x00"
                            "binary",
                            15);
    open(binary);
    EXPECT_TRUE(window->isReadOnly());
    EXPECT_EQ(alerts.requests().size(), 1);
    QTest::keyClicks(window->textView(), QStringLiteral("typed"));
    EXPECT_TRUE(window->close());
    EXPECT_EQ(readFile(path), binary);
}

// A write-protected file opens read-only with a notice, also for the superuser,
// and closing after typing leaves it as it was.
TEST_P(NoteWindowTest, AWriteProtectedFileOpensReadOnly)
{
    ScriptedAlertPresenter alerts;
    writeFile(path, "frozen");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    window = std::make_unique<NoteWindow>(UserDefaults::standard());
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(window->load(path));
    waitForTheText(window.get());
    EXPECT_TRUE(window->isReadOnly());
    ASSERT_EQ(alerts.requests().size(), 1);
    EXPECT_EQ(alerts.requests()[0].messageText, "This note is read-only");
    QTest::keyClicks(window->textView(), QStringLiteral("typed"));
    EXPECT_TRUE(window->close());
    EXPECT_EQ(readFile(path), "frozen");
    EXPECT_EQ(QFileInfo(path).permissions() & QFileDevice::WriteOwner, 0);
}

TEST_P(NoteWindowTest, SavingKeepsAttributesLabelAndCursorPosition)
{
    ScriptedAlertPresenter alerts;
    writeFile(path, "one");
    if (!TestSupport::keepsUserAttributes(QFileInfo(path).absolutePath()))
        GTEST_SKIP() << "this file system keeps no user attributes";
    ASSERT_TRUE(ColorLabel::setLabelForFile(ColorLabel::Green, path));
    CursorPositionAttribute::saveCursorPosition(2, path);
    ASSERT_EQ(FileAttributes::write(path, QStringLiteral("org.example.tag"), "kept"),
              FileAttributes::Status::Ok);
    window = std::make_unique<NoteWindow>(UserDefaults::standard());
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(window->load(path));
    waitForTheText(window.get());
    // The caret starts where it was saved.
    EXPECT_EQ(window->textView()->textCursor().position(), 2);
    type(" two");
    EXPECT_TRUE(window->saveChanges(false));
    EXPECT_EQ(readFile(path), "one two");
    EXPECT_EQ(ColorLabel::labelForFile(path), ColorLabel::Green);
    EXPECT_EQ(CursorPositionAttribute::getCursorPositionForDocument(path), 2);
    EXPECT_EQ(FileAttributes::read(path, QStringLiteral("org.example.tag")), QByteArray("kept"));
}

TEST_P(NoteWindowTest, AFileDeletedMeanwhileIsWrittenAnewWhenEdited)
{
    ScriptedAlertPresenter alerts;
    open("one");
    QFile::remove(path);
    checkForOutsideChange();
    EXPECT_EQ(window->textView()->toPlainText(), QStringLiteral("one"));
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(QFile::exists(path));

    open("one");
    QFile::remove(path);
    type("!");
    EXPECT_TRUE(window->saveChanges(false));
    EXPECT_EQ(readFile(path), "one!");
}

TEST_P(NoteWindowTest, ANoteHasOneWindowAndEveryWindowSavesWhenAsked)
{
    ScriptedAlertPresenter alerts;
    writeFile(path, "one");
    const QString second = dir.filePath("Other.txt");
    writeFile(second, "other");
    MainWindowSide side;
    NoteWindows windows(UserDefaults::standard(), side.shown);
    NoteWindow *first = windows.open(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(windows.open(QDir(dir.path()).filePath("./Idea.txt")), first);
    // The main window shows no note: nothing more opens.
    windows.openCurrentNoteInSeparateWindow();
    EXPECT_EQ(windows.windows().size(), 1);
    NoteWindow *other = windows.open(second);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    EXPECT_EQ(windows.open(dir.filePath("missing/none.txt"))->textView()->toPlainText(), QString());
    waitForTheText(first);
    waitForTheText(other);

    first->textView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(first->textView(), QStringLiteral(" two"));
    other->textView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(other->textView(), QStringLiteral(" three"));
    EXPECT_TRUE(windows.saveAll());
    EXPECT_EQ(readFile(path), "one two");
    EXPECT_EQ(readFile(second), "other three");

    // A closed window leaves the list.
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(windows.windows().size(), 2);
    EXPECT_EQ(windows.windowFor(path), nullptr);
}

// The window opens like every other window of the program: centred on the window
// the user works in, and whole on the screen (left to the window manager, it was
// put below the main window and reached past the screen's bottom).
TEST_P(NoteWindowTest, TheWindowOpensCentredOnTheWindowInUseAndOnTheScreen)
{
    ScriptedAlertPresenter alerts;
    writeFile(path, "one");
    QWidget owner;
    const QRect available = owner.screen()->availableGeometry();
    owner.setGeometry(QRect(available.topLeft() + QPoint(120, 60), QSize(640, 700)));
    owner.show();
    QApplication::setActiveWindow(&owner);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));

    MainWindowSide side;
    NoteWindows windows(UserDefaults::standard(), side.shown);
    NoteWindow *shown = windows.open(path);
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    const QRect frame = shown->frameGeometry();
    EXPECT_TRUE(available.contains(frame))
        << "frame at " << frame.y() << ", " << frame.height() << " high, on a screen "
        << available.height() << " high";
    EXPECT_LE((frame.center() - owner.frameGeometry().center()).manhattanLength(), 2)
        << "centred at " << frame.center().x() << "," << frame.center().y();
    shown->close();
}

// Ctrl+W closes the window, as it closes any window of the desktop, and so does
// Escape; what was typed is saved on the way.
TEST_P(NoteWindowTest, CtrlWOrEscapeClosesTheWindowAndSaves)
{
    ScriptedAlertPresenter alerts;
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *typed;
    } keys[] = {{Qt::Key_W, Qt::ControlModifier, " two"},
                {Qt::Key_Escape, Qt::NoModifier, " three"}};
    writeFile(path, "one");
    QString expected = "one";
    for (const auto &row : keys) {
        SCOPED_TRACE(row.typed);
        MainWindowSide side;
        NoteWindows windows(UserDefaults::standard(), side.shown);
        QPointer<NoteWindow> shown = windows.open(path);
        ASSERT_NE(shown, nullptr);
        waitForTheText(shown);
        QApplication::setActiveWindow(shown);
        ASSERT_TRUE(QTest::qWaitForWindowActive(shown));
        shown->textView()->setFocus();
        shown->textView()->moveCursor(QTextCursor::End);
        QTest::keyClicks(shown->textView(), QString::fromLatin1(row.typed));
        expected += QString::fromLatin1(row.typed);
        QTest::keyClick(shown->textView(), row.key, row.modifiers);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(shown.isNull());
        EXPECT_EQ(readFile(path), expected.toUtf8());
    }
}

// A save in the background: "one" is open, " two" typed and its write held at the
// gate, on a thread other than the window's, while " three" is typed. Closing waits
// for that write and then writes the newest text; nothing written late changes it.
class NoteWindowBackgroundSaveTest : public NoteWindowTest
{
protected:
    // `startTheSave` makes the window save " two"; the write then waits at the gate.
    void typeWhileTheWriteIsHeldThenClose(const std::function<void()> &startTheSave)
    {
        ScriptedAlertPresenter alerts;
        open("one");
        WriteGate gate(NoteSession::setBeforeBackgroundWriteForTesting);
        type(" two");
        startTheSave();
        ASSERT_TRUE(gate.arrived());
        // The window goes on while the copy is written elsewhere.
        EXPECT_NE(gate.threads().last(), QThread::currentThread());
        EXPECT_TRUE(window->savePending());
        type(" three");
        EXPECT_EQ(readFile(path), "one");
        {
            const std::jthread opener = gate.openSoon(10);
            EXPECT_TRUE(window->close());
        }
        EXPECT_EQ(readFile(path), "one two three");
        ASSERT_TRUE(TestSupport::finishBackgroundWork());
        EXPECT_EQ(readFile(path), "one two three");
        EXPECT_TRUE(alerts.requests().isEmpty());
    }
};

TEST_P(NoteWindowBackgroundSaveTest, TheSaveWhenAnotherWindowTakesTheKeysWritesInTheBackground)
{
    typeWhileTheWriteIsHeldThenClose([this] {
        // The window is not the active one: the change tells it it stopped being so.
        EXPECT_FALSE(window->isActiveWindow());
        QEvent deactivated(QEvent::ActivationChange);
        QApplication::sendEvent(window.get(), &deactivated);
        // The window's thread wrote nothing; the write waits at the gate elsewhere.
        EXPECT_EQ(readFile(path), "one");
        EXPECT_TRUE(window->savePending());
    });
}

TEST_P(NoteWindowBackgroundSaveTest, TheSaveAfterAPauseWritesInTheBackgroundAndClosingWaitsForIt)
{
    // Nothing but the pause after the typing starts the save.
    typeWhileTheWriteIsHeldThenClose([] {});
}

INSTANTIATE_TEST_SUITE_P(Texts, NoteWindowTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "Long" : "Short";
                         });
INSTANTIATE_TEST_SUITE_P(Texts, NoteWindowBackgroundSaveTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "Long" : "Short";
                         });

// The long text's own paths, at their worst moments: while the text is read, while
// it is written on closing, and a look at the file that a write of the window's own
// overtook.
class NoteWindowLongTextTest : public NoteWindowTest
{
protected:
    // Starts reading `bytes` into a new window; the read waits at the gate.
    void startReading(WriteGate &gate, const QByteArray &bytes)
    {
        writeFile(path, bytes);
        window = std::make_unique<NoteWindow>(UserDefaults::standard());
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        ASSERT_TRUE(window->load(path));
        ASSERT_TRUE(gate.arrived());
        ASSERT_TRUE(window->isLoading());
    }
};

INSTANTIATE_TEST_SUITE_P(Texts, NoteWindowLongTextTest, ::testing::Values(true),
                         [](const ::testing::TestParamInfo<bool> &) { return "Long"; });

// While the note's text is read nothing is edited, written or taken over; keys typed
// meanwhile wait for the whole note and go into it once it is in.
TEST_P(NoteWindowLongTextTest, KeysTypedWhileTheTextIsReadGoIntoTheWholeNote)
{
    ScriptedAlertPresenter alerts;
    const QByteArray bytes("one\r\ntwo\xc2\xa0three\r\n");
    WriteGate gate(NoteSession::setBeforeBackgroundReadForTesting);
    startReading(gate, "the text before");
    // Nothing to type into, nothing edited, nothing to write or to take over.
    EXPECT_TRUE(window->textView()->isReadOnly());
    EXPECT_FALSE(window->isEdited());
    writeElsewhere("changed meanwhile");
    window->checkForOutsideChange();
    EXPECT_FALSE(window->questionBar()->isAsking());
    EXPECT_EQ(readFile(path), "changed meanwhile");
    QTest::keyClicks(window->textView(), QStringLiteral("typed "));
    EXPECT_EQ(window->textView()->toPlainText(), QString());
    EXPECT_TRUE(window->holdsKeys());

    // The read starts only now, and finds the file as it is then; the keys go in.
    writeFile(path, bytes);
    gate.open();
    waitForTheText(window.get());
    EXPECT_FALSE(window->textView()->isReadOnly());
    EXPECT_FALSE(window->holdsKeys());
    EXPECT_EQ(window->textView()->document()->toRawText(),
              QStringLiteral("typed one\u2029two\u00a0three\u2029"));

    // Typed in now, everything is written with the note's line ends.
    type(QStringLiteral("!"));
    EXPECT_TRUE(window->close());
    EXPECT_EQ(readFile(path), QByteArray("typed one\r\ntwo\xc2\xa0three\r\n!"));
    EXPECT_TRUE(alerts.requests().isEmpty());
}

TEST_P(NoteWindowLongTextTest, AReadNoLongerWantedIsDropped)
{
    ScriptedAlertPresenter alerts;
    {
        SCOPED_TRACE("the window closed while the text is read");
        WriteGate gate(NoteSession::setBeforeBackgroundReadForTesting);
        startReading(gate, "one");
        EXPECT_TRUE(window->close());
        gate.open();
        waitForTheText(window.get());
        EXPECT_EQ(window->textView()->toPlainText(), QString());
        window.reset();
        EXPECT_EQ(readFile(path), "one");
    }
    {
        SCOPED_TRACE("the file is no longer readable when its read starts");
        WriteGate gate(NoteSession::setBeforeBackgroundReadForTesting);
        startReading(gate, "one");
        window->show();
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QDir().mkdir(path));
        gate.open();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !alerts.requests().isEmpty(); }, TestSupport::patienceMs));
        waitForTheText(window.get());
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(alerts.requests().size(), 1);
        EXPECT_TRUE(QFileInfo(path).isDir());
    }
}

// Closing writes a long text in the background: the window's thread turns until it
// is written (a timer ticks three times before the write may go on), asks for
// nothing, and a close asked for again meanwhile changes nothing.
TEST_P(NoteWindowLongTextTest, ClosingWritesTheTextWhileTheWindowTurns)
{
    ScriptedAlertPresenter alerts;
    open("one");
    window->show();
    type(" two");
    WriteGate gate(NoteSession::setBeforeBackgroundWriteForTesting);
    int closedAgain = 0;
    TurnsBeforeTheWrite turns(gate, [&](int tick) {
        if (tick != 1)
            return;
        // Asked again (Qt knows a close is under way), and by the window manager.
        window->close();
        QCloseEvent again;
        QApplication::sendEvent(window.get(), &again);
        EXPECT_FALSE(again.isAccepted());
        ++closedAgain;
    });
    EXPECT_TRUE(window->close());
    EXPECT_GE(turns.ticks(), 3);
    EXPECT_EQ(closedAgain, 1);
    EXPECT_EQ(readFile(path), "one two");
    ASSERT_FALSE(gate.threads().isEmpty());
    EXPECT_NE(gate.threads().first(), QThread::currentThread());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->isEdited());
    EXPECT_TRUE(alerts.requests().isEmpty());
}

// A look at the file begun before a write of the window's own finished finds the
// file changed (by that write): it is old news, and no question follows.
TEST_P(NoteWindowLongTextTest, ALookAtTheFileThatTheWindowsOwnWriteOvertookAsksNothing)
{
    ScriptedAlertPresenter alerts;
    open("one");
    type(" two");
    WriteGate checkGate(NoteSession::setBeforeBackgroundCheckForTesting);
    window->checkForOutsideChange();
    ASSERT_TRUE(checkGate.arrived());
    EXPECT_TRUE(window->saveChanges(false));
    EXPECT_EQ(readFile(path), "one two");
    type(" three");
    checkGate.open(1000);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !window->isCheckingDisk(); }, TestSupport::patienceMs));
    EXPECT_FALSE(window->questionBar()->isAsking());
    EXPECT_EQ(window->textView()->toPlainText(), QStringLiteral("one two three"));
    EXPECT_TRUE(window->isEdited());
    EXPECT_TRUE(alerts.requests().isEmpty());
}

// The answer "keep mine" (and "keep both") to a change on disk writes a long text in
// the background, over the other version, while the window's thread turns.
TEST_P(NoteWindowLongTextTest, KeepingTheTextOverAChangeWritesItWhileTheWindowTurns)
{
    ScriptedAlertPresenter alerts;
    for (const int answer : {0, 2}) {
        SCOPED_TRACE(answer == 0 ? "keep mine" : "keep both");
        open("one");
        type(" mine");
        writeElsewhere("theirs");
        checkForOutsideChange();
        ASSERT_TRUE(window->questionBar()->isAsking());
        WriteGate gate(NoteSession::setBeforeBackgroundWriteForTesting);
        TurnsBeforeTheWrite turns(gate);
        window->questionBar()->buttons().at(answer)->click();
        EXPECT_GE(turns.ticks(), 3);
        ASSERT_EQ(gate.threads().size(), 1);
        EXPECT_NE(gate.threads().first(), QThread::currentThread());
        EXPECT_EQ(readFile(path), "one mine");
        EXPECT_FALSE(window->isEdited());
        window.reset();
    }
    EXPECT_EQ(readFile(dir.filePath("Idea (changed elsewhere).txt")), "theirs");
    EXPECT_TRUE(alerts.requests().isEmpty());
}

// The note's own window shows it in the editor's letters, at the editor's size, and
// follows when the preferences change them.
TEST_P(NoteWindowTest, TheTextIsInTheEditorsFontAndSize)
{
    EditorDefaults::registerStandardEditorDefaults();
    UserDefaults::standard().setDouble(30, "TextViewFontSize");
    NoteWindow &shown = open("note");
    const QFont large = EditorAppearance(UserDefaults::standard()).font();
    EXPECT_EQ(shown.textView()->font().pointSizeF(), large.pointSizeF());
    EXPECT_EQ(shown.textView()->font().family(), large.family());
    EXPECT_EQ(shown.textView()->document()->defaultFont().pointSizeF(), large.pointSizeF());

    UserDefaults::standard().setDouble(9, "TextViewFontSize");
    EditorSettings::shared().announce(EditorSettings::Change::Layout);
    const QFont small = EditorAppearance(UserDefaults::standard()).font();
    ASSERT_LT(small.pointSizeF(), large.pointSizeF());
    EXPECT_EQ(shown.textView()->font().pointSizeF(), small.pointSizeF());
}

// Another program appends to the note while the window writes it: the append lands
// between the write's look at the file and its rename over it. The window's text is
// not put over it unasked: the change is asked about, and both versions are kept.
TEST_P(NoteWindowLongTextTest, AnAppendDuringTheWindowsWriteIsAskedAboutNotOverwritten)
{
    ScriptedAlertPresenter alerts;
    open("one");
    type(" two");
    int appended = 0;
    NoteSession::setBeforeBackgroundReplaceForTesting([&] {
        if (appended++ == 0)
            writeElsewhere("one\nappended elsewhere");
    });
    const auto reset = qScopeGuard([] { NoteSession::setBeforeBackgroundReplaceForTesting({}); });
    // The save after the pause is the one that writes in the background.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->questionBar()->isAsking(); },
                                TestSupport::patienceMs));
    EXPECT_EQ(readFile(path), "one\nappended elsewhere");
    suggestedButtonOf(window->questionBar())->click();
    EXPECT_EQ(readFile(path), "one two");
    EXPECT_EQ(readFile(dir.filePath("Idea (changed elsewhere).txt")), "one\nappended elsewhere");
    EXPECT_TRUE(alerts.requests().isEmpty());
}
