#include "documents/textbundle.h"
#include "library/notefile/colorlabel.h"
#include "library/notefile/cursorpositionattribute.h"
#include "library/notefile/notefile.h"
#include "library/notes/notesession.h"
#include "platform/delayedperform.h"
#include "platform/fileattributes.h"
#include "platform/fileflags.h"
#include "platform/textencoding.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"
#include "support/library/testnoteview.h"
#include "support/library/writegate.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include <unistd.h>

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Another program writes the file: other bytes, dated `secondsAhead` from now, so
// that the change shows however coarsely the file system's clock ticks (a second
// change in the same test is dated further ahead than the first).
void writeElsewhere(const QString &path, const QByteArray &bytes, int secondsAhead = 5)
{
    write(path, bytes);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << path.toStdString();
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(secondsAhead),
                                 QFileDevice::FileModificationTime));
}

// Stands in for the editor: the text and caret a save reads.
struct FakeEditor
{
    QString text;
    int caret = 0;
};

class NoteSessionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + "/book/";
        QDir().mkpath(folder);
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
        session = std::make_unique<NoteSession>(*defaults);
        view.attachTo(*session);
        view.setTextSource([this] { return editor.text; }, [this] { return editor.caret; });
    }

    void type(const QString &text)
    {
        editor.text = text;
        session->textHasChangedAndShouldBeSaved();
    }

    // Until a file written now is dated after `moment`: the file system's clock
    // ticks coarsely, and a test that compares file times must let it move on.
    bool waitForTheFileClockToPass(const QDateTime &moment)
    {
        const QString probe = dir.filePath("clock-probe");
        return QTest::qWaitFor(
            [&] {
                QFile file(probe);
                if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write("t") != 1)
                    return false;
                file.close();
                return QFileInfo(probe).lastModified() > moment;
            },
            TestSupport::patienceMs);
    }

    // Until the save after the pause has run (or was called off): what it does, or
    // declines to do, is done then.
    bool waitForSave()
    {
        return QTest::qWaitFor([this] { return !session->savePending(); }, TestSupport::patienceMs);
    }

    // A fresh session on note "A" beside a note "B", whose texts count as big: the
    // write made at once on leaving runs in the background.
    void startWithBigNoteA()
    {
        session = std::make_unique<NoteSession>(*defaults);
        view.attachTo(*session);
        view.setTextSource([this] { return editor.text; }, [this] { return editor.caret; });
        session->setBackgroundWriteSize(8);
        write(folder + "A.txt", "a");
        write(folder + "B.txt", "b");
        session->load(folder, "A.txt");
    }

    QTemporaryDir dir;
    QString folder;
    std::unique_ptr<UserDefaults> defaults;
    // Declared first: it outlives the sessions it is attached to.
    TestNoteView view;
    std::unique_ptr<NoteSession> session;
    FakeEditor editor;
    ScriptedAlertPresenter alerts;
};

} // namespace

TEST_F(NoteSessionTest, LoadRestoresTheCaretClampedToTheText)
{
    write(folder + "Idea.txt", "short");
    CursorPositionAttribute::saveCursorPosition(3, folder + "Idea.txt");
    NoteSession::Loaded loaded = session->load(folder, "Idea.txt");
    EXPECT_EQ(loaded.text, "short");
    EXPECT_EQ(loaded.title, "Idea");
    if (FileAttributes::read(folder + "Idea.txt",
                             CursorPositionAttribute::DocumentCursorPositionAttribute))
        EXPECT_EQ(loaded.caret, 3);

    CursorPositionAttribute::saveCursorPosition(500, folder + "Idea.txt");
    loaded = session->load(folder, "Idea.txt");
    EXPECT_EQ(loaded.caret, 5);
    EXPECT_FALSE(session->hasEdits());
}

TEST_F(NoteSessionTest, ABurstOfEditsWritesOnceAfterTheLast)
{
    write(folder + "Idea.txt", "start");
    session->load(folder, "Idea.txt");
    QSignalSpy saved(session.get(), &NoteSession::noteSaved);
    DelayedPerform::ManualClock clock;
    // Five edits 100 ms apart; the last at 400 ms.
    for (int i = 1; i <= 5; ++i) {
        type(QStringLiteral("start").append(QString(i, QLatin1Char('!'))));
        clock.advance(100);
    }
    clock.advance(400 + NoteSession::saveDelayMs - 1 - 500);
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(contents(folder + "Idea.txt"), "start");
    clock.advance(1);
    ASSERT_TRUE(waitForSave());
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(contents(folder + "Idea.txt"), "start!!!!!");
    EXPECT_FALSE(session->hasEdits());
}

// Typing that never pauses is written all the same, the longest wait after its first
// key, so that a crash while the user keeps typing loses only the last moments.
TEST_F(NoteSessionTest, TypingWithoutAPauseIsWrittenWithinTheLongestWait)
{
    write(folder + "Idea.txt", "start");
    session->load(folder, "Idea.txt");
    QSignalSpy saved(session.get(), &NoteSession::noteSaved);
    DelayedPerform::ManualClock clock;
    const int interval = NoteSession::saveDelayMs / 2;
    QString typed = QStringLiteral("start");
    int elapsed = 0;
    while (elapsed < NoteSession::longestSaveWaitMs) {
        type(typed.append(u'!'));
        clock.advance(interval);
        elapsed += interval;
        if (elapsed < NoteSession::longestSaveWaitMs)
            EXPECT_EQ(saved.count(), 0) << elapsed;
    }
    ASSERT_TRUE(waitForSave());
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(contents(folder + "Idea.txt"), typed);
    // The keys after it begin a wait of their own.
    type(typed.append(u'?'));
    clock.advance(NoteSession::saveDelayMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.count() == 2; }, TestSupport::patienceMs));
    EXPECT_EQ(contents(folder + "Idea.txt"), typed);
}

TEST_F(NoteSessionTest, SwitchingWithinTheDelayLosesNothing)
{
    write(folder + "A.txt", "a");
    write(folder + "B.txt", "b");
    session->load(folder, "A.txt");
    type("a edited");
    editor.caret = 4;
    // The window loads the next note before the second is up.
    const NoteSession::Loaded next = session->load(folder, "B.txt");
    EXPECT_FALSE(next.refused);
    EXPECT_EQ(contents(folder + "A.txt"), "a edited");
    if (TestSupport::keepsUserAttributes(folder))
        EXPECT_EQ(CursorPositionAttribute::getCursorPositionForDocument(folder + "A.txt"), 4);
    // The timer armed for A must not write B's text into anything later.
    editor.text = "b";
    ASSERT_TRUE(waitForSave());
    EXPECT_EQ(contents(folder + "A.txt"), "a edited");
    EXPECT_EQ(contents(folder + "B.txt"), "b");
}

TEST_F(NoteSessionTest, CloseAndQuitSaveThePendingEdit)
{
    write(folder + "A.txt", "a");
    session->load(folder, "A.txt");
    type("last second of typing");
    EXPECT_TRUE(session->close());
    EXPECT_EQ(contents(folder + "A.txt"), "last second of typing");
    EXPECT_FALSE(session->hasNote());
}

TEST_F(NoteSessionTest, AFailedWriteKeepsTheEditAndTellsTheUser)
{
    write(folder + "A.txt", "a");
    session->load(folder, "A.txt");
    type("important");
    // The notebook folder becomes unwritable: the atomic write cannot make its file.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    const bool rootCanWriteAnyway = QFile(folder + "probe").open(QIODevice::WriteOnly);
    if (rootCanWriteAnyway) {
        QFile::remove(folder + "probe");
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Root ignores permissions: make the target a folder, which no write replaces.
        QFile::remove(folder + "A.txt");
        QDir().mkpath(folder + "A.txt/blocker");
    }
    EXPECT_FALSE(session->saveEditedString());
    EXPECT_TRUE(session->hasEdits());
    ASSERT_EQ(alerts.requests().size(), 1);
    EXPECT_EQ(alerts.requests()[0].style, AlertStyle::Critical);

    // Switching away is refused while the edit cannot be written.
    write(folder + "B.txt", "b");
    EXPECT_TRUE(session->load(folder, "B.txt").refused);
    EXPECT_EQ(session->title(), "A");

    // Once the folder can take it again, the next attempt writes the edit.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (rootCanWriteAnyway)
        QDir(folder + "A.txt").removeRecursively();
    EXPECT_TRUE(session->flush());
    EXPECT_EQ(contents(folder + "A.txt"), "important");
    EXPECT_FALSE(session->hasEdits());
}

TEST_F(NoteSessionTest, UnrepresentableCharacterFailsInsteadOfBeingReplaced)
{
    write(folder + "Latin.txt", "caf\xE9 cr\xE8me br\xFBl\xE9e");
    const NoteSession::Loaded loaded = session->load(folder, "Latin.txt");
    ASSERT_NE(session->encoding(), "UTF-8");
    type(loaded.text + QStringLiteral(" \u2603"));
    alerts.queueResponse(AlertSecondButtonReturn); // not as UTF-8 either
    EXPECT_FALSE(session->saveEditedString());
    EXPECT_TRUE(session->hasEdits());
    EXPECT_EQ(contents(folder + "Latin.txt"), "caf\xE9 cr\xE8me br\xFBl\xE9e");
    EXPECT_EQ(alerts.requests().size(), 1);

    // What the encoding can hold is written back in it.
    type(loaded.text + QStringLiteral(" \u00E0 point"));
    EXPECT_TRUE(session->saveEditedString());
    EXPECT_EQ(contents(folder + "Latin.txt"), "caf\xE9 cr\xE8me br\xFBl\xE9e \xE0 point");
}

TEST_F(NoteSessionTest, NewNoteIsCreatedInUtf8AndAnnounced)
{
    ASSERT_TRUE(session->beginNewNote(folder, "Fresh"));
    QSignalSpy created(session.get(), &NoteSession::noteCreated);
    type("Grüße");
    EXPECT_TRUE(session->saveEditedString());
    EXPECT_EQ(contents(folder + "Fresh.txt"), QStringLiteral("Grüße").toUtf8());
    ASSERT_EQ(created.count(), 1);
    EXPECT_EQ(created[0][0].toString(), "Fresh.txt");
    EXPECT_EQ(session->encoding(), "UTF-8");
}

