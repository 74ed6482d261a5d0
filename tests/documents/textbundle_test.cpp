#include "documents/textbundle.h"

#include "platform/alertpresenter.h"
#include "platform/filemanager.h"
#include "platform/log.h"
#include "platform/ziparchive.h"
#include "shared/appsupportfilepaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <future>

namespace {
using namespace TextbundleReadResult;

using TestSupport::readFile;
using TestSupport::writeFile;

// A hand-made package with the given info.json (none when null).
QString makePackage(const QTemporaryDir &dir, const QByteArray &info)
{
    const QString package = dir.filePath("Note.textbundle");
    writeFile(package + "/text.md", "Body");
    if (!info.isNull())
        writeFile(package + "/info.json", info);
    return package;
}
} // namespace

namespace {
// What packages and unpacked archives left in the support folder.
QStringList workFoldersLeft()
{
    return QDir(AppSupportFilePaths::appSupportFilePath())
        .entryList({QStringLiteral("textbundle*"), QStringLiteral("tempfile*")},
                   QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}
} // namespace

TEST(Textbundle, LanguageTableGivesTypeAndExtension)
{
    struct Row
    {
        const char *language, *type, *extension;
    };
    const Row rows[] = {
        {"markdown", "net.daringfireball.markdown", "md"},
        {"multimarkdown", "net.multimarkdown.text", "mmd"},
        {"textile", "com.quendra.textile", "tex"},
        {"wikitext", "com.quendra.wikitext", "wiki"},
        {"bbcode", "com.quendra.bbcode", "bbc"},
        {"zephyl", "com.quendra.zephyl", "txt"},
        {"html", "public.html", "html"},
        {"tallyon", "com.quendra.tallyon", "txt"},
        {"markdownextra", "com.quendra.markdownextra", "txt"},
        {"TEXTILE", "com.quendra.textile", "tex"},
        {"rst", "net.daringfireball.markdown", "md"},
        {"", "net.daringfireball.markdown", "md"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(Textbundle::markupIdentifierForName(row.language), row.type) << row.language;
        EXPECT_EQ(Textbundle::markupExtension(row.language), row.extension) << row.language;
    }
}

TEST(Textbundle, NewInfoJsonIsTheTemplateByteForByte)
{
    QTemporaryDir dir;
    const QString package = dir.filePath("New.textbundle");
    ASSERT_TRUE(Textbundle::writeTextbundleForString("Hello", package, {}, "textile"));
    EXPECT_EQ(readFile(package + "/info.json"),
              "{\n\"version\" : 2,\n\"type\": \"com.quendra.textile\",\n\"transient\" : false,\n"
              "\"creatorIdentifier\" : \"com.quendra.lorewick\"\n}");
    EXPECT_EQ(readFile(package + "/text.tex"), "Hello");
    EXPECT_TRUE(FileManager::isDirectory(package + "/assets"));
    EXPECT_TRUE(FileManager::contentsOfDirectory(package + "/assets").isEmpty());
    // A successful write leaves no staging package behind.
    EXPECT_EQ(workFoldersLeft(), QStringList());
}

TEST(Textbundle, WriteThenReadRoundTripsEveryLanguage)
{
    ScriptedAlertPresenter alerts;
    const QStringList languages = {"markdown", "multimarkdown", "textile", "wikitext",     "bbcode",
                                   "zephyl",   "html",          "tallyon", "markdownextra"};
    QTemporaryDir dir;
    writeFile(dir.filePath("pic.png"), "PNG");
    for (const QString &language : languages) {
        const QString package = dir.filePath(language + ".textbundle");
        const QString text = QStringLiteral("Grüße in %1 \u2028 line").arg(language);
        ASSERT_TRUE(Textbundle::writeTextbundleForString(text, package, {dir.filePath("pic.png")},
                                                         language));
        const std::optional<QVariantMap> read = Textbundle::readTextbundleFromPath(package);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->value(Markuplang_String).toString(), language);
        EXPECT_EQ(read->value(Text_String).toString(), text);
        EXPECT_EQ(read->value(TextFilePath).toString(),
                  package + "/text." + Textbundle::markupExtension(language));
        EXPECT_EQ(read->value(AssetsNames_Array).toStringList(), QStringList{"pic.png"});
        EXPECT_EQ(read->value(AssetsFilePaths_Array).toStringList(),
                  QStringList{package + "/assets/pic.png"});
        EXPECT_EQ(read->value(JSON_Dictionary).toMap().value("version").toInt(), 2);
        EXPECT_EQ(read->size(), 7);
    }
    EXPECT_TRUE(alerts.requests().isEmpty());
}

TEST(Textbundle, ReaderTypeTable)
{
    struct Row
    {
        const char *what;
        QByteArray info;
        const char *language;
        bool unknownType;
        bool emptyJson;
    };
    const Row rows[] = {
        {"published MultiMarkdown id", R"({"type":"net.multimarkdown.text"})", "multimarkdown",
         false, false},
        {"published Markdown id", R"({"type":"net.daringfireball.markdown"})", "markdown", false,
         false},
        {"Markdown Extra", R"({"type":"com.quendra.markdownextra"})", "markdownextra", false,
         false},
        {"upper case", R"({"type":"COM.QUENDRA.WIKITEXT"})", "wikitext", false, false},
        {"unknown type", R"({"type":"public.plain-text"})", "markdown", true, false},
        {"no type", R"({"version":2})", "markdown", false, false},
        {"type not a text", R"({"type":7})", "markdown", false, false},
        {"JSON array", R"([1,2])", "markdown", false, true},
        {"not JSON", "garbage", "markdown", false, true},
        {"no info.json", QByteArray(), "markdown", false, true},
    };
    for (const Row &row : rows) {
        QTemporaryDir dir;
        const QString package = makePackage(dir, row.info);
        ScriptedAlertPresenter alerts;
        const std::optional<QVariantMap> read = Textbundle::readTextbundleFromPath(package);
        ASSERT_TRUE(read.has_value()) << row.what;
        EXPECT_EQ(read->value(Markuplang_String).toString(), row.language) << row.what;
        // The reader may run on an export's worker: it never shows an alert itself, it
        // hands the unknown type over to whoever opens the package for the user.
        EXPECT_TRUE(alerts.requests().isEmpty()) << row.what;
        EXPECT_EQ(read->value(JSON_Dictionary).toMap().isEmpty(), row.emptyJson) << row.what;
        EXPECT_EQ(read->value(UnknownType_String).toString(),
                  row.unknownType ? QString("public.plain-text") : QString())
            << row.what;
    }
}

TEST(Textbundle, ReaderWithoutAssetsOrTextAndMissingPath)
{
    QTemporaryDir dir;
    const QString package = dir.filePath("Bare.textbundle");
    writeFile(package + "/info.json", R"({"type":"com.quendra.bbcode"})");
    const std::optional<QVariantMap> read = Textbundle::readTextbundleFromPath(package);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->value(AssetsNames_Array).toStringList().isEmpty());
    EXPECT_TRUE(read->value(AssetsFilePaths_Array).toStringList().isEmpty());
    EXPECT_EQ(read->value(TextFilePath).toString(), package + "/");
    EXPECT_EQ(read->value(Text_String).toString(), "");

