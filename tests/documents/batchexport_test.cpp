/*
 * Tests BatchExport end to end on real folders: notes are written into a temporary notebook,
 * exported to a temporary destination, and the documents read back with Qt, pandoc, epubcheck, a
 * PDF reader or by unpacking zips. The fixture switches conversions to the built-in driver and
 * lists the support folder in SetUp, so expectNoLeftovers can require that a run leaves neither
 * work folders there nor hidden entries in the destination. The work-folder tests point
 * XDG_DATA_HOME at a private folder and start this same test binary as a child that stops inside a
 * run until it is killed, then check what a later start or run removes and what it keeps. Several
 * tests put a shell script named pandoc first on PATH to force failures or to watch conversions
 * overlap.
 */
#include "documents/batchexport.h"

#include "documents/documentexporter.h"
#include "documents/workfolder.h"
#include "markup/conversiondriver.h"
#include "platform/filemanager.h"
#include "platform/processrunner.h"
#include "platform/userdefaults.h"
#include "platform/ziparchive.h"
#include "shared/appsupportfilepaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QPdfDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "support/nonregularfiles.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

namespace {
// What an exported web page holds between its body tags.
QString bodyOf(const QByteArray &page)
{
    // The start is found as the tag followed by a newline and the end as the last closing tag
    // preceded by one, so the result holds the content without those two newlines; the 7 skipped
    // is the length of "<body>" plus its newline. A page without both markers comes back whole
    // behind a prefix, so the failure message shows what was there instead.
    const QString text = QString::fromUtf8(page);
    const qsizetype start = text.indexOf(QStringLiteral("<body>\n"));
    const qsizetype end = text.lastIndexOf(QStringLiteral("\n</body>"));
    if (start < 0 || end < start)
        return QStringLiteral("(no body) ") + text;
    return text.mid(start + 7, end - start - 7);
}

using TestSupport::readFile;
using TestSupport::writeFile;

// A 4x4 red PNG.
QByteArray tinyPng()
{
    return QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEElEQVR4nGP4z8AA"
                                  "RwzEcQCukw/x0F8jngAAAABJRU5ErkJggg==");
}

// epubcheck's verdict on a book: no errors and no warnings.
void expectValidBook(const QString &book)
{
    // The Debian package installs epubcheck as a Java archive.
    const QString epubcheck =
        QFileInfo(QStandardPaths::findExecutable("epubcheck")).canonicalFilePath();
    ASSERT_FALSE(epubcheck.isEmpty()) << "epubcheck is not installed (scripts/packages.txt has it)";
    ProcessRequest check;
    // A .jar path is run through java with -jar; any other path is run directly with no leading
    // arguments.
    check.program = epubcheck.endsWith(".jar") ? QStringLiteral("java") : epubcheck;
    check.arguments = epubcheck.endsWith(".jar") ? QStringList{"-jar", epubcheck} : QStringList();
    check.arguments << book;
    check.timeLimit = std::chrono::minutes(3);
    const ProcessResult checked = ProcessRunner::run(check);
    EXPECT_TRUE(checked.ok()) << checked.standardOutput.toStdString()
                              << checked.errorString.toStdString();
    // A zero exit is not enough: the output also has to report that there were neither errors nor
    // warnings.
    EXPECT_TRUE(checked.standardOutput.contains("No errors or warnings detected"))
        << checked.standardOutput.toStdString();
}

bool haveProgram(const char *name)
{
    // Lets tests that need the real pandoc skip instead of failing where it is not installed.
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

// The plain text of a document, as pandoc reads it back.
QString pandocText(const QString &path, const QString &from)
{
    // The "--" ends the options, so the path is always read as a file name even when it starts
    // with a dash.
    const ProcessResult result =
        ProcessRunner::run("pandoc", {"-f", from, "-t", "plain", "--wrap=none", "--", path});
    EXPECT_TRUE(result.ok()) << result.errorString.toStdString();
    return QString::fromUtf8(result.standardOutput);
}

// The text of an RTF file with its Unicode escapes ("\\u232?") written out; pandoc's
// own RTF reader loses the letter after each of them.
QString rtfText(const QString &path)
{
    const QString rtf = QString::fromLatin1(readFile(path));
    QString text;
    for (qsizetype at = 0; at < rtf.size(); ++at) {
        if (rtf.mid(at, 2) == QLatin1String("\\u") && at + 2 < rtf.size() &&
            rtf.at(at + 2).isDigit()) {
            qsizetype end = at + 2;
            while (end < rtf.size() && rtf.at(end).isDigit())
                ++end;
            text += QChar(rtf.mid(at + 2, end - at - 2).toInt());
            at = end; // the "?" that stands in for readers without Unicode
            continue;
        }
        text += rtf.at(at);
    }
    return text;
}

// pages receives the page count; each page's text ends with a newline so that words on either side
// of a page break never run together.
QString pdfText(const QString &path, int *pages)
{
    QPdfDocument pdf;
    EXPECT_EQ(pdf.load(path), QPdfDocument::Error::None) << path.toStdString();
    *pages = pdf.pageCount();
    QString text;
    for (int page = 0; page < pdf.pageCount(); ++page)
        text += pdf.getAllText(page).text() + QLatin1Char('\n');
    return text;
}

// Fixture for runs on a notebook and destination of their own, both temporary and removed with the
// fixture.
class BatchExportTest : public ::testing::Test
{
protected:
    QTemporaryDir notebook;
    QTemporaryDir destination;
    // Computed when the fixture is built; SetUp makes sure the folder exists before listing it.
    QString support = AppSupportFilePaths::appSupportFilePath();
    QStringList supportBefore; // what the support folder held before the test

    void SetUp() override
    {
        ASSERT_TRUE(notebook.isValid() && destination.isValid());
        // Stored in the shared user defaults, so every run in this fixture converts with the
        // built-in driver unless a test changes it.
        UserDefaults::standard().setBool(true, QLatin1String(ConversionDriver::useBuiltinKey));
        ASSERT_TRUE(QDir().mkpath(support));
        supportBefore = FileManager::contentsOfDirectory(support);
    }

    // Attachments go into a folder named after the note without its extension, each file holding
    // its own name as content, which later checks compare against. Example: note("b.txt", text,
    // {"pic.png"}) writes b/pic.png containing "pic.png".
    void note(const QString &name, const QByteArray &text, const QStringList &attachments = {})
    {
        writeFile(notebook.filePath(name), text);
        const QString base = QFileInfo(name).completeBaseName();
        for (const QString &attachment : attachments)
            writeFile(notebook.filePath(base + "/" + attachment), attachment.toUtf8());
    }

    // A joined run gets the base name Joined, so joined documents come out as Joined plus the
    // format's extension; separate runs leave it empty and each document takes its note's name.
    BatchExport::Request request(const QString &format, const QStringList &files,
                                 bool joined = false, const QString &language = "html")
    {
        BatchExport::Request r;
        r.format = format;
        r.markupLanguage = language;
        r.joined = joined;
        r.notebook = {"My Notebook", notebook.path(), QByteArray(), QString()};
        r.noteExtension = "txt";
        r.files = files;
        r.destinationFolder = destination.path();
        r.baseName = joined ? "Joined" : QString();
        return r;
    }

    QString out(const QString &name) const { return destination.filePath(name); }

    // Nothing of a run may stay behind: no work folder, no hidden folder.
    void expectNoLeftovers()
    {
        // Compared as joined strings so that a failure prints both listings in full.
        EXPECT_EQ(FileManager::contentsOfDirectory(support).join(", ").toStdString(),
                  supportBefore.join(", ").toStdString());
        // Any name in the destination that starts with a dot counts as something a run left
        // behind.
        for (const QString &name : FileManager::contentsOfDirectory(destination.path()))
            EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
    }
};
} // namespace

