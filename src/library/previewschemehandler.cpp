#include "library/previewschemehandler.h"

#include "platform/urlschemes.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMutexLocker>
#include <QWebEngineUrlRequestJob>

namespace {

// An attachment bigger than this is not handed to the page (a film in the folder
// would otherwise be read whole into memory).
constexpr qint64 largestServedFile = 256 * 1024 * 1024;

bool isPagePath(const QString &path)
{
    return path.isEmpty() || path == QLatin1String("/");
}

} // namespace

PreviewSchemeHandler::PreviewSchemeHandler(QObject *parent)
    : PreviewSchemeHandler(QLatin1String(UrlSchemes::previewScheme),
                           QLatin1String(UrlSchemes::previewHost), parent)
{
}

PreviewSchemeHandler::PreviewSchemeHandler(const QString &scheme, const QString &host,
                                           QObject *parent)
    : QWebEngineUrlSchemeHandler(parent), scheme_(scheme), host_(host)
{
}

QUrl PreviewSchemeHandler::pageUrl()
{
    QUrl url;
    url.setScheme(QLatin1String(UrlSchemes::previewScheme));
    url.setHost(QLatin1String(UrlSchemes::previewHost));
    url.setPath(QStringLiteral("/"));
    return url;
}

QByteArray PreviewSchemeHandler::securityPolicy()
{
    // Scripts and styles of the note run inline (the converters' in-page anchors
    // need scripts); everything it loads comes from its attachments or its own data.
    // No connections, no forms, no plugins, no <base> that would send its relative
    // references elsewhere. A policy can only be tightened later in the page, so the
    // note cannot undo this.
    return QByteArrayLiteral(
        "<meta http-equiv=\"Content-Security-Policy\" content=\""
        "default-src 'none'; "
        "script-src 'unsafe-inline' 'unsafe-eval'; "
        "style-src 'unsafe-inline' lorewick-preview: data:; "
        "img-src lorewick-preview: data: blob:; "
        "media-src lorewick-preview: data: blob:; "
        "font-src lorewick-preview: data:; "
        "frame-src lorewick-preview:; "
        "connect-src 'none'; object-src 'none'; form-action 'none'; base-uri 'none'\">");
}

void PreviewSchemeHandler::setPage(const QString &page, const QString &baseFolder,
                                   const QString &attachmentFolder)
{
    QMutexLocker lock(&mutex_);
    page_ = securityPolicy() + page.toUtf8();
    baseFolder_ = baseFolder;
    attachmentFolder_ = attachmentFolder;
}

QString PreviewSchemeHandler::fileForUrl(const QUrl &url, const QString &baseFolder,
                                         const QString &attachmentFolder)
{
    return fileForUrl(url, QLatin1String(UrlSchemes::previewScheme),
                      QLatin1String(UrlSchemes::previewHost), baseFolder, attachmentFolder);
}

QString PreviewSchemeHandler::fileForUrl(const QUrl &url, const QString &scheme,
                                         const QString &host, const QString &baseFolder,
                                         const QString &attachmentFolder)
{
    if (url.scheme() != scheme || url.host() != host || baseFolder.isEmpty() ||
        attachmentFolder.isEmpty())
        return QString();
    const QString path = url.path(QUrl::FullyDecoded);
    if (isPagePath(path) || path.contains(QChar(0)))
        return QString();
    const QString candidate = QDir::cleanPath(baseFolder + QLatin1Char('/') + path);
    // Links are followed before the comparison: one in the folder that points out of
    // it serves nothing.
    const QFileInfo file(candidate);
    const QString real = file.canonicalFilePath();
    const QString folder = QFileInfo(attachmentFolder).canonicalFilePath();
    if (real.isEmpty() || folder.isEmpty() || !real.startsWith(folder + QLatin1Char('/')) ||
        !QFileInfo(real).isFile())
        return QString();
    return real;
}

QStringList PreviewSchemeHandler::servedFiles() const
{
    QMutexLocker lock(&mutex_);
    return served_;
}

QStringList PreviewSchemeHandler::refusedUrls() const
{
    QMutexLocker lock(&mutex_);
    return refused_;
}

void PreviewSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    QMutexLocker lock(&mutex_);
    if (job->requestMethod() != QByteArrayLiteral("GET")) {
        refused_.append(url.toString());
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    if (url.host() == host_ && isPagePath(url.path())) {
        auto *buffer = new QBuffer(job);
        buffer->setData(page_);
        buffer->open(QIODevice::ReadOnly);
        job->reply(QByteArrayLiteral("text/html"), buffer);
        return;
    }
    const QString path = fileForUrl(url, scheme_, host_, baseFolder_, attachmentFolder_);
    if (path.isEmpty()) {
        refused_.append(url.toString());
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto *file = new QFile(path, job);
    if (file->size() > largestServedFile || !file->open(QIODevice::ReadOnly)) {
        refused_.append(url.toString());
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    served_.append(path);
    static const QMimeDatabase mimeTypes;
    job->reply(mimeTypes.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toUtf8(),
               file);
}
