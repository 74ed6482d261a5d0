// The built-in converters on real notes (1 KiB to 8 MiB, per keystroke at 100 KiB)
// and on every family of hostile texts the scaling test watches, with libcmark on
// the same Markdown for comparison.
//
// Real Markdown: the Markdown documentation Debian installs (the Node.js API pages
// under /usr/share/doc/nodejs/api), concatenated to the size asked for; Textile and
// Wikitext: the same pages turned into those languages by pandoc, when it is
// installed. Zephyl and BBCode have no such corpus: notes written with every
// construct of the language stand in for them.
//
// Documents: every other Markdown document under /usr/share/doc (READMEs, news and
// change logs, manuals: code blocks, inline code, HTML, escapes, links, e-mail
// addresses), whole documents in a fixed mixed order, repeated up to the size; the
// other languages by pandoc as above. `--documents` prints the table of ours,
// libcmark and md4c (when installed) at 100 KiB to 8 MiB, the best of a few runs of
// processor time, with the growth per doubling; BBCode and Zephyl, which pandoc does
// not write, twice: on their own notes, and on the documents as they are written
// ("bbcode as written", "zephyl as written": real text, little of their markup):
//
//   build/bin/bench_converters_scaling_bench --documents [runs] [column...]
//       (only those columns, beside libcmark: `--documents 5 textile`)
//
// Prose: the large notes of the help pages' prose (tests/markup/largenotes.h) in
// every language, the same note for Markdown and libcmark, at 100 KiB to 8 MiB.
//
//   build/bin/bench_converters_scaling_bench --benchmark_filter=Real
//   build/bin/bench_converters_scaling_bench --benchmark_filter=Prose
//   build/bin/bench_converters_scaling_bench --passes [KiB]   (the prose, 100 KiB unless
//                                                              given, pass by pass)
//   build/bin/bench_converters_scaling_bench --benchmark_filter='Hostile/textile'
//   build/bin/bench_converters_scaling_bench --hostile-passes textile 'run of "|"'
//       (those families at 100 KiB, pass by pass)
//   build/bin/bench_converters_scaling_bench --hostile-table [language] [family]
//       (every hostile family at 100 KiB and 1 MiB, tab-separated, with the growth)
//   build/bin/bench_converters_scaling_bench --hostile-dump DIR [family]
//       (each family's text at 100 KiB as a file of DIR, for timing whole conversion
//       processes: bench/trials/hostile_process_trial.py)

#include "../tests/markup/hostiletexts.h"
#include "../tests/markup/largenotes.h"
#include "markup/conversiondriver.h"
#include "markup/conversionprofile.h"
#include "markup/markdown/markdownconverter.h"
#include "platform/memoryallocator.h"
#include "platform/userdefaults.h"

#include "realnotes.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#ifdef LOREWICK_HAVE_CMARK
#include <cmark.h>
#endif
#ifdef LOREWICK_HAVE_MD4C
#include <md4c-html.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>

