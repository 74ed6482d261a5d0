/*
 * Tests of BatchExportRunner, which runs a batch export of many notes away from the GUI thread.
 * The fixture writes twenty small HTML notes into a temporary notebook, and request() builds a
 * Request that sends them all to a second temporary folder. Each test starts a runner, then uses a
 * QSignalSpy on finished to spin the event loop until the Result arrives. The tests check that
 * progress signals reach the runner's own thread, that only one run may go on at a time across all
 * runners, and that cancelling or destroying a runner mid-run writes nothing. They also check that
 * a converter that never answers leaves the event loop turning.
 */
#include "documents/batchexportrunner.h"

#include "markup/conversiondriver.h"
#include "platform/filemanager.h"
#include "platform/userdefaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPdfDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "support/slowconverter.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

class BatchExportRunnerTest : public ::testing::Test
{
protected:
    QTemporaryDir notebook;
    QTemporaryDir destination;

    void SetUp() override
    {
        // Every test runs with the ConversionDriver::useBuiltinKey setting switched on, set before
        // any runner starts.
        UserDefaults::standard().setBool(true, QLatin1String(ConversionDriver::useBuiltinKey));
        // The notes are named "note 1.txt" to "note 20.txt". The count of twenty matches the files
        // listed in request() and the succeeded and output counts the tests expect.
        for (int i = 1; i <= 20; ++i)
            TestSupport::writeFile(notebook.filePath(QStringLiteral("note %1.txt").arg(i)),
                                   QStringLiteral("<p>Note number %1</p>").arg(i).toUtf8());
    }

    BatchExport::Request request(const QString &format, bool joined = false)
    {
        // The request covers all twenty notes. With joined set, the run writes one document named
        // after baseName (the joined PDF test loads "All.pdf"); without it, it writes one document
        // per note.
        BatchExport::Request r;
        r.format = format;
        r.markupLanguage = "html";
        r.joined = joined;
        r.notebook = {"Book", notebook.path(), QByteArray(), QString()};
        r.noteExtension = "txt";
        for (int i = 1; i <= 20; ++i)
            r.files.append(QStringLiteral("note %1.txt").arg(i));
        r.destinationFolder = destination.path();
        r.baseName = "All";
        return r;
    }

    // Spins the event loop until the run has finished.
    static std::optional<BatchExport::Result> waitForResult(QSignalSpy &finished)
    {
        // The emptiness check comes first because the run may have finished before the wait
        // begins. A wait that times out after 120 s gives nullopt, which every caller asserts
        // against.
        if (finished.isEmpty() && !finished.wait(120000))
            return std::nullopt;
        // The spy keeps one argument list per emission; this is the first argument of the first
        // emission, the Result.
        return finished.first().first().value<BatchExport::Result>();
    }
};

} // namespace

TEST_F(BatchExportRunnerTest, RunsOffTheGuiThreadReportingEachNote)
{
    BatchExportRunner runner;
    QSignalSpy finished(&runner, &BatchExportRunner::finished);
    QStringList notes;
    QList<QThread *> threads;
    // Records the thread that delivers each progress signal, plus the note name of each Converting
    // stage, for the checks after the run.
    QObject::connect(&runner, &BatchExportRunner::progressed, [&](const BatchExport::Progress &p) {
        threads.append(QThread::currentThread());
        if (p.stage == BatchExport::Stage::Converting)
            notes.append(p.note);
    });
    ASSERT_TRUE(runner.start(request("html")));
    EXPECT_TRUE(runner.isRunning());
    // A second export waits for the first: this runner or any other refuses it.
    EXPECT_FALSE(runner.start(request("html")));
    // A fresh runner is refused too, so the one-run rule is shared by all runners, which is what
    // the static anyRunning() reports.
    BatchExportRunner other;
    EXPECT_FALSE(other.start(request("html")));
    EXPECT_TRUE(BatchExportRunner::anyRunning());

    const std::optional<BatchExport::Result> result = waitForResult(finished);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->succeeded, 20);
    EXPECT_EQ(notes.size(), 20);
    // Progress names the note without its extension, and the first note converted is the first
    // file listed.
    EXPECT_EQ(notes.first(), "note 1");
    // The signals arrive on the runner's thread.
    for (QThread *thread : threads)
        EXPECT_EQ(thread, QThread::currentThread());
    EXPECT_FALSE(runner.isRunning());
    EXPECT_FALSE(BatchExportRunner::anyRunning());
    EXPECT_EQ(FileManager::contentsOfDirectory(destination.path()).size(), 20);
}

