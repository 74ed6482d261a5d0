/*
 * Checks the XML property list reader and writer. Every supported value type must survive a write
 * followed by a read. Lists written by other tools in the standard layout must be read. Malformed
 * documents and value types the format lacks must fail with an error message. Strings must come
 * back exactly, unless they hold characters that XML 1.0 cannot carry; then nothing is written and
 * a file already on disk stays untouched.
 */
#include "shared/propertylist.h"

#include "qtprinters.h"

#include <QDateTime>
#include <QSize>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>

TEST(PropertyList, RoundTripsEveryType)
{
    // One entry per supported type. The string holds XML markup characters and non-ASCII letters,
    // so both escaping and UTF-8 are exercised. The big value is 2^53+1, which a detour through
    // double would change.
    const QVariantMap root{
        {"string", QString::fromUtf8("a <b> & \"c\" Grüße")},
        {"empty", QString("")},
        {"integer", qlonglong(-42)},
        {"big", qlonglong(9007199254740993LL)},
        {"real", 0.1},
        {"yes", true},
        {"no", false},
        {"date", QDateTime(QDate(2024, 1, 5), QTime(13, 14, 15), QTimeZone::utc())},
        {"data", QByteArray("\x00\x01\xff", 3)},
        {"list", QVariantList{qlonglong(1), QString("two"), QVariantList{}, QVariantMap{}}},
        {"dict", QVariantMap{{"inner", QString("x")}}},
    };
    QString error;
    const QByteArray xml = PropertyList::toXml(root, &error);
    ASSERT_FALSE(xml.isNull()) << error.toStdString();
    EXPECT_TRUE(xml.contains("<!DOCTYPE plist"));
    // The writer puts a key and its value on separate lines, indents nested dictionaries with
    // tabs, and writes integers as exact decimal digits.
    EXPECT_TRUE(xml.contains("<key>big</key>\n\t\t<integer>9007199254740993</integer>"));
    const auto read = PropertyList::fromXml(xml, &error);
    ASSERT_TRUE(read.has_value()) << error.toStdString();
    // Comparing with QVariant(root) requires every value to come back with the type it was written
    // with, for example qlonglong, double or a UTC date.
    EXPECT_EQ(*read, QVariant(root));
}

TEST(PropertyList, ReadsListsWrittenElsewhere)
{
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<array>
	<dict>
		<key>trigger</key>
		<string>dt</string>
		<key>weight</key>
		<real>1.5</real>
		<key>blob</key>
		<data>
		AAEC
		/w==
		</data>
		<key>when</key>
		<date>2024-01-05T13:14:15Z</date>
	</dict>
	<true/>
</array>
</plist>
)";
    // The error pointer is optional.
    const auto read = PropertyList::fromXml(xml);
    ASSERT_TRUE(read.has_value());
    const QVariantList list = read->toList();
    ASSERT_EQ(list.size(), 2);
    const QVariantMap entry = list.at(0).toMap();
    EXPECT_EQ(entry.value("trigger"), "dt");
    EXPECT_EQ(entry.value("weight").toDouble(), 1.5);
    // The data text spans several lines, with tabs and newlines, so the reader must skip
    // whitespace inside data.
    EXPECT_EQ(entry.value("blob").toByteArray(), QByteArray("\x00\x01\x02\xff", 4));
    EXPECT_EQ(entry.value("when").toDateTime(),
              QDateTime(QDate(2024, 1, 5), QTime(13, 14, 15), QTimeZone::utc()));
    EXPECT_EQ(list.at(1), QVariant(true));
}

TEST(PropertyList, RejectsWhatIsNoPropertyList)
{
    // Each document fails for its own reason: it is empty, has the wrong root, has a value with no
    // key, a key with no value, an integer with trailing text, invalid data text, an unparseable
    // date, an unknown element, or a mismatched closing tag.
    for (const char *xml :
         {"", "<html/>", "<plist><dict><string>x</string></dict></plist>",
          "<plist><dict><key>a</key></dict></plist>", "<plist><integer>12x</integer></plist>",
          "<plist><data>***</data></plist>", "<plist><date>soon</date></plist>",
          "<plist><widget/></plist>", "<plist><array><string>x</array></plist>"}) {
        QString error;
        EXPECT_FALSE(PropertyList::fromXml(xml, &error).has_value()) << xml;
        EXPECT_FALSE(error.isEmpty()) << xml;
    }
    QString error;
    EXPECT_TRUE(
        PropertyList::toXml(QVariantMap{{"x", QVariant::fromValue(QSize())}}, &error).isNull());
    EXPECT_FALSE(error.isEmpty());
    // A file that cannot be read gives no value.
    EXPECT_FALSE(PropertyList::readFromFile("/nonexistent/list.plist").has_value());
}

TEST(PropertyList, TextsComeBackExactlyOrAreRefusedWhole)
{
    // Carriage returns survive the reader's line-end rule; everything XML can hold
    // comes back as it went.
    const QStringList kept{QStringLiteral("a\r\nb\rc\r"), QStringLiteral("\r"),
                           QStringLiteral("tab\tline\n"), QString::fromUtf8("😀 𝄞 \uFDD0 \uFFFD"),
                           QStringLiteral("<&>]]>")};
    for (const QString &text : kept) {
        const QVariantMap root{{text, text}};
        QString error;
        const QByteArray xml = PropertyList::toXml(root, &error);
        ASSERT_FALSE(xml.isNull()) << error.toStdString();
        // The same text is used as key and as value, so both paths through the writer are checked.
        EXPECT_EQ(PropertyList::fromXml(xml, &error), QVariant(root)) << error.toStdString();
    }

    // What XML 1.0 cannot carry at all is refused, in a value or in a key, and no
    // file is written (the old one stays).
    QTemporaryDir dir;
    const QString path = dir.filePath("list.plist");
    ASSERT_TRUE(PropertyList::writeToFile(QVariantMap{{"old", QString("list")}}, path));
    // Refused: control characters other than tab, newline and carriage return, the noncharacter
    // U+FFFF, a lone high surrogate, and a low surrogate that no high surrogate precedes.
    const QString refused[] = {QStringLiteral("x\x01y"),
                               QStringLiteral("form\x0c"
                                              "feed"),
                               QString(QChar(0xFFFF)), QString(QChar(0xD800)),
                               QString(QChar(0xDC00)) + QLatin1Char('x')};
    for (const QString &text : refused) {
        for (const QVariantMap &root : {QVariantMap{{"k", text}}, QVariantMap{{text, "v"}}}) {
            QString error;
            EXPECT_TRUE(PropertyList::toXml(root, &error).isNull());
            EXPECT_TRUE(error.contains("U+")) << error.toStdString();
            // The error names the offending character by its code point, and writeToFile fails
            // too, for a key as well as for a value.
            EXPECT_FALSE(PropertyList::writeToFile(root, path));
        }
    }
    // The file written first reads back unchanged, so no refused write truncated or replaced it.
    EXPECT_EQ(PropertyList::readFromFile(path), QVariant(QVariantMap{{"old", QString("list")}}));
}
