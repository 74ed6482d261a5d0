/*
 * Measures note file operations on notes built in temporary folders: duplicating, moving, trashing
 * and restoring a note, and finding a free file name. Each note is a text file plus an attachment
 * folder of the same base name. Each benchmark builds its files once, before its timed loop. The
 * copy benchmark removes its copies outside the timed part, and the move benchmark swaps direction
 * each pass, so every iteration starts from the same layout.
 */
#include "library/notes/notefileoperations.h"
#include "platform/filemanager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void writeBytes(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // Fills the 1 MiB block with a repeating letter pattern rather than one byte; for example, i =
    // 1 gives 'a' + 31 % 26, which is 'f'.
    QByteArray block(1 << 20, 'x');
    for (int i = 0; i < block.size(); ++i)
        block[i] = char('a' + (i * 31) % 26);
    for (qint64 written = 0; written < size; written += block.size())
        file.write(block.constData(), qMin<qint64>(block.size(), size - written));
}

// A note of 4 KiB with an attachment folder of `megabytes` MiB in four files.
void makeNote(const QString &folder, int megabytes)
{
    writeBytes(folder + QStringLiteral("Idea.txt"), 4096);
    QDir().mkpath(folder + QStringLiteral("Idea"));
    for (int i = 0; i < 4; ++i)
        writeBytes(folder + QStringLiteral("Idea/part%1.bin").arg(i),
                   qint64(megabytes) * (1 << 20) / 4);
}

// Duplicate: copy, compare with the source, copy labels and dates.
void BM_DuplicateNoteWithAttachments(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Journal")) + QLatin1Char('/');
    const QString target = dir.filePath(QStringLiteral("Work")) + QLatin1Char('/');
    QDir().mkpath(source);
    QDir().mkpath(target);
    makeNote(source, int(state.range(0)));
    for (auto _ : state) {
        const NoteFileOperations::Result result =
            NoteFileOperations::copyNote(source, QStringLiteral("Idea.txt"), target);
        // Removal is left out of the timing, and it clears the target so the next copy starts as
        // the first one did.
        state.PauseTiming();
        FileManager::removeItem(target + result.fileName);
        FileManager::removeItem(target + QStringLiteral("Idea"));
        state.ResumeTiming();
    }
    // Only the attachment MiB are counted, not the 4 KiB text.
    state.SetBytesProcessed(state.iterations() * state.range(0) * (1 << 20));
}
BENCHMARK(BM_DuplicateNoteWithAttachments)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

// A move across file systems goes the same way and removes the source after; within
// one file system it is two renames.
void BM_MoveNoteWithinOneFileSystem(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("A")) + QLatin1Char('/');
    const QString b = dir.filePath(QStringLiteral("B")) + QLatin1Char('/');
    QDir().mkpath(a);
    QDir().mkpath(b);
    makeNote(a, int(state.range(0)));
    // Moving back and forth keeps the note where the next move expects it.
    bool forth = true;
    for (auto _ : state) {
        NoteFileOperations::moveNote(forth ? a : b, QStringLiteral("Idea.txt"), forth ? b : a);
        forth = !forth;
    }
}
BENCHMARK(BM_MoveNoteWithinOneFileSystem)->Arg(64)->Unit(benchmark::kMicrosecond);

// Trash and put back: what a delete and its undo cost.
void BM_TrashAndRestoreNote(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    makeNote(folder, 1);
    for (auto _ : state) {
        // A fresh Trashed each pass carries what restoreNote needs to put this note back.
        NoteFileOperations::Trashed trashed;
        NoteFileOperations::trashNote(folder, QStringLiteral("Idea.txt"), &trashed);
        NoteFileOperations::restoreNote(trashed);
    }
}
BENCHMARK(BM_TrashAndRestoreNote)->Unit(benchmark::kMicrosecond);

// The next free number beside `n` numbered copies.
void BM_FreeFileName(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    writeBytes(folder + QStringLiteral("Idea.txt"), 10);
    // Adds "Idea (2).txt" through "Idea (n).txt"; with n = 10 that is nine numbered copies beside
    // Idea.txt.
    for (int i = 2; i <= state.range(0); ++i)
        writeBytes(folder + QStringLiteral("Idea (%1).txt").arg(i), 10);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            NoteFileOperations::freeFileName(folder, QStringLiteral("Idea.txt")));
}
BENCHMARK(BM_FreeFileName)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
