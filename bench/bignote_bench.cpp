// Opening, typing into and saving big notes through the real pieces: the note
// session reads and decodes the file, the application's editor shows it (spell
// checking on, as by default) and paints it; a key goes through the editor's whole
// edit path, and the save writes the file as the window's session does.
//
// Sizes: 1, 10, 16 and 32 MB of prose in short paragraphs (32 MB still opens for
// editing); 64 MB with the editable size raised, to see where it could stand.

#include "../tests/support/library/testnoteview.h"
#include "editor/editordefaults.h"
#include "editor/noteeditor.h"
#include "library/notefile/diskchangecheck.h"
#include "library/notefile/notefile.h"
#include "library/notes/notesession.h"
#include "library/windows/notewindow.h"
#include "platform/filemanager.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"

#include "benchenvironment.h"
#include "platform/memoryallocator.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

namespace {

QTemporaryDir *scratch = nullptr;

// Prose of about `megabytes` MB: sentences of common words, five lines to a
// paragraph, a heading every twenty paragraphs; a few words are misspelt.
QByteArray prose(int megabytes)
{
    static const char *const words[] = {
        "the",     "garden", "was",    "quiet",    "when",   "we",    "came",    "home",
        "and",     "every",  "window", "stood",    "open",   "to",    "evening", "light",
        "letters", "lay",    "on",     "table",    "beside", "a",     "cup",     "of",
        "cold",    "tea",    "while",  "somebody", "wrote",  "notes", "about",   "river",
        "walked",  "slowly", "teh",    "along",    "bank",   "under", "old",     "trees"};
    const int count = int(sizeof(words) / sizeof(words[0]));
    const qsizetype target = qsizetype(megabytes) * 1000 * 1000;
    QByteArray text;
    text.reserve(target + 200);
    quint32 seed = 7;
    int line = 0;
    while (text.size() < target) {
        if (line % 100 == 0)
            text += "## Chapter " + QByteArray::number(line / 100 + 1) + "\n\n";
        QByteArray sentence;
        while (sentence.size() < 70) {
            seed = seed * 1103515245u + 12345u;
            if (!sentence.isEmpty())
                sentence += ' ';
            sentence += words[(seed >> 16) % count];
        }
        text += sentence + ".\n";
        if (++line % 5 == 0)
            text += '\n';
    }
    return text;
}

QString folderWithSlash()
{
    return scratch->path() + QStringLiteral("/notes/");
}

// The note "<n> MB.txt", written once.
QString noteOf(int megabytes)
{
    static std::map<int, QString> made;
    if (auto found = made.find(megabytes); found != made.end())
        return found->second;
    QDir().mkpath(folderWithSlash());
    const QString name = QStringLiteral("%1 MB.txt").arg(megabytes);
    QFile file(folderWithSlash() + name);
    if (file.open(QIODevice::WriteOnly))
        file.write(prose(megabytes));
    return made[megabytes] = name;
}

struct Window
{
    Window()
    {
        editor.resize(900, 700);
        editor.show();
        editor.setUp();
        QApplication::processEvents();
    }
    NoteEditor editor;
};

// Notes past the editable size are measured as if the limit stood above them, to
// see where it could stand.
void allowEditing(NoteSession &session, int megabytes)
{
    const qint64 bytes = qint64(megabytes) * 1000 * 1000;
    if (bytes >= NoteSession::defaultMaximumEditableSize)
        session.setMaximumEditableSizeForTesting(2 * bytes);
}

// How long the window's thread was held while a note opened, in ms.
struct Hold
{
    double longest = 0;
    void add(const QElapsedTimer &turn)
    {
        longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
    }
};

// The counters of a run that measured the longest hold of each round: the worst
// round's (`hold_ms`) and the median one's, with the note's size.
void reportHolds(benchmark::State &state, std::vector<double> holds)
{
    std::sort(holds.begin(), holds.end());
    state.counters["MB"] = double(state.range(0));
    state.counters["hold_ms"] = holds.empty() ? 0 : holds.back();
    state.counters["hold_median_ms"] = holds.empty() ? 0 : holds[holds.size() / 2];
}

// Notes of 1, 10 and 16 MB (more may follow), timed in ms of the wall clock.
void bigNotes(benchmark::internal::Benchmark *run)
{
    run->Arg(1)->Arg(10)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The longest the window's thread goes without a turn of its events while watched,
// seen by a timer of 1 ms, in ms.
class TurnWatch
{
public:
    TurnWatch()
    {
        ticker_.setTimerType(Qt::PreciseTimer);
        ticker_.setInterval(1);
        QObject::connect(&ticker_, &QTimer::timeout, [this] { turned(); });
    }
    void start()
    {
        longest_ = 0;
        ticker_.start();
        sinceTurn_.start();
    }
    double stop()
    {
        turned();
        ticker_.stop();
        return longest_;
    }

private:
    void turned()
    {
        longest_ = std::max(longest_, double(sinceTurn_.nsecsElapsed()) / 1e6);
        sinceTurn_.start();
    }
    QTimer ticker_;
    QElapsedTimer sinceTurn_;
    double longest_ = 0;
};

// Opens the note as the main window does: a big file is read in the background
// while the editor waits for its text; the first screenful of a long note is then
// painted at once, and the whole text follows from the background. Returns once the
// first screenful is painted; every turn of the window's thread on the way counts
// in `hold` (the choice is one turn, the text's arrival and its first paint another).
void open(NoteSession &session, NoteEditor &editor, const QString &name, Hold &hold)
{
    QElapsedTimer turn;
    turn.start();
    const NoteSession::Loaded loaded = session.open(folderWithSlash(), name);
    if (loaded.reading) {
        editor.awaitNoteText();
    } else {
        editor.openNoteText(loaded.text, loaded.caret, [&editor, editable = loaded.editable] {
            editor.setReadOnly(!editable);
        });
    }
    editor.viewport()->repaint();
    hold.add(turn);
    while (session.isReading()) {
        QThread::usleep(200);
        turn.start();
        QApplication::processEvents();
        if (!session.isReading())
            editor.viewport()->repaint();
        hold.add(turn);
    }
}

// The session's read of a big note brings its text to the editor, as in the window.
void showReadText(NoteSession &session, NoteEditor &editor)
{
    QObject::connect(&session, &NoteSession::noteRead, &editor,
                     [&editor](const NoteSession::Loaded &loaded) {
                         editor.openAwaitedNoteText(loaded.text, loaded.caret,
                                                    [&editor, editable = loaded.editable] {
                                                        editor.setReadOnly(!editable);
                                                    });
                     });
}

// Runs the window's events until the whole text is in and painted.
void finishOpening(NoteEditor &editor, Hold &hold)
{
    QElapsedTimer turn;
    while (editor.isOpening()) {
        turn.start();
        QApplication::processEvents();
        hold.add(turn);
        QThread::usleep(200);
    }
    turn.start();
    editor.viewport()->repaint();
    hold.add(turn);
}

void openAndFinish(NoteSession &session, NoteEditor &editor, const QString &name)
{
    Hold hold;
    open(session, editor, name, hold);
    finishOpening(editor, hold);
}

// From choosing the note to the first paint of its text (`full`: to the paint of the
// whole text). The counters: the longest the window's thread was held at one time on
// the way to the whole text, in the worst round (`hold_ms`) and the median one, and
// in the worst round on the way to the first paint alone (`hold_first_paint_ms`).
void openNote(benchmark::State &state, bool full)
{
    const QString name = noteOf(int(state.range(0)));
    Window window;
    NoteSession session(UserDefaults::standard());
    showReadText(session, window.editor);
    allowEditing(session, int(state.range(0)));
    std::vector<double> holds;
    double toFirstPaint = 0;
    for (auto _ : state) {
        Hold hold;
        open(session, window.editor, name, hold);
        toFirstPaint = std::max(toFirstPaint, hold.longest);
        if (full)
            finishOpening(window.editor, hold);
        state.PauseTiming();
        if (!full)
            finishOpening(window.editor, hold);
        holds.push_back(hold.longest);
        session.close();
        // The note left goes a slice at a time; it is gone before the next opening,
        // which is measured on its own (leaveNote measures the going).
        const QPointer<QTextDocument> former = window.editor.document();
        window.editor.setString(QString());
        while (former)
            QApplication::processEvents();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    reportHolds(state, holds);
    state.counters["hold_first_paint_ms"] = toFirstPaint;
}
BENCHMARK_CAPTURE(openNote, firstPaint, false)->Apply(bigNotes)->Arg(32)->Arg(64)->Iterations(3);
BENCHMARK_CAPTURE(openNote, wholeText, true)->Apply(bigNotes)->Arg(32)->Arg(64)->Iterations(3);

// Leaving a big note, fully opened, for a small one: the longest the window's
// thread was held from choosing the small note to its paint and until the big
// note's document is gone (it goes a slice at a time), in the worst round
// (`hold_ms`) and the median one.
void leaveNote(benchmark::State &state)
{
    const QString big = noteOf(int(state.range(0)));
    const QString small = QStringLiteral("Small.txt");
    {
        QFile file(folderWithSlash() + small);
        if (file.open(QIODevice::WriteOnly))
            file.write("A small note.\n");
    }
    Window window;
    NoteSession session(UserDefaults::standard());
    showReadText(session, window.editor);
    allowEditing(session, int(state.range(0)));
    std::vector<double> holds;
    for (auto _ : state) {
        state.PauseTiming();
        openAndFinish(session, window.editor, big);
        QApplication::processEvents();
        state.ResumeTiming();
        const QPointer<QTextDocument> former = window.editor.document();
        Hold hold;
        open(session, window.editor, small, hold);
        finishOpening(window.editor, hold);
        QElapsedTimer turn;
        while (former) {
            turn.start();
            QApplication::processEvents();
            hold.add(turn);
        }
        holds.push_back(hold.longest);
    }
    reportHolds(state, holds);
}
BENCHMARK(leaveNote)->Apply(bigNotes)->Iterations(3);

// The process's resident memory, in MiB.
double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * 4096 / (1024 * 1024) : 0;
}

// Twenty switches between two notes of the size, each opened whole and the one
// before let go of: the resident memory with one open ("one_MiB") and after the
// switches ("after_MiB"), each once the documents let go of are gone.
void switchMemory(benchmark::State &state)
{
    const QString first = noteOf(int(state.range(0)));
    const QString second = QStringLiteral("%1 MB second.txt").arg(state.range(0));
    QFile::remove(folderWithSlash() + second);
    QFile::copy(folderWithSlash() + first, folderWithSlash() + second);
    Window window;
    NoteSession session(UserDefaults::standard());
    showReadText(session, window.editor);
    allowEditing(session, int(state.range(0)));
    const auto settle = [&](const QPointer<QTextDocument> &former) {
        while (former && former != window.editor.document())
            QApplication::processEvents();
        QThreadPool::globalInstance()->waitForDone();
        QApplication::processEvents();
    };
    double one = 0;
    double after = 0;
    for (auto _ : state) {
        openAndFinish(session, window.editor, first);
        settle(nullptr);
        one = residentMiB();
        for (int i = 0; i < 20; ++i) {
            const QPointer<QTextDocument> former = window.editor.document();
            openAndFinish(session, window.editor, i % 2 == 0 ? second : first);
            settle(former);
        }
        after = residentMiB();
    }
    state.counters["MB"] = double(state.range(0));
    state.counters["one_MiB"] = one;
    state.counters["after_MiB"] = after;
    state.counters["ratio"] = one > 0 ? after / one : 0;
}
BENCHMARK(switchMemory)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

// Lets the view lay the text out to its end, as it does in the background after
// opening a note.
void finishLayout(NoteEditor &editor)
{
    QAbstractTextDocumentLayout *layout = editor.document()->documentLayout();
    qreal height = -1;
    for (int round = 0; round < 600 && layout->documentSize().height() != height; ++round) {
        height = layout->documentSize().height();
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 100)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// The processor time this thread has used, in ms: on a loaded machine the wall
// clock also counts the waits for a processor.
double threadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct KeyTime
{
    double wall = 0;
    double cpu = 0;
};

// One typed key: the edit, the events it causes and the repaint of the view, in ms.
KeyTime timedKey(QAbstractScrollArea &editor)
{
    QElapsedTimer timer;
    const double cpu = threadMilliseconds();
    timer.start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&editor, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&editor, &release);
    QApplication::processEvents();
    editor.viewport()->repaint();
    return {double(timer.nsecsElapsed()) / 1e6, threadMilliseconds() - cpu};
}

constexpr int timedKeys = 24;

// Keys typed `percent` into the note right after opening it: the first key on its
// own (the view may still be laying the text out then, which a mean over many keys
// would hide), then the median and the worst of the keys after it. `laidOut`: the
// view first lays out the whole text, so that an edit has every block after it to
// move. Each round opens the note again; the counters are the rounds' worst.
void keysInNote(benchmark::State &state, bool laidOut, int percent)
{
    const QString name = noteOf(int(state.range(0)));
    Window window;
    NoteSession session(UserDefaults::standard());
    showReadText(session, window.editor);
    allowEditing(session, int(state.range(0)));
    KeyTime first;
    KeyTime median;
    KeyTime worst;
    for (auto _ : state) {
        openAndFinish(session, window.editor, name);
        if (window.editor.isReadOnly()) {
            state.SkipWithError("the note opened read-only");
            break;
        }
        window.editor.setFocus();
        const qsizetype at = window.editor.string().size() * percent / 100;
        window.editor.setSelectedRange({at, 0});
        window.editor.ensureCursorVisible();
        QApplication::processEvents();
        if (laidOut)
            finishLayout(window.editor);
        const KeyTime firstKey = timedKey(window.editor);
        first.wall = std::max(first.wall, firstKey.wall);
        first.cpu = std::max(first.cpu, firstKey.cpu);
        std::vector<double> walls;
        std::vector<double> cpus;
        for (int key = 0; key < timedKeys; ++key) {
            const KeyTime time = timedKey(window.editor);
            walls.push_back(time.wall);
            cpus.push_back(time.cpu);
        }
        const auto middle = [](std::vector<double> &times) {
            std::sort(times.begin(), times.end());
            return (times[timedKeys / 2 - 1] + times[timedKeys / 2]) / 2;
        };
        median.wall = std::max(median.wall, middle(walls));
        median.cpu = std::max(median.cpu, middle(cpus));
        worst.wall = std::max(worst.wall, walls.back());
        worst.cpu = std::max(worst.cpu, cpus.back());
        // Nothing of this is written.
        session.close();
        window.editor.setString(QString());
        QApplication::processEvents();
    }
    state.counters["MB"] = double(state.range(0));
    state.counters["first_ms"] = first.wall;
    state.counters["median_ms"] = median.wall;
    state.counters["worst_ms"] = worst.wall;
    state.counters["first_cpu_ms"] = first.cpu;
    state.counters["median_cpu_ms"] = median.cpu;
    state.counters["worst_cpu_ms"] = worst.cpu;
}
BENCHMARK_CAPTURE(keysInNote, start, false, 0)->Apply(bigNotes)->Arg(32)->Iterations(2);
BENCHMARK_CAPTURE(keysInNote, middle, false, 50)->Apply(bigNotes)->Arg(32)->Iterations(2);
BENCHMARK_CAPTURE(keysInNote, end, false, 100)->Apply(bigNotes)->Arg(32)->Iterations(2);
BENCHMARK_CAPTURE(keysInNote, startPastTheLimit, false, 0)
    ->Arg(64)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(keysInNote, startLaidOut, true, 0)->Apply(bigNotes)->Iterations(1);

// Opens the benchmark's note in the window with the session serving it, as the main
// window does; a note that opens read-only cannot be saved, so the run says so.
bool openForEditing(benchmark::State &state, Window &window, NoteSession &session,
                    TestNoteView &view)
{
    view.attachTo(session);
    view.setTextSource([&] { return window.editor.noteText(); },
                       [&] { return int(window.editor.selectedRange().location); });
    view.setBackgroundTextSource([&] { return window.editor.noteTextParts(); });
    showReadText(session, window.editor);
    openAndFinish(session, window.editor, noteOf(int(state.range(0))));
    if (!window.editor.isReadOnly())
        return true;
    state.SkipWithError("the note opened read-only");
    return false;
}

// The benchmark's note open for editing in the main window's way; an edit is a key
// typed in its middle.
struct EditedNote
{
    bool open(benchmark::State &state)
    {
        if (!openForEditing(state, window, session, view))
            return false;
        middle = window.editor.string().size() / 2;
        return true;
    }
    void typeInTheMiddle()
    {
        window.editor.performUserEdit({middle, 0}, QStringLiteral("x"), true);
    }

    Window window;
    TestNoteView view;
    NoteSession session{UserDefaults::standard()};
    qsizetype middle = 0;
};

// The save made at once, as when the note is left (a switch, an export, quitting):
// the time until the file is written, and the longest the window's thread goes
// without a turn of its events meanwhile, seen by a timer of 1 ms (`hold_ms` in the
// worst round, `hold_median_ms` in the median one).
void saveNote(benchmark::State &state)
{
    EditedNote note;
    if (!note.open(state))
        return;
    NoteSession &session = note.session;
    TurnWatch watch;
    std::vector<double> holds;
    for (auto _ : state) {
        state.PauseTiming();
        note.typeInTheMiddle();
        session.textHasChangedAndShouldBeSaved();
        state.ResumeTiming();
        watch.start();
        if (!session.saveEditedString())
            state.SkipWithError("the save failed");
        const double longest = watch.stop();
        state.PauseTiming();
        holds.push_back(longest);
        state.ResumeTiming();
    }
    reportHolds(state, holds);
}
BENCHMARK(saveNote)->Apply(bigNotes);

// The save the window makes after a pause in typing: the longest the window's thread
// is held from the edit's notice until the file is written (the write itself runs in
// the background), in the worst round (`hold_ms`) and the median one.
void saveAfterPause(benchmark::State &state)
{
    EditedNote note;
    if (!note.open(state))
        return;
    NoteSession &session = note.session;
    std::vector<double> holds;
    for (auto _ : state) {
        note.typeInTheMiddle();
        Hold hold;
        QElapsedTimer turn;
        turn.start();
        session.textHasChangedAndShouldBeSaved();
        hold.add(turn);
        while (session.savePending()) {
            QThread::usleep(200);
            turn.start();
            QApplication::processEvents();
            hold.add(turn);
        }
        holds.push_back(hold.longest);
    }
    reportHolds(state, holds);
}
BENCHMARK(saveAfterPause)->Apply(bigNotes)->Iterations(3);

// From a key typed into the big note until the file on disk holds it, the editor's
// notice and the session's pause of a second included, as the main window wires
// them: `key_to_disk_ms` in the median round and `key_to_disk_worst_ms`. Less the
// pause, this is how long a crash after the pause may still lose the key.
void keyToDisk(benchmark::State &state)
{
    EditedNote note;
    if (!note.open(state))
        return;
    NoteSession &session = note.session;
    QObject wiring;
    QObject::connect(&note.window.editor, &NoteEditor::textChangedShouldBeSaved, &wiring,
                     [&session] { session.textHasChangedAndShouldBeSaved(); });
    bool saved = false;
    QObject::connect(&session, &NoteSession::noteSaved, &wiring, [&saved] { saved = true; });
    std::vector<double> times;
    for (auto _ : state) {
        saved = false;
        QElapsedTimer sinceKey;
        sinceKey.start();
        note.typeInTheMiddle();
        while (!saved) {
            QThread::usleep(200);
            QApplication::processEvents();
        }
        times.push_back(double(sinceKey.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    state.counters["MB"] = double(state.range(0));
    state.counters["key_to_disk_ms"] = times.empty() ? 0 : times[times.size() / 2];
    state.counters["key_to_disk_worst_ms"] = times.empty() ? 0 : times.back();
}
BENCHMARK(keyToDisk)->Apply(bigNotes)->Arg(32)->Iterations(5);

// The pieces of a big note's write, each timed alone in ms: the copy of the text
// the window's thread takes (`parts_ms`), its line ends put back (`text_ms`), the
// encoding (`encode_ms`), the hash remembered for the disk check (`hash_ms`), the
// atomic write with its flushes to the disk (`write_ms`), and the look at a file of
// the same size before a write (`check_ms`: read and hashed).
void saveSteps(benchmark::State &state)
{
    EditedNote note;
    if (!note.open(state))
        return;
    const QString path = folderWithSlash() + QStringLiteral("steps.txt");
    std::map<std::string, std::vector<double>> steps;
    for (auto _ : state) {
        QElapsedTimer timer;
        const auto lap = [&](const char *name) {
            steps[name].push_back(double(timer.nsecsElapsed()) / 1e6);
            timer.start();
        };
        timer.start();
        LineEndings::Text parts = note.window.editor.noteTextParts();
        lap("parts_ms");
        const QString text = parts.noteText();
        lap("text_ms");
        const std::optional<QByteArray> bytes = NoteFile::encode(text, QByteArrayLiteral("UTF-8"));
        lap("encode_ms");
        const QByteArray hash = DiskChangeCheck::hash(*bytes);
        lap("hash_ms");
        FileManager::writeFileAtomically(path, *bytes);
        lap("write_ms");
        DiskChangeCheck disk;
        disk.remember(path, *bytes);
        timer.start();
        benchmark::DoNotOptimize(disk.check());
        lap("check_ms");
        benchmark::DoNotOptimize(hash);
    }
    state.counters["MB"] = double(state.range(0));
    for (auto &[name, times] : steps) {
        std::sort(times.begin(), times.end());
        state.counters[name] = times[times.size() / 2];
    }
}
BENCHMARK(saveSteps)->Apply(bigNotes)->Arg(32)->Iterations(5);

// The longest the window's thread went without a turn of its events while a call
// ran: an edit that runs the events itself (a long one goes in pieces) counts
// from the last of its turns, not from its start.
class TurnGaps
{
public:
    TurnGaps()
    {
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            const double now = double(clock_.nsecsElapsed()) / 1e6;
            largest_ = std::max(largest_, now - last_);
            last_ = now;
        });
    }
    // Starts counting at `since`.
    void start(const QElapsedTimer &since)
    {
        clock_ = since;
        last_ = 0;
        largest_ = 0;
        ticker_.start(1);
    }
    // The longest gap, the one up to now included.
    double stop()
    {
        ticker_.stop();
        return std::max(largest_, double(clock_.nsecsElapsed()) / 1e6 - last_);
    }

private:
    QTimer ticker_;
    QElapsedTimer clock_;
    double last_ = 0;
    double largest_ = 0;
};

// Runs the window's events for at least `atLeastMs` after an edit and until the
// session has no save pending: the longest the window's thread went without a turn
// meanwhile, counted from `since` (the end of the edit's last turn), in ms.
double holdAfterEdit(const QElapsedTimer &since, NoteSession &session, int atLeastMs)
{
    double longest = double(since.nsecsElapsed()) / 1e6; // the edit's own turn
    QElapsedTimer turn;
    turn.start();
    QElapsedTimer watched;
    watched.start();
    while (watched.elapsed() < atLeastMs || session.savePending()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
        turn.start();
        QThread::usleep(500);
        turn.start();
    }
    return longest;
}

// Counters of a run that measured each edit's longest hold: the first edit on its
// own, then the median and the worst of the ones after it.
void reportEdits(benchmark::State &state, double first, std::vector<double> holds)
{
    std::sort(holds.begin(), holds.end());
    state.counters["MB"] = double(state.range(0));
    state.counters["first_ms"] = first;
    state.counters["median_ms"] = holds.empty() ? 0 : holds[holds.size() / 2];
    state.counters["worst_ms"] = holds.empty() ? 0 : holds.back();
    state.counters["edits"] = double(holds.size() + 1);
}

enum class BigEdit { Paste, DeleteAll, UndoDeleteAll };

// An edit of a big note, open for editing in the main window's way with its saves
// wired as the window wires them: the longest the window's thread is held from the
// edit until its save is written and a second has passed (what follows an edit:
// the layout, the spelling, the notices, the save). `Paste`: 1 MiB pasted in the
// middle (taken back, unmeasured, before the next); `DeleteAll`: Select All and
// Delete (the text put back by Undo, unmeasured); `UndoDeleteAll`: the Undo of that.
// 21 edits: the first on its own, the median and the worst of the 20 after it.
void bigEdit(benchmark::State &state, BigEdit kind)
{
    EditedNote note;
    if (!note.open(state))
        return;
    NoteEditor &editor = note.window.editor;
    // As the main window shows a note.
    editor.longText().setWholeTextSwapsEnabled(true);
    editor.longText().setLongEditsInPieces(true);
    NoteSession &session = note.session;
    QObject wiring;
    QObject::connect(&editor, &NoteEditor::textChangedShouldBeSaved, &wiring,
                     [&session] { session.textHasChangedAndShouldBeSaved(); });
    const QString pasted = QString::fromLatin1(prose(1).left(1024 * 1024));
    editor.setFocus();
    const auto settle = [&] {
        QElapsedTimer since;
        since.start();
        holdAfterEdit(since, session, 300);
    };
    const auto pressDelete = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(&editor, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(&editor, &release);
    };
    double first = -1;
    std::vector<double> holds;
    for (auto _ : state) {
        for (int edit = 0; edit < 21; ++edit) {
            if (kind == BigEdit::UndoDeleteAll) {
                editor.selectAll();
                pressDelete();
                settle();
            }
            if (kind == BigEdit::Paste) {
                editor.setSelectedRange({editor.string().size() / 2, 0});
                QApplication::clipboard()->setText(pasted);
            }
            QElapsedTimer since;
            since.start();
            TurnGaps gaps;
            gaps.start(since);
            switch (kind) {
            case BigEdit::Paste:
                editor.paste();
                break;
            case BigEdit::DeleteAll:
                editor.selectAll();
                pressDelete();
                break;
            case BigEdit::UndoDeleteAll:
                editor.undo();
                break;
            }
            const double during = gaps.stop();
            since.start();
            const double hold = std::max(during, holdAfterEdit(since, session, 1000));
            if (first < 0)
                first = hold;
            else
                holds.push_back(hold);
            if (kind != BigEdit::UndoDeleteAll) {
                editor.undo();
                settle();
            }
        }
    }
    reportEdits(state, first, holds);
}
BENCHMARK_CAPTURE(bigEdit, paste, BigEdit::Paste)
    ->Arg(10)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bigEdit, deleteAll, BigEdit::DeleteAll)
    ->Arg(10)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bigEdit, undoDeleteAll, BigEdit::UndoDeleteAll)
    ->Arg(10)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Switching between two notes of the size, each opened whole: the longest hold of
// the window's thread from choosing the other note until its text is in and painted
// and the one left is gone, for 21 switches (the first on its own, the median and
// the worst of the 20 after it).
void switchBigNotes(benchmark::State &state)
{
    const QString first = noteOf(int(state.range(0)));
    const QString second = QStringLiteral("%1 MB other.txt").arg(state.range(0));
    QFile::remove(folderWithSlash() + second);
    QFile::copy(folderWithSlash() + first, folderWithSlash() + second);
    Window window;
    NoteSession session(UserDefaults::standard());
    showReadText(session, window.editor);
    allowEditing(session, int(state.range(0)));
    double firstSwitch = -1;
    std::vector<double> holds;
    for (auto _ : state) {
        openAndFinish(session, window.editor, first);
        for (int i = 0; i < 21; ++i) {
            const QPointer<QTextDocument> former = window.editor.document();
            Hold hold;
            open(session, window.editor, i % 2 == 0 ? second : first, hold);
            finishOpening(window.editor, hold);
            QElapsedTimer turn;
            while (former) {
                turn.start();
                QApplication::processEvents();
                hold.add(turn);
            }
            if (firstSwitch < 0)
                firstSwitch = hold.longest;
            else
                holds.push_back(hold.longest);
        }
    }
    reportEdits(state, firstSwitch, holds);
}
BENCHMARK(switchBigNotes)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

// A note in a window of its own (not shown in the main window): the window reads,
// shows and writes it by itself.
struct OwnWindow
{
    explicit OwnWindow(int megabytes) : path(folderWithSlash() + noteOf(megabytes))
    {
        window->resize(700, 800);
        window->show();
        QApplication::processEvents();
    }
    // Deleted, not closed: nothing is written on the way out. Its text goes a slice
    // at a time after it; gone before whatever is measured next.
    ~OwnWindow()
    {
        if (!window)
            return;
        const QPointer<QTextDocument> text = window->textView()->document();
        delete window;
        while (text)
            QApplication::processEvents();
    }
    // Loads the note and paints it, every turn of the window's thread counted in
    // `hold`, until the whole text is in.
    bool load(Hold &hold)
    {
        QElapsedTimer turn;
        turn.start();
        const bool loaded = window->load(path);
        window->textView()->viewport()->repaint();
        hold.add(turn);
        while (loaded && window->isLoading()) {
            QThread::usleep(200);
            turn.start();
            QApplication::processEvents();
            window->textView()->viewport()->repaint();
            hold.add(turn);
        }
        return loaded;
    }
    void typeInTheMiddle()
    {
        QPlainTextEdit *view = window->textView();
        QTextCursor caret(view->document());
        caret.setPosition(view->document()->characterCount() / 2);
        view->setTextCursor(caret);
        view->setFocus();
    }
    QString path;
    QPointer<NoteWindow> window = new NoteWindow(UserDefaults::standard());
};

// Opening a note in a window of its own, to the paint of the whole text: the
// longest hold of the window's thread in the worst round (`hold_ms`) and the
// median one.
void ownWindowOpen(benchmark::State &state)
{
    std::vector<double> holds;
    for (auto _ : state) {
        {
            OwnWindow own(int(state.range(0)));
            Hold hold;
            if (!own.load(hold))
                state.SkipWithError("the note could not be read");
            holds.push_back(hold.longest);
            state.PauseTiming();
        } // gone before the next opening (ownWindowClose measures the going)
        state.ResumeTiming();
    }
    reportHolds(state, holds);
}
BENCHMARK(ownWindowOpen)->Apply(bigNotes)->Arg(64)->Iterations(3);

// Keys typed in the middle of a note in a window of its own: the first key after
// opening on its own, then the median and the worst of the keys after it.
void ownWindowKeys(benchmark::State &state)
{
    KeyTime first;
    KeyTime median;
    KeyTime worst;
    for (auto _ : state) {
        OwnWindow own(int(state.range(0)));
        Hold hold;
        own.load(hold);
        own.typeInTheMiddle();
        QApplication::processEvents();
        first = timedKey(*own.window->textView());
        std::vector<double> walls;
        for (int key = 0; key < timedKeys; ++key)
            walls.push_back(timedKey(*own.window->textView()).wall);
        std::sort(walls.begin(), walls.end());
        median.wall = std::max(median.wall, (walls[timedKeys / 2 - 1] + walls[timedKeys / 2]) / 2);
        worst.wall = std::max(worst.wall, walls.back());
    }
    state.counters["MB"] = double(state.range(0));
    state.counters["first_ms"] = first.wall;
    state.counters["median_ms"] = median.wall;
    state.counters["worst_ms"] = worst.wall;
}
BENCHMARK(ownWindowKeys)->Apply(bigNotes)->Iterations(2);

// Saving an edit of a note in a window of its own (`atOnce`: as when the window
// closes; otherwise the save after a pause in typing): the longest hold of the
// window's thread from the save's start until the file is written, in the worst
// round (`hold_ms`) and the median one.
void ownWindowSave(benchmark::State &state, bool atOnce)
{
    OwnWindow own(int(state.range(0)));
    Hold loading;
    own.load(loading);
    own.typeInTheMiddle();
    TurnWatch watch;
    std::vector<double> holds;
    for (auto _ : state) {
        state.PauseTiming();
        own.window->textView()->insertPlainText(QStringLiteral("x"));
        state.ResumeTiming();
        watch.start();
        if (atOnce && !own.window->saveChanges(false))
            state.SkipWithError("the save failed");
        while (own.window->savePending())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        holds.push_back(watch.stop());
    }
    reportHolds(state, holds);
}
BENCHMARK_CAPTURE(ownWindowSave, afterPause, false)->Apply(bigNotes)->Iterations(4);
BENCHMARK_CAPTURE(ownWindowSave, atOnce, true)->Apply(bigNotes)->Iterations(4);

// Closing a note's own window right after an edit (the edit is written first):
// the longest hold of the window's thread from the close until the window and its
// text are gone, in the worst round (`hold_ms`) and the median one.
void ownWindowClose(benchmark::State &state)
{
    TurnWatch watch;
    std::vector<double> holds;
    for (auto _ : state) {
        state.PauseTiming();
        OwnWindow own(int(state.range(0)));
        Hold loading;
        own.load(loading);
        own.typeInTheMiddle();
        own.window->textView()->insertPlainText(QStringLiteral("x"));
        QApplication::processEvents();
        const QPointer<QTextDocument> text = own.window->textView()->document();
        state.ResumeTiming();
        watch.start();
        own.window->close();
        while (own.window || text)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        holds.push_back(watch.stop());
    }
    reportHolds(state, holds);
}
BENCHMARK(ownWindowClose)->Apply(bigNotes)->Arg(64)->Iterations(3);

// The window coming back to the front, its big note unchanged on disk: the main
// window's session, or a note's own window, looks at the file (`hold_ms`: the
// longest hold of the window's thread until the look is over, in the worst round).
void comeBack(benchmark::State &state, bool ownWindow)
{
    Window window;
    TestNoteView view;
    NoteSession session(UserDefaults::standard());
    std::unique_ptr<OwnWindow> own;
    if (ownWindow) {
        own = std::make_unique<OwnWindow>(int(state.range(0)));
        Hold loading;
        own->load(loading);
    } else if (!openForEditing(state, window, session, view)) {
        return;
    }
    TurnWatch watch;
    std::vector<double> holds;
    for (auto _ : state) {
        watch.start();
        if (ownWindow) {
            own->window->checkForOutsideChange();
            while (own->window->isCheckingDisk())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        } else {
            session.windowDidResignMain();
            session.windowDidBecomeMain();
            while (session.isCheckingDisk())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        holds.push_back(watch.stop());
    }
    reportHolds(state, holds);
}
BENCHMARK_CAPTURE(comeBack, mainWindow, false)->Apply(bigNotes)->Iterations(4);
BENCHMARK_CAPTURE(comeBack, ownWindow, true)->Apply(bigNotes)->Iterations(4);

// The user's answer to a change on disk that kept the edit over it ("keep mine", or
// `keepBoth`: the other version copied beside the note first), in the main window:
// the longest hold of the window's thread from the answer until the file is written,
// in the worst round (`hold_ms`) and the median one.
void answerKeeping(benchmark::State &state, bool keepBoth)
{
    EditedNote edited;
    NoteSession &session = edited.session;
    session.setAsksInWindow(true);
    if (!edited.open(state))
        return;
    const QString note = session.textFilePath();
    TurnWatch watch;
    std::vector<double> holds;
    for (auto _ : state) {
        state.PauseTiming();
        edited.typeInTheMiddle();
        session.textHasChangedAndShouldBeSaved();
        {
            QFile file(note);
            if (file.open(QIODevice::Append))
                file.write("\nA line another program added.");
        }
        session.checkDisk();
        if (!session.isAsking())
            state.SkipWithError("no question about the change");
        state.ResumeTiming();
        watch.start();
        session.answerQuestion(keepBoth ? 2 : 0);
        holds.push_back(watch.stop());
        state.PauseTiming();
        if (session.hasEdits())
            state.SkipWithError("the edit was not written");
        const QString copy = folderWithSlash() + QFileInfo(note).completeBaseName() +
                             QStringLiteral(" (changed elsewhere).txt");
        if (keepBoth && !QFile::remove(copy))
            state.SkipWithError("no copy beside the note");
        state.ResumeTiming();
    }
    reportHolds(state, holds);
}
BENCHMARK_CAPTURE(answerKeeping, mine, false)->Apply(bigNotes)->Iterations(4);
BENCHMARK_CAPTURE(answerKeeping, both, true)->Apply(bigNotes)->Iterations(4);

} // namespace

int main(int argc, char **argv)
{
    // As the application runs.
    MemoryAllocator::keepLargeBlocksAtHand();
    BenchEnvironment environment;
    scratch = &environment.scratch();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lorewick"));
    EditorDefaults::registerStandardEditorDefaults();
    // The note too large to edit tells so in an alert; nobody is here to close it.
    ScriptedAlertPresenter alerts;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    scratch = nullptr;
    return 0;
}
