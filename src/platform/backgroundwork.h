#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

// The one way work that could hold the window up (conversions, external processes,
// file copies, exports, listings) leaves the window's thread: it runs on the global
// thread pool and its result comes back on the thread of a context object, never
// after that object is gone.
//
// Thread rules for the work itself: it gets copies of everything it reads, and it
// touches no widget, no alert and no printer; whatever it must say goes into its
// result, which the context's thread shows.
namespace BackgroundWork {

// Set by whoever no longer wants the result; long work polls it and stops early.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

inline CancelFlag newCancelFlag()
{
    return std::make_shared<std::atomic<bool>>(false);
}

// For work on the pool given a text the window still edits (shared with it, not
// copied): the copy of its own taken here lets the window's next edit change its
// text in place. Kept shared for the whole work, that edit would first copy the
// whole text, on the window's thread.
inline void takeOwnCopy(QString &text)
{
    if (!text.isDetached())
        text = QString(text.constData(), text.size());
}

// Runs `work()` on the pool and hands its result to `done(result)` on the thread of
// `context` (for work without a result, `done()`). The future lets a caller that
// must outlive the work wait for it.
template <typename Work, typename Done> auto run(QObject *context, Work work, Done done)
{
    using Result = std::invoke_result_t<Work>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    auto *watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, done = std::move(done)]() mutable {
                         watcher->deleteLater();
                         if constexpr (std::is_void_v<Result>) {
                             done();
                         } else if (watcher->future().resultCount() > 0) {
                             done(watcher->future().result());
                         }
                     });
    watcher->setFuture(future);
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        if constexpr (std::is_void_v<Result>) {
            work();
        } else {
            promise->addResult(work());
        }
        promise->finish();
    });
    return future;
}

// Like run(), for work that yields results one by one: `work(promise)` adds them and
// polls promise.isCanceled(); `each(result)` sees every result in order and
// `finished()` comes after the last. Cancel through the returned future.
template <typename Result, typename Work, typename Each, typename Finished>
QFuture<Result> stream(QObject *context, Work work, Each each, Finished finished)
{
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    auto *watcher = new QFutureWatcher<Result>(context);
    QObject::connect(
        watcher, &QFutureWatcherBase::resultReadyAt, context,
        [watcher, each = std::move(each)](int index) { each(watcher->resultAt(index)); });
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, finished = std::move(finished)]() mutable {
                         watcher->deleteLater();
                         finished();
                     });
    watcher->setFuture(future);
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        work(*promise);
        promise->finish();
    });
    return future;
}

// Work of which one piece runs at a time and whose outcome is taken over exactly once,
// on the owner's thread: when the piece comes back, or earlier by whoever cannot go on
// without it (a switch of note that must see the file as the running save leaves it).
// Every start is counted, so that the owner can tell whether a piece started since it
// last looked. Going away waits for a running piece and drops its outcome: nothing the
// owner started is left half done. Lives on the owner's thread.
template <typename Result> class SingleJob
{
public:
    using TakeOver = std::function<void(const Result &, bool waited)>;

    SingleJob() = default;
    SingleJob(const SingleJob &) = delete;
    SingleJob &operator=(const SingleJob &) = delete;
    ~SingleJob()
    {
        if (running_ != 0)
            future_.waitForFinished();
    }

    bool isRunning() const { return running_ != 0; }
    // How many pieces were started so far.
    quint64 started() const { return started_; }

    // Runs `work()` on the pool; `takeOver(result, false)` follows on the thread of
    // `context` unless settle() took the result over first. Only while none runs.
    template <typename Work> void start(QObject *context, Work work, TakeOver takeOver)
    {
        const quint64 serial = ++started_;
        running_ = serial;
        takeOver_ = std::move(takeOver);
        future_ = run(context, std::move(work),
                      [this, alive = std::weak_ptr<char>(alive_), serial](const Result &result) {
                          if (alive.lock())
                              finish(serial, result, false);
                      });
    }

    // Waits for the running piece, if any, and takes its outcome over now
    // (`takeOver(result, true)`).
    void settle()
    {
        if (running_ == 0)
            return;
        future_.waitForFinished();
        if (future_.resultCount() > 0)
            finish(running_, future_.result(), true);
    }

    // settle() for a piece long enough to be seen (a big file written): on the
    // thread of the application's event loop the wait runs that loop, so the window
    // keeps drawing and timers and the returns of other work go on, while the user's
    // input waits until the outcome is taken over. A wait begun inside such a wait
    // (a timer that needs the same outcome) waits as settle() does.
    void settleWhileDrawing()
    {
        if (running_ == 0)
            return;
        const QCoreApplication *application = QCoreApplication::instance();
        if (waitingWhileDrawing_ || application == nullptr ||
            QThread::currentThread() != application->thread()) {
            settle();
            return;
        }
        const quint64 serial = running_;
        waitingWhileDrawing_ = true;
        waitedFor_ = serial;
        // The events are run here rather than by an event loop of its own: one begun
        // once the application was told to quit (saving on the way out) would end at
        // once. The return of the piece, posted to this thread, wakes the wait.
        while (running_ == serial && !future_.isFinished())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                            QEventLoop::WaitForMoreEvents);
        waitingWhileDrawing_ = false;
        waitedFor_ = 0;
        if (running_ == serial)
            settle(); // finished, its return not taken over yet
    }

