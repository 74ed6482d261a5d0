#include "library/notelist/contentsearch.h"
#include "library/notelist/notesearch.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

// One notebook per size, made once: "Note <i>.txt" with 1 KiB of text each; one
// note in a thousand holds the word searched for.
const QString &notebookOf(int count)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    static std::map<int, QString> paths;
    auto found = paths.find(count);
    if (found != paths.end())
        return found->second;
    auto dir = std::make_unique<QTemporaryDir>();
    const QByteArray line = "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do.\n";
    QByteArray body;
    while (body.size() < 1024)
        body += line;
    body.truncate(1024);
    QByteArray hit = body;
    hit.replace(512, 6, "Needle");
    for (int i = 0; i < count; ++i) {
        QFile file(dir->filePath(QStringLiteral("Note %1.txt").arg(i)));
        if (file.open(QIODevice::WriteOnly))
            file.write(i % 1000 == 7 ? hit : body);
    }
    const QString path = dir->path() + QLatin1Char('/');
    folders[count] = std::move(dir);
    return paths[count] = path;
}

// The part of a search that runs on the GUI thread: the titles.
void titleHits(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QString folder = notebookOf(count);
    for (auto _ : state) {
        const QStringList hits = NoteSearch::titleHits(folder, QStringLiteral("note 12"), "txt");
        benchmark::DoNotOptimize(hits.size());
        if (hits.isEmpty())
            state.SkipWithError("no title hit");
    }
    state.counters["notes"] = count;
}
BENCHMARK(titleHits)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The whole search as the name field runs it: titles now, grep on another thread,
// both merged when grep is done; timed from the request to the hits listed.
void hitsListed(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QString folder = notebookOf(count);
    const QString text = QStringLiteral("needle");
    ContentSearch search;
    QStringList listed;
    QObject::connect(&search, &ContentSearch::finished,
                     [&listed](const ContentSearch::Request &, const QStringList &hits) {
                         listed = NoteSearch::merged(listed, hits);
                         QCoreApplication::exit(0);
                     });
    for (auto _ : state) {
        listed = NoteSearch::titleHits(folder, text, QStringLiteral("txt"));
        search.start({folder, text, QStringLiteral("txt")});
        QCoreApplication::exec();
        if (listed.size() != count / 1000)
            state.SkipWithError("wrong number of hits");
    }
    state.counters["notes"] = count;
}
BENCHMARK(hitsListed)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
