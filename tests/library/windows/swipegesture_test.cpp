#include "library/windows/swipegesture.h"

#include <QApplication>
#include <QListWidget>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace {
using D = SwipeGesture::Direction;
using P = SwipeGesture::Phase;
} // namespace

TEST(SwipeGestureTest, ASidewaysSwipeCountsOnceItHasGoneFarEnough)
{
    QWidget window;
    SwipeGesture swipe(&window);
    const struct
    {
        int x;
        int y;
        P phase;
        D expected;
    } steps[] = {
        // Mouse wheel tilts: each notch counts on its own, to the right is "previous".
        {120, 0, P::Unphased, D::Previous},
        {-120, 0, P::Unphased, D::Next},
        {-60, 0, P::Unphased, D::None},
        {-60, 0, P::Unphased, D::Next},
        // Mostly vertical scrolling is no swipe.
        {100, 150, P::Unphased, D::None},
        {0, -120, P::Unphased, D::None},
        // A touchpad swipe adds up its small steps and counts once, however long it goes on.
        {0, 0, P::Begin, D::None},
        {40, 0, P::Update, D::None},
        {40, 5, P::Update, D::None},
        {40, 0, P::Update, D::Previous},
        {200, 0, P::Update, D::None},
        {0, 0, P::End, D::None},
        // Turning back starts the count afresh.
        {0, 0, P::Begin, D::None},
        {-100, 0, P::Update, D::None},
        {90, 0, P::Update, D::None},
        {-120, 0, P::Update, D::Next},
        {0, 0, P::End, D::None},
    };
    int index = 0;
    for (const auto &step : steps)
        EXPECT_EQ(swipe.feed(step.x, step.y, step.phase), step.expected) << "step " << index++;
}

TEST(SwipeGestureTest, ASwipeOverAViewWithNothingToScrollSidewaysChangesTheNote)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *list = new QListWidget(&window);
    list->addItems({"a", "b"});
    // A view that can scroll sideways keeps its scrolling.
    auto *wide = new QListWidget(&window);
    wide->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    wide->addItem(QString(400, 'w'));
    layout->addWidget(list);
    layout->addWidget(wide);
    window.resize(300, 300);
    window.show();
    QCoreApplication::processEvents();
    auto *gesture = new SwipeGesture(&window);
    ASSERT_GT(wide->horizontalScrollBar()->maximum(), 0);

    QStringList said;
    QObject::connect(gesture, &SwipeGesture::swipedToNext, [&said] { said << "next"; });
    QObject::connect(gesture, &SwipeGesture::swipedToPrevious, [&said] { said << "previous"; });
    const auto wheel = [&](QWidget *target, QPoint delta, Qt::KeyboardModifiers modifiers = {}) {
        const QPointF at = target->rect().center();
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), delta, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        // As the desktop delivers it.
        QSpontaneKeyEvent::setSpontaneous(&event);
        QApplication::sendEvent(target, &event);
    };
    wheel(list->viewport(), QPoint(-120, 0));
    wheel(list->viewport(), QPoint(120, 0));
    // Scrolling down is the list's business, Shift makes a wheel scroll sideways on
    // purpose, and the wide view scrolls.
    wheel(list->viewport(), QPoint(0, -120));
    wheel(list->viewport(), QPoint(120, 0), Qt::ShiftModifier);
    wheel(wide->viewport(), QPoint(-120, 0));
    EXPECT_EQ(said, (QStringList{"next", "previous"}));
    EXPECT_GT(wide->horizontalScrollBar()->value(), 0);
}