namespace {

const QStringList languages = {u"markdown"_qs, u"markdownextra"_qs, u"multimarkdown"_qs,
                               u"textile"_qs,  u"wikitext"_qs,      u"bbcode"_qs,
                               u"zephyl"_qs};

using RealNotes::documentsCorpus;
using RealNotes::markdownCorpus;

// A Markdown corpus in another language, by pandoc; empty without pandoc.
QString pandocCorpus(const QString &format, const QString &markdown = markdownCorpus())
{
    static std::map<std::pair<QString, size_t>, QString> cache;
    const std::pair<QString, size_t> key{format, qHash(markdown)};
    auto found = cache.find(key);
    if (found != cache.end())
        return found->second;
    QProcess pandoc;
    pandoc.start(u"pandoc"_qs, {u"-f"_qs, u"gfm"_qs, u"-t"_qs, format});
    QString text;
    if (pandoc.waitForStarted()) {
        pandoc.write(markdown.toUtf8());
        pandoc.closeWriteChannel();
        pandoc.waitForFinished(600000);
        text = QString::fromUtf8(pandoc.readAllStandardOutput());
    }
    cache[key] = text;
    return text;
}

QString zephylSection(int i)
{
    return QStringLiteral(
               "# Section %1\n\n"
               "Some **bold** and ++emphasised++ words, a [https://example.org/p%1::named link], "
               "a rooted [[page%1]] link, a bare https://example.org/x%1 address and an "
               "image (A photo)[pics/photo%1.png].\n"
               "A second line with ==a reference %1== and ^^super^^ text, __underlined__ and "
               "--struck-- words.\n\n"
               "* first item\n* second item\n\t* nested item\n\n"
               "1. one\n2. two\n\n"
               ":: Term %1 : a definition\n\n"
               "+quote: Someone+\nA quotation.\n+endquote+\n\n"
               "+code+\nint main() { return %1; }\n+endcode+\n\n"
               "+table+\n!!Name\n!!Qty\n\nTea\n%1\n+endtable+\n\n")
        .arg(i);
}

QString bbcodeSection(int i)
{
    return QStringLiteral(
               "[h2]Section %1[/h2]\n"
               "Some [b]bold[/b], [i]italic[/i] and [u]underlined[/u] words, a "
               "[url=https://example.org/%1]link[/url] and [url]https://example.org/x[/url].\n"
               "[quote=Someone;%1]A quotation[/quote]\n"
               "[list][*]one[*]two[/list]\n"
               "[color=red]red[/color] [size=12]sized[/size] [img]pic%1.png[/img]\n"
               "[code]int main() { return %1; }[/code]\n\n")
        .arg(i);
}

QString syntheticCorpus(const QString &language, qsizetype size)
{
    QString text;
    for (int i = 0; text.size() < size; ++i)
        text += language == u"zephyl"_qs ? zephylSection(i) : bbcodeSection(i);
    return text;
}

// A real note of `bytes` (UTF-8) in the language: the corpus repeated and cut at a
// line end (the Node.js pages, or with `documents` the other documents).
QString realNote(const QString &language, qsizetype bytes, bool documents = false)
{
    const QString markdown = documents ? documentsCorpus() : markdownCorpus();
    QString corpus;
    if (language.startsWith(u"markdown"_qs) || language == u"multimarkdown"_qs)
        corpus = markdown;
    else if (language == u"textile"_qs)
        corpus = pandocCorpus(u"textile"_qs, markdown);
    else if (language == u"wikitext"_qs)
        corpus = pandocCorpus(u"mediawiki"_qs, markdown);
    if (corpus.isEmpty())
        corpus = syntheticCorpus(language, 1 << 20);
    return RealNotes::repeatedTo(corpus, bytes);
}

// Converts `note` with the built-in converter of `language`, over and over.
void conversionBenchmark(benchmark::State &state, const QString &language, const QString &note)
{
    for (auto _ : state) {
        QString html = ConversionDriver::builtinConversion(note, language);
        benchmark::DoNotOptimize(html);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * note.toUtf8().size());
}

#ifdef LOREWICK_HAVE_CMARK
// The same for libcmark on a Markdown note.
void cmarkBenchmark(benchmark::State &state, const QString &markdown)
{
    const QByteArray note = markdown.toUtf8();
    for (auto _ : state) {
        char *html = cmark_markdown_to_html(note.constData(), note.size(), CMARK_OPT_DEFAULT);
        benchmark::DoNotOptimize(html);
        std::free(html);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * note.size());
}
#endif

// A prose note of `bytes` (UTF-8) in the language, cut at a line end.
QString proseNote(const QString &language, qsizetype bytes)
{
    static std::map<std::pair<QString, qsizetype>, QString> cache;
    auto found = cache.find({language, bytes});
    if (found != cache.end())
        return found->second;
    QByteArray utf8 = LargeNotes::note(language, bytes + 4096).toUtf8().left(bytes);
    const qsizetype lineEnd = utf8.lastIndexOf('\n');
    if (lineEnd > 0)
        utf8.truncate(lineEnd + 1);
    return cache[{language, bytes}] = QString::fromUtf8(utf8);
}

void hostileBenchmark(benchmark::State &state, const QString &language,
                      const HostileTexts::Family &family)
{
    const QString text = family.make(state.range(0));
    for (auto _ : state) {
        QString html = ConversionDriver::builtinConversion(text, language);
        benchmark::DoNotOptimize(html);
    }
}

void registerAll()
{
    const std::vector<int64_t> realSizes = {100 << 10, 1 << 20, 2 << 20, 4 << 20, 8 << 20};
    for (const QString &language : languages) {
        auto *b = benchmark::RegisterBenchmark(
            ("Real/" + language.toStdString()).c_str(), [language](benchmark::State &state) {
                conversionBenchmark(state, language, realNote(language, state.range(0)));
            });
        for (const int64_t size : realSizes)
            b->Arg(size);
        b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
    }
#ifdef LOREWICK_HAVE_CMARK
    auto *c = benchmark::RegisterBenchmark("Real/cmark", [](benchmark::State &state) {
        cmarkBenchmark(state, realNote(u"markdown"_qs, state.range(0)));
    });
    for (const int64_t size : realSizes)
        c->Arg(size);
    c->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
#endif
    // Every language from 100 KiB to 8 MiB (each doubling from 1 MiB shows how it
    // grows), the Markdown flavours paired with libcmark on the same note.
    const std::vector<int64_t> proseSizes = {100 << 10, 1 << 20, 2 << 20, 4 << 20, 8 << 20};
    for (const QString &language : languages) {
        auto *b = benchmark::RegisterBenchmark(
            ("Prose/" + language.toStdString()).c_str(), [language](benchmark::State &state) {
                conversionBenchmark(state, language, proseNote(language, state.range(0)));
            });
        for (const int64_t size : proseSizes)
            b->Arg(size);
        b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
    }
#ifdef LOREWICK_HAVE_CMARK
    auto *cp = benchmark::RegisterBenchmark("Prose/cmark", [](benchmark::State &state) {
        cmarkBenchmark(state, proseNote(u"markdown"_qs, state.range(0)));
    });
    for (const int64_t size : proseSizes)
        cp->Arg(size);
    cp->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
#endif
    for (const QString &language : languages) {
        for (const HostileTexts::Family &family : HostileTexts::families()) {
            benchmark::RegisterBenchmark(
                ("Hostile/" + language.toStdString() + "/" + family.name.toStdString()).c_str(),
                [language, family](benchmark::State &state) {
                    hostileBenchmark(state, language, family);
                })
                ->Arg(100 << 10)
                ->Arg(1 << 20)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond)
                ->MeasureProcessCPUTime()
                ->UseRealTime();
        }
    }
}

