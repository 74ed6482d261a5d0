/*
 * Checks SandboxAccess, which makes a bookmark record from a path and resolves the record back to
 * a file URL. A record is a JSON object that holds, among other fields, the absolute path and the
 * target's inode. Resolving gives an empty URL for empty or damaged data and for a target that is
 * gone or moved. When the path now leads to a different file, the record is flagged stale but
 * still resolves. Each test works in its own temporary folder.
 */
#include "shared/sandboxaccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as a failure, just like a failed open.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class SandboxAccessTest : public testing::Test
{
protected:
    // The test stops at once if the temporary folder could not be made.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString makeFolder(const QString &name)
    {
        const QString path = dir.filePath(name);
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT needs a function that returns
        // void.
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(SandboxAccessTest, EmptyDataResolvesToNothing)
{
    bool stale = true;
    // stale is set to false even when there is nothing to resolve.
    EXPECT_TRUE(SandboxAccess::startSandboxAccessWithData(QByteArray(), &stale).isEmpty());
    EXPECT_FALSE(stale);
    // An empty but non-null array behaves like a null one.
    EXPECT_TRUE(SandboxAccess::startSandboxAccessWithData(QByteArray("")).isEmpty());
    SandboxAccess::stopSandBoxAccessForURL(QUrl()); // harmless
}

TEST_F(SandboxAccessTest, LiveFolderResolvesToItsUrlAndIsWritable)
{
    const QString folder = makeFolder(QStringLiteral("Notebook"));
    const SecurityScopeBookmark bookmark = SandboxAccess::bookmarkDataForPath(folder);
    ASSERT_FALSE(bookmark.isEmpty());

    bool stale = true;
    const QUrl url = SandboxAccess::startSandboxAccessWithData(bookmark, &stale);
    ASSERT_TRUE(url.isLocalFile());
    EXPECT_EQ(url, QUrl::fromLocalFile(folder));
    EXPECT_FALSE(stale);
    EXPECT_TRUE(writeFile(url.toLocalFile() + QStringLiteral("/note.txt"), "written"));
    SandboxAccess::stopSandBoxAccessForURL(url);
    // Stopping changes nothing: the folder stays reachable and the record good.
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/note.txt")));
    EXPECT_EQ(SandboxAccess::startSandboxAccessWithData(bookmark), url);
}

TEST_F(SandboxAccessTest, FilesAndRelativePathsAreRecordedAbsolute)
{
    const QString file = dir.filePath(QStringLiteral("style.css"));
    ASSERT_TRUE(writeFile(file, "body {}"));
    EXPECT_EQ(SandboxAccess::startSandboxAccessWithData(SandboxAccess::bookmarkDataForPath(file)),
              QUrl::fromLocalFile(file));

    // Resolved later from another working folder, a relative path would lead elsewhere.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // The path names a folder, sub, that does not exist, yet the record leads to style.css, so the
    // .. is taken on the path text.
    const SecurityScopeBookmark relative =
        SandboxAccess::bookmarkDataForPath(QStringLiteral("sub/../style.css"));
    // The working folder is restored before resolving, so a relative path kept in the record would
    // miss the file.
    ASSERT_TRUE(QDir::setCurrent(previous));
    EXPECT_EQ(SandboxAccess::startSandboxAccessWithData(relative), QUrl::fromLocalFile(file));
}

TEST_F(SandboxAccessTest, MissingTargetMakesNoRecordAndGoneTargetResolvesToNothing)
{
    // A path to nothing and an empty path both give an empty record.
    EXPECT_TRUE(SandboxAccess::bookmarkDataForPath(dir.filePath(QStringLiteral("none"))).isEmpty());
    EXPECT_TRUE(SandboxAccess::bookmarkDataForPath(QString()).isEmpty());

    const QString folder = makeFolder(QStringLiteral("Deleted"));
    const SecurityScopeBookmark bookmark = SandboxAccess::bookmarkDataForPath(folder);
    ASSERT_FALSE(bookmark.isEmpty());
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // With the folder deleted, the record resolves to nothing rather than to the old path.
    EXPECT_TRUE(SandboxAccess::startSandboxAccessWithData(bookmark).isEmpty());

    // Moved away: the record only knows the path, so the target is lost.
    const QString moved = makeFolder(QStringLiteral("Moved"));
    const SecurityScopeBookmark movedBookmark = SandboxAccess::bookmarkDataForPath(moved);
    ASSERT_TRUE(QDir().rename(moved, dir.filePath(QStringLiteral("Elsewhere"))));
    EXPECT_TRUE(SandboxAccess::startSandboxAccessWithData(movedBookmark).isEmpty());
}

TEST_F(SandboxAccessTest, ReplacedTargetIsStaleButStillResolves)
{
    const QString folder = makeFolder(QStringLiteral("Notebook"));
    const SecurityScopeBookmark bookmark = SandboxAccess::bookmarkDataForPath(folder);
    // Made while the old one still exists, so it cannot reuse the old inode.
    const QString replacement = makeFolder(QStringLiteral("Replacement"));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // The same path now holds a folder with a different inode, so the record counts as stale.
    ASSERT_TRUE(QDir().rename(replacement, folder));

    bool stale = false;
    const QUrl url = SandboxAccess::startSandboxAccessWithData(bookmark, &stale);
    EXPECT_EQ(url, QUrl::fromLocalFile(folder));
    // Stale does not mean unusable: the URL is returned and the folder can be written.
    EXPECT_TRUE(stale);
    EXPECT_TRUE(writeFile(url.toLocalFile() + QStringLiteral("/note.txt"), "x"));
}

TEST_F(SandboxAccessTest, DamagedDataResolvesToNothing)
{
    const QString folder = makeFolder(QStringLiteral("Target"));
    const SecurityScopeBookmark good = SandboxAccess::bookmarkDataForPath(folder);
    // The good record resolves, so each failure below comes from its damage alone.
    ASSERT_FALSE(SandboxAccess::startSandboxAccessWithData(good).isEmpty());
    const QJsonObject record = QJsonDocument::fromJson(good).object();
    // Copies the record with one key changed, or with that key removed when the value is
    // undefined.
    auto with = [&](const QString &key, const QJsonValue &value) {
        QJsonObject changed = record;
        if (value.isUndefined())
            changed.remove(key);
        else
            changed.insert(key, value);
        return QJsonDocument(changed).toJson(QJsonDocument::Compact);
    };

    struct Case
    {
        const char *what;
        QByteArray data;
    };
    // Each case damages one thing only. The path must be absolute and free of .. even when it
    // still leads to the same folder. The inode and device must keep the form the writer gives
    // them, so trailing letters or a plain JSON number are refused.
    const Case cases[] = {
        {"garbage", QByteArray("not a bookmark")},
        {"binary", QByteArray("book\0\0\0\0mark\x01\x02\xff", 16)},
        {"truncated", good.left(good.size() / 2)},
        {"array", QByteArray("[1, 2, 3]")},
        {"empty object", QByteArray("{}")},
        {"other kind", with("kind", "something-else")},
        {"newer version", with("version", 2)},
        {"no path", with("path", QJsonValue::Undefined)},
        {"path not text", with("path", 42)},
        {"relative path", with("path", "Target")},
        {"path climbing out", with("path", folder + "/../Target")},
        {"no inode", with("inode", QJsonValue::Undefined)},
        {"inode not a number", with("inode", "12abc")},
        {"device as JSON number", with("device", 5)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(SandboxAccess::startSandboxAccessWithData(c.data).isEmpty());
    }
}