    LogCapture log;
    EXPECT_FALSE(Textbundle::readTextbundleFromPath(dir.filePath("Gone.textbundle")).has_value());
    EXPECT_TRUE(log.contains("is not available."));
}

TEST(Textbundle, TheTextFileIsNotMistakenForANameHoldingText)
{
    QTemporaryDir dir;
    const QString package = makePackage(dir, R"({"type":"net.daringfireball.markdown"})");
    writeFile(package + "/context.md", "not the note");
    EXPECT_EQ(Textbundle::readTextbundleFromPath(package)->value(Text_String).toString(), "Body");
}

TEST(Textbundle, AnExistingDestinationIsLeftUntouched)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("Taken.textbundle/keep.txt"), "mine");
    writeFile(dir.filePath("Taken.textpack"), "archive");
    EXPECT_FALSE(Textbundle::writeTextbundleForString("x", dir.filePath("Taken.textbundle"), {},
                                                      "markdown"));
    EXPECT_FALSE(
        Textbundle::writeTextpackForString("x", dir.filePath("Taken.textpack"), {}, "markdown"));
    EXPECT_EQ(FileManager::contentsOfDirectory(dir.filePath("Taken.textbundle")),
              QStringList{"keep.txt"});
    EXPECT_EQ(readFile(dir.filePath("Taken.textpack")), "archive");
    EXPECT_EQ(FileManager::contentsOfDirectory(dir.path()),
              QStringList({"Taken.textbundle", "Taken.textpack"}));
}

