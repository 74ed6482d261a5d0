/*
 * Runs one BatchExport on a worker through BackgroundWork::run and sends its progress and its
 * result back to the runner's thread as signals. A flag shared by every runner lets only one
 * export go at a time: start claims it, and done or the destructor gives it back. Cancelling sets
 * a shared flag that the job polls and that the conversion scope also watches.
 */
#include "documents/batchexportrunner.h"

#include "documents/printplaintext.h"
#include "markup/conversiondriver.h"
#include "platform/backgroundwork.h"

#include <QPointer>

#include <atomic>

namespace {
// The flag is set by start and cleared by done or by the destructor.
std::atomic<bool> exportGoing{false};
} // namespace

BatchExportRunner::BatchExportRunner(QObject *parent) : QObject(parent) {}

BatchExportRunner::~BatchExportRunner()
{
    if (!isRunning())
        return;
    // The destructor stops the job at its next check and blocks until the worker returns.
    cancelled_->store(true);
    work_.waitForFinished();
    exportGoing = false;
}

bool BatchExportRunner::anyRunning()
{
    return exportGoing;
}

bool BatchExportRunner::start(const BatchExport::Request &request)
{
    bool expected = false;
    // The flag is claimed only while it is false, so a second runner gets false back.
    if (isRunning() || !exportGoing.compare_exchange_strong(expected, true))
        return false;
    // The paper of the print settings, as the window's thread knows it now, is what the
    // worker lays PDF pages out with.
    PrintPlainText::pageLayout();
    cancelled_ = BackgroundWork::newCancelFlag();
    const BackgroundWork::CancelFlag cancelled = cancelled_;
    // The progress callbacks hold a guarded pointer, so a report that is delivered after the
    // runner is gone emits nothing.
    QPointer<BatchExportRunner> self(this);
    running_ = true;
    work_ = BackgroundWork::run(
        this,
        [self, cancelled, request] {
            // Cancel also stops an external engine in the middle of a note.
            const ConversionDriver::CancellationScope scope(cancelled);
            BatchExport job(request);
            job.setCancelCheck([cancelled] { return cancelled->load(); });
            job.setProgressHandler([self](const BatchExport::Progress &progress) {
                // The report is queued and emitted on the runner's thread, not on the worker.
                QMetaObject::invokeMethod(
                    self,
                    [self, progress] {
                        if (self)
                            Q_EMIT self->progressed(progress);
                    },
                    Qt::QueuedConnection);
            });
            return job.run();
        },
        [this](const BatchExport::Result &result) { done(result); });
    return true;
}

void BatchExportRunner::cancel()
{
    if (cancelled_)
        cancelled_->store(true);
}

void BatchExportRunner::done(const BatchExport::Result &result)
{
    running_ = false;
    exportGoing = false;
    Q_EMIT finished(result);
}
