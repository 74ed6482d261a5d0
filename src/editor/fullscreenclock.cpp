/*
 * Drives the full-screen clock label. start() creates the date formatter if none exists yet, shows
 * the time at once, then starts the timer, whose timeouts call showTime() every tickMs until
 * stop().
 */
#include "editor/fullscreenclock.h"

#include "editor/editordefaults.h"
#include "shared/datehelper.h"

#include <QApplication>
#include <QDateTime>

FullScreenClock::FullScreenClock(QWidget *parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    // Scrolling over the clock scrolls as over the background.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setInterval(tickMs);
    connect(&timer_, &QTimer::timeout, this, &FullScreenClock::showTime);
}

FullScreenClock::~FullScreenClock() = default;

void FullScreenClock::start()
{
    if (!formatter_)
        formatter_ = std::make_unique<DateHelper>();
    showTime();
    timer_.start();
}

void FullScreenClock::stop()
{
    timer_.stop();
}

void FullScreenClock::showTime()
{
    // showTime() is public and can run before start(), so it also creates the formatter on first
    // use.
    if (!formatter_)
        formatter_ = std::make_unique<DateHelper>();
    setText(formatter_->shortTime(QDateTime::currentDateTime()));
}

void FullScreenClock::setPointSize(qreal points)
{
    // A size of zero or less falls back to 25 points.
    setFont(
        EditorDefaults::fontForSettings(QApplication::font().family(), points > 0 ? points : 25));
}

void FullScreenClock::setColour(const QColor &colour)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, colour);
    setPalette(p);
}