TEST_F(NoteSessionTest, NewNoteUsesTheExtensionSetting)
{
    defaults->setString("md", "defaultFileExtensionForEntries");
    session->beginNewNote(folder, "Doc");
    type("text");
    ASSERT_TRUE(session->saveEditedString());
    EXPECT_TRUE(QFileInfo::exists(folder + "Doc.md"));
}

TEST_F(NoteSessionTest, EmptyTextDeletesTheFile)
{
    write(folder + "A.txt", "a");
    QDir().mkpath(folder + "A");
    write(folder + "A/photo.png", "png");
    session->load(folder, "A.txt");
    QSignalSpy removed(session.get(), &NoteSession::noteRemoved);
    type("");
    ASSERT_TRUE(session->saveEditedString());
    EXPECT_FALSE(QFileInfo::exists(folder + "A.txt"));
    EXPECT_EQ(removed.count(), 1);
    // The attachments are the user's files: they stay.
    EXPECT_TRUE(QFileInfo::exists(folder + "A/photo.png"));
}

TEST_F(NoteSessionTest, EmptyTextOfAPackageKeepsThePackage)
{
    defaults->setString("textbundle", "defaultFileExtensionForEntries");
    ASSERT_TRUE(session->beginNewNote(folder, "Pack"));
    QSignalSpy created(session.get(), &NoteSession::noteCreated);
    type("packaged text");
    ASSERT_TRUE(session->saveEditedString());
    EXPECT_EQ(created.count(), 1);
    const QString textFile = session->textFilePath();
    EXPECT_TRUE(textFile.startsWith(folder + "Pack.textbundle/text."));
    EXPECT_EQ(contents(textFile), "packaged text");

    type("");
    ASSERT_TRUE(session->saveEditedString());
    EXPECT_FALSE(QFileInfo::exists(textFile));
    EXPECT_TRUE(QFileInfo(folder + "Pack.textbundle").isDir());
}

TEST_F(NoteSessionTest, MixedMarkupsWarnOncePerLoad)
{
    defaults->setInteger(1, "TypographyUseMarkupLanguage"); // Markdown
    ASSERT_TRUE(
        Textbundle::writeTextbundleForString("h1. T", folder + "T.textbundle", {}, "textile"));
    ASSERT_TRUE(
        Textbundle::writeTextbundleForString("# M", folder + "M.textbundle", {}, "markdown"));
    const NoteSession::Loaded textile = session->load(folder, "T.textbundle");
    EXPECT_EQ(textile.text, "h1. T");
    EXPECT_EQ(alerts.requests().size(), 1);
    session->load(folder, "M.textbundle");
    EXPECT_EQ(alerts.requests().size(), 1);
}

TEST_F(NoteSessionTest, ReactivationReloadsAChangedFile)
{
    write(folder + "A.txt", "mine");
    session->load(folder, "A.txt");
    session->windowDidResignMain();
    writeElsewhere(folder + "A.txt", "changed elsewhere");
    const NoteSession::Reactivation back = session->windowDidBecomeMain();
    EXPECT_TRUE(back.reloaded);
    EXPECT_EQ(back.text, "changed elsewhere");
    EXPECT_TRUE(alerts.requests().isEmpty());
    // Nothing changed since: the next activation reloads nothing.
    EXPECT_FALSE(session->windowDidBecomeMain().reloaded);
}

// A big note's file is compared in the background when the window comes back: the
// window's thread goes on at once, and a change found there is acted on as the
// comparison on the window's thread acts on it.
TEST_F(NoteSessionTest, ABigNoteIsComparedInTheBackgroundWhenTheWindowComesBack)
{
    DelayedPerform::ManualClock clock; // no save after a pause comes in between
    session->setBackgroundWriteSize(1);
    write(folder + "A.txt", "mine");
    session->load(folder, "A.txt");
    editor.text = "mine"; // as the editor shows it
    QSignalSpy replaced(session.get(), &NoteSession::textReplacedFromDisk);

    // Unchanged: nothing follows once the comparison is over.
    session->windowDidResignMain();
    EXPECT_FALSE(session->windowDidBecomeMain().reloaded);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !session->isCheckingDisk(); }, TestSupport::patienceMs));
    EXPECT_EQ(replaced.count(), 0);

    // Changed elsewhere, nothing edited here: the file's text comes once found.
    session->windowDidResignMain();
    writeElsewhere(folder + "A.txt", "changed elsewhere");
    EXPECT_FALSE(session->windowDidBecomeMain().reloaded);
    ASSERT_TRUE(QTest::qWaitFor([&] { return replaced.count() == 1; }, TestSupport::patienceMs));
    EXPECT_EQ(replaced.at(0).at(0).toString(), "changed elsewhere");
    EXPECT_TRUE(alerts.requests().isEmpty());

    // Edited here too: the user is asked once the change is found, and "keep mine"
    // writes the edit over the other version.
    type("my unsaved edit");
    session->windowDidResignMain();
    writeElsewhere(folder + "A.txt", "their edit", 10);
    alerts.queueResponse(AlertFirstButtonReturn);
    EXPECT_FALSE(session->windowDidBecomeMain().reloaded);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return alerts.requests().size() == 1; }, TestSupport::patienceMs));
    EXPECT_EQ(contents(folder + "A.txt"), "my unsaved edit");
    EXPECT_FALSE(session->hasEdits());
    EXPECT_EQ(replaced.count(), 1);
}

// A key typed just as the window comes back, whose notice the editor has not sent
// yet, is an edit like any other: the big note's comparison in the background finds
// the file changed and asks, rather than putting the file's text over the key.
TEST_F(NoteSessionTest, AKeyTypedAsTheWindowComesBackIsNeverReplacedByTheFile)
{
    DelayedPerform::ManualClock clock; // the watch's own look waits for the clock
    session->setBackgroundWriteSize(1);
    session->setAsksInWindow(true);
    write(folder + "A.txt", "mine");
    session->load(folder, "A.txt");
    editor.text = "mine";
    bool unannounced = false;
    view.setUnannouncedEditSource([&] { return std::exchange(unannounced, false); });
    QSignalSpy replaced(session.get(), &NoteSession::textReplacedFromDisk);
    QSignalSpy asked(session.get(), &NoteSession::questionRaised);

    session->windowDidResignMain();
    writeElsewhere(folder + "A.txt", "changed elsewhere");
    EXPECT_FALSE(session->windowDidBecomeMain().reloaded);
    ASSERT_TRUE(session->isCheckingDisk());
    // The key comes while the comparison runs; its notice would come a moment later.
    editor.text = "mine!";
    unannounced = true;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !session->isCheckingDisk(); }, TestSupport::patienceMs));
    EXPECT_EQ(replaced.count(), 0);
    EXPECT_EQ(asked.count(), 1);
    EXPECT_TRUE(session->isAsking());
    EXPECT_TRUE(session->hasEdits());
    EXPECT_EQ(contents(folder + "A.txt"), "changed elsewhere");
    EXPECT_TRUE(alerts.requests().isEmpty());
}

TEST_F(NoteSessionTest, ReactivationNeverReloadsOverUnsavedEdits)
{
    write(folder + "A.txt", "base");
    session->load(folder, "A.txt");
    type("my unsaved edit");
    writeElsewhere(folder + "A.txt", "their edit");
    // First answer: keep mine, which is written over theirs.
    alerts.queueResponse(AlertFirstButtonReturn);
    NoteSession::Reactivation back = session->windowDidBecomeMain();
    EXPECT_FALSE(back.reloaded);
    EXPECT_EQ(alerts.requests().size(), 1);
    EXPECT_EQ(contents(folder + "A.txt"), "my unsaved edit");
    EXPECT_FALSE(session->hasEdits());

    // Again, now taking theirs: the edit is dropped on purpose and no save follows.
    type("another edit");
    writeElsewhere(folder + "A.txt", "theirs again", 10);
    alerts.queueResponse(AlertSecondButtonReturn);
    back = session->windowDidBecomeMain();
    EXPECT_TRUE(back.reloaded);
    EXPECT_EQ(back.text, "theirs again");
    EXPECT_FALSE(session->hasEdits());
    ASSERT_TRUE(waitForSave());
    EXPECT_EQ(contents(folder + "A.txt"), "theirs again");
}

TEST_F(NoteSessionTest, ReactivationNoticesAChangedFolder)
{
    write(folder + "A.txt", "a");
    session->load(folder, "A.txt");
    EXPECT_FALSE(session->windowDidBecomeMain().folderChanged);
    session->windowDidResignMain();
    write(folder + "New.txt", "n");
    // Dated on, as a clock that ticks coarsely could otherwise give the same moment.
    timeval later[2] = {};
    ::gettimeofday(&later[0], nullptr);
    later[0].tv_sec += 10;
    later[1] = later[0];
    ASSERT_EQ(::utimes(QFile::encodeName(folder).constData(), later), 0);
    EXPECT_TRUE(session->windowDidBecomeMain().folderChanged);
    EXPECT_FALSE(session->windowDidBecomeMain().folderChanged);
}

TEST_F(NoteSessionTest, SaveKeepsTheLabelAndCursorOnTheFile)
{
    write(folder + "A.txt", "a");
    if (!TestSupport::keepsUserAttributes(folder))
        GTEST_SKIP() << "this file system keeps no user attributes";
    ASSERT_EQ(FileAttributes::write(folder + "A.txt", "probe", "1"), FileAttributes::Status::Ok);
    ColorLabel::setLabelForFile(ColorLabel::Green, folder + "A.txt");
    const NoteSession::Loaded loaded = session->load(folder, "A.txt");
    EXPECT_EQ(loaded.label, int(ColorLabel::Green));
    editor.caret = 2;
    type("ab");
    ASSERT_TRUE(session->saveEditedString());
    EXPECT_EQ(ColorLabel::labelForFile(folder + "A.txt"), int(ColorLabel::Green));
    EXPECT_EQ(CursorPositionAttribute::getCursorPositionForDocument(folder + "A.txt"), 2);
    EXPECT_EQ(FileAttributes::read(folder + "A.txt", "probe").value_or("-"), "1");
}

