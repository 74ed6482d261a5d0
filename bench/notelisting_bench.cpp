#include "library/notefile/notelisting.h"
#include "library/notelist/noterowbuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

// One notebook folder per size, made once: "Note <i>.txt" with 1 KiB of text each,
// in shuffled creation order so the sort has work to do.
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
    for (int i = 0; i < count; ++i) {
        const int n = int((qint64(i) * 7919) % count);
        QFile file(dir->filePath(QStringLiteral("Note %1.txt").arg(n)));
        if (file.open(QIODevice::WriteOnly))
            file.write(body);
    }
    const QString path = dir->path() + QLatin1Char('/');
    folders[count] = std::move(dir);
    return paths[count] = path;
}

// What the window does when a notebook is chosen: list, sort, and build every row
// with its dates and two preview lines.
void listNotebook(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QString folder = notebookOf(count);
    NoteRowSettings settings;
    settings.showPreview = true;
    for (auto _ : state) {
        const QStringList notes = NoteListing::notesInFolder(folder, QStringLiteral("txt"));
        NoteRowBuilder builder(folder, settings, [](const QString &t) { return 7.0 * t.size(); });
        qsizetype characters = 0;
        for (const QString &name : notes)
            characters += builder.build(name).text().size();
        benchmark::DoNotOptimize(characters);
        if (notes.size() != count)
            state.SkipWithError("the folder lost notes");
    }
    state.SetComplexityN(count);
    state.counters["notes"] = count;
}
BENCHMARK(listNotebook)
    ->Arg(1000)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
