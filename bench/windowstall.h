#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <functional>

// Runs the window's events until `done()`, ticking every millisecond: the largest gap
// between two ticks (or from the clock's start to the first tick, or from the last to
// the end) in milliseconds. The longest time the window could not have answered.
inline double longestStall(const QElapsedTimer &clock, const std::function<bool()> &done)
{
    qint64 last = clock.elapsed();
    qint64 largest = last;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        largest = qMax(largest, now - last);
        last = now;
    });
    ticker.start(1);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    ticker.stop();
    return double(qMax(largest, clock.elapsed() - last));
}