private:
    void finish(quint64 serial, const Result &result, bool waited)
    {
        if (serial != running_)
            return; // taken over already, by whoever waited for it
        running_ = 0;
        future_ = {};
        const TakeOver takeOver = std::exchange(takeOver_, {});
        takeOver(result, waited || serial == waitedFor_);
    }

    // Gone with the job: a return that arrives later finds nobody to take it over.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
    quint64 started_ = 0;
    quint64 running_ = 0; // 0: none runs
    QFuture<Result> future_;
    TakeOver takeOver_;
    // The wait of settleWhileDrawing(), while it runs, and the piece it waits for.
    bool waitingWhileDrawing_ = false;
    quint64 waitedFor_ = 0;
};

} // namespace BackgroundWork

// Requests of one kind of which only the newest counts: the preview of the text as it
// is now, the copy of the selection as it is now. At most one piece of work runs; a
// request made meanwhile tells the running work to stop (its cancel flag), waits for it,
// and replaces any request that was waiting; the overtaken result is dropped. So a
// burst of requests costs one piece of work at a time and ends with the newest.
// Lives on the context's thread and is used only there.
class LatestRequest
{
public:
    explicit LatestRequest(QObject *context) : context_(context) {}
    LatestRequest(const LatestRequest &) = delete;
    LatestRequest &operator=(const LatestRequest &) = delete;
    // Work still running finds its cancel flag set, and its result goes nowhere.
    ~LatestRequest()
    {
        *alive_ = false;
        cancel();
    }

    // `work(cancelFlag)` runs on the pool; `done(result)` (or `done()`) runs on the
    // context's thread unless a newer request came meanwhile or cancel() was called.
    template <typename Work, typename Done> void run(Work work, Done done)
    {
        const quint64 serial = ++serial_;
        auto start = [this, serial, work = std::move(work),
                      done = std::move(done)](const BackgroundWork::CancelFlag &flag) mutable {
            std::shared_ptr<bool> alive = alive_;
            BackgroundWork::run(
                context_, [flag, work = std::move(work)]() mutable { return work(flag); },
                [this, alive, serial, done = std::move(done)](auto &&...result) mutable {
                    if (!*alive)
                        return;
                    startWaiting();
                    if (serial == serial_)
                        done(std::forward<decltype(result)>(result)...);
                });
        };
        if (running_) {
            running_->store(true);
            waiting_ = std::move(start);
            return;
        }
        running_ = BackgroundWork::newCancelFlag();
        start(running_);
    }

    // Drops the running request's result and any waiting request.
    void cancel()
    {
        ++serial_;
        waiting_ = nullptr;
        if (running_)
            running_->store(true);
    }

    // Whether work runs or waits: the result of the newest request is still to come.
    bool isBusy() const { return running_ != nullptr; }

private:
    // The running work has ended: the request that waited for it starts now.
    void startWaiting()
    {
        running_.reset();
        if (waiting_) {
            running_ = BackgroundWork::newCancelFlag();
            std::exchange(waiting_, nullptr)(running_);
        }
    }

    QObject *context_;
    quint64 serial_ = 0;
    BackgroundWork::CancelFlag running_;
    std::function<void(const BackgroundWork::CancelFlag &)> waiting_;
    // Cleared when this object goes: a watcher that outlives it hands nothing over.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
