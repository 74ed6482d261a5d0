#include "library/previewrenderer.h"

#include "documents/exportreferences.h"

#include "library/attachmentfolder.h"
#include "library/previewpage.h"
#include "markup/conversiondriver.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <utility>

// What the worker shares with the renderer: the renderer may be gone by the time a
// page is made, and then the page goes nowhere.
struct PreviewRenderer::Shared
{
    QMutex mutex;
    PreviewRenderer *owner = nullptr;
};

PreviewRenderer::PreviewRenderer(QObject *parent)
    : QObject(parent), shared_(std::make_shared<Shared>())
{
    shared_->owner = this;
}

PreviewRenderer::~PreviewRenderer()
{
    // Nobody wants the page being made any more: an external engine making it stops.
    if (runningCancel_)
        *runningCancel_ = true;
    QMutexLocker lock(&shared_->mutex);
    shared_->owner = nullptr;
}

QString PreviewRenderer::makePage(const Request &request)
{
    const QString page = PreviewPage::render(
        request.text, request.language, request.doCriticMarkup,
        PreviewPage::styleSheetText(request.supportFolder, request.styleName),
        AttachmentFolder::base64ImagesDictionary(request.attachmentFolder), request.packageMode);
    // Only attachments are read: any other picture the note names shows as in the
    // exported documents, by its description, instead of as an empty frame.
    return ExportReferences::withOutsidePicturesReplaced(page, request.baseFolder,
                                                         request.attachmentFolder);
}

quint64 PreviewRenderer::render(Request request)
{
    request.serial = ++serial_;
    if (running_) {
        // Waits for the page being made now, which is no longer wanted (an external
        // engine making it stops); a newer request replaces it.
        *runningCancel_ = true;
        waiting_ = std::move(request);
        hasWaiting_ = true;
        return serial_;
    }
    if (!busy_) {
        busy_ = true;
        Q_EMIT busyChanged(true);
    }
    start(request);
    return serial_;
}

void PreviewRenderer::start(const Request &request)
{
    running_ = true;
    runningCancel_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<Shared> shared = shared_;
    QThreadPool::globalInstance()->start([shared, request, cancel = runningCancel_] {
        const ConversionDriver::CancellationScope scope(cancel);
        const QString page = makePage(request);
        QMutexLocker lock(&shared->mutex);
        if (PreviewRenderer *owner = shared->owner)
            QMetaObject::invokeMethod(
                owner, [owner, request, page] { owner->finished(request, page); },
                Qt::QueuedConnection);
    });
}

void PreviewRenderer::finished(const Request &request, const QString &page)
{
    running_ = false;
    runningCancel_.reset();
    if (hasWaiting_) {
        // Overtaken while it was made: the newer text is converted instead.
        hasWaiting_ = false;
        start(std::exchange(waiting_, Request()));
        return;
    }
    busy_ = false;
    Q_EMIT pageReady(request, page);
    Q_EMIT busyChanged(false);
}
