// The longest stall of the window's event loop while work that used to hold it runs:
// a joined PDF export of a notebook, a quick export of each format, and Copy as
// Formatted HTML with a slow external engine, the word counter and the statistics of
// long notes, and Batch Replace of a common word in a long note: its search, its
// Replace All and its Undo, and a rule added. A timer on the event loop records the
// largest gap between its ticks; "stall_ms" is that gap, "work_ms" how long the work
// took in all.

#include "documents/batchexportrunner.h"
#include "documents/documentexporter.h"
#include "documents/exportnotelist.h"
#include "documents/printplaintext.h"
#include "editor/batchreplacepanel.h"
#include "editor/editordefaults.h"
#include "editor/editorsettingkeys.h"
#include "editor/noteeditor.h"
#include "library/preview/previewcontroller.h"
#include "library/preview/previewednote.h"
#include "markup/conversiondriver.h"
#include "platform/backgroundwork.h"
#include "platform/processrunner.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"

#include "benchenvironment.h"
#include "realnotes.h"
#include "windowstall.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

QTemporaryDir *scratch = nullptr;

// longestStall() from now on; `elapsed`: how long until `done()`.
double longestStall(const std::function<bool()> &done, qint64 *elapsed)
{
    QElapsedTimer clock;
    clock.start();
    const double stall = longestStall(clock, done);
    *elapsed = clock.elapsed();
    return stall;
}

void report(benchmark::State &state, double stall, double worst, qint64 work)
{
    state.counters["stall_ms"] = stall;
    state.counters["worst_stall_ms"] = worst;
    state.counters["work_ms"] = double(work);
}

// A notebook of 300 Markdown notes of about 6 KB.
QString notebook()
{
    static QString folder;
    if (!folder.isEmpty())
        return folder;
    folder = scratch->filePath(QStringLiteral("notebook"));
    QDir().mkpath(folder);
    QByteArray paragraph = "Lorem *ipsum* dolor sit amet, **consectetur** adipiscing elit. ";
    QByteArray body;
    for (int section = 0; body.size() < 6000; ++section) {
        body += "## Section " + QByteArray::number(section) + "\n\n";
        for (int i = 0; i < 6; ++i)
            body += paragraph;
        body += "\n\n- one\n- two\n- three\n\n";
    }
    for (int i = 0; i < 300; ++i) {
        QFile note(folder + QStringLiteral("/Note %1.txt").arg(i, 3, 10, QLatin1Char('0')));
        if (note.open(QIODevice::WriteOnly))
            note.write("# Note " + QByteArray::number(i) + "\n\n" + body);
    }
    return folder;
}

void joinedPdfExport(benchmark::State &state)
{
    UserDefaults::standard().setBool(true, QLatin1String(ConversionDriver::useBuiltinKey));
    BatchExport::Request request;
    request.format = QStringLiteral("pdf");
    request.markupLanguage = QStringLiteral("markdown");
    request.joined = true;
    request.notebook = {QStringLiteral("Bench"), notebook(), QByteArray(), QString()};
    request.noteExtension = QStringLiteral("txt");
    request.files = ExportNoteList::notesInFolder(request.notebook.folder, request.noteExtension);
    request.baseName = QStringLiteral("All");
    double worst = 0;
    for (auto _ : state) {
        QTemporaryDir destination;
        request.destinationFolder = destination.path();
        BatchExportRunner runner;
        bool finished = false;
        QObject::connect(&runner, &BatchExportRunner::finished,
                         [&](const BatchExport::Result &) { finished = true; });
        runner.start(request);
        qint64 work = 0;
        const double stall = longestStall([&] { return finished; }, &work);
        worst = qMax(worst, stall);
        report(state, stall, worst, work);
    }
}
BENCHMARK(joinedPdfExport)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void quickExport(benchmark::State &state)
{
    static const char *const formats[] = {"txt",  "rtf", "rtfd",       "doc",     "odt",
                                          "html", "pdf", "textbundle", "textpack"};
    const QString format = QString::fromLatin1(formats[state.range(0)]);
    state.SetLabel(format.toStdString());
    UserDefaults::standard().setBool(true, QLatin1String(ConversionDriver::useBuiltinKey));
    const QString note = notebook() + QStringLiteral("/Note 000.txt");
    double worst = 0;
    for (auto _ : state) {
        QTemporaryDir destination;
        const QString output = destination.filePath(QStringLiteral("Note.") + format);
        // As the window does: the paper is read on its thread, the export made on a worker.
        PrintPlainText::pageLayout();
        QObject context;
        bool finished = false;
        BackgroundWork::run(
            &context,
            [note, format, output] {
                return DocumentExporter::quickExportForFile(note, format, output,
                                                            QStringLiteral("markdown"));
            },
            [&](bool) { finished = true; });
        qint64 work = 0;
        const double stall = longestStall([&] { return finished; }, &work);
        worst = qMax(worst, stall);
        report(state, stall, worst, work);
    }
}
BENCHMARK(quickExport)
    ->DenseRange(0, 8)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// An external engine that takes two seconds for every conversion.
