#include "markup/conversionbudget.h"

#include <algorithm>
#include <new>

namespace {

// A checkpoint costs a few instructions; the clock costs tens of nanoseconds, and
// a search passes a checkpoint at every match.
constexpr int checkpointsPerClockRead = 64;

struct Budget
{
    bool limited = false;
    std::chrono::steady_clock::time_point deadline;
    int untilClock = 0;
    int untilFailure = 0;
};

thread_local Budget budget;

} // namespace

ConversionBudget::Scope::Scope(std::chrono::milliseconds limit)
    : previousLimited_(budget.limited), previousDeadline_(budget.deadline),
      previousUntilClock_(budget.untilClock)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    budget.deadline = budget.limited ? std::min(budget.deadline, deadline) : deadline;
    budget.limited = true;
    // The first checkpoint reads the clock: a bound already passed stops the
    // conversion at once.
    budget.untilClock = 1;
}

ConversionBudget::Scope::~Scope()
{
    budget.limited = previousLimited_;
    budget.deadline = previousDeadline_;
    budget.untilClock = previousUntilClock_;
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

void ConversionBudget::failAllocationAtCheckpointForTesting(int count)
{
    budget.untilFailure = std::max(0, count);
}