// One row per markup language; zephyl, multimarkdown and markdownextra share Markdown's double
// asterisks.
TEST(BatchExportHeading, BoldLinePerLanguage)
{
    const QList<std::pair<QString, QString>> rows = {
        {"markdown", "**Day 1**"},      {"textile", "*Day 1*"},
        {"wikitext", "'''Day 1'''"},    {"bbcode", "[b]Day 1[/b]"},
        {"zephyl", "**Day 1**"},        {"html", "<strong>Day 1</strong>"},
        {"multimarkdown", "**Day 1**"}, {"markdownextra", "**Day 1**"},
    };
    for (const auto &[language, heading] : rows)
        EXPECT_EQ(BatchExport::headingLine(language, "Day 1"), heading) << language.toStdString();
    // In HTML the name is text, even where it holds markup characters.
    EXPECT_EQ(BatchExport::headingLine("html", "Fish & <Chips>"),
              "<strong>Fish &amp; &lt;Chips&gt;</strong>");
}

TEST_F(BatchExportTest, JoinedDocumentFollowsTheListOrderWithHeadingsAndBlankLines)
{
    note("a.txt", "text a");
    note("b.txt", "text b");
    note("c.txt", "text c");
    // The requested order c, a, b differs from the order of the names, so the page shows that the
    // run keeps the order it was given.
    BatchExport::Request r = request("html", {"c.txt", "a.txt", "b.txt"}, true);
    r.headings = true;
    const BatchExport::Result result = BatchExport(r).run();
    EXPECT_EQ(result.succeeded, 3);
    EXPECT_TRUE(result.failures.isEmpty());
    // HTML notes convert to themselves: the page is the joined text.
    EXPECT_EQ(bodyOf(readFile(out("Joined.html"))),
              "<strong>c</strong>\n\ntext c\n\n<strong>a</strong>\n\ntext a\n\n"
              "<strong>b</strong>\n\ntext b\n\n");
    // A joined run reports one document for all its notes.
    EXPECT_EQ(result.documents, QStringList{out("Joined.html")});
    expectNoLeftovers();
}

// Work folders once had fixed names in the support folder. Links put there, before a
// run or while it goes, lead nowhere a run writes: each run works in folders of its own.
TEST_F(BatchExportTest, LinksPlantedWhereWorkFoldersHadFixedNamesAreNeverFollowed)
{
    // The folder the planted links point at; its full listing with contents must be the same after
    // every run.
    QTemporaryDir victim;
    for (const char *folder : {"notes", "joined", "images/files"})
        ASSERT_TRUE(QDir(victim.path()).mkpath(folder));
    writeFile(victim.filePath("keep.txt"), "KEEP");
    // Lists every entry with its contents, hidden ones included, sorted so that the before and
    // after strings are equal only when nothing changed.
    const auto listing = [&] {
        QStringList entries;
        QDirIterator it(victim.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            entries.append(path + "=" + QString::fromUtf8(readFile(path)));
        }
        entries.sort();
        return entries.join("\n").toStdString();
    };
    const std::string victimBefore = listing();
    const QStringList fixedNames = {"temp",
                                    "product",
                                    "temp.epub",
                                    "temporaryFolder",
                                    "tempfile.textpack",
                                    "textbundleTemp.textbundle"};
    // A folder a run made under one of the names is put aside and a link takes its place.
    const auto plant = [&] {
        for (const QString &name : fixedNames) {
            const QString at = support + "/" + name;
            // A name that is already a link is left alone, so planting again keeps the first link.
            if (QFileInfo(at).isSymLink())
                continue;
            if (QFileInfo::exists(at)) {
                // An older aside copy is removed first so that the move has a free name to go to.
                if (FileManager::fileExists(at + ".aside"))
                    FileManager::removeItem(at + ".aside");
                ASSERT_TRUE(FileManager::moveItem(at, at + ".aside"));
            }
            ASSERT_TRUE(QFile::link(victim.path(), at));
        }
    };
    plant();
    note("a.txt", "<p>text a</p>", {"pic.png"});
    note("b.txt", "<p>text b</p>");

    struct Case
    {
        const char *format;
        bool joined;
    };
    // Four formats, each with its own kind of temporary data; textpack is the one run separately.
    for (const Case &c : {Case{"html", true}, Case{"epub", true}, Case{"textpack", false},
                          Case{"textbundle", true}}) {
        BatchExport job(request(c.format, {"a.txt", "b.txt"}, c.joined));
        // Planting again once the first note has been read covers a run that would look up a fixed
        // name partway through, after a folder of its own has been put aside.
        job.setProgressHandler([&](const BatchExport::Progress &progress) {
            if (progress.stage == BatchExport::Stage::Reading && progress.done == 1)
                plant();
        });
        const BatchExport::Result result = job.run();
        EXPECT_EQ(result.succeeded, 2) << c.format;
        // The victim's listing is unchanged after each format, so nothing was written, moved or
        // removed through a link.
        EXPECT_EQ(listing(), victimBefore) << c.format;
    }
    EXPECT_TRUE(readFile(out("Joined.html")).contains("text b"));
    QTemporaryDir book;
    ASSERT_TRUE(ZipArchive::extract(out("Joined.epub"), book.path()));
    EXPECT_TRUE(readFile(book.filePath("3.html")).contains("text b"));

    for (const QString &name : fixedNames) {
        const QString at = support + "/" + name;
        // The links survive every run: none of them was removed or replaced by one.
        EXPECT_TRUE(QFileInfo(at).isSymLink()) << "a run removed " << name.toStdString();
        FileManager::removeItem(at);
        if (FileManager::fileExists(at + ".aside"))
            FileManager::removeItem(at + ".aside");
    }
    expectNoLeftovers();
}

// A conversion that fails (here: past its time limit) gives no document: a quick
// export says it failed, and a batch export names the note and the reason.
TEST_F(BatchExportTest, FailedConversionGivesNoDocumentAndIsReported)
{
    note("a.txt", "# Title\n\nSome *text*");
    note("b.txt", "More *text*");
    // The limit is a process-wide setting; saving it and putting it back keeps later tests at the
    // normal limit.
    const std::chrono::milliseconds saved = ConversionDriver::builtinTimeLimit();
    // A limit of zero makes every built-in conversion run out of time.
    ConversionDriver::setBuiltinTimeLimitForTesting(std::chrono::milliseconds(0));
    const bool quickExported = DocumentExporter::quickExportForFile(
        notebook.filePath("a.txt"), "html", out("quick.html"), "markdown");
    const BatchExport::Result separate =
        BatchExport(request("html", {"a.txt", "b.txt"}, false, "markdown")).run();
    const BatchExport::Result book =
        BatchExport(request("epub", {"a.txt", "b.txt"}, true, "markdown")).run();
    ConversionDriver::setBuiltinTimeLimitForTesting(saved);

    EXPECT_FALSE(quickExported);
    EXPECT_FALSE(FileManager::fileExists(out("quick.html")));
    const QString message = ConversionDriver::timedOutConversionText();
    // Separate documents fail one by one, each named by its note without the extension and in
    // request order; the joined book fails as a whole, with one failure.
    EXPECT_EQ(separate.succeeded, 0);
    ASSERT_EQ(separate.failures.size(), 2);
    EXPECT_EQ(separate.failures.at(0).note, "a");
    EXPECT_EQ(separate.failures.at(1).note, "b");
    for (const auto &failure : separate.failures)
        EXPECT_TRUE(failure.reason.contains(message)) << failure.reason.toStdString();
    // No partial documents appear under the notes' names in the destination.
    EXPECT_FALSE(FileManager::fileExists(out("a.html")));
    EXPECT_FALSE(FileManager::fileExists(out("b.html")));
    EXPECT_EQ(book.succeeded, 0);
    ASSERT_EQ(book.failures.size(), 1);
    EXPECT_TRUE(book.failures.first().reason.contains(message))
        << book.failures.first().reason.toStdString();
    EXPECT_FALSE(FileManager::fileExists(out("Joined.epub")));
    expectNoLeftovers();
}

