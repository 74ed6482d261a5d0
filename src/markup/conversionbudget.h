#pragma once

#include <QtGlobal>

#include <chrono>

// How long a built-in conversion may run. The converters pass a checkpoint at every
// pass, every rule and every match a search finds, and report their progress inside
// every pass that works through a long text in one go; past the conversion's
// deadline either throws, and the conversion fails as a whole instead of holding its
// thread (and the preview, an export or the command-line converter waiting for it)
// for as long as a hostile note takes.
//
// Thread rules: the deadline belongs to the calling thread; a thread without a
// scope converts without a bound.
class ConversionBudget
{
public:
    // What a checkpoint past the deadline throws. It is no std::exception: the
    // passes that log an exception and go on with the next pass must not go on
    // after this one.
    struct Exceeded
    {
    };

    // While a scope lives, the conversions on its thread end `limit` from now (or
    // at an enclosing scope's deadline, if that comes first).
    class Scope
    {
    public:
        explicit Scope(std::chrono::milliseconds limit);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        bool previousLimited_;
        std::chrono::steady_clock::time_point previousDeadline_;
        int previousUntilClock_;
        qsizetype previousUnitsUntilClock_;
    };

    // Throws Exceeded past the deadline of the calling thread. Cheap: the clock is
    // read at one checkpoint in many.
    static void checkpoint();

    // For a pass that works through a long text in one go (a walk over its
    // characters or lines, a loop over many pieces, the writing of a long result):
    // `units` of work were done since the last call (characters read or written,
    // pieces handled). Once some tens of thousands have gathered, the deadline is
    // checked as checkpoint() checks it (throwing Exceeded past it), so a single
    // line of many megabytes stops within milliseconds of the deadline too. It
    // costs a call: report per line, per piece or per block of characters, not per
    // character. A thread without a scope only counts.
    static void progress(qsizetype units);

    // progress() for a loop whose single round is too cheap for a call: the rounds
    // (or the units each gives) are gathered here and reported a batch at a time.
    class Meter
    {
    public:
        void add(qsizetype units = 1)
        {
            if ((pending_ += units) >= batch) {
                progress(pending_);
                pending_ = 0;
            }
        }

    private:
        static constexpr qsizetype batch = 4096;
        qsizetype pending_ = 0;
    };

    // For tests: the `count`th checkpoint from now on the calling thread throws
    // std::bad_alloc, as an allocation inside a pass does when memory runs out;
    // 0 turns it off.
    static void failAllocationAtCheckpointForTesting(int count);
};