TEST_F(NoteSessionTest, ALockedNoteIsOfferedForUnlockingOncePerFile)
{
    write(folder + "Locked.txt", "x");
    if (!FileFlags::setImmutable(folder + "Locked.txt", true))
        GTEST_SKIP() << "setting the immutable flag needs privileges this run does not have";
    alerts.queueResponse(AlertSecondButtonReturn); // keep it locked
    session->load(folder, "Locked.txt");
    EXPECT_EQ(alerts.requests().size(), 1);
    EXPECT_TRUE(FileFlags::isImmutable(folder + "Locked.txt"));
    session->load(folder, "Locked.txt");
    EXPECT_EQ(alerts.requests().size(), 1);

    // A save into the locked file fails and says so; the edit stays pending.
    type("y");
    EXPECT_FALSE(session->saveEditedString());
    EXPECT_EQ(alerts.requests().size(), 2);

    write(folder + "Other.txt", "o");
    FileFlags::setImmutable(folder + "Other.txt", true);
    alerts.queueResponse(AlertFirstButtonReturn); // unlock
    FileFlags::setImmutable(folder + "Locked.txt", false);
    session->flush();
    session->load(folder, "Other.txt");
    EXPECT_FALSE(FileFlags::isImmutable(folder + "Other.txt"));
}

// ---------------------------------------------------------------- changes made elsewhere

namespace {

void appendTo(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

TEST_F(NoteSessionTest, AChangeOnDiskIsNeverOverwrittenBySave)
{
    struct Case
    {
        const char *what;
        std::optional<int> answer; // nullopt: the alert's window is closed
        QByteArray note;           // what the note's file holds afterwards
        QByteArray copy;           // what the copy beside it holds ("" for none)
        bool reloaded;
    };
    const Case cases[] = {
        {"keep mine", AlertFirstButtonReturn, "base typed", "", false},
        {"use the changed file", AlertSecondButtonReturn, "base\nEXTERNAL\n", "", true},
        {"keep both", AlertThirdButtonReturn, "base typed", "base\nEXTERNAL\n", false},
        {"window closed", std::nullopt, "base typed", "base\nEXTERNAL\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        ScriptedAlertPresenter answers;
        write(folder + "A.txt", "base");
        session->load(folder, "A.txt");
        QSignalSpy replaced(session.get(), &NoteSession::textReplacedFromDisk);
        QSignalSpy created(session.get(), &NoteSession::noteCreated);
        type("base typed");
        // A sync client appends while the save waits for its second.
        appendTo(folder + "A.txt", "\nEXTERNAL\n");
        if (c.answer)
            answers.queueResponse(*c.answer);
        else
            answers.queueWindowClosed();
        ASSERT_TRUE(waitForSave());
        ASSERT_EQ(answers.requests().size(), 1);
        EXPECT_EQ(answers.requests()[0].buttonTitles.size(), 3);
        EXPECT_EQ(contents(folder + "A.txt"), c.note);
        const QString copy = folder + "A (changed elsewhere).txt";
        EXPECT_EQ(QFileInfo::exists(copy), !c.copy.isEmpty());
        if (!c.copy.isEmpty()) {
            EXPECT_EQ(contents(copy), c.copy);
            ASSERT_EQ(created.count(), 1); // the list shows the copy
        }
        EXPECT_EQ(replaced.count(), c.reloaded ? 1 : 0);
        if (c.reloaded)
            EXPECT_EQ(replaced[0][0].toString(), "base\nEXTERNAL\n");
        EXPECT_FALSE(session->hasEdits());
        // Nothing is left to ask about: the next save writes without a question.
        type(c.reloaded ? "base\nEXTERNAL\nmore" : "base typed more");
        EXPECT_TRUE(session->saveEditedString());
        EXPECT_EQ(answers.requests().size(), 1);
    }
}

TEST_F(NoteSessionTest, ASaveDueInTheBackgroundWaitsForTheWindow)
{
    write(folder + "A.txt", "base");
    session->load(folder, "A.txt");
    type("base typed");
    session->windowDidResignMain();
    write(folder + "A.txt", "rewritten by a sync client");
    ASSERT_TRUE(waitForSave());
    // Nobody was asked and nothing was written: both versions are intact.
    EXPECT_TRUE(alerts.requests().isEmpty());
    EXPECT_EQ(contents(folder + "A.txt"), "rewritten by a sync client");
    EXPECT_TRUE(session->hasEdits());
    EXPECT_TRUE(session->changeWaitingForAnswer());

    alerts.queueResponse(AlertThirdButtonReturn); // keep both
    const NoteSession::Reactivation back = session->windowDidBecomeMain();
    EXPECT_FALSE(back.reloaded);
    ASSERT_EQ(alerts.requests().size(), 1);
    EXPECT_EQ(contents(folder + "A.txt"), "base typed");
    EXPECT_EQ(contents(folder + "A (changed elsewhere).txt"), "rewritten by a sync client");
    EXPECT_FALSE(session->hasEdits());
    EXPECT_FALSE(session->changeWaitingForAnswer());
}

TEST_F(NoteSessionTest, ASaveInTheBackgroundWithoutAChangeOnDiskStillWrites)
{
    write(folder + "A.txt", "base");
    session->load(folder, "A.txt");
    type("base typed");
    session->windowDidResignMain();
    ASSERT_TRUE(waitForSave());
    EXPECT_EQ(contents(folder + "A.txt"), "base typed");
    EXPECT_TRUE(alerts.requests().isEmpty());
}

TEST_F(NoteSessionTest, ANewNoteWhoseFileAnotherProgramMadeIsNotOverwritten)
{
    ASSERT_TRUE(session->beginNewNote(folder, "Fresh"));
    type("mine");
    write(folder + "Fresh.txt", "theirs");
    alerts.queueResponse(AlertThirdButtonReturn);
    EXPECT_TRUE(session->saveEditedString());
    EXPECT_EQ(contents(folder + "Fresh.txt"), "mine");
    EXPECT_EQ(contents(folder + "Fresh (changed elsewhere).txt"), "theirs");
}

TEST_F(NoteSessionTest, ANoteDeletedElsewhereIsNotRecreatedUnasked)
{
    struct Case
    {
        const char *what;
        bool removeFolder;
        std::optional<int> answer;
        bool kept;
    };
    const Case cases[] = {
        {"let it go", false, AlertFirstButtonReturn, false},
        {"keep it", false, AlertSecondButtonReturn, true},
        {"closed: kept", false, std::nullopt, true},
        {"folder removed, let go", true, AlertFirstButtonReturn, false},
        {"folder removed, kept", true, AlertSecondButtonReturn, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        ScriptedAlertPresenter answers;
        write(folder + "A.txt", "base");
        session->load(folder, "A.txt");
        QSignalSpy letGo(session.get(), &NoteSession::noteLetGo);
        type("base typed");
        if (c.removeFolder)
            QDir(folder).removeRecursively();
        else
            QFile::remove(folder + "A.txt");
        if (c.answer)
            answers.queueResponse(*c.answer);
        else
            answers.queueWindowClosed();
        EXPECT_TRUE(session->flush());
        ASSERT_EQ(answers.requests().size(), 1);
        EXPECT_EQ(answers.requests()[0].buttonTitles.size(), 2);
        EXPECT_EQ(QFileInfo::exists(folder + "A.txt"), c.kept);
        EXPECT_EQ(QFileInfo::exists(folder), c.kept || !c.removeFolder);
        if (c.kept) {
            EXPECT_EQ(contents(folder + "A.txt"), "base typed");
            EXPECT_TRUE(session->hasNote());
        } else {
            EXPECT_EQ(letGo.count(), 1);
            EXPECT_FALSE(session->hasNote());
        }
        EXPECT_FALSE(session->hasEdits());
        QDir().mkpath(folder);
    }
}

TEST_F(NoteSessionTest, AnEditTheEditorHasNotAnnouncedIsSavedByAFlush)
{
    write(folder + "A.txt", "a");
    write(folder + "B.txt", "b");
    bool unannounced = false;
    view.setUnannouncedEditSource([&] { return std::exchange(unannounced, false); });
    session->load(folder, "A.txt");
    // The keystroke is in the editor; its notice would come 0.1 s later.
    editor.text = "a!";
    unannounced = true;
    EXPECT_FALSE(session->load(folder, "B.txt").refused);
    EXPECT_EQ(contents(folder + "A.txt"), "a!");
    EXPECT_EQ(contents(folder + "B.txt"), "b");
}

// ---------------------------------------------------------------- files that are not plain notes

TEST_F(NoteSessionTest, CreationDateSurvivesSaves)
{
    write(folder + "A.txt", "a");
    if (!TestSupport::keepsUserAttributes(folder))
        GTEST_SKIP() << "no user attributes on this file system";
    const QDateTime born = QFileInfo(folder + "A.txt").birthTime();
    ASSERT_TRUE(waitForTheFileClockToPass(QFileInfo(folder + "A.txt").lastModified()));
    session->load(folder, "A.txt");
    for (const char *text : {"ab", "abc"}) {
        type(text);
        ASSERT_TRUE(session->saveEditedString());
        ASSERT_TRUE(waitForTheFileClockToPass(QFileInfo(folder + "A.txt").lastModified()));
    }
    const QDateTime created = NoteFile::creationDate(folder + "A.txt");
    if (born.isValid())
        EXPECT_EQ(created, born);
    EXPECT_LT(created, QFileInfo(folder + "A.txt").lastModified());

    // A note made here keeps the moment of its first save.
    ASSERT_TRUE(session->beginNewNote(folder, "Fresh"));
    type("one");
    ASSERT_TRUE(session->saveEditedString());
    const QDateTime first = NoteFile::creationDate(folder + "Fresh.txt");
    ASSERT_TRUE(waitForTheFileClockToPass(QFileInfo(folder + "Fresh.txt").lastModified()));
    type("two");
    ASSERT_TRUE(session->saveEditedString());
    EXPECT_EQ(NoteFile::creationDate(folder + "Fresh.txt"), first);
}

TEST_F(NoteSessionTest, ABinaryFileOpensReadOnlyAndIsNeverWritten)
{
    QByteArray bytes(4096, '\0');
    quint32 seed = 23;
    for (char &b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = char(seed >> 24);
    }
    bytes[100] = '\0';
    bytes[200] = '\r';
    write(folder + "Blob.txt", bytes);
    const NoteSession::Loaded loaded = session->load(folder, "Blob.txt");
    EXPECT_FALSE(loaded.editable);
    ASSERT_EQ(alerts.requests().size(), 1);
    EXPECT_EQ(alerts.requests()[0].style, AlertStyle::Informational);
    type(loaded.text + "x");
    session->flush();
    EXPECT_EQ(contents(folder + "Blob.txt"), bytes);

    // Text files stay text, whatever their encoding.
    write(folder + "Latin.txt", "cr\xE8me");
    EXPECT_TRUE(session->load(folder, "Latin.txt").editable);
    EXPECT_EQ(alerts.requests().size(), 1);
}

TEST_F(NoteSessionTest, LinksThatLeadNowhereOpenReadOnlyAndCreateNothing)
{
    const QString outside = dir.path() + "/outside/";
    QDir().mkpath(outside);
    ASSERT_TRUE(QFile::link(outside + "newdir/x.txt", folder + "d.txt"));
    ASSERT_TRUE(QFile::link(folder + "loop2.txt", folder + "loop1.txt"));
    ASSERT_TRUE(QFile::link(folder + "loop1.txt", folder + "loop2.txt"));
    for (const char *name : {"d.txt", "loop1.txt"}) {
        SCOPED_TRACE(name);
        const NoteSession::Loaded loaded = session->load(folder, name);
        EXPECT_FALSE(loaded.editable);
        type("typed anyway");
        session->flush();
        EXPECT_TRUE(QFileInfo(folder + name).isSymLink());
    }
    EXPECT_FALSE(QFileInfo::exists(outside + "newdir"));
    EXPECT_EQ(alerts.requests().size(), 2);

    // A link to a real file is the user's way of filing a note twice: it is written.
    write(outside + "real.txt", "real");
    ASSERT_TRUE(QFile::link(outside + "real.txt", folder + "r.txt"));
    EXPECT_TRUE(session->load(folder, "r.txt").editable);
    type("real edited");
    ASSERT_TRUE(session->saveEditedString());
    EXPECT_TRUE(QFileInfo(folder + "r.txt").isSymLink());
    EXPECT_EQ(contents(outside + "real.txt"), "real edited");
}

TEST_F(NoteSessionTest, APackageWhoseTextLinksOutsideIsNotReadThroughTheLink)
{
    const QString secret = dir.path() + "/secret.md";
    write(secret, "private text elsewhere");
    QDir().mkpath(folder + "P.textbundle");
    ASSERT_TRUE(QFile::link(secret, folder + "P.textbundle/text.md"));
    const NoteSession::Loaded loaded = session->load(folder, "P.textbundle");
    EXPECT_FALSE(loaded.editable);
    EXPECT_TRUE(loaded.text.isEmpty());
    type("over it");
    session->flush();
    EXPECT_EQ(contents(secret), "private text elsewhere");
}

TEST_F(NoteSessionTest, ShortLegacyTextsReadAsWesternAndCanBeSavedAsUtf8)
{
    write(folder + "Old.txt", "cr\xE8me br\xFBl\xE9"
                              "e");
    const NoteSession::Loaded loaded = session->load(folder, "Old.txt");
    EXPECT_EQ(loaded.text, QStringLiteral("crème brûlée"));
    EXPECT_EQ(session->encoding(), "windows-1252");

    type(loaded.text + QStringLiteral(" \u2713"));
    alerts.queueResponse(AlertFirstButtonReturn); // save as UTF-8
    ASSERT_TRUE(session->saveEditedString());
    ASSERT_EQ(alerts.requests().size(), 1);
    EXPECT_EQ(alerts.requests()[0].buttonTitles.size(), 2);
    EXPECT_EQ(contents(folder + "Old.txt"), QStringLiteral("crème brûlée \u2713").toUtf8());
    EXPECT_EQ(session->encoding(), "UTF-8");
}

TEST_F(NoteSessionTest, AFullDiskSaysSo)
{
    const QString small = dir.path() + "/small";
    QDir().mkpath(small);
    const QByteArray target = QFile::encodeName(small);
    const QString command =
        QStringLiteral("mount -t tmpfs -o size=64k tmpfs '%1' 2>/dev/null").arg(small);
    if (geteuid() != 0 || std::system(command.toLocal8Bit().constData()) != 0)
        GTEST_SKIP() << "a small file system cannot be mounted here";
    struct Unmount
    {
        QByteArray path;
        ~Unmount() { std::system(("umount '" + path + "'").constData()); }
    } unmount{target};
    const QString book = small + "/";
    write(book + "A.txt", "a");
    session->load(book, "A.txt");
    type(QString(200 * 1024, QLatin1Char('x')));
    EXPECT_FALSE(session->saveEditedString());
    ASSERT_EQ(alerts.requests().size(), 1);
    EXPECT_TRUE(alerts.requests()[0].informativeText.contains(
        QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << alerts.requests()[0].informativeText.toStdString();
    EXPECT_EQ(contents(book + "A.txt"), "a");
    EXPECT_TRUE(session->hasEdits());
    // Nothing half-written is left behind.
    EXPECT_EQ(filesIn(book), QStringList{"A.txt"});
}

TEST_F(NoteSessionTest, ANoteTooLargeToEditOpensReadOnlyShowingItsBeginning)
{
    session->setMaximumEditableSizeForTesting(1000);
    // A character of two bytes straddles the cut at byte 1000.
    QByteArray big = QByteArray(999, 'a') + "\xC3\xA9" + QByteArray(2000, 'b');
    write(folder + "Big.txt", big);
    const NoteSession::Loaded loaded = session->load(folder, "Big.txt");
    EXPECT_FALSE(loaded.editable);
    EXPECT_EQ(loaded.text, QString(999, QLatin1Char('a')));
    ASSERT_EQ(alerts.requests().size(), 1);
    EXPECT_EQ(alerts.requests()[0].style, AlertStyle::Informational);
    EXPECT_TRUE(alerts.requests()[0].informativeText.contains("Big.txt"));
    // Nothing typed into it reaches the file.
    type(loaded.text + "x");
    session->flush();
    EXPECT_EQ(contents(folder + "Big.txt"), big);

    // Up to the limit a note is edited as ever, in its own encoding.
    write(folder + "Latin.txt", QByteArray(990, 'c') + "r\xE8me");
    const NoteSession::Loaded small = session->load(folder, "Latin.txt");
    EXPECT_TRUE(small.editable);
    EXPECT_TRUE(small.text.endsWith(QStringLiteral("rème")));
    EXPECT_EQ(alerts.requests().size(), 1);
}

// A note file made read-only (mode 0444) in a folder we may write: the atomic save
// would replace it, since a rename asks only the folder. It opens read-only with a
// notice and stays as it is, also for the superuser, whom access() lets write
// anything.
TEST_F(NoteSessionTest, AWriteProtectedNoteOpensReadOnlyAndIsNeverReplaced)
{
    const QString path = folder + "Frozen.txt";
    write(path, "keep me");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    struct stat before;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);

    const NoteSession::Loaded loaded = session->load(folder, "Frozen.txt");
    EXPECT_FALSE(loaded.editable);
    EXPECT_EQ(loaded.text, "keep me");
    ASSERT_EQ(alerts.requests().size(), 1);
    EXPECT_EQ(alerts.requests()[0].style, AlertStyle::Informational);
    EXPECT_TRUE(alerts.requests()[0].informativeText.contains("Frozen.txt"));
    DelayedPerform::ManualClock clock;
    type("changed");
    session->flush();
    clock.advance(NoteSession::saveDelayMs * 2); // past the save: nothing writes
    ASSERT_TRUE(TestSupport::finishBackgroundWork());
    struct stat after;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0444u);
    EXPECT_EQ(contents(path), "keep me");

    // The write itself refuses such a file, whoever asks for it.
    const NoteFile::WriteResult written = NoteFile::write(path, "forced", "UTF-8");
    EXPECT_FALSE(written.ok);
    EXPECT_EQ(written.failure, NoteFile::Failure::ReadOnly);
    EXPECT_EQ(contents(path), "keep me");

    // What decides is the write bits: any of them makes the file writable for us.
    const struct
    {
        mode_t mode;
        bool writeProtected;
    } modes[] = {{0444, true}, {0400, true}, {0555, true}, {0644, false}, {0600, false}};
    for (const auto &m : modes) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), m.mode), 0);
        EXPECT_EQ(NoteFile::isWriteProtected(path), m.writeProtected) << std::oct << m.mode;
    }
    EXPECT_FALSE(NoteFile::isWriteProtected(folder + "Missing.txt"));
    ::chmod(QFile::encodeName(path).constData(), 0644);
    EXPECT_TRUE(session->load(folder, "Frozen.txt").editable);
}