// Two runs at once, as from two windows, and a quick export beside them: the second
// run goes from start to end while the first has its notes staged, and each document
// holds its own notes.
TEST_F(BatchExportTest, RunsAtOnceEachKeepTheirOwnNotes)
{
    note("a.txt", "<p>text a</p>", {"pic.png"});
    note("b.txt", "<p>text b</p>");
    note("c.txt", "<p>text c</p>", {"pic.png"});
    note("d.txt", "<p>text d</p>");
    QTemporaryDir second;
    QTemporaryDir quick;
    BatchExport::Result other;
    bool quickExported = false;
    bool ran = false;
    BatchExport first(request("epub", {"a.txt", "b.txt"}, true));
    // The handler runs inside the first run; at its first Converting report it starts the second
    // run and the quick export on another thread and waits for both, so they begin and end while
    // the first run's notes are staged.
    first.setProgressHandler([&](const BatchExport::Progress &progress) {
        // ran keeps later progress reports from starting the other runs again.
        if (progress.stage != BatchExport::Stage::Converting || ran)
            return;
        ran = true;
        std::thread window([&] {
            BatchExport::Request r = request("html", {"c.txt", "d.txt"}, true);
            r.destinationFolder = second.path();
            other = BatchExport(r).run();
            quickExported = DocumentExporter::quickExportForFile(
                notebook.filePath("c.txt"), "textpack", quick.filePath("c.textpack"), "html");
        });
        window.join();
    });
    const BatchExport::Result book = first.run();

    ASSERT_TRUE(ran);
    EXPECT_EQ(book.succeeded, 2);
    EXPECT_TRUE(book.failures.isEmpty())
        << (book.failures.isEmpty() ? "" : book.failures.first().reason.toStdString());
    QTemporaryDir unpacked;
    ASSERT_TRUE(ZipArchive::extract(out("Joined.epub"), unpacked.path()));
    // The notes' chapters are numbered from 2.html in request order, and each holds its own note,
    // not c or d from the other run.
    EXPECT_TRUE(readFile(unpacked.filePath("2.html")).contains("text a"));
    EXPECT_TRUE(readFile(unpacked.filePath("3.html")).contains("text b"));
    EXPECT_EQ(other.succeeded, 2);
    EXPECT_EQ(bodyOf(readFile(second.filePath("Joined.html"))),
              "<p>text c</p>\n\n<p>text d</p>\n\n");
    EXPECT_TRUE(quickExported);
    QTemporaryDir pack;
    ASSERT_TRUE(ZipArchive::extract(quick.filePath("c.textpack"), pack.path()));
    // The quick export holds c's own text and c's own attachment, untouched by the runs beside it.
    EXPECT_EQ(readFile(pack.filePath("c.textbundle/text.html")), "<p>text c</p>");
    EXPECT_EQ(readFile(pack.filePath("c.textbundle/assets/pic.png")), "pic.png");
    expectNoLeftovers();
}

TEST_F(BatchExportTest, JoinedAttachmentsAreRenamedAndNotesNamedLikeTheWorkFoldersKeepTheirs)
{
    // Each note has an image.png; two are named like the merged folders.
    for (const char *base : {"complete", "completeAttachments", "plain"})
        note(QString(base) + ".txt",
             QByteArray("<p>") + base + "</p><img src=\"image.png\"><img src=\"myimage.png\">",
             {"image.png"});
    // Only plain has a myimage.png; the joined text still refers to myimage.png for all three
    // notes, since only clashing files are renamed.
    writeFile(notebook.filePath("plain/myimage.png"), "mine");
    const QStringList files = {"complete.txt", "completeAttachments.txt", "plain.txt"};

    const BatchExport::Result result = BatchExport(request("textbundle", files, true)).run();
    ASSERT_EQ(result.succeeded, 3)
        << (result.failures.isEmpty() ? "" : result.failures.first().reason.toStdString());
    const QString package = out("Joined.textbundle");
    // The first note keeps image.png; later ones get _1 and _2 in list order, and each note's text
    // points at its own file, notes named like the merged folders included.
    EXPECT_EQ(readFile(package + "/assets/image.png"), "image.png");
    EXPECT_EQ(readFile(package + "/assets/image_1.png"), "image.png");
    EXPECT_EQ(readFile(package + "/assets/image_2.png"), "image.png");
    EXPECT_EQ(readFile(package + "/assets/myimage.png"), "mine");
    const QString text = QString::fromUtf8(readFile(package + "/text.html"));
    EXPECT_EQ(text,
              "<p>complete</p><img src=\"image.png\"><img src=\"myimage.png\">\n\n"
              "<p>completeAttachments</p><img src=\"image_1.png\"><img src=\"myimage.png\">\n\n"
              "<p>plain</p><img src=\"image_2.png\"><img src=\"myimage.png\">\n\n");
    expectNoLeftovers();

    // The book keeps all three pictures too, and "&" leaves the names.
    FileManager::removeItem(notebook.filePath("plain/myimage.png"));
    // The book's pictures are real PNGs, one of them named with "&" and referred to through its
    // HTML entity.
    writeFile(notebook.filePath("plain/a&b.png"), tinyPng());
    for (const char *base : {"complete", "completeAttachments", "plain"}) {
        writeFile(notebook.filePath(QString(base) + ".txt"),
                  QByteArray("<p>") + base + "</p><img src=\"image.png\">" +
                      (QByteArray(base) == "plain" ? "<img src=\"a&amp;b.png\">" : ""));
        writeFile(notebook.filePath(QString(base) + "/image.png"), tinyPng());
    }
    const BatchExport::Result book = BatchExport(request("epub", files, true)).run();
    ASSERT_EQ(book.succeeded, 3);
    QTemporaryDir unpacked;
    ASSERT_TRUE(ZipArchive::extract(out("Joined.epub"), unpacked.path()));
    // "&" is dropped from the book's file name, and the sorted listing shows all four pictures
    // side by side.
    EXPECT_EQ(FileManager::contentsOfDirectory(unpacked.filePath("images/files")),
              (QStringList{"ab.png", "image.png", "image_1.png", "image_2.png"}));
    // 4.html is the third note, plain, so it refers to both its renamed image and the renamed "&"
    // picture.
    const QString chapter = QString::fromUtf8(readFile(unpacked.filePath("4.html")));
    EXPECT_TRUE(chapter.contains("images/files/image_2.png")) << chapter.toStdString();
    EXPECT_TRUE(chapter.contains("images/files/ab.png")) << chapter.toStdString();
    expectNoLeftovers();
}

TEST_F(BatchExportTest, PackageNotesAreReadThroughTheirTextFileAndLoseTheAssetsPrefix)
{
    const QString package = notebook.filePath("Trip.textbundle");
    // text.html is written as Latin-1 bytes while the exported one is read as UTF-8, so the run
    // has to take the encoding into account for the accents to survive.
    writeFile(
        package + "/text.html",
        QString::fromUtf8("<p>La crème brûlée du café était très réussie, à côté des gâteaux.</p>"
                          "<img src=\"assets/photo.png\">")
            .toLatin1());
    writeFile(package + "/info.json", "{\"type\": \"public.html\"}");
    writeFile(package + "/assets/photo.png", tinyPng());
    BatchExport::Request r = request("textbundle", {"Trip.textbundle"});
    // The note extension tells the run that the notes are package folders, read through their text
    // file.
    r.noteExtension = "textbundle";
    const BatchExport::Result result = BatchExport(r).run();
    ASSERT_EQ(result.succeeded, 1);
    // The reference loses its assets/ prefix, while the picture itself still goes to
    // assets/photo.png in the exported package.
    EXPECT_EQ(
        QString::fromUtf8(readFile(out("Trip.textbundle/text.html"))),
        QString::fromUtf8("<p>La crème brûlée du café était très réussie, à côté des gâteaux.</p>"
                          "<img src=\"photo.png\">"));
    EXPECT_EQ(readFile(out("Trip.textbundle/assets/photo.png")), tinyPng());
}

