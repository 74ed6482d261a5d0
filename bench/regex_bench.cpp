/*
 * Times the Regex wrapper's replaceAll with capture-group templates and its static replaceLiteral
 * over a generated note, reporting throughput in bytes; the last benchmark instead grows the
 * number of literal hits and asks the library to fit time against it.
 */
#include "platform/regex.h"

#include <benchmark/benchmark.h>

namespace {

// About 1 MB of UTF-16 text that looks like a note: prose with emphasis, links
// and headings, so that the patterns find a realistic number of hits.
QString sampleNote()
{
    const QString paragraph = QStringLiteral(
        "## Heading %1\n"
        "Some *emphasised* words and a [link](https://example.org/page%1) in a line of "
        "ordinary prose, with umlauts \u00e4\u00f6\u00fc and an emoji \U0001F600.\n\n");
    QString text;
    // Stops at the first paragraph that takes the text past 524288 UTF-16 units, so it overshoots
    // by at most one paragraph; the emoji counts as two units.
    for (int i = 0; text.size() < 512 * 1024; ++i)
        text += paragraph.arg(i);
    return text;
}

void replaceAllWithTemplate(benchmark::State &state)
{
    const QString text = sampleNote();
    const Regex regex(QStringLiteral("\\[(.*?)\\]\\((.*?)\\)"));
    for (auto _ : state) {
        QString out = regex.replaceAll(text, QStringLiteral("<a href=\"$2\">$1</a>"));
        benchmark::DoNotOptimize(out);
    }
    // Counts two bytes per UTF-16 unit of the input, not of the output.
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(replaceAllWithTemplate)->Unit(benchmark::kMillisecond);

void replaceAllManyShortHits(benchmark::State &state)
{
    const QString text = sampleNote();
    const Regex regex(QStringLiteral("(?m)^(#{1,6}) (.*)$"));
    const Regex emphasis(QStringLiteral("\\*(\\S.*?)\\*"));
    for (auto _ : state) {
        // The heading pass runs first and its output feeds the emphasis pass, so each iteration
        // scans the text twice.
        QString out = emphasis.replaceAll(regex.replaceAll(text, QStringLiteral("<h$1>$2</h$1>")),
                                          QStringLiteral("<em>$1</em>"));
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(replaceAllManyShortHits)->Unit(benchmark::kMillisecond);

void replaceLiteralEveryWord(benchmark::State &state)
{
    const QString text = sampleNote();
    for (auto _ : state) {
        QString out = Regex::replaceLiteral(text, QStringLiteral(" "), QStringLiteral("&nbsp;"));
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(replaceLiteralEveryWord)->Unit(benchmark::kMillisecond);

// The time per call must grow with the number of hits, not with its square.
void replaceLiteralHits(benchmark::State &state)
{
    const QString text = QStringLiteral("{++x++} ").repeated(state.range(0));
    for (auto _ : state) {
        QString out = Regex::replaceLiteral(text, QStringLiteral("{++"), QStringLiteral("<ins>"));
        benchmark::DoNotOptimize(out);
    }
    state.SetComplexityN(state.range(0));
}
// Multiplier 4 from 1024 to 262144 gives five sizes; at eight units per hit, the largest text
// holds 2 Mi units.
BENCHMARK(replaceLiteralHits)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity();

} // namespace

BENCHMARK_MAIN();
