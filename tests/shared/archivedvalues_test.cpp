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
        {ArchivedValues::keyMaskForKey, "command", 1048576},
        {ArchivedValues::keyMaskForKey, "control", 262144},
        {ArchivedValues::keyMaskForKey, "alternate", 524288},
        {ArchivedValues::keyMaskForKey, "shift", 131072},
        {ArchivedValues::keyMaskForKey, "function", 8388608},
        {ArchivedValues::keyMaskForKey, "deviceindependentflags", 4294901760ull},
        {ArchivedValues::keyMaskForKey, "Command", 0},
        {ArchivedValues::keyMaskForKey, "", 0},
        {ArchivedValues::compositeForKey, "pluslighter", 13},
        {ArchivedValues::compositeForKey, "sourceover", 2},
        {ArchivedValues::compositeForKey, "sourceatop", 5},
        {ArchivedValues::compositeForKey, "copy", 1},
        {ArchivedValues::compositeForKey, "SourceOver", 0},
        {ArchivedValues::mouseMaskForKey, "leftmousedragged", 64},
        {ArchivedValues::mouseMaskForKey, "leftmouseup", 4},
        {ArchivedValues::mouseMaskForKey, "leftmousedown", 2},
        {ArchivedValues::mouseMaskForKey, "othermousedown", 25},
        {ArchivedValues::mouseMaskForKey, "rightmousedown", 0},
        {ArchivedValues::controlSizeForKey, "mini", 2},
        {ArchivedValues::controlSizeForKey, "small", 0},
        {ArchivedValues::windowMaskForKey, "borderless", 0},
        {ArchivedValues::windowMaskForKey, "titled", 0},
        {ArchivedValues::textAlignmentForKey, "left", 0},
        {ArchivedValues::textAlignmentForKey, "Center", 0},
        {ArchivedValues::imageTypeForKey, "tiff", 0},
        {ArchivedValues::imageTypeForKey, "bmp", 1},
        {ArchivedValues::imageTypeForKey, "gif", 2},
        {ArchivedValues::imageTypeForKey, "jpg", 3},
        {ArchivedValues::imageTypeForKey, "png", 4},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.table(c.key), c.value) << c.key;
    EXPECT_NE(ArchivedValues::textAlignmentForKey("center"), 0u);
}

TEST(ArchivedValues, UnknownImageAndPasteboardKeysAreLoggedInTheirWords)
{
    LogCapture log;
    EXPECT_EQ(ArchivedValues::imageTypeForKey("tiff"), 0u);
    EXPECT_TRUE(log.messages().isEmpty());
    EXPECT_EQ(ArchivedValues::imageTypeForKey("jpeg"), 0u);
    EXPECT_EQ(log.messages(), QStringList{"ERROR: imageTypeForKey -- key \"jpeg\" not recognised"});

    log.clear();
    EXPECT_EQ(ArchivedValues::pasteboardTypeForKey("filename"), "text/uri-list");
    EXPECT_EQ(ArchivedValues::pasteboardTypeForKey("url"), "text/uri-list");
    EXPECT_EQ(ArchivedValues::pasteboardTypeForKey("string"), "text/plain");
    EXPECT_TRUE(log.messages().isEmpty());
    EXPECT_TRUE(ArchivedValues::pasteboardTypeForKey("URL").isNull());
    EXPECT_EQ(log.messages(),
              QStringList{"ERROR: pasteboardTypeForKey -- key \"URL\" not recognised"});
}

TEST(ArchivedValues, ImageTypesNameTheirFileFormats)
{
    for (const char *key : {"tiff", "bmp", "gif", "jpg", "png"})
        EXPECT_EQ(ArchivedValues::imageFormatForType(ArchivedValues::imageTypeForKey(key)),
                  QByteArray(key));
}

TEST(ArchivedValues, ReadsTheFilesOfADragInOrder)
{
    QMimeData drag;
    drag.setUrls({QUrl::fromLocalFile("/notes/b.txt"), QUrl::fromLocalFile("/notes/a b.txt"),
                  QUrl::fromLocalFile(QString::fromUtf8("/notes/Grüße.md"))});
    EXPECT_EQ(
        ArchivedValues::fileNamesFromPasteboard(&drag),
        (QStringList{"/notes/b.txt", "/notes/a b.txt", QString::fromUtf8("/notes/Grüße.md")}));

    QMimeData text;
    text.setText("/notes/b.txt");
    EXPECT_TRUE(ArchivedValues::fileNamesFromPasteboard(&text).isEmpty());
    EXPECT_TRUE(ArchivedValues::fileNamesFromPasteboard(nullptr).isEmpty());

    // Senders that put bare paths in the list are read too; comment lines and
    // URLs naming no local file are not paths.
    QMimeData mixed;
    mixed.setData("text/uri-list", "# from a file manager\r\n"
                                   "file:///home/a/x%20y.txt\r\n"
                                   "/home/a/plain path.txt\r\n"
                                   "https://example.org/page\r\n"
                                   "\r\n");
    EXPECT_EQ(ArchivedValues::fileNamesFromPasteboard(&mixed),
              (QStringList{"/home/a/x y.txt", "/home/a/plain path.txt"}));
}

