#include "library/windows/swipegesture.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

SwipeGesture::SwipeGesture(QWidget *window) : QObject(window), window_(window)
{
    // The views of the window take every wheel event over them, used or not, so the
    // window itself never sees one: the events are looked at on their way in.
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

SwipeGesture::Direction SwipeGesture::feed(int deltaX, int deltaY, Phase phase)
{
    if (phase == Phase::Begin || phase == Phase::End) {
        travelled_ = 0;
        spent_ = false;
        if (phase == Phase::End)
            return Direction::None;
    }
    if (deltaX == 0 || qAbs(deltaX) < qAbs(deltaY) || spent_)
        return Direction::None;
    // A change of direction starts the count again.
    if ((travelled_ > 0 && deltaX < 0) || (travelled_ < 0 && deltaX > 0))
        travelled_ = 0;
    travelled_ += deltaX;
    if (qAbs(travelled_) < threshold)
        return Direction::None;
    const Direction direction = travelled_ > 0 ? Direction::Previous : Direction::Next;
    travelled_ = 0;
    // A touchpad keeps sending while the fingers move: that swipe is used up. A
    // wheel's notches have no phase and each counts on its own.
    spent_ = phase != Phase::Unphased;
    return direction;
}

bool SwipeGesture::scrollsSideways(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        // A page can scroll in ways the widgets do not know of.
        if (w->inherits("QWebEngineView"))
            return true;
        if (const auto *area = qobject_cast<const QAbstractScrollArea *>(w)) {
            const QScrollBar *bar = area->horizontalScrollBar();
            return bar && bar->maximum() > bar->minimum();
        }
        if (w->isWindow())
            break;
    }
    return false;
}

bool SwipeGesture::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget->window() != window_ || qobject_cast<QScrollBar *>(widget))
        return false;
    auto *wheel = static_cast<QWheelEvent *>(event);
    // Each wheel event is counted once, at the widget under the pointer: not again
    // while it is passed up to the parents, nor in the copy a view hands its scroll bar.
    if (widget->childAt(widget->mapFromGlobal(wheel->globalPosition().toPoint())))
        return false;
    // Qt gives a wheel turned with Shift as sideways: that is scrolling on purpose.
    if (wheel->modifiers() & Qt::ShiftModifier || scrollsSideways(widget))
        return false;
    Phase phase = Phase::Unphased;
    switch (wheel->phase()) {
    case Qt::ScrollBegin:
        phase = Phase::Begin;
        break;
    case Qt::ScrollUpdate:
    case Qt::ScrollMomentum:
        phase = Phase::Update;
        break;
    case Qt::ScrollEnd:
        phase = Phase::End;
        break;
    default:
        break;
    }
    const QPoint delta = wheel->angleDelta();
    const Direction direction = feed(delta.x(), delta.y(), phase);
    if (direction == Direction::None)
        return false;
    if (direction == Direction::Previous)
        Q_EMIT swipedToPrevious();
    else
        Q_EMIT swipedToNext();
    return true;
}
