#include "shell/helpview.h"

#include "library/preview/previewschemehandler.h"
#include "platform/window/urlschemes.h"

#include <QWebEnginePage>

HelpView::HelpView(QWidget *parent)
    : PreviewView(QLatin1String(UrlSchemes::helpScheme), QLatin1String(UrlSchemes::helpHost),
                  parent)
{
}

void HelpView::showBook(const QString &helpbookRoot, const QUrl &indexUrl)
{
    // No page of its own: every page is a file of the book.
    schemeHandler()->setPage(QString(), helpbookRoot, helpbookRoot);
    indexUrl_ = indexUrl;
    page()->load(indexUrl);
}

bool HelpView::acceptsNavigation(const QUrl &url, QWebEnginePage::NavigationType type,
                                 bool isMainFrame, const QUrl &) const
{
    const bool ownBook = url.scheme() == QLatin1String(UrlSchemes::helpScheme) &&
                         url.host() == QLatin1String(UrlSchemes::helpHost);
    if (isMainFrame) {
        // Only the frame page we load; a link of the book that would replace it
        // (target "_top") goes nowhere.
        return ownBook && type != QWebEnginePage::NavigationTypeLinkClicked &&
               url.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery) == indexUrl_;
    }
    // The frame moves between the book's pages, by script or by their links.
    return ownBook || url.scheme() == QLatin1String("about");
}
