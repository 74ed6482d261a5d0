#include "library/previewview.h"

#include "editor/responderchain.h"
#include "library/previewpolicy.h"
#include "library/previewschemehandler.h"
#include "platform/pasteboard.h"
#include "platform/stringstable.h"
#include "platform/urlschemes.h"
#include "shared/weblinks.h"

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

namespace {

QString localized(const char *key)
{
    return StringsTable::text(QStringLiteral("Preview"), QLatin1String(key));
}

class LocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    LocalOnlyInterceptor(const QString &ownScheme, QObject *parent)
        : QWebEngineUrlRequestInterceptor(parent), ownScheme_(ownScheme)
    {
    }
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (!PreviewPolicy::isAllowedRequest(info.requestUrl(), ownScheme_))
            info.block(true);
    }

private:
    const QString ownScheme_;
};

// A web or mail link leaves the view only when the user clicked it in the view; a
// script's click(), a form, a redirect or a new window opens nothing.
void passOnClickedLink(PreviewView *view, const QUrl &url, QWebEnginePage::NavigationType type)
{
    if (!view || type != QWebEnginePage::NavigationTypeLinkClicked ||
        PreviewPolicy::actionForLink(url, QUrl()) != PreviewPolicy::LinkAction::OpenExternally)
        return;
    if (view->takeUserGesture())
        view->openLinkForUser(url);
}

// The page a link with a target (a new window) would open in: it passes a clicked
// web or mail link on and goes away.
class LinkCatcherPage : public QWebEnginePage
{
public:
    LinkCatcherPage(PreviewView *view, QWebEngineProfile *profile, QObject *parent)
        : QWebEnginePage(profile, parent), view_(view)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        // The first address of a new window is whatever opened it; the user's own
        // click is what lets it out.
        passOnClickedLink(view_, url, NavigationTypeLinkClicked);
        deleteLater();
        return false;
    }

private:
    QPointer<PreviewView> view_;
};

class PreviewWebPage : public QWebEnginePage
{
public:
    PreviewWebPage(PreviewView *view, QWebEngineProfile *profile)
        : QWebEnginePage(profile, view), view_(view)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (view_->acceptsNavigation(url, type, isMainFrame, this->url()))
            return true;
        passOnClickedLink(view_, url, type);
        return false;
    }

    QWebEnginePage *createWindow(WebWindowType) override
    {
        return new LinkCatcherPage(view_, profile(), this);
    }

private:
    PreviewView *view_;
};

bool isUserActivation(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<const QMouseEvent *>(event);
        return mouse->button() == Qt::LeftButton || mouse->button() == Qt::MiddleButton;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<const QKeyEvent *>(event)->key();
        return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    }
    default:
        return false;
    }
}

} // namespace

PreviewView::PreviewView(QWidget *parent)
    : PreviewView(QLatin1String(UrlSchemes::previewScheme), QLatin1String(UrlSchemes::previewHost),
                  parent)
{
}

