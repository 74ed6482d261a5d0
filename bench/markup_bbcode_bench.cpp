#include "markup/bbcode/bbcodeconverter.h"
#include "markup/htmlentities.h"

#include <benchmark/benchmark.h>

namespace {

// About 100 KB of forum-style text: every kind of tag, a table and a raw block.
QString sampleNote()
{
    const QString block = QStringLiteral(
        "[h2]Part %1[/h2]\n"
        "Some [b]bold[/b], [i]italic[/i] and [color=red]red[/color] words with a "
        "[url=https://example.org/%1]link[/url] and [email=a@example.org]mail[/email].\n"
        "[quote=Al;%1]Quoted [u]text[/u][/quote]\n"
        "[list][*]one[*]two[/list]\n"
        "[table]\n[tr][td]a[/td][td]b[/td][/tr]\n[/table]\n"
        "+html+<span class=\"raw\">[b]kept[/b]</span>+endhtml+\n\n");
    QString text;
    for (int i = 0; text.size() < 50 * 1024; ++i)
        text += block.arg(i);
    return text;
}

void bbcodeTypicalNote(benchmark::State &state)
{
    const QString text = sampleNote();
    for (auto _ : state) {
        BBCodeConverter converter(text);
        QString out = converter.transform();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(bbcodeTypicalNote)->Unit(benchmark::kMillisecond);

// One line of many openers that never close: the worst case for pairing openers with closers.
void bbcodeUnclosedOpeners(benchmark::State &state)
{
    const QString text = QStringLiteral("[url=a]b").repeated(int(state.range(0)));
    for (auto _ : state) {
        BBCodeConverter converter(text);
        QString out = converter.transform();
        benchmark::DoNotOptimize(out);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(bbcodeUnclosedOpeners)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// Book metadata sized texts: the encoder makes one pass per table entry.
void entitiesEncodeMetadata(benchmark::State &state)
{
    const QString text = QStringLiteral("\u00C4rger & Co. \u2013 \u201CDie Stra\u00DFe\u201D, "
                                        "Band 2 <Neuausgabe>")
                             .repeated(int(state.range(0)));
    for (auto _ : state) {
        QString out = HTMLEntities::encodeEntitiesInString(text);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(entitiesEncodeMetadata)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
