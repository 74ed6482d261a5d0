/*
 * Tests resource lookup and the strings table. Bundle finds the built resources beside the
 * executable, and StringsTable::text looks in the current language, then English, then answers the
 * key. ResourcesOverride points LOREWICK_RESOURCES at a temporary directory and reloads the table,
 * then undoes both and returns to English.
 */
#include "platform/bundle.h"
#include "platform/log.h"
#include "platform/stringstable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// The environment variable is set before the reload so that the reload reads the temporary
// directory. The destructor also sets English so that later tests start from it.
struct ResourcesOverride
{
    QTemporaryDir dir;
    ResourcesOverride()
    {
        qputenv("LOREWICK_RESOURCES", dir.path().toUtf8());
        StringsTable::reload();
    }
    ~ResourcesOverride()
    {
        qunsetenv("LOREWICK_RESOURCES");
        StringsTable::reload();
        StringsTable::setLanguage(QStringLiteral("en"));
    }
    // Missing parent directories are created first; a failed open makes ASSERT return from write
    // early.
    void write(const QString &relative, const QByteArray &content)
    {
        const QString path = dir.path() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
};
} // namespace

TEST(Bundle, FindsTheBuiltResourcesBesideTheExecutable)
{
    EXPECT_TRUE(QFileInfo(Bundle::resourcesPath()).isDir());
    EXPECT_FALSE(Bundle::pathForResource(QStringLiteral("Localizable"), QStringLiteral("json"),
                                         QStringLiteral("strings/en"))
                     .isEmpty());
    // A missing resource gives a null string, not merely an empty one.
    EXPECT_TRUE(
        Bundle::pathForResource(QStringLiteral("NoSuchThing"), QStringLiteral("css")).isNull());
    EXPECT_EQ(Bundle::executableName(), QStringLiteral("lorewick"));
}

TEST(StringsTable, LooksUpTheLanguageThenEnglishThenTheKey)
{
    ResourcesOverride resources;
    resources.write("strings/en/Alerts.json", R"({"Title": "Hello", "OnlyEnglish": "Plain"})");
    resources.write("strings/de/Alerts.json", R"({"Title": "Hallo"})");

    EXPECT_EQ(StringsTable::text("Alerts", "Title"), "Hello");
    StringsTable::setLanguage("de");
    EXPECT_EQ(StringsTable::text("Alerts", "Title"), "Hallo");
    // A key absent from the German table falls back to English; a key found nowhere, or a table
    // that does not exist, answers the key itself.
    EXPECT_EQ(StringsTable::text("Alerts", "OnlyEnglish"), "Plain");
    EXPECT_EQ(StringsTable::text("Alerts", "Missing key"), "Missing key");
    EXPECT_EQ(StringsTable::text("NoTable", "Some key"), "Some key");
}

TEST(StringsTable, ADamagedTableIsLoggedAndAnswersKeys)
{
    ResourcesOverride resources;
    // The file cannot be parsed, yet lookups still answer the key, and the log names the file.
    resources.write("strings/en/Broken.json", "{ not json");
    LogCapture log;
    EXPECT_EQ(StringsTable::text("Broken", "Key"), "Key");
    EXPECT_TRUE(log.contains("Broken.json"));
}

// Qt's own texts (standard buttons, key names) come in the interface language too,
// and go back to English with it.
TEST(StringsTable, QtsOwnTextsFollowTheLanguage)
{
    // The language is saved and restored at the end, so the test leaves the process as it found
    // it.
    const QString before = StringsTable::language();
    StringsTable::setLanguage(QStringLiteral("de"));
    // Qt's own translations switch with the language, for standard texts and native key names
    // alike.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    EXPECT_EQ(QKeySequence(Qt::CTRL | Qt::Key_S).toString(QKeySequence::NativeText),
              QStringLiteral("Strg+S"));
    StringsTable::setLanguage(QStringLiteral("en"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    EXPECT_EQ(QKeySequence(Qt::CTRL | Qt::Key_S).toString(QKeySequence::NativeText),
              QStringLiteral("Ctrl+S"));
    StringsTable::setLanguage(before);
}
