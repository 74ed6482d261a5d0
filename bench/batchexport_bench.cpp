#include "documents/attachmentmerger.h"
#include "documents/batchexport.h"
#include "documents/exportnotelist.h"
#include "markup/conversiondriver.h"
#include "platform/userdefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

QTemporaryDir *scratch = nullptr;

// A notebook of `count` notes of about 2 KiB in `language`, each with one picture
// named "image.png", so that joining renames one attachment per note. Markdown
// notes have headings, emphasis, a list, links and the picture, so that exporting
// them converts; HTML notes convert to themselves.
const QString &notebookOf(int count, const QString &language)
{
    static std::map<std::pair<int, QString>, QString> paths;
    auto found = paths.find({count, language});
    if (found != paths.end())
        return found->second;
    const QString folder =
        scratch->filePath(QStringLiteral("notebook-%1-%2").arg(language).arg(count));
    QDir().mkpath(folder);
    QByteArray body;
    if (language == QLatin1String("html")) {
        body = "<p>";
        while (body.size() < 2048)
            body += "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do. ";
        body += "</p><img src=\"image.png\">";
    } else {
        body = "# A day's note\n\nSome *emphasis*, some **strong words** and `code`.\n\n";
        while (body.size() < 1800) {
            body += "Lorem ipsum dolor sit amet, [consectetur](https://example.com/a) "
                    "adipiscing elit, sed _do_ eiusmod.\n\n- one item\n- another item\n\n";
        }
        body += "> A quote to close with.\n\n![a picture](image.png)\n";
    }
    for (int i = 0; i < count; ++i) {
        const QString base = folder + QStringLiteral("/Note %1").arg(i);
        QFile note(base + QStringLiteral(".txt"));
        if (note.open(QIODevice::WriteOnly))
            note.write(body);
        QDir().mkpath(base);
        QFile picture(base + QStringLiteral("/image.png"));
        if (picture.open(QIODevice::WriteOnly))
            picture.write(QByteArray(4096, 'p'));
    }
    return paths[{count, language}] = folder;
}

// A whole export of a notebook to HTML: reading, converting, staging, merging and
// saving. `language` 0: Markdown notes, converted by the built-in converter; 1:
// HTML notes, which convert to themselves, for the cost of everything else.
void BM_BatchExport(benchmark::State &state)
{
    const int count = int(state.range(0));
    const bool joined = state.range(1) != 0;
    const QString language =
        state.range(2) == 0 ? QStringLiteral("markdown") : QStringLiteral("html");
    BatchExport::Request request;
    request.format = QStringLiteral("html");
    request.markupLanguage = language;
    request.joined = joined;
    request.notebook = {QStringLiteral("Bench"), notebookOf(count, language), QByteArray(),
                        QString()};
    request.noteExtension = QStringLiteral("txt");
    request.files = ExportNoteList::notesInFolder(request.notebook.folder, request.noteExtension);
    request.baseName = QStringLiteral("All");
    for (auto _ : state) {
        QTemporaryDir destination;
        request.destinationFolder = destination.path();
        const BatchExport::Result result = BatchExport(request).run();
        if (result.succeeded != count)
            state.SkipWithError("the export lost notes");
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_BatchExport)
    ->ArgsProduct({{100, 1000}, {0, 1}, {0, 1}})
    ->ArgNames({"notes", "joined", "html"})
    ->Unit(benchmark::kMillisecond);

// A notebook of 13 Markdown notes, 12 of them 512 KiB, made of real documents: the
// Markdown cases of the converter's tests (headings, lists, code, links, HTML,
// escapes) one after the other.
const QString &longNotebook()
{
    static QString folder;
    if (!folder.isEmpty())
        return folder;
    folder = scratch->filePath(QStringLiteral("long-notebook"));
    QDir().mkpath(folder);
    QByteArray source;
    const QDir cases(QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
                     QStringLiteral("/../tests/markup/cases/markdown"));
    for (const QString &name : cases.entryList({QStringLiteral("*.txt")}, QDir::Files)) {
        QFile file(cases.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            source += file.readAll() + "\n\n";
    }
    QByteArray body;
    while (body.size() < 512 * 1024)
        body += source;
    body.truncate(512 * 1024);
    for (int i = 0; i < 13; ++i) {
        QFile note(folder + QStringLiteral("/Long %1.txt").arg(i, 2, 10, QLatin1Char('0')));
        if (note.open(QIODevice::WriteOnly))
            note.write(i == 12 ? source.left(2048) : body);
    }
    return folder;
}

// The export of long notes each to plain text, one file per note, through the
// external converter; "note_ms" is the time per note.
void BM_LongNotesToPlainText(benchmark::State &state)
{
    BatchExport::Request request;
    request.format = QStringLiteral("txt");
    request.markupLanguage = QStringLiteral("markdown");
    request.joined = false;
    request.notebook = {QStringLiteral("Bench"), longNotebook(), QByteArray(), QString()};
    request.noteExtension = QStringLiteral("txt");
    request.files = ExportNoteList::notesInFolder(request.notebook.folder, request.noteExtension);
    request.baseName = QStringLiteral("All");
    for (auto _ : state) {
        QTemporaryDir destination;
        request.destinationFolder = destination.path();
        const BatchExport::Result result = BatchExport(request).run();
        if (result.succeeded != 13)
            state.SkipWithError("the export lost notes");
    }
    state.SetItemsProcessed(state.iterations() * 13);
}
BENCHMARK(BM_LongNotesToPlainText)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Pointing a note's text at renamed attachments: one pass whatever the renames.
void BM_RewriteReferences(benchmark::State &state)
{
    const int renames = int(state.range(0));
    QList<AttachmentMerger::Rename> table;
    QString text;
    for (int i = 0; i < renames; ++i) {
        const QString name = QStringLiteral("picture %1.png").arg(i);
        table.append({name, QStringLiteral("picture %1_1.png").arg(i)});
    }
    while (text.size() < 1024 * 1024)
        text += QStringLiteral("Some words and ![a](picture 7.png) and mypicture 7.png. ");
    for (auto _ : state)
        benchmark::DoNotOptimize(AttachmentMerger::rewriteReferences(text, table));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_RewriteReferences)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_SortNames(benchmark::State &state)
{
    QStringList names;
    for (int i = 0; i < state.range(0); ++i)
        names.append(QStringLiteral("Note %1 of day %2.txt").arg((i * 7919) % 5000).arg(i % 31));
    for (auto _ : state) {
        QStringList copy = names;
        ExportNoteList::sortNames(copy);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_SortNames)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    scratch = &dir;
    // The export's work areas go to a scratch support folder, never the user's.
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    qputenv("LOREWICK_DEFAULTS_DIR", dir.filePath(QStringLiteral("config")).toUtf8());
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lorewick"));
    UserDefaults::standard().setBool(true, QLatin1String(ConversionDriver::useBuiltinKey));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    scratch = nullptr;
    return 0;
}