TEST(ArchivedValues, ArchivedValuesReadBackWithTheirOwnReaderOnly)
{
    const QByteArray color = ArchivedValues::archiveObject(QColor(12, 34, 56, 78));
    ASSERT_FALSE(color.isNull());
    EXPECT_EQ(ArchivedValues::unarchiveColor(color), QColor(12, 34, 56, 78));
    EXPECT_EQ(ArchivedValues::unarchiveIndexSet(color), std::nullopt);
    EXPECT_EQ(ArchivedValues::unarchiveString(color), std::nullopt);

    // Colours keep their colour model and full precision.
    for (const QColor &c : {QColor::fromHsvF(0.3f, 0.5f, 0.7f), QColor::fromRgbF(0.1f, 0.2f, 0.3f),
                            QColor::fromRgbF(1.5f, -0.2f, 0.3f), QColor(Qt::transparent)})
        EXPECT_EQ(ArchivedValues::unarchiveColor(ArchivedValues::archiveObject(c)), c);

    const QByteArray rows = ArchivedValues::archiveObject(QVariant::fromValue(QList<int>{5, 2, 5}));
    EXPECT_EQ(ArchivedValues::unarchiveIndexSet(rows), (QList<int>{2, 5}));
    EXPECT_EQ(ArchivedValues::unarchiveColor(rows), std::nullopt);

    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1704412800123);
    EXPECT_EQ(ArchivedValues::unarchiveDate(ArchivedValues::archiveObject(when)), when);
    const QUrl url("https://example.org/a%20b?x=1#top");
    EXPECT_EQ(ArchivedValues::unarchiveUrl(ArchivedValues::archiveObject(url)), url);
    const QString text = QString::fromUtf8("Grüße \U0001F600");
    EXPECT_EQ(ArchivedValues::unarchiveString(ArchivedValues::archiveObject(text)), text);
    QFont font("DejaVu Sans", 13);
    font.setBold(true);
    const auto readFont = ArchivedValues::unarchiveFont(ArchivedValues::archiveObject(font));
    ASSERT_TRUE(readFont.has_value());
    EXPECT_EQ(readFont->family(), font.family());
    EXPECT_EQ(readFont->pointSize(), 13);
    EXPECT_TRUE(readFont->bold());
}

TEST(ArchivedValues, ContainerReadersTakeOnlyTheirKindsInside)
{
    const QVariantMap ofData{{"a", QByteArray("xyz")}, {"b", QVariantMap{{"c", QByteArray()}}}};
    EXPECT_EQ(ArchivedValues::unarchiveDictionary(ArchivedValues::archiveObject(ofData)), ofData);
    const QVariantMap withString{{"a", QByteArray("xyz")}, {"b", QStringLiteral("text")}};
    EXPECT_EQ(ArchivedValues::unarchiveDictionary(ArchivedValues::archiveObject(withString)),
              std::nullopt);
    // Data alone is allowed inside a dictionary but is no dictionary itself.
    EXPECT_EQ(ArchivedValues::unarchiveDictionary(ArchivedValues::archiveObject(QByteArray("xyz"))),
              std::nullopt);

    const QVariantList nested{QVariantList{}, QVariantList{QVariantList{}}};
    EXPECT_EQ(ArchivedValues::unarchiveArray(ArchivedValues::archiveObject(nested)), nested);
    EXPECT_EQ(ArchivedValues::unarchiveArray(
                  ArchivedValues::archiveObject(QVariantList{QVariantList{}, 1})),
              std::nullopt);
}

TEST(ArchivedValues, ArchivingRefusesWhatItCannotKeep)
{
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

    for (const QByteArray &data :
         {QByteArray(), QByteArray("LWKA"), good.left(good.size() - 1), wrongVersion, trailing,
          QByteArray("bplist00garbage"), hugeCount, deep}) {
        EXPECT_EQ(ArchivedValues::unarchiveColor(data), std::nullopt);
        EXPECT_EQ(ArchivedValues::unarchiveArray(data), std::nullopt);
    }
}

TEST(ArchivedValues, TheArchiveFormatStaysAsStored)
{
    // Settings written by earlier runs must keep reading: these bytes are the
    // stored form of a string and of an index set.
    const QByteArray string("LWKA\x01\x01\x00\x00\x00\x04\x00h\x00i", 14);
    EXPECT_EQ(ArchivedValues::archiveObject(QStringLiteral("hi")), string);
    EXPECT_EQ(ArchivedValues::unarchiveString(string), "hi");
    const QByteArray rows("LWKA\x01\x0c\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x03", 18);
    EXPECT_EQ(ArchivedValues::unarchiveIndexSet(rows), QList<int>{3});
}

TEST(ArchivedValues, WritesDictionariesAsPropertyListsAtomically)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.plist");
    const QVariantMap dictionary{
        {"name", "x"}, {"count", 3}, {"on", true}, {"items", QVariantList{"a", 1.5}}};
    ASSERT_TRUE(ArchivedValues::writeDictionary(dictionary, path));
    EXPECT_EQ(PropertyList::readFromFile(path), QVariant(dictionary));

    // A failing write leaves the old file whole, and says so in the log.
    LogCapture log;
    EXPECT_FALSE(ArchivedValues::writeDictionary({{"bad", QVariant::fromValue(QSize())}}, path));
    EXPECT_EQ(PropertyList::readFromFile(path), QVariant(dictionary));
    EXPECT_FALSE(ArchivedValues::writeDictionary(dictionary, dir.filePath("missing/list.plist")));
    ASSERT_EQ(log.messages().size(), 2);
    EXPECT_TRUE(log.messages().at(0).startsWith("Write Data Error "));
    EXPECT_TRUE(log.messages().at(1).startsWith("Write Data Error "));
}

TEST(ArchivedValues, ConstantsAndSelectionColour)
{
    EXPECT_EQ(ArchivedValues::ButtonTypePushOnPushOff(), 1);
    EXPECT_EQ(ArchivedValues::BezelStyleRounded(), 1);
    EXPECT_EQ(ArchivedValues::ControlSizeRegular(), 0);
    EXPECT_EQ(ArchivedValues::setControlStateIsOn(true), 1);
    EXPECT_EQ(ArchivedValues::setControlStateIsOn(false), 0);
    EXPECT_TRUE(ArchivedValues::controlBackgroundColor().isValid());
}
