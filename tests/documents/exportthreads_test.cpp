#include "documents/batchexportrunner.h"
#include "documents/documentexporter.h"
#include "documents/printplaintext.h"
#include "documents/textbundle.h"

#include "markup/conversiondriver.h"
#include "platform/backgroundwork.h"
#include "platform/filemanager.h"
#include "platform/guithread.h"
#include "platform/userdefaults.h"
#include "shared/appsupportfilepaths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QPdfDocument>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "support/testsupport.h"

#include <gtest/gtest.h>

using TestSupport::readFile;
using TestSupport::writeFile;

// Quick exports of every format, a batch export and the window saving a package note,
// all at once: each export works in folders of its own and lays PDFs out on a copy of
// the print settings' paper, so every document is whole and nothing is left behind.
// An alert or the shared printer reached from a worker would end this test run (the
// test program makes such a call fatal).
TEST(ExportThreads, QuickExportsABatchAndAPackageSaveAtOnceShareNothing)
{
    ASSERT_TRUE(GuiThread::fatal());
    ASSERT_FALSE(QStandardPaths::findExecutable(DocumentExporter::pandocProgram()).isEmpty())
        << "pandoc is not installed (scripts/packages.txt has it)";
    UserDefaults::standard().setBool(true, QLatin1String(ConversionDriver::useBuiltinKey));
    QTemporaryDir scratch;
    const QDir dir(scratch.path());
    const QString note = dir.filePath("notebook/Plain.txt");
    writeFile(note, "# Plain\n\nThe plain note & its picture.\n\n![pic](pic.png)\n");
    writeFile(dir.filePath("notebook/Plain/pic.png"), QByteArray(64, 'p'));
    const QString package = dir.filePath("notebook/Pkg.textbundle");
    ASSERT_TRUE(Textbundle::writeTextbundleForString("# Package\n\nThe package note.", package, {},
                                                     "markdown"));
    for (int i = 0; i < 12; ++i)
        writeFile(dir.filePath(QStringLiteral("notebook/Batch %1.txt").arg(i)),
                  QStringLiteral("Batch note %1 in Markdown.\n").arg(i).toUtf8());

    // The shared page set-up is read here, as the window does before an export.
    PrintPlainText::pageLayout();

    BatchExportRunner batch;
    QSignalSpy batchDone(&batch, &BatchExportRunner::finished);
    BatchExport::Request request;
    request.format = QStringLiteral("textbundle");
    request.markupLanguage = QStringLiteral("markdown");
    request.notebook = {QStringLiteral("Book"), dir.filePath("notebook"), QByteArray(), QString()};
    request.noteExtension = QStringLiteral("txt");
    for (int i = 0; i < 12; ++i)
        request.files.append(QStringLiteral("Batch %1.txt").arg(i));
    request.destinationFolder = dir.filePath("batch");
    request.baseName = QStringLiteral("All");
    QDir().mkpath(request.destinationFolder);
    ASSERT_TRUE(batch.start(request));

    const QStringList formats = {"txt",  "rtf", "rtfd",       "doc",     "odt",
                                 "html", "pdf", "textbundle", "textpack"};
    QObject context;
    int pending = 0;
    QStringList failed;
    for (const QString &source : {note, package}) {
        for (const QString &format : formats) {
            const QString destination = dir.filePath(
                QStringLiteral("quick/%1.%2").arg(QFileInfo(source).baseName(), format));
            QDir().mkpath(QFileInfo(destination).absolutePath());
            ++pending;
            BackgroundWork::run(
                &context,
                [source, format, destination] {
                    return DocumentExporter::quickExportForFile(source, format, destination,
                                                                QStringLiteral("markdown"));
                },
                [&, destination](bool ok) {
                    --pending;
                    if (!ok || !QFileInfo::exists(destination))
                        failed.append(destination);
                });
        }
    }
    // Meanwhile the window saves a new package note again and again, as a first save does.
    // Bounded by time, not by a count of saves: on loaded cores the exports take
    // longer and the saves go on meanwhile.
    int saves = 0;
    const QDeadlineTimer giveUp(10 * TestSupport::patienceMs);
    while (pending > 0 || batch.isRunning()) {
        const QString saved =
            dir.filePath(QStringLiteral("notebook/Saved %1.textbundle").arg(saves));
        EXPECT_TRUE(Textbundle::writeTextbundleForString(QStringLiteral("Saved %1").arg(saves),
                                                         saved, {}, "markdown"));
        ++saves;
        QTest::qWait(1); // lets the exports' results in
        ASSERT_FALSE(giveUp.hasExpired()) << saves << " saves, " << pending << " exports left";
    }
    EXPECT_TRUE(failed.isEmpty()) << failed.join(", ").toStdString();
    ASSERT_FALSE(batchDone.isEmpty());
    EXPECT_EQ(batchDone.first().first().value<BatchExport::Result>().succeeded, 12);

    // Every document holds its own note.
    EXPECT_TRUE(
        QString::fromUtf8(readFile(dir.filePath("quick/Plain.html"))).contains("its picture"));
    EXPECT_EQ(readFile(dir.filePath("quick/Pkg.textbundle/text.md")),
              "# Package\n\nThe package note.");
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(dir.filePath("quick/Plain.pdf")), QPdfDocument::Error::None);
    EXPECT_TRUE(pdf.getAllText(0).text().contains("The plain note"));
    for (int i = 0; i < saves; ++i)
        EXPECT_EQ(
            readFile(dir.filePath(QStringLiteral("notebook/Saved %1.textbundle/text.md").arg(i))),
            QStringLiteral("Saved %1").arg(i).toUtf8());
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(
            QString::fromUtf8(
                readFile(dir.filePath(QStringLiteral("batch/Batch %1.textbundle/text.md").arg(i))))
                .contains(QStringLiteral("Batch note %1").arg(i)));
    // No work folder of any of them is left in the support folder.
    EXPECT_EQ(QDir(AppSupportFilePaths::appSupportFilePath())
                  .entryList({"textbundle*", "tempfile*", "export-*"},
                             QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList());
}
