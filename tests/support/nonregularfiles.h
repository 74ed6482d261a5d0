#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// Files that are no plain text where a note, a package's part or a settings file
// should be, and ways to see that a read of them neither waits nor fills the memory
// without a faulty read hanging the test program or the machine.
namespace TestSupport {

// Runs `read` on this thread. Should it still be inside after far longer than any
// read of a small file takes (patienceMs), a writer opens and closes the FIFO at
// `fifo`, which lets a reader stuck in open() go on (it then reads nothing). True
// when `read` was stuck so.
bool blocksOnFifo(const QString &fifo, const std::function<void()> &read);

// Runs `read` with the process's address space bounded to what it takes now and
// `headroomBytes` more, so that a read following an endless file (a link to
// /dev/zero) fails its allocation at once instead of taking the machine's memory
// first. False when `read` threw std::bad_alloc.
bool fitsInMemory(qint64 headroomBytes, const std::function<void()> &read);

// Makes a FIFO at `path`; false when the file system has none.
bool makeFifo(const QString &path);
// Makes a sparse file of `bytes` at `path` (no disk is used for it).
bool makeSparseFile(const QString &path, qint64 bytes);

} // namespace TestSupport
