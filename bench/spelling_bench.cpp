#include "editor/spellchecker.h"

#include <benchmark/benchmark.h>

namespace {

// One line of `size` characters made of `piece` repeated.
QString lineOf(const QString &piece, qsizetype size)
{
    QString line;
    while (line.size() < size)
        line += piece;
    line.truncate(size);
    return line;
}

SpellChecker &checker()
{
    static SpellChecker shared(QStringLiteral("/usr/share/hunspell"), QStringLiteral("en_US"));
    return shared;
}

#define SIZES ->Arg(10 * 1024)->Arg(100 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond)

// Ordinary prose with an address, a mail address and a tag now and then.
void BM_SpellingProse(benchmark::State &state)
{
    const QString line =
        lineOf(QStringLiteral("A sentence with a mesage, see https://example.org/a?b=c and "
                              "mail@example.org or <a href=\"x\">this</a> [b]bold[/b]. "),
               state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(checker().misspelledRanges(line));
    state.SetBytesProcessed(int64_t(state.iterations()) * line.size());
}
BENCHMARK(BM_SpellingProse) SIZES;

// What starts an address or a tag but never ends one: each look-alike must not send
// a scan to the end of the line.
void BM_SpellingMarkupLookAlikes(benchmark::State &state)
{
    const QString line = lineOf(QStringLiteral("a:// <a x@ [b www."), state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(checker().misspelledRanges(line));
    state.SetBytesProcessed(int64_t(state.iterations()) * line.size());
}
BENCHMARK(BM_SpellingMarkupLookAlikes) SIZES;

} // namespace

BENCHMARK_MAIN();
