/*
 * Tests for NoteSession, which loads a note from a notebook folder and saves the editor's text
 * back to it. The text and caret are read from a FakeEditor through the text source set in SetUp.
 * type() marks the text edited, and the session writes it once saveDelayMs has passed after the
 * last edit, or earlier on flush, close, save or a switch to another note. Failures, conflicting
 * changes on disk, mixed markup and locked files are raised through alerts recorded by
 * ScriptedAlertPresenter; scripted answers must be queued before the call that asks. Tests that
 * depend on extended attributes or file flags skip those checks when the filesystem or the run's
 * privileges don't support them.
 */
#include "documents/textbundle.h"
#include "library/colorlabel.h"
#include "library/notesession.h"
#include "platform/alertpresenter.h"
#include "platform/fileattributes.h"
#include "platform/fileflags.h"
#include "platform/userdefaults.h"
#include "shared/cursorpositionattribute.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/time.h>

#include <memory>

namespace {

// Returns "<missing>" when the file can't be opened, so a deleted or unreadable note fails a
// comparison instead of matching empty contents.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// ASSERT_TRUE can only be used in a function returning void; on failure it ends this helper, not
// the calling test.
void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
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
    // Each test gets a fresh temporary notebook with its own defaults file, so settings such as
    // the note extension never leak between tests.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + "/book/";
        QDir().mkpath(folder);
        // `defaults` is declared before `session` and passed to it by reference, so it is created
        // first and destroyed last.
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
        session = std::make_unique<NoteSession>(*defaults);
        // The session reads `editor` through `this` each time it saves, so changing editor.text
        // after type() changes what a pending save writes.
        session->setTextSource([this] { return editor.text; }, [this] { return editor.caret; });
    }

    void type(const QString &text)
    {
        editor.text = text;
        // The text is set before the session is told, because a save started by this call reads
        // editor.text.
        session->textHasChangedAndShouldBeSaved();
    }

    // Waits 300 ms past the save delay, giving a pending timer time to fire.
    void waitForSave() { QTest::qWait(NoteSession::saveDelayMs + 300); }

    QTemporaryDir dir;
    QString folder;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<NoteSession> session;
    FakeEditor editor;
    ScriptedAlertPresenter alerts;
};

} // namespace

TEST_F(NoteSessionTest, LoadRestoresTheCaretClampedToTheText)
{
    write(folder + "Idea.txt", "short");
    CursorPositionAttribute::saveCursorPosition(3, folder + "Idea.txt");
    // The title is the file name without its extension.
    NoteSession::Loaded loaded = session->load(folder, "Idea.txt");
    EXPECT_EQ(loaded.text, "short");
    EXPECT_EQ(loaded.title, "Idea");
    // The saved caret is checked only where the filesystem stores the attribute; elsewhere load
    // has nothing to restore.
    if (FileAttributes::read(folder + "Idea.txt",
                             CursorPositionAttribute::DocumentCursorPositionAttribute))
        EXPECT_EQ(loaded.caret, 3);

    CursorPositionAttribute::saveCursorPosition(500, folder + "Idea.txt");
    loaded = session->load(folder, "Idea.txt");
    // 500 is past the end of "short", so the caret is clamped to its length, 5.
    EXPECT_EQ(loaded.caret, 5);
    EXPECT_FALSE(session->hasEdits());
}

