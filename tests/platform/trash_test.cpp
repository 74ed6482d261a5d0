/*
 * Moves a file and a folder from a temporary folder to the trash, then puts the file back. Each
 * moveToTrash hands back the item's new path, and infoPathForTrashedItem gives the record kept
 * beside it. A restore removes both the trashed item and its record, and it is refused when
 * something new sits at the old place. A missing item can be neither trashed nor restored.
 */
#include "platform/filemanager.h"
#include "platform/trash.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using TestSupport::readFile;
using TestSupport::writeFile;

TEST(TrashTest, AnItemGoesToTheTrashWithItsRecordAndComesBackWithout)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFile(dir.filePath("Idea.txt"), "idea");
    writeFile(dir.filePath("Idea/photo.jpg"), "jpg");

    QString note;
    QString folder;
    // The second argument receives the path the item now has in the trash; the content is read
    // back from there.
    ASSERT_TRUE(Trash::moveToTrash(dir.filePath("Idea.txt"), &note));
    ASSERT_TRUE(Trash::moveToTrash(dir.filePath("Idea"), &folder));
    EXPECT_FALSE(FileManager::fileExists(dir.filePath("Idea.txt")));
    EXPECT_EQ(readFile(note), "idea");
    EXPECT_EQ(readFile(folder + "/photo.jpg"), "jpg");
    // The record that lets a file manager list and put back the item.
    const QString info = Trash::infoPathForTrashedItem(note);
    ASSERT_FALSE(info.isEmpty());
    EXPECT_TRUE(readFile(info).contains("Path="));

    ASSERT_TRUE(Trash::restore(note, dir.filePath("Idea.txt")));
    EXPECT_EQ(readFile(dir.filePath("Idea.txt")), "idea");
    EXPECT_FALSE(FileManager::fileExists(note));
    // A restore leaves nothing behind in the trash: the record goes with the item.
    EXPECT_FALSE(FileManager::fileExists(info));

    // Something new in the old place is never replaced; the item stays in the trash.
    writeFile(dir.filePath("Idea/new.txt"), "new");
    QString error;
    EXPECT_FALSE(Trash::restore(folder, dir.filePath("Idea"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readFile(folder + "/photo.jpg"), "jpg");
    // Only new.txt is listed, so the refused restore did not merge photo.jpg into the occupied
    // folder.
    EXPECT_EQ(QDir(dir.filePath("Idea")).entryList(QDir::Files), QStringList{"new.txt"});

    // Nothing to trash, nothing to restore.
    EXPECT_FALSE(Trash::moveToTrash(dir.filePath("missing"), &note, &error));
    // note still held a path from the first move, so this shows that a failed move clears the out
    // parameter.
    EXPECT_TRUE(note.isEmpty());
    EXPECT_FALSE(Trash::restore(dir.filePath("missing"), dir.filePath("x"), &error));
    EXPECT_TRUE(Trash::infoPathForTrashedItem(dir.filePath("Idea.txt")).isEmpty());
}
