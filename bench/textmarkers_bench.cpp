#include "editor/criticmarkupinsertion.h"
#include "editor/tabactions.h"
#include "editor/textmarkers.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A note of about `size` characters of prose with brace pairs and stars that are no
// markers, so that every search has to look at all of it.
QString noteOf(qsizetype size)
{
    const QString block =
        QStringLiteral("A paragraph with {braces}, *stars* and **bold** text, a {== highlight ==} "
                       "and a list:\n* one\n* two {}\n\n");
    QString note;
    while (note.size() < size)
        note += block;
    note.truncate(size);
    return note;
}

#define SIZES ->Arg(10 * 1024)->Arg(100 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMicrosecond)

// The worst case of the jump: no marker at all.
void BM_FindMarkerNone(benchmark::State &state)
{
    const QString note = noteOf(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(TextMarkers::findMarkersInString(note, {note.size() / 2, 0},
                                                                  TextMarkers::Direction::Forward));
    state.SetBytesProcessed(int64_t(state.iterations()) * note.size());
}
BENCHMARK(BM_FindMarkerNone) SIZES;

// One marker at the very start, the caret at the end: the search wraps round.
void BM_FindMarkerWrapping(benchmark::State &state)
{
    const QString note = QStringLiteral("{* MarkPoint *}") + noteOf(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(TextMarkers::findMarkersInString(note, {note.size(), 0},
                                                                  TextMarkers::Direction::Forward));
        benchmark::DoNotOptimize(
            TextMarkers::findMarkersInString(note, {0, 0}, TextMarkers::Direction::Backward));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * note.size() * 2);
}
BENCHMARK(BM_FindMarkerWrapping) SIZES;

// Wrapping a selection of the whole note.
void BM_WrapWholeNote(benchmark::State &state)
{
    const QString note = noteOf(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(TextMarkers::insertMarker(note, {0, note.size()}));
        benchmark::DoNotOptimize(
            CriticMarkupInsertion::addCriticsMarkup(note, {0, note.size()}, 215));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * note.size() * 2);
}
BENCHMARK(BM_WrapWholeNote) SIZES;

// Writing and reading a tab-action file of `n` snippets of 200 characters.
void BM_TabActionFileRoundTrip(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.tabActions");
    QVariantMap actions;
    for (int i = 0; i < state.range(0); ++i)
        actions.insert(QStringLiteral("snippet%1").arg(i), noteOf(200));
    for (auto _ : state) {
        TabActions::writeTabActions(actions, path);
        QString error;
        benchmark::DoNotOptimize(TabActions::readTabActionFile(path, &error));
    }
}
BENCHMARK(BM_TabActionFileRoundTrip)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
