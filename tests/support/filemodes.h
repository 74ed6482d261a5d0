#pragma once

// Makes file modes bind the calling thread while it lives, as they bind an ordinary
// user: a process with root's file rights (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH,
// CAP_FOWNER) writes into read-only folders and reads unreadable ones, so tests of
// what happens when a folder cannot be written or read would test nothing there.
// The rights are taken out of the thread's effective set only and come back when
// the guard goes; for an ordinary user it changes nothing. Only this thread is
// affected, so the code under test must do its file work on it.
class FileModesBind
{
public:
    FileModesBind();
    ~FileModesBind();
    FileModesBind(const FileModesBind &) = delete;
    FileModesBind &operator=(const FileModesBind &) = delete;

    // Whether the modes bind now (the rights could be dropped, or were not held).
    bool active() const { return active_; }

private:
    bool active_ = false;
    bool restore_ = false;
    unsigned int saved_[2] = {0, 0};
};