// "Don't Save Now" for a character the note's encoding cannot hold is asked once:
// the saves after the next pauses in typing (full screen hands its text over the
// same way) keep the edit and ask nothing. Leaving the note asks again, since the
// edit would be lost otherwise; a note loaded afresh asks afresh.
TEST_F(NoteSessionTest, TheEncodingQuestionIsAskedOncePerNoteAndEditSession)
{
    const QByteArray latin = "caf\xE9";
    write(folder + "Latin.txt", latin);
    const NoteSession::Loaded loaded = session->load(folder, "Latin.txt");
    ASSERT_NE(session->encoding(), "UTF-8");
    alerts.queueResponse(AlertSecondButtonReturn); // Don't Save Now
    type(loaded.text + QStringLiteral(" \u2603"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return alerts.requests().size() == 1; }, TestSupport::patienceMs));
    for (const char *more : {" a", " b", " c"}) {
        type(editor.text + more);
        ASSERT_TRUE(waitForSave());
    }
    EXPECT_EQ(alerts.requests().size(), 1);
    EXPECT_TRUE(session->hasEdits());
    EXPECT_EQ(contents(folder + "Latin.txt"), latin);

    // Leaving the note: asked again, and this time saved as UTF-8.
    alerts.queueResponse(AlertFirstButtonReturn);
    EXPECT_TRUE(session->flush());
    EXPECT_EQ(alerts.requests().size(), 2);
    EXPECT_EQ(contents(folder + "Latin.txt"), QStringLiteral("caf\u00E9 \u2603 a b c").toUtf8());

    // Another note (or the same one loaded again) is a new edit session.
    write(folder + "Other.txt", latin);
    const NoteSession::Loaded other = session->load(folder, "Other.txt");
    alerts.queueResponse(AlertSecondButtonReturn);
    type(other.text + QStringLiteral(" \u2603"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return alerts.requests().size() == 3; }, TestSupport::patienceMs));
}

