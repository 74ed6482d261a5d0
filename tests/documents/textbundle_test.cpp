/*
 * Tests for Textbundle, which reads and writes text packages and TextPack archives. A package is a
 * folder holding info.json, text.<extension> and an assets folder; a TextPack is a zip archive
 * with one such package inside. The tests cover the language table, the info.json template, round
 * trips, how the reader falls back on a bad type or bad JSON, refusal of existing destinations,
 * refused archives, links, parallel use, removal of leftover work folders and partial copies, and
 * parts that are FIFOs, devices or huge files. Writes stage their work in folders under the app
 * support path, and unpacked TextPacks stay there until cleanTextpackTempFiles runs.
 * workFoldersLeft and the fixture's supportItems check that nothing is left over.
 */
#include "documents/textbundle.h"
#include "documents/workfolder.h"

#include "platform/filemanager.h"
#include "platform/log.h"
#include "platform/window/alertpresenter.h"
#include "platform/ziparchive.h"
#include "shared/appsupportfilepaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "support/nonregularfiles.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <future>

#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
using namespace TextbundleReadResult;

using TestSupport::readFile;
using TestSupport::writeFile;

// A hand-made package with the given info.json (none when null).
QString makePackage(const QTemporaryDir &dir, const QByteArray &info)
{
    // The text file always holds "Body". A null info array means no info.json is written at all,
    // while an empty but non-null array writes an empty file.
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
    // Only entries whose names begin with "textbundle" or "tempfile" count, hidden ones included;
    // anything else in the support folder is ignored.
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
    // The lookup ignores case, as the TEXTILE row shows. An unknown name such as "rst", or an
    // empty one, falls back to the Markdown type and "md". Several languages share the "txt"
    // extension.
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
    // An empty asset list still leaves an empty assets folder in the package.
    ASSERT_TRUE(Textbundle::writeTextbundleForString("Hello", package, {}, "textile"));
    // The check compares bytes, so the template's exact spacing and key order must stay as they
    // are. Rebuilding it through a JSON serializer would change the bytes and fail here.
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
        // The text holds non-ASCII letters and U+2028 (a line separator), so any loss in encoding
        // shows up in the comparison below.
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
        // Exactly seven keys, so a reader that gains or drops a key fails here.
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
    // Known ids map to their language, ignoring case. An unknown type falls back to markdown and
    // is handed back in UnknownType_String. A missing type or one that is not a string also falls
    // back, but without an unknown type. Info that is not a JSON object, not JSON at all, or
    // absent gives an empty JSON dictionary.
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
    // With no text file, TextFilePath is the package path plus a slash and the text is empty, but
    // the read still succeeds.
    EXPECT_EQ(read->value(TextFilePath).toString(), package + "/");
    EXPECT_EQ(read->value(Text_String).toString(), "");

    LogCapture log;
    // Only a missing package gives no result, and the reader logs it.
    EXPECT_FALSE(Textbundle::readTextbundleFromPath(dir.filePath("Gone.textbundle")).has_value());
    EXPECT_TRUE(log.contains("is not available."));
}

TEST(Textbundle, TheTextFileIsNotMistakenForANameHoldingText)
{
    QTemporaryDir dir;
    const QString package = makePackage(dir, R"({"type":"net.daringfireball.markdown"})");
    // context.md also ends in ".md" and holds "text" in its name. The reader must take text.md
    // itself.
    writeFile(package + "/context.md", "not the note");
    EXPECT_EQ(Textbundle::readTextbundleFromPath(package)->value(Text_String).toString(), "Body");
}