TEST_F(BatchExportTest, AFailedNoteIsReportedWithItsReasonAndTheOthersExport)
{
    if (!haveProgram("pandoc"))
        GTEST_SKIP() << "pandoc is not installed";
    // A stand-in for pandoc that fails on one note and hands the others on.
    QTemporaryDir bin;
    const QString fake = bin.filePath("pandoc");
    // The script takes its last argument as the input file, fails with exit status 3 and a pandoc
    // message when that file holds FAIL, and otherwise runs the real pandoc, found before PATH is
    // changed, with all its arguments.
    writeFile(fake, "#!/bin/sh\n"
                    "for last; do :; done\n"
                    "if grep -q FAIL \"$last\"; then echo 'pandoc: simulated failure' >&2; "
                    "exit 3; fi\n"
                    "exec " +
                        QStandardPaths::findExecutable("pandoc").toUtf8() + " \"$@\"\n");
    // Owner read and execute: the shell needs both to run the script.
    QFile::setPermissions(fake, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // Put in front so the script is found first; PATH is put back straight after the run.
    qputenv("PATH", bin.path().toUtf8() + ":" + path);

    note("a.txt", "<p>first</p>");
    note("b.txt", "<p>FAIL</p>");
    note("c.txt", "<p>third</p>");
    // gone.txt has no file, so it fails at reading; the other three go to the converter, where b
    // fails.
    const BatchExport::Result result =
        BatchExport(request("odt", {"a.txt", "gone.txt", "b.txt", "c.txt"})).run();
    qputenv("PATH", path);

    // total counts every requested note, found or not, and failures keep request order.
    EXPECT_EQ(result.total, 4);
    EXPECT_EQ(result.succeeded, 2);
    ASSERT_EQ(result.failures.size(), 2);
    EXPECT_EQ(result.failures.at(0).note, "gone");
    EXPECT_EQ(result.failures.at(1).note, "b");
    EXPECT_TRUE(result.failures.at(1).reason.contains("pandoc"))
        << result.failures.at(1).reason.toStdString();
    EXPECT_TRUE(QFileInfo(out("a.odt")).size() > 0);
    EXPECT_TRUE(QFileInfo(out("c.odt")).size() > 0);
    EXPECT_FALSE(FileManager::fileExists(out("b.odt")));
    expectNoLeftovers();

    // When no note can be read, a joined document is not made empty.
    writeFile(out("Joined.html"), "earlier");
    const BatchExport::Result none = BatchExport(request("html", {"gone.txt"}, true)).run();
    EXPECT_EQ(none.succeeded, 0);
    EXPECT_EQ(none.failures.size(), 1);
    EXPECT_EQ(readFile(out("Joined.html")), "earlier");
}

TEST_F(BatchExportTest, DestinationsThatWouldTouchTheNotebookAreRefusedUpFront)
{
    note("a.txt", "mine");
    note("b.txt", "mine too", {"pic.png"});
    writeFile(notebook.filePath("exports/keep"), "");
    // A folder named from the same template as a run's work folder, in the support folder, as if
    // another run were using it.
    QTemporaryDir runFolder(AppSupportFilePaths::appSupportFilePath() +
                            QStringLiteral("/export-XXXXXX")); // as another run has it
    ASSERT_TRUE(runFolder.isValid());
    struct Case
    {
        const char *what;
        QString folder;
        QString format;
        bool joined;
        QString baseName;
        bool refused;
    };
    // Refused requests would write over a note, write a joined text named like a note, write into
    // a note's attachment folder, or write into a run's work folder; a page beside the notes and a
    // folder that is no note's are allowed.
    const QList<Case> cases = {
        {"notes as plain text over themselves", notebook.path(), "txt", false, "", true},
        {"a joined text named like a note", notebook.path(), "txt", true, "a", true},
        {"into a note's attachment folder", notebook.filePath("b"), "html", false, "", true},
        {"a web page beside the notes", notebook.path(), "html", false, "", false},
        {"a subfolder that is no note's", notebook.filePath("exports"), "txt", false, "", false},
        {"a run's work folder, removed when the run ends", runFolder.filePath("out"), "html", false,
         "", true},
    };
    // Made before the loop so that the work folder's out folder exists when refusalForRequest
    // looks at it.
    QDir().mkpath(runFolder.filePath("out"));
    for (const Case &c : cases) {
        BatchExport::Request r = request(c.format, {"a.txt", "b.txt"}, c.joined);
        r.destinationFolder = c.folder;
        r.baseName = c.baseName;
        const QString refusal = BatchExport::refusalForRequest(r);
        EXPECT_EQ(!refusal.isEmpty(), c.refused) << c.what << ": " << refusal.toStdString();
        if (c.refused) {
            // run gives the same refusal as the check made up front and exports nothing.
            const BatchExport::Result result = BatchExport(r).run();
            EXPECT_EQ(result.refusal, refusal) << c.what;
            EXPECT_EQ(result.succeeded, 0) << c.what;
        }
    }
    // After all six cases the notes and the attachment hold what they held before.
    runFolder.remove();
    EXPECT_EQ(readFile(notebook.filePath("a.txt")), "mine");
    EXPECT_EQ(readFile(notebook.filePath("b.txt")), "mine too");
    EXPECT_EQ(readFile(notebook.filePath("b/pic.png")), "pic.png");

    // A folder where the document goes is not replaced by it.
    QDir(destination.path()).mkpath("Joined.html");
    writeFile(out("Joined.html/inside"), "kept");
    const BatchExport::Result blocked = BatchExport(request("html", {"a.txt"}, true)).run();
    // A folder in the document's place makes the run refuse instead of replacing it.
    EXPECT_FALSE(blocked.refusal.isEmpty());
    EXPECT_EQ(readFile(out("Joined.html/inside")), "kept");
}

TEST_F(BatchExportTest, CancelMidWayWritesNoDestinationAndKeepsOldDocuments)
{
    note("a.txt", "<p>new a</p>");
    note("b.txt", "<p>new b</p>");
    note("c.txt", "<p>new c</p>");
    writeFile(out("a.html"), "old a");
    struct Case
    {
        const char *format;
        bool joined;
        BatchExport::Stage cancelAt;
    };
    const QList<Case> cases = {
        {"html", false, BatchExport::Stage::Converting},
        {"html", false, BatchExport::Stage::Reading},
        {"html", true, BatchExport::Stage::Converting},
        {"epub", true, BatchExport::Stage::Converting},
        {"epub", true, BatchExport::Stage::Building},
    };
    for (const Case &c : cases) {
        // cancel is set once progress in the chosen stage passes its first item and is read by the
        // cancel check, so each case stops partway through a different stage.
        bool cancel = false;
        BatchExport job(request(c.format, {"a.txt", "b.txt", "c.txt"}, c.joined));
        job.setProgressHandler([&](const BatchExport::Progress &progress) {
            if (progress.stage == c.cancelAt && progress.done > 1)
                cancel = true;
        });
        job.setCancelCheck([&] { return cancel; });
        const BatchExport::Result result = job.run();
        EXPECT_TRUE(result.cancelled) << c.format;
        EXPECT_TRUE(result.documents.isEmpty()) << c.format;
        // Only the old a.html is in the destination: no partial document and no hidden work
        // folder.
        EXPECT_EQ(FileManager::contentsOfDirectory(destination.path()), QStringList{"a.html"})
            << c.format;
        EXPECT_EQ(readFile(out("a.html")), "old a");
        expectNoLeftovers();
    }
    // Run to the end, the old document is replaced.
    const BatchExport::Result done = BatchExport(request("html", {"a.txt"})).run();
    EXPECT_EQ(done.succeeded, 1);
    EXPECT_EQ(bodyOf(readFile(out("a.html"))), "<p>new a</p>");
}

TEST_F(BatchExportTest, ThreeNotesWithPicturesInEveryFormat)
{
    if (!haveProgram("pandoc"))
        GTEST_SKIP() << "pandoc is not installed";
    // Markdown notes, each with a picture; the second is stored as Latin-1.
    const QList<std::pair<QString, QString>> notes = {
        {"Alpha", QString::fromUtf8("The first note is about apples.")},
        {"Beta",
         QString::fromUtf8("La crème brûlée du café était très réussie, à côté des gâteaux.")},
        {"Gamma", QString::fromUtf8("The third note closes the book.")},
    };
    QStringList files;
    for (const auto &[base, sentence] : notes) {
        // Each note is one sentence and a Markdown picture named after the note in lower case;
        // Alpha's ends with "![Alpha](alpha.png)".
        const QString text = sentence + "\n\n![" + base + "](" + base.toLower() + ".png)\n";
        writeFile(notebook.filePath(base + ".txt"),
                  base == "Beta" ? text.toLatin1() : text.toUtf8());
        writeFile(notebook.filePath(base + "/" + base.toLower() + ".png"), tinyPng());
        files.append(base + ".txt");
    }
    // simplified collapses the line breaks and wrapping a format adds, so a sentence is found even
    // where it was split over lines.
    const auto expectHolds = [&](const QString &text, const QString &what) {
        for (const auto &[base, sentence] : notes)
            EXPECT_TRUE(text.simplified().contains(sentence))
                << what.toStdString() << " lacks " << base.toStdString() << ": "
                << text.toStdString();
    };

    for (const QString &format :
         {QStringLiteral("txt"), QStringLiteral("doc"), QStringLiteral("rtf"),
          QStringLiteral("rtfd"), QStringLiteral("html"), QStringLiteral("pdf"),
          QStringLiteral("odt"), QStringLiteral("textbundle"), QStringLiteral("textpack")}) {
        SCOPED_TRACE(format.toStdString());
        const BatchExport::Result result =
            BatchExport(request(format, files, false, "markdown")).run();
        ASSERT_EQ(result.succeeded, 3);
        ASSERT_EQ(result.documents.size(), 3);
        QString all;
        for (const QString &document : result.documents) {
            // Each format is read back its own way: txt and html directly, doc and rtf through
            // rtfText, rtfd as a folder with TXT.rtf, odt through pandoc, pdf through
            // QPdfDocument, textbundle from its text.md, and textpack by unzipping it first.
            if (format == "txt" || format == "html") {
                all += QString::fromUtf8(readFile(document));
            } else if (format == "doc" || format == "rtf") {
                all += rtfText(document);
            } else if (format == "rtfd") {
                all += rtfText(document + "/TXT.rtf");
                // An rtfd folder holds exactly two entries.
                EXPECT_EQ(FileManager::contentsOfDirectory(document).size(), 2);
            } else if (format == "odt") {
                all += pandocText(document, "odt");
            } else if (format == "pdf") {
                int pages = 0;
                all += pdfText(document, &pages);
                EXPECT_GE(pages, 1);
            } else if (format == "textbundle") {
                all += QString::fromUtf8(readFile(document + "/text.md"));
                // One asset: the note's own picture.
                EXPECT_EQ(FileManager::contentsOfDirectory(document + "/assets").size(), 1);
            } else {
                QTemporaryDir unpacked;
                ASSERT_TRUE(ZipArchive::extract(document, unpacked.path()));
                // A textpack holds a textbundle named after the document without its extension.
                const QString name = QFileInfo(document).completeBaseName();
                all += QString::fromUtf8(readFile(unpacked.filePath(name + ".textbundle/text.md")));
            }
        }
        expectHolds(all, format);
        expectNoLeftovers();
    }

    // One PDF of all three; the pictures are found in the merged folder.
    const BatchExport::Result joined = BatchExport(request("pdf", files, true, "markdown")).run();
    ASSERT_EQ(joined.succeeded, 3);
    int pages = 0;
    expectHolds(pdfText(out("Joined.pdf"), &pages), "joined pdf");
    EXPECT_GE(pages, 1);

    // The book: every chapter, its picture, and a clean bill from epubcheck.
    BatchExport::Request book = request("epub", files, true, "markdown");
    // Details with "&", "<" and ">" make sure the book's metadata is escaped, which epubcheck then
    // checks.
    book.bookDetails = {{"title", "Fish & Chips. A Cookbook"},
                        {"authorname", "Doe"},
                        {"languagecode", "en"},
                        {"description", "Three notes <and> more"}};
    const BatchExport::Result epub = BatchExport(book).run();
    ASSERT_EQ(epub.succeeded, 3);
    QTemporaryDir unpacked;
    ASSERT_TRUE(ZipArchive::extract(out("Joined.epub"), unpacked.path()));
    QString chapters;
    for (const char *chapter : {"2.html", "3.html", "4.html"})
        chapters += QString::fromUtf8(readFile(unpacked.filePath(chapter)));
    expectHolds(chapters, "epub");
    // No two pictures clash, so each keeps its own name in the book.
    EXPECT_EQ(FileManager::contentsOfDirectory(unpacked.filePath("images/files")),
              (QStringList{"alpha.png", "beta.png", "gamma.png"}));
    expectValidBook(out("Joined.epub"));
}

// Prose that names keys and branches in angle brackets and uses "&" is text, not markup:
// the book holds it as text and stays valid.
TEST_F(BatchExportTest, NotesWithAmpersandsAndWordsInAngleBracketsMakeAValidBook)
{
    const QStringList sentences = {
        "Delta & friends <tag> meet at noon.",
        "Press <Ctrl> and C to copy, then <Ctrl>+V.",
        "Merge <branch> into main & push.",
    };
    QStringList files;
    for (int i = 0; i < sentences.size(); ++i) {
        const QString base = QStringLiteral("Note%1").arg(i);
        writeFile(notebook.filePath(base + ".txt"), sentences.at(i).toUtf8() + "\n");
        files.append(base + ".txt");
    }
    BatchExport::Request book = request("epub", files, true, "markdown");
    book.bookDetails = {{"authorname", "Doe"}, {"languagecode", "en"}};
    const BatchExport::Result epub = BatchExport(book).run();
    ASSERT_EQ(epub.succeeded, 3) << (epub.failures.isEmpty()
                                         ? std::string()
                                         : epub.failures.first().reason.toStdString());
    QTemporaryDir unpacked;
    ASSERT_TRUE(ZipArchive::extract(out("Joined.epub"), unpacked.path()));
    QString chapters;
    for (const char *chapter : {"2.html", "3.html", "4.html"})
        chapters += QString::fromUtf8(readFile(unpacked.filePath(chapter)));
    // The four escaped forms have to appear literally, which shows the prose was kept as text
    // rather than read as tags.
    for (const char *kept :
         {"&lt;tag&gt;", "&lt;Ctrl&gt;+V", "&lt;branch&gt;", "Delta &amp; friends"})
        EXPECT_TRUE(chapters.contains(kept)) << kept << "\n" << chapters.toStdString();
    expectValidBook(out("Joined.epub"));
}

// Characters that readers of HTML take for the start of markup reach the book as the
// text they are, as they reach every single document.
TEST_F(BatchExportTest, TextThatLooksLikeMarkupReachesTheBookWhole)
{
    if (!haveProgram("pandoc"))
        GTEST_SKIP() << "pandoc is not installed: it reads the book back";
    // Each paragraph holds something an HTML reader could take for markup: braces with angle
    // brackets, "<" before text, "&" before a word or "#", "<!" and "</".
    note("Signs.txt", "Start {>>a comment<<}. after the comment\n\n"
                      "Less 3 < 4 and x << y here\n\n"
                      "Amp fish & chips &more; and &#;\n\n"
                      "Bang a <! not a declaration\n\n"
                      "Slash a </ not an end tag and </3 too\n\nLast line\n");
    BatchExport::Request book = request("epub", {"Signs.txt"}, true, "markdown");
    book.bookDetails = {{"authorname", "Doe"}, {"languagecode", "en"}};
    const BatchExport::Result epub = BatchExport(book).run();
    ASSERT_EQ(epub.succeeded, 1);
    // Read back through pandoc's EPUB reader, so the check sees the text as a reader of the book
    // would.
    const QString text = pandocText(out("Joined.epub"), "epub").simplified();
    // "Last line" shows that nothing after the signs was swallowed.
    for (const char *phrase : {"{>>a comment<<}. after the comment", "3 < 4 and x << y here",
                               "fish & chips &more; and &#;", "a <! not a declaration",
                               "a </ not an end tag and </3 too", "Last line"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(phrase))) << phrase << "\n"
                                                              << text.toStdString();
    expectValidBook(out("Joined.epub"));
}

// A book carries only the notes' attachments; a picture named elsewhere shows as its
// description (or a note naming the file), never as the path it had on this disk.
TEST_F(BatchExportTest, ABookShowsAPictureOutsideTheAttachmentsByItsDescription)
{
    QTemporaryDir elsewhere;
    writeFile(elsewhere.filePath("harbour.png"), tinyPng());
    const QByteArray path = elsewhere.filePath("harbour.png").toUtf8();
    // Two pictures point at an absolute path outside the notebook, one with alt text and one
    // without; map.png is a real attachment.
    note("trip.txt",
         "<p>Trip <img src=\"" + path + "\" alt=\"Harbour at dusk\"></p><p>Then <img src=\"" +
             path + "\"></p><p>Own <img src=\"map.png\"></p>",
         {"map.png"});
    // Written again as a real PNG over the text the note helper put in it.
    writeFile(notebook.filePath("trip/map.png"), tinyPng());
    const BatchExport::Result book = BatchExport(request("epub", {"trip.txt"}, true)).run();
    ASSERT_EQ(book.succeeded, 1);
    QTemporaryDir unpacked;
    ASSERT_TRUE(ZipArchive::extract(out("Joined.epub"), unpacked.path()));
    const QString chapter = QString::fromUtf8(readFile(unpacked.filePath("2.html")));
    // No part of the outside folder's path may reach the book.
    EXPECT_FALSE(chapter.contains(elsewhere.path())) << chapter.toStdString();
    EXPECT_TRUE(chapter.contains("Harbour at dusk")) << chapter.toStdString();
    EXPECT_TRUE(chapter.contains("[Picture harbour.png is not an attachment]"))
        << chapter.toStdString();
    EXPECT_TRUE(chapter.contains("images/files/map.png")) << chapter.toStdString();
    // Only the attachment was copied into the book.
    EXPECT_EQ(FileManager::contentsOfDirectory(unpacked.filePath("images/files")),
              QStringList{"map.png"});
}

namespace {
// Set in a child's environment to the parent's temporary folder; when it is unset, the child tests
// skip.
constexpr char exportChildVariable[] = "LOREWICK_EXPORT_CHILD_FOLDER";

// A run of one note from `folder`/notes to `folder`/out, with the data folder of the
// environment.
BatchExport::Request childRequest(const QString &folder)
{
    BatchExport::Request r;
    r.format = "html";
    r.markupLanguage = "html";
    r.notebook = {"Notes", folder + "/notes", QByteArray(), QString()};
    r.noteExtension = "txt";
    r.files = {"a.txt"};
    // No base name is set: a run of separate documents, each named after its note.
    r.destinationFolder = folder + "/out";
    return r;
}

// The support folder of its own the work folder tests use, in `folder`/data; child
// processes are pointed at the same one.
class BatchExportWorkFolderTest : public ::testing::Test
{
protected:
    // The whole tree: data holds the support folder, notes the one note, and out the destination.
    QTemporaryDir folder;
    // Read before SetUp changes it and put back in TearDown, so later tests see the same data
    // folder again.
    QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    QString support;

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath("data")));
        support = AppSupportFilePaths::appSupportFilePath();
        // Makes sure the support path follows XDG_DATA_HOME, so these tests never touch the
        // support folder other tests use.
        ASSERT_TRUE(support.startsWith(folder.path())) << support.toStdString();
        ASSERT_TRUE(QDir().mkpath(support));
        writeFile(folder.filePath("notes/a.txt"), "<p>text</p>");
        ASSERT_TRUE(QDir().mkpath(folder.filePath("out")));
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", savedDataHome); }

    QStringList workFolders() const
    {
        // System is included so that a link whose target is gone is still listed.
        return QDir(support).entryList({"export-*"}, QDir::AllEntries | QDir::System |
                                                         QDir::Hidden | QDir::NoDotAndDotDot);
    }
};
} // namespace

