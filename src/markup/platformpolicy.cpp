/*
 * Keeps the generation in one process-wide atomic, newest by default; an Override swaps in its
 * value and restores the previous one when destroyed.
 */
#include "markup/platformpolicy.h"

#include <atomic>

namespace {
std::atomic<PlatformPolicy::Generation> &generation()
{
    static std::atomic<PlatformPolicy::Generation> value{
        PlatformPolicy::Generation::Version13OrLater};
    return value;
}
} // namespace

PlatformPolicy::Generation PlatformPolicy::current()
{
    return generation().load();
}

PlatformPolicy::Override::Override(Generation value) : previous_(generation().exchange(value)) {}

PlatformPolicy::Override::~Override()
{
    generation().store(previous_);
}
