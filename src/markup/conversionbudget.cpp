#include "markup/conversionbudget.h"

#include <algorithm>
#include <new>

namespace {

// A checkpoint costs a few instructions; the clock costs tens of nanoseconds, and
// a search passes a checkpoint at every match.
constexpr int checkpointsPerClockRead = 64;
// The work a long pass reports between two readings of the clock: some tens of
// microseconds of the fastest pass, a few milliseconds of the slowest per unit.
constexpr qsizetype unitsPerClockRead = 64 * 1024;

struct Budget
{
    bool limited = false;
    std::chrono::steady_clock::time_point deadline;
    int untilClock = 0;
    qsizetype unitsUntilClock = 0;
    int untilFailure = 0;
};

thread_local Budget budget;

} // namespace

ConversionBudget::Scope::Scope(std::chrono::milliseconds limit)
    : previousLimited_(budget.limited), previousDeadline_(budget.deadline),
      previousUntilClock_(budget.untilClock), previousUnitsUntilClock_(budget.unitsUntilClock)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    budget.deadline = budget.limited ? std::min(budget.deadline, deadline) : deadline;
    budget.limited = true;
    // The first checkpoint reads the clock: a bound already passed stops the
    // conversion at once.
    budget.untilClock = 1;
    budget.unitsUntilClock = 0;
}

ConversionBudget::Scope::~Scope()
{
    budget.limited = previousLimited_;
    budget.deadline = previousDeadline_;
    budget.untilClock = previousUntilClock_;
    budget.unitsUntilClock = previousUnitsUntilClock_;
}

void ConversionBudget::checkpoint()
{
    Budget &b = budget;
    if (b.untilFailure > 0 && --b.untilFailure == 0)
        throw std::bad_alloc();
    if (!b.limited || --b.untilClock > 0)
        return;
    b.untilClock = checkpointsPerClockRead;
    if (std::chrono::steady_clock::now() >= b.deadline)
        throw Exceeded{};
}

void ConversionBudget::progress(qsizetype units)
{
    Budget &b = budget;
    if ((b.unitsUntilClock -= units) > 0)
        return;
    b.unitsUntilClock = unitsPerClockRead;
    if (b.limited && std::chrono::steady_clock::now() >= b.deadline)
        throw Exceeded{};
}

void ConversionBudget::failAllocationAtCheckpointForTesting(int count)
{
    budget.untilFailure = std::max(0, count);
}