// Run by the left-over test as a child process, never on its own: starts a run in the
// folder the environment names and waits inside it until it is killed.
TEST(BatchExportWorkFolders, ChildWaitsInsideARun)
{
    const QString folder = qEnvironmentVariable(exportChildVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "started only by AKilledRunsWorkFolderGoesALiveRunsStays";
    // The child sets the same data home as the parent, so both see one support folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder + "/data"));
    BatchExport job(childRequest(folder));
    job.setProgressHandler([&](const BatchExport::Progress &) {
        // The marker tells the parent that the run is under way; the wait keeps the process inside
        // the run until the parent kills it or writes child-release.
        writeFile(folder + "/child-running", "1");
        // Killed long before this.
        (void)QTest::qWaitFor([&] { return QFileInfo::exists(folder + "/child-release"); }, 120000);
    });
    job.run();
}

// Run by the start test as a child process, never on its own: starts a run of two
// notes into the folder the environment names and waits once its documents are made,
// before they are put in place, until it is killed.
TEST(BatchExportWorkFolders, ChildWaitsWithItsDocumentsMade)
{
    const QString folder = qEnvironmentVariable(exportChildVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "started only by AKilledRunsDocumentsGoAtTheNextStart";
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder + "/data"));
    BatchExport::Request request = childRequest(folder);
    request.files = {"a.txt", "b.txt"};
    BatchExport job(request);
    job.setProgressHandler([&](const BatchExport::Progress &progress) {
        // Only the Saving stage stops the child, so its documents exist but none is in place yet.
        if (progress.stage != BatchExport::Stage::Saving)
            return;
        writeFile(folder + "/child-running", "1");
        // Killed long before this.
        (void)QTest::qWaitFor([&] { return QFileInfo::exists(folder + "/child-release"); }, 120000);
    });
    job.run();
}