// ---------------------------------------------------------------- saving in the background

// The editor's text comes with line feeds alone; a note with other line ends gets
// them back on the writer's thread, never in a conversion that holds the window.
TEST_F(NoteSessionTest, TheSaveInTheBackgroundPutsTheLineEndsBackAsItWrites)
{
    using Style = LineEndings::Style;
    struct Case
    {
        const char *file;
        Style style;
        QByteArray saved;
    };
    const Case cases[] = {
        {"a\r\nb", Style::CRLF, "a\r\nb\r\nc\r\n"},
        {"a\rb", Style::CR, "a\rb\rc\r"},
        {"a\nb", Style::LF, "a\nb\nc\n"},
        {"a\r\nb\n", Style::Mixed, "a\nb\nc\n"},
    };
    int convertedOnTheWindowsThread = 0;
    LineEndings::Text parts;
    view.attachTo(*session);
    view.setTextSource(
        [&] {
            ++convertedOnTheWindowsThread;
            return parts.noteText();
        },
        [] { return 0; });
    view.setBackgroundTextSource([&] { return parts; });
    WriteGate gate(NoteSession::setBeforeBackgroundWriteForTesting);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        write(folder + "A.txt", c.file);
        session->load(folder, "A.txt");
        parts = {QStringLiteral("a\nb\nc\n"), c.style};
        session->textHasChangedAndShouldBeSaved();
        session->saveAfterPause();
        ASSERT_TRUE(gate.arrived());
        EXPECT_NE(gate.threads().last(), QThread::currentThread());
        gate.open();
        ASSERT_TRUE(waitForSave());
        EXPECT_EQ(contents(folder + "A.txt"), c.saved);
        EXPECT_FALSE(session->hasEdits());
    }
    EXPECT_EQ(convertedOnTheWindowsThread, 0);
    EXPECT_TRUE(alerts.requests().isEmpty());
}

TEST_F(NoteSessionTest, AnEditDuringABackgroundWriteIsWrittenAfterIt)
{
    write(folder + "A.txt", "a");
    session->load(folder, "A.txt");
    QSignalSpy saved(session.get(), &NoteSession::noteSaved);
    WriteGate gate(NoteSession::setBeforeBackgroundWriteForTesting);
    type("one");
    session->saveAfterPause();
    ASSERT_TRUE(gate.arrived());
    EXPECT_TRUE(session->savePending());
    // Typed while "one" is being written, and its pause ends before that write does.
    type("two");
    session->saveAfterPause();
    EXPECT_EQ(contents(folder + "A.txt"), "a");
    gate.open();
    // The newer text is written after the older, never counted as written by it.
    ASSERT_TRUE(gate.arrived());
    EXPECT_EQ(contents(folder + "A.txt"), "one");
    EXPECT_TRUE(session->hasEdits());
    EXPECT_TRUE(session->savePending());
    gate.open();
    ASSERT_TRUE(waitForSave());
    EXPECT_EQ(contents(folder + "A.txt"), "two");
    EXPECT_FALSE(session->hasEdits());
    EXPECT_EQ(saved.count(), 2);
    ASSERT_EQ(gate.threads().size(), 2);
    for (QThread *thread : gate.threads())
        EXPECT_NE(thread, QThread::currentThread());
}

TEST_F(NoteSessionTest, WhateverTakesTheNoteWaitsForARunningWrite)
{
    struct Case
    {
        const char *what;
        std::function<void()> act;
        QByteArray expected; // what A holds once the act is over
    };
    const Case cases[] = {
        {"flush", [this] { EXPECT_TRUE(session->flush()); }, "two"},
        {"switch to another note", [this] { EXPECT_FALSE(session->load(folder, "B.txt").refused); },
         "two"},
        {"close", [this] { EXPECT_TRUE(session->close()); }, "two"},
        {"look at the disk", [this] { session->checkDisk(); }, "one"},
        // Quitting: whatever the window did before, the running write ends whole.
        {"quit", [this] { session.reset(); }, "one"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        session = std::make_unique<NoteSession>(*defaults);
        view.attachTo(*session);
        view.setTextSource([this] { return editor.text; }, [this] { return editor.caret; });
        write(folder + "A.txt", "a");
        write(folder + "B.txt", "b");
        session->load(folder, "A.txt");
        {
            WriteGate gate(NoteSession::setBeforeBackgroundWriteForTesting);
            type("one");
            session->saveAfterPause();
            ASSERT_TRUE(gate.arrived());
            type("two");
            {
                // The write is let go while the window's thread waits for it.
                const std::jthread opener = gate.openSoon(10);
                c.act();
            }
            EXPECT_EQ(contents(folder + "A.txt"), c.expected);
        }
        // Nothing written late changes what the act left behind.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        EXPECT_EQ(contents(folder + "A.txt"), c.expected);
        EXPECT_EQ(contents(folder + "B.txt"), "b");
        if (session)
            EXPECT_TRUE(waitForSave());
    }
}

TEST_F(NoteSessionTest, AnOutsideChangeJustAfterABackgroundWriteIsNotOverlooked)
{
    write(folder + "A.txt", "a");
    session->load(folder, "A.txt");
    QSignalSpy replaced(session.get(), &NoteSession::textReplacedFromDisk);
    {
        WriteGate gate(NoteSession::setBeforeBackgroundWriteForTesting);
        type("ours");
        session->saveAfterPause();
        ASSERT_TRUE(gate.arrived());
        gate.open();
        // Written, but not yet taken over by the window's thread, when another
        // program writes.
        QThreadPool::globalInstance()->waitForDone();
        ASSERT_EQ(contents(folder + "A.txt"), "ours");
        write(folder + "A.txt", "theirs");
    }
    ASSERT_TRUE(waitForSave());
    EXPECT_FALSE(session->hasEdits());
    // Nothing of ours is unsaved: the other program's text is shown.
    session->checkDisk();
    ASSERT_EQ(replaced.count(), 1);
    EXPECT_EQ(replaced[0][0].toString(), "theirs");
    EXPECT_EQ(contents(folder + "A.txt"), "theirs");
}

// A big note emptied: its file goes in the background, right after a last look at
// it, as a write replaces the file right after its last look. Another program's
// change landing just before (same size, the file's clock moved on) is asked about,
// and its text stays on disk.
TEST_F(NoteSessionTest, AnEmptiedBigNoteGoesInTheBackgroundUnlessChangedMeanwhile)
{
    for (const bool changedMeanwhile : {false, true}) {
        SCOPED_TRACE(changedMeanwhile);
        startWithBigNoteA();
        // The question waits in the window's bar for an answer.
        session->setAsksInWindow(true);
        const QDateTime written = QFileInfo(folder + "A.txt").lastModified();
        QSignalSpy removed(session.get(), &NoteSession::noteRemoved);
        {
            WriteGate gate(NoteSession::setBeforeBackgroundReplaceForTesting);
            type("");
            session->saveAfterPause();
            ASSERT_TRUE(gate.arrived());
            if (changedMeanwhile) {
                ASSERT_TRUE(waitForTheFileClockToPass(written));
                write(folder + "A.txt", "b");
            }
            EXPECT_EQ(gate.threads().size(), 1);
            EXPECT_NE(gate.threads().first(), QThread::currentThread());
            gate.open();
            ASSERT_TRUE(waitForSave());
        }
        if (changedMeanwhile) {
            EXPECT_EQ(contents(folder + "A.txt"), "b");
            EXPECT_EQ(removed.count(), 0);
            EXPECT_TRUE(session->isAsking());
        } else {
            EXPECT_FALSE(QFileInfo::exists(folder + "A.txt"));
            EXPECT_EQ(removed.count(), 1);
            EXPECT_FALSE(session->hasEdits());
            EXPECT_TRUE(alerts.requests().isEmpty());
            // Typed again: written anew as the note.
            type("again");
            ASSERT_TRUE(session->saveEditedString());
            EXPECT_EQ(contents(folder + "A.txt"), "again");
        }
    }
}

namespace {
// Alerts answered by script; the first one also takes the keyboard from the window,
// as an alert on screen does.
class KeyboardTakingAlerts : public ScriptedAlertPresenter
{
public:
    std::function<void()> whileShown;
    int runModal(const AlertRequest &request) override
    {
        if (const std::function<void()> taken = std::exchange(whileShown, {}))
            taken();
        return ScriptedAlertPresenter::runModal(request);
    }
};
} // namespace

// A save that fails is told once: the alert takes the keyboard from the window, which
// writes what the user typed once more as it loses it, and fails alike.
TEST_F(NoteSessionTest, AFailedSaveIsToldOnce)
{
    // A name so long that the save's temporary file beside it cannot be made (for
    // the superuser too).
    const QString name = QString(240, QLatin1Char('n')) + ".txt";
    write(folder + name, "a");
    session->setAsksInWindow(true);
    session->load(folder, name);
    type("important");
    KeyboardTakingAlerts told;
    told.whileShown = [this] { session->windowDidResignMain(); };
    session->saveAfterPause();
    ASSERT_TRUE(waitForSave());
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitForSave());
    ASSERT_EQ(told.requests().size(), 1);
    EXPECT_EQ(told.requests()[0].style, AlertStyle::Critical);
    EXPECT_TRUE(session->hasEdits());
    // Asked to write it (leaving the note), the user hears why it cannot be again.
    EXPECT_FALSE(session->flush());
    EXPECT_EQ(told.requests().size(), 2);
}

