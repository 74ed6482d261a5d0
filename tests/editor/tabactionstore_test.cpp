#include "editor/tabactions.h"
#include "editor/tabactionstore.h"
#include "platform/userdefaults.h"
#include "shared/appsupportfilepaths.h"
#include "shared/propertylist.h"
#include "support/testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// A store on the support folder's file (which starts missing) and a folder for
// files of the user's own.
class TabActionStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::resetStandardForTesting();
        QFile::remove(internalPath());
        store = std::make_unique<TabActionStore>(UserDefaults::standard());
        store->setPathToTabActions();
    }
    void TearDown() override
    {
        store.reset();
        QFile::remove(internalPath());
        UserDefaults::resetStandardForTesting();
    }
    // What the file holds now; std::nullopt when it is missing or not a dictionary.
    static std::optional<QVariantMap> onDisk(const QString &path)
    {
        if (!QFileInfo::exists(path))
            return std::nullopt;
        const std::optional<QVariant> root = PropertyList::readFromFile(path);
        if (!root || root->typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        return root->toMap();
    }
    // The support folder's file, whichever file the settings choose now.
    static QString internalPath()
    {
        return AppSupportFilePaths::appSupportFilePath() + QStringLiteral("/tabactions.plist");
    }

    QTemporaryDir own;
    std::unique_ptr<TabActionStore> store;
};
} // namespace

TEST_F(TabActionStoreTest, AMissingFileIsAnEmptyListAndTheFirstWriteCreatesIt)
{
    EXPECT_EQ(store->fileState(), TabActionStore::FileState::Ready);
    EXPECT_TRUE(store->names().isEmpty());
    EXPECT_EQ(store->filePath(), internalPath());
    // Nothing changed, nothing written.
    EXPECT_TRUE(store->saveStyleCollection());
    EXPECT_FALSE(QFileInfo::exists(internalPath()));
    // The support folder comes with the first write (when nothing else made it yet).
    QDir().rmdir(AppSupportFilePaths::appSupportFilePath());

    const QString name = store->addNewTabAction();
    EXPECT_EQ(name, "NewTabAction");
    EXPECT_FALSE(QFileInfo::exists(internalPath()));
    ASSERT_TRUE(store->saveStyleCollection());
    EXPECT_EQ(onDisk(internalPath()), (QVariantMap{{"NewTabAction", "Empty"}}));
    EXPECT_FALSE(store->hasUnsavedChanges());
}

TEST_F(TabActionStoreTest, AddingTwiceKeepsTheFirstNewEntryAndItsText)
{
    store->addNewTabAction();
    ASSERT_TRUE(store->setText("NewTabAction", "Kind regards,\n{*}"));
    const QString second = store->addNewTabAction();
    EXPECT_EQ(second, "NewTabAction2");
    EXPECT_EQ(store->addNewTabAction(), "NewTabAction3");
    ASSERT_TRUE(store->saveStyleCollection());
    EXPECT_EQ(onDisk(internalPath()), (QVariantMap{{"NewTabAction", "Kind regards,\n{*}"},
                                                   {"NewTabAction2", "Empty"},
                                                   {"NewTabAction3", "Empty"}}));
}

