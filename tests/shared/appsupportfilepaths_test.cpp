/*
 * Checks where the application support folder is placed. XDG_DATA_HOME points at an empty
 * temporary folder for the test's lifetime, and the paths built from it are compared. The getters
 * must return the same path on each call and must not create the folders.
 */
#include "shared/appsupportfilepaths.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Points the user's data folder at a fresh, empty folder for one test.
class ScopedDataHome
{
public:
    // dir is declared before previous_, so it exists when the body reads its path; the destructor
    // puts the old value back.
    ScopedDataHome() : previous_(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    }
    ~ScopedDataHome() { qputenv("XDG_DATA_HOME", previous_); }
    QTemporaryDir dir;

private:
    QByteArray previous_;
};
} // namespace

TEST(AppSupportFilePaths, SupportFolderIsTheDataFolderAndExecutableName)
{
    ScopedDataHome home;
    const QString path = AppSupportFilePaths::appSupportFilePath();
    EXPECT_EQ(path, home.dir.path() + QStringLiteral("/lorewick"));
    EXPECT_TRUE(path.endsWith(QStringLiteral("/lorewick")));
    EXPECT_FALSE(path.endsWith(QLatin1Char('/')));
    EXPECT_EQ(AppSupportFilePaths::appSupportFilePath(), path); // stable
    EXPECT_FALSE(QFileInfo::exists(path));                      // not created

    const QString spelling = AppSupportFilePaths::spellCheckingLibraryPath();
    EXPECT_EQ(spelling, path + QStringLiteral("/Spelling"));
    EXPECT_FALSE(QFileInfo::exists(spelling));
}
