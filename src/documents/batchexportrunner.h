#pragma once

#include "documents/batchexport.h"

#include <QObject>

#include <memory>

class QThread;

// Runs one batch export at a time on a thread of its own, so that the window stays
// responsive: progress and the result come back as signals on the thread the
// runner lives in (the GUI thread), and the steps that must run there are handed
// over to it one at a time. A second export cannot start while one runs, in this
// runner or any other. Cancel stops between notes; the run then writes nothing.
class BatchExportRunner : public QObject
{
    Q_OBJECT

public:
    explicit BatchExportRunner(QObject *parent = nullptr);
    // Cancels a run that is still going and waits for it to stop.
    ~BatchExportRunner() override;

    // Starts the export; false, with nothing started, while an export runs.
    bool start(const BatchExport::Request &request);
    void cancel();
    bool isRunning() const { return thread_ != nullptr; }
    // Whether any runner of the program has an export going.
    static bool anyRunning();

Q_SIGNALS:
    void progressed(const BatchExport::Progress &progress);
    void finished(const BatchExport::Result &result);

private:
    struct Shared;
    void done(const BatchExport::Result &result);

    QThread *thread_ = nullptr;
    std::shared_ptr<Shared> shared_;
};