// Another program appends to a big note while its write runs: once the new bytes are
// on disk (the longest stretch of a 10 MB write), or between the write's first look
// at the disk and its start. The append is asked about, never replaced in silence;
// kept both, it survives beside the note.
TEST_F(NoteSessionTest, AnAppendDuringABigWriteIsAskedAboutNotOverwritten)
{
    const QByteArray big = QByteArray("a line of a long note\n").repeated(10 * 1024 * 1024 / 22);
    const std::pair<const char *, WriteGate::Install> seams[] = {
        {"before the rename", NoteSession::setBeforeBackgroundReplaceForTesting},
        {"after the first look", NoteSession::setBeforeBackgroundWriteForTesting},
    };
    for (const auto &[when, install] : seams) {
        SCOPED_TRACE(when);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        ScriptedAlertPresenter answers;
        write(folder + "A.txt", big);
        session->setBackgroundWriteSize(8);
        session->load(folder, "A.txt");
        const QString ours = QString::fromUtf8(big) + "typed";
        {
            WriteGate gate(install);
            type(ours);
            session->saveAfterPause();
            ASSERT_TRUE(gate.arrived());
            appendTo(folder + "A.txt", "APPENDED\n");
            answers.queueResponse(AlertThirdButtonReturn); // keep both
            gate.open(10); // the write, and the one the answer starts
            ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.requests().isEmpty(); },
                                        TestSupport::patienceMs));
        }
        ASSERT_TRUE(waitForSave());
        ASSERT_EQ(answers.requests().size(), 1);
        EXPECT_EQ(answers.requests()[0].buttonTitles.size(), 3);
        EXPECT_EQ(contents(folder + "A.txt"), ours.toUtf8());
        EXPECT_EQ(contents(folder + "A (changed elsewhere).txt"), big + "APPENDED\n");
        EXPECT_FALSE(session->hasEdits());
        session->close();
    }
}

// Keep Both on a note another program made a link to its own file: the copy holds
// the other version itself, and the note (the link's file) takes the edit.
TEST_F(NoteSessionTest, KeepingBothOfALinkedNoteCopiesTheOtherVersionNotTheLink)
{
    for (const qsizetype backgroundSize : {qsizetype(1) << 30, qsizetype(1)}) {
        SCOPED_TRACE(backgroundSize);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        ScriptedAlertPresenter answers;
        const QString elsewhere = dir.filePath("elsewhere.txt");
        QFile::remove(elsewhere);
        write(folder + "A.txt", "base");
        session->setBackgroundWriteSize(backgroundSize);
        session->load(folder, "A.txt");
        type("base typed");
        // A sync client puts a link to its own file in the note's place.
        write(elsewhere, "theirs");
        QFile::remove(folder + "A.txt");
        ASSERT_TRUE(QFile::link(elsewhere, folder + "A.txt"));
        answers.queueResponse(AlertThirdButtonReturn); // keep both
        EXPECT_TRUE(session->flush());
        ASSERT_EQ(answers.requests().size(), 1);
        const QString copy = folder + "A (changed elsewhere).txt";
        EXPECT_FALSE(QFileInfo(copy).isSymLink());
        EXPECT_EQ(contents(copy), "theirs");
        EXPECT_EQ(contents(folder + "A.txt"), "base typed");
        session->close();
    }
}

TEST_F(NoteSessionTest, AFailedBackgroundWriteTellsTheUserAndKeepsTheEdit)
{
    write(folder + "A.txt", "a");
    session->load(folder, "A.txt");
    {
        // The note's file becomes a folder after the check: no write replaces it.
        WriteGate gate(NoteSession::setBeforeBackgroundWriteForTesting, [this] {
            QFile::remove(folder + "A.txt");
            QDir().mkpath(folder + "A.txt/blocker");
        });
        gate.open();
        type("important");
        session->saveAfterPause();
        ASSERT_TRUE(waitForSave());
    }
    ASSERT_EQ(alerts.requests().size(), 1);
    EXPECT_EQ(alerts.requests()[0].style, AlertStyle::Critical);
    EXPECT_TRUE(session->hasEdits());
    // Once the file is back as it was, the edit is written.
    QDir(folder + "A.txt").removeRecursively();
    write(folder + "A.txt", "a");
    EXPECT_TRUE(session->flush());
    EXPECT_EQ(alerts.requests().size(), 1);
    EXPECT_EQ(contents(folder + "A.txt"), "important");
}

// ---------------------------------------------------------------- leaving a big note

