/*
 * Tests AttachmentMerger's choice of names, its merging of folders and its rewriting of
 * references. MergedNames runs table cases through mergedName with a predicate that says which
 * names are taken, then checks the optional start number and the counter reported back. The
 * three-note test stages one folder per note, merges each into one destination, and checks that
 * the renames each merge returns lead rewriteReferences to the names the files actually got, and
 * that every staged folder is gone afterwards. The last test hands rename lists straight to
 * rewriteReferences to pin down what counts as a whole reference.
 */
#include "documents/attachmentmerger.h"

#include "platform/filemanager.h"

#include <QSet>
#include <QTemporaryDir>

#include "support/testsupport.h"

#include <gtest/gtest.h>

using Rename = AttachmentMerger::Rename;
using TestSupport::readFile;
using TestSupport::writeFile;

TEST(AttachmentMerger, MergedNames)
{
    struct Case
    {
        const char *name;
        bool forBook;
        QStringList taken;
        const char *expected;
    };
    // The counter goes before the last extension only, so archive.tar.gz becomes archive.tar_1.gz,
    // and each taken numbered name pushes the counter one further.
    const QList<Case> cases = {
        {"image.png", false, {}, "image.png"},
        {"image.png", false, {"image.png"}, "image_1.png"},
        {"image.png", false, {"image.png", "image_1.png"}, "image_2.png"},
        {"archive.tar.gz", false, {"archive.tar.gz"}, "archive.tar_1.gz"},
        // No extension: no dangling full stop.
        {"README", false, {"README"}, "README_1"},
        {"a&b.png", false, {}, "a&b.png"},
        // In a book "&" goes; when the plain name is taken the counter goes on at 2.
        {"a&b.png", true, {}, "ab.png"},
        {"a&b.png", true, {"ab.png"}, "a&b_2.png"},
        {"a&b.png", true, {"ab.png", "a&b_2.png"}, "a&b_3.png"},
    };
    for (const Case &c : cases) {
        const QSet<QString> taken(c.taken.begin(), c.taken.end());
        // The predicate stands in for the destination folder: mergedName asks it about candidate
        // names and returns the first one it denies.
        EXPECT_EQ(AttachmentMerger::mergedName(c.name, c.forBook,
                                               [&](const QString &n) { return taken.contains(n); }),
                  c.expected)
            << c.name;
    }
    // Told that every lower number is taken, the search starts further on.
    int used = 0;
    EXPECT_EQ(AttachmentMerger::mergedName(
                  "image.png", false, [](const QString &) { return false; }, 1, &used),
              "image.png");
    // A free plain name is returned as it is, and the counter reports 0 even when a start of 1 was
    // given.
    EXPECT_EQ(used, 0);
    EXPECT_EQ(AttachmentMerger::mergedName(
                  "image.png", false, [](const QString &n) { return n == "image.png"; }, 7, &used),
              "image_7.png");
    // From a start of 7 the first free name is image_7.png, and used reports 7, so a caller can
    // carry the number into its next call.
    EXPECT_EQ(used, 7);
}

TEST(AttachmentMerger, ThreeNotesWithTheSameImageAndTheirReferences)
{
    QTemporaryDir dir;
    const QString merged = dir.filePath("merged");
    AttachmentMerger merger(merged, false);
    QStringList texts;
    for (int note = 0; note < 3; ++note) {
        const QString staged = dir.filePath(QStringLiteral("note%1").arg(note));
        writeFile(staged + "/image.png", QByteArray::number(note));
        writeFile(staged + "/myimage.png", "mine" + QByteArray::number(note));
        // Each merge moves one note's files into the merged folder, renaming those that clash with
        // files earlier notes left there; the renames it returns are exactly what
        // rewriteReferences needs for that note's text.
        const QList<Rename> renames = merger.mergeFolder(staged);
        texts.append(AttachmentMerger::rewriteReferences(
            "![a](image.png) ![b](myimage.png) <img src=\"image.png\">", renames));
        EXPECT_FALSE(FileManager::fileExists(staged));
    }
    // The first note's files keep their names, so its text is unchanged.
    EXPECT_EQ(texts.at(0), "![a](image.png) ![b](myimage.png) <img src=\"image.png\">");
    EXPECT_EQ(texts.at(1), "![a](image_1.png) ![b](myimage_1.png) <img src=\"image_1.png\">");
    EXPECT_EQ(texts.at(2), "![a](image_2.png) ![b](myimage_2.png) <img src=\"image_2.png\">");
    for (int note = 0; note < 3; ++note) {
        // Note 0 has no suffix; notes 1 and 2 get _1 and _2, the same numbers as in their
        // rewritten texts.
        const QString suffix = note ? QStringLiteral("_%1").arg(note) : QString();
        EXPECT_EQ(readFile(merged + "/image" + suffix + ".png"), QByteArray::number(note));
        EXPECT_EQ(readFile(merged + "/myimage" + suffix + ".png"),
                  "mine" + QByteArray::number(note));
    }
}

TEST(AttachmentMerger, OnlyWholeReferencesAreRewritten)
{
    struct Case
    {
        QList<Rename> renames;
        const char *text;
        const char *expected;
    };
    // A name counts only when nothing that could belong to a name touches it on either side, so
    // myimage.png, my-image.png, image.png.bak and x.image.png stay, while the one in parentheses
    // and the one at the start change.
    const QList<Case> cases = {
        {{{"image.png", "image_1.png"}},
         "image.png myimage.png my-image.png image.png.bak x.image.png (image.png).",
         "image_1.png myimage.png my-image.png image.png.bak x.image.png (image_1.png)."},
        // A name with pattern characters is matched as written.
        {{{"a(1)+[b].png", "a(1)+[b]_1.png"}},
         "![](a(1)+[b].png) a(1)x[b].png",
         "![](a(1)+[b]_1.png) a(1)x[b].png"},
        // Percent-encoded and entity-escaped references follow the new name.
        {{{"my pic.png", "my pic_1.png"}},
         "![](my%20pic.png) my pic.png",
         "![](my%20pic_1.png) my pic_1.png"},
        {{{"a&b.png", "ab.png"}},
         "![](a&b.png) <img src=\"a&amp;b.png\">",
         "![](ab.png) <img src=\"ab.png\">"},
        // One pass: a new name is never renamed again by a later rename.
        {{{"image.png", "image_1.png"}, {"image_1.png", "image_1_1.png"}},
         "image.png image_1.png",
         "image_1.png image_1_1.png"},
        // Inside a folder path the name is still whole.
        {{{"assets/pic.png", "pic.png"}},
         "![](assets/pic.png) ![](./assets/pic.png) myassets/pic.png",
         "![](pic.png) ![](./pic.png) myassets/pic.png"},
    };
    // The text is streamed with each failure, so a failing row shows which input it was.
    for (const Case &c : cases)
        EXPECT_EQ(AttachmentMerger::rewriteReferences(c.text, c.renames), c.expected) << c.text;
}