// A run killed with its documents made but not yet in place leaves its hidden work
// folder beside the user's documents; the next start removes it, without an export
// into that folder, and leaves the rest of the folder as it was.
TEST_F(BatchExportWorkFolderTest, AKilledRunsDocumentsGoAtTheNextStart)
{
    writeFile(folder.filePath("notes/b.txt"), "<p>more</p>");
    const QString out = folder.filePath("out");
    // The user's own file in the destination has to survive the cleanup.
    writeFile(out + "/mine.txt", "the user's own");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(exportChildVariable, folder.path());
    child.setProcessEnvironment(environment);
    // The child is this same test binary, filtered down to the one child test.
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({"--gtest_filter=BatchExportWorkFolders.ChildWaitsWithItsDocumentsMade"});
    child.start();
    ASSERT_TRUE(child.waitForStarted());
    // Waits up to a minute for the marker, but stops early when the child exits, so a broken child
    // fails quickly with its output shown.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return QFileInfo::exists(folder.filePath("child-running")) ||
                   child.state() != QProcess::Running;
        },
        60000));
    ASSERT_TRUE(QFileInfo::exists(folder.filePath("child-running")))
        << child.readAll().toStdString();
    const auto hidden = [&] {
        return QDir(out).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                   QDir::NoDotAndDotDot);
    };
    // Two entries in out: the user's file and the run's hidden work folder.
    ASSERT_EQ(hidden().size(), 2) << hidden().join(' ').toStdString();
    QString workFolder;
    for (const QString &name : hidden())
        if (name.startsWith(".lorewick-export-"))
            workFolder = out + "/" + name;
    ASSERT_FALSE(workFolder.isEmpty());
    ::kill(pid_t(child.processId()), SIGKILL);
    // SIGKILL gives the run no chance to clean up, as after a crash.
    ASSERT_TRUE(child.waitForFinished());
    // Partial documents: those of the run, none in place.
    EXPECT_GE(QDir(workFolder).entryList({"*.html"}, QDir::Files).size(), 1);

    // The next start, with no export after it.
    EXPECT_EQ(WorkFolder::removeInterrupted(), 1);
    // Only the user's file remains in the destination.
    EXPECT_EQ(hidden(), QStringList{"mine.txt"});
    EXPECT_EQ(readFile(out + "/mine.txt"), "the user's own");
    // Its journal went with it: a second start finds nothing.
    EXPECT_TRUE(
        QDir(support).entryList({".lorewick-unfinished-*"}, QDir::Files | QDir::Hidden).isEmpty());
    // A second start finds nothing left to remove.
    EXPECT_EQ(WorkFolder::removeInterrupted(), 0);
}

