#include "library/preview/previewview.h"

#include "editor/responderchain.h"
#include "library/preview/previewpolicy.h"
#include "library/preview/previewschemehandler.h"
#include "platform/pasteboard.h"
#include "platform/stringstable.h"
#include "platform/urlschemes.h"
#include "shared/weblinks.h"

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

#include <csignal>
#include <sys/types.h>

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
        if (!PreviewPolicy::isAllowedRequest(info.requestUrl(), ownScheme_) ||
            (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeSubFrame &&
             !PreviewPolicy::isAllowedInFrame(info.requestUrl(), ownScheme_)))
            info.block(true);
    }

private:
    const QString ownScheme_;
};

// A web or mail link leaves the view only when the user activated it in the view; a
// script's click(), a form, a redirect or a new window opens nothing.
void passOnClickedLink(PreviewView *view, const QUrl &url, QWebEnginePage::NavigationType type)
{
    if (!view || type != QWebEnginePage::NavigationTypeLinkClicked)
        return;
    view->letOutIfUserActivated(url);
}

// Asked of the page (in the key activation script's world) after a key press: the
// link that had the focus as the key went down.
const QString kFocusedLinkQuery =
    QStringLiteral("typeof focusedLinkAtKeyPress === 'function' ? focusedLinkAtKeyPress() : ''");

// A page of ours asks the user nothing on a script's behalf: no dialog can hold
// the window, however many a script opens. An alert passes, a question (also the
// one before leaving a page) is answered "go on", a prompt is cancelled; the view
// stops a page that keeps asking.
class QuietPage : public QWebEnginePage
{
public:
    QuietPage(PreviewView *view, QWebEngineProfile *profile, QObject *parent)
        : QWebEnginePage(profile, parent), view_(view)
    {
    }

protected:
    void javaScriptAlert(const QUrl &, const QString &) override { asked(); }
    bool javaScriptConfirm(const QUrl &, const QString &) override
    {
        asked();
        return true;
    }
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override
    {
        asked();
        return false;
    }

    QPointer<PreviewView> view_;

private:
    void asked()
    {
        if (view_)
            view_->scriptAskedTheUser();
    }
};

// The page a link with a target (a new window) would open in: it passes a clicked
// web or mail link on and goes away.
class LinkCatcherPage : public QuietPage
{
public:
    LinkCatcherPage(PreviewView *view, QWebEngineProfile *profile, QObject *parent)
        : QuietPage(view, profile, parent)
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
};

class PreviewWebPage : public QuietPage
{
public:
    PreviewWebPage(PreviewView *view, QWebEngineProfile *profile) : QuietPage(view, profile, view)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (view_->acceptsNavigation(url, type, isMainFrame, this->url())) {
            // A jump within the page uses the click up too.
            if (type == NavigationTypeLinkClicked)
                view_->takeUserGestureFor(url);
            return true;
        }
        passOnClickedLink(view_, url, type);
        return false;
    }

    QWebEnginePage *createWindow(WebWindowType) override
    {
        return new LinkCatcherPage(view_, profile(), this);
    }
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

QString stoppedPage()
{
    return QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" "
                          "content=\"text/html; charset=utf-8\" /><style>body{font-family:"
                          "sans-serif;color:#808080;margin:2em;}</style></head><body>"
                          "<p id=\"stopped\">%1</p></body></html>")
        .arg(localized("PREVIEW_PAGE_STOPPED").toHtmlEscaped());
}

} // namespace

