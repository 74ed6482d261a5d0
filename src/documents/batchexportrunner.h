#pragma once

#include "documents/batchexport.h"

#include "platform/backgroundwork.h"

#include <QFuture>
#include <QObject>

// Runs one batch export at a time on a worker, so that the window stays responsive:
// progress and the result come back as signals on the thread the runner lives in
// (the GUI thread). A second export cannot start while one runs, in this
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
    bool isRunning() const { return running_; }

    // ---- For tests only: nothing in the program calls these ----
    // Whether any runner of the program has an export going.
    static bool anyRunning();

Q_SIGNALS:
    void progressed(const BatchExport::Progress &progress);
    void finished(const BatchExport::Result &result);

private:
    void done(const BatchExport::Result &result);

    bool running_ = false;
    QFuture<BatchExport::Result> work_;
    BackgroundWork::CancelFlag cancelled_;
};