// The least processor time of `runs` calls of `convert`, in milliseconds.
double bestMilliseconds(int runs, const std::function<void()> &convert)
{
    qint64 best = std::numeric_limits<qint64>::max();
    for (int run = 0; run < runs; ++run) {
        const qint64 start = ConversionProfile::threadTime();
        convert();
        best = std::min(best, ConversionProfile::threadTime() - start);
    }
    return double(best) / 1e6;
}

// The documents table: per size, each language and the two C libraries on the same
// Markdown note; then each Markdown flavour over libcmark, and the growth per
// doubling from 1 MiB.
void printDocumentsTable(int runs, const QStringList &only)
{
    const std::vector<qsizetype> sizes = {100 << 10, 1 << 20, 2 << 20, 4 << 20, 8 << 20};
    std::vector<QString> columns(languages.cbegin(), languages.cend());
    columns.push_back(u"bbcode as written"_qs);
    columns.push_back(u"zephyl as written"_qs);
#ifdef LOREWICK_HAVE_CMARK
    columns.push_back(u"libcmark"_qs);
#endif
#ifdef LOREWICK_HAVE_MD4C
    columns.push_back(u"md4c"_qs);
#endif
    if (!only.isEmpty()) {
        std::erase_if(columns, [&only](const QString &column) {
            return column != u"libcmark"_qs && !only.contains(column);
        });
    }
    std::map<std::pair<QString, qsizetype>, double> ms;
    std::printf("corpus: %lld KiB of Markdown documents\n",
                static_cast<long long>(documentsCorpus().toUtf8().size() >> 10));
    std::printf("| size |");
    for (const QString &column : columns)
        std::printf(" %s |", qPrintable(column));
    std::printf("\n|---|");
    for (std::size_t k = 0; k < columns.size(); ++k)
        std::printf("---|");
    std::printf("\n");
    for (const qsizetype size : sizes) {
        const int times = size > (1 << 20) ? std::max(1, runs / 2) : runs;
        std::printf("| %lld KiB |", static_cast<long long>(size >> 10));
        for (const QString &column : columns) {
            double spent = 0;
            if (column == u"libcmark"_qs || column == u"md4c"_qs) {
                const QByteArray note = realNote(u"markdown"_qs, size, true).toUtf8();
#ifdef LOREWICK_HAVE_CMARK
                if (column == u"libcmark"_qs) {
                    spent = bestMilliseconds(times, [&note] {
                        char *html = cmark_markdown_to_html(note.constData(), note.size(),
                                                            CMARK_OPT_DEFAULT);
                        benchmark::DoNotOptimize(html);
                        std::free(html);
                    });
                }
#endif
#ifdef LOREWICK_HAVE_MD4C
                if (column == u"md4c"_qs) {
                    spent = bestMilliseconds(times, [&note] {
                        std::string html;
                        html.reserve(note.size() * 2);
                        md_html(
                            note.constData(), MD_SIZE(note.size()),
                            [](const MD_CHAR *text, MD_SIZE length, void *into) {
                                static_cast<std::string *>(into)->append(text, length);
                            },
                            &html, MD_DIALECT_COMMONMARK, 0);
                        benchmark::DoNotOptimize(html);
                    });
                }
#endif
            } else {
                const bool asWritten = column.endsWith(u" as written"_qs);
                const QString language = column.section(u' ', 0, 0);
                const QString note = realNote(asWritten ? u"markdown"_qs : language, size, true);
                spent = bestMilliseconds(times, [&] {
                    benchmark::DoNotOptimize(ConversionDriver::builtinConversion(note, language));
                });
            }
            ms[{column, size}] = spent;
            std::printf(" %.1f |", spent);
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    std::printf("\nover libcmark, and growth per doubling (1 to 8 MiB, the largest):\n");
    for (const QString &column : columns) {
        std::printf("%-18s", qPrintable(column));
        const double cmark = ms[{u"libcmark"_qs, sizes[0]}];
        if (column.contains(u"markdown"_qs) && cmark > 0) {
            for (const qsizetype size : sizes)
                std::printf(" x%.1f", ms[{column, size}] / ms[{u"libcmark"_qs, size}]);
        }
        double growth = 0;
        for (std::size_t k = 2; k < sizes.size(); ++k)
            growth = std::max(growth, ms[{column, sizes[k]}] / ms[{column, sizes[k - 1]}]);
        std::printf("   growth %.2f\n", growth);
    }
}

// The processor time of each pass of converting `note`, the costliest first (passes
// nest: a rule is counted inside its pass too).
void printPassesOf(const QString &language, const QString &title, const QString &note, int runs)
{
    std::map<QString, qint64> spent;
    ConversionProfile::setObserverForTesting(
        [&spent](const QString &step, qint64 nanoseconds) { spent[step] += nanoseconds; });
    const qint64 start = ConversionProfile::threadTime();
    for (int run = 0; run < runs; ++run)
        benchmark::DoNotOptimize(ConversionDriver::builtinConversion(note, language));
    const qint64 total = ConversionProfile::threadTime() - start;
    ConversionProfile::setObserverForTesting({});
    std::vector<std::pair<qint64, QString>> sorted;
    for (const auto &[step, nanoseconds] : spent)
        sorted.emplace_back(nanoseconds, step);
    std::sort(sorted.rbegin(), sorted.rend());
    std::printf("%s: %.2f ms\n", qPrintable(title), total / 1e6 / runs);
    for (std::size_t k = 0;
         k < std::min<std::size_t>(sorted.size(),
                                   std::size_t(qEnvironmentVariableIntValue("PASSES_SHOWN") > 0
                                                   ? qEnvironmentVariableIntValue("PASSES_SHOWN")
                                                   : 12));
         ++k)
        std::printf("  %7.2f ms  %s\n", sorted[k].first / 1e6 / runs,
                    qPrintable(sorted[k].second.left(100)));
}

// The passes on the prose note of every language, 100 KiB unless `kibibytes` says
// otherwise (growth between two large sizes is read off two such lists).
void printPasses(qsizetype kibibytes)
{
    const int runs = kibibytes > 1024 ? 2 : 10;
    for (const QString &language : languages)
        printPassesOf(language, language, proseNote(language, kibibytes << 10), runs);
}

// The passes on the hostile families whose names hold `name`, at 100 KiB, in the
// languages whose names hold `language`.
void printHostilePasses(const QString &language, const QString &name)
{
    for (const QString &each : languages) {
        if (!each.contains(language))
            continue;
        for (const HostileTexts::Family &family : HostileTexts::families()) {
            if (family.name.contains(name))
                printPassesOf(each, each + u" / "_qs + family.name, family.make(100 << 10), 3);
        }
    }
}

// Every hostile family whose name holds `name` in the languages whose names hold
// `language`: the least processor time of a few runs at 100 KiB and of one or two at
// 1 MiB, and the growth between them, one tab-separated line each.
void printHostileTable(const QString &language, const QString &name)
{
    std::printf("language\tfamily\t100 KiB ms\t1 MiB ms\tgrowth\n");
    for (const QString &each : languages) {
        if (!each.contains(language))
            continue;
        for (const HostileTexts::Family &family : HostileTexts::families()) {
            if (!family.name.contains(name))
                continue;
            const QString small = family.make(100 << 10);
            const QString large = family.make(1 << 20);
            const auto convert = [&each](const QString &text) {
                return [&each, &text] {
                    benchmark::DoNotOptimize(ConversionDriver::builtinConversion(text, each));
                };
            };
            const double smallMs = bestMilliseconds(3, convert(small));
            double largeMs = bestMilliseconds(1, convert(large));
            if (largeMs < 1000)
                largeMs = std::min(largeMs, bestMilliseconds(1, convert(large)));
            std::printf("%s\t%s\t%.1f\t%.1f\t%.1f\n", qPrintable(each), qPrintable(family.name),
                        smallMs, largeMs, largeMs / std::max(smallMs, 0.01));
            std::fflush(stdout);
        }
    }
}

// Writes the text of every hostile family whose name holds `name`, at 100 KiB, in
// UTF-8 to a file of `directory`, and an index, families.tsv: file name, tab, family
// name (a tab, line feed or backslash in the name written as \t, \n, \\). The texts
// are the same in every language, so one file serves them all; the file names keep
// the families' order and as much of their names as a file name can.
bool dumpHostileTexts(const QString &directory, const QString &name)
{
    QDir into(directory);
    if (!into.mkpath(u"."_qs)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(directory));
        return false;
    }
    QFile index(into.filePath(u"families.tsv"_qs));
    if (!index.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QList<HostileTexts::Family> families = HostileTexts::families();
    for (qsizetype k = 0; k < families.size(); ++k) {
        const HostileTexts::Family &family = families.at(k);
        if (!family.name.contains(name))
            continue;
        QString readable;
        for (const QChar c : family.name)
            readable += c.isLetterOrNumber() || c == u'-' ? c : u'_';
        const QString fileName = u"%1-%2.txt"_qs.arg(k, 3, 10, QChar(u'0')).arg(readable);
        QFile file(into.filePath(fileName));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(family.make(100 << 10).toUtf8()) < 0)
            return false;
        QString escaped = family.name;
        escaped.replace(u'\\', u"\\\\"_qs).replace(u'\t', u"\\t"_qs).replace(u'\n', u"\\n"_qs);
        index.write((fileName + u'\t' + escaped + u'\n').toUtf8());
    }
    return true;
}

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
    if (argc > 1 && std::strcmp(argv[1], "--passes") == 0) {
        printPasses(argc > 2 ? std::atoll(argv[2]) : 100);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--documents") == 0) {
        QStringList only;
        for (int k = 3; k < argc; ++k)
            only.append(QString::fromLocal8Bit(argv[k]));
        printDocumentsTable(argc > 2 ? std::atoi(argv[2]) : 5, only);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--documents-passes") == 0) {
        for (const QString &language : languages)
            printPassesOf(language, language,
                          realNote(language, (argc > 2 ? std::atoll(argv[2]) : 100) << 10, true),
                          5);
        return 0;
    }
    if (argc > 3 && std::strcmp(argv[1], "--hostile-passes") == 0) {
        printHostilePasses(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--hostile-table") == 0) {
        printHostileTable(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString(),
                          argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString());
        return 0;
    }
    if (argc > 2 && std::strcmp(argv[1], "--hostile-dump") == 0) {
        return dumpHostileTexts(QString::fromLocal8Bit(argv[2]),
                                argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString())
                   ? 0
                   : 1;
    }
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
