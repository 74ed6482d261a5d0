/*
 * Tests the key tables and the archive format of ArchivedValues. archiveObject archives a value to
 * a byte array, and a reader for one kind reads it back, returning std::nullopt for any other kind
 * and for damaged bytes. Unknown keys read as 0 or a null string and are logged into the captured
 * log. The last test pins exact bytes so that stored settings keep reading.
 */
#include "shared/window/archivedvalues.h"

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

TEST(ArchivedValues, KeyTablesAreExactAndCaseSensitive)
{
    struct Case
    {
        quint64 (*table)(const QString &);
        const char *key;
        quint64 value;
    };
    const Case cases[] = {
        {ArchivedValues::imageTypeForKey, "tiff", 0}, {ArchivedValues::imageTypeForKey, "bmp", 1},
        {ArchivedValues::imageTypeForKey, "gif", 2},  {ArchivedValues::imageTypeForKey, "jpg", 3},
        {ArchivedValues::imageTypeForKey, "png", 4},
    };
    // Each key maps to its fixed value; the key is printed on failure.
    for (const Case &c : cases)
        EXPECT_EQ(c.table(c.key), c.value) << c.key;
}

TEST(ArchivedValues, UnknownImageAndPasteboardKeysAreLoggedInTheirWords)
{
    LogCapture log;
    EXPECT_EQ(ArchivedValues::imageTypeForKey("tiff"), 0u);
    EXPECT_TRUE(log.messages().isEmpty());
    // An unknown key returns 0, the same as "tiff", so the log line is the only sign of the miss.
    EXPECT_EQ(ArchivedValues::imageTypeForKey("jpeg"), 0u);
    EXPECT_EQ(log.messages(), QStringList{"ERROR: imageTypeForKey -- key \"jpeg\" not recognised"});

    log.clear();
    EXPECT_EQ(ArchivedValues::pasteboardTypeForKey("filename"), "text/uri-list");
    EXPECT_EQ(ArchivedValues::pasteboardTypeForKey("url"), "text/uri-list");
    EXPECT_EQ(ArchivedValues::pasteboardTypeForKey("string"), "text/plain");
    EXPECT_TRUE(log.messages().isEmpty());
    // Keys are case sensitive: "URL" is unknown although "url" is known, and the result is a null
    // string, not only an empty one.
    EXPECT_TRUE(ArchivedValues::pasteboardTypeForKey("URL").isNull());
    EXPECT_EQ(log.messages(),
              QStringList{"ERROR: pasteboardTypeForKey -- key \"URL\" not recognised"});
}

TEST(ArchivedValues, ArchivedValuesReadBackWithTheirOwnReaderOnly)
{
    const QByteArray color = ArchivedValues::archiveObject(QColor(12, 34, 56, 78));
    ASSERT_FALSE(color.isNull());
    EXPECT_EQ(ArchivedValues::unarchiveColor(color), QColor(12, 34, 56, 78));
    // Each reader accepts only its own kind, so colour bytes read as no index set.
    EXPECT_EQ(ArchivedValues::unarchiveIndexSet(color), std::nullopt);

    // Colours keep their colour model and full precision.
    for (const QColor &c : {QColor::fromHsvF(0.3f, 0.5f, 0.7f), QColor::fromRgbF(0.1f, 0.2f, 0.3f),
                            QColor::fromRgbF(1.5f, -0.2f, 0.3f), QColor(Qt::transparent)})
        EXPECT_EQ(ArchivedValues::unarchiveColor(ArchivedValues::archiveObject(c)), c);

    const QByteArray rows = ArchivedValues::archiveObject(QVariant::fromValue(QList<int>{5, 2, 5}));
    // The list {5, 2, 5} reads back sorted and without the repeated 5, as {2, 5}.
    EXPECT_EQ(ArchivedValues::unarchiveIndexSet(rows), (QList<int>{2, 5}));
    EXPECT_EQ(ArchivedValues::unarchiveColor(rows), std::nullopt);
}

TEST(ArchivedValues, ArchivingRefusesWhatItCannotKeep)
{
    // A null result means refused: an empty variant, a QSize, a list holding a QSize and an
    // invalid date time all give one.
    EXPECT_TRUE(ArchivedValues::archiveObject(QVariant()).isNull());
    EXPECT_TRUE(ArchivedValues::archiveObject(QVariant::fromValue(QSize(1, 2))).isNull());
    EXPECT_TRUE(
        ArchivedValues::archiveObject(QVariantList{1, QVariant::fromValue(QSize())}).isNull());
    EXPECT_TRUE(ArchivedValues::archiveObject(QDateTime()).isNull());
    // Mixed containers archive fine; only the readers are strict.
    EXPECT_FALSE(ArchivedValues::archiveObject(
                     QVariantMap{{"n", 1}, {"s", "x"}, {"l", QVariantList{true, 2.5}}})
                     .isNull());
}

TEST(ArchivedValues, DamagedOrForeignDataReadsAsNothing)
{
    const QByteArray good = ArchivedValues::archiveObject(QColor(Qt::red));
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
    // five-byte group repeated 100000 times (500005 bytes in all): both readers must give nothing
    // for each.
    for (const QByteArray &data :
         {QByteArray(), QByteArray("LWKA"), good.left(good.size() - 1), wrongVersion, trailing,
          QByteArray("bplist00garbage"), hugeCount, deep}) {
        EXPECT_EQ(ArchivedValues::unarchiveColor(data), std::nullopt);
        EXPECT_EQ(ArchivedValues::unarchiveIndexSet(data), std::nullopt);
    }
}

TEST(ArchivedValues, TheArchiveFormatStaysAsStored)
{
    // Settings written by earlier runs must keep reading: these bytes are the
    // stored form of a string and of an index set.
    const QByteArray string("LWKA\x01\x01\x00\x00\x00\x04\x00h\x00i", 14);
    // The writer must produce exactly these 14 bytes for "hi", so any change to the encoding fails
    // here.
    EXPECT_EQ(ArchivedValues::archiveObject(QStringLiteral("hi")), string);
    const QByteArray rows("LWKA\x01\x0c\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x03", 18);
    // These 18 stored bytes must still read as the index set {3}.
    EXPECT_EQ(ArchivedValues::unarchiveIndexSet(rows), QList<int>{3});
}
