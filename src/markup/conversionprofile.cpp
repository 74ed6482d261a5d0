#include "markup/conversionprofile.h"

#include "markup/conversionbudget.h"

#include <time.h>

namespace {
thread_local ConversionProfile::Observer *currentObserver = nullptr;
} // namespace

ConversionProfile::Observer ConversionProfile::setObserverForTesting(Observer observer)
{
    Observer previous = currentObserver ? *currentObserver : Observer();
    delete currentObserver;
    currentObserver = observer ? new Observer(std::move(observer)) : nullptr;
    return previous;
}

qint64 ConversionProfile::threadTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

ConversionProfile::Step::Step(QStringView name)
{
    // Every pass and every rule of a converter starts a step: where a conversion
    // past its time bound stops.
    ConversionBudget::checkpoint();
    if (!currentObserver)
        return;
    name_ = name.toString();
    start_ = threadTime();
}

ConversionProfile::Step::~Step()
{
    if (start_ < 0 || !currentObserver)
        return;
    (*currentObserver)(name_, threadTime() - start_);
}
