/*
 * Puts a window where the user left it, or centres it at a standard size, and keeps it inside a
 * screen's available area. Each helper is a child of its window and watches it with an event
 * filter. The first Show calls place(), which restores the stored geometry from UserDefaults or
 * falls back to placeCentred. Each later Hide or Close, and application quit while the window is
 * visible, writes saveGeometry() under settingKey(name). Nothing is saved before the first
 * placing, so a window that was never shown leaves its stored value as it was.
 */
#include "platform/window/windowgeometry.h"

#include "platform/userdefaults.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {
// Takes the screen under the point, else the primary screen. With no screen at all it returns an
// empty QRect, which fitted and centred treat as no bound.
QRect availableAreaAround(const QPoint &point)
{
    QScreen *screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}
} // namespace

// The window is the parent, so Qt deletes the helper together with it. centreOn_ is a QPointer, so
// an owner window that has been deleted reads as null when place() runs.
WindowGeometry::WindowGeometry(QWidget *window, const QString &name, const QSize &standardSize,
                               QWidget *centreOn, UserDefaults &defaults)
    : QObject(window), window_(window), name_(name), standardSize_(standardSize),
      centreOn_(centreOn), defaults_(defaults)
{
    window_->installEventFilter(this);
    // Quitting from a menu closes no window: the place is kept on the way out too.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] {
            if (placed_ && window_->isVisible())
                save();
        });
}

WindowGeometry *WindowGeometry::manage(QWidget *window, const QString &name,
                                       const QSize &standardSize, QWidget *centreOn)
{
    return manage(window, name, standardSize, centreOn, UserDefaults::standard());
}

WindowGeometry *WindowGeometry::manage(QWidget *window, const QString &name,
                                       const QSize &standardSize, QWidget *centreOn,
                                       UserDefaults &defaults)
{
    // A null window gets no helper and nothing is watched.
    if (!window)
        return nullptr;
    return new WindowGeometry(window, name, standardSize, centreOn, defaults);
}

QString WindowGeometry::settingKey(const QString &name)
{
    return QStringLiteral("WindowGeometry ") + name;
}

// Shrinks the frame first, then moves it. Example: frame (1500,100, 800×600) in (0,0, 1920×1080)
// keeps its size; its right edge 2299 passes 1919, so it moves right to 1919 and its left becomes
// 1120. After the shrinking, the left and top checks only matter for frames that start before the
// area.
QRect WindowGeometry::fitted(const QRect &frame, const QRect &available)
{
    if (!available.isValid())
        return frame;
    QRect result = frame;
    result.setWidth(qMin(frame.width(), available.width()));
    result.setHeight(qMin(frame.height(), available.height()));
    if (result.right() > available.right())
        result.moveRight(available.right());
    if (result.bottom() > available.bottom())
        result.moveBottom(available.bottom());
    if (result.left() < available.left())
        result.moveLeft(available.left());
    if (result.top() < available.top())
        result.moveTop(available.top());
    return result;
}

QRect WindowGeometry::centred(const QSize &size, const QRect &over, const QRect &available)
{
    QRect frame(QPoint(0, 0), size);
    // With no owner frame, the frame is centred on the available area instead.
    frame.moveCenter(over.isValid() ? over.center() : available.center());
    return fitted(frame, available);
}

void WindowGeometry::save()
{
    defaults_.setObject(window_->saveGeometry(), settingKey(name_));
}

void WindowGeometry::place()
{
    // Set first, so a later Show never places the window again and each Hide from now on saves.
    placed_ = true;
    const QByteArray saved = defaults_.dataForKey(settingKey(name_));
    // If restoreGeometry cannot use the stored data, the code falls through to centring.
    if (!saved.isEmpty() && window_->restoreGeometry(saved)) {
        // The screen it was on may be gone or smaller now.
        if (!window_->isMaximized() && !window_->isFullScreen()) {
            const QRect frame = window_->geometry();
            window_->setGeometry(fitted(frame, availableAreaAround(frame.center())));
        }
        return;
    }
    // Without a window of its own to sit on, it sits on the one the user works in.
    const QWidget *over = centreOn_ ? centreOn_->window() : QApplication::activeWindow();
    // An invalid standard size falls back to the window's sizeHint.
    const QSize size = standardSize_.isValid() ? standardSize_ : window_->sizeHint();
    placeCentred(window_, size, over);
}

void WindowGeometry::placeCentred(QWidget *window, const QSize &size, const QWidget *over)
{
    // A window is never centred on itself: it then counts as having no owner, and the screen under
    // its own current geometry is used.
    if (over == window)
        over = nullptr;
    // A hidden owner gives an invalid frame, and the window is centred on the screen.
    const QRect overFrame = over && over->isVisible() ? over->frameGeometry() : QRect();
    const QRect available =
        availableAreaAround(overFrame.isValid() ? overFrame.center() : window->geometry().center());
    // The frame the desktop draws around a window is known only once it is shown: the
    // one around `over` stands in for it, so that the title bar is on the screen too.
    const QMargins frame = overFrame.isValid()
                               ? QMargins(over->geometry().left() - overFrame.left(),
                                          over->geometry().top() - overFrame.top(),
                                          overFrame.right() - over->geometry().right(),
                                          overFrame.bottom() - over->geometry().bottom())
                               : QMargins();
    // Never smaller than minimumSizeHint, so the layout fits.
    const QSize inside = size.expandedTo(window->minimumSizeHint());
    // Example: owner geometry at (100,130) inside a frame at (90,100) gives margins of 10 left and
    // 30 top. The size grows by the margins before centring and fitting, then they come off again,
    // so the guessed title bar lands inside the available area.
    const QRect placed = centred(inside.grownBy(frame), overFrame, available).marginsRemoved(frame);
    window->setGeometry(placed);
}

bool WindowGeometry::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::Show:
            if (!placed_)
                place();
            break;
        case QEvent::Hide:
        case QEvent::Close:
            // Only after the first placing, so a hide before any show stores nothing.
            if (placed_)
                save();
            break;
        default:
            break;
        }
    }
    // Events are only observed, never consumed.
    return QObject::eventFilter(watched, event);
}
