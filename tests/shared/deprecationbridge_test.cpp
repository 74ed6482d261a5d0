/*
 * Tests DeprecationBridge's key tables, its reading of dragged files, its archive format and its
 * property list writing. Keys map to fixed numbers; unknown keys read as 0 or a null string, and
 * image and pasteboard keys also log a message. Values archived with archiveObject read back only
 * through the unArchive reader for their kind, which returns std::nullopt for any other kind and
 * for damaged bytes. writeDictionary must either replace the file with a whole property list or
 * leave the old one and log the failure.
 */
#include "shared/deprecationbridge.h"

#include "platform/log.h"
#include "qtprinters.h"
#include "shared/propertylist.h"
#include "support/testsupport.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

TEST(DeprecationBridge, KeyTablesAreExactAndCaseSensitive)
{
    struct Case
    {
        quint64 (*table)(const QString &);
        const char *key;
        quint64 value;
    };
    // Exact keys only: "Command", "SourceOver" and "Center" differ from known keys only in case
    // and read as 0, as does the empty key.
    const Case cases[] = {
        {DeprecationBridge::keyMaskForKey, "command", 1048576},
        {DeprecationBridge::keyMaskForKey, "control", 262144},
        {DeprecationBridge::keyMaskForKey, "alternate", 524288},
        {DeprecationBridge::keyMaskForKey, "shift", 131072},
        {DeprecationBridge::keyMaskForKey, "function", 8388608},
        {DeprecationBridge::keyMaskForKey, "deviceindependentflags", 4294901760ull},
        {DeprecationBridge::keyMaskForKey, "Command", 0},
        {DeprecationBridge::keyMaskForKey, "", 0},
        {DeprecationBridge::compositeForKey, "pluslighter", 13},
        {DeprecationBridge::compositeForKey, "sourceover", 2},
        {DeprecationBridge::compositeForKey, "sourceatop", 5},
        {DeprecationBridge::compositeForKey, "copy", 1},
        {DeprecationBridge::compositeForKey, "SourceOver", 0},
        {DeprecationBridge::mouseMaskForKey, "leftmousedragged", 64},
        {DeprecationBridge::mouseMaskForKey, "leftmouseup", 4},
        {DeprecationBridge::mouseMaskForKey, "leftmousedown", 2},
        {DeprecationBridge::mouseMaskForKey, "othermousedown", 25},
        {DeprecationBridge::mouseMaskForKey, "rightmousedown", 0},
        {DeprecationBridge::controlSizeForKey, "mini", 2},
        {DeprecationBridge::controlSizeForKey, "small", 0},
        {DeprecationBridge::windowMaskForKey, "borderless", 0},
        {DeprecationBridge::windowMaskForKey, "titled", 0},
        {DeprecationBridge::textAlignmentForKey, "left", 0},
        {DeprecationBridge::textAlignmentForKey, "Center", 0},
        {DeprecationBridge::imageTypeForKey, "tiff", 0},
        {DeprecationBridge::imageTypeForKey, "bmp", 1},
        {DeprecationBridge::imageTypeForKey, "gif", 2},
        {DeprecationBridge::imageTypeForKey, "jpg", 3},
        {DeprecationBridge::imageTypeForKey, "png", 4},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.table(c.key), c.value) << c.key;
    // Lower-case "center" is known, which shows "Center" failed on case alone.
    EXPECT_NE(DeprecationBridge::textAlignmentForKey("center"), 0u);
}

TEST(DeprecationBridge, UnknownImageAndPasteboardKeysAreLoggedInTheirWords)
{
    LogCapture log;
    EXPECT_EQ(DeprecationBridge::imageTypeForKey("tiff"), 0u);
    EXPECT_TRUE(log.messages().isEmpty());
    // An unknown key returns 0 like "tiff", so only the logged line tells them apart; its wording
    // is pinned word for word.
    EXPECT_EQ(DeprecationBridge::imageTypeForKey("jpeg"), 0u);
    EXPECT_EQ(log.messages(),
              QStringList{"ERROR: imageTypeForKey -- Key \"jpeg\" wurde nicht erkannt"});

    log.clear();
    EXPECT_EQ(DeprecationBridge::pasteboardTypeForKey("filename"), "text/uri-list");
    EXPECT_EQ(DeprecationBridge::pasteboardTypeForKey("url"), "text/uri-list");
    EXPECT_EQ(DeprecationBridge::pasteboardTypeForKey("string"), "text/plain");
    EXPECT_TRUE(log.messages().isEmpty());
    // The result is null, not only empty, and the miss is logged.
    EXPECT_TRUE(DeprecationBridge::pasteboardTypeForKey("URL").isNull());
    EXPECT_EQ(log.messages(),
              QStringList{"ERROR: pasteboardTypeForKey -- Key \"URL\" wurde nicht erkannt"});
}