TEST(Textbundle, TextPackHoldsTheNamedPackageAndReadsBack)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("photo.jpg"), "JPEG");
    const QString archive = dir.filePath("Letter.textpack");
    ASSERT_TRUE(Textbundle::writeTextpackForString("Dear", archive, {dir.filePath("photo.jpg")},
                                                   "wikitext"));
    QDir().mkpath(dir.filePath("out"));
    ASSERT_TRUE(ZipArchive::extract(archive, dir.filePath("out")));
    EXPECT_EQ(FileManager::contentsOfDirectory(dir.filePath("out")),
              QStringList{"Letter.textbundle"});
    EXPECT_EQ(FileManager::contentsOfDirectory(dir.filePath("out/Letter.textbundle")),
              QStringList({"assets", "info.json", "text.wiki"}));

    const std::optional<QVariantMap> read = Textbundle::readTextpackFromPath(archive);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->value(Text_String).toString(), "Dear");
    EXPECT_EQ(read->value(Markuplang_String).toString(), "wikitext");
    EXPECT_EQ(read->value(AssetsNames_Array).toStringList(), QStringList{"photo.jpg"});
    EXPECT_EQ(workFoldersLeft().size(), 1);
    Textbundle::cleanTextpackTempFiles();
    EXPECT_EQ(workFoldersLeft(), QStringList());
}

TEST(Textbundle, RewritingKeepsOtherKeysAndCustomValuesLiveInTheirOwnRecord)
{
    QTemporaryDir dir;
    const QString package =
        makePackage(dir, R"({"type":"net.daringfireball.markdown","author":"Ann"})");
    EXPECT_TRUE(Textbundle().updateJSONWithMarkupLanguage("zephyl", package));
    EXPECT_TRUE(Textbundle::setCustomValue(42, "cursor", package));
    const QVariantMap info = *Textbundle::readInfoFromPath(package);
    EXPECT_EQ(info.value("type").toString(), "com.quendra.zephyl");
    EXPECT_EQ(info.value("author").toString(), "Ann");
    EXPECT_EQ(Textbundle::getCustomValueForKey("cursor", package).toInt(), 42);
    EXPECT_FALSE(Textbundle::getCustomValueForKey("other", package).isValid());
}

TEST(Textbundle, RewriteWithRealPathKeepsExtensionInfoAndCustomItems)
{
    QTemporaryDir dir;
    const QString real = makePackage(dir, R"({"type":"net.daringfireball.markdown","x":1})");
    writeFile(real + "/custom.data", "extra");
    const QString copy = dir.filePath("Copy.textbundle");
    ASSERT_TRUE(Textbundle::writeTextbundleForString("New", copy, {}, "textile", real));
    EXPECT_EQ(readFile(copy + "/text.md"), "New");
    EXPECT_EQ(readFile(copy + "/custom.data"), "extra");
    const QVariantMap info = *Textbundle::readInfoFromPath(copy);
    EXPECT_EQ(info.value("type").toString(), "com.quendra.textile");
    EXPECT_EQ(info.value("x").toInt(), 1);
}