TEST_F(NoteSessionTest, ABurstOfEditsWritesOnceAfterTheLast)
{
    write(folder + "Idea.txt", "start");
    session->load(folder, "Idea.txt");
    QSignalSpy saved(session.get(), &NoteSession::noteSaved);
    // Five edits 100 ms apart. No save appears before the last one only while saveDelayMs is
    // longer than 100 ms, because each edit puts the write off again.
    for (int i = 1; i <= 5; ++i) {
        type(QStringLiteral("start").append(QString(i, QLatin1Char('!'))));
        QTest::qWait(100);
    }
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(contents(folder + "Idea.txt"), "start");
    waitForSave();
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(contents(folder + "Idea.txt"), "start!!!!!");
    EXPECT_FALSE(session->hasEdits());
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
    // Writing a "probe" attribute checks whether the filesystem keeps attributes before the caret
    // saved on A is checked.
    if (FileAttributes::write(folder + "B.txt", "probe", "1") == FileAttributes::Status::Ok)
        EXPECT_EQ(CursorPositionAttribute::getCursorPositionForDocument(folder + "A.txt"), 4);
    // The timer armed for A must not write B's text into anything later.
    editor.text = "b";
    // The editor now shows B's text. A timer left over from A would write "b" into A.txt, which
    // the next check would catch.
    waitForSave();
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
    // A process running as root can still create files in a read-only folder, so this probe
    // decides which way the write is made to fail.
    const bool rootCanWriteAnyway = QFile(folder + "probe").open(QIODevice::WriteOnly);
    if (rootCanWriteAnyway) {
        QFile::remove(folder + "probe");
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Root ignores permissions: make the target a folder, which no write replaces.
        QFile::remove(folder + "A.txt");
        // A non-empty directory at the note's path can't be replaced by a file, so the write fails
        // even for root.
        QDir().mkpath(folder + "A.txt/blocker");
    }
    EXPECT_FALSE(session->saveEditedString());
    EXPECT_TRUE(session->hasEdits());
    ASSERT_EQ(alerts.requests().size(), 1);
    EXPECT_EQ(alerts.requests()[0].style, AlertStyle::Critical);

    // Switching away is refused while the edit cannot be written.
    write(folder + "B.txt", "b");
    // The pending edit would be lost if the switch went ahead, so the load is refused and the
    // session stays on A.
    EXPECT_TRUE(session->load(folder, "B.txt").refused);
    EXPECT_EQ(session->title(), "A");

    // Once the folder can take it again, the next attempt writes the edit.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (rootCanWriteAnyway)
        QDir(folder + "A.txt").removeRecursively();
    // The permissions and blocker are gone now, so the next attempt writes the edit.
    EXPECT_TRUE(session->flush());
    EXPECT_EQ(contents(folder + "A.txt"), "important");
    EXPECT_FALSE(session->hasEdits());
}

TEST_F(NoteSessionTest, UnrepresentableCharacterFailsInsteadOfBeingReplaced)
{
    // These bytes are not valid UTF-8, so the session must detect another encoding, which the
    // assertion below requires.
    write(folder + "Latin.txt", "caf\xE9 cr\xE8me br\xFBl\xE9e");
    const NoteSession::Loaded loaded = session->load(folder, "Latin.txt");
    ASSERT_NE(session->encoding(), "UTF-8");
    // U+2603 can't be written in the detected encoding. The save fails and leaves the file's bytes
    // unchanged instead of writing a replacement character.
    type(loaded.text + QStringLiteral(" \u2603"));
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
    // The spy is attached after beginNewNote, so it counts only what the first save emits: the
    // created file's name.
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
    // The value comes first and the key second; the new note takes "md" as its extension.
    defaults->setString("md", "defaultFileExtensionForEntries");
    session->beginNewNote(folder, "Doc");
    type("text");
    ASSERT_TRUE(session->saveEditedString());
    EXPECT_TRUE(QFileInfo::exists(folder + "Doc.md"));
}

TEST_F(NoteSessionTest, EmptyTextDeletesTheFile)
{
    write(folder + "A.txt", "a");
    // A folder named like the note holds files of its own; deleting the empty note must leave it.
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
    // With "textbundle" the note is a package directory, and its text is a file inside it named
    // text.<something>.
    defaults->setString("textbundle", "defaultFileExtensionForEntries");
    ASSERT_TRUE(session->beginNewNote(folder, "Pack"));
    QSignalSpy created(session.get(), &NoteSession::noteCreated);
    type("packaged text");
    ASSERT_TRUE(session->saveEditedString());
    EXPECT_EQ(created.count(), 1);
    const QString textFile = session->textFilePath();
    EXPECT_TRUE(textFile.startsWith(folder + "Pack.textbundle/text."));
    EXPECT_EQ(contents(textFile), "packaged text");

    // Emptying the text removes only the text file; the package directory stays.
    type("");
    ASSERT_TRUE(session->saveEditedString());
    EXPECT_FALSE(QFileInfo::exists(textFile));
    EXPECT_TRUE(QFileInfo(folder + "Pack.textbundle").isDir());
}

