#include "../tests/support/library/testnoteview.h"
#include "editor/lineendings.h"
#include "library/notefile/diskchangecheck.h"
#include "library/notefile/notefile.h"
#include "library/notes/notesession.h"
#include "platform/userdefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <ctime>

#include <benchmark/benchmark.h>

namespace {

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

QString textOf(qsizetype size)
{
    const QString line =
        QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit.\n");
    QString text;
    while (text.size() < size)
        text += line;
    text.truncate(size);
    return text;
}

// What a save costs before it writes: the check of the file on disk against what
// was last read or written (a stat and, for a file of the same size, a hash).
void BM_DiskChangeCheck(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Note.txt"));
    const QByteArray bytes = textOf(state.range(0)).toUtf8();
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    file.close();
    DiskChangeCheck check;
    check.remember(path, bytes);
    for (auto _ : state)
        benchmark::DoNotOptimize(check.check());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DiskChangeCheck)->Arg(50 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);

// A whole save through the session: the check, the encoding, the atomic write with
// its fsync, and the attributes carried over.
void BM_SessionSave(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    TestNoteView view;
    NoteSession session(defaults);
    const QString a = textOf(state.range(0));
    const QString b = QStringLiteral("x") + a.mid(1);
    QString text = a;
    view.attachTo(session);
    view.setTextSource([&] { return text; }, [] { return 0; });
    session.beginNewNote(folder, QStringLiteral("Note"));
    session.textHasChangedAndShouldBeSaved();
    session.saveEditedString();
    for (auto _ : state) {
        text = text == a ? b : a;
        session.textHasChangedAndShouldBeSaved();
        benchmark::DoNotOptimize(session.saveEditedString());
    }
}
BENCHMARK(BM_SessionSave)
    ->Arg(50 * 1024)
    ->Arg(1024 * 1024)
    ->Arg(10 * 1024 * 1024)
    ->Unit(benchmark::kMillisecond);

// The save after a pause in typing, as the window's thread sees it: the time it is
// held (the copy of the text, and taking over the outcome), not the write in the
// background, in CPU time of the window's thread. The longest single hold is
// reported as well, in CPU and in wall-clock time (which counts a busy machine too).
// The second argument 1 makes it a note with CR LF line ends: the editor holds line
// feeds, and its text source gives the CR LF text back, as the main window's does.
void BM_SessionSaveAfterPause(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    TestNoteView view;
    NoteSession session(defaults);
    const QString a = textOf(state.range(0));
    const QString b = QStringLiteral("x") + a.mid(1);
    QString text = a;
    const LineEndings::Style style =
        state.range(1) != 0 ? LineEndings::Style::CRLF : LineEndings::Style::LF;
    view.attachTo(session);
    view.setTextSource([&] { return LineEndings::fromLineFeeds(text, style); }, [] { return 0; });
    view.setBackgroundTextSource([&] { return LineEndings::Text{text, style}; });
    session.beginNewNote(folder, QStringLiteral("Note"));
    session.textHasChangedAndShouldBeSaved();
    session.saveEditedString();
    double longest = 0;
    double longestWall = 0;
    double longestStart = 0;
    for (auto _ : state) {
        text = text == a ? b : a;
        session.textHasChangedAndShouldBeSaved();
        QElapsedTimer wall;
        wall.start();
        double held = threadSeconds();
        session.saveAfterPause();
        double total = threadSeconds() - held;
        longest = std::max(longest, total);
        longestStart = std::max(longestStart, total);
        longestWall = std::max(longestWall, wall.nsecsElapsed() / 1e9);
        while (session.savePending()) {
            QThread::usleep(100);
            wall.restart();
            held = threadSeconds();
            QCoreApplication::processEvents();
            const double part = threadSeconds() - held;
            total += part;
            longest = std::max(longest, part);
            longestWall = std::max(longestWall, wall.nsecsElapsed() / 1e9);
        }
        state.SetIterationTime(total);
    }
    state.counters["longest_ms"] = longest * 1000;
    state.counters["longest_wall_ms"] = longestWall * 1000;
    state.counters["longest_start_ms"] = longestStart * 1000;
}
BENCHMARK(BM_SessionSaveAfterPause)
    ->Args({1024 * 1024, 0})
    ->Args({10 * 1024 * 1024, 0})
    ->Args({10 * 1024 * 1024, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
