/*
 * Checks the note operations that rename, copy, move, trash and restore a note together with the
 * attachment folder beside it (or inside it, for a package), and that recover from a change
 * stopped halfway. Each test builds notebooks as folders under a temporary directory, writes notes
 * and attachments, calls the static NoteFileOperations functions and compares the files left
 * behind. The fault-injection tests start this same executable again as a child filtered to
 * ChildMovesANote, passing the root folder, the step to die at and the kind of change through
 * environment variables. The child kills itself at that step, and the parent then runs the startup
 * repair or cleanup and checks what remains. The copier and step hook installed for testing are
 * process-wide, so a test that sets one must clear it.
 */
#include "library/notefile/colorlabel.h"
#include "library/notes/notefileoperations.h"
#include "platform/filemanager.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

using TestSupport::readFile;
using TestSupport::writeFile;
using Refusal = NoteFileOperations::RenameRefusal;

// Each test gets its own QTemporaryDir, which is removed with the fixture, so notebooks never leak
// between tests.
class NoteFileOperationsTest : public testing::Test
{
protected:
    // Stops the test at once if the temporary directory could not be made, so no path below points
    // into an invalid folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Clears a copier a test installed, so later tests in the same process copy without it. The
    // step hook is not cleared here; tests that set it clear it themselves.
    void TearDown() override { NoteFileOperations::setCopierForTesting(nullptr); }

    // A notebook folder with its trailing "/".
    QString book(const QString &name)
    {
        // mkpath also succeeds when the folder already exists. The trailing "/" lets callers
        // append names directly, as in book("Journal") + "Idea.txt".
        QDir().mkpath(dir.filePath(name));
        return dir.filePath(name) + "/";
    }
    static bool exists(const QString &path) { return FileManager::fileExists(path); }
    static QStringList entries(const QString &folder)
    {
        // The expected lists in the tests are written in sorted order, so they depend on the order
        // this returns.
        return FileManager::contentsOfDirectory(folder);
    }

    // Root for every notebook a fixture test makes.
    QTemporaryDir dir;
};

} // namespace

TEST_F(NoteFileOperationsTest, TitlesThatCannotNameANote)
{
    using P = NoteFileOperations::TitleProblem;
    // Pairs each title with the problem titleProblem must report for extension "txt". The length
    // cases count UTF-8 bytes: 251 + 4 for ".txt" is 255, while 126 two-byte characters make 252 +
    // 4 = 256, so they are too long despite being fewer characters.
    const struct
    {
        QString title;
        P problem;
    } cases[] = {
        {"Idea", P::None},
        {"Idée 2 (draft)", P::None},
        {".hidden", P::None},
        {"...", P::None},
        {"", P::Empty},
        {".", P::Reserved},
        {"..", P::Reserved},
        {"../x", P::Separator},
        {"a/b", P::Separator},
        {"a\\b", P::Separator},
        {"two\nlines", P::Control},
        {"tab\there", P::Control},
        // What the name field takes out of a title, Rename refuses.
        {"Plans?", P::Forbidden},
        {"50%", P::Forbidden},
        {"a*b", P::Forbidden},
        {"a|b", P::Forbidden},
        {"say \"hi\"", P::Forbidden},
        {"<draft>", P::Forbidden},
        // 251 characters and ".txt" fill a file name exactly; one more is too many.
        {QString(251, 'x'), P::None},
        {QString(252, 'x'), P::TooLong},
        {QString(126, QChar(0xe9)), P::TooLong}, // two bytes each
    };
    // The title is streamed with a failure so the failing case can be identified.
    for (const auto &c : cases) {
        EXPECT_EQ(NoteFileOperations::titleProblem(c.title, "txt"), c.problem)
            << c.title.toStdString();
    }
}

