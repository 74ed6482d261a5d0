#pragma once

#include <functional>

// How the process's memory allocator treats the large blocks of a long note.
namespace MemoryAllocator {

// Keeps blocks of up to 32 MiB (the texts and conversions of a long note) in the heap
// and up to 128 MiB of freed memory at hand, instead of mapping fresh memory for every
// large string and handing it back when it is freed: each conversion of a long note
// would otherwise fault in every page of its working texts again, which on a virtual
// machine costs more than the conversion itself. Call first thing in main().
void keepLargeBlocksAtHand();

// Gives the allocator's large blocks and heap huge pages where the system gives them
// on request: a long note's buffers (the document's own text and pieces, which grow
// and are copied whole) then fault in 2 MiB at a time rather than 4 KiB, which on a
// virtual machine holds the window a tenth of a second for 30 MB. glibc reads this
// once, as a process starts: the first call starts the program again with it, the
// same process with the same arguments, and the environment its own children get is
// put back as it was. Call first thing in main(), before anything else runs.
void useHugePages(char *argv[]);

// Hands the freed memory the heap keeps at hand back to the system, away from the
// calling thread, once a long note's text and document are gone: kept, every note
// switched to would leave the process the larger by its size. Calls made while one
// runs are one.
void giveBackFreedMemory();

// Whether freed memory is being handed back right now. The hand-back holds the heap
// it walks locked until it is done (tens of milliseconds for a long note's hundreds
// of megabytes), and whoever frees or takes memory there meanwhile waits for it:
// the window's thread puts off work that frees much (letting go of a document)
// while this is true.
bool isGivingBack();

// Tests hold the hand-back: `hold` runs on its thread, once it counts as running and
// before any memory goes back. Empty: none.
void setBeforeGivingBackForTesting(std::function<void()> hold);

} // namespace MemoryAllocator