TEST_F(TabActionStoreTest, RenameMovesTheTextAndDropsTheOldNameFromTheFile)
{
    store->addNewTabAction();
    store->setText("NewTabAction", "edited text");
    EXPECT_EQ(store->renameTabAction("NewTabAction", "sig"), TabActionStore::RenameResult::Renamed);
    EXPECT_EQ(store->names(), QStringList{"sig"});
    EXPECT_EQ(onDisk(internalPath()), (QVariantMap{{"sig", "edited text"}}));

    // Refused: white space of any kind, another snippet's name. Nothing changes.
    store->addNewTabAction();
    ASSERT_TRUE(store->saveStyleCollection());
    const QVariantMap before = *onDisk(internalPath());
    using Result = TabActionStore::RenameResult;
    const struct
    {
        const char *newName;
        Result result;
    } cases[] = {
        {"two words", Result::ContainsWhiteSpace},
        {"tab\tbed", Result::ContainsWhiteSpace},
        {"no\u00a0break", Result::ContainsWhiteSpace},
        {"sig", Result::Duplicate},
        // The same name confirmed again is simply accepted, as is an emptied field.
        {"NewTabAction", Result::Unchanged},
        {"", Result::Unchanged},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(store->renameTabAction("NewTabAction", QString::fromUtf8(c.newName)), c.result)
            << c.newName;
        EXPECT_EQ(store->names(), (QStringList{"NewTabAction", "sig"}));
        EXPECT_FALSE(store->hasUnsavedChanges());
    }
    EXPECT_EQ(onDisk(internalPath()), before);
    // Names differing in case are different names.
    EXPECT_EQ(store->renameTabAction("NewTabAction", "Sig"), Result::Renamed);
    EXPECT_EQ(store->renameTabAction("nope", "x"), Result::NotFound);
}

TEST_F(TabActionStoreTest, NamesSortWithoutRegardToCase)
{
    QStringList names{"gamma", "Beta", "alpha", "Alpha"};
    TabActionStore::sortNames(names);
    EXPECT_EQ(names, (QStringList{"Alpha", "alpha", "Beta", "gamma"}));

    const QString path = own.filePath("sorted.tabActions");
    ASSERT_TRUE(TabActions::writeTabActions({{"gamma", "3"}, {"Beta", "2"}, {"alpha", "1"}}, path));
    ASSERT_TRUE(store->chooseTabActionFile(path));
    EXPECT_EQ(store->names(), (QStringList{"alpha", "Beta", "gamma"}));
    EXPECT_EQ(store->rowOfName("gamma"), 2);
}

TEST_F(TabActionStoreTest, TextsRoundTripThroughTheFileUnchanged)
{
    const QStringList texts{
        "{*}",
        "a & b < c > d \"quoted\" 'single'",
        "<![CDATA[ not markup ]]> &amp; stays",
        "emoji 😀 and 𝄞 clef",
        "  leading and trailing blanks  ",
        "line one\nline two\n\n",
        "tab\tand\u00a0no-break\u2028separator",
        "carriage\r\nreturns\r",
        "",
    };
    int number = 0;
    for (const QString &text : texts) {
        const QString name = store->addNewTabAction();
        ASSERT_TRUE(store->renameTabAction(name, QStringLiteral("t%1").arg(++number)) ==
                    TabActionStore::RenameResult::Renamed);
        store->setText(QStringLiteral("t%1").arg(number), text);
    }
    ASSERT_TRUE(store->saveStyleCollection());

    TabActionStore reread(UserDefaults::standard());
    reread.setPathToTabActions();
    ASSERT_EQ(reread.fileState(), TabActionStore::FileState::Ready);
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(reread.text(QStringLiteral("t%1").arg(i + 1)), texts.at(i)) << i;
    // What the editor reads for Tab is the same.
    EXPECT_EQ(TabActions::availableTabActions().value("t4").toString(), texts.at(3));

    // A character no property list can hold is refused with the reason; the file
    // keeps what it had.
    const QByteArray before = TestSupport::readFile(internalPath());
    store->setText("t1", QStringLiteral("escape \x1b[0m pasted from a terminal"));
    EXPECT_FALSE(store->saveStyleCollection());
    EXPECT_TRUE(store->lastError().contains("U+001B")) << store->lastError().toStdString();
    EXPECT_TRUE(store->hasUnsavedChanges());
    EXPECT_EQ(TestSupport::readFile(internalPath()), before);
}

