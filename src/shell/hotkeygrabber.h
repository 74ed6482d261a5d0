#pragma once

#include <QKeyCombination>

#include <functional>

// Something that holds one system-wide key combination for the program and calls
// back when it is pressed and released. At most one combination at a time.
class HotKeyGrabber
{
public:
    virtual ~HotKeyGrabber() = default;

    // Takes `combination`, letting go of the one held before. False when the
    // desktop refused it (another program holds it, or the key has no code here);
    // nothing is held then.
    virtual bool grab(QKeyCombination combination) = 0;
    // Lets go of the held combination, if any.
    virtual void release() = 0;
    // For tests only:
    virtual bool isHolding() const = 0;

    // Called on the GUI thread when the held combination was pressed and released.
    void setTriggered(std::function<void()> triggered) { triggered_ = std::move(triggered); }

protected:
    void trigger()
    {
        if (triggered_)
            triggered_();
    }

private:
    std::function<void()> triggered_;
};