QString PreviewView::guardScript()
{
    // Only what was taken before the page's first script is used later: the page
    // may replace any global or prototype method once it runs. The engine runs this
    // in every document it loads, but not in the empty document a new frame or
    // window starts with, which a script can reach at once: those are guarded from
    // here, as soon as they appear.
    return QStringLiteral(R"JS((function () {
'use strict';
var defineProperty = Object.defineProperty;
var ownNames = Object.getOwnPropertyNames;
var ownDescriptor = Object.getOwnPropertyDescriptor;
var apply = Reflect.apply;
var toText = String;
var lowerCase = String.prototype.toLowerCase;
var startsWith = String.prototype.startsWith;
var stopEvent = Event.prototype.stopImmediatePropagation;
var listen = EventTarget.prototype.addEventListener;
var Observer = MutationObserver;
var observe = MutationObserver.prototype.observe;
var frameCount = ownDescriptor(window, 'length').get;
var viewOf = ownDescriptor(Document.prototype, 'defaultView').get;
var global = window;
function fix(target, name, descriptor) {
    descriptor.configurable = false;
    try { defineProperty(target, name, descriptor); } catch (e) {}
}
function refuse(event) { apply(stopEvent, event, []); }
function sweep() { guardFrames(global); }
function guardFrames(win) {
    var count = 0;
    try { count = apply(frameCount, win, []); } catch (e) { return; }
    for (var i = 0; i < count; ++i) {
        var child = null;
        try { child = win[i]; } catch (e) {}
        if (child) {
            guardRealm(child);
            guardFrames(child);
        }
    }
}
// The page's handlers never see the user's copy, and a new frame is guarded
// before the script that made it goes on.
function watch(win) {
    apply(listen, win, ['copy', refuse, true]);
    apply(listen, win, ['cut', refuse, true]);
    apply(listen, win, ['DOMNodeInserted', sweep, true]);
}
function rewatch(doc) {
    var view = null;
    try { view = apply(viewOf, doc, []); } catch (e) {}
    if (view)
        watch(view);
    sweep();
}
function wrapAndWatch(proto, name) {
    var original = ownDescriptor(proto, name);
    if (!original || typeof original.value !== 'function')
        return;
    // Opening or writing a document drops its listeners: they come back at once.
    fix(proto, name, {
        value: function () {
            try { return apply(original.value, this, arguments); } finally { rewatch(this); }
        },
        writable: false, enumerable: true
    });
}
function guardRealm(win) {
    var proto;
    try { proto = win.Document.prototype; } catch (e) { return; }
    var exec = proto && ownDescriptor(proto, 'execCommand');
    // Guarded already (by us or by the engine's run of this script).
    if (!exec || !exec.configurable || typeof exec.value !== 'function')
        return;
    // No peer connections: a page never talks to a server of its choosing.
    var names = ownNames(win);
    for (var i = 0; i < names.length; ++i) {
        if (apply(startsWith, names[i], ['RTC']) || apply(startsWith, names[i], ['webkitRTC']))
            fix(win, names[i], {value: undefined, writable: false, enumerable: false});
    }
    // The clipboard is written by the user's own Copy alone.
    fix(proto, 'execCommand', {
        value: function execCommand(command, showUI, value) {
            var name = toText(command);
            var lower = apply(lowerCase, name, []);
            if (lower === 'copy' || lower === 'cut')
                return false;
            return apply(exec.value, this, [name, showUI, value]);
        },
        writable: false, enumerable: true
    });
    try {
        fix(win.Navigator.prototype, 'clipboard',
            {get: function () { return undefined; }, enumerable: true});
    } catch (e) {}
    wrapAndWatch(proto, 'open');
    wrapAndWatch(proto, 'write');
    wrapAndWatch(proto, 'writeln');
    var open = ownDescriptor(win, 'open');
    if (open && typeof open.value === 'function') {
        fix(win, 'open', {
            value: function () {
                var opened = apply(open.value, this === undefined ? win : this, arguments);
                if (opened)
                    guardRealm(opened);
                return opened;
            },
            writable: false, enumerable: true
        });
    }
    watch(win);
    // Frames the parser makes are guarded before its next script runs.
    try { apply(observe, new Observer(sweep), [win.document, {childList: true, subtree: true}]); }
    catch (e) {}
}
guardRealm(global);
})();)JS");
}

