#include "documents/batchexportrunner.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

namespace {
std::atomic<bool> exportGoing{false};
} // namespace

// What the runner and its thread share; it outlives whichever of them ends last.
struct BatchExportRunner::Shared
{
    std::atomic<bool> cancelled{false};
    QMutex mutex;
    QWaitCondition handedBack;
    // Set when the runner goes away: a step waiting for the GUI thread stops waiting.
    bool abandoned = false;
};

BatchExportRunner::BatchExportRunner(QObject *parent) : QObject(parent) {}

BatchExportRunner::~BatchExportRunner()
{
    if (!thread_)
        return;
    shared_->cancelled = true;
    {
        QMutexLocker lock(&shared_->mutex);
        shared_->abandoned = true;
        shared_->handedBack.wakeAll();
    }
    thread_->wait();
    delete thread_;
    exportGoing = false;
}

bool BatchExportRunner::anyRunning()
{
    return exportGoing;
}

bool BatchExportRunner::start(const BatchExport::Request &request)
{
    bool expected = false;
    if (thread_ || !exportGoing.compare_exchange_strong(expected, true))
        return false;
    shared_ = std::make_shared<Shared>();
    std::shared_ptr<Shared> shared = shared_;

    // Hands `work` to this runner's thread and waits for it; gives up when the
    // runner goes away meanwhile (the queued call is then dropped with it).
    BatchExport::GuiThreadCall onGuiThread = [this, shared](const std::function<bool()> &work) {
        struct Call
        {
            bool finished = false;
            bool ok = false;
        };
        auto call = std::make_shared<Call>();
        {
            QMutexLocker lock(&shared->mutex);
            if (shared->abandoned)
                return false;
        }
        QMetaObject::invokeMethod(
            this,
            [shared, call, work] {
                const bool ok = work();
                QMutexLocker lock(&shared->mutex);
                call->ok = ok;
                call->finished = true;
                shared->handedBack.wakeAll();
            },
            Qt::QueuedConnection);
        QMutexLocker lock(&shared->mutex);
        while (!call->finished && !shared->abandoned)
            shared->handedBack.wait(&shared->mutex);
        return call->finished && call->ok;
    };

    thread_ = QThread::create([this, shared, request, onGuiThread] {
        BatchExport job(request);
        job.setCancelCheck([shared] { return shared->cancelled.load(); });
        job.setGuiThreadCall(onGuiThread);
        job.setProgressHandler([this, shared](const BatchExport::Progress &progress) {
            QMetaObject::invokeMethod(
                this, [this, progress] { Q_EMIT progressed(progress); }, Qt::QueuedConnection);
        });
        const BatchExport::Result result = job.run();
        QMetaObject::invokeMethod(
            this, [this, result] { done(result); }, Qt::QueuedConnection);
    });
    thread_->setObjectName(QStringLiteral("batch export"));
    thread_->start();
    return true;
}

void BatchExportRunner::cancel()
{
    if (shared_)
        shared_->cancelled = true;
}

void BatchExportRunner::done(const BatchExport::Result &result)
{
    if (thread_) {
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
    }
    exportGoing = false;
    Q_EMIT finished(result);
}