// renameRefusal looks at the folder on disk, not at any list the caller holds.
TEST_F(NoteFileOperationsTest, RenameIsCheckedAgainstTheFolderNotAList)
{
    const QString folder = book("Journal");
    writeFile(folder + "Idea.txt", "idea");
    writeFile(folder + "Plan.txt", "plan");
    // Draft is a folder holding no note, only a picture.
    writeFile(folder + "Draft/picture.png", "png"); // a folder without a note
    // Loose is a plain file, not a folder.
    writeFile(folder + "Loose", "a file without extension");

    // Neither Fresh.txt nor an item named Fresh exists, so nothing is refused.
    EXPECT_EQ(NoteFileOperations::renameRefusal(folder, "Idea.txt", "Fresh"), Refusal::None);
    // Whatever a list shows, an existing note is never overwritten; its own name counts too.
    EXPECT_EQ(NoteFileOperations::renameRefusal(folder, "Idea.txt", "Plan"), Refusal::NoteExists);
    // Renaming to its own title counts as a clash too, because Idea.txt exists.
    EXPECT_EQ(NoteFileOperations::renameRefusal(folder, "Idea.txt", "Idea"), Refusal::NoteExists);
    // An item named like the new title would be taken for the note's attachments.
    EXPECT_EQ(NoteFileOperations::renameRefusal(folder, "Idea.txt", "Draft"),
              Refusal::AttachmentClash);
    // A plain file named like the title clashes just as a folder does.
    EXPECT_EQ(NoteFileOperations::renameRefusal(folder, "Idea.txt", "Loose"),
              Refusal::AttachmentClash);
    // Separator, reserved and empty titles all come back as InvalidTitle before any check of the
    // folder.
    for (const QString &title : {"../x", "a/b", ".", "..", ""}) {
        EXPECT_EQ(NoteFileOperations::renameRefusal(folder, "Idea.txt", title),
                  Refusal::InvalidTitle)
            << title.toStdString();
    }
    // A package keeps its attachments inside: a folder of the title is no clash.
    writeFile(folder + "Book.textbundle/text.md", "book");
    // Draft exists as a folder, but a package keeps its attachments inside itself, so no folder
    // beside it is claimed.
    EXPECT_EQ(NoteFileOperations::renameRefusal(folder, "Book.textbundle", "Draft"), Refusal::None);
}

TEST_F(NoteFileOperationsTest, RenameCarriesTheAttachmentFolderAndRefusalsChangeNothing)
{
    const QString folder = book("Journal");
    writeFile(folder + "Idea.txt", "idea");
    writeFile(folder + "Idea/photo.jpg", "jpg");
    writeFile(folder + "Plain.txt", "plain");
    // The label is set before the rename so the check below shows it follows the file to its new
    // name.
    ColorLabel::setLabelForFile(ColorLabel::Red, folder + "Idea.txt");

    NoteFileOperations::Result result =
        NoteFileOperations::renameNote(folder, "Idea.txt", "Notion");
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // The result carries the new name with the original extension.
    EXPECT_EQ(result.fileName, "Notion.txt");
    EXPECT_EQ(readFile(folder + "Notion.txt"), "idea");
    EXPECT_EQ(readFile(folder + "Notion/photo.jpg"), "jpg");
    EXPECT_FALSE(exists(folder + "Idea.txt"));
    // The old attachment folder is gone, so it was moved, not copied.
    EXPECT_FALSE(exists(folder + "Idea"));
    EXPECT_EQ(ColorLabel::labelForFile(folder + "Notion.txt"), ColorLabel::Red);

    // Without a folder only the file moves.
    result = NoteFileOperations::renameNote(folder, "Plain.txt", "Simple");
    ASSERT_TRUE(result.ok);
    // Plain had no folder, and none named Simple was created.
    EXPECT_EQ(entries(folder), (QStringList{"Notion", "Notion.txt", "Simple.txt"}));

    // Refused renames leave every file where it was.
    for (const QString &title : {"Simple", "../escaped", "a/b", "Why?", "<draft>", "100%"}) {
        // Simple clashes with Simple.txt, "../escaped" and "a/b" contain separators, and the other
        // three contain forbidden characters.
        result = NoteFileOperations::renameNote(folder, "Notion.txt", title);
        EXPECT_FALSE(result.ok) << title.toStdString();
        // Every refusal carries a message to show.
        EXPECT_FALSE(result.error.isEmpty());
    }
    EXPECT_EQ(entries(folder), (QStringList{"Notion", "Notion.txt", "Simple.txt"}));
    // "../escaped" would have landed one level above the notebook, at the temporary root.
    EXPECT_FALSE(exists(dir.filePath("escaped.txt")));
    EXPECT_EQ(readFile(folder + "Simple.txt"), "plain");

    // A note another program named with such a character keeps its attachments.
    writeFile(folder + "Why?.txt", "why");
    writeFile(folder + "Why?/photo.jpg", "jpg");
    // The attachment folder is found even though titleProblem would refuse the title "Why?", so
    // existing names are not checked again.
    EXPECT_EQ(NoteFileOperations::existingAttachmentFolder(folder, "Why?.txt"), folder + "Why?");
    // Only the new title is checked, so a note can be renamed away from a forbidden name, and its
    // folder follows.
    result = NoteFileOperations::renameNote(folder, "Why?.txt", "Why");
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(readFile(folder + "Why/photo.jpg"), "jpg");
}