QString PreviewView::keyActivationScript()
{
    // This world's objects are its own: the page can neither see nor replace them. The
    // listener is the first on the window, so it sees the key before any of the page's
    // handlers can move the focus; only the user's own keys (trusted events) count.
    // Every frame notes the keys that reach it (a key goes only to the frame with the
    // focus), and the page's answer is the latest note of all its frames that this
    // world can reach (those of the page's own origin: attachments, written frames).
    // Any other key, a press of the mouse or the focus leaving a frame is noted as
    // no link, so that an older note of another frame cannot answer for it.
    return QStringLiteral(R"JS((function () {
'use strict';
var none = {href: '', at: 0};
var noted = none;
function focusedLink() {
    var element = document.activeElement;
    if (!element || (element.localName !== 'a' && element.localName !== 'area') ||
        !element.hasAttribute('href') || typeof element.href !== 'string')
        return '';
    return element.href;
}
window.addEventListener('keydown', function (event) {
    if (!event.isTrusted)
        return;
    noted = {href: event.key === 'Enter' || event.key === ' ' ? focusedLink() : '',
             at: Date.now()};
}, true);
function forget(event) {
    if (event.isTrusted && (event.type === 'mousedown' || event.target === window))
        noted = {href: '', at: Date.now()};
}
window.addEventListener('mousedown', forget, true);
window.addEventListener('blur', forget, true);
Object.defineProperty(window, 'keyPressNoted', { value: function () { return noted; } });
function latestIn(win) {
    var latest = none;
    try {
        var own = win.keyPressNoted;
        if (typeof own === 'function')
            latest = own();
        for (var i = 0; i < win.length; ++i) {
            var inner = latestIn(win[i]);
            if (inner.at > latest.at)
                latest = inner;
        }
    } catch (e) {
        // A frame of another origin: its notes are out of reach.
    }
    return latest;
}
Object.defineProperty(window, 'focusedLinkAtKeyPress', {
    value: function () {
        var latest = latestIn(window);
        return Date.now() - latest.at <= %1 ? latest.href : '';
    }
});
})();)JS")
        .arg(userGestureMilliseconds);
}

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
    // Before anything of a page, in every frame of every page of the profile.
    QWebEngineScript guard;
    guard.setName(QStringLiteral("guard"));
    guard.setSourceCode(guardScript());
    guard.setInjectionPoint(QWebEngineScript::DocumentCreation);
    guard.setWorldId(QWebEngineScript::MainWorld);
    guard.setRunsOnSubFrames(true);
    profile_->scripts()->insert(guard);
    QWebEngineScript keys;
    keys.setName(QStringLiteral("keys"));
    keys.setSourceCode(keyActivationScript());
    keys.setInjectionPoint(QWebEngineScript::DocumentCreation);
    keys.setWorldId(QWebEngineScript::ApplicationWorld);
    keys.setRunsOnSubFrames(true);
    profile_->scripts()->insert(keys);
    page_ = new PreviewWebPage(this, profile_);
    connect(page_, &QWebEnginePage::linkHovered, this,
            [this](const QString &url) { hoveredLink_ = QUrl(url); });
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
    pageDeadlineTimer_ = new QTimer(this);
    pageDeadlineTimer_->setSingleShot(true);
    connect(pageDeadlineTimer_, &QTimer::timeout, this, &PreviewView::pageDeadlinePassed);
    connect(page_, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo &info) {
                if (info.url() == loadingUrl_ &&
                    info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
                    pageLoadFinished();
            });
    // A renderer we ended is gone: what waits is shown in a fresh one.
    connect(page_, &QWebEnginePage::renderProcessTerminated, this, [this] {
        if (loadAfterRendererEnds_) {
            loadAfterRendererEnds_ = false;
            loadShownPage();
        }
    });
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
                           const QString &attachmentFolder, const QString &rootFolder)
{
    handler_->setPage(page, baseFolder, attachmentFolder, rootFolder);
    ++shownPages_;
    pageStopped_ = false;
    scriptDialogs_ = 0;
    retriedInFreshRenderer_ = false;
    loadAfterRendererEnds_ = false;
    loadShownPage();
}

void PreviewView::showNothing()
{
    showPage(QString(), QString(), QString());
}

void PreviewView::loadShownPage()
{
    // A fresh address for every page, so that each is a new document (never a jump
    // within the last one) and the page's history has nothing to go back to.
    static quint64 generation = 0;
    QUrl url = PreviewSchemeHandler::pageUrl();
    url.setQuery(QStringLiteral("page=%1").arg(++generation));
    loadingUrl_ = url;
    pageDeadlineTimer_->start(pageDeadline_);
    page_->load(url);
}

