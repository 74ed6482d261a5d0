#include "markup/conversiondriver.h"
#include "markup/markdown/markdownconverter.h"
#include "platform/memoryallocator.h"
#include "platform/userdefaults.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#ifdef LOREWICK_HAVE_CMARK
#include <cmark.h>
#endif

#include <cstdlib>

namespace {

// A note that uses what people write: headings, paragraphs with emphasis, inline and
// reference links, lists (nested, ordered), quotes, code spans and blocks, e-mail
// addresses, a pipe table. Repeated with numbered headings up to the size asked for.
QString generatedNote(qsizetype bytes)
{
    const QString section = QStringLiteral(
        "## Section %1\n\n"
        "Some *emphasised* words, a **strong** statement and a [link](https://example.org/p%1) "
        "in a line of ordinary prose, with `inline code` and umlauts \u00e4\u00f6\u00fc.\n"
        "A second line of the same paragraph ends with two blanks  \n"
        "and goes on after a hard break; see [the reference][ref%1] too.\n\n"
        "- first item\n- second item with a [link](http://example.com/%1 \"Title\")\n"
        "\t- nested item\n- third item\n\n"
        "1. one\n2. two\n3. three\n\n"
        "> A quotation that runs\n> over two lines.\n\n"
        "    int main() { return %1; }\n    // code\n\n"
        "| Name | Qty |\n|:-----|----:|\n| Tea | %1 |\n\n"
        "Write to <someone%1@example.org> or visit <https://www.example.org/%1>.\n\n"
        "[ref%1]: https://example.net/ref/%1 \"Reference %1\"\n\n");
    QString text;
    for (int i = 0; text.size() * 2 < bytes; ++i)
        text += section.arg(i);
    return text;
}

// Through the conversion driver with the built-in engine, as the preview converts.
void convertThroughDriver(benchmark::State &state, const QString &language)
{
    const QString note = generatedNote(state.range(0));
    for (auto _ : state) {
        QString html = ConversionDriver::transformString(note, language, false);
        benchmark::DoNotOptimize(html);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * note.toUtf8().size());
}

void BM_Markdown(benchmark::State &state)
{
    convertThroughDriver(state, QStringLiteral("markdown"));
}
void BM_MarkdownExtra(benchmark::State &state)
{
    convertThroughDriver(state, QStringLiteral("markdownextra"));
}
// The driver hands MultiMarkdown to the external script unless an executable is set
// up, so the built-in converter is timed directly with its flavour.
void BM_MultiMarkdown(benchmark::State &state)
{
    const QString note = generatedNote(state.range(0));
    for (auto _ : state) {
        MarkdownConverter converter(note);
        converter.setFlavour(MarkdownFlavour::multiMarkdown());
        QString html = converter.transform();
        benchmark::DoNotOptimize(html);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * note.toUtf8().size());
}

#define SIZES ->Arg(10 << 10)->Arg(100 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_Markdown) SIZES;
BENCHMARK(BM_MarkdownExtra) SIZES;
BENCHMARK(BM_MultiMarkdown) SIZES;

#ifdef LOREWICK_HAVE_CMARK
void BM_Cmark(benchmark::State &state)
{
    const QByteArray note = generatedNote(state.range(0)).toUtf8();
    for (auto _ : state) {
        char *html = cmark_markdown_to_html(note.constData(), note.size(), CMARK_OPT_DEFAULT);
        benchmark::DoNotOptimize(html);
        std::free(html);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * note.size());
}
BENCHMARK(BM_Cmark) SIZES;
#endif

} // namespace

int main(int argc, char **argv)
{
    // As the application runs.
    MemoryAllocator::keepLargeBlocksAtHand();
    // The converters read their settings; keep them away from the user's store.
    QTemporaryDir settings;
    qputenv("LOREWICK_DEFAULTS_DIR", settings.path().toUtf8());
    QCoreApplication app(argc, argv);
    UserDefaults::standard().setBool(true, QLatin1String(ConversionDriver::useBuiltinKey));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