TEST(Textbundle, AnExistingDestinationIsLeftUntouched)
{
    QTemporaryDir dir;
    // Both a folder and a file already stand at the destinations. Both writes must fail, leave
    // them as they were, and leave nothing else in the folder.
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
    // The archive holds a single package named after the archive, with ".textbundle" in place of
    // ".textpack".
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
    // Reading a TextPack leaves its unpacked work folder in place until cleanTextpackTempFiles
    // removes it.
    EXPECT_EQ(workFoldersLeft().size(), 1);
    Textbundle::cleanTextpackTempFiles();
    EXPECT_EQ(workFoldersLeft(), QStringList());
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
    const QVariantMap info =
        QJsonDocument::fromJson(readFile(copy + "/info.json")).object().toVariantMap();
    EXPECT_EQ(info.value("type").toString(), "com.quendra.textile");
    EXPECT_EQ(info.value("x").toInt(), 1);
}

TEST(Textbundle, ARefusedTextPackCountsAsFailedAndLeavesNothing)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("Letter.textpack");
    // The long text makes an archive large enough that its first half is a real but cut-off zip.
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
    // 512 MiB is 536870912 bytes.
    EXPECT_EQ(Textbundle::archiveLimits().maxEntries, 10000);
    EXPECT_EQ(Textbundle::archiveLimits().maxTotalBytes, qint64(512) * 1024 * 1024);
    // Refusing the bad archives leaves the reader able to read a good one.
    EXPECT_TRUE(Textbundle::readTextpackFromPath(good).has_value());
    Textbundle::cleanTextpackTempFiles();
    EXPECT_EQ(workFoldersLeft(), QStringList());
}

TEST(Textbundle, LinksOutOfThePackageAreNotReadThrough)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("secret.md"), "private");
    writeFile(dir.filePath("secret.png"), "PNG");
    const QString package = dir.filePath("Note.textbundle");
    QDir().mkpath(package + "/assets");
    // Both the text file and one asset are links to files outside the package. The text reads as
    // empty and the linked asset is dropped, while the package's own asset is kept.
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
    // Six of each kind makes twelve tasks at once. Each text is "Text i " repeated 20000 times
    // (140000 characters), so the writes last long enough to overlap.
    constexpr int perKind = 6;
    std::vector<std::future<bool>> runs;
    for (int i = 0; i < perKind; ++i) {
        const QString text = QStringLiteral("Text %1 ").arg(i).repeated(20000);
        // The lambdas capture by value because they run after this loop iteration ends.
        runs.push_back(std::async(std::launch::async, [=] {
            return Textbundle::writeTextbundleForString(
                text, dir.filePath(QStringLiteral("B%1.textbundle").arg(i)), {}, "markdown");
        }));
        runs.push_back(std::async(std::launch::async, [=] {
            const QString archive = dir.filePath(QStringLiteral("P%1.textpack").arg(i));
            if (!Textbundle::writeTextpackForString(text, archive, {}, "textile"))
                return false;
            const std::optional<QVariantMap> read = Textbundle::readTextpackFromPath(archive);
            // The TextPack task also reads its archive back. If unpackings shared a folder, it
            // would see another task's text here.
            return read && read->value(Text_String).toString() == text;
        }));
    }
    for (std::future<bool> &run : runs)
        EXPECT_TRUE(run.get());
    // Each package must hold exactly its own text, whole.
    for (int i = 0; i < perKind; ++i)
        EXPECT_EQ(readFile(dir.filePath(QStringLiteral("B%1.textbundle/text.md").arg(i))),
                  QStringLiteral("Text %1 ").arg(i).repeated(20000).toUtf8());
    Textbundle::cleanTextpackTempFiles();
    EXPECT_EQ(workFoldersLeft(), QStringList());
    EXPECT_TRUE(alerts.requests().isEmpty());
}

