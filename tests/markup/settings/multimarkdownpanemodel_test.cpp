/*
 * Tests the search for a multimarkdown executable and the preferences pane model built on it.
 * MultiMarkdownSearch gives each test a fresh temporary root and reset user defaults. Its helpers
 * lay out files, folders and symbolic links under that root, and then searchInPath is called on
 * the root and its result compared. MultiMarkdownPaneLogic adds a model whose search is limited to
 * root/local and root/opt with the program path search off. button_MMD_Check and
 * set_MMD_Interface_Labels are then checked against what is stored under mmdKey and against the
 * string table texts.
 */
#include "markup/conversiondriver.h"
#include "markup/window/multimarkdownpanemodel.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "support/filemodes.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The defaults key the conversion driver reads; the pane tests tell an absent key apart from one
// holding an empty string.
const QString mmdKey = QLatin1String(ConversionDriver::mmdExecutablePathKey);

// Expected texts come from the string table, so the tests follow the table's wording rather than
// fixed literals.
QString tableText(const char *key)
{
    return StringsTable::text(QStringLiteral("Preferences_MultiMarkdownExe-Add"),
                              QLatin1String(key));
}

class MultiMarkdownSearch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Defaults are reset before and after each test so that a path stored by one test cannot
        // change the labels or the search of the next.
        UserDefaults::resetStandardForTesting();
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
    }
    void TearDown() override { UserDefaults::resetStandardForTesting(); }

    // Writes a small shell script at root/relative and, unless executable is false, adds the owner
    // execute bit; returns the full path the search is expected to report.
    QString file(const QString &relative, bool executable = true)
    {
        const QString path = root + QLatin1Char('/') + relative;
        TestSupport::writeFile(path, "#!/bin/sh\ncat\n");
        if (executable)
            QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
        return path;
    }
    void folder(const QString &relative) { ASSERT_TRUE(QDir(root).mkpath(relative)); }
    // Creates a symbolic link at root/relative pointing to target; symlink returns 0 on success,
    // so any other value stops the test.
    void link(const QString &target, const QString &relative)
    {
        ASSERT_EQ(::symlink(target.toUtf8().constData(),
                            (root + QLatin1Char('/') + relative).toUtf8().constData()),
                  0);
    }

    QTemporaryDir dir;
    QString root;
};

TEST_F(MultiMarkdownSearch, DirectHitComesBeforeAnythingInSubfolders)
{
    // aaa holds a match too, yet the file directly in the root is the expected result: the folder
    // itself is looked at before its subfolders.
    file(QStringLiteral("aaa/multimarkdown"));
    const QString direct = file(QStringLiteral("multimarkdown"));
    EXPECT_EQ(MultiMarkdownPaneModel::searchInPath(root, QStringLiteral("multimarkdown")), direct);
}

TEST_F(MultiMarkdownSearch, FoldersWithADotAreNotEntered)
{
    // A bundle-like folder, a hidden folder and a versioned folder all contain a dot, so none is
    // entered and nothing is found until a dot-free path holds the file.
    file(QStringLiteral("MultiMarkdown.app/Contents/MacOS/multimarkdown"));
    file(QStringLiteral(".hidden/multimarkdown"));
    file(QStringLiteral("tools-1.0/multimarkdown"));
    EXPECT_EQ(MultiMarkdownPaneModel::searchInPath(root, QStringLiteral("multimarkdown")),
              QString());
    const QString plain = file(QStringLiteral("mmd/bin/multimarkdown"));
    EXPECT_EQ(MultiMarkdownPaneModel::searchInPath(root, QStringLiteral("multimarkdown")), plain);
}

TEST_F(MultiMarkdownSearch, FolderOfThatNameIsNoHitButIsEntered)
{
    // A directory named multimarkdown is no hit, but it is still searched, so a file inside it is
    // found.
    folder(QStringLiteral("multimarkdown"));
    EXPECT_EQ(MultiMarkdownPaneModel::searchInPath(root, QStringLiteral("multimarkdown")),
              QString());
    const QString inside = file(QStringLiteral("multimarkdown/multimarkdown"));
    EXPECT_EQ(MultiMarkdownPaneModel::searchInPath(root, QStringLiteral("multimarkdown")), inside);
}

TEST_F(MultiMarkdownSearch, NameMatchesExactlyAndCaseSensitively)
{
    file(QStringLiteral("MultiMarkdown"));
    file(QStringLiteral("multimarkdown6"));
    EXPECT_EQ(MultiMarkdownPaneModel::searchInPath(root, QStringLiteral("multimarkdown")),
              QString());
}

TEST_F(MultiMarkdownSearch, LinkLoopEndsAndLinkedFoldersAreSearched)
{
    folder(QStringLiteral("a/b"));
    // loop points back to a, and up points to the root, so following links without a stop would
    // never end; the search must still return empty.
    link(root + QStringLiteral("/a"), QStringLiteral("a/b/loop"));
    link(root, QStringLiteral("a/up"));
    EXPECT_EQ(MultiMarkdownPaneModel::searchInPath(root, QStringLiteral("multimarkdown")),
              QString());

    QTemporaryDir elsewhere;
    TestSupport::writeFile(elsewhere.path() + QStringLiteral("/multimarkdown"), "x");
    // z links to a folder outside the root; the path is expected through the link, not as the
    // resolved target.
    link(elsewhere.path(), QStringLiteral("z"));
    EXPECT_EQ(MultiMarkdownPaneModel::searchInPath(root, QStringLiteral("multimarkdown")),
              root + QStringLiteral("/z/multimarkdown"));
}

