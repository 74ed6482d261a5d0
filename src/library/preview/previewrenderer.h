#pragma once

#include "platform/backgroundwork.h"

#include <QObject>
#include <QString>

// Makes the preview's page away from the window's thread, so that a slow converter
// or a hung external engine never stops the window. One page is made at a time;
// a request made meanwhile waits, a newer one replaces it, and a page that was
// overtaken by a newer request is dropped when it comes: the newest text wins.
class PreviewRenderer : public QObject
{
    Q_OBJECT

public:
    // Everything the page is made from, read on the window's thread.
    struct Request
    {
        QString text;
        QString language;
        bool doCriticMarkup = false;
        // The style sheet "<supportFolder>/CSSStyles/<styleName>".
        QString supportFolder;
        QString styleName;
        // Where the note's attachments are, whether it is a package, and the folder
        // relative references of the page resolve against.
        QString attachmentFolder;
        QString baseFolder;
        // The notebook the attachment folder must lie in.
        QString notebookFolder;
        bool packageMode = false;
        // Who asked, handed back with the page: the note it was made for.
        QString noteIdentity;
        quint64 serial = 0;
    };

    explicit PreviewRenderer(QObject *parent = nullptr);
    ~PreviewRenderer() override;

    // Asks for a page; answers the request's serial number.
    quint64 render(Request request);
    // A page is being made or waits to be made.
    bool isBusy() const { return busy_; }

    // The work done for a request: the conversion and the style sheet made into
    // the page, the pictures of the attachment folder that the page shows put in as
    // data (the others are not read).
    static QString makePage(const Request &request);

Q_SIGNALS:
    // The page for the newest request.
    void pageReady(const PreviewRenderer::Request &request, const QString &page);
    void busyChanged(bool busy);

private:
    LatestRequest pages_{this};
    bool busy_ = false;
    quint64 serial_ = 0;
};