TEST_F(TabActionStoreTest, AFileThatIsNoDictionaryOfTextsIsRefusedAndLeftAlone)
{
    const QByteArray damaged[] = {
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>x</string>"
        "<key>n</key><integer>3</integer></dict></plist>",
        "not a list at all",
        "bplist00\xd1\x01\x02",
    };
    for (const QByteArray &bytes : damaged) {
        TestSupport::writeFile(internalPath(), bytes);
        EXPECT_FALSE(store->loadTabActions());
        EXPECT_EQ(store->fileState(), TabActionStore::FileState::Refused);
        EXPECT_FALSE(store->lastError().isEmpty());
        EXPECT_TRUE(store->names().isEmpty());
        EXPECT_TRUE(store->addNewTabAction().isNull());
        EXPECT_FALSE(store->setText("a", "y"));
        store->saveStyleCollection();
        EXPECT_EQ(TestSupport::readFile(internalPath()), bytes);
    }
    // Repaired on disk, it is read again without asking. The repair is dated a
    // minute back, so that neither its time nor its size can pass for the refused
    // file's.
    const QDateTime refusedAt = QFileInfo(internalPath()).lastModified();
    ASSERT_TRUE(TabActions::writeTabActions({{"a", "x"}}, internalPath()));
    {
        QFile repaired(internalPath());
        ASSERT_TRUE(repaired.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            repaired.setFileTime(refusedAt.addSecs(-60), QFileDevice::FileModificationTime));
    }
    EXPECT_TRUE(store->reloadIfChangedOnDisk());
    EXPECT_EQ(store->names(), QStringList{"a"});
}

TEST_F(TabActionStoreTest, AFileChangedOnDiskIsReadAgainOnlyWhileNothingWaits)
{
    store->addNewTabAction();
    ASSERT_TRUE(store->saveStyleCollection());
    EXPECT_FALSE(store->reloadIfChangedOnDisk());

    ASSERT_TRUE(
        TabActions::writeTabActions({{"other", "from elsewhere"}, {"x", "y"}}, internalPath()));
    store->setText("NewTabAction", "typed here");
    // Our own change waits to be written: it is not thrown away for the disk's.
    EXPECT_FALSE(store->reloadIfChangedOnDisk());
    EXPECT_EQ(store->names(), QStringList{"NewTabAction"});

    TabActionStore fresh(UserDefaults::standard());
    fresh.setPathToTabActions();
    ASSERT_TRUE(TabActions::writeTabActions({{"third", "3"}}, internalPath()));
    EXPECT_TRUE(fresh.reloadIfChangedOnDisk());
    EXPECT_EQ(fresh.names(), QStringList{"third"});
}

TEST_F(TabActionStoreTest, ANewFileReplacesAnExistingOneAndSwitchesTheThreeSettings)
{
    store->addNewTabAction();
    store->setText("NewTabAction", "unsaved");
    const QString path = own.filePath("mine.tabActions");
    ASSERT_TRUE(TabActions::writeTabActions({{"old", "text"}}, path));

    ASSERT_TRUE(store->createTabActionFile(path));
    // What was typed before the switch reached the file it belonged to.
    EXPECT_EQ(onDisk(internalPath()), (QVariantMap{{"NewTabAction", "unsaved"}}));
    EXPECT_EQ(onDisk(path), QVariantMap());
    EXPECT_TRUE(store->names().isEmpty());
    EXPECT_EQ(store->filePath(), path);
    UserDefaults &defaults = UserDefaults::standard();
    EXPECT_TRUE(defaults.boolForKey(TabActions::useExternalFileKey));
    EXPECT_EQ(defaults.stringForKey(TabActions::externalFilePathKey), path);
    EXPECT_FALSE(defaults.dataForKey(TabActions::externalFileBookmarkKey).isEmpty());
    // The editor's Tab reads the same file now.
    EXPECT_EQ(TabActions::tabActionFilePath(), path);

    // Back to the support folder's list, and to the user's file again.
    ASSERT_TRUE(store->setUseExternalFile(false));
    EXPECT_EQ(store->names(), QStringList{"NewTabAction"});
    ASSERT_TRUE(store->setUseExternalFile(true));
    EXPECT_EQ(store->filePath(), path);
}