TEST_F(MultiMarkdownSearch, MissingOrUnreadableFoldersGiveNothing)
{
    EXPECT_EQ(MultiMarkdownPaneModel::searchInPath(root + QStringLiteral("/none"),
                                                   QStringLiteral("multimarkdown")),
              QString());
    file(QStringLiteral("locked/multimarkdown"));
    const FileModesBind modes;
    ASSERT_TRUE(modes.active());
    // With only the write bit the folder cannot be listed; read, write and execute are given back
    // afterwards so the temporary directory can be removed.
    QFile::setPermissions(root + QStringLiteral("/locked"), QFileDevice::WriteOwner);
    EXPECT_EQ(MultiMarkdownPaneModel::searchInPath(root, QStringLiteral("multimarkdown")),
              QString());
    QFile::setPermissions(root + QStringLiteral("/locked"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

class MultiMarkdownPaneLogic : public MultiMarkdownSearch
{
protected:
    void SetUp() override
    {
        MultiMarkdownSearch::SetUp();
        // Program path search is off and the search folders lie inside the root, so the results
        // depend only on files the test writes.
        model.setSearchesProgramPathForTesting(false);
        model.setSearchFoldersForTesting(
            {root + QStringLiteral("/local"), root + QStringLiteral("/opt")});
    }
    MultiMarkdownPaneModel model;
};

TEST_F(MultiMarkdownPaneLogic, LabelsFollowTheSetting)
{
    // An absent key and an empty string both show the Perl-version message and the check button;
    // only a non-empty path is shown itself, with the reset button.
    for (const bool absent : {true, false}) {
        if (!absent)
            UserDefaults::standard().setString(QString(QLatin1String("")), mmdKey);
        model.set_MMD_Interface_Labels();
        EXPECT_EQ(model.messageText(), tableText("MMD_USE_PERL_VERSION_MESSAGE"));
        EXPECT_EQ(model.buttonTitle(), tableText("MMD_LABEL_CHECK"));
    }
    UserDefaults::standard().setString(QStringLiteral("/opt/mmd/multimarkdown"), mmdKey);
    model.set_MMD_Interface_Labels();
    EXPECT_EQ(model.messageText(), QStringLiteral("/opt/mmd/multimarkdown"));
    EXPECT_EQ(model.buttonTitle(), tableText("MMD_LABEL_RESET"));
}

// The one button cycles: nothing found stores nothing, a file under root/opt is stored and shown
// on the next press, and a further press clears it.
TEST_F(MultiMarkdownPaneLogic, FindStoreAndClearCycle)
{
    model.set_MMD_Interface_Labels();
    model.button_MMD_Check();
    EXPECT_EQ(model.messageText(), tableText("MMD_USE_NOT_FOUND_MESSAGE"));
    EXPECT_EQ(model.buttonTitle(), tableText("MMD_LABEL_CHECK"));
    EXPECT_FALSE(UserDefaults::standard().contains(mmdKey));

    const QString found = file(QStringLiteral("opt/mmd6/bin/multimarkdown"));
    model.button_MMD_Check();
    EXPECT_EQ(UserDefaults::standard().stringForKey(mmdKey), found);
    EXPECT_EQ(model.messageText(), found);
    EXPECT_EQ(model.buttonTitle(), tableText("MMD_LABEL_RESET"));

    // Clearing stores "" (not absent): the driver then follows the engine settings.
    model.button_MMD_Check();
    EXPECT_EQ(UserDefaults::standard().optionalString(mmdKey), std::optional<QString>(""));
    EXPECT_EQ(model.buttonTitle(), tableText("MMD_LABEL_CHECK"));
}

TEST_F(MultiMarkdownPaneLogic, FoundFileThatMayNotRunIsNotStored)
{
    // A match without the execute bit gets the cannot-execute message and leaves the key absent.
    file(QStringLiteral("local/multimarkdown"), false);
    model.button_MMD_Check();
    EXPECT_EQ(model.messageText(), tableText("MMD_CANNOT_EXECUTE"));
    EXPECT_FALSE(UserDefaults::standard().contains(mmdKey));
}

TEST_F(MultiMarkdownPaneLogic, ProgramPathIsSearchedFirst)
{
    file(QStringLiteral("local/multimarkdown"));
    const QString onPath = file(QStringLiteral("path/multimarkdown"));
    const QByteArray savedPath = qgetenv("PATH");
    // PATH is pointed at root/path and then restored right after the press, so later tests see the
    // real value; the file on PATH wins over root/local.
    qputenv("PATH", (root + QStringLiteral("/path")).toUtf8());
    model.setSearchesProgramPathForTesting(true);
    model.button_MMD_Check();
    qputenv("PATH", savedPath);
    EXPECT_EQ(UserDefaults::standard().stringForKey(mmdKey), onPath);
}

} // namespace