namespace {
// The support folder of its own the work folder tests use, in a scratch folder.
class TextbundleWorkFolderTest : public ::testing::Test
{
protected:
    QTemporaryDir scratch;
    // Kept so TearDown can restore it, since the environment is shared by the whole process.
    QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    QString support;

    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        // The variable is set before the support path is asked for. The check confirms that the
        // path lies inside scratch, so these tests never touch the real support folder.
        qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.filePath("data")));
        support = AppSupportFilePaths::appSupportFilePath();
        ASSERT_TRUE(support.startsWith(scratch.path())) << support.toStdString();
        ASSERT_TRUE(QDir().mkpath(support));
    }
    void TearDown() override
    {
        // Cleaning runs before XDG_DATA_HOME is restored, so it acts on the scratch support
        // folder.
        Textbundle::cleanTextpackTempFiles();
        qputenv("XDG_DATA_HOME", savedDataHome);
    }

    // System and Hidden make special files and hidden entries count too.
    QStringList supportItems() const
    {
        return QDir(support).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                       QDir::NoDotAndDotDot);
    }
};
} // namespace

// Every write, refused or not, and every unpacking once its reader is done, removes
// the work folder it made.
TEST_F(TextbundleWorkFolderTest, EveryUseRemovesItsWorkFolder)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("photo.jpg"), "JPEG");
    writeFile(dir.filePath("Taken.textbundle/keep.txt"), "mine");
    writeFile(dir.filePath("Taken.textpack"), "archive");
    writeFile(dir.filePath("Bad.textpack"), "PK\x03\x04 and then nothing of the kind");
    const QString archive = dir.filePath("Letter.textpack");
    struct Case
    {
        const char *what;
        std::function<bool()> use; // whether it did what it was asked
        bool done;
    };
    // After each case the support folder must be empty. Only the read case checks, before its
    // cleanup, that one folder is kept while it is in use.
    const Case cases[] = {
        {"a package written",
         [&] {
             return Textbundle::writeTextbundleForString("Hi", dir.filePath("New.textbundle"),
                                                         {dir.filePath("photo.jpg")}, "markdown");
         },
         true},
        {"a package refused",
         [&] {
             return Textbundle::writeTextbundleForString("Hi", dir.filePath("Taken.textbundle"), {},
                                                         "markdown");
         },
         false},
        {"a TextPack written",
         [&] { return Textbundle::writeTextpackForString("Dear", archive, {}, "textile"); }, true},
        {"a TextPack refused",
         [&] {
             return Textbundle::writeTextpackForString("x", dir.filePath("Taken.textpack"), {},
                                                       "markdown");
         },
         false},
        {"a TextPack that is none read",
         [&] { return Textbundle::readTextpackFromPath(dir.filePath("Bad.textpack")).has_value(); },
         false},
        {"a TextPack read, then cleaned up",
         [&] {
             const bool read = Textbundle::readTextpackFromPath(archive).has_value();
             // Kept, and locked, while its reader may use it.
             EXPECT_EQ(supportItems().size(), 1);
             Textbundle::cleanTextpackTempFiles();
             return read;
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.use(), c.done);
        EXPECT_EQ(supportItems(), QStringList());
    }
}

