#include "library/preview/previewwindowhost.h"

#include "editor/responderchain.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLibrary>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <functional>

namespace {

bool windowSystemCanEmbed()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Gives the keyboard to a native window of ours. Qt activates a window set into a
// window of another kind without asking the X server for the keyboard, so the keys
// would go on arriving at the top level. The X library is the one Qt itself runs
// on; it is looked up when first needed rather than linked.
void giveKeyboardTo(WId window)
{
#if QT_CONFIG(xcb)
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || !window)
        return;
    struct Cookie
    {
        unsigned int sequence;
    };
    using SetInputFocus = Cookie (*)(xcb_connection_t *, quint8, quint32, quint32);
    using Flush = int (*)(xcb_connection_t *);
    static QLibrary library(QStringLiteral("xcb"), 1);
    static const auto setInputFocus =
        reinterpret_cast<SetInputFocus>(library.resolve("xcb_set_input_focus"));
    static const auto flush = reinterpret_cast<Flush>(library.resolve("xcb_flush"));
    if (!setInputFocus || !flush)
        return;
    constexpr quint8 revertToParent = 2;
    constexpr quint32 currentTime = 0;
    setInputFocus(x11->connection(), revertToParent, quint32(window), currentTime);
    flush(x11->connection());
#else
    Q_UNUSED(window);
#endif
}

// The frame's focus chain is the page's alone: Tab past the page's last element (or
// Shift+Tab before its first) would come round to the page again. It goes on in the
// window the page is part of instead.
class PreviewFrame : public QWidget
{
public:
    explicit PreviewFrame(PreviewWindowHost *host)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), host_(host)
    {
    }

protected:
    bool focusNextPrevChild(bool next) override
    {
        return host_->passFocusOn(next) || QWidget::focusNextPrevChild(next);
    }

private:
    PreviewWindowHost *host_;
};

// Calls back when the application is told to quit, before its windows are closed.
class QuitWatcher : public QObject
{
public:
    QuitWatcher(std::function<void()> quitting, QObject *parent)
        : QObject(parent), quitting_(std::move(quitting))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Quit && watched == QCoreApplication::instance())
            quitting_();
        return false;
    }

private:
    std::function<void()> quitting_;
};

// Opens the menu of the window's menu bar whose mnemonic (Alt and the underlined
// letter) the key is, as the key would in the window itself. False when it is none.
bool openMenuForMnemonic(QWidget *window, const QKeyEvent *key)
{
    if (!window || key->modifiers() != Qt::AltModifier || QApplication::activePopupWidget())
        return false;
    const QKeySequence pressed(key->keyCombination());
    for (QMenuBar *bar : window->findChildren<QMenuBar *>()) {
        if (bar->window() != window || !bar->isVisible() || !bar->isEnabled())
            continue;
        for (QAction *item : bar->actions()) {
            if (item->menu() && item->isVisible() && item->isEnabled() &&
                QKeySequence::mnemonic(item->text()) == pressed) {
                bar->setActiveAction(item);
                return true;
            }
        }
    }
    return false;
}

} // namespace

PreviewWindowHost::PreviewWindowHost(QWidget *placeholder, QObject *parent)
    : QObject(parent), placeholder_(placeholder), ownWindow_(windowSystemCanEmbed())
{
    placeholder->installEventFilter(this);
    if (!ownWindow_)
        return;
    // The stack the placeholder is a page of: its size is the placeholder's to come.
    if (auto *stack = qobject_cast<QStackedWidget *>(placeholder->parentWidget()))
        stack->installEventFilter(this);
    // Closing the window hides it, but not the container when that was hidden already.
    placeholder->window()->installEventFilter(this);
    // A native window of its own to set the frame into, without making the
    // placeholder's ancestors native.
    placeholder->setAttribute(Qt::WA_DontCreateNativeAncestors);
    placeholder->setAttribute(Qt::WA_NativeWindow);
    // Tab reaches the page through the placeholder.
    placeholder->setFocusPolicy(Qt::TabFocus);
    frame_ = new PreviewFrame(this);
    frame_->setObjectName(QStringLiteral("previewFrame"));
    // The program ends with its own windows: this one is a part of one of them.
    frame_->setAttribute(Qt::WA_QuitOnClose, false);
    frame_->installEventFilter(this);
    auto *layout = new QVBoxLayout(frame_);
    layout->setContentsMargins(0, 0, 0, 0);
    // A quit closes every top-level window, and Qt refuses to close one set into
    // another: the frame would stop the quit, in silence, whenever Qt happened to
    // reach it before its window. It is taken out first; it goes back in when the
    // quit was refused (a window asked the user, who kept it).
    if (QCoreApplication::instance())
        new QuitWatcher([this] { releaseForQuit(); }, this);
}