TEST_F(NoteFileOperationsTest, DuplicateBesideNumberedCopiesTakesTheNextNumberWithItsFolder)
{
    const QString source = book("Journal");
    const QString target = book("Work");
    writeFile(source + "Idea.txt", "idea text");
    writeFile(source + "Idea/sketch.png", "png bytes");
    writeFile(target + "Idea.txt", "other idea");
    // Idea.txt and Idea (2).txt are taken in the target, so the copy must become Idea (3).txt.
    writeFile(target + "Idea (2).txt", "second other idea");
    ColorLabel::setLabelForFile(ColorLabel::Green, source + "Idea.txt");
    // Three days back, so a copy stamped with the current time would not match.
    const QDateTime written = QDateTime::currentDateTime().addDays(-3);
    {
        // setFileTime needs an open file. The scope closes it before the copy reads it.
        QFile file(source + "Idea.txt");
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(written, QFileDevice::FileModificationTime);
    }

    // freeFileName only inspects the folder: Idea.txt and Idea (2).txt exist, so 3 is the first
    // free number.
    EXPECT_EQ(NoteFileOperations::freeFileName(target, "Idea.txt"), "Idea (3).txt");
    const NoteFileOperations::Result result =
        NoteFileOperations::copyNote(source, "Idea.txt", target);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.fileName, "Idea (3).txt");
    EXPECT_EQ(readFile(target + "Idea (3).txt"), "idea text");
    // The attachment folder takes the copy's numbered name.
    EXPECT_EQ(readFile(target + "Idea (3)/sketch.png"), "png bytes");
    EXPECT_EQ(readFile(target + "Idea.txt"), "other idea");
    // The copy is the same note: label and date come along; the source stays.
    EXPECT_EQ(ColorLabel::labelForFile(target + "Idea (3).txt"), ColorLabel::Green);
    // Times are compared in whole seconds, so sub-second differences do not fail the check.
    EXPECT_EQ(QFileInfo(target + "Idea (3).txt").lastModified().toSecsSinceEpoch(),
              written.toSecsSinceEpoch());
    EXPECT_EQ(readFile(source + "Idea.txt"), "idea text");

    // In place the copy is always numbered, from 2, and a stray folder of a number
    // is skipped rather than adopted as the copy's attachments.
    writeFile(source + "Idea (2)/unrelated.txt", "stray");
    // Source holds Idea.txt, its Idea folder and a stray Idea (2) folder but no Idea (2).txt. The
    // copy still skips 2, because that name's folder is taken, and comes out as Idea (3).
    const NoteFileOperations::Result inPlace =
        NoteFileOperations::copyNote(source, "Idea.txt", source);
    ASSERT_TRUE(inPlace.ok);
    EXPECT_EQ(inPlace.fileName, "Idea (3).txt");
    // The stray folder keeps only its own file; the copied sketch went into Idea (3).
    EXPECT_EQ(entries(source + "Idea (2)"), QStringList{"unrelated.txt"});
    EXPECT_EQ(entries(source + "Idea (3)"), QStringList{"sketch.png"});
}