// A start leaves alone the work folder of an export that is still going (another
// process's, or this one's), and a journal that names what a work folder's cannot.
TEST_F(BatchExportWorkFolderTest, AStartLeavesARunningExportAndForeignJournalsAlone)
{
    const QString out = folder.filePath("out");
    // A live work folder in out, made by this process and held for the whole test.
    const WorkFolder ours(DocumentExporter::exportWorkFolderPrefix(), out,
                          DocumentExporter::parkedItemPrefix());
    ASSERT_TRUE(ours.isValid());
    writeFile(ours.path() + "/a.html", "being made");
    // Journals of an ended process that name no work folder of ours.
    const QString deadPid = "999999999";
    // One journal names a relative folder, the other a step upward with "../x"; neither names a
    // folder a start may remove, and out/x must stay.
    writeFile(support + "/.lorewick-unfinished-" + deadPid + "-Rel001",
              "work folder\nrelative/out\n.lorewick-export-\n.previous\n");
    writeFile(support + "/.lorewick-unfinished-" + deadPid + "-Sla001",
              "work folder\n" + out.toUtf8() + "\n../x\n.previous\n");
    writeFile(out + "/x/.keep", "kept");
    EXPECT_EQ(WorkFolder::removeInterrupted(), 0);
    EXPECT_EQ(readFile(ours.path() + "/a.html"), "being made");
    EXPECT_EQ(readFile(out + "/x/.keep"), "kept");
}