void copyAsHtmlWithASlowEngine(benchmark::State &state)
{
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setBool(false, QLatin1String(ConversionDriver::useBuiltinKey));
    defaults.setBool(true, QLatin1String(ConversionDriver::useCustomPhpKey));
    defaults.setString(QStringLiteral("/bin/true"),
                       QLatin1String(ConversionDriver::customPhpPathKey));
    ConversionDriver::setRunnerForTesting([](const ProcessRequest &request) {
        QThread::msleep(2000);
        ProcessResult result;
        result.started = true;
        result.exitCode = 0;
        result.standardOutput = "<p>" + request.standardInput + "</p>";
        return result;
    });
    NoteEditor editor;
    editor.setString(QStringLiteral("Some *text* to copy."));
    editor.show();
    double worst = 0;
    for (auto _ : state) {
        bool copied = false;
        QMetaObject::Connection connection =
            QObject::connect(&editor, &EditorView::formattedHtmlCopied, [&] { copied = true; });
        editor.copyTextAsFormattedHTML();
        qint64 work = 0;
        const double stall = longestStall([&] { return copied; }, &work);
        QObject::disconnect(connection);
        worst = qMax(worst, stall);
        report(state, stall, worst, work);
    }
    ConversionDriver::setRunnerForTesting({});
    defaults.setBool(true, QLatin1String(ConversionDriver::useBuiltinKey));
}
BENCHMARK(copyAsHtmlWithASlowEngine)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prose of about `megabytes` MiB in short paragraphs, with "the" about every 170
// characters.
QString proseOf(int megabytes)
{
    static const char *const words[] = {
        "the",    "garden", "was",  "quiet", "when",    "we",    "came",    "home", "and", "every",
        "window", "stood",  "open", "to",    "evening", "light", "letters", "lay",  "on",  "table"};
    const int count = int(sizeof(words) / sizeof(words[0]));
    QString text;
    text.reserve(qsizetype(megabytes) * 1024 * 1024 + 200);
    quint32 seed = 7;
    int line = 0;
    while (text.size() < qsizetype(megabytes) * 1024 * 1024) {
        QString sentence;
        while (sentence.size() < 70) {
            seed = seed * 1103515245u + 12345u;
            if (!sentence.isEmpty())
                sentence += QLatin1Char(' ');
            sentence += QLatin1String(words[(seed >> 16) % count]);
        }
        text += sentence + QStringLiteral(".\n");
        if (++line % 5 == 0)
            text += QLatin1Char('\n');
    }
    return text;
}

// No note shown: the counter follows the editor's text all the same.
struct NoNote : PreviewedNote
{
    Place previewedNote() const override { return {}; }
};

