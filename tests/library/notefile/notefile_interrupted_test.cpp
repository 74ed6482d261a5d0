// A save of a note killed at each step of its atomic write, and another program's
// change to the note's permissions and attributes made while the save writes: the
// note keeps its colour label, creation date, caret, other attributes and mode
// whatever the moment.

#include "library/notefile/colorlabel.h"
#include "library/notefile/cursorpositionattribute.h"
#include "library/notefile/notefile.h"
#include "library/notes/notefileoperations.h"
#include "platform/fileattributes.h"
#include "platform/filemanager.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using TestSupport::readFile;
using TestSupport::writeFile;

constexpr char interruptedFolderVariable[] = "LOREWICK_INTERRUPTED_SAVE_FOLDER";
constexpr char interruptedStepVariable[] = "LOREWICK_INTERRUPTED_SAVE_STEP";
constexpr char interruptedStampsVariable[] = "LOREWICK_INTERRUPTED_SAVE_STAMPS";

const QString creationName = QLatin1String(NoteFile::CreationDateAttribute);
const QString caretName = QLatin1String(CursorPositionAttribute::DocumentCursorPositionAttribute);

mode_t modeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

QByteArray attributeOf(const QString &path, const QString &name)
{
    return FileAttributes::read(path, name).value_or("(none)");
}

// Readable in a failure's message, to the millisecond the attribute keeps.
QString creationOf(const QString &path)
{
    return NoteFile::creationDate(path).toUTC().toString(Qt::ISODateWithMs);
}

QStringList leftoverTemporaries(const QString &folder)
{
    QStringList names;
    for (const QString &name : FileManager::contentsOfDirectory(folder))
        if (FileManager::isLeftoverTemporaryName(name))
            names << name;
    return names;
}

} // namespace

