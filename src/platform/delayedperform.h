#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Cancellable delayed runs on the main event loop, named by their target object and
// a key. Each perform() schedules one run, so several may be pending under the same
// target and key; cancel() drops them all. A pending run dies with its target: it is
// never called after the target is destroyed.
//
// Main thread only, for targets living there; other calls are logged and ignored.
class DelayedPerform
{
public:
    using Action = std::function<void()>;

    // Runs `action` once, after at least `delayMs` milliseconds (negative = 0), from
    // the event loop. Runs due at the same time go in the order they were scheduled.
    static void perform(QObject *target, const QString &key, int delayMs, Action action);
    // Drops every pending run of `target` under `key`.
    static void cancel(QObject *target, const QString &key);
    static void cancelAll(QObject *target);
    // cancel + perform: the debounce. Many quick re-arms give one run, `delayMs`
    // after the last of them.
    static void rearm(QObject *target, const QString &key, int delayMs, Action action);
    // rearm() that never puts the run off past `longestMs` after the first re-arm of
    // a burst (a burst begins when nothing is pending under the key): a burst that
    // never pauses still runs at least that often.
    static void rearmWithin(QObject *target, const QString &key, int delayMs, int longestMs,
                            Action action);

    static bool isPending(QObject *target, const QString &key);
    static int pendingCount(QObject *target, const QString &key);
    static int pendingCount(QObject *target);

    // For tests: while a ManualClock exists, runs scheduled from then on are not
    // timed by the event loop but wait until the clock is moved on, so a debounce
    // can be checked to the millisecond and without waiting. Runs that are still
    // pending when the clock goes get real timers for the time they had left.
    // Main thread only; one clock at a time.
    class ManualClock
    {
    public:
        ManualClock();
        ~ManualClock();
        ManualClock(const ManualClock &) = delete;
        ManualClock &operator=(const ManualClock &) = delete;

        // Moves the clock on by `ms` (negative = 0) and runs what falls due, in the
        // order of their due times (then of scheduling), each at its own moment:
        // a run that schedules another sees the clock at its due time.
        void advance(int ms);
        qint64 elapsed() const { return now_; }

    private:
        friend class DelayedPerform;
        qint64 now_ = 0;
    };
};