TEST(DeprecationBridge, ImageTypesNameTheirFileFormats)
{
    // Each key maps to a type, and that type maps back to a format name spelled like the key.
    for (const char *key : {"tiff", "bmp", "gif", "jpg", "png"})
        EXPECT_EQ(DeprecationBridge::imageFormatForType(DeprecationBridge::imageTypeForKey(key)),
                  QByteArray(key));
}

TEST(DeprecationBridge, ReadsTheFilesOfADragInOrder)
{
    QMimeData drag;
    drag.setUrls({QUrl::fromLocalFile("/notes/b.txt"), QUrl::fromLocalFile("/notes/a b.txt"),
                  QUrl::fromLocalFile(QString::fromUtf8("/notes/Grüße.md"))});
    // URLs come back as local paths in their order, with spaces and non-ASCII letters intact.
    EXPECT_EQ(
        DeprecationBridge::fileNamesFromPasteboard(&drag),
        (QStringList{"/notes/b.txt", "/notes/a b.txt", QString::fromUtf8("/notes/Grüße.md")}));

    QMimeData text;
    text.setText("/notes/b.txt");
    // Plain text holding a path is not read as a file, and a null pointer gives an empty list.
    EXPECT_TRUE(DeprecationBridge::fileNamesFromPasteboard(&text).isEmpty());
    EXPECT_TRUE(DeprecationBridge::fileNamesFromPasteboard(nullptr).isEmpty());

    // Senders that put bare paths in the list are read too; comment lines and
    // URLs naming no local file are not paths.
    QMimeData mixed;
    mixed.setData("text/uri-list", "# from a file manager\r\n"
                                   "file:///home/a/x%20y.txt\r\n"
                                   "/home/a/plain path.txt\r\n"
                                   "https://example.org/page\r\n"
                                   "\r\n");
    // Only the file URL, decoded from %20 to a space, and the bare path come back; the comment
    // line, the web URL and the blank line are dropped.
    EXPECT_EQ(DeprecationBridge::fileNamesFromPasteboard(&mixed),
              (QStringList{"/home/a/x y.txt", "/home/a/plain path.txt"}));
}