TEST_F(NoteFileOperationsTest, MovesKeepTheNoteWholeInEveryWay)
{
    for (const auto method : {NoteFileOperations::MoveMethod::Automatic,
                              NoteFileOperations::MoveMethod::CopyThenRemove}) {
        // Failures are labelled with the move method as an integer.
        SCOPED_TRACE(int(method));
        // A fresh directory per method, so the second run starts from the same files as the first.
        QTemporaryDir scratch;
        const QString journal = scratch.filePath("Journal") + "/";
        const QString work = scratch.filePath("Work") + "/";
        writeFile(journal + "Idea.txt", "idea");
        writeFile(journal + "Idea/a/b.txt", "deep");
        // Work gets no files, so it has to be created explicitly.
        QDir().mkpath(work);

        // Into its own notebook the note comes out numbered, folder alike.
        NoteFileOperations::Result result =
            NoteFileOperations::moveNote(journal, "Idea.txt", journal, method);
        // Moving into the same notebook finds Idea.txt taken and picks Idea (2), as copying does;
        // the original pair is then gone.
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        EXPECT_EQ(result.fileName, "Idea (2).txt");
        EXPECT_EQ(entries(journal), (QStringList{"Idea (2)", "Idea (2).txt"}));
        // The nested path inside the attachment folder keeps its depth.
        EXPECT_EQ(readFile(journal + "Idea (2)/a/b.txt"), "deep");

        // Nothing in Work clashes, so the numbered name is kept.
        result = NoteFileOperations::moveNote(journal, "Idea (2).txt", work, method);
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.fileName, "Idea (2).txt");
        // Both the note and its folder left the journal.
        EXPECT_TRUE(entries(journal).isEmpty());
        EXPECT_EQ(readFile(work + "Idea (2).txt"), "idea");
        EXPECT_EQ(readFile(work + "Idea (2)/a/b.txt"), "deep");
    }
}

TEST_F(NoteFileOperationsTest, AFailedOrDamagedCopyLeavesTheSourceAndNoHalfCopy)
{
    const QString journal = book("Journal");
    const QString work = book("Work");
    writeFile(journal + "Idea.txt", "idea text");
    writeFile(journal + "Idea/photo.jpg", "0123456789");

    // The target notebook's folder went away.
    NoteFileOperations::Result result =
        NoteFileOperations::moveNote(journal, "Idea.txt", dir.filePath("Gone") + "/",
                                     NoteFileOperations::MoveMethod::CopyThenRemove);
    // The target notebook folder does not exist, so the move must fail.
    EXPECT_FALSE(result.ok);

    // The copy of the attachments fails: the copied note goes again.
    NoteFileOperations::setCopierForTesting(
        [](const QString &from, const QString &to, QString *error) {
            // Fails only for directories, so the note file copies and the attachment folder fails,
            // leaving a copied note that must be taken away again.
            if (QFileInfo(from).isDir()) {
                *error = "disk full";
                return false;
            }
            return FileManager::copyItem(from, to, error);
        });
    result = NoteFileOperations::moveNote(journal, "Idea.txt", work,
                                          NoteFileOperations::MoveMethod::CopyThenRemove);
    EXPECT_FALSE(result.ok);
    // The copier's message reaches the result unchanged.
    EXPECT_EQ(result.error, "disk full");
    // The note already copied into Work was removed.
    EXPECT_TRUE(entries(work).isEmpty());

    // A copy that reports success but is short is caught before the source goes.
    NoteFileOperations::setCopierForTesting(
        [](const QString &from, const QString &to, QString *error) {
            // Copies normally, then cuts the copied photo from 10 bytes to 4 while still reporting
            // success. Only a comparison after copying can notice this.
            if (!FileManager::copyItem(from, to, error))
                return false;
            // Only the directory copy is damaged; the note file stays intact.
            if (QFileInfo(to).isDir())
                QFile::resize(to + "/photo.jpg", 4);
            return true;
        });
    result = NoteFileOperations::moveNote(journal, "Idea.txt", work,
                                          NoteFileOperations::MoveMethod::CopyThenRemove);
    // The move compares the copy before removing the source, finds it short and gives up.
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(entries(work).isEmpty());
    // copyNote makes the same comparison and leaves no short copy behind.
    result = NoteFileOperations::copyNote(journal, "Idea.txt", work);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(entries(work).isEmpty());

    // After three failed attempts the source note and its 10-byte photo are unchanged.
    EXPECT_EQ(readFile(journal + "Idea.txt"), "idea text");
    EXPECT_EQ(readFile(journal + "Idea/photo.jpg"), "0123456789");
}

