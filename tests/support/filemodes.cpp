/*
 * Reads the calling thread's capability sets, clears the three file rights from the effective word
 * that holds capabilities 0 to 31, and remembers both effective words; the destructor writes them
 * back only when it cleared them itself.
 */
#include "support/filemodes.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
constexpr unsigned int fileRights =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

// Raw system calls on purpose: capset applies to the calling thread only.
bool getCaps(__user_cap_data_struct (&data)[2])
{
    // Version 3 takes two data words; pid 0 names the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool setCaps(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}
} // namespace

FileModesBind::FileModesBind()
{
    __user_cap_data_struct data[2] = {};
    if (!getCaps(data))
        return;
    saved_[0] = data[0].effective;
    saved_[1] = data[1].effective;
    if ((data[0].effective & fileRights) == 0) {
        active_ = true;
        return;
    }
    // Permitted still holds them, so the destructor may raise them again.
    data[0].effective &= ~fileRights;
    active_ = setCaps(data);
    restore_ = active_;
}

FileModesBind::~FileModesBind()
{
    if (!restore_)
        return;
    __user_cap_data_struct data[2] = {};
    if (!getCaps(data))
        return;
    data[0].effective = saved_[0];
    data[1].effective = saved_[1];
    setCaps(data);
}