PreviewView::PreviewView(const QString &scheme, const QString &host, QWidget *parent)
    : QWebEngineView(parent), isPreview_(scheme == QLatin1String(UrlSchemes::previewScheme))
{
    // No storage name: nothing of a page is kept on disk.
    profile_ = new QWebEngineProfile(this);
    profile_->setUrlRequestInterceptor(new LocalOnlyInterceptor(scheme, profile_));
    handler_ = new PreviewSchemeHandler(scheme, host, profile_);
    profile_->installUrlSchemeHandler(scheme.toLatin1(), handler_);
    page_ = new PreviewWebPage(this, profile_);
    QWebEngineSettings *settings = page_->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    settings->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // A file dropped on the view must not replace the page with that file.
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    // A mail link reaches acceptNavigationRequest (and so our own rule) only when
    // the engine itself saw the user act; it never opens one by itself.
    settings->setUnknownUrlSchemePolicy(
        QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
    // No camera, microphone, location or notifications for a note.
    connect(page_, &QWebEnginePage::featurePermissionRequested, page_,
            [this](const QUrl &origin, QWebEnginePage::Feature feature) {
                page_->setFeaturePermission(origin, feature,
                                            QWebEnginePage::PermissionDeniedByUser);
            });
    connect(page_, &QWebEnginePage::fullScreenRequested, page_,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
    // The preview shows the current note and nothing before it: there is no way back.
    connect(page_, &QWebEnginePage::urlChanged, page_, [this] { page_->history()->clear(); });
    connect(page_, &QWebEnginePage::loadFinished, page_, [this] { page_->history()->clear(); });
    setPage(page_);
    for (QObject *child : children())
        watchInput(child);
}

PreviewView::~PreviewView()
{
    // The page must go before its profile.
    delete page_;
}

bool PreviewView::acceptsNavigation(const QUrl &url, QWebEnginePage::NavigationType type,
                                    bool isMainFrame, const QUrl &current) const
{
    const bool ownPage =
        url.scheme() == QLatin1String(UrlSchemes::previewScheme) &&
        url.host() == QLatin1String(UrlSchemes::previewHost) &&
        url.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery) == PreviewSchemeHandler::pageUrl();
    if (isMainFrame) {
        // Our own loads, and jumps within the page shown.
        return ownPage && (type != QWebEnginePage::NavigationTypeLinkClicked ||
                           PreviewPolicy::actionForLink(url, current) ==
                               PreviewPolicy::LinkAction::StayInPage);
    }
    // A frame of the page may show an attachment or nothing; its links follow the
    // same rule as the page's.
    if (type == QWebEnginePage::NavigationTypeLinkClicked)
        return false;
    const QString scheme = url.scheme();
    return (scheme == QLatin1String(UrlSchemes::previewScheme) && !ownPage) ||
           scheme == QLatin1String("about");
}

void PreviewView::showPage(const QString &page, const QString &baseFolder,
                           const QString &attachmentFolder)
{
    handler_->setPage(page, baseFolder, attachmentFolder);
    // A fresh address for every page, so that each is a new document (never a jump
    // within the last one) and the page's history has nothing to go back to.
    static quint64 generation = 0;
    QUrl url = PreviewSchemeHandler::pageUrl();
    url.setQuery(QStringLiteral("page=%1").arg(++generation));
    page_->load(url);
}

void PreviewView::showNothing()
{
    showPage(QString(), QString(), QString());
}

bool PreviewView::takeUserGesture()
{
    const bool valid = gestureArmed_ && !userGesture_.hasExpired();
    gestureArmed_ = false;
    return valid;
}

void PreviewView::openLinkForUser(const QUrl &url)
{
    if (PreviewPolicy::actionForLink(url, QUrl()) != PreviewPolicy::LinkAction::OpenExternally)
        return;
    // Not from within the web engine's callback: the confirmation runs its own loop.
    QTimer::singleShot(0, this, [url] {
        WebLinks links;
        links.setOpenableSchemes(
            {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")});
        links.callURLString(url.toString(QUrl::FullyEncoded));
    });
}

QMenu *PreviewView::makeContextMenu(const QUrl &linkUrl)
{
    auto *menu = new QMenu(this);
    QAction *copy = menu->addAction(localized("PREVIEW_MENU_COPY"));
    copy->setEnabled(page_->hasSelection());
    connect(copy, &QAction::triggered, page_,
            [this] { page_->triggerAction(QWebEnginePage::Copy); });
    QAction *selectAll = menu->addAction(localized("PREVIEW_MENU_SELECT_ALL"));
    connect(selectAll, &QAction::triggered, page_,
            [this] { page_->triggerAction(QWebEnginePage::SelectAll); });
    if (linkUrl.isValid() && PreviewPolicy::actionForLink(linkUrl, QUrl()) ==
                                 PreviewPolicy::LinkAction::OpenExternally) {
        menu->addSeparator();
        QAction *open = menu->addAction(localized("PREVIEW_MENU_OPEN_LINK"));
        // Choosing the item is the user's own act.
        connect(open, &QAction::triggered, this, [this, linkUrl] { openLinkForUser(linkUrl); });
        QAction *copyLink = menu->addAction(localized("PREVIEW_MENU_COPY_LINK"));
        connect(copyLink, &QAction::triggered, this,
                [linkUrl] { Pasteboard::general().setText(linkUrl.toString(QUrl::FullyEncoded)); });
    }
    if (isPreview_) {
        menu->addSeparator();
        menu->addAction(
            ResponderChain::makeAction(localized("PREVIEW_MENU_EDIT"), "toggleContentViews", menu));
    }
    return menu;
}

void PreviewView::contextMenuEvent(QContextMenuEvent *event)
{
    const QWebEngineContextMenuRequest *request = lastContextMenuRequest();
    QMenu *menu = makeContextMenu(request ? request->linkUrl() : QUrl());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void PreviewView::watchInput(QObject *child)
{
    if (child && child->isWidgetType())
        child->installEventFilter(this);
}

void PreviewView::childEvent(QChildEvent *event)
{
    // The engine draws into a child widget of its own, made when a page first shows.
    if (event->type() == QEvent::ChildAdded)
        watchInput(event->child());
    QWebEngineView::childEvent(event);
}

bool PreviewView::eventFilter(QObject *watched, QEvent *event)
{
    if (isUserActivation(event)) {
        gestureArmed_ = true;
        userGesture_.setRemainingTime(userGestureMilliseconds);
    }
    return QWebEngineView::eventFilter(watched, event);
}
