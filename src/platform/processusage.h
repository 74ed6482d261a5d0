#pragma once

#include <QtGlobal>

// What a process of ours uses now, as the system counts it.
struct ProcessUsage
{
    // Resident memory in bytes; -1 when unknown (the process is gone).
    qint64 residentBytes = -1;
    // Processor time spent so far (user and system), in milliseconds; -1 when unknown.
    qint64 processorMilliseconds = -1;

    bool isKnown() const { return residentBytes >= 0 && processorMilliseconds >= 0; }

    // Read in a few microseconds, without waiting on the process.
    static ProcessUsage of(qint64 pid);
};