// Run by the kill test as a child process, never on its own: saves the note of the
// folder named in the environment (setting the caret and label where it says so) and
// is killed at the step of the write named there.
TEST(InterruptedNoteSave, ChildSavesTheNote)
{
    const QString folder = qEnvironmentVariable(interruptedFolderVariable);
    const QByteArray killAt = qgetenv(interruptedStepVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "started only by AKilledSaveLeavesTheNotesAttributes";
    FileManager::setStepHookForTesting([killAt](const char *step) {
        if (killAt == step)
            ::kill(::getpid(), SIGKILL);
    });
    NoteFile::Stamps stamps;
    if (qEnvironmentVariableIsSet(interruptedStampsVariable))
        stamps = {99, int(ColorLabel::Blue)};
    NoteFile::write(folder + "/Note.txt", "the new text", "UTF-8", {}, stamps);
    writeFile(folder + "/../child-not-killed", "the step never came");
}

// Killed before the rename the note is as it was; killed after it, the note is the
// new text with everything the old file carried, and the caret and label the save
// set. The temporary file a kill leaves
// goes at the next start, and the next save keeps the first creation date (it never
// becomes the time of the crash).
TEST(InterruptedNoteSave, AKilledSaveLeavesTheNotesAttributes)
{
    const struct
    {
        const char *step;
        bool replaced;
        bool storedCreation; // the note carries the creation date attribute already
        bool stamped;        // the save sets the caret and label
    } cases[] = {
        {"written", false, true, false},  {"attributes", false, true, false},
        {"replaced", true, true, false},  {"attributes", false, false, false},
        {"replaced", true, false, false}, {"attributes", false, true, true},
        {"replaced", true, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.step) + (c.storedCreation ? ", creation date stored" : "") +
                     (c.stamped ? ", caret and label set" : ""));
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString folder = dir.filePath("book");
        const QString note = folder + "/Note.txt";
        writeFile(note, "the old text");
        if (!TestSupport::keepsUserAttributes(folder))
            GTEST_SKIP() << "no user attributes on this file system";
        ASSERT_TRUE(ColorLabel::setLabelForFile(ColorLabel::Red, note));
        ASSERT_TRUE(CursorPositionAttribute::saveCursorPosition(7, note));
        ASSERT_EQ(FileAttributes::write(note, "org.example.tag", "kept"),
                  FileAttributes::Status::Ok);
        if (c.storedCreation)
            ASSERT_EQ(FileAttributes::write(note, creationName, "2001-02-03T04:05:06.789Z"),
                      FileAttributes::Status::Ok);
        ASSERT_EQ(::chmod(QFile::encodeName(note).constData(), 0640), 0);
        const QString created = creationOf(note);
        ASSERT_FALSE(created.isEmpty());
        QDir().mkpath(dir.filePath("tmp"));

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(interruptedFolderVariable, folder);
        environment.insert(interruptedStepVariable, c.step);
        if (c.stamped)
            environment.insert(interruptedStampsVariable, "1");
        environment.insert("TMPDIR", dir.filePath("tmp"));
        child.setProcessEnvironment(environment);
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({"--gtest_filter=InterruptedNoteSave.ChildSavesTheNote"});
        child.start();
        ASSERT_TRUE(child.waitForFinished(60000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit)
            << child.readAll().toStdString() << readFile(dir.filePath("child-not-killed")).data();

        const bool stampsWritten = c.stamped && c.replaced;
        const int label = stampsWritten ? ColorLabel::Blue : ColorLabel::Red;
        EXPECT_EQ(readFile(note), c.replaced ? "the new text" : "the old text");
        EXPECT_EQ(ColorLabel::labelForFile(note), label);
        EXPECT_EQ(CursorPositionAttribute::getCursorPositionForDocument(note),
                  stampsWritten ? 99 : 7);
        EXPECT_EQ(attributeOf(note, "org.example.tag"), "kept");
        EXPECT_EQ(creationOf(note), created);
        EXPECT_EQ(modeOf(note), mode_t(0640));

        // The next start, and the next save.
        EXPECT_EQ(NoteFileOperations::repairInterrupted(folder + "/"), c.replaced ? 0 : 1);
        EXPECT_EQ(leftoverTemporaries(folder), QStringList());
        ASSERT_TRUE(NoteFile::write(note, "saved after the start", "UTF-8").ok);
        EXPECT_EQ(creationOf(note), created);
        EXPECT_EQ(ColorLabel::labelForFile(note), label);
        EXPECT_EQ(modeOf(note), mode_t(0640));
    }
}

// Another program changes the note's permissions and one of its attributes while a
// save writes it (held once the new bytes are on disk, before the rename): the saved
// note has them as that program left them, not as they were when the save began.
TEST(InterruptedNoteSave, AChangeToTheModeOrAttributesDuringASaveIsNotUndone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString note = dir.filePath("Note.txt");
    writeFile(note, "the old text");
    if (!TestSupport::keepsUserAttributes(dir.path()))
        GTEST_SKIP() << "no user attributes on this file system";
    ASSERT_EQ(::chmod(QFile::encodeName(note).constData(), 0644), 0);
    ASSERT_TRUE(ColorLabel::setLabelForFile(ColorLabel::Red, note));
    ASSERT_EQ(FileAttributes::write(note, "org.example.tag", "before"), FileAttributes::Status::Ok);
    int held = 0;
    FileManager::setStepHookForTesting([&](const char *step) {
        if (qstrcmp(step, "written") != 0)
            return;
        ++held;
        ::chmod(QFile::encodeName(note).constData(), 0600);
        ColorLabel::setLabelForFile(ColorLabel::Blue, note);
        FileAttributes::write(note, "org.example.tag", "changed meanwhile");
    });
    const auto reset = qScopeGuard([] { FileManager::setStepHookForTesting({}); });

    ASSERT_TRUE(NoteFile::write(note, "the new text", "UTF-8").ok);
    EXPECT_EQ(held, 1);
    EXPECT_EQ(readFile(note), "the new text");
    EXPECT_EQ(modeOf(note), mode_t(0600));
    EXPECT_EQ(ColorLabel::labelForFile(note), int(ColorLabel::Blue));
    EXPECT_EQ(attributeOf(note, "org.example.tag"), "changed meanwhile");
}
