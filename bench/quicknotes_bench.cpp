#include "library/quicknotes/quicknoterecord.h"
#include "library/quicknotes/quicknotesfile.h"
#include "library/quicknotes/quicknotesmodel.h"
#include "library/quicknotes/webnoterequest.h"
#include "shared/propertylist.h"
#include "shell/traynotesearch.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Adding one quick note rewrites the whole file (read, change, atomic write):
// what a note costs in a notebook that already holds `count` of them.
void BM_QuickNoteAppend(benchmark::State &state)
{
    QTemporaryDir dir;
    const int count = int(state.range(0));
    const QDateTime moment(QDate(2026, 3, 14), QTime(10, 15), Qt::UTC);
    QuickNotesFile::update(dir.path(), [&](QVariantList &records) {
        for (int i = 0; i < count; ++i)
            records.append(QVariant(
                QuickNoteRecord{"10:15 - March 14, 2026", QString(200, u'x'), moment}.toVariant()));
        return true;
    });
    const QVariantList entry = QuickNoteRecord{"t", "one more", moment}.toVariant();
    for (auto _ : state) {
        QuickNotesFile::update(dir.path(), [&](QVariantList &records) {
            records.append(QVariant(entry));
            records.removeLast();
            return true;
        });
    }
}
BENCHMARK(BM_QuickNoteAppend)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// A file just below the size the program still reads (larger ones are refused
// unread): what showing the pane costs at start, and what one added note costs.
QVariantList recordsUpToTheLimit()
{
    const QDateTime moment(QDate(2026, 3, 14), QTime(10, 15), Qt::UTC);
    const QVariant record =
        QuickNoteRecord{"10:15 - March 14, 2026", QString(200, u'x'), moment}.toVariant();
    const qsizetype perRecord = PropertyList::toXml(QVariantList{record}).size() -
                                PropertyList::toXml(QVariantList{}).size();
    QVariantList records;
    for (qint64 size = 0; size + 2 * perRecord < QuickNotesFile::maximumFileSize; size += perRecord)
        records.append(record);
    return records;
}

void BM_QuickNotesLoadAtTheLimit(benchmark::State &state)
{
    QTemporaryDir dir;
    const QVariantList records = recordsUpToTheLimit();
    PropertyList::writeToFile(records, QuickNotesFile::pathForFolder(dir.path()));
    QuickNotesModel model;
    for (auto _ : state)
        model.load(dir.path(), QStringLiteral("en_US"));
    state.counters["records"] = double(records.size());
}
BENCHMARK(BM_QuickNotesLoadAtTheLimit)->Unit(benchmark::kMillisecond);

void BM_QuickNoteAppendAtTheLimit(benchmark::State &state)
{
    QTemporaryDir dir;
    PropertyList::writeToFile(recordsUpToTheLimit(), QuickNotesFile::pathForFolder(dir.path()));
    for (auto _ : state) {
        QuickNotesFile::update(dir.path(), [](QVariantList &records) {
            records.append(QVariant(QVariantList{"t", "one more"}));
            records.removeLast();
            return true;
        });
    }
}
BENCHMARK(BM_QuickNoteAppendAtTheLimit)->Unit(benchmark::kMillisecond);

// The tray's name filter over a notebook of `count` notes.
void BM_TrayNameFilter(benchmark::State &state)
{
    QStringList names;
    for (int i = 0; i < state.range(0); ++i)
        names.append(QStringLiteral("Meeting notes %1 with the team.txt").arg(i));
    for (auto _ : state)
        benchmark::DoNotOptimize(TrayNoteSearch::filter(names, QStringLiteral("TEAM 99")));
}
BENCHMARK(BM_TrayNameFilter)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A web-note request at the size cap (64 KiB), every character escaped.
void BM_WebNoteParse(benchmark::State &state)
{
    QString address =
        QStringLiteral("lorewick://webnote?TabrelImportSeperatortTabrelImportSeperator"
                       "https%3A%2F%2Fexample.org%2FTabrelImportSeperator");
    while (address.size() + 6 <= WebNoteRequest::maximumLength)
        address += QStringLiteral("%C3%BC");
    for (auto _ : state)
        benchmark::DoNotOptimize(WebNoteRequest::parse(address));
}
BENCHMARK(BM_WebNoteParse)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