TEST(Textbundle, StringReadAndWriteOnThePackageTextFile)
{
    QTemporaryDir dir;
    const QString package = makePackage(dir, "{}");
    const QUrl url = QUrl::fromLocalFile(package);
    EXPECT_EQ(Textbundle::readStringFromURL(url), "Body");
    EXPECT_TRUE(Textbundle::writeString("Changed", url));
    EXPECT_EQ(readFile(package + "/text.md"), "Changed");
    EXPECT_TRUE(Textbundle::readStringFromURL(QUrl::fromLocalFile(dir.filePath("none"))).isNull());
}

TEST(Textbundle, ARefusedTextPackCountsAsFailedAndLeavesNothing)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("Letter.textpack");
    ASSERT_TRUE(
        Textbundle::writeTextpackForString(QString(20000, QLatin1Char('w')), good, {}, "markdown"));
    const QByteArray bytes = readFile(good);
    struct Case
    {
        const char *what;
        QByteArray archive;
    };
    const Case cases[] = {
        {"cut short", bytes.left(bytes.size() / 2)},
        {"not an archive", QByteArray("PK\x03\x04 and then nothing of the kind")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir.filePath("Bad.textpack"), c.archive);
        EXPECT_FALSE(Textbundle::readTextpackFromPath(dir.filePath("Bad.textpack")).has_value());
        EXPECT_EQ(workFoldersLeft(), QStringList());
    }
    EXPECT_EQ(Textbundle::archiveLimits().maxEntries, 10000);
    EXPECT_EQ(Textbundle::archiveLimits().maxTotalBytes, qint64(512) * 1024 * 1024);
    EXPECT_TRUE(Textbundle::readTextpackFromPath(good).has_value());
}

TEST(Textbundle, LinksOutOfThePackageAreNotReadThrough)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("secret.md"), "private");
    writeFile(dir.filePath("secret.png"), "PNG");
    const QString package = dir.filePath("Note.textbundle");
    QDir().mkpath(package + "/assets");
    ASSERT_TRUE(QFile::link(dir.filePath("secret.md"), package + "/text.md"));
    ASSERT_TRUE(QFile::link(dir.filePath("secret.png"), package + "/assets/leak.png"));
    writeFile(package + "/assets/own.png", "OWN");
    const std::optional<QVariantMap> read = Textbundle::readTextbundleFromPath(package);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->value(Text_String).toString(), "");
    EXPECT_EQ(read->value(AssetsNames_Array).toStringList(), QStringList{"own.png"});
}

// An export on a worker and the window saving a package note write packages at the same
// moment: each works in a folder of its own, so every one is whole and holds its own text.
TEST(Textbundle, WritesAndUnpackingsAtOnceDoNotShareAWorkFolder)
{
    ScriptedAlertPresenter alerts;
    QTemporaryDir scratch;
    const QDir dir(scratch.path());
    constexpr int perKind = 6;
    std::vector<std::future<bool>> runs;
    for (int i = 0; i < perKind; ++i) {
        const QString text = QStringLiteral("Text %1 ").arg(i).repeated(20000);
        runs.push_back(std::async(std::launch::async, [=] {
            return Textbundle::writeTextbundleForString(
                text, dir.filePath(QStringLiteral("B%1.textbundle").arg(i)), {}, "markdown");
        }));
        runs.push_back(std::async(std::launch::async, [=] {
            const QString archive = dir.filePath(QStringLiteral("P%1.textpack").arg(i));
            if (!Textbundle::writeTextpackForString(text, archive, {}, "textile"))
                return false;
            const std::optional<QVariantMap> read = Textbundle::readTextpackFromPath(archive);
            return read && read->value(Text_String).toString() == text;
        }));
    }
    for (std::future<bool> &run : runs)
        EXPECT_TRUE(run.get());
    for (int i = 0; i < perKind; ++i)
        EXPECT_EQ(readFile(dir.filePath(QStringLiteral("B%1.textbundle/text.md").arg(i))),
                  QStringLiteral("Text %1 ").arg(i).repeated(20000).toUtf8());
    Textbundle::cleanTextpackTempFiles();
    EXPECT_EQ(workFoldersLeft(), QStringList());
    EXPECT_TRUE(alerts.requests().isEmpty());
}
