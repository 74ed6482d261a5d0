#pragma once

#include <QObject>

class QWidget;

// Turns a horizontal swipe over a window into "previous note" or "next note": a
// sideways scroll of a touchpad or a tilt of a mouse wheel, over a part of the window
// that has nothing to scroll sideways itself, and once it has gone far enough in one
// direction it says so, with swipedToPrevious() (to the right) or swipedToNext()
// (to the left). One touchpad swipe changes the note once.
class SwipeGesture : public QObject
{
    Q_OBJECT

public:
    // Wheel units (eighths of a degree) a swipe must travel sideways; one notch of a
    // mouse wheel is 120.
    static constexpr int threshold = 120;

    enum class Direction { None, Previous, Next };
    enum class Phase { Unphased, Begin, Update, End };

    // Watches the wheel events of `window`; the gesture belongs to it.
    explicit SwipeGesture(QWidget *window);

    // One sideways movement: the horizontal and vertical wheel deltas and the
    // gesture's phase. Answers the note to go to, at the moment the swipe crosses
    // the threshold; a touchpad swipe answers once, however far it goes on.
    Direction feed(int deltaX, int deltaY, Phase phase);

    // Whether a wheel event over `widget` scrolls something sideways there (a view
    // with a horizontal scroll range, or a web page), so that it is no swipe.
    static bool scrollsSideways(const QWidget *widget);

Q_SIGNALS:
    void swipedToPrevious();
    void swipedToNext();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *window_;
    int travelled_ = 0;
    bool spent_ = false;
};