TEST_F(BatchExportRunnerTest, PdfsAreMadeOffTheGuiThreadAndCancelStopsBetweenNotes)
{
    BatchExportRunner runner;
    QSignalSpy finished(&runner, &BatchExportRunner::finished);
    int converted = 0;
    QObject::connect(&runner, &BatchExportRunner::progressed, [&](const BatchExport::Progress &p) {
        // Cancel is called from inside the progress handler after the third Converting signal. The
        // run stops between notes, so fewer than twenty convert and the destination stays empty.
        if (p.stage == BatchExport::Stage::Converting && ++converted == 3)
            runner.cancel();
    });
    ASSERT_TRUE(runner.start(request("pdf")));
    const std::optional<BatchExport::Result> result = waitForResult(finished);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->cancelled);
    EXPECT_LT(converted, 20);
    EXPECT_TRUE(FileManager::contentsOfDirectory(destination.path()).isEmpty());

    // Run to the end, the PDFs are whole.
    QSignalSpy again(&runner, &BatchExportRunner::finished);
    BatchExport::Request joined = request("pdf", true);
    ASSERT_TRUE(runner.start(joined));
    const std::optional<BatchExport::Result> whole = waitForResult(again);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->succeeded, 20);
    QPdfDocument pdf;
    // A joined run names its single output after baseName plus the format's extension.
    ASSERT_EQ(pdf.load(destination.filePath("All.pdf")), QPdfDocument::Error::None);
    EXPECT_TRUE(pdf.getAllText(0).text().contains("Note number 1"));
}

TEST_F(BatchExportRunnerTest, ARunnerGoingAwayMidRunStopsItWithoutWriting)
{
    {
        BatchExportRunner runner;
        bool started = false;
        QObject::connect(&runner, &BatchExportRunner::progressed,
                         [&](const BatchExport::Progress &) { started = true; });
        ASSERT_TRUE(runner.start(request("pdf")));
        QElapsedTimer clock;
        clock.start();
        // Turns the event loop in slices of up to 50 ms, for at most 60 s, until the first
        // progress signal shows the run is under way.
        while (!started && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_TRUE(started);
        // Destroyed mid-run: it stops the run and waits for it.
    }
    // Leaving the scope destroyed the runner. Afterwards no run is going on and nothing was
    // written.
    EXPECT_FALSE(BatchExportRunner::anyRunning());
    EXPECT_TRUE(FileManager::contentsOfDirectory(destination.path()).isEmpty());
    QCoreApplication::processEvents();
}

// An external engine that never answers holds neither the window nor Cancel: the event
// loop keeps turning while a joined PDF waits for it, and Cancel ends the run at once.
TEST_F(BatchExportRunnerTest, AHungEngineLeavesTheEventLoopTurningAndCancelIsTaken)
{
    // SlowConverter stands for the engine that never answers; the test reads its inputs() to know
    // when the run has reached it.
    SlowConverter engine;
    BatchExportRunner runner;
    QSignalSpy finished(&runner, &BatchExportRunner::finished);
    BatchExport::Request joined = request("pdf", true);
    joined.markupLanguage = "markdown";
    ASSERT_TRUE(runner.start(joined));
    // Waits until the engine has been given input, that is, until the joined PDF is waiting on it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.inputs().isEmpty(); }, 60000));
    // Twenty ticks of a 10 ms timer show that the event loop kept turning for about 200 ms while
    // the engine held the run. The spy staying empty shows the run was still waiting.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 20; }, 10000));
    EXPECT_TRUE(finished.isEmpty());
    runner.cancel();
    ASSERT_TRUE(finished.wait(10000));
    const BatchExport::Result result = finished.first().first().value<BatchExport::Result>();
    EXPECT_TRUE(result.cancelled);
    EXPECT_TRUE(FileManager::contentsOfDirectory(destination.path()).isEmpty());
}