void PreviewView::pageLoadFinished()
{
    pageDeadlineTimer_->stop();
    loadingUrl_ = QUrl();
}

void PreviewView::pageDeadlinePassed()
{
    // Whether the page became the view's document: then its own scripts (or its
    // size) hold it up. Before that it waits for a renderer.
    const bool shown = page_->history()->currentItem().url() == loadingUrl_;
    if (!shown) {
        if (!retriedInFreshRenderer_ && page_->renderProcessPid() > 0) {
            // The renderer of a page before is still busy with that page's script and
            // cannot take this one: end it, and show this page in a fresh renderer.
            retriedInFreshRenderer_ = true;
            if (endRenderer())
                loadAfterRendererEnds_ = true;
            else
                loadShownPage();
            return;
        }
        // The engine or a fresh renderer is starting up: nothing to stop yet.
        pageDeadlineTimer_->start(pageDeadline_);
        return;
    }
    // The page itself does not finish.
    stopPage();
}

void PreviewView::scriptAskedTheUser()
{
    if (scriptDialogs_ > mostScriptDialogs || ++scriptDialogs_ <= mostScriptDialogs)
        return;
    // Not from within the engine's own call; and only the page that asked.
    QMetaObject::invokeMethod(
        this,
        [this, shown = shownPages_] {
            if (shown == shownPages_)
                stopPage();
        },
        Qt::QueuedConnection);
}

void PreviewView::stopPage()
{
    if (pageStopped_)
        return;
    // End the page's renderer and say so in its place.
    pageDeadlineTimer_->stop();
    pageStopped_ = true;
    handler_->setPage(stoppedPage(), QString(), QString());
    if (endRenderer())
        loadAfterRendererEnds_ = true;
    else
        loadShownPage();
    Q_EMIT pageStopped();
}

bool PreviewView::endRenderer()
{
    // The renderer is a process of our own, and serves only this view's profile.
    const qint64 pid = page_->renderProcessPid();
    if (pid <= 0 || pid == QCoreApplication::applicationPid())
        return false;
    return ::kill(pid_t(pid), SIGKILL) == 0;
}

bool PreviewView::takeUserGestureFor(const QUrl &url)
{
    if (gestureByKey_)
        return false;
    const bool valid = gestureArmed_ && !userGesture_.hasExpired() && hoveredLink_.isValid() &&
                       hoveredLink_ == url;
    gestureArmed_ = false;
    return valid;
}

void PreviewView::letOutIfUserActivated(const QUrl &url)
{
    const bool external =
        PreviewPolicy::actionForLink(url, QUrl()) == PreviewPolicy::LinkAction::OpenExternally;
    if (!gestureByKey_) {
        // Every link the engine reports as clicked uses the user's click up, also one
        // that opens nothing (a file link): a script's navigation that follows must not
        // ride on a click that was meant for something else.
        if (takeUserGestureFor(url) && external)
            openLinkForUser(url);
        return;
    }
    // A key press lets out the focused link's own address and nothing else: a
    // script's navigation elsewhere, however soon after the key, never rides on it.
    if (!external || !gestureArmed_ || userGesture_.hasExpired())
        return;
    QPointer<PreviewView> view(this);
    page_->runJavaScript(kFocusedLinkQuery, QWebEngineScript::ApplicationWorld,
                         [view, url, press = keyPresses_](const QVariant &focused) {
                             if (!view || press != view->keyPresses_ || !view->gestureByKey_ ||
                                 !view->gestureArmed_ || view->userGesture_.hasExpired() ||
                                 QUrl(focused.toString()) != url)
                                 return;
                             view->gestureArmed_ = false;
                             view->openLinkForUser(url);
                         });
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
        gestureByKey_ = event->type() == QEvent::KeyPress;
        if (gestureByKey_)
            ++keyPresses_;
        userGesture_.setRemainingTime(userGestureMilliseconds);
    }
    return QWebEngineView::eventFilter(watched, event);
}
