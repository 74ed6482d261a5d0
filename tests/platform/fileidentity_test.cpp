/*
 * Checks that FileIdentity::of tells files apart by the file a path resolves to rather than by the
 * path text. A symbolic link and a path with "./" give the same identity, a directory gives a
 * different one, and a renamed replacement gives a new one. Missing, empty and dangling paths give
 * no identity.
 */
#include "platform/fileidentity.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(FileIdentity, SameFileThroughAnyPathAndNewFileAtTheSamePath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    const std::optional<FileIdentity> identity = FileIdentity::of(path);
    ASSERT_TRUE(identity.has_value());
    // On Unix QFile::link makes a symbolic link, so the equality shows that of follows links.
    ASSERT_TRUE(QFile::link(path, dir.filePath(QStringLiteral("link"))));
    EXPECT_EQ(FileIdentity::of(dir.filePath(QStringLiteral("link"))), identity);
    EXPECT_EQ(FileIdentity::of(dir.path() + QStringLiteral("/./a.txt")), identity);
    EXPECT_NE(FileIdentity::of(dir.path()), identity);

    // A replacement made while the original lives cannot share its inode.
    const QString other = dir.filePath(QStringLiteral("b.txt"));
    // b.txt is created before a.txt is removed, so both exist at once and the file system cannot
    // reuse a.txt's inode for it.
    QFile replacement(other);
    ASSERT_TRUE(replacement.open(QIODevice::WriteOnly));
    replacement.close();
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(other, path));
    EXPECT_NE(FileIdentity::of(path), identity);

    EXPECT_FALSE(FileIdentity::of(dir.filePath(QStringLiteral("missing"))).has_value());
    EXPECT_FALSE(FileIdentity::of(QString()).has_value());
    ASSERT_TRUE(QFile::remove(path));
    // a.txt is gone, so the link now points nowhere and of must give std::nullopt rather than an
    // identity for the link itself.
    EXPECT_FALSE(FileIdentity::of(dir.filePath(QStringLiteral("link"))).has_value()); // dangling
}