// A run whose process was killed leaves its work folder behind; the next run removes
// it, while the folder of a run still going in another process stays. Nothing else
// goes: not a folder named otherwise, a link named like a work folder (nor what it
// leads to), a file, a folder locked by a live run, nor one that is not yet locked.
TEST_F(BatchExportWorkFolderTest, AKilledRunsWorkFolderGoesALiveRunsStays)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(exportChildVariable, folder.path());
    child.setProcessEnvironment(environment);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({"--gtest_filter=BatchExportWorkFolders.ChildWaitsInsideARun"});
    child.start();
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return QFileInfo::exists(folder.filePath("child-running")) ||
                   child.state() != QProcess::Running;
        },
        60000));
    ASSERT_TRUE(QFileInfo::exists(folder.filePath("child-running")))
        << child.readAll().toStdString();
    // The child's run made exactly one work folder in the support folder, and it holds the lock
    // file.
    ASSERT_EQ(workFolders().size(), 1);
    const QString childFolder = support + "/" + workFolders().first();
    const QString childLock = childFolder + "/" + WorkFolder::lockName();
    ASSERT_TRUE(QFileInfo(childLock).isFile());

    // Its work folder beside the documents, locked too.
    const QString out = folder.filePath("out");
    const auto outWorkFolders = [&] {
        return QDir(out).entryList({".lorewick-export-*"}, QDir::AllEntries | QDir::System |
                                                               QDir::Hidden | QDir::NoDotAndDotDot);
    };
    ASSERT_EQ(outWorkFolders().size(), 1);
    const QString childOutFolder = outWorkFolders().first();
    ASSERT_TRUE(QFileInfo(out + "/" + childOutFolder + "/" + WorkFolder::lockName()).isFile());

    // While the other process runs, its folders stay, also through a whole run here.
    EXPECT_EQ(BatchExport::removeStaleWorkFolders(), 0);
    EXPECT_EQ(BatchExport(childRequest(folder.path())).run().succeeded, 1);
    // The child's folder is all the support folder lists, so this run removed its own work folder
    // and left the child's.
    EXPECT_EQ(workFolders(), QStringList{QFileInfo(childFolder).fileName()});
    EXPECT_TRUE(QFileInfo(childLock).isFile());
    EXPECT_EQ(outWorkFolders(), QStringList{childOutFolder});

    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished());
    ASSERT_TRUE(QFileInfo(childLock).isFile());
    // The dead run's lock contents are copied into decoys, so a lock file alone never proves that
    // a folder belongs to a run.
    const QByteArray deadLock = readFile(childLock);

    // Other folders, some with a copy of the dead run's lock.
    QTemporaryDir outside;
    writeFile(outside.filePath("keep.txt"), "KEEP");
    writeFile(outside.filePath(WorkFolder::lockName()), deadLock);
    // A link named like a work folder that leads outside; removal must not follow it.
    ASSERT_TRUE(QFile::link(outside.path(), support + "/export-Link01"));
    writeFile(support + "/export-Dead02/" + WorkFolder::lockName(), deadLock);
    writeFile(support + "/export-Dead02/temp/notes/a.txt", "staged");
    ASSERT_TRUE(QFile::link(outside.path(), support + "/export-Dead02/temp/outside"));
    ASSERT_TRUE(QFile::link(outside.filePath("keep.txt"), support + "/export-Dead02/keep.txt"));
    // Names that miss the pattern: a suffix of other than six characters, a capital at the start,
    // or text before it.
    for (const char *name : {"export-notours", "export-AbC12", "Export-AbCdEf", "my export-AbCdEf"})
        writeFile(support + "/" + name + "/" + WorkFolder::lockName(), deadLock);
    writeFile(support + "/export-File01", "a file");
    // Young1 has no lock and a fresh time, so it may belong to a run about to lock; Old001 has its
    // times set two days back below, so it counts as a run killed before it locked.
    writeFile(support + "/export-Young1/temp/a.txt", "a run that has not locked yet");
    writeFile(support + "/export-Old001/temp/a.txt", "a run killed before it locked");
    const QByteArray old = QFile::encodeName(support + "/export-Old001");
    // Access and modification times both set two days back.
    const timespec twoDaysAgo[2] = {{time(nullptr) - 2 * 24 * 3600, 0},
                                    {time(nullptr) - 2 * 24 * 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, old.constData(), twoDaysAgo, 0), 0);
    QDir().mkpath(support + "/export-Live01");
    QLockFile live(support + "/export-Live01/" + WorkFolder::lockName());
    // A stale lock time of 0 turns off staleness by age, so only whether this process lives
    // decides.
    live.setStaleLockTime(0);
    // Held by this process, so the folder belongs to a live run.
    ASSERT_TRUE(live.tryLock(0));

    // Beside the documents, more warily: kept when nothing tells whose it is, or when
    // it may hold the only copy of a document an export replaced.
    ASSERT_TRUE(QFile::link(outside.path(), out + "/.lorewick-export-Link01"));
    // Dead03 holds a made document and a dead run's lock, and has no parked copy.
    writeFile(out + "/.lorewick-export-Dead03/" + WorkFolder::lockName(), deadLock);
    writeFile(out + "/.lorewick-export-Dead03/a.html", "made");
    // These two hold a file named like a replaced document kept aside, so they must stay.
    for (const auto &[name, parked] : {std::pair{".lorewick-export-Park01", ".previous"},
                                       std::pair{".lorewick-export-Park02", ".previous-2"}}) {
        writeFile(out + "/" + name + "/" + WorkFolder::lockName(), deadLock);
        writeFile(out + "/" + name + "/" + parked, "the document before");
    }
    for (const char *name : {".lorewick-export-AbC12", ".Lorewick-export-AbCdEf",
                             "lorewick-export-AbCdEf", ".lorewick-export-AbCdEf.x"})
        writeFile(out + "/" + name + "/" + WorkFolder::lockName(), deadLock);
    // Unlike Old001 in the support folder, Old002 beside the documents stays despite its age.
    writeFile(out + "/.lorewick-export-Old002/a.html", "killed before it locked");
    const QByteArray oldOut = QFile::encodeName(out + "/.lorewick-export-Old002");
    ASSERT_EQ(::utimensat(AT_FDCWD, oldOut.constData(), twoDaysAgo, 0), 0);
    QDir().mkpath(out + "/.lorewick-export-Live02");
    QLockFile liveOut(out + "/.lorewick-export-Live02/" + WorkFolder::lockName());
    liveOut.setStaleLockTime(0);
    ASSERT_TRUE(liveOut.tryLock(0));

    // The cleanup under test happens as part of this run.
    EXPECT_EQ(BatchExport(childRequest(folder.path())).run().succeeded, 1);

    QStringList outNow;
    for (const QString &name :
         QDir(out).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
        if (name.contains("export-"))
            outNow << name;
    outNow.sort();
    // Of the folders in out, only Dead03 and the killed child's folder are gone.
    QStringList outKept = {
        ".Lorewick-export-AbCdEf", ".lorewick-export-AbC12",  ".lorewick-export-AbCdEf.x",
        ".lorewick-export-Link01", ".lorewick-export-Live02", ".lorewick-export-Old002",
        ".lorewick-export-Park01", ".lorewick-export-Park02", "lorewick-export-AbCdEf"};
    outKept.sort();
    EXPECT_EQ(outNow, outKept);
    EXPECT_EQ(readFile(out + "/.lorewick-export-Park01/.previous"), "the document before");
    EXPECT_TRUE(QFileInfo(out + "/.lorewick-export-Link01").isSymLink());
    EXPECT_TRUE(liveOut.isLocked());

    struct Case
    {
        QString name;
        bool kept;
    };
    // In the support folder the child's folder, Dead02 and Old001 go; all the rest stays.
    const QList<Case> cases = {
        {QFileInfo(childFolder).fileName(), false},
        {"export-Dead02", false},
        {"export-Old001", false},
        {"export-Link01", true},
        {"export-notours", true},
        {"export-AbC12", true},
        {"Export-AbCdEf", true},
        {"my export-AbCdEf", true},
        {"export-File01", true},
        {"export-Young1", true},
        {"export-Live01", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FileManager::fileExists(support + "/" + c.name), c.kept) << c.name.toStdString();
    EXPECT_TRUE(QFileInfo(support + "/export-Link01").isSymLink());
    // Removing Dead02 did not follow its links: the outside files keep their contents.
    EXPECT_EQ(readFile(outside.filePath("keep.txt")), "KEEP");
    EXPECT_EQ(readFile(outside.filePath(WorkFolder::lockName())), deadLock);
    EXPECT_TRUE(live.isLocked());
    // Nothing is left to remove afterwards.
    EXPECT_EQ(BatchExport::removeStaleWorkFolders(), 0);
}

TEST_F(BatchExportTest, NotesAreConvertedSideBySideAndListedInTheirOrder)
{
    if (!haveProgram("pandoc"))
        GTEST_SKIP() << "pandoc is not installed";
    // A stand-in for pandoc that waits a moment for a second run to join it, and
    // notes how many ran at once.
    QTemporaryDir bin;
    ASSERT_TRUE(QDir().mkpath(bin.filePath("runs")));
    const QString fake = bin.filePath("pandoc");
    const QByteArray runs = bin.filePath("runs").toUtf8();
    // The script marks its run with a file named by its process id, waits up to 20 rounds of 0.05
    // seconds for a second marker, records how many markers it saw, runs the real pandoc, removes
    // its marker, and passes pandoc's exit status on.
    writeFile(fake, "#!/bin/sh\n"
                    "touch '" +
                        runs +
                        "/run.'$$\n"
                        "i=0\n"
                        "while [ $(ls '" +
                        runs +
                        "' | wc -l) -lt 2 ] && [ $i -lt 20 ]; do "
                        "sleep 0.05; i=$((i+1)); done\n"
                        "ls '" +
                        runs + "' | wc -l >> '" + bin.filePath("seen").toUtf8() + "'\n" +
                        QStandardPaths::findExecutable("pandoc").toUtf8() +
                        " \"$@\"\n"
                        "status=$?\n"
                        "rm -f '" +
                        runs +
                        "/run.'$$\n"
                        "exit $status\n");
    QFile::setPermissions(fake, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ":" + path);

    note("a.txt", "<p>first</p>");
    note("b.txt", "<p>second</p>");
    note("c.txt", "<p>third</p>");
    note("d.txt", "<p>fourth</p>");
    const BatchExport::Result result =
        BatchExport(request("txt", {"d.txt", "gone.txt", "b.txt", "a.txt", "c.txt"})).run();
    qputenv("PATH", path);

    int most = 0;
    for (const QByteArray &line : readFile(bin.filePath("seen")).split('\n'))
        most = std::max(most, line.trimmed().toInt());
    // A count of 2 or more means that two conversions overlapped.
    EXPECT_GE(most, 2);
    EXPECT_EQ(result.succeeded, 4);
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_EQ(result.failures.at(0).note, "gone");
    // Converted side by side, listed in the order they were asked for.
    EXPECT_EQ(result.documents,
              QStringList({out("d.txt"), out("b.txt"), out("a.txt"), out("c.txt")}));
    EXPECT_EQ(readFile(out("a.txt")).trimmed(), "first");
    EXPECT_EQ(readFile(out("d.txt")).trimmed(), "fourth");
    expectNoLeftovers();
}

// A note that is a huge sparse file or a link to a file that never ends (a device, or
// one of /proc's) fails with its reason; the export goes on with the other notes and
// neither follows such a file to its end nor runs out of memory on it.
TEST_F(BatchExportTest, AHugeOrEndlessNoteFailsWithItsReasonAndTheOthersExport)
{
    note("a.txt", "<p>first</p>");
    // 8 GiB, from qint64(8) << 30, that takes no disk space but reports a huge size.
    ASSERT_TRUE(TestSupport::makeSparseFile(notebook.filePath("huge.txt"), qint64(8) << 30));
    // pagemap reports a huge size and fails like the sparse file; /dev/zero is a device and fails
    // as not a regular file.
    ASSERT_TRUE(QFile::link("/proc/self/pagemap", notebook.filePath("pages.txt")));
    ASSERT_TRUE(QFile::link("/dev/zero", notebook.filePath("zero.txt")));
    const QStringList files{"huge.txt", "a.txt", "pages.txt", "zero.txt"};
    for (const bool joined : {false, true}) {
        BatchExport::Result result;
        // The whole run has to fit in 2 GiB, so no note may be read in full.
        EXPECT_TRUE(TestSupport::fitsInMemory(
            qint64(2) << 30, [&] { result = BatchExport(request("html", files, joined)).run(); }))
            << "joined " << joined;
        EXPECT_EQ(result.total, 4);
        EXPECT_EQ(result.succeeded, 1);
        ASSERT_EQ(result.failures.size(), 3) << "joined " << joined;
        // Failures follow request order: huge, pages, zero.
        const char *const reasons[] = {"larger than 64 MiB", "larger than 64 MiB",
                                       "not a regular file"};
        const char *const names[] = {"huge", "pages", "zero"};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(result.failures.at(i).note, names[i]);
            EXPECT_TRUE(result.failures.at(i).reason.contains(reasons[i]))
                << result.failures.at(i).reason.toStdString();
        }
        const QString document = out(joined ? "Joined.html" : "a.html");
        EXPECT_TRUE(readFile(document).contains("first")) << document.toStdString();
        EXPECT_FALSE(FileManager::fileExists(out("huge.html")));
        expectNoLeftovers();
    }
}