// The window's preview side around an editor, as the main window wires it.
struct CounterWindow
{
    NoNote note;
    QWidget window;
    NoteEditor *editor = new NoteEditor(&window);
    QToolButton *edit = new QToolButton(&window);
    QToolButton *preview = new QToolButton(&window);
    QStackedWidget *stack = new QStackedWidget(&window);
    QWidget *container = new QWidget(&window);
    QLabel *counter = new QLabel(&window);
    PreviewController controller{UserDefaults::standard(),
                                 {&window, editor, edit, preview, stack, container, counter},
                                 note};
};

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
}

// A key typed at the end of a long note and the counter following it, as the
// editor's change notice asks: "notice_ms" is what the notice holds the window for
// (median and worst of 20 keys, the first on its own), "stall_ms" the longest stall
// until the counter shows the new count.
void counterWhileTyping(benchmark::State &state)
{
    CounterWindow window;
    window.editor->setString(proseOf(int(state.range(0))));
    window.window.show();
    QApplication::processEvents();
    std::vector<double> notices;
    double first = 0;
    double stall = 0;
    for (auto _ : state) {
        notices.clear();
        for (int key = 0; key < 21; ++key) {
            window.editor->setSelectedRange({window.editor->string().size(), 0});
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QApplication::sendEvent(window.editor, &press);
            QElapsedTimer notice;
            notice.start();
            window.controller.textChanged();
            const double took = double(notice.nsecsElapsed()) / 1e6;
            if (key == 0)
                first = std::max(first, took);
            else
                notices.push_back(took);
            qint64 work = 0;
            stall = std::max(stall,
                             longestStall([&] { return !window.controller.isCounting(); }, &work));
        }
    }
    state.counters["MiB"] = double(state.range(0));
    state.counters["first_notice_ms"] = first;
    state.counters["median_notice_ms"] = median(notices);
    state.counters["worst_notice_ms"] = *std::max_element(notices.begin(), notices.end());
    state.counters["stall_ms"] = stall;
}
BENCHMARK(counterWhileTyping)->Arg(10)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond);

// The statistics popover of a long note, until both its columns are filled:
// "open_ms" is what the click holds the window for until the popover shows (the
// first on its own, then the worst of the others), "stall_ms" the longest stall
// after it until the figures are in.
void statisticsPopover(benchmark::State &state)
{
    CounterWindow window;
    window.editor->setString(proseOf(int(state.range(0))));
    window.window.show();
    QApplication::processEvents();
    double worst = 0;
    double firstOpen = -1;
    double worstOpen = 0;
    for (auto _ : state) {
        bool ready = false;
        QMetaObject::Connection connection = QObject::connect(
            &window.controller, &PreviewController::renderedStatisticsReady, [&] { ready = true; });
        QElapsedTimer open;
        open.start();
        window.controller.showTextStatistics();
        const double opened = double(open.nsecsElapsed()) / 1e6;
        if (firstOpen < 0)
            firstOpen = opened;
        else
            worstOpen = qMax(worstOpen, opened);
        qint64 work = 0;
        const double stall = longestStall([&] { return ready; }, &work);
        QObject::disconnect(connection);
        worst = qMax(worst, stall);
        report(state, stall, worst, work);
        state.counters["first_open_ms"] = firstOpen;
        state.counters["worst_open_ms"] = worstOpen;
    }
}
BENCHMARK(statisticsPopover)->Arg(10)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Batch Replace of "the" in a long note (about 60,000 hits at 10 MiB): the panel
// shown until its list is filled.
void batchReplaceCommonWord(benchmark::State &state)
{
    UserDefaults::standard().setObject(
        QVariantList{QVariantMap{{QStringLiteral("search"), QStringLiteral("the")},
                                 {QStringLiteral("replace"), QStringLiteral("a")}}},
        QString::fromLatin1(EditorSettingKeys::FastBatchReplaceDictionary));
    NoteEditor editor;
    const QString text = proseOf(int(state.range(0)));
    editor.setString(text);
    BatchReplacePanel panel;
    panel.replacer().loadRulesFromDefaults();
    panel.setTextView(&editor);
    double worst = 0;
    for (auto _ : state) {
        panel.showPanel();
        qint64 work = 0;
        const double stall = longestStall([&] { return !panel.replacer().isSearching(); }, &work);
        worst = qMax(worst, stall);
        report(state, stall, worst, work);
        state.counters["rows"] = panel.tableview_Results()->model()->rowCount();
    }
    state.counters["hits"] = double(text.count(QStringLiteral("the")));
    panel.hide();
}
BENCHMARK(batchReplaceCommonWord)
    ->Arg(10)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Runs the window's events until `done()` and for `thenMs` more.