void PreviewWindowHost::releaseForQuit()
{
    if (!frame_ || !frame_->isVisible())
        return;
    const bool ahead = placeholder_ && !placeholder_->isVisible();
    release();
    QMetaObject::invokeMethod(
        this,
        [this, ahead] {
            if (!placeholder_ || !placeholder_->window()->isVisible() || frame_->isVisible())
                return;
            if (placeholder_->isVisible())
                embed();
            else if (ahead)
                embed(true);
        },
        Qt::QueuedConnection);
}

PreviewWindowHost::~PreviewWindowHost()
{
    release();
    // The content goes with the frame; the socket only wraps the placeholder's window.
    delete frame_;
    delete socket_;
}

void PreviewWindowHost::setContent(QWidget *content)
{
    if (content_ || !content)
        return;
    content_ = content;
    if (!ownWindow_) {
        if (!placeholder_)
            return;
        auto *layout = placeholder_->layout();
        if (!layout) {
            layout = new QVBoxLayout(placeholder_);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        content->setParent(placeholder_);
        layout->addWidget(content);
        return;
    }
    content->setParent(frame_);
    frame_->layout()->addWidget(content);
    frame_->setFocusProxy(content);
    if (placeholder_ && placeholder_->isVisible())
        embed();
}

void PreviewWindowHost::makeNativeWindow()
{
    if (!frame_ || !content_)
        return;
    frame_->winId();
    // Shown once inside the hidden container, where nothing of it can be seen: the
    // GPU set-up of a first showing is done now rather than at the first switch. A
    // step of its own, when the window has nothing else to do: together with making
    // the native window it held the window's thread too long.
    QTimer::singleShot(0, this, [this] {
        if (frame_ && content_ && placeholder_ && placeholder_->window()->isVisible() &&
            !frame_->isVisible())
            embed(true);
    });
}

void PreviewWindowHost::makeNativeWindowBeforeShowing()
{
    if (!frame_ || !content_ || !placeholder_ || frame_->isVisible())
        return;
    frame_->winId();
    embed(true);
}

bool PreviewWindowHost::isEmbedded() const
{
    return frame_ && socket_ && frame_->windowHandle() &&
           frame_->windowHandle()->parent() == socket_ && frame_->isVisible();
}

bool PreviewWindowHost::hasActiveWindow() const
{
    return frame_ && QApplication::activeWindow() == frame_;
}

void PreviewWindowHost::embed(bool ahead)
{
    if (!frame_ || !content_ || !placeholder_ || !(ahead || placeholder_->isVisible()))
        return;
    // The socket stands for the placeholder's window as it is now: a window made
    // anew (the top level recreated) needs a new one.
    const WId placeholderWindow = placeholder_->winId();
    if (!socket_ || socket_->winId() != placeholderWindow) {
        if (frame_->windowHandle() && frame_->windowHandle()->parent() == socket_)
            frame_->windowHandle()->setParent(nullptr);
        delete socket_;
        socket_ = QWindow::fromWinId(placeholderWindow);
    }
    frame_->winId();
    QWindow *frameWindow = frame_->windowHandle();
    if (frameWindow->parent() != socket_) {
        frameWindow->setParent(socket_);
        frameWindow->installEventFilter(this);
    }
    shareWindowCommands();
    followPlaceholder();
    frame_->show();
}

void PreviewWindowHost::release()
{
    if (!frame_ || !frame_->windowHandle())
        return;
    const bool hadKeyboard = hasActiveWindow();
    frame_->hide();
    // Out of the placeholder's window before that goes, and before the socket does.
    if (frame_->windowHandle()->parent())
        frame_->windowHandle()->setParent(nullptr);
    // The keyboard goes back to the window the preview was part of, unless that is
    // going away too (the keyboard is then the window system's to give).
    if (hadKeyboard && placeholder_ && placeholder_->window()->isVisible()) {
        QWidget *window = placeholder_->window();
        window->activateWindow();
        giveKeyboardTo(window->winId());
    }
}

bool PreviewWindowHost::passFocusOn(bool next)
{
    if (!placeholder_ || !isEmbedded())
        return false;
    QWidget *window = placeholder_->window();
    // The window's focus chain goes on from the page's place in it, as if the
    // placeholder had the key: Qt's own chain picks the widget after (or before) it.
    // The window is not active, so the widget becomes its focus widget quietly, and
    // has the focus once the window has the keyboard again.
    placeholder_->setFocus(Qt::OtherFocusReason);
    QKeyEvent key(QEvent::KeyPress, next ? Qt::Key_Tab : Qt::Key_Backtab,
                  next ? Qt::NoModifier : Qt::ShiftModifier);
    QCoreApplication::sendEvent(placeholder_, &key);
    window->activateWindow();
    giveKeyboardTo(window->winId());
    return true;
}

void PreviewWindowHost::followPlaceholder()
{
    if (!frame_ || !placeholder_)
        return;
    frame_->setGeometry(QRect(QPoint(0, 0), placeholderSize()));
}

QSize PreviewWindowHost::placeholderSize() const
{
    // A hidden page of a stack keeps whatever size it had last (or none yet), and
    // takes the stack's when it is shown: the frame takes that size ahead, so that
    // the page is drawn at its size before the switch rather than drawn anew on it.
    auto *stack = qobject_cast<QStackedWidget *>(placeholder_->parentWidget());
    if (!placeholder_->isVisible() && stack)
        return stack->contentsRect().size();
    return placeholder_->size();
}

void PreviewWindowHost::takeKeyboard()
{
    if (!frame_ || !frame_->windowHandle())
        return;
    frame_->windowHandle()->requestActivate();
    giveKeyboardTo(frame_->winId());
}

void PreviewWindowHost::shareWindowCommands()
{
    if (!placeholder_)
        return;
    QWidget *window = placeholder_->window();
    // The window's menu commands keep their keys while the page has the focus.
    for (QAction *action : window->findChildren<QAction *>()) {
        if (!action->shortcuts().isEmpty() && !frame_->actions().contains(action))
            frame_->addAction(action);
    }
    // And reach the window's responders as they would from the window itself.
    if (!ResponderChain::windowResponders(frame_).isEmpty())
        return;
    ResponderChain::addWindowResponder(frame_, window);
    for (QObject *responder : ResponderChain::windowResponders(window))
        ResponderChain::addWindowResponder(frame_, responder);
    ResponderChain::setWindowDelegate(frame_, ResponderChain::windowDelegate(window));
}

bool PreviewWindowHost::eventFilter(QObject *watched, QEvent *event)
{
    if (frame_ && placeholder_ && watched == placeholder_->window() && watched != placeholder_ &&
        event->type() == QEvent::Hide) {
        release();
    } else if (frame_ && placeholder_ && watched == placeholder_->parentWidget() &&
               event->type() == QEvent::Resize) {
        if (isEmbedded() && !placeholder_->isVisible())
            followPlaceholder();
    } else if (watched == placeholder_ && frame_) {
        switch (event->type()) {
        case QEvent::Show:
            embed();
            break;
        case QEvent::Hide:
            release();
            break;
        case QEvent::Resize:
            if (isEmbedded())
                followPlaceholder();
            break;
        case QEvent::FocusIn: {
            // Tabbed to: the page takes the keys. (Not when the window gives the
            // placeholder its focus back on being activated: the user went elsewhere.)
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (isEmbedded() && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason))
                takeKeyboard();
            break;
        }
        default:
            break;
        }
    } else if (watched == frame_ && event->type() == QEvent::ActivationChange) {
        Q_EMIT activationChanged();
    } else if (watched == frame_ && event->type() == QEvent::WinIdChange) {
        // Qt makes the frame's native window anew when the web view first draws
        // (to draw through the GPU): the new one goes where the old one was.
        if (placeholder_ && placeholder_->isVisible() && frame_->windowHandle() &&
            frame_->windowHandle()->parent() != socket_)
            QMetaObject::invokeMethod(
                this, [this] { embed(); }, Qt::QueuedConnection);
    } else if (frame_ && placeholder_ && watched == frame_->windowHandle() &&
               event->type() == QEvent::KeyPress) {
        // The menu bar's letters are shortcuts of the window, and the frame is a window
        // of its own: with the page holding the keys, Alt and a menu's letter would go
        // to the page, and no menu opened. The menu opens as from the window; it takes
        // the keyboard while it is open.
        if (openMenuForMnemonic(placeholder_->window(), static_cast<QKeyEvent *>(event)))
            return true;
    } else if (frame_ && watched == frame_->windowHandle() &&
               event->type() == QEvent::MouseButtonPress) {
        // A click into the page gives it the keys, as it would in the window.
        if (QGuiApplication::focusWindow() != frame_->windowHandle())
            takeKeyboard();
        else
            giveKeyboardTo(frame_->winId());
    }
    return QObject::eventFilter(watched, event);
}