// A process killed while it wrote or unpacked a package leaves its work folder behind;
// the next write or unpacking removes it, and only it: not the folder of work still
// going, nor one named otherwise, nor a link named like a work folder (nor what it
// leads to).
TEST_F(TextbundleWorkFolderTest, LeftOverWorkFoldersGoAndLiveOnesStay)
{
    // Lock contents naming a process that has ended, so a folder holding them belongs to no live
    // work.
    const QByteArray dead = TestSupport::lockOfAnEndedProcess();
    ASSERT_FALSE(dead.isEmpty());
    const QString lock = WorkFolder::lockName();
    QTemporaryDir outside;
    writeFile(outside.filePath("keep.txt"), "KEEP");
    // This lock lies outside and can only be reached through the link below. It must survive, as
    // must keep.txt.
    writeFile(outside.filePath(lock), dead);
    ASSERT_TRUE(QFile::link(outside.path(), support + "/textbundle-Link01"));
    // A dead folder with a staged package and a link to an outside file. Removing the folder must
    // remove the link, not what it leads to.
    writeFile(support + "/textbundle-Dead01/" + lock, dead);
    writeFile(support + "/textbundle-Dead01/textbundleTemp.textbundle/text.md", "staged");
    ASSERT_TRUE(QFile::link(outside.filePath("keep.txt"), support + "/textbundle-Dead01/keep.txt"));
    writeFile(support + "/textbundleTemp-Dead02/" + lock, dead);
    writeFile(support + "/textbundleTemp-Dead02/archive/A.textbundle/text.md", "unpacked");
    // Each name differs from the work-folder names here in prefix case, leading text, prefix, or
    // suffix length. Each must stay despite its dead lock.
    for (const char *name : {"textbundle-notours", "textbundle-AbC12", "Textbundle-AbCdEf",
                             "my textbundle-AbCdEf", "export-AbCdEf"})
        writeFile(support + "/" + name + "/" + lock, dead);
    writeFile(support + "/textbundle-File01", "a file");
    // Neither folder has a lock. The young one stays and the old one, dated back below, is
    // removed, so age decides when there is no lock.
    writeFile(support + "/textbundle-Young1/a.txt", "work that has not locked yet");
    writeFile(support + "/textbundleTemp-Old001/a.txt", "work killed before it locked");
    const QByteArray old = QFile::encodeName(support + "/textbundleTemp-Old001");
    // Access and modification times, both 2 × 24 × 3600 = 172800 seconds ago.
    const timeval twoDaysAgo[2] = {{time(nullptr) - 2 * 24 * 3600, 0},
                                   {time(nullptr) - 2 * 24 * 3600, 0}};
    ASSERT_EQ(::utimes(old.constData(), twoDaysAgo), 0);
    // Work going on in this process, and in another live one.
    const WorkFolder ours(QStringLiteral("textbundle-"));
    ASSERT_TRUE(ours.isValid());
    QDir().mkpath(support + "/textbundleTemp-Live01");
    QLockFile live(support + "/textbundleTemp-Live01/" + lock);
    live.setStaleLockTime(0);
    ASSERT_TRUE(live.tryLock(0));

    QTemporaryDir dir;
    // The write itself runs the sweep.
    ASSERT_TRUE(
        Textbundle::writeTextbundleForString("Hi", dir.filePath("New.textbundle"), {}, "markdown"));

    struct Case
    {
        QString name;
        bool kept;
    };
    const QList<Case> cases = {
        {"textbundle-Dead01", false},
        {"textbundleTemp-Dead02", false},
        {"textbundleTemp-Old001", false},
        {"textbundle-Link01", true},
        {"textbundle-notours", true},
        {"textbundle-AbC12", true},
        {"Textbundle-AbCdEf", true},
        {"my textbundle-AbCdEf", true},
        {"export-AbCdEf", true},
        {"textbundle-File01", true},
        {"textbundle-Young1", true},
        {"textbundleTemp-Live01", true},
        {QFileInfo(ours.path()).fileName(), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FileManager::fileExists(support + "/" + c.name), c.kept) << c.name.toStdString();
    EXPECT_TRUE(QFileInfo(support + "/textbundle-Link01").isSymLink());
    EXPECT_EQ(readFile(outside.filePath("keep.txt")), "KEEP");
    EXPECT_EQ(readFile(outside.filePath(lock)), dead);
    EXPECT_TRUE(live.isLocked());
    EXPECT_TRUE(QFileInfo(ours.path() + "/" + lock).isFile());
    // The sweep above left nothing stale, so a second one removes 0 folders.
    EXPECT_EQ(Textbundle::removeStaleWorkFolders(), 0);
    // The same for an unpacking.
    writeFile(support + "/textbundle-Dead03/" + lock, dead);
    ASSERT_TRUE(
        Textbundle::writeTextpackForString("Dear", dir.filePath("L.textpack"), {}, "wikitext"));
    EXPECT_FALSE(FileManager::fileExists(support + "/textbundle-Dead03"));
    writeFile(support + "/textbundleTemp-Dead04/" + lock, dead);
    ASSERT_TRUE(Textbundle::readTextpackFromPath(dir.filePath("L.textpack")).has_value());
    EXPECT_FALSE(FileManager::fileExists(support + "/textbundleTemp-Dead04"));
}

// A write killed between its copy and its rename leaves a hidden copy beside the
// package, named after the package and the process. The next write of that package
// removes the copies of processes of this program that are gone (or whose number
// another program has now), and nothing else: not the copy of a process of this
// program still running, one of another package, a look-alike name, nor a link
// named like a copy (nor what it leads to).
TEST_F(TextbundleWorkFolderTest, LeftOverCopiesOfAPackageGoWhenItIsWrittenAgain)
{
    // Forks a child that exits at once and reaps it, which gives the number of a process that is
    // gone.
    const auto ended = [] {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        ::waitpid(child, nullptr, 0);
        return qint64(child);
    };
    const qint64 gone = ended();
    const qint64 goneToo = ended();
    ASSERT_GT(gone, 0);
    ASSERT_GT(goneToo, 0);
    // A copy of this program still running: waits until its pipe closes.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t running = ::fork();
    if (running == 0) {
        char byte;
        ::close(pipeEnds[1]);
        // The child blocks on the pipe until the parent closes its write end, and retries when a
        // signal interrupts the read.
        while (::read(pipeEnds[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(pipeEnds[0]);
    // Closes the write end and reaps the child even when an assertion below returns early.
    const auto stopRunning = qScopeGuard([&] {
        ::close(pipeEnds[1]);
        ::waitpid(running, nullptr, 0);
    });
    ASSERT_GT(running, 0);
    // Another program.
    QProcess other;
    // A live process of another program. A copy carrying its number counts as left over.
    other.start("sleep", {"600"});
    ASSERT_TRUE(other.waitForStarted());
    const auto stopOther = qScopeGuard([&] {
        other.kill();
        other.waitForFinished();
    });

    QTemporaryDir dir;
    QTemporaryDir outside;
    writeFile(outside.filePath("keep.txt"), "KEEP");
    // A partial copy's name is a dot, then the package name, then ".partial-", then the process
    // number.
    const auto copy = [](const QString &of, qint64 pid) {
        return "." + of + ".partial-" + QString::number(pid);
    };
    const QString note = QStringLiteral("Note.textbundle");
    writeFile(dir.filePath(copy(note, gone) + "/text.md"), "staged");
    ASSERT_TRUE(
        QFile::link(outside.filePath("keep.txt"), dir.filePath(copy(note, gone) + "/keep.txt")));
    writeFile(dir.filePath(copy(note, other.processId())), "staged by a program gone");
    writeFile(dir.filePath(copy(note, running) + "/text.md"), "being staged");
    writeFile(dir.filePath(copy("Other.textbundle", gone) + "/text.md"), "another package's");
    ASSERT_TRUE(QFile::link(outside.path(), dir.filePath(copy(note, goneToo))));
    // The look-alikes: no leading dot, an extra character, other case in the package name, process
    // 0, a doubled minus sign, and an extension after the number.
    const QStringList lookAlikes = {
        "Note.textbundle.partial-" + QString::number(gone),
        copy(note, gone) + "x",
        copy("note.textbundle", gone),
        ".Note.textbundle.partial-0",
        ".Note.textbundle.partial--" + QString::number(gone),
        ".Note.textbundle.partial-" + QString::number(gone) + ".txt",
    };
    for (const QString &name : lookAlikes)
        writeFile(dir.filePath(name), "not ours");

    // The gone process's copy (a folder holding a link) and the other program's copy (a plain
    // file) must go. The running copy, the other package's copy and the link named like a copy
    // must stay.
    ASSERT_TRUE(Textbundle::writeTextbundleForString("Hi", dir.filePath(note), {}, "markdown"));

    EXPECT_TRUE(QFileInfo(dir.filePath(note + "/text.md")).isFile());
    QStringList left = FileManager::contentsOfDirectory(dir.path());
    QStringList expected = lookAlikes;
    expected << note << copy(note, running) << copy("Other.textbundle", gone)
             << copy(note, goneToo);
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(QFileInfo(dir.filePath(copy(note, goneToo))).isSymLink());
    EXPECT_EQ(readFile(outside.filePath("keep.txt")), "KEEP");
    // The running process's copy keeps its content.
    EXPECT_EQ(readFile(dir.filePath(copy(note, running) + "/text.md")), "being staged");
}

// A package's text or info.json may be anything by the time it is read: a FIFO (whose
// open would wait for a writer for good), a link to a device that never ends, or a
// file far longer than any note. The reader takes none of them as the part: it
// neither waits nor reads past its bound, and reads the rest of the package.
TEST(Textbundle, APartThatIsAFifoADeviceOrHugeReadsAsMissingWithoutWaiting)
{
    enum class Kind { Fifo, EndlessDevice, Huge };
    const struct
    {
        const char *part;
        Kind kind;
    } cases[] = {
        {"text.md", Kind::Fifo},   {"text.md", Kind::EndlessDevice},   {"text.md", Kind::Huge},
        {"info.json", Kind::Fifo}, {"info.json", Kind::EndlessDevice}, {"info.json", Kind::Huge},
    };
    for (const auto &test : cases) {
        const std::string label =
            std::string(test.part) + " as kind " + std::to_string(int(test.kind));
        QTemporaryDir dir;
        const QString package = dir.filePath("Note.textbundle");
        writeFile(package + "/assets/own.png", "OWN");
        const QString part = package + "/" + test.part;
        // Each case writes the other part normally, so only one part is bad.
        if (QLatin1String(test.part) != QLatin1String("text.md"))
            writeFile(package + "/text.md", "Body");
        if (QLatin1String(test.part) != QLatin1String("info.json"))
            writeFile(package + "/info.json", R"({"type": "net.multimarkdown.text"})");
        switch (test.kind) {
        case Kind::Fifo:
            ASSERT_TRUE(TestSupport::makeFifo(part)) << label;
            break;
        case Kind::EndlessDevice:
            ASSERT_TRUE(QFile::link("/dev/zero", part)) << label;
            break;
        case Kind::Huge:
            // A sparse file of 8 GiB (8 << 30 bytes).
            ASSERT_TRUE(TestSupport::makeSparseFile(part, qint64(8) << 30)) << label;
            break;
        }

        std::optional<QVariantMap> read;
        bool blocked = true;
        // The read runs under a 2 GiB memory bound (2 << 30 bytes). blocksOnFifo reports whether
        // the read waited on the part.
        const bool fitted = TestSupport::fitsInMemory(qint64(2) << 30, [&] {
            blocked = TestSupport::blocksOnFifo(
                part, [&] { read = Textbundle::readTextbundleFromPath(package); });
        });
        EXPECT_TRUE(fitted) << label << ": the read followed the file past its bound";
        EXPECT_FALSE(blocked) << label << ": the read waited on the FIFO";
        ASSERT_TRUE(read.has_value()) << label;
        EXPECT_EQ(read->value(AssetsNames_Array).toStringList(), QStringList{"own.png"}) << label;
        // A bad text part gives an empty text, but the type still comes from info.json. A bad
        // info.json leaves the body read, with the Markdown fallback and an empty dictionary.
        if (QLatin1String(test.part) == QLatin1String("text.md")) {
            EXPECT_EQ(read->value(Text_String).toString(), "") << label;
            EXPECT_EQ(read->value(Markuplang_String).toString(), "multimarkdown") << label;
        } else {
            EXPECT_EQ(read->value(Text_String).toString(), "Body") << label;
            EXPECT_EQ(read->value(Markuplang_String).toString(), "markdown") << label;
            EXPECT_TRUE(read->value(JSON_Dictionary).toMap().isEmpty()) << label;
        }
    }
}