TEST_F(NoteFileOperationsTest, TrashTakesTheNoteAndOnlyItsOwnFolderAndRestoreBringsThemBack)
{
    const QString folder = book("Journal");
    writeFile(folder + "Idea.txt", "idea");
    writeFile(folder + "Idea/photo.jpg", "jpg");
    writeFile(folder + "Memo.txt", "memo");
    // Memo is a file, so it is not Memo.txt's attachment folder.
    writeFile(folder + "Memo", "a file, not an attachment folder");
    writeFile(folder + "Book.textbundle/text.md", "book");
    // A folder beside a package is not the package's.
    writeFile(folder + "Book/unrelated.txt", "not the package's");

    // Filled by trashNote with where the note and attachments went; restoreNote works from this
    // record alone.
    NoteFileOperations::Trashed trashed;
    NoteFileOperations::Result result = NoteFileOperations::trashNote(folder, "Idea.txt", &trashed);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_FALSE(exists(folder + "Idea.txt"));
    EXPECT_FALSE(exists(folder + "Idea"));
    // The trashed note can still be read at its new path.
    EXPECT_EQ(readFile(trashed.noteInTrash), "idea");
    EXPECT_EQ(readFile(trashed.attachmentsInTrash + "/photo.jpg"), "jpg");

    NoteFileOperations::Trashed memo;
    ASSERT_TRUE(NoteFileOperations::trashNote(folder, "Memo.txt", &memo).ok);
    // An empty attachment path records that no folder was taken with the note.
    EXPECT_TRUE(memo.attachmentsPath.isEmpty());
    EXPECT_EQ(readFile(folder + "Memo"), "a file, not an attachment folder");

    NoteFileOperations::Trashed book;
    ASSERT_TRUE(NoteFileOperations::trashNote(folder, "Book.textbundle", &book).ok);
    // Trashing the package left the Book folder beside it.
    EXPECT_EQ(readFile(folder + "Book/unrelated.txt"), "not the package's");

    result = NoteFileOperations::restoreNote(trashed);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.fileName, "Idea.txt");
    EXPECT_EQ(readFile(folder + "Idea.txt"), "idea");
    EXPECT_EQ(readFile(folder + "Idea/photo.jpg"), "jpg");
    // Restoring moves the note out of the trash rather than copying it.
    EXPECT_FALSE(exists(trashed.noteInTrash));

    // A new note took the old one's place: it is never replaced.
    writeFile(folder + "Memo.txt", "a new memo");
    // A new Memo.txt stands at the old path, so the restore fails, reports no file name and leaves
    // both versions untouched.
    result = NoteFileOperations::restoreNote(memo);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.fileName.isEmpty());
    EXPECT_EQ(readFile(folder + "Memo.txt"), "a new memo");
    EXPECT_EQ(readFile(memo.noteInTrash), "memo");
}

TEST_F(NoteFileOperationsTest, SameContentsComparesKindsNamesLinksAndBytes)
{
    writeFile(dir.filePath("a/x.txt"), "same");
    writeFile(dir.filePath("a/sub/y.txt"), "deep");
    // A full tree copy of a, so the two trees start identical.
    ASSERT_TRUE(FileManager::copyItem(dir.filePath("a"), dir.filePath("b")));
    EXPECT_TRUE(NoteFileOperations::sameContents(dir.filePath("a"), dir.filePath("b")));

    // Same size, different bytes: bytes are compared, not only sizes.
    writeFile(dir.filePath("b/sub/y.txt"), "DEEP");
    EXPECT_FALSE(NoteFileOperations::sameContents(dir.filePath("a"), dir.filePath("b")));
    // The content is put back, then an empty extra file is added: a name present on only one side
    // makes the trees differ.
    writeFile(dir.filePath("b/sub/y.txt"), "deep");
    writeFile(dir.filePath("b/extra"), "");
    EXPECT_FALSE(NoteFileOperations::sameContents(dir.filePath("a"), dir.filePath("b")));
    // A file against a folder, and a path that does not exist, both compare unequal.
    EXPECT_FALSE(NoteFileOperations::sameContents(dir.filePath("a/x.txt"), dir.filePath("a")));
    EXPECT_FALSE(NoteFileOperations::sameContents(dir.filePath("a"), dir.filePath("missing")));

    // The link target is stored as given, relative to the link's own folder.
    QFile::link("x.txt", dir.filePath("a/link"));
    QFile::link("other.txt", dir.filePath("c-link"));
    // A link equals itself, while two links with different targets differ.
    EXPECT_TRUE(NoteFileOperations::sameContents(dir.filePath("a/link"), dir.filePath("a/link")));
    EXPECT_FALSE(NoteFileOperations::sameContents(dir.filePath("a/link"), dir.filePath("c-link")));
}

