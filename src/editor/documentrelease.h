#pragma once

#include <memory>

class QTextDocument;

// A document no longer shown, let go of without holding the window: deleting (or
// clearing) one of millions of characters at once takes the window's thread a
// tenth of a second or more. It is emptied from its end a slice per turn of the
// events, then deleted. Nobody hears of the slices going (its signals and its
// layout's are blocked). Its parent, if any, stays: it goes with the parent at the
// latest. The slices wait while freed memory goes back to the system (see
// MemoryAllocator::isGivingBack()), and what they free goes back a few megabytes at a
// time.
class DocumentRelease
{
public:
    // About a millisecond of the window's time per slice.
    static constexpr int slice = 32 * 1024;

    static void letGoOf(QTextDocument *document);

    // A document built away from the window's thread belongs to the window's
    // thread once built: whoever lets go of it last, on whichever thread, has it
    // deleted there.
    struct Deleter
    {
        void operator()(QTextDocument *document) const;
    };
    using Built = std::unique_ptr<QTextDocument, Deleter>;
};
