/*
 * Runs each request's content search on a background worker through BackgroundWork::run and hands
 * the hits back through finished. Every start cancels the flag of the run before it and bumps
 * generation_, so a run that completes late finds a different generation and is dropped.
 */
#include "library/notelist/contentsearch.h"

#include "library/notelist/notesearch.h"

ContentSearch::ContentSearch(QObject *parent) : QObject(parent) {}

ContentSearch::~ContentSearch()
{
    cancel();
    for (QFuture<QStringList> &search : searches_)
        search.waitForFinished();
}

void ContentSearch::cancel()
{
    if (cancel_)
        cancel_->store(true);
    cancel_.reset();
    // The old run's completion callback captured the old value, so after this bump it returns
    // without emitting.
    ++generation_;
    running_ = false;
}

void ContentSearch::start(const Request &request)
{
    cancel();
    const BackgroundWork::CancelFlag flag = BackgroundWork::newCancelFlag();
    cancel_ = flag;
    const quint64 generation = generation_;
    running_ = true;
    ++runsStarted_;
    // Finished futures are pruned so that the destructor only waits on searches that may still be
    // running.
    searches_.removeIf([](const QFuture<QStringList> &search) { return search.isFinished(); });
    searches_.append(BackgroundWork::run(
        this,
        [request, flag, program = program_] {
            return NoteSearch::contentHits(request.folder, request.text, request.extension, flag,
                                           program);
        },
        [this, request, generation](const QStringList &hits) {
            if (generation != generation_)
                return;
            running_ = false;
            cancel_.reset();
            Q_EMIT finished(request, hits);
        }));
}