void runEvents(const std::function<bool()> &done, int thenMs = 0)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < thenMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// A real note of `mebibytes` MiB: the Node.js API pages, repeated (about 6,300 hits
// of "the" a MiB).
QString realNoteOf(int mebibytes)
{
    return RealNotes::repeatedTo(RealNotes::markdownCorpus(), qsizetype(mebibytes) << 20);
}

// The main window's side of an edit: the editor puts long edits in pieces, and both
// the editor's change notice and the panel's start the counter, as the window's do.
struct ReplaceWindow : CounterWindow
{
    BatchReplacePanel panel{&window};
    int notices = 0; // the editor's own, 0.1 s after an edit

    ReplaceWindow()
    {
        editor->longText().setLongEditsInPieces(true);
        editor->longText().setWholeTextSwapsEnabled(true);
        panel.setTextView(editor);
        QObject::connect(editor, &NoteEditor::textChangedShouldBeSaved, &window, [this] {
            ++notices;
            controller.textChanged();
        });
        QObject::connect(&panel, &BatchReplacePanel::textChangedShouldBeSaved, &window,
                         [this] { controller.textChanged(); });
    }

    // Runs `action` from the window's events (as a click does) and times the window
    // until it is idle again: the action done, the list searched, the editor's change
    // notice (0.1 s after an edit) given and the counter through with it. "stall_ms"
    // is the longest stall, "work_ms" the time until idle.
    double stallOf(const std::function<void()> &action, qint64 *work)
    {
        bool done = false;
        const int noticesBefore = notices;
        QElapsedTimer clock;
        clock.start();
        QTimer::singleShot(0, &window, [&] {
            action();
            done = true;
        });
        const double stall = longestStall(clock, [&] {
            return done && !panel.replacer().isSearching() && notices > noticesBefore &&
                   !controller.isCounting();
        });
        *work = clock.elapsed();
        return stall;
    }
};

void useRules(const QList<std::pair<QString, QString>> &rules)
{
    QVariantList list;
    for (const auto &[search, replace] : rules)
        list.append(
            QVariantMap{{QStringLiteral("search"), search}, {QStringLiteral("replace"), replace}});
    UserDefaults::standard().setObject(
        list, QString::fromLatin1(EditorSettingKeys::FastBatchReplaceDictionary));
}

// The least, the median and the largest of `values` as counters named `name`_min,
// `name`_median and `name`_worst.
void reportSpread(benchmark::State &state, const std::string &name, std::vector<double> values)
{
    if (values.empty())
        return;
    std::sort(values.begin(), values.end());
    state.counters[name + "_min"] = values.front();
    state.counters[name + "_median"] = values[values.size() / 2];
    state.counters[name + "_worst"] = values.back();
}