TEST(DeprecationBridge, ArchivedValuesReadBackWithTheirOwnReaderOnly)
{
    const QByteArray color = DeprecationBridge::archiveObject(QColor(12, 34, 56, 78));
    ASSERT_FALSE(color.isNull());
    // Each reader accepts only its own kind, so colour bytes read as neither an index set nor a
    // string.
    EXPECT_EQ(DeprecationBridge::unArchive_Color_Data(color), QColor(12, 34, 56, 78));
    EXPECT_EQ(DeprecationBridge::unArchive_NSIndexSet_Data(color), std::nullopt);
    EXPECT_EQ(DeprecationBridge::unArchive_NSString_Data(color), std::nullopt);

    // Colours keep their colour model and full precision.
    for (const QColor &c : {QColor::fromHsvF(0.3f, 0.5f, 0.7f), QColor::fromRgbF(0.1f, 0.2f, 0.3f),
                            QColor::fromRgbF(1.5f, -0.2f, 0.3f), QColor(Qt::transparent)})
        EXPECT_EQ(DeprecationBridge::unArchive_Color_Data(DeprecationBridge::archiveObject(c)), c);

    const QByteArray rows =
        DeprecationBridge::archiveObject(QVariant::fromValue(QList<int>{5, 2, 5}));
    // The list {5, 2, 5} reads back sorted and without the repeat, as {2, 5}.
    EXPECT_EQ(DeprecationBridge::unArchive_NSIndexSet_Data(rows), (QList<int>{2, 5}));
    EXPECT_EQ(DeprecationBridge::unArchive_Color_Data(rows), std::nullopt);

    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1704412800123);
    // The date keeps its milliseconds, 123 here.
    EXPECT_EQ(DeprecationBridge::unArchive_NSDate_Data(DeprecationBridge::archiveObject(when)),
              when);
    const QUrl url("https://example.org/a%20b?x=1#top");
    // The query, the fragment and the encoded space all survive.
    EXPECT_EQ(DeprecationBridge::unArchive_NSURL_Data(DeprecationBridge::archiveObject(url)), url);
    const QString text = QString::fromUtf8("Grüße \U0001F600");
    // A character outside the basic plane, stored as two UTF-16 units, survives.
    EXPECT_EQ(DeprecationBridge::unArchive_NSString_Data(DeprecationBridge::archiveObject(text)),
              text);
    QFont font("DejaVu Sans", 13);
    font.setBold(true);
    const auto readFont =
        DeprecationBridge::unArchive_NSFont_Data(DeprecationBridge::archiveObject(font));
    ASSERT_TRUE(readFont.has_value());
    // Fonts are compared by family, size and boldness only, not as whole objects.
    EXPECT_EQ(readFont->family(), font.family());
    EXPECT_EQ(readFont->pointSize(), 13);
    EXPECT_TRUE(readFont->bold());
}

TEST(DeprecationBridge, ContainerReadersTakeOnlyTheirKindsInside)
{
    const QVariantMap ofData{{"a", QByteArray("xyz")}, {"b", QVariantMap{{"c", QByteArray()}}}};
    // Byte arrays and dictionaries of them, including an empty byte array, read back equal.
    EXPECT_EQ(
        DeprecationBridge::unArchive_Dictionary_Data(DeprecationBridge::archiveObject(ofData)),
        ofData);
    const QVariantMap withString{{"a", QByteArray("xyz")}, {"b", QStringLiteral("text")}};
    // One string value makes the whole dictionary unreadable.
    EXPECT_EQ(
        DeprecationBridge::unArchive_Dictionary_Data(DeprecationBridge::archiveObject(withString)),
        std::nullopt);
    // Data alone is allowed inside a dictionary but is no dictionary itself.
    EXPECT_EQ(DeprecationBridge::unArchive_Dictionary_Data(
                  DeprecationBridge::archiveObject(QByteArray("xyz"))),
              std::nullopt);

    const QVariantList nested{QVariantList{}, QVariantList{QVariantList{}}};
    // Lists of lists read back, but a number anywhere inside makes the reader refuse.
    EXPECT_EQ(DeprecationBridge::unArchive_NSArray_Data(DeprecationBridge::archiveObject(nested)),
              nested);
    EXPECT_EQ(DeprecationBridge::unArchive_NSArray_Data(
                  DeprecationBridge::archiveObject(QVariantList{QVariantList{}, 1})),
              std::nullopt);
}

TEST(DeprecationBridge, ArchivingRefusesWhatItCannotKeep)
{
    // A null result means refused: an empty variant, a QSize, a list holding a QSize and an
    // invalid date time.
    EXPECT_TRUE(DeprecationBridge::archiveObject(QVariant()).isNull());
    EXPECT_TRUE(DeprecationBridge::archiveObject(QVariant::fromValue(QSize(1, 2))).isNull());
    EXPECT_TRUE(
        DeprecationBridge::archiveObject(QVariantList{1, QVariant::fromValue(QSize())}).isNull());
    EXPECT_TRUE(DeprecationBridge::archiveObject(QDateTime()).isNull());
    // Mixed containers archive fine; only the readers are strict.
    EXPECT_FALSE(DeprecationBridge::archiveObject(
                     QVariantMap{{"n", 1}, {"s", "x"}, {"l", QVariantList{true, 2.5}}})
                     .isNull());
}

