/*
 * Times ZephylConverter's transform on generated notes of three sizes, with Google Benchmark
 * supplying the timing loop and the program's main.
 */
#include "markup/zephyl/zephylconverter.h"

#include <benchmark/benchmark.h>

namespace {

// A Zephyl note of about `bytes` characters that uses every construct the
// converter knows, section after section.
QString zephylNote(qsizetype bytes)
{
    const QString section = QStringLiteral(
        "# Section %1\n"
        "\n"
        "Some **bold**, __underlined__ and ++emphasised++ words with a [[page%1]] link, a "
        "[https://example.org/%1::named link], an anchor [^ s%1] and a [^ s%1::jump].\n"
        "A bare https://example.org/page%1 address, photo%1.png, clip%1.mp4 and a "
        "reference==note %1== & more.\n"
        "\n"
        "- first item\n"
        "\t- nested item\n"
        "- second item\n"
        "\n"
        "1. numbered\n"
        "2. numbered again\n"
        "\n"
        ":: Term %1 : a definition : another one\n"
        "\n"
        "+table [;]|class=\"t\"+\n"
        "a;b;c\n"
        "1;2;3\n"
        "+endtable+\n"
        "\n"
        "+quote:Legend %1+\n"
        "quoted text\n"
        "+endquote+\n"
        "\n"
        "@@<span>inline</span>@@ and \\*escaped\\*\n"
        "\n");
    // The table of contents directive opens the note and the references directive closes it, so
    // every section lies between the two.
    QString text = QStringLiteral("+tableofcontents+\n\n");
    // Sections are appended until the length reaches `bytes`, so the note can exceed it by up to
    // one section.
    for (int i = 0; text.size() < bytes; ++i)
        text += section.arg(i);
    text += QStringLiteral("+showreferences+\n");
    return text;
}

void convertNote(benchmark::State &state)
{
    // The note is built once, outside the timed loop; only the converter's construction and
    // transform are timed.
    const QString note = zephylNote(state.range(0));
    for (auto _ : state) {
        ZephylConverter converter(note, true);
        benchmark::DoNotOptimize(converter.transform());
    }
    // The count is in QString characters, not UTF-8 bytes.
    state.SetBytesProcessed(state.iterations() * note.size());
}
// The three sizes are 10240, 102400 and 1048576 characters.
BENCHMARK(convertNote)->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