// Replace All of "the" in a real note of 10 MiB (about 64,000 hits), by a word of
// the same length (0: "THE") or a shorter one (1: "a"), the panel open; then its
// Undo. "stall_ms" and "work_ms" are Replace All's, "undo_stall_ms" and
// "undo_work_ms" its Undo's, each from the click until the window is idle again
// (least, median and largest of the iterations). "replaced": the hits gone;
// "undone": 1 when the Undo gave back the note as it was.
void batchReplaceAll(benchmark::State &state)
{
    const QString replacement = state.range(0) == 0 ? QStringLiteral("THE") : QStringLiteral("a");
    state.SetLabel(replacement.toStdString());
    useRules({{QStringLiteral("the"), replacement}});
    ReplaceWindow w;
    const QString note = realNoteOf(10);
    w.window.show();
    w.panel.replacer().loadRulesFromDefaults();
    std::vector<double> stalls, works, undoStalls, undoWorks;
    bool undone = true;
    for (auto _ : state) {
        state.PauseTiming();
        w.editor->setString(note);
        w.panel.showPanel();
        runEvents([&] { return !w.panel.replacer().isSearching(); }, 300);
        state.ResumeTiming();
        qint64 work = 0;
        stalls.push_back(w.stallOf([&] { w.panel.replaceAll(); }, &work));
        works.push_back(double(work));
        state.counters["replaced"] = double(note.count(QStringLiteral("the")) -
                                            w.editor->string().count(QStringLiteral("the")));
        qint64 undoWork = 0;
        undoStalls.push_back(w.stallOf([&] { w.editor->undo(); }, &undoWork));
        undoWorks.push_back(double(undoWork));
        undone = undone && w.editor->string() == note;
    }
    reportSpread(state, "stall_ms", stalls);
    reportSpread(state, "work_ms", works);
    reportSpread(state, "undo_stall_ms", undoStalls);
    reportSpread(state, "undo_work_ms", undoWorks);
    state.counters["undone"] = undone ? 1 : 0;
    w.panel.hide();
}
BENCHMARK(batchReplaceAll)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A rule added from the panel's sheet, in a real note of 10 MiB: the rule stored,
// the preferences told, the hits (about 64,000, listed up to the panel's limit)
// searched again. "click_ms": what the click itself holds the window for; "list_ms":
// from the search's return until the list is shown.
void batchReplaceAddRule(benchmark::State &state)
{
    useRules({});
    ReplaceWindow w;
    w.editor->setString(realNoteOf(10));
    w.window.show();
    w.panel.replacer().loadRulesFromDefaults();
    w.panel.showPanel();
    std::vector<double> stalls, works, clicks, lists;
    // How long the list of hits takes to show once the search is back.
    QElapsedTimer listing;
    QObject::connect(
        &w.panel.replacer(), &BatchReplaceController::resultsChanged, &w.window,
        [&] { listing.start(); }, Qt::DirectConnection);
    for (auto _ : state) {
        state.PauseTiming();
        useRules({});
        w.panel.replacer().loadRulesFromDefaults();
        w.panel.findMatches();
        runEvents([&] { return !w.panel.replacer().isSearching(); });
        state.ResumeTiming();
        bool done = false;
        QElapsedTimer clock;
        clock.start();
        QTimer::singleShot(0, &w.window, [&] {
            QElapsedTimer click;
            click.start();
            w.panel.replacer().action_AddItem(QStringLiteral("the"), QStringLiteral("a"));
            clicks.push_back(double(click.nsecsElapsed()) / 1e6);
            done = true;
        });
        stalls.push_back(
            longestStall(clock, [&] { return done && !w.panel.replacer().isSearching(); }));
        works.push_back(double(clock.elapsed()));
        // The list laid out and drawn: the events that follow the search's return.
        QCoreApplication::processEvents();
        lists.push_back(double(listing.nsecsElapsed()) / 1e6);
        state.counters["rows"] = w.panel.tableview_Results()->model()->rowCount();
    }
    reportSpread(state, "stall_ms", stalls);
    reportSpread(state, "work_ms", works);
    reportSpread(state, "click_ms", clicks);
    reportSpread(state, "list_ms", lists);
    w.panel.hide();
}
BENCHMARK(batchReplaceAddRule)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    BenchEnvironment environment;
    scratch = &environment.scratch();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lorewick"));
    EditorDefaults::registerStandardEditorDefaults();
    ScriptedAlertPresenter alerts;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    scratch = nullptr;
    return 0;
}
