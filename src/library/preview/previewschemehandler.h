#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>

// Serves the preview's page from memory and the note's attachments from their
// folder, under "lorewick-preview://note/". Nothing else can be had through it: a
// path that leaves the attachment folder (by "..", an absolute spelling or a link
// pointing elsewhere), a folder that is a link out of the notebook, anything but a
// regular file, and every other host are refused.
//
// The help window serves its book the same way under a scheme of its own, with no
// page in memory and the book's folder as the one folder served.
class PreviewSchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT

public:
    explicit PreviewSchemeHandler(QObject *parent = nullptr);
    // Serves under `scheme` and `host` (schemes of UrlSchemes) instead of the preview's.
    PreviewSchemeHandler(const QString &scheme, const QString &host, QObject *parent = nullptr);

    // Where the page is shown: "lorewick-preview://note/".
    static QUrl pageUrl();
    // The page is what `page` says; relative references are looked up under
    // `baseFolder` and served only when they lie inside `attachmentFolder` (which
    // is `baseFolder` itself or a folder in it). That folder serves only while it
    // lies really inside `rootFolder` (the notebook), reached through no link;
    // an empty root stands for the attachment folder itself. Empty folders serve
    // no file.
    void setPage(const QString &page, const QString &baseFolder, const QString &attachmentFolder,
                 const QString &rootFolder = QString());

    // The file a URL of the scheme stands for: empty for the page itself, for any
    // other host and for everything outside `attachmentFolder` or not a file.
    static QString fileForUrl(const QUrl &url, const QString &baseFolder,
                              const QString &attachmentFolder,
                              const QString &rootFolder = QString());
    // The same under another scheme and host.
    static QString fileForUrl(const QUrl &url, const QString &scheme, const QString &host,
                              const QString &baseFolder, const QString &attachmentFolder,
                              const QString &rootFolder = QString());
    // The file a URL of the scheme stands for, opened for reading beneath the root
    // folder (the attachment folder when the root is empty) through no link at all,
    // so that a folder swapped for a link while it is opened leads nowhere: a file
    // descriptor to close, or -1 when it is refused (see RegularFile::openBeneath).
    static int openFileForUrl(const QUrl &url, const QString &scheme, const QString &host,
                              const QString &baseFolder, const QString &attachmentFolder,
                              const QString &rootFolder);
    // The attachment folder's real path when it lies inside `rootFolder` through no
    // link (or is the root itself); empty otherwise.
    static QString realFolderInside(const QString &attachmentFolder, const QString &rootFolder);

    // Whether the HTML text `html` may run scripts of its own or show other documents
    // (a script element, an event attribute, a javascript: address, a frame, an
    // object, a refresh), as its tags read; errs towards "may".
    static bool mayRunScripts(QByteArrayView html);
    // Whether the page set last may run scripts or show other documents. One that
    // may not is served under a policy that lets the engine run and show none: all
    // its renderer does is read, lay out and draw the note and its attachments.
    bool pageMayRunScripts() const;
    // The policy added before a page that may run no scripts nor show other documents.
    static QByteArray inertPagePolicy();

    // An HTML file of the attachments as it is served: under the same policy as
    // the page, in UTF-8.
    static QByteArray pageWithPolicy(const QByteArray &html);

    // What was served so far, for tests: the files handed out, and the URLs refused.
    QStringList servedFiles() const;

    // What goes before every page: the policy that keeps its content from loading
    // anything but itself and its attachments, submitting forms or changing its base.
    static QByteArray securityPolicy();

    void requestStarted(QWebEngineUrlRequestJob *job) override;

    // ---- For tests only: nothing in the program calls these ----
    QStringList refusedUrls() const;
    // While held, the attachments asked for are served only once released, as from
    // a slow disk (the page itself is served at once).
    void holdFilesForTesting(bool hold);

private:
    void serveFile(QWebEngineUrlRequestJob *job);

    const QString scheme_;
    const QString host_;
    mutable QMutex mutex_;
    QByteArray page_;
    bool pageMayRunScripts_ = true;
    bool holdFiles_ = false;
    QList<QPointer<QWebEngineUrlRequestJob>> heldJobs_;
    QString baseFolder_;
    QString attachmentFolder_;
    QString rootFolder_;
    QStringList served_;
    QStringList refused_;
};