TEST_F(NoteSessionTest, MixedMarkupsWarnOncePerLoad)
{
    // The setting chooses Markdown, so a Textile bundle has the other markup and triggers one
    // alert.
    defaults->setInteger(1, "TypographyUseMarkupLanguage"); // Markdown
    ASSERT_TRUE(
        Textbundle::writeTextbundleForString("h1. T", folder + "T.textbundle", {}, "textile"));
    ASSERT_TRUE(
        Textbundle::writeTextbundleForString("# M", folder + "M.textbundle", {}, "markdown"));
    const NoteSession::Loaded textile = session->load(folder, "T.textbundle");
    EXPECT_EQ(textile.text, "h1. T");
    EXPECT_EQ(alerts.requests().size(), 1);
    // Loading the Markdown bundle matches the setting and adds no alert.
    session->load(folder, "M.textbundle");
    EXPECT_EQ(alerts.requests().size(), 1);
}

TEST_F(NoteSessionTest, ReactivationReloadsAChangedFile)
{
    write(folder + "A.txt", "mine");
    session->load(folder, "A.txt");
    // Resigning before the outside write records the file's state, so the next activation can
    // compare against it.
    session->windowDidResignMain();
    QTest::qWait(20);
    write(folder + "A.txt", "changed elsewhere");
    {
        QFile file(folder + "A.txt");
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The modification time is set 5 s ahead so it differs from the recorded one even on
        // filesystems with coarse timestamps.
        file.setFileTime(QDateTime::currentDateTime().addSecs(5),
                         QFileDevice::FileModificationTime);
    }
    const NoteSession::Reactivation back = session->windowDidBecomeMain();
    EXPECT_TRUE(back.reloaded);
    EXPECT_EQ(back.text, "changed elsewhere");
    // There were no edits to keep, so the file is reloaded without asking.
    EXPECT_TRUE(alerts.requests().isEmpty());
    // Nothing changed since: the next activation reloads nothing.
    EXPECT_FALSE(session->windowDidBecomeMain().reloaded);
}

TEST_F(NoteSessionTest, ReactivationNeverReloadsOverUnsavedEdits)
{
    write(folder + "A.txt", "base");
    session->load(folder, "A.txt");
    type("my unsaved edit");
    {
        QFile file(folder + "A.txt");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("their edit");
        file.flush();
        file.setFileTime(QDateTime::currentDateTime().addSecs(5),
                         QFileDevice::FileModificationTime);
    }
    // First answer: keep mine, which is written over theirs.
    alerts.queueResponse(AlertFirstButtonReturn);
    NoteSession::Reactivation back = session->windowDidBecomeMain();
    EXPECT_FALSE(back.reloaded);
    EXPECT_EQ(alerts.requests().size(), 1);
    EXPECT_EQ(contents(folder + "A.txt"), "my unsaved edit");
    EXPECT_FALSE(session->hasEdits());

    // Again, now taking theirs: the edit is dropped on purpose and no save follows.
    type("another edit");
    {
        QFile file(folder + "A.txt");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("theirs again");
        file.flush();
        // 10 s ahead, so this time is newer than the write just made by keeping mine.
        file.setFileTime(QDateTime::currentDateTime().addSecs(10),
                         QFileDevice::FileModificationTime);
    }
    // The second button takes the disk version, which drops the pending edit.
    alerts.queueResponse(AlertSecondButtonReturn);
    back = session->windowDidBecomeMain();
    EXPECT_TRUE(back.reloaded);
    EXPECT_EQ(back.text, "theirs again");
    EXPECT_FALSE(session->hasEdits());
    // The timer armed by "another edit" must not fire a write after the reload; the file keeps the
    // reloaded text.
    waitForSave();
    EXPECT_EQ(contents(folder + "A.txt"), "theirs again");
}

