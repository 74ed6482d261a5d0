#include "library/preview/previewview.h"

#include "editor/responderchain.h"
#include "library/preview/previewpolicy.h"
#include "library/preview/previewschemehandler.h"
#include "library/preview/userselection.h"
#include "platform/processusage.h"
#include "platform/stringstable.h"
#include "platform/window/clipboardkeeper.h"
#include "platform/window/pasteboard.h"
#include "platform/window/urlschemes.h"
#include "shared/window/weblinks.h"

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFile>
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
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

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
// Asked the same way after a click: the link whose own visible text or picture the
// user clicked.
const QString kClickedLinkQuery =
    QStringLiteral("typeof linkClickedByUser === 'function' ? linkClickedByUser() : ''");

// Asked of a loading page, in a world of the view's own that the page cannot reach:
// its address, and whether its parser has finished reading the HTML served (the
// engine's own timing of the document, which no script of the page can change).
const QString kLoadQuery =
    QStringLiteral("(function () { var t = performance.getEntriesByType('navigation')[0];"
                   " return [location.href, t ? t.domInteractive > 0 : false]; })()");
constexpr quint32 loadWatchWorld = QWebEngineScript::UserWorld + 1;

// Asked the same way now and then: how many documents the page's frames have made.
// Told the page as the user presses Tab: the focus moves at the user's wish for a
// moment (also when the key goes to a frame the page's scripts cannot see).
const QString kUserMovesFocus =
    QStringLiteral("typeof userMovesFocus === 'function' && userMovesFocus(true, %1)");
// Long enough for the focus move to reach the page on a loaded machine, where the
// key and this note travel to the page's process separately; a page's own focus()
// in that time still needs a link the note wrote, shown in the view.
constexpr int focusMoveMilliseconds = 2000;

// The largest HTML file of the attachments read for the addresses it links to.
constexpr qint64 largestScannedPage = 8 * 1024 * 1024;

// The text of a regular file, read without following a link or waiting on a pipe;
// empty when it is none.
QString regularFileText(const QString &path)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return QString();
    QByteArray data;
    struct stat info = {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        data.resize(qsizetype(qMin<qint64>(info.st_size, largestScannedPage)));
        qsizetype done = 0;
        while (done < data.size()) {
            const ssize_t got = ::read(fd, data.data() + done, size_t(data.size() - done));
            if (got <= 0)
                break;
            done += got;
        }
        data.truncate(done);
    }
    ::close(fd);
    return QString::fromUtf8(data);
}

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
        if (!isMainFrame)
            view_->frameLoading();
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