TEST_F(NoteFileOperationsTest, TheAttachmentsShownAreThoseThatExistForTheKindOfNote)
{
    const QString folder = book("Journal");
    writeFile(folder + "Plain.txt", "text");
    writeFile(folder + "Plain/picture.png", "png");
    writeFile(folder + "Bare.txt", "text");
    writeFile(folder + "Filed.txt", "text");
    // Filed is a file, not a folder, so there is nothing to show.
    writeFile(folder + "Filed", "a file, not a folder");
    writeFile(folder + "Book.textbundle/text.md", "text");
    writeFile(folder + "Book.textbundle/assets/picture.png", "png");
    // This package has no assets folder inside.
    writeFile(folder + "Empty.textbundle/text.md", "text");
    // A package keeps its attachments inside: a folder beside it is not its own.
    writeFile(folder + "Empty/picture.png", "png");
    // An empty expected path means no attachment folder is shown.
    const struct
    {
        const char *fileName;
        QString expected;
    } cases[] = {
        {"Plain.txt", folder + "Plain"},
        {"Bare.txt", ""},
        {"Filed.txt", ""},
        {"Book.textbundle", folder + "Book.textbundle/assets"},
        {"Empty.textbundle", ""},
    };
    // A plain note shows the folder beside it; a package shows its assets folder inside, or
    // nothing when that is absent, even if a folder of its name stands beside it.
    for (const auto &c : cases)
        EXPECT_EQ(NoteFileOperations::attachmentFolderToShow(folder, c.fileName), c.expected)
            << c.fileName;
}

namespace {
// Names of the variables through which the parent tests tell the child where to work and where to
// die.
constexpr char moveFolderVariable[] = "LOREWICK_MOVE_KILL_FOLDER";
constexpr char moveStepVariable[] = "LOREWICK_MOVE_KILL_STEP";
} // namespace

// Run by the kill test as a child process, never on its own: moves the note across
// (as between two file systems: copied, compared, then removed) and is killed at the
// step named in the environment.
TEST(NoteMoveFaultInjection, ChildMovesANote)
{
    const QString root = qEnvironmentVariable(moveFolderVariable);
    const QString killAt = qEnvironmentVariable(moveStepVariable);
    // Without a root the test is skipped, so an ordinary test run never performs it.
    if (root.isEmpty())
        GTEST_SKIP() << "started only by AMoveKilledMidwayLeavesNoHalfNote";
    // SIGKILL cannot be caught: the process stops at once, with no destructors, flushing or
    // cleanup.
    const auto die = [] { ::kill(::getpid(), SIGKILL); };
    // This step is not a hook name; it is reached through a copier that dies partway through the
    // attachment folder.
    if (killAt == "copying attachments") {
        // Killed while the attachments are being copied, half of them there.
        NoteFileOperations::setCopierForTesting(
            [die](const QString &from, const QString &to, QString *error) {
                // The note file itself is copied normally.
                if (!QFileInfo(from).isDir())
                    return FileManager::copyItem(from, to, error);
                QDir().mkpath(to);
                // Only 1.jpg is copied before dying, leaving a partial folder.
                QFile::copy(from + "/1.jpg", to + "/1.jpg");
                die();
                return false;
            });
    } else {
        // Every other step name is matched against the steps the operation reports, and the
        // process dies at the named one.
        NoteFileOperations::setStepHookForTesting([killAt, die](const char *step) {
            if (killAt == QLatin1String(step))
                die();
        });
    }
    // "rename" renames within the journal, "rename into" moves with the automatic method, and
    // anything else, including an unset value, moves by copying then removing.
    const QString how = qEnvironmentVariable("LOREWICK_MOVE_KILL_HOW");
    if (how == "rename")
        NoteFileOperations::renameNote(root + "/Journal/", "Idea.txt", "Plan");
    else if (how == "rename into")
        NoteFileOperations::moveNote(root + "/Journal/", "Idea.txt", root + "/Work/",
                                     NoteFileOperations::MoveMethod::Automatic);
    else
        NoteFileOperations::moveNote(root + "/Journal/", "Idea.txt", root + "/Work/",
                                     NoteFileOperations::MoveMethod::CopyThenRemove);
    // Written only if no kill happened; the parent asserts the file does not exist.
    writeFile(root + "/child-not-killed", "the step never came");
}