TEST_F(TabActionStoreTest, ChoosingAFileTakesOnlyATabActionList)
{
    const QString good = own.filePath("good.tabActions");
    ASSERT_TRUE(TabActions::writeTabActions({{"hr", "---"}}, good));
    const QString bad = own.filePath("bad.tabActions");
    TestSupport::writeFile(bad, "<plist><array/></plist>");

    EXPECT_FALSE(store->chooseTabActionFile(bad));
    EXPECT_FALSE(store->chooseTabActionFile(own.filePath("missing.tabActions")));
    EXPECT_FALSE(UserDefaults::standard().boolForKey(TabActions::useExternalFileKey));
    EXPECT_EQ(store->filePath(), internalPath());

    ASSERT_TRUE(store->chooseTabActionFile(good));
    EXPECT_EQ(store->names(), QStringList{"hr"});
    EXPECT_EQ(UserDefaults::standard().stringForKey(TabActions::externalFilePathKey), good);
}

TEST_F(TabActionStoreTest, TheUsersFileGoneIsUnreachableNotAnEmptyListToWriteOver)
{
    const QString path = own.filePath("gone.tabActions");
    ASSERT_TRUE(store->createTabActionFile(path));
    QFile::remove(path);
    store->setPathToTabActions();
    EXPECT_EQ(store->fileState(), TabActionStore::FileState::Unreachable);
    EXPECT_TRUE(store->addNewTabAction().isNull());
    EXPECT_FALSE(QFileInfo::exists(path));

    // Switching on without a file of one's own is unreachable too.
    UserDefaults::resetStandardForTesting();
    TabActionStore fresh(UserDefaults::standard());
    EXPECT_FALSE(fresh.setUseExternalFile(true));
    EXPECT_EQ(fresh.fileState(), TabActionStore::FileState::Unreachable);
}

TEST_F(TabActionStoreTest, AFailedWriteIsReportedAndKeepsTheChangeForTheNextOne)
{
    const QString folder = own.filePath("folder");
    QDir().mkpath(folder);
    const QString path = folder + "/list.tabActions";
    ASSERT_TRUE(TabActions::writeTabActions({{"keep", "1"}, {"drop", "2"}}, path));
    ASSERT_TRUE(store->chooseTabActionFile(path));
    // The folder turns into a file: nothing can be written there any more.
    QDir(folder).removeRecursively();
    TestSupport::writeFile(folder, "in the way");

    EXPECT_FALSE(store->removeTabAction("drop"));
    EXPECT_FALSE(store->lastError().isEmpty());
    // The entry is not brought back: the list shows what the user did.
    EXPECT_EQ(store->names(), QStringList{"keep"});
    EXPECT_TRUE(store->hasUnsavedChanges());
    EXPECT_EQ(store->renameTabAction("keep", "kept"), TabActionStore::RenameResult::NotWritten);
    EXPECT_EQ(store->names(), QStringList{"kept"});
    // Switching away would lose the changes: refused while they cannot be saved.
    EXPECT_FALSE(store->setUseExternalFile(false));
    EXPECT_EQ(store->filePath(), path);

    QFile::remove(folder);
    QDir().mkpath(folder);
    ASSERT_TRUE(store->saveStyleCollection());
    EXPECT_EQ(onDisk(path), (QVariantMap{{"kept", "1"}}));
}

TEST_F(TabActionStoreTest, AddingAndRemovingResetTheList)
{
    QSignalSpy resets(store.get(), &TabActionStore::listReset);
    const QString name = store->addNewTabAction();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_TRUE(store->removeTabAction(name));
    EXPECT_EQ(resets.count(), 2);
    EXPECT_FALSE(store->removeTabAction(name));
    EXPECT_EQ(onDisk(internalPath()), QVariantMap());
}