public:
    // The engine's own Copy would copy what the page has selected by then: the view's
    // takes what the user selected.
    void triggerAction(WebAction action, bool checked = false) override
    {
        if (view_ && (action == Copy || action == Cut)) {
            view_->copy();
            return;
        }
        if (view_ && action == SelectAll) {
            view_->selectAll();
            return;
        }
        QuietPage::triggerAction(action, checked);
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
var queryAll = DocumentFragment.prototype.querySelectorAll;
var frameWindows = [HTMLIFrameElement, HTMLFrameElement, HTMLObjectElement].map(
    function (kind) { return ownDescriptor(kind.prototype, 'contentWindow').get; });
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
    // A frame inside a shadow root is in no window's list of frames, and the page
    // reaches it through its element: whatever the element hands out is guarded
    // first.
    guardFrameElement(win.HTMLIFrameElement);
    guardFrameElement(win.HTMLFrameElement);
    guardFrameElement(win.HTMLObjectElement);
    var attach = ownDescriptor(win.Element.prototype, 'attachShadow');
    if (attach && typeof attach.value === 'function') {
        fix(win.Element.prototype, 'attachShadow', {
            value: function attachShadow(init) {
                var root = apply(attach.value, this, arguments);
                watchRoot(root);
                return root;
            },
            writable: false, enumerable: true
        });
    }
    watch(win);
    // Frames the parser makes are guarded before its next script runs.
    try { apply(observe, new Observer(sweep), [win.document, {childList: true, subtree: true}]); }
    catch (e) {}
}
function guardWindowOf(element, getter) {
    var win = null;
    try { win = apply(getter, element, []); } catch (e) {}
    if (win) {
        guardRealm(win);
        guardFrames(win);
    }
}
function guardFrameElement(kind) {
    var proto = kind && kind.prototype;
    var windowGetter = proto && ownDescriptor(proto, 'contentWindow');
    var documentGetter = proto && ownDescriptor(proto, 'contentDocument');
    if (!windowGetter || !windowGetter.configurable || !windowGetter.get)
        return;
    fix(proto, 'contentWindow', {
        get: function () {
            guardWindowOf(this, windowGetter.get);
            return apply(windowGetter.get, this, []);
        },
        enumerable: true
    });
    if (documentGetter && documentGetter.get) {
        fix(proto, 'contentDocument', {
            get: function () {
                guardWindowOf(this, windowGetter.get);
                return apply(documentGetter.get, this, []);
            },
            enumerable: true
        });
    }
}
// A frame made in a shadow root is guarded before the script that made it goes on,
// as one in the document is.
function sweepRoot(root) {
    var frames = [];
    try { frames = apply(queryAll, root, ['iframe,frame,object']); } catch (e) {}
    for (var i = 0; i < frames.length; ++i) {
        for (var k = 0; k < frameWindows.length; ++k)
            guardWindowOf(frames[i], frameWindows[k]);
    }
}
function watchRoot(root) {
    if (!root)
        return;
    var again = function () { sweepRoot(root); };
    try { apply(listen, root, ['DOMNodeInserted', again, true]); } catch (e) {}
    try { apply(observe, new Observer(again), [root, {childList: true, subtree: true}]); }
    catch (e) {}
}
guardRealm(global);
})();)JS");
}