// A rename, or a move, killed between its two steps is finished by the next start:
// the note finds its attachments again, a whole copy in the other notebook loses
// its original (never an original the copy does not hold whole), and a move killed
// before its copy was whole leaves the original as it was.
TEST(NoteMoveFaultInjection, AChangeKilledBetweenItsStepsIsFinishedAtTheNextStart)
{
    // Each case names the change, the step the child dies after, where the note must be after
    // repair and whether it has left the journal.
    const struct
    {
        const char *how;
        const char *step;
        QString note; // where the note is after the next start, its attachments beside it
        bool moved;   // gone from the journal
    } cases[] = {
        {"rename", "note renamed", "Journal/Plan.txt", true},
        {"rename into", "note renamed", "Work/Idea.txt", true},
        {"copy then remove", "note staged", "Journal/Idea.txt", false},
        {"copy then remove", "staged", "Work/Idea.txt", true},
        {"copy then remove", "attachments placed", "Work/Idea.txt", true},
        {"copy then remove", "original removed", "Work/Idea.txt", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.how) + " killed after " + c.step);
        QTemporaryDir dir;
        const QString journal = dir.filePath("Journal") + "/";
        const QString work = dir.filePath("Work") + "/";
        writeFile(journal + "Idea.txt", "idea");
        // Three 4096-byte attachments, each filled with its own digit.
        for (int i = 1; i <= 3; ++i)
            writeFile(journal + "Idea/" + QString::number(i) + ".jpg",
                      QByteArray(4096, char('0' + i)));
        QDir().mkpath(work);
        // TMPDIR points inside this test's folder, so temporary files the child makes vanish with
        // it.
        QDir().mkpath(dir.filePath("tmp"));

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(moveFolderVariable, dir.path());
        environment.insert(moveStepVariable, c.step);
        environment.insert("LOREWICK_MOVE_KILL_HOW", c.how);
        environment.insert("TMPDIR", dir.filePath("tmp"));
        child.setProcessEnvironment(environment);
        // The child is this same executable, limited to ChildMovesANote.
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({"--gtest_filter=NoteMoveFaultInjection.ChildMovesANote"});
        child.start();
        ASSERT_TRUE(child.waitForFinished(60000));
        // A crash exit shows the child died by the signal; otherwise its output is printed.
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAll().toStdString();

        // The next start, over each notebook.
        NoteFileOperations::repairInterrupted(journal);
        NoteFileOperations::repairInterrupted(work);
        const QString note = dir.filePath(c.note);
        // Drops ".txt": "Journal/Plan.txt" gives "Journal/Plan".
        const QString attachments = note.chopped(4);
        EXPECT_EQ(readFile(note), "idea");
        EXPECT_EQ(FileManager::contentsOfDirectory(attachments),
                  (QStringList{"1.jpg", "2.jpg", "3.jpg"}));
        EXPECT_EQ(readFile(attachments + "/2.jpg"), QByteArray(4096, '2'));
        const QStringList left = FileManager::contentsOfDirectory(journal);
        // A rename leaves only the Plan pair in the journal; a move leaves it empty.
        if (c.moved)
            EXPECT_TRUE(c.note.startsWith("Journal/") ? left == QStringList({"Plan", "Plan.txt"})
                                                      : left.isEmpty())
                << left.join(", ").toStdString();
        else
            EXPECT_EQ(left, (QStringList{"Idea", "Idea.txt"}));
        // Work must be empty unless the note ended there, and then holds exactly the note and its
        // folder.
        if (!c.note.startsWith("Work/"))
            EXPECT_TRUE(FileManager::contentsOfDirectory(work).isEmpty());
        else
            EXPECT_EQ(FileManager::contentsOfDirectory(work), (QStringList{"Idea", "Idea.txt"}));
    }
}