TEST_F(NoteSessionTest, LeavingABigNoteWritesItWhileTheWindowTurns)
{
    struct Case
    {
        const char *what;
        std::function<bool()> act; // true when the note was left
    };
    const Case cases[] = {
        {"switch to another note", [this] { return !session->load(folder, "B.txt").refused; }},
        {"open another note", [this] { return !session->open(folder, "B.txt").refused; }},
        {"new note", [this] { return session->beginNewNote(folder, "Fresh"); }},
        {"close (another notebook, quitting)", [this] { return session->close(); }},
        {"flush (an export)", [this] { return session->flush(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        startWithBigNoteA();
        QSignalSpy saved(session.get(), &NoteSession::noteSaved);
        type("the big note as left");
        WriteGate gate(NoteSession::setBeforeBackgroundWriteForTesting);
        TurnsBeforeTheWrite turns(gate);
        EXPECT_TRUE(c.act());
        // Written, whole, before the act is over; the window's thread turned meanwhile.
        EXPECT_EQ(contents(folder + "A.txt"), "the big note as left");
        EXPECT_GE(turns.ticks(), 3);
        ASSERT_EQ(gate.threads().size(), 1);
        EXPECT_NE(gate.threads()[0], QThread::currentThread());
        EXPECT_EQ(saved.count(), 1);
        EXPECT_FALSE(session->savePending());
        EXPECT_EQ(contents(folder + "B.txt"), "b");
        EXPECT_TRUE(alerts.requests().isEmpty());
    }
}

TEST_F(NoteSessionTest, WhatArrivesWhileABigNoteIsWrittenOnLeavingItIsNotLost)
{
    struct Case
    {
        const char *what;
        std::function<void(int tick)> duringTheWrite;
        QByteArray expected;
    };
    const Case cases[] = {
        // A view hands its text over on a timer of its own while the window waits.
        {"an edit handed over",
         [this](int tick) {
             if (tick == 1)
                 type("the newer text of the big note");
         },
         "the newer text of the big note"},
        // Something on a timer needs the note written too (an export starting).
        {"a flush on a timer",
         [this](int tick) {
             if (tick == 3)
                 EXPECT_TRUE(session->flush());
         },
         "the big note as left"},
        // The save after a pause of a newer edit comes due meanwhile.
        {"the save after a pause",
         [this](int tick) {
             if (tick == 1) {
                 type("typed just before the switch");
                 session->saveAfterPause();
             }
         },
         "typed just before the switch"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        startWithBigNoteA();
        type("the big note as left");
        {
            WriteGate gate(NoteSession::setBeforeBackgroundWriteForTesting);
            TurnsBeforeTheWrite turns(gate, c.duringTheWrite);
            EXPECT_FALSE(session->load(folder, "B.txt").refused);
            EXPECT_GE(turns.ticks(), 1);
            EXPECT_EQ(contents(folder + "A.txt"), c.expected);
        }
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        EXPECT_EQ(contents(folder + "A.txt"), c.expected);
        EXPECT_EQ(session->title(), "B");
        EXPECT_FALSE(session->hasEdits());
        EXPECT_TRUE(alerts.requests().isEmpty());
    }
}

TEST_F(NoteSessionTest, ABigNoteThatCannotBeWrittenAloneIsNotLeftUnasked)
{
    struct Case
    {
        const char *what;
        std::function<void()> before;     // just before the note is left
        std::function<void()> atTheWrite; // on the write's thread, after its check
        bool inWindow;                    // asked in the window's bar
        std::optional<int> answer;        // of the one alert expected
        bool left;
        QByteArray note; // what A's file holds afterwards ("" when it is a folder)
    };
    const auto theirs = [this] { writeElsewhere(folder + "A.txt", "theirs"); };
    const auto aFolder = [this] {
        QFile::remove(folder + "A.txt");
        QDir().mkpath(folder + "A.txt/blocker");
    };
    const Case cases[] = {
        // Another program wrote the note: asked, and "keep both" loses neither.
        {"changed on disk, keep both",
         theirs,
         {},
         false,
         AlertThirdButtonReturn,
         true,
         "ours, the big note"},
        {"changed on disk, use theirs", theirs, {}, false, AlertSecondButtonReturn, true, "theirs"},
        // Asked in the bar: the switch waits for the answer.
        {"changed on disk, asked in the window", theirs, {}, true, std::nullopt, false, "theirs"},
        // The write fails (the file became a folder): told once, and the note stays.
        {"write fails", {}, aFolder, false, std::nullopt, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        ScriptedAlertPresenter answers;
        startWithBigNoteA();
        session->setAsksInWindow(c.inWindow);
        QSignalSpy questions(session.get(), &NoteSession::questionRaised);
        type("ours, the big note");
        if (c.answer)
            answers.queueResponse(*c.answer);
        if (c.before)
            c.before();
        bool left = false;
        {
            std::atomic<bool> once{false};
            WriteGate gate(NoteSession::setBeforeBackgroundWriteForTesting, [&] {
                if (c.atTheWrite && !once.exchange(true))
                    c.atTheWrite();
            });
            gate.open(10);
            left = !session->load(folder, "B.txt").refused;
            // A change on disk is found before the gate; the edit kept over it then
            // passes it, as does a write that meets no change.
            const bool kept = c.answer && *c.answer != AlertSecondButtonReturn;
            EXPECT_EQ(gate.threads().size(), c.atTheWrite || kept ? 1 : 0);
        }
        EXPECT_EQ(left, c.left);
        if (c.inWindow) {
            EXPECT_TRUE(answers.requests().isEmpty());
            EXPECT_EQ(questions.count(), 1);
        } else {
            ASSERT_EQ(answers.requests().size(), 1);
            if (c.answer)
                EXPECT_EQ(answers.requests()[0].buttonTitles.size(), 3);
            else
                EXPECT_EQ(answers.requests()[0].style, AlertStyle::Critical);
        }
        EXPECT_EQ(session->title(), c.left ? "B" : "A");
        EXPECT_EQ(session->hasEdits(), !c.left);
        if (c.note.isEmpty())
            EXPECT_TRUE(QFileInfo(folder + "A.txt").isDir());
        else
            EXPECT_EQ(contents(folder + "A.txt"), c.note);
        if (c.answer == AlertThirdButtonReturn)
            EXPECT_EQ(contents(folder + "A (changed elsewhere).txt"), "theirs");
        EXPECT_EQ(contents(folder + "B.txt"), "b");
    }
}

// The user's answer to a change on disk is carried out at once; for a big note the
// write runs on another thread while the window turns, and what it cannot do alone
// (an encoding to ask about, an empty text) is done by the write on the window's
// thread, still without asking about the disk again.
TEST_F(NoteSessionTest, AnAnswerKeepingABigEditWritesItWhileTheWindowTurns)
{
    const QByteArray latin = "caf\xE9";
    struct Case
    {
        const char *what;
        QByteArray before;                    // the note's file as loaded
        QString typed;                        // the edit kept
        std::function<void()> elsewhere;      // what another program does meanwhile
        int answer;                           // the button of the bar pressed
        std::optional<int> encodingAnswer;    // the one alert expected, if any
        std::function<void(int)> duringWrite; // at each turn while the write waits
        QByteArray expected;                  // the note's file afterwards ("" gone)
        QByteArray copy;                      // the copy beside it ("" none)
        bool created;                         // announced as a new file
    };
    const auto theirs = [this] { writeElsewhere(folder + "A.txt", "theirs"); };
    const Case cases[] = {
        {"keep mine",
         "a",
         "mine, the big note",
         theirs,
         0,
         {},
         {},
         "mine, the big note",
         "",
         false},
        {"keep both",
         "a",
         "mine, the big note",
         theirs,
         2,
         {},
         {},
         "mine, the big note",
         "theirs",
         true},
        {"deleted elsewhere, kept",
         "a",
         "mine, the big note",
         [this] { QFile::remove(folder + "A.txt"); },
         1,
         {},
         {},
         "mine, the big note",
         "",
         true},
        // A view hands a newer edit over while the window waits: it follows the write.
        {"keep mine, an edit handed over meanwhile",
         "a",
         "mine, the big note",
         theirs,
         0,
         {},
         [this](int tick) {
             if (tick == 1)
                 type("mine, handed over later");
         },
         "mine, handed over later",
         "",
         false},
        // The note's encoding cannot hold the edit: asked once, written as UTF-8.
        {"keep both, an encoding to ask about",
         latin,
         QStringLiteral("caf\u00E9 \u2603, the big note"),
         theirs,
         2,
         AlertFirstButtonReturn,
         {},
         QStringLiteral("caf\u00E9 \u2603, the big note").toUtf8(),
         "theirs",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        DelayedPerform::ManualClock clock; // no save after a pause comes in between
        ScriptedAlertPresenter answers;
        startWithBigNoteA();
        write(folder + "A.txt", c.before);
        session->load(folder, "A.txt");
        session->setAsksInWindow(true);
        QSignalSpy questions(session.get(), &NoteSession::questionRaised);
        QSignalSpy created(session.get(), &NoteSession::noteCreated);
        QSignalSpy saved(session.get(), &NoteSession::noteSaved);
        type(c.typed);
        c.elsewhere();
        session->checkDisk();
        ASSERT_EQ(questions.count(), 1);
        if (c.encodingAnswer)
            answers.queueResponse(*c.encodingAnswer);
        {
            WriteGate gate(NoteSession::setBeforeBackgroundWriteForTesting);
            TurnsBeforeTheWrite turns(gate, c.duringWrite);
            session->answerQuestion(c.answer);
            // Done before the answer returns, the window's thread turning meanwhile.
            EXPECT_GE(turns.ticks(), 3);
            ASSERT_GE(gate.threads().size(), 1);
            EXPECT_NE(gate.threads()[0], QThread::currentThread());
            EXPECT_EQ(contents(folder + "A.txt"), c.expected);
        }
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        EXPECT_EQ(contents(folder + "A.txt"), c.expected);
        const QString copy = folder + "A (changed elsewhere).txt";
        if (c.copy.isEmpty())
            EXPECT_FALSE(QFileInfo::exists(copy));
        else
            EXPECT_EQ(contents(copy), c.copy);
        EXPECT_EQ(answers.requests().size(), c.encodingAnswer ? 1 : 0);
        EXPECT_EQ(questions.count(), 1); // the disk is not asked about again
        EXPECT_FALSE(session->hasEdits());
        EXPECT_FALSE(session->savePending());
        EXPECT_EQ(created.count(), c.created ? 1 : 0);
        if (c.created)
            EXPECT_EQ(created.at(0).at(0).toString(), "A.txt");
        EXPECT_GE(saved.count() + created.count(), 1);
        // The file is the session's own again: the next edit is written without a
        // question.
        type(c.typed + " again");
        session->saveAfterPause();
        ASSERT_TRUE(waitForSave());
        EXPECT_EQ(contents(folder + "A.txt"), (c.typed + " again").toUtf8());
        EXPECT_EQ(questions.count(), 1);
    }
}

// ---------------------------------------------------------------- reading in the background

namespace {

// A session that reads every note through open() in the background, as the window
// reads a big one.
class NoteSessionReadTest : public NoteSessionTest
{
protected:
    void SetUp() override
    {
        // Reads held at a gate each keep a pool thread; on a machine with two cores
        // the pool would have none left for the work the test waits for.
        QThreadPool::globalInstance()->setMaxThreadCount(
            std::max(QThreadPool::globalInstance()->maxThreadCount(), 8));
        ASSERT_NO_FATAL_FAILURE(NoteSessionTest::SetUp());
        session->setBackgroundReadSize(1);
        read = std::make_unique<QSignalSpy>(session.get(), &NoteSession::noteRead);
    }
    NoteSession::Loaded readOutcome(int index = 0) const
    {
        return read->at(index).at(0).value<NoteSession::Loaded>();
    }
    std::unique_ptr<QSignalSpy> read;
};

} // namespace

// Whatever the file holds, the read in the background ends as the read on the
// window's thread: the same text, encoding, caret and editability, and the same
// alerts, shown once the outcome is in.
TEST_F(NoteSessionReadTest, AReadInTheBackgroundEndsAsTheReadOnTheWindowsThread)
{
    QByteArray blob(4096, '\0');
    quint32 seed = 23;
    for (char &b : blob) {
        seed = seed * 1664525u + 1013904223u;
        b = char(seed >> 24);
    }
    // Files long enough to be read, decoded and hashed in pieces, with a character
    // of several bytes, a surrogate pair or a CR LF across the edges of the pieces.
    const qsizetype piece = TextEncoding::pieceBytes;
    QByteArray straddling = QByteArray(piece - 1, 'a') + "\xE2\x9C\x93";
    straddling += QByteArray(2 * piece - 1 - straddling.size(), 'b') + "\r\n";
    straddling += QByteArray(3 * piece - 2 - straddling.size(), 'c') + "\xF0\x9F\x98\x80z\r\n";
    const auto utf16le = [](const QString &text) {
        return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    };
    // After the mark, a high surrogate ends the first piece and CR ends the second.
    QByteArray wide = QByteArray("\xFF\xFE") + utf16le(QString(piece / 2 - 2, QLatin1Char('a')));
    wide += utf16le(QString::fromUtf8("\xF0\x9F\x98\x80"));
    wide += utf16le(QString((2 * piece - 2 - wide.size()) / 2, QLatin1Char('b')));
    wide += utf16le(QStringLiteral("\r\nend"));
    struct Case
    {
        const char *name;
        QByteArray bytes;
        qint64 maximumEditable = NoteSession::defaultMaximumEditableSize;
        bool writeProtected = false;
    };
    const Case cases[] = {
        {"Straddling.txt", straddling},
        {"Wide straddling.txt", wide},
        // Read as UTF-8 up to the last piece, then as Western.
        {"Western at the end.txt", QByteArray(2 * piece + 10, 'w') + "caf\xE9"},
        {"Not UTF-8 across an edge.txt", QByteArray(piece - 1, 'x') + "\xE2\x9C" + "x\r\n"},
        {"Plain.txt", "first line\r\nsecond line \xE2\x9C\x93\r\n"},
        {"Western.txt", "cr\xE8me br\xFBl\xE9"
                        "e, not UTF-8"},
        {"Wide.txt", QByteArray("\xFF\xFE"
                                "a\0b\0",
                                6)},
        {"Blob.txt", blob},
        {"Big.txt", QByteArray(999, 'a') + "\xC3\xA9" + QByteArray(2000, 'b'), 1000},
        {"Frozen.txt", "keep me", NoteSession::defaultMaximumEditableSize, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder + c.name;
        write(path, c.bytes);
        CursorPositionAttribute::saveCursorPosition(5, path);
        if (c.writeProtected)
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
        session->setMaximumEditableSizeForTesting(c.maximumEditable);

        const qsizetype alertsBefore = alerts.requests().size();
        const NoteSession::Loaded direct = session->load(folder, c.name);
        const QByteArray directEncoding = session->encoding();
        const qsizetype directAlerts = alerts.requests().size() - alertsBefore;
        ASSERT_TRUE(session->close());

        read->clear();
        const qsizetype alertsAtOpen = alerts.requests().size();
        const NoteSession::Loaded opening = session->open(folder, c.name);
        EXPECT_TRUE(opening.reading);
        EXPECT_TRUE(session->isReading());
        EXPECT_EQ(opening.title, direct.title);
        EXPECT_TRUE(opening.text.isEmpty());
        // Nothing is said before the text is in.
        EXPECT_EQ(alerts.requests().size(), alertsAtOpen);
        ASSERT_TRUE(QTest::qWaitFor([&] { return read->count() == 1; }, 10000));
        const NoteSession::Loaded loaded = readOutcome();
        EXPECT_FALSE(session->isReading());
        EXPECT_FALSE(loaded.reading);
        EXPECT_EQ(loaded.text, direct.text);
        EXPECT_EQ(loaded.caret, direct.caret);
        EXPECT_EQ(loaded.editable, direct.editable);
        EXPECT_EQ(loaded.title, direct.title);
        EXPECT_EQ(session->encoding(), directEncoding);
        ASSERT_EQ(alerts.requests().size() - alertsAtOpen, directAlerts);
        for (qsizetype i = 0; i < directAlerts; ++i)
            EXPECT_EQ(alerts.requests()[alertsAtOpen + i].messageText,
                      alerts.requests()[alertsBefore + i].messageText);

        // An editable note is saved as one read on the window's thread; the others
        // are never written.
        type(loaded.text + "!");
        ASSERT_TRUE(session->flush());
        ASSERT_TRUE(TestSupport::finishBackgroundWork());
        if (loaded.editable)
            EXPECT_EQ(*NoteFile::decode(contents(path), directEncoding), loaded.text + "!");
        else
            EXPECT_EQ(contents(path), c.bytes);
        ASSERT_TRUE(session->close());
    }
}

// A read dropped midway gives its thread back before its next piece: the rest of a
// big file is neither read, decoded nor hashed, whether the note that overtook it is
// read at once or there is none.
TEST_F(NoteSessionReadTest, ADroppedReadStopsBeforeItsNextPiece)
{
    // Not UTF-8 at its very end: read, decoded twice, then hashed, in pieces each.
    const QByteArray big = QByteArray(4 * TextEncoding::pieceBytes + 7, 'a') + "caf\xE9";
    write(folder + "Big.txt", big);
    write(folder + "Small.txt", "small");
    std::atomic<int> asked{0};
    std::atomic<int> holdAt{-1};
    QSemaphore arrived;
    QSemaphore gate;
    NoteSession::setBetweenBackgroundReadPiecesForTesting([&] {
        if (asked++ == holdAt.load()) {
            arrived.release();
            gate.acquire();
        }
    });
    const auto unhook =
        qScopeGuard([] { NoteSession::setBetweenBackgroundReadPiecesForTesting({}); });

    // The whole read, for the number of pieces.
    const QString text = session->load(folder, "Big.txt").text;
    ASSERT_EQ(text.size(), big.size());
    ASSERT_EQ(asked.load(), 0); // the read on the window's thread goes in one go
    ASSERT_TRUE(session->open(folder, "Big.txt").reading);
    ASSERT_TRUE(QTest::qWaitFor([&] { return read->count() == 1; }, TestSupport::patienceMs));
    EXPECT_EQ(readOutcome().text, text);
    const int whole = asked.load();
    // The bytes, two decodings and the hash: four pieces or more each.
    EXPECT_GE(whole, 4 * 4);
    ASSERT_TRUE(session->close());

    for (const bool loadNext : {true, false}) {
        for (const int at : {0, whole / 2, whole - 1}) {
            SCOPED_TRACE(testing::Message() << (loadNext ? "load" : "close") << " at " << at);
            read->clear();
            asked = 0;
            holdAt = at;
            ASSERT_TRUE(session->open(folder, "Big.txt").reading);
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return arrived.tryAcquire(); }, TestSupport::patienceMs));
            if (loadNext)
                EXPECT_EQ(session->load(folder, "Small.txt").text, "small");
            else
                ASSERT_TRUE(session->close());
            gate.release();
            ASSERT_TRUE(TestSupport::finishBackgroundWork());
            // Asked once more (where it was held), never after.
            EXPECT_EQ(asked.load(), at + 1);
            EXPECT_EQ(read->count(), 0);
            holdAt = -1;
            ASSERT_TRUE(session->close());
        }
    }
    EXPECT_EQ(contents(folder + "Big.txt"), big);
    EXPECT_EQ(contents(folder + "Small.txt"), "small");
}

// While a note's text is read nothing is written, to it or to the note before it,
// whatever is typed, saved, flushed or closed; the read then shows the file as it is.
TEST_F(NoteSessionReadTest, NothingIsWrittenWhileANoteIsRead)
{
    write(folder + "Left.txt", "left");
    write(folder + "Read.txt", "read");
    session->setBackgroundReadSize(100); // "Left.txt" is read at once
    ASSERT_FALSE(session->open(folder, "Left.txt").reading);
    type("left edited");
    session->setBackgroundReadSize(1);
    DelayedPerform::ManualClock clock;
    {
        WriteGate gate(NoteSession::setBeforeBackgroundReadForTesting);
        // Leaving the edited note writes it first.
        ASSERT_TRUE(session->open(folder, "Read.txt").reading);
        ASSERT_TRUE(gate.arrived());
        EXPECT_EQ(contents(folder + "Left.txt"), "left edited");
        // An editor that still showed the note left, typing and saving.
        type("typed while reading");
        EXPECT_TRUE(session->flush());
        type("typed again");
        EXPECT_TRUE(session->saveEditedString());
        type("and once more");
        clock.advance(NoteSession::saveDelayMs * 2);
        session->windowDidResignMain();
        session->windowDidBecomeMain();
        EXPECT_FALSE(session->hasEdits());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !session->savePending(); }));
        gate.open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return read->count() == 1; }, 10000));
    }
    ASSERT_TRUE(TestSupport::finishBackgroundWork());
    EXPECT_EQ(contents(folder + "Read.txt"), "read");
    EXPECT_EQ(contents(folder + "Left.txt"), "left edited");
    EXPECT_EQ(readOutcome().text, "read");
    EXPECT_TRUE(readOutcome().editable);
    EXPECT_FALSE(session->hasEdits());
    // Once the text is in the note is saved as any other.
    type("read edited");
    ASSERT_TRUE(session->flush());
    EXPECT_EQ(contents(folder + "Read.txt"), "read edited");
}