QString PreviewView::keyActivationScript()
{
    // This world's objects are its own: the page can neither see nor replace them. The
    // listeners are the first on the window, so they see the key or the click before
    // any of the page's handlers can move the focus; only the user's own input
    // (trusted events) counts.
    //
    // A link counts for the key only when the user moved the focus to it (by Tab or
    // the mouse, not a script's focus()), and for a click only when the pointer was
    // on the link's own visible text or picture; in both cases the link must be
    // visible (no transparent, hidden or see-through link, nor one in such a frame),
    // and for the key inside the window. Space activates no link.
    //
    // Every frame notes the input that reaches it (a key goes only to the frame with
    // the focus), and the page's answer is the latest note of all its frames that this
    // world can reach (those of the page's own origin: attachments, written frames).
    // Any other key, a press of the mouse or the focus leaving a frame is noted as no
    // link, so that an older note of another frame cannot answer for it.
    return QStringLiteral(R"JS((function () {
'use strict';
var none = {href: '', at: 0};
var noted = none;
var clicked = none;
// The element the user's own Tab or mouse press moved the focus to in this frame.
var movedTo = null;
var moving = false;
var movingUntil = 0;
function topWindow() {
    var win = window;
    try {
        while (win.parent !== win && typeof win.parent.userMovesFocus === 'function')
            win = win.parent;
    } catch (e) {}
    return win;
}
Object.defineProperty(window, 'userMovesFocus', {
    value: function (start, milliseconds) {
        if (start && milliseconds)
            movingUntil = Math.max(movingUntil, Date.now() + milliseconds);
        else if (start) {
            moving = true;
            setTimeout(function () { moving = false; }, 0);
        }
        return moving || Date.now() <= movingUntil;
    }
});
function userMovesFocus(start) {
    try { return topWindow().userMovesFocus(start); } catch (e) { return false; }
}
function seen(element) {
    for (var e = element; e; e = e.parentElement || (e.parentNode && e.parentNode.host) || null) {
        var style = getComputedStyle(e);
        var filtered = /opacity\(\s*([0-9.]+)/.exec(style.filter);
        if (style.display === 'none' || style.visibility !== 'visible' ||
            parseFloat(style.opacity) < 0.2 || (filtered && parseFloat(filtered[1]) < 0.2))
            return false;
    }
    return true;
}
function frameSeen() {
    try {
        for (var win = window; win.frameElement; win = win.parent) {
            if (!seen(win.frameElement))
                return false;
        }
    } catch (e) {
        return false;
    }
    return true;
}
function clear(color) {
    var alpha = /rgba\([^)]*,\s*([0-9.]+)\)/.exec(color);
    return color === 'transparent' || (alpha !== null && parseFloat(alpha[1]) < 0.2);
}
// Characters that draw nothing: blanks of every kind (braille and Hangul fillers
// among them), format and control characters.
var drawsNothing = /^[\s\p{Z}\p{Cc}\p{Cf}\p{Default_Ignorable_Code_Point}\u2800\u115F\u1160\u3164\uFFA0]*$/u;
function channels(color) {
    var parts = /rgba?\(([^)]*)\)/.exec(color);
    if (!parts)
        return null;
    var values = parts[1].split(',').map(parseFloat);
    return [values[0], values[1], values[2], values.length > 3 ? values[3] : 1];
}
// What lies right behind the text at the point: the colour of the first thing
// painted beneath it there, or null when that is a picture.
function backdropAt(parent, x, y) {
    var stack = document.elementsFromPoint(x, y);
    var start = stack.indexOf(parent);
    for (var i = start < 0 ? 0 : start; i < stack.length; ++i) {
        var style = getComputedStyle(stack[i]);
        if (style.backgroundImage !== 'none' ||
            /^(img|svg|canvas|video|picture|iframe|object|embed)$/.test(stack[i].localName))
            return null;
        var color = channels(style.backgroundColor);
        if (color && color[3] >= 0.2)
            return color;
    }
    // The view's own background.
    return [255, 255, 255, 1];
}
// Whether text of this style shows against what lies behind it at the point.
function standsOut(parent, style, x, y) {
    var fill = channels(style.webkitTextFillColor) || channels(style.color);
    if (!fill || fill[3] < 0.2)
        return false;
    var behind = backdropAt(parent, x, y);
    if (!behind)
        return false;
    var difference = 0;
    for (var i = 0; i < 3; ++i) {
        var shown = fill[3] * fill[i] + (1 - fill[3]) * behind[i];
        difference = Math.max(difference, Math.abs(shown - behind[i]));
    }
    return difference >= 40;
}
// Whether the characters of `node` around the point draw something.
function drawsAt(node, x, y) {
    var caret = document.caretRangeFromPoint(x, y);
    if (!caret || caret.startContainer !== node)
        return false;
    var at = caret.startOffset;
    return !drawsNothing.test(node.data.slice(Math.max(0, at - 2), at + 2));
}
function inside(box, x, y) {
    return box.width >= 2 && box.height >= 2 && x >= box.left && x <= box.right &&
           y >= box.top && y <= box.bottom;
}
function linkOf(node) {
    var element = node && node.nodeType === 1 ? node : node && node.parentElement;
    var link = element && element.closest('a[href],area[href]');
    return link && typeof link.href === 'string' ? link : null;
}
// Whether the point lies on the link's own text or picture, as the user sees it.
function shownAt(link, x, y) {
    if (!seen(link) || !frameSeen())
        return false;
    if (link.localName === 'area') {
        var hit = document.elementFromPoint(x, y);
        return !!hit && hit.localName === 'img' && seen(hit);
    }
    var walker = document.createTreeWalker(link, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
    var range = document.createRange();
    for (var node = walker.currentNode; node; node = walker.nextNode()) {
        if (node.nodeType === 3) {
            var parent = node.parentElement;
            if (drawsNothing.test(node.data) || !parent || !seen(parent))
                continue;
            var style = getComputedStyle(parent);
            if (parseFloat(style.fontSize) < 6 || clear(style.color))
                continue;
            range.selectNodeContents(node);
            var boxes = range.getClientRects();
            for (var i = 0; i < boxes.length; ++i) {
                if (inside(boxes[i], x, y))
                    return drawsAt(node, x, y) && standsOut(parent, style, x, y);
            }
        } else if (/^(img|svg|canvas|video|picture)$/.test(node.localName) && seen(node) &&
                   inside(node.getBoundingClientRect(), x, y)) {
            return true;
        }
    }
    return false;
}
// Whether the link shows inside the window.
function shownInView(link) {
    if (!seen(link) || !frameSeen())
        return false;
    var boxes = link.getClientRects();
    for (var i = 0; i < boxes.length; ++i) {
        var box = boxes[i];
        if (box.width >= 2 && box.height >= 2 && box.right > 0 && box.bottom > 0 &&
            box.left < innerWidth && box.top < innerHeight)
            return true;
    }
    return false;
}
function focusedLink() {
    var element = document.activeElement;
    if (!element || (element.localName !== 'a' && element.localName !== 'area') ||
        !element.hasAttribute('href') || typeof element.href !== 'string' ||
        element !== movedTo || !shownInView(element))
        return '';
    return element.href;
}
window.addEventListener('keydown', function (event) {
    if (!event.isTrusted)
        return;
    if (event.key === 'Tab')
        userMovesFocus(true);
    noted = {href: event.key === 'Enter' ? focusedLink() : '', at: Date.now()};
}, true);
window.addEventListener('focusin', function (event) {
    if (userMovesFocus(false))
        movedTo = event.composedPath()[0] || null;
}, true);
function press(event) {
    if (!event.isTrusted)
        return;
    userMovesFocus(true);
    noted = {href: '', at: Date.now()};
    clicked = {href: '', at: Date.now()};
}
window.addEventListener('mousedown', press, true);
function click(event) {
    if (!event.isTrusted)
        return;
    var link = linkOf(event.composedPath()[0]);
    clicked = {href: link && shownAt(link, event.clientX, event.clientY) ? link.href : '',
               at: Date.now()};
}
window.addEventListener('click', click, true);
window.addEventListener('auxclick', click, true);
window.addEventListener('blur', function (event) {
    if (event.isTrusted && event.target === window)
        noted = {href: '', at: Date.now()};
}, true);
Object.defineProperty(window, 'keyPressNoted', { value: function () { return noted; } });
Object.defineProperty(window, 'clickNoted', { value: function () { return clicked; } });
function latestIn(win, name) {
    var latest = none;
    try {
        var own = win[name];
        if (typeof own === 'function')
            latest = own();
        for (var i = 0; i < win.length; ++i) {
            var inner = latestIn(win[i], name);
            if (inner.at > latest.at)
                latest = inner;
        }
    } catch (e) {
        // A frame of another origin: its notes are out of reach.
    }
    return latest;
}
function recent(name) {
    var latest = latestIn(window, name);
    return Date.now() - latest.at <= %1 ? latest.href : '';
}
Object.defineProperty(window, 'focusedLinkAtKeyPress', {
    value: function () { return recent('keyPressNoted'); }
});
Object.defineProperty(window, 'linkClickedByUser', {
    value: function () { return recent('clickNoted'); }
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
    QWebEngineScript selection;
    selection.setName(QStringLiteral("selection"));
    selection.setSourceCode(UserSelection::script());
    selection.setInjectionPoint(QWebEngineScript::DocumentCreation);
    selection.setWorldId(QWebEngineScript::ApplicationWorld);
    selection.setRunsOnSubFrames(true);
    profile_->scripts()->insert(selection);
    // The clipboard and the X selection are written for a page by our own Copy alone.
    ClipboardKeeper::instance().keepAgainst(this);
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
    // A renderer we ended is gone: what waits is shown in a fresh one. One that ended
    // by itself (out of memory, a crash) leaves no page: the view says the page was
    // stopped.
    connect(page_, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status) {
                if (loadAfterRendererEnds_) {
                    loadAfterRendererEnds_ = false;
                    loadShownPage();
                } else if (status != QWebEnginePage::NormalTerminationStatus && !pageStopped_) {
                    stopPageLater();
                }
            });
    watchTimer_ = new QTimer(this);
    watchTimer_->setInterval(watchMilliseconds);
    connect(watchTimer_, &QTimer::timeout, this, &PreviewView::watchRenderer);
    connect(watchTimer_, &QTimer::timeout, this, &PreviewView::followPageLoad);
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
    shownPage_ = page;
    writtenLinks_.reset();
    ++shownPages_;
    pageStopped_ = false;
    scriptDialogs_ = 0;
    frames_ = 0;
    watchTimer_->start();
    // A renderer being ended (of a page stopped just now) takes no page: this one is
    // shown in the fresh renderer that follows, and the end of that one stops nothing.
    retriedInFreshRenderer_ = loadAfterRendererEnds_;
    if (loadAfterRendererEnds_)
        return;
    loadShownPage();
    // The page before may keep its renderer too busy to take this one: asked at once,
    // not at the next reading.
    watchRenderer();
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
    // The page's own time begins: what it keeps busy from here on is its own.
    finishedPagePid_ = page_->renderProcessPid();
    idleProcessorMilliseconds_ = -1;
}

bool PreviewView::pageIsTheDocument() const
{
    return page_->history()->currentItem().url() == loadingUrl_;
}

void PreviewView::showInFreshRenderer()
{
    // The renderer of a page before is still busy with that page's script and cannot
    // take this one: end it, and show this page in a fresh renderer.
    retriedInFreshRenderer_ = true;
    if (endRenderer())
        loadAfterRendererEnds_ = true;
    else
        loadShownPage();
}

void PreviewView::pageDeadlinePassed()
{
    // Whether the page became the view's document: then its own scripts (or its
    // size) hold it up. Before that it waits for a renderer.
    if (!pageIsTheDocument()) {
        if (!retriedInFreshRenderer_ && page_->renderProcessPid() > 0) {
            showInFreshRenderer();
            return;
        }
        // The engine or a fresh renderer is starting up: nothing to stop yet.
        pageDeadlineTimer_->start(pageDeadline_);
        return;
    }
    // The page's time counts from when it became the document.
    if (countFromNowIfTheDocument())
        return;
    // A page that can run no script nor show another document is busy with the note
    // alone (its HTML, attachments, layout): it takes what time it needs.
    if (!handler_->pageMayRunScripts())
        return;
    // The page's scripts or frames hold it up.
    stopPage();
}

bool PreviewView::countFromNowIfTheDocument()
{
    if (documentSeen_ == loadingUrl_ || !pageIsTheDocument())
        return false;
    documentSeen_ = loadingUrl_;
    pageDeadlineTimer_->start(pageDeadline_);
    return true;
}

void PreviewView::followPageLoad()
{
    if (!loadingUrl_.isValid() || !pageDeadlineTimer_->isActive())
        return;
    countFromNowIfTheDocument();
    // Only a page whose deadline counts, once it is the view's document, and one ask
    // at a time: a page whose script does not return answers nothing.
    if (loadAskedOf_ == shownPages_ || !handler_->pageMayRunScripts() || !pageIsTheDocument())
        return;
    loadAskedOf_ = shownPages_;
    QPointer<PreviewView> view(this);
    page_->runJavaScript(kLoadQuery, loadWatchWorld,
                         [view, url = loadingUrl_, shown = shownPages_](const QVariant &answer) {
                             if (!view || view->loadAskedOf_ != shown)
                                 return;
                             view->loadAskedOf_ = 0;
                             const QVariantList load = answer.toList();
                             // Still reading the note's HTML, between two of its pieces: that time
                             // is not the page's to count.
                             if (load.size() == 2 && QUrl(load.at(0).toString()) == url &&
                                 view->loadingUrl_ == url && !load.at(1).toBool() &&
                                 view->pageDeadlineTimer_->isActive())
                                 view->pageDeadlineTimer_->start(view->pageDeadline_);
                         });
}

void PreviewView::scriptAskedTheUser()
{
    if (scriptDialogs_ > mostScriptDialogs || ++scriptDialogs_ <= mostScriptDialogs)
        return;
    stopPageLater();
}

void PreviewView::frameLoading()
{
    if (++frames_ == mostFrames + 1)
        stopPageLater();
}

void PreviewView::stopPageLater()
{
    // Not from within the engine's own call; and only the page that asked.
    QMetaObject::invokeMethod(
        this,
        [this, shown = shownPages_] {
            if (shown == shownPages_)
                stopPage();
        },
        Qt::QueuedConnection);
}

void PreviewView::watchRenderer()
{
    const qint64 pid = page_->renderProcessPid();
    if (pageStopped_ || loadAfterRendererEnds_ || pid <= 0 ||
        pid == QCoreApplication::applicationPid())
        return;
    const ProcessUsage usage = ProcessUsage::of(pid);
    if (!usage.isKnown())
        return;
    const bool loading = loadingUrl_.isValid();
    if (usage.residentBytes > memoryLimit_) {
        // The page before filled the renderer the page to show waits for: that one is
        // shown in a fresh renderer.
        if (loading && !retriedInFreshRenderer_ && !pageIsTheDocument())
            showInFreshRenderer();
        else
            stopPage();
        return;
    }
    // Busy: half a processor or more (in all the renderer's threads, its workers'
    // too), all the time since the renderer was last seen idle, the page finished
    // loading, or the view was shown or hidden.
    const bool visible = isVisible();
    if (pid != watchedPid_ || visible != watchedVisible_ || idleProcessorMilliseconds_ < 0) {
        watchedPid_ = pid;
        watchedVisible_ = visible;
        idleProcessorMilliseconds_ = usage.processorMilliseconds;
        busyClock_.start();
        return;
    }
    const qint64 elapsed = busyClock_.elapsed();
    const qint64 used = usage.processorMilliseconds - idleProcessorMilliseconds_;
    if (used * 2 < elapsed) {
        // Idle for a while: measure afresh from here.
        idleProcessorMilliseconds_ = usage.processorMilliseconds;
        busyClock_.start();
        return;
    }
    if (loading && !retriedInFreshRenderer_ && pid == finishedPagePid_ &&
        elapsed >= busyRendererWaitMilliseconds && !pageIsTheDocument()) {
        // The page to show waits for the renderer of the page before, which keeps
        // it busy: no reason to wait for the deadline.
        showInFreshRenderer();
        return;
    }
    // While loading, a shown page is bounded by its deadline. One that can run no
    // script is busy drawing the note.
    if ((visible ? !loading && elapsed >= busyWhileShown_
                 : elapsed >= busyWhileHiddenMilliseconds) &&
        handler_->pageMayRunScripts())
        stopPage();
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
        if (!takeUserGestureFor(url) || !external || !isWrittenLink(url))
            return;
        // The page is asked whether the click was on that link's own visible text or
        // picture (not on a transparent link laid over the text).
        QPointer<PreviewView> view(this);
        page_->runJavaScript(kClickedLinkQuery, QWebEngineScript::ApplicationWorld,
                             [view, url](const QVariant &clicked) {
                                 if (view && QUrl(clicked.toString()) == url)
                                     view->openLinkForUser(url);
                             });
        return;
    }
    // A key press lets out the focused link's own address and nothing else: a
    // script's navigation elsewhere, however soon after the key, never rides on it.
    if (!external || !gestureArmed_ || userGesture_.hasExpired() || !isWrittenLink(url))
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

bool PreviewView::isWrittenLink(const QUrl &url) const
{
    const QString key = PreviewPolicy::linkKey(url);
    if (key.isEmpty())
        return false;
    if (!writtenLinks_) {
        writtenLinks_ = PreviewPolicy::linksWrittenIn(shownPage_);
        scannedFiles_.clear();
    }
    if (writtenLinks_->contains(key))
        return true;
    // An HTML file of the attachments (or of the help book) that a frame showed.
    for (const QString &path : handler_->servedFiles()) {
        if (scannedFiles_.contains(path) ||
            !(path.endsWith(QLatin1String(".html"), Qt::CaseInsensitive) ||
              path.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive)))
            continue;
        scannedFiles_.insert(path);
        writtenLinks_->unite(PreviewPolicy::linksWrittenIn(regularFileText(path)));
    }
    return writtenLinks_->contains(key);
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

void PreviewView::copy()
{
    QPointer<PreviewView> view(this);
    page_->runJavaScript(UserSelection::query(), QWebEngineScript::ApplicationWorld,
                         [view](const QVariant &answer) {
                             const QString selection = answer.toString();
                             if (view)
                                 view->userSelection_ = selection;
                             if (!selection.isEmpty())
                                 Pasteboard::general().setText(selection);
                         });
}

void PreviewView::selectAll()
{
    page_->runJavaScript(UserSelection::selectAll(), QWebEngineScript::ApplicationWorld);
}

bool PreviewView::validateAction(const QByteArray &action, QObject *) const
{
    if (action == "copy")
        return page_->hasSelection();
    return true;
}

QMenu *PreviewView::makeContextMenu(const QUrl &linkUrl)
{
    return makeContextMenu(linkUrl, userSelection_);
}

QMenu *PreviewView::makeContextMenu(const QUrl &linkUrl, const QString &selection)
{
    auto *menu = new QMenu(this);
    QAction *copy = menu->addAction(localized("PREVIEW_MENU_COPY"));
    copy->setEnabled(!selection.isEmpty());
    // Our own text, not the engine's Copy: that would copy whatever the page has
    // selected by the time the item is chosen, and tell the page.
    connect(copy, &QAction::triggered, this,
            [selection] { Pasteboard::general().setText(selection); });
    QAction *selectAll = menu->addAction(localized("PREVIEW_MENU_SELECT_ALL"));
    connect(selectAll, &QAction::triggered, this, &PreviewView::selectAll);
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
    // Its Copy offers what the user selected, which the page is asked for first.
    QPointer<PreviewView> view(this);
    page_->runJavaScript(UserSelection::query(), QWebEngineScript::ApplicationWorld,
                         [view, link = request ? request->linkUrl() : QUrl(),
                          at = event->globalPos()](const QVariant &answer) {
                             if (!view)
                                 return;
                             view->userSelection_ = answer.toString();
                             QMenu *menu = view->makeContextMenu(link, view->userSelection_);
                             menu->setAttribute(Qt::WA_DeleteOnClose);
                             menu->popup(at);
                         });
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
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Ctrl+C is the view's own, not the window's Copy (which does not reach here).
        if (static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Copy)) {
            copy();
            return true;
        }
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            page_->runJavaScript(kUserMovesFocus.arg(focusMoveMilliseconds),
                                 QWebEngineScript::ApplicationWorld);
        break;
    }
    default:
        break;
    }
    switch (event->type()) {
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
        // The reader scrolling, pointing or pressing keys keeps the renderer busy too
        // (a long page drawn without a graphics processor takes a good part of one):
        // a page is stopped only for what it keeps busy on its own.
        idleProcessorMilliseconds_ = -1;
        break;
    default:
        break;
    }
    if (isUserActivation(event)) {
        gestureArmed_ = true;
        gestureByKey_ = event->type() == QEvent::KeyPress;
        if (gestureByKey_)
            ++keyPresses_;
        userGesture_.setRemainingTime(userGestureMilliseconds);
    }
    return QWebEngineView::eventFilter(watched, event);
}
