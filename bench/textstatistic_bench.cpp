/*
 * Times text statistics on generated Markdown notes of 10 KiB, 100 KiB and 1 MiB. Each size runs
 * twice: once on the raw text, and once with the "markdown" format named, which goes through the
 * markup conversion. Before any benchmark runs, main points the settings at a temporary directory,
 * switches the built-in conversion on and pins the number locale.
 */
#include "editor/textstatistic.h"
#include "editor/texttokens.h"
#include "markup/conversiondriver.h"
#include "platform/userdefaults.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A Markdown note of about `bytes` characters: headings, paragraphs with emphasis,
// numbers, abbreviations and quotations, and lists.
QString noteOf(qsizetype bytes)
{
    const QString block = QStringLiteral(
        "## Section\n\n"
        "The U.S.A. team met on 3.5 days in 2024, e.g. at 10.30. He said \u00ABStop!\u00BB "
        "and *left*; NASA kept **1,000** notes. Was it beautiful? Nobody knows: maybe.\n\n"
        "* one item\n* another item with a [link](http://example.org)\n\n");
    QString note;
    while (note.size() < bytes)
        note += block;
    // Cutting to length can end the note partway through a block. For example, 10 * 1024 gives
    // exactly 10240 characters.
    note.truncate(bytes);
    return note;
}

#define SIZES ->Arg(10 * 1024)->Arg(100 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond)

void BM_RawStatistics(benchmark::State &state)
{
    const QString note = noteOf(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(TextStatistic::textStatsForString(note));
    // This counts UTF-16 characters (QString size), not encoded bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * note.size());
}
BENCHMARK(BM_RawStatistics) SIZES;

void BM_StatisticsWithMarkup(benchmark::State &state)
{
    const QString note = noteOf(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            TextStatistic::textStatsForString(note, QStringLiteral("markdown")));
    state.SetBytesProcessed(int64_t(state.iterations()) * note.size());
}
BENCHMARK(BM_StatisticsWithMarkup) SIZES;

} // namespace

int main(int argc, char **argv)
{
    // The conversion reads its settings; keep them away from the user's store.
    QTemporaryDir settings;
    // This is set before the application and the defaults store exist. The setting below then
    // lands in the temporary directory, which is deleted when main returns.
    qputenv("LOREWICK_DEFAULTS_DIR", settings.path().toUtf8());
    QCoreApplication app(argc, argv);
    UserDefaults::standard().setBool(true, QLatin1String(ConversionDriver::useBuiltinKey));
    // The note's numbers, such as 1,000 and 3.5, are written in the en_US way.
    TextTokens::overrideNumberLocaleForTesting(QStringLiteral("en_US"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