// The newest note asked for wins: the read it overtook never shows and never writes,
// whether the next note is read in the background too, at once, made new or none.
TEST_F(NoteSessionReadTest, TheNewestNoteWinsOverARunningRead)
{
    write(folder + "First.txt", "first");
    write(folder + "Second.txt", "second");
    enum class Next { Read, Load, New, Close, Gone };
    const std::pair<Next, const char *> nexts[] = {{Next::Read, "another read"},
                                                   {Next::Load, "a read at once"},
                                                   {Next::New, "a new note"},
                                                   {Next::Close, "no note"},
                                                   {Next::Gone, "the session gone"}};
    for (const auto &[next, what] : nexts) {
        SCOPED_TRACE(what);
        read->clear();
        {
            WriteGate gate(NoteSession::setBeforeBackgroundReadForTesting);
            ASSERT_TRUE(session->open(folder, "First.txt").reading);
            ASSERT_TRUE(gate.arrived());
            switch (next) {
            case Next::Read:
                ASSERT_TRUE(session->open(folder, "Second.txt").reading);
                ASSERT_TRUE(gate.arrived());
                break;
            case Next::Load:
                EXPECT_EQ(session->load(folder, "Second.txt").text, "second");
                break;
            case Next::New:
                ASSERT_TRUE(session->beginNewNote(folder, "Third"));
                break;
            case Next::Close:
                ASSERT_TRUE(session->close());
                break;
            case Next::Gone:
                read.reset();
                session.reset();
                break;
            }
            if (session) {
                EXPECT_EQ(session->isReading(), next == Next::Read);
                // What is typed now is the newest note's.
                type("typed");
            }
            gate.open(2);
            ASSERT_TRUE(TestSupport::finishBackgroundWork());
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(contents(folder + "First.txt"), "first");
        if (!session) {
            session = std::make_unique<NoteSession>(*defaults);
            view.attachTo(*session);
            view.setTextSource([this] { return editor.text; }, [this] { return editor.caret; });
            session->setBackgroundReadSize(1);
            read = std::make_unique<QSignalSpy>(session.get(), &NoteSession::noteRead);
            continue;
        }
        if (next == Next::Read) {
            ASSERT_EQ(read->count(), 1);
            EXPECT_EQ(readOutcome().text, "second");
            EXPECT_EQ(session->fileName(), "Second.txt");
        } else {
            EXPECT_EQ(read->count(), 0);
        }
        ASSERT_TRUE(session->flush());
        ASSERT_TRUE(TestSupport::finishBackgroundWork());
        EXPECT_EQ(contents(folder + "Second.txt"), next == Next::Load ? "typed" : "second");
        EXPECT_EQ(QFileInfo::exists(folder + "Third.txt"), next == Next::New);
        QFile::remove(folder + "Third.txt");
        write(folder + "Second.txt", "second");
        ASSERT_TRUE(session->close());
    }
}

// A file changed or deleted by another program while it is read: before its bytes
// are taken the read shows it as it is then; after, the change is seen at the next
// look (the one the watch asked for meanwhile), never written over.
TEST_F(NoteSessionReadTest, AChangeOnDiskDuringTheReadIsNotOverlooked)
{
    struct Case
    {
        const char *what;
        bool afterTheBytes;
        bool deleted;
    };
    const Case cases[] = {{"changed before the read", false, false},
                          {"deleted before the read", false, true},
                          {"changed after the bytes were read", true, false},
                          {"deleted after the bytes were read", true, true}};
    const QString path = folder + "Shared.txt";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write(path, "ours as read");
        read->clear();
        QSignalSpy replaced(session.get(), &NoteSession::textReplacedFromDisk);
        {
            WriteGate gate(c.afterTheBytes ? NoteSession::setAfterBackgroundReadForTesting
                                           : NoteSession::setBeforeBackgroundReadForTesting);
            ASSERT_TRUE(session->open(folder, "Shared.txt").reading);
            ASSERT_TRUE(gate.arrived());
            if (c.deleted)
                ASSERT_TRUE(QFile::remove(path));
            else
                write(path, "theirs, and longer");
            // What the watch does on the change: looked at once the text is in.
            session->checkDisk();
            gate.open();
            ASSERT_TRUE(QTest::qWaitFor([&] { return read->count() == 1; }, 10000));
        }
        const NoteSession::Loaded loaded = readOutcome();
        EXPECT_TRUE(loaded.editable);
        if (!c.afterTheBytes) {
            EXPECT_EQ(loaded.text, c.deleted ? "" : "theirs, and longer");
        } else {
            EXPECT_EQ(loaded.text, "ours as read");
            if (!c.deleted) {
                // Nothing of the user's is at stake: the file as it is now is shown.
                ASSERT_TRUE(QTest::qWaitFor([&] { return replaced.count() == 1; }, 10000));
                EXPECT_EQ(replaced[0][0].toString(), "theirs, and longer");
            }
        }
        EXPECT_FALSE(session->hasEdits());
        // An edit then never goes over the other program's change unasked.
        const qsizetype alertsBefore = alerts.requests().size();
        type("typed");
        if (c.afterTheBytes && c.deleted) {
            // Asked; the user lets the note go.
            alerts.queueResponse(AlertFirstButtonReturn);
            session->flush();
            EXPECT_EQ(alerts.requests().size(), alertsBefore + 1);
            EXPECT_FALSE(QFileInfo::exists(path));
        } else {
            // Typed into the file as it is on disk: written without a question.
            EXPECT_TRUE(session->flush());
            EXPECT_EQ(alerts.requests().size(), alertsBefore);
            EXPECT_EQ(contents(path), "typed");
        }
        ASSERT_TRUE(TestSupport::finishBackgroundWork());
        session->close();
    }
}
