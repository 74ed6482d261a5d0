#pragma once

// How the process's memory allocator treats the large blocks of a long note.
namespace MemoryAllocator {

// Keeps blocks of up to 32 MiB (the texts and conversions of a long note) in the heap
// and up to 128 MiB of freed memory at hand, instead of mapping fresh memory for every
// large string and handing it back when it is freed: each conversion of a long note
// would otherwise fault in every page of its working texts again, which on a virtual
// machine costs more than the conversion itself. Call first thing in main().
void keepLargeBlocksAtHand();

// Hands the freed memory the heap keeps at hand back to the system, away from the
// calling thread, once a long note's text and document are gone: kept, every note
// switched to would leave the process the larger by its size. Calls made while one
// runs are one.
void giveBackFreedMemory();

} // namespace MemoryAllocator