TEST_F(NoteSessionTest, ReactivationNoticesAChangedFolder)
{
    write(folder + "A.txt", "a");
    session->load(folder, "A.txt");
    // Nothing was recorded by a resign yet, and nothing changed, so no folder change is reported.
    EXPECT_FALSE(session->windowDidBecomeMain().folderChanged);
    session->windowDidResignMain();
    QTest::qWait(20);
    write(folder + "New.txt", "n");
    ::utimes(QFile::encodeName(folder).constData(), nullptr);
    EXPECT_TRUE(session->windowDidBecomeMain().folderChanged);
    // Once reported, the change is taken as seen.
    EXPECT_FALSE(session->windowDidBecomeMain().folderChanged);
}

TEST_F(NoteSessionTest, SaveKeepsTheLabelAndCursorOnTheFile)
{
    write(folder + "A.txt", "a");
    // The filesystem can't hold the label, the caret or the probe attribute, so the whole test is
    // skipped.
    if (FileAttributes::write(folder + "A.txt", "probe", "1") ==
        FileAttributes::Status::NotSupported)
        GTEST_SKIP();
    ColorLabel::setLabelForFile(ColorLabel::Green, folder + "A.txt");
    const NoteSession::Loaded loaded = session->load(folder, "A.txt");
    EXPECT_EQ(loaded.label, int(ColorLabel::Green));
    editor.caret = 2;
    type("ab");
    ASSERT_TRUE(session->saveEditedString());
    EXPECT_EQ(ColorLabel::labelForFile(folder + "A.txt"), int(ColorLabel::Green));
    EXPECT_EQ(CursorPositionAttribute::getCursorPositionForDocument(folder + "A.txt"), 2);
    // An attribute the session knows nothing about must also survive the rewrite.
    EXPECT_EQ(FileAttributes::read(folder + "A.txt", "probe").value_or("-"), "1");
}

TEST_F(NoteSessionTest, ALockedNoteIsOfferedForUnlockingOncePerFile)
{
    write(folder + "Locked.txt", "x");
    if (!FileFlags::setImmutable(folder + "Locked.txt", true))
        GTEST_SKIP() << "setting the immutable flag needs privileges this run does not have";
    // The answer is queued before load, because loading the locked file is what asks.
    alerts.queueResponse(AlertSecondButtonReturn); // keep it locked
    session->load(folder, "Locked.txt");
    EXPECT_EQ(alerts.requests().size(), 1);
    EXPECT_TRUE(FileFlags::isImmutable(folder + "Locked.txt"));
    // The offer is made only once per file, so reloading the same locked file asks nothing.
    session->load(folder, "Locked.txt");
    EXPECT_EQ(alerts.requests().size(), 1);

    // A save into the locked file fails and says so; the edit stays pending.
    type("y");
    EXPECT_FALSE(session->saveEditedString());
    // The failed save raises a second alert, and the edit stays pending.
    EXPECT_EQ(alerts.requests().size(), 2);

    write(folder + "Other.txt", "o");
    FileFlags::setImmutable(folder + "Other.txt", true);
    alerts.queueResponse(AlertFirstButtonReturn); // unlock
    // Locked.txt is unlocked by hand so flush can write the pending edit; otherwise the switch to
    // Other.txt would be refused.
    FileFlags::setImmutable(folder + "Locked.txt", false);
    session->flush();
    session->load(folder, "Other.txt");
    // Other.txt was offered for unlocking and the queued first button unlocked it.
    EXPECT_FALSE(FileFlags::isImmutable(folder + "Other.txt"));
}
