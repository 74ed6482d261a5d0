/*
 * Checks the first-start notebook setup: which folders are flagged as not suggested, when its OK
 * button is enabled, and what pressing OK stores. A FirstRunSetup works on the shared standard
 * defaults; the caller gives a name and a chosen folder, and createNotebook() writes one notebook
 * record into DiarySaveDestinations only while OK is enabled. The defaults are reset around each
 * test, and fresh Notes and Documents folders are made under a temporary folder.
 */
#include "library/notebooks/firstrunsetup.h"
#include "library/notebooks/notebookrecord.h"
#include "platform/userdefaults.h"
#include "shared/sandboxaccess.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class FirstRunSetupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Clears the shared defaults so no notebook record from an earlier test is present.
        UserDefaults::resetStandardForTesting();
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.filePath("Notes"));
        // Documents is one of the names flagged as not suggested and Notes is not; the hint test
        // switches between the two.
        QDir().mkpath(dir.filePath("Documents"));
    }
    void TearDown() override { UserDefaults::resetStandardForTesting(); }

    UserDefaults &defaults() { return UserDefaults::standard(); }

    QTemporaryDir dir;
};

struct NotSuggestedCase
{
    const char *path;
    bool notSuggested;
};

} // namespace

TEST(FirstRunSetupFolders, TheFiveNamesAreNotSuggested)
{
    // Only the folder's own name counts, and a trailing slash is ignored, so ".../Documents/" is
    // flagged while ".../Documents/Journal", "Desktop2" and lower-case "documents" are not; the
    // empty path is not flagged.
    const NotSuggestedCase cases[] = {
        {"/home/ann/Documents", true},
        {"/home/ann/Documents/", true},
        {"/home/ann/Desktop", true},
        {"/media/ann/Dropbox", true},
        {"/home/ann/Library/Mobile Documents/com~apple~CloudDocs", true},
        {"/Applications", true},
        // Only the folder itself: a notebook folder inside one of them is fine.
        {"/home/ann/Documents/Journal", false},
        // Names are compared exactly.
        {"/home/ann/documents", false},
        {"/home/ann/Desktop2", false},
        {"/home/ann/Dokumente", false},
        {"", false},
    };
    for (const NotSuggestedCase &c : cases) {
        EXPECT_EQ(FirstRunSetup::isNotSuggestedFolder(QString::fromUtf8(c.path)), c.notSuggested)
            << c.path;
    }
}

TEST_F(FirstRunSetupTest, OkNeedsANameAndAChosenFolder)
{
    FirstRunSetup setup(defaults());
    // The spy records changes of the OK state, not every update.
    QSignalSpy enabled(&setup, &FirstRunSetup::okButtonEnabledChanged);
    EXPECT_FALSE(setup.okButtonEnabled());

    setup.setFirstRunNotebookName("Journal");
    EXPECT_FALSE(setup.okButtonEnabled()) << "no folder yet";

    // An empty path, as a cancelled chooser gives, leaves OK disabled.
    setup.folderWasChosen(QString()); // a cancelled chooser
    EXPECT_FALSE(setup.okButtonEnabled());

    setup.folderWasChosen(dir.filePath("Notes"));
    EXPECT_TRUE(setup.okButtonEnabled());

    setup.setFirstRunNotebookName("");
    EXPECT_FALSE(setup.okButtonEnabled()) << "the name was cleared";

    setup.setFirstRunNotebookName("J");
    EXPECT_TRUE(setup.okButtonEnabled());
    // The path alone, set without the chooser, does not count.
    setup.setPathSelected(false);
    setup.updateOkButton();
    EXPECT_FALSE(setup.okButtonEnabled());

    // Four changes: on at the chosen folder, off when the name is cleared, on for "J", off after
    // the flag is cleared; the earlier calls that left OK disabled sent nothing.
    ASSERT_EQ(enabled.size(), 4);
    EXPECT_EQ(enabled.at(0).at(0).toBool(), true);
    EXPECT_EQ(enabled.at(3).at(0).toBool(), false);
}

TEST_F(FirstRunSetupTest, TheHintFollowsTheChosenFolder)
{
    FirstRunSetup setup(defaults());
    setup.setFirstRunNotebookName("Journal");
    setup.folderWasChosen(dir.filePath("Documents"));
    // Documents gives a hint, but OK stays enabled; choosing Notes afterwards clears the hint.
    EXPECT_FALSE(setup.helpMessage().isEmpty());
    // Only a hint: the folder may be used.
    EXPECT_TRUE(setup.okButtonEnabled());
    setup.folderWasChosen(dir.filePath("Notes"));
    EXPECT_TRUE(setup.helpMessage().isEmpty());
}

TEST_F(FirstRunSetupTest, OkStoresTheFirstNotebookAlone)
{
    FirstRunSetup setup(defaults());
    setup.setFirstRunNotebookName("Journal");
    // The trailing slash is dropped from the stored path but kept in notebookFolder().
    setup.folderWasChosen(dir.filePath("Notes") + "/");
    ASSERT_TRUE(setup.createNotebook());

    const QVariantList stored = defaults().arrayForKey("DiarySaveDestinations");
    ASSERT_EQ(stored.size(), 1);
    const QVariantMap record = stored.first().toMap();
    // Exactly these three keys, listed in QVariantMap's sorted order.
    EXPECT_EQ(record.keys(), (QStringList{"DiaryDocumentPath", "DiaryName", "DiarySecURL"}));
    EXPECT_EQ(record.value("DiaryName").toString(), "Journal");
    EXPECT_EQ(record.value("DiaryDocumentPath").toString(), dir.filePath("Notes"));
    // The stored bookmark data resolves back to the same folder.
    EXPECT_EQ(SandboxAccess::startSandboxAccessWithData(record.value("DiarySecURL").toByteArray())
                  .toLocalFile(),
              dir.filePath("Notes"));
    EXPECT_EQ(setup.notebookFolder(), dir.filePath("Notes") + "/");
    // In the file too, for the next start.
    UserDefaults reread(defaults().storeFilePath());
    EXPECT_EQ(reread.arrayForKey("DiarySaveDestinations").size(), 1);
}

TEST_F(FirstRunSetupTest, AFolderThatCannotBeRecordedGetsNoBookmark)
{
    FirstRunSetup setup(defaults());
    setup.setFirstRunNotebookName("Gone");
    // This folder does not exist; the record is still stored, with the path but without bookmark
    // data.
    setup.folderWasChosen(dir.filePath("removed-meanwhile"));
    ASSERT_TRUE(setup.createNotebook());
    const QVariantMap record = defaults().arrayForKey("DiarySaveDestinations").first().toMap();
    EXPECT_FALSE(record.contains("DiarySecURL"));
    EXPECT_EQ(record.value("DiaryDocumentPath").toString(), dir.filePath("removed-meanwhile"));
}

TEST_F(FirstRunSetupTest, NothingIsWrittenWhileOkIsDisabled)
{
    FirstRunSetup setup(defaults());
    setup.setFirstRunNotebookName("Journal");
    // No folder was chosen, so OK is disabled and createNotebook() returns false without writing
    // to the persistent domain.
    EXPECT_FALSE(setup.createNotebook());
    EXPECT_FALSE(defaults().persistentDomain().contains("DiarySaveDestinations"));
}
