#include "library/preview/previewrenderer.h"

#include "documents/exportreferences.h"
#include "library/notefile/attachmentfolder.h"
#include "library/preview/previewpage.h"
#include "markup/conversiondriver.h"
#include "markup/zephyl/zephylconverter.h"

PreviewRenderer::PreviewRenderer(QObject *parent) : QObject(parent) {}

// A page still being made when the renderer goes is no longer wanted: an external
// engine making it stops, and the page goes nowhere.
PreviewRenderer::~PreviewRenderer() = default;

QString PreviewRenderer::makePage(const Request &request)
{
    const ZephylConverter::TableFolderScope tables(request.notebookFolder);
    QString page = PreviewPage::pageWithStyle(
        PreviewPage::styleSheetText(request.supportFolder, request.styleName),
        ConversionDriver::transformString(request.text, request.language, request.doCriticMarkup));
    // Only the pictures the page shows are read: a folder of large pictures the note
    // does not show would cost a read and an encoding of each at every key.
    page = PreviewPage::replaceImageReferences(
        page,
        AttachmentFolder::base64ImagesDictionary(
            request.attachmentFolder, request.notebookFolder,
            PreviewPage::imageReferenceFinder(page, request.packageMode)),
        request.packageMode);
    // Only attachments are read: any other picture the note names shows as in the
    // exported documents, by its description, instead of as an empty frame.
    return ExportReferences::withOutsidePicturesReplaced(page, request.baseFolder,
                                                         request.attachmentFolder);
}

quint64 PreviewRenderer::render(Request request)
{
    request.serial = ++serial_;
    if (!busy_) {
        busy_ = true;
        Q_EMIT busyChanged(true);
    }
    // A page being made for older text stops (an external engine making it is ended)
    // and is dropped; the newest text is converted when it has stopped.
    // What the page is for, without the text: kept until the page is made, a share
    // of the editor's text would make its next key copy the whole of it.
    Request made = request;
    made.text = QString();
    pages_.run(
        [request = std::move(request)](const BackgroundWork::CancelFlag &cancel) mutable {
            BackgroundWork::takeOwnCopy(request.text);
            const ConversionDriver::CancellationScope scope(cancel);
            return makePage(request);
        },
        [this, made](const QString &page) {
            busy_ = false;
            Q_EMIT pageReady(made, page);
            Q_EMIT busyChanged(false);
        });
    return serial_;
}