// A move killed at any moment leaves the source whole and never a note in the
// target without all of its attachments; what it left is cleared at the next start
// (a copy that was whole and compared is put in place, anything less removed).
TEST(NoteMoveFaultInjection, AMoveKilledMidwayLeavesNoHalfNote)
{
    // True where the copy was whole and compared when killed, so the cleanup puts it in place
    // rather than removing it.
    const struct
    {
        const char *step;
        bool placedAtNextStart;
    } steps[] = {
        {"copying attachments", false}, {"attachments staged", false},
        {"note staged", false},         {"staged", true},
        {"attachments placed", true},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.step);
        QTemporaryDir dir;
        const QString journal = dir.filePath("Journal") + "/";
        const QString work = dir.filePath("Work") + "/";
        writeFile(journal + "Idea.txt", "idea");
        // Four 4096-byte attachments this time.
        for (int i = 1; i <= 4; ++i)
            writeFile(journal + "Idea/" + QString::number(i) + ".jpg",
                      QByteArray(4096, char('0' + i)));
        QDir().mkpath(work);
        QDir().mkpath(dir.filePath("tmp"));

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(moveFolderVariable, dir.path());
        environment.insert(moveStepVariable, s.step);
        environment.insert("TMPDIR", dir.filePath("tmp"));
        child.setProcessEnvironment(environment);
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({"--gtest_filter=NoteMoveFaultInjection.ChildMovesANote"});
        child.start();
        ASSERT_TRUE(child.waitForFinished(60000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAll().toStdString();
        // The marker's absence proves the named step was reached.
        ASSERT_FALSE(QFileInfo::exists(dir.filePath("child-not-killed")));

        // The source is whole.
        EXPECT_EQ(readFile(journal + "Idea.txt"), "idea");
        // All four source attachments remain.
        EXPECT_EQ(FileManager::contentsOfDirectory(journal + "Idea").size(), 4);
        // No note stands in the target without every attachment.
        if (QFileInfo::exists(work + "Idea.txt"))
            EXPECT_EQ(FileManager::contentsOfDirectory(work + "Idea").size(), 4);

        // The next start.
        EXPECT_EQ(NoteFileOperations::removeIncompleteCopies(work), 1);
        // The single leftover counted above is either put in place or removed, depending on how
        // far the copy got.
        if (s.placedAtNextStart) {
            EXPECT_EQ(FileManager::contentsOfDirectory(work), (QStringList{"Idea", "Idea.txt"}));
            EXPECT_EQ(readFile(work + "Idea.txt"), "idea");
            // The placed folder matches the source, which the cleanup of Work leaves alone.
            EXPECT_TRUE(NoteFileOperations::sameContents(journal + "Idea", work + "Idea"));
        } else {
            EXPECT_TRUE(FileManager::contentsOfDirectory(work).isEmpty())
                << FileManager::contentsOfDirectory(work).join(", ").toStdString();
        }
        // A second run finds nothing, so the cleanup does not act twice.
        EXPECT_EQ(NoteFileOperations::removeIncompleteCopies(work), 0);
    }
}

// A copy this process is staging right now is not taken for the leftover of a
// stopped one.
TEST_F(NoteFileOperationsTest, TheCleanupLeavesACopyInProgressAlone)
{
    const QString journal = book("Journal");
    const QString work = book("Work");
    writeFile(journal + "Idea.txt", "idea");
    writeFile(journal + "Idea/photo.jpg", "jpg");
    // Starts at -1 so a hook that never ran is distinguishable from one that cleared nothing.
    int cleared = -1;
    // Runs the cleanup midway through the copy, just after the note was staged into the same
    // target.
    NoteFileOperations::setStepHookForTesting([&](const char *step) {
        if (QLatin1String(step) == QLatin1String("note staged"))
            cleared = NoteFileOperations::removeIncompleteCopies(work);
    });
    const NoteFileOperations::Result result =
        NoteFileOperations::copyNote(journal, "Idea.txt", work);
    // Cleared here because TearDown clears only the copier.
    NoteFileOperations::setStepHookForTesting({});
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // The staging in progress was neither counted nor removed, and the copy finished whole.
    EXPECT_EQ(cleared, 0);
    EXPECT_EQ(entries(work), (QStringList{"Idea", "Idea.txt"}));
}