TEST(DeprecationBridge, DamagedOrForeignDataReadsAsNothing)
{
    const QByteArray good = DeprecationBridge::archiveObject(QColor(Qt::red));
    QByteArray wrongVersion = good;
    wrongVersion[4] = 2;
    QByteArray trailing = good + "x";

    QByteArray hugeCount;
    {
        QDataStream out(&hugeCount, QIODevice::WriteOnly);
        out.writeRawData("LWKA", 4);
        out << quint8(1) << quint8(10) << quint32(0xFFFFFFFF);
    }
    QByteArray deep("LWKA\x01", 5);
    for (int i = 0; i < 100000; ++i)
        deep.append("\x0a\x00\x00\x00\x01", 5);

    // Empty bytes, the four bytes LWKA alone, good bytes one short, good bytes with byte 4 changed
    // or one byte added, unrelated bytes, a count of 0xFFFFFFFF with nothing after it, and one
    // five-byte group repeated 100000 times: both readers must give nothing for each.
    for (const QByteArray &data :
         {QByteArray(), QByteArray("LWKA"), good.left(good.size() - 1), wrongVersion, trailing,
          QByteArray("bplist00garbage"), hugeCount, deep}) {
        EXPECT_EQ(DeprecationBridge::unArchive_Color_Data(data), std::nullopt);
        EXPECT_EQ(DeprecationBridge::unArchive_NSArray_Data(data), std::nullopt);
    }
}

TEST(DeprecationBridge, TheArchiveFormatStaysAsStored)
{
    // Settings written by earlier runs must keep reading: these bytes are the
    // stored form of a string and of an index set.
    const QByteArray string("LWKA\x01\x01\x00\x00\x00\x04\x00h\x00i", 14);
    // The writer must produce exactly these 14 bytes for "hi", and the string reader must take
    // them back.
    EXPECT_EQ(DeprecationBridge::archiveObject(QStringLiteral("hi")), string);
    EXPECT_EQ(DeprecationBridge::unArchive_NSString_Data(string), "hi");
    const QByteArray rows("LWKA\x01\x0c\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x03", 18);
    // These 18 stored bytes must still read as the index set {3}.
    EXPECT_EQ(DeprecationBridge::unArchive_NSIndexSet_Data(rows), QList<int>{3});
}

TEST(DeprecationBridge, WritesDictionariesAsPropertyListsAtomically)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.plist");
    const QVariantMap dictionary{
        {"name", "x"}, {"count", 3}, {"on", true}, {"items", QVariantList{"a", 1.5}}};
    // Reading the file back as a property list gives the same map, with its string, number,
    // boolean and mixed list.
    ASSERT_TRUE(DeprecationBridge::writeDictionary(dictionary, path));
    EXPECT_EQ(PropertyList::readFromFile(path), QVariant(dictionary));

    // A failing write leaves the old file whole, and says so in the log.
    LogCapture log;
    // A value the writer cannot keep fails the write, and the earlier file still reads whole.
    EXPECT_FALSE(DeprecationBridge::writeDictionary({{"bad", QVariant::fromValue(QSize())}}, path));
    EXPECT_EQ(PropertyList::readFromFile(path), QVariant(dictionary));
    EXPECT_FALSE(
        DeprecationBridge::writeDictionary(dictionary, dir.filePath("missing/list.plist")));
    // Each of the two failures logs exactly one line, and nothing else is logged.
    ASSERT_EQ(log.messages().size(), 2);
    EXPECT_TRUE(log.messages().at(0).startsWith("Write Data Error "));
    EXPECT_TRUE(log.messages().at(1).startsWith("Write Data Error "));
}

TEST(DeprecationBridge, ConstantsAndSelectionColour)
{
    // Fixed constants; setControlStateIsOn maps true to 1 and false to 0.
    EXPECT_EQ(DeprecationBridge::ButtonTypePushOnPushOff(), 1);
    EXPECT_EQ(DeprecationBridge::BezelStyleRounded(), 1);
    EXPECT_EQ(DeprecationBridge::ControlSizeRegular(), 0);
    EXPECT_EQ(DeprecationBridge::setControlStateIsOn(true), 1);
    EXPECT_EQ(DeprecationBridge::setControlStateIsOn(false), 0);
    // Only the colour's validity is checked, not its value.
    EXPECT_TRUE(DeprecationBridge::controlBackgroundColor().isValid());
}
