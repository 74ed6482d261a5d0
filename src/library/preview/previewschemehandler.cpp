#include "library/preview/previewschemehandler.h"

#include "platform/regularfile.h"
#include "platform/window/urlschemes.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMutexLocker>
#include <QStringDecoder>
#include <QWebEngineUrlRequestJob>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An attachment bigger than this is not handed to the page (a film in the folder
// would otherwise be read whole into memory).
constexpr qint64 largestServedFile = 256 * 1024 * 1024;
// An HTML attachment is read whole to be put under the page's policy.
constexpr qint64 largestServedPage = 32 * 1024 * 1024;

QString withSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Opens a file to be served, beneath the notebook's folder: a folder on the way
// swapped meanwhile for a link, a name swapped for a link, a pipe or a device serves
// nothing, and the open itself never waits.
QFile *openServedFile(int fd, qint64 largest, QObject *parent)
{
    struct stat info;
    if (fd < 0)
        return nullptr;
    if (::fstat(fd, &info) != 0 || info.st_size > largest) {
        ::close(fd);
        return nullptr;
    }
    auto *file = new QFile(parent);
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        delete file;
        return nullptr;
    }
    return file;
}

bool isPagePath(const QString &path)
{
    return path.isEmpty() || path == QLatin1String("/");
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Whether `text` goes on at `at` with `word` (in lower case), in any case.
bool continuesWith(QByteArrayView text, qsizetype at, QByteArrayView word)
{
    if (text.size() - at < word.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (lower(text[at + i]) != word[i])
            return false;
    }
    return true;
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
    // note cannot undo this. Frames may be pointed at web and mail addresses only so
    // that a frame's link reaches the view's link rule (which lets it out on the user's
    // click or Enter) instead of dying here unseen; the view refuses every such frame
    // load and its request filter stops it.
    return QByteArrayLiteral(
        "<meta http-equiv=\"Content-Security-Policy\" content=\""
        "default-src 'none'; "
        "script-src 'unsafe-inline' 'unsafe-eval'; "
        "style-src 'unsafe-inline' lorewick-preview: data:; "
        "img-src lorewick-preview: data: blob:; "
        "media-src lorewick-preview: data: blob:; "
        "font-src lorewick-preview: data:; "
        "frame-src lorewick-preview: http: https: mailto:; "
        "connect-src 'none'; object-src 'none'; form-action 'none'; base-uri 'none'\">");
}

QByteArray PreviewSchemeHandler::inertPagePolicy()
{
    // A second policy: the engine holds the page to both.
    return QByteArrayLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\""
                             "script-src 'none'; frame-src 'none'; child-src 'none'; "
                             "object-src 'none'\">");
}

bool PreviewSchemeHandler::mayRunScripts(QByteArrayView html)
{
    // The elements that run a script or show another document (whose scripts would
    // run in the page's renderer).
    static const QByteArrayView activeElements[] = {"script", "iframe", "frame",  "frameset",
                                                    "object", "embed",  "applet", "portal"};
    // One pass over the text, in a tag from a "<" and a letter to the next ">": a
    // ">" inside a quoted value ends it early, which only ever makes the engine
    // refuse a script that would have run. Text between tags cannot run anything.
    bool inTag = false;
    for (qsizetype at = 0; at < html.size(); ++at) {
        if (!inTag) {
            // Straight to the next "<": the text of a long note goes by quickly.
            const qsizetype open = html.sliced(at).indexOf('<');
            if (open < 0)
                break;
            at += open;
            if (at + 1 >= html.size() || !isLetter(html[at + 1]))
                continue;
            qsizetype end = at + 1;
            while (end < html.size() &&
                   (isLetter(html[end]) || (html[end] >= '0' && html[end] <= '9')))
                ++end;
            const QByteArrayView name = html.sliced(at + 1, end - at - 1);
            for (QByteArrayView element : activeElements) {
                if (name.size() == element.size() && continuesWith(html, at + 1, element))
                    return true;
            }
            inTag = true;
            at = end - 1;
            continue;
        }
        const char c = html[at];
        if (c == '>') {
            inTag = false;
        } else if (isSpace(c) || c == '/' || c == '"' || c == '\'') {
            // An attribute named on... is a script run on an event.
            qsizetype end = at + 1;
            if (continuesWith(html, end, "on") && end + 2 < html.size() &&
                isLetter(html[end + 2])) {
                end += 2;
                while (end < html.size() && isLetter(html[end]))
                    ++end;
                while (end < html.size() && isSpace(html[end]))
                    ++end;
                if (end < html.size() && html[end] == '=')
                    return true;
            }
        } else if (continuesWith(html, at, "javascript:") || continuesWith(html, at, "refresh")) {
            // A script address, or a page that loads itself (or another) again.
            return true;
        }
    }
    return false;
}

bool PreviewSchemeHandler::pageMayRunScripts() const
{
    QMutexLocker lock(&mutex_);
    return pageMayRunScripts_;
}

void PreviewSchemeHandler::setPage(const QString &page, const QString &baseFolder,
                                   const QString &attachmentFolder, const QString &rootFolder)
{
    const QByteArray html = page.toUtf8();
    const bool scripts = mayRunScripts(html);
    QMutexLocker lock(&mutex_);
    pageMayRunScripts_ = scripts;
    page_ = securityPolicy() + (scripts ? QByteArray() : inertPagePolicy()) + html;
    baseFolder_ = baseFolder;
    attachmentFolder_ = attachmentFolder;
    rootFolder_ = rootFolder;
}

