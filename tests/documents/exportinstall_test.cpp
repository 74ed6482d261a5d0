// An export over an existing document killed right before and right after the new
// document takes the old one's place: after the next start the destination holds the
// old document or the new one, whole, and no hidden work folder is left beside it.

#include "documents/documentexporter.h"
#include "documents/workfolder.h"
#include "markup/conversiondriver.h"
#include "platform/filemanager.h"
#include "platform/userdefaults.h"
#include "shared/appsupportfilepaths.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

namespace {

using TestSupport::readFile;
using TestSupport::writeFile;

constexpr char installFolderVariable[] = "LOREWICK_EXPORT_INSTALL_FOLDER";
constexpr char installFormatVariable[] = "LOREWICK_EXPORT_INSTALL_FORMAT";
constexpr char installKillVariable[] = "LOREWICK_EXPORT_INSTALL_KILL_AT";

struct InstallCase
{
    const char *format;
    const char *destination;
    // Where in the document its text is (a package's text file).
    const char *text;
};

const InstallCase installCases[] = {
    // A file over a file, and a package (a folder) over a package.
    {"html", "Note.html", ""},
    {"textbundle", "Note.textbundle", "/text.html"},
};

} // namespace

// Run by the kill test as a child process, never on its own: exports the note of the
// folder named in the environment over the document there, and is killed at the step
// of putting the new document in place named there (when one is).
TEST(ExportInstallKill, ChildExportsOverTheDocument)
{
    const QString folder = qEnvironmentVariable(installFolderVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "started only by AnExportKilledWhileInstallingLeavesOneWholeDocument";
    const QString format = qEnvironmentVariable(installFormatVariable);
    const QByteArray killAt = qgetenv(installKillVariable);
    // The support folder the parent reads at its next start (the test's own main
    // points this process at a scratch one).
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder + "/data"));
    UserDefaults::standard().setBool(true, QLatin1String(ConversionDriver::useBuiltinKey));
    FileManager::setStepHookForTesting([killAt](const char *step) {
        if (killAt == step)
            ::kill(::getpid(), SIGKILL);
    });
    const QString destination =
        folder + "/out/Note." + (format == "html" ? QString("html") : QString("textbundle"));
    const bool exported =
        DocumentExporter::quickExportForFile(folder + "/Note.html", format, destination, "html");
    writeFile(folder + "/child-done", exported ? "exported" : "failed");
}

TEST(ExportInstallKill, AnExportKilledWhileInstallingLeavesOneWholeDocument)
{
    for (const InstallCase &c : installCases) {
        for (const char *killAt : {"item replacing", "item replaced", ""}) {
            SCOPED_TRACE(std::string(c.format) + ", killed at \"" + killAt + '"');
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
            const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", savedDataHome); });
            qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
            const QString support = AppSupportFilePaths::appSupportFilePath();
            ASSERT_TRUE(support.startsWith(dir.path())) << support.toStdString();
            ASSERT_TRUE(QDir().mkpath(support));
            writeFile(dir.filePath("Note.html"), "<p>the new document</p>");
            const QString out = dir.filePath("out");
            const QString destination = out + "/" + c.destination;
            writeFile(destination + c.text, "the old document");
            writeFile(out + "/mine.txt", "the user's own");
            QDir().mkpath(dir.filePath("tmp"));

            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(installFolderVariable, dir.path());
            environment.insert(installFormatVariable, c.format);
            environment.insert(installKillVariable, killAt);
            environment.insert("TMPDIR", dir.filePath("tmp"));
            child.setProcessEnvironment(environment);
            child.setProgram(QCoreApplication::applicationFilePath());
            child.setArguments({"--gtest_filter=ExportInstallKill.ChildExportsOverTheDocument"});
            child.start();
            ASSERT_TRUE(child.waitForFinished(60000));
            const bool finished = *killAt == '\0';
            ASSERT_EQ(child.exitStatus(), finished ? QProcess::NormalExit : QProcess::CrashExit)
                << child.readAll().toStdString();
            if (finished)
                EXPECT_EQ(readFile(dir.filePath("child-done")), "exported");

            // The next start.
            WorkFolder::removeInterrupted();
            const QByteArray now = readFile(destination + c.text);
            if (killAt == std::string("item replacing"))
                EXPECT_EQ(now, "the old document");
            else
                EXPECT_TRUE(now.contains("the new document"))
                    << "the destination holds \"" << now.toStdString() << "\"";
            EXPECT_EQ(readFile(out + "/mine.txt"), "the user's own");
            QStringList left = QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                   QDir::NoDotAndDotDot);
            left.sort();
            EXPECT_EQ(left, (QStringList{c.destination, "mine.txt"}));
        }
    }
}
