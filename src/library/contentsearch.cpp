#include "library/contentsearch.h"

#include "library/notesearch.h"

#include <QMetaObject>

ContentSearch::ContentSearch(QObject *parent) : QObject(parent)
{
    // One search at a time does the work; a second thread lets the newest start
    // while the one it replaced is still being killed.
    pool_.setMaxThreadCount(2);
}

ContentSearch::~ContentSearch()
{
    cancel();
    pool_.waitForDone();
}

void ContentSearch::cancel()
{
    if (cancel_)
        cancel_->store(true);
    cancel_.reset();
    ++generation_;
    running_ = false;
}

void ContentSearch::start(const Request &request)
{
    cancel();
    auto flag = std::make_shared<std::atomic<bool>>(false);
    cancel_ = flag;
    const quint64 generation = generation_;
    running_ = true;
    ++runsStarted_;
    const QString program = program_;
    pool_.start([this, request, flag, generation, program] {
        const QStringList hits =
            NoteSearch::contentHits(request.folder, request.text, request.extension, flag, program);
        if (flag->load())
            return;
        // The destructor waits for this thread, so `this` is still alive here; the
        // queued call is dropped if it is destroyed before the call is delivered.
        QMetaObject::invokeMethod(
            this,
            [this, request, hits, generation] {
                if (generation != generation_)
                    return;
                running_ = false;
                cancel_.reset();
                Q_EMIT finished(request, hits);
            },
            Qt::QueuedConnection);
    });
}