QByteArray PreviewSchemeHandler::pageWithPolicy(const QByteArray &html)
{
    QStringDecoder decoder = QStringDecoder::decoderForHtml(html);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringConverter::Utf8);
    const QString text = decoder.decode(html);
    // After a doctype, so that the page keeps its rendering mode.
    qsizetype at = 0;
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    if (QStringView(text).mid(at, 9).compare(QLatin1String("<!doctype"), Qt::CaseInsensitive) ==
        0) {
        const qsizetype end = text.indexOf(QLatin1Char('>'), at);
        at = end < 0 ? text.size() : end + 1;
    } else {
        at = 0;
    }
    return text.left(at).toUtf8() + QByteArrayLiteral("<meta charset=\"utf-8\">") +
           securityPolicy() + QStringView(text).mid(at).toUtf8();
}

QString PreviewSchemeHandler::fileForUrl(const QUrl &url, const QString &baseFolder,
                                         const QString &attachmentFolder, const QString &rootFolder)
{
    return fileForUrl(url, QLatin1String(UrlSchemes::previewScheme),
                      QLatin1String(UrlSchemes::previewHost), baseFolder, attachmentFolder,
                      rootFolder);
}

QString PreviewSchemeHandler::realFolderInside(const QString &attachmentFolder,
                                               const QString &rootFolder)
{
    if (attachmentFolder.isEmpty())
        return QString();
    const QString folder = QDir::cleanPath(attachmentFolder);
    const QString root = rootFolder.isEmpty() ? folder : QDir::cleanPath(rootFolder);
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    if (realFolder.isEmpty() || realRoot.isEmpty() || !QFileInfo(realFolder).isDir())
        return QString();
    if (folder == root)
        return realFolder;
    // The notebook itself may be reached through a link; within it, every step to
    // the attachment folder must be a real folder.
    if (!folder.startsWith(withSlash(root)))
        return QString();
    const QString relative = folder.mid(withSlash(root).size());
    return realFolder == withSlash(realRoot) + relative ? realFolder : QString();
}

QString PreviewSchemeHandler::fileForUrl(const QUrl &url, const QString &scheme,
                                         const QString &host, const QString &baseFolder,
                                         const QString &attachmentFolder, const QString &rootFolder)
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
    const QString folder = realFolderInside(attachmentFolder, rootFolder);
    if (real.isEmpty() || folder.isEmpty() || !real.startsWith(withSlash(folder)) ||
        !QFileInfo(real).isFile())
        return QString();
    return real;
}

int PreviewSchemeHandler::openFileForUrl(const QUrl &url, const QString &scheme,
                                         const QString &host, const QString &baseFolder,
                                         const QString &attachmentFolder, const QString &rootFolder)
{
    if (url.scheme() != scheme || url.host() != host || baseFolder.isEmpty() ||
        attachmentFolder.isEmpty())
        return -1;
    const QString path = url.path(QUrl::FullyDecoded);
    if (isPagePath(path) || path.contains(QChar(0)))
        return -1;
    // By the names as written: the walk beneath the root then meets every link itself.
    const QString candidate = QDir::cleanPath(baseFolder + QLatin1Char('/') + path);
    const QString folder = QDir::cleanPath(attachmentFolder);
    const QString root = rootFolder.isEmpty() ? folder : QDir::cleanPath(rootFolder);
    if (!candidate.startsWith(withSlash(folder)) || !withSlash(folder).startsWith(withSlash(root)))
        return -1;
    QString error;
    return RegularFile::openBeneath(root, candidate.mid(withSlash(root).size()), &error);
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
    if (holdFiles_) {
        heldJobs_.append(job);
        return;
    }
    serveFile(job);
}

void PreviewSchemeHandler::holdFilesForTesting(bool hold)
{
    QList<QPointer<QWebEngineUrlRequestJob>> held;
    {
        QMutexLocker lock(&mutex_);
        holdFiles_ = hold;
        if (!hold)
            held.swap(heldJobs_);
    }
    for (const QPointer<QWebEngineUrlRequestJob> &job : held) {
        if (job) {
            QMutexLocker lock(&mutex_);
            serveFile(job);
        }
    }
}

void PreviewSchemeHandler::serveFile(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    const QString path =
        fileForUrl(url, scheme_, host_, baseFolder_, attachmentFolder_, rootFolder_);
    static const QMimeDatabase mimeTypes;
    const QMimeType type = mimeTypes.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    // An HTML attachment shown in a frame is held to the same policy as the page.
    const bool asPage = scheme_ == QLatin1String(UrlSchemes::previewScheme) &&
                        type.inherits(QStringLiteral("text/html"));
    QFile *file = path.isEmpty()
                      ? nullptr
                      : openServedFile(openFileForUrl(url, scheme_, host_, baseFolder_,
                                                      attachmentFolder_, rootFolder_),
                                       asPage ? largestServedPage : largestServedFile, job);
    if (!file) {
        refused_.append(url.toString());
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    served_.append(path);
    if (asPage) {
        auto *buffer = new QBuffer(job);
        buffer->setData(pageWithPolicy(file->readAll()));
        buffer->open(QIODevice::ReadOnly);
        delete file;
        job->reply(QByteArrayLiteral("text/html; charset=utf-8"), buffer);
        return;
    }
    job->reply(type.name().toUtf8(), file);
}
