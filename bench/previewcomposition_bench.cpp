// What the preview costs the editor while it is hidden. Once a web view has been
// shown in a window, the window may be composed as a whole (through OpenGL, mostly
// in software) at every repaint, a caret blink included. Measured in the layout of
// the main window (the editor and the preview's container in one stack), under a
// real window system (xvfb-run), in CPU time of the whole process (the renderer's
// threads included):
//   caret: one caret-sized repaint of the editor, flushed to the screen;
//   key:   one key typed at the end of a note of 1 MB;
//   idle:  CPU share while the editor only blinks its caret for two seconds.
// The variants: no web view ever (Arg 0); the web view shown and hidden again in
// a plain container (1), in a native one (2; the page is not drawn then: Qt 6.4
// cannot compose a web view in a native child window), released when hidden (3);
// the web view made outside the window with an empty page, as the program does
// before the preview is first shown (4); the web view shown and hidden again in a
// window of its own set into the container, as the program does now (5).

#include "editor/editordefaults.h"
#include "editor/noteeditor.h"
#include "library/notes/notelistcontroller.h"
#include "library/preview/previewcontroller.h"
#include "library/preview/previewview.h"
#include "library/preview/previewwindowhost.h"
#include "library/preview/webenginestart.h"
#include "library/windows/mainwindow.h"
#include "platform/userdefaults.h"
#include "platform/window/urlschemes.h"

#include "benchenvironment.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QListView>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>

namespace {

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void spin(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Window
{
    QWidget window;
    QStackedWidget *stack = nullptr;
    NoteEditor *editor = nullptr;
    QWidget *container = nullptr;
    PreviewView *preview = nullptr;
    std::unique_ptr<PreviewView> parked;

    std::unique_ptr<PreviewWindowHost> host;

    // 0: no web view; 1: shown and hidden; 2: the same in a native container;
    // 3: shown, then released when hidden; 4: the web engine started by a page of
    // its own, without a view; 5: shown and hidden in a window of its own.
    explicit Window(int variant)
    {
        const bool previewShownOnce = variant != 0 && variant != 4;
        if (variant == 4) {
            parked = std::make_unique<PreviewView>(nullptr);
            parked->showNothing();
            spin(1500);
        }
        auto *layout = new QVBoxLayout(&window);
        stack = new QStackedWidget;
        layout->addWidget(stack);
        editor = new NoteEditor;
        editor->setUp();
        stack->addWidget(editor);
        container = new QWidget;
        if (variant == 2) {
            // As the preview keeps its web view.
            container->setAttribute(Qt::WA_DontCreateNativeAncestors);
            container->setAttribute(Qt::WA_NativeWindow);
        }
        stack->addWidget(container);
        if (variant == 5)
            host = std::make_unique<PreviewWindowHost>(container);
        window.resize(1000, 700);
        window.show();
        QString text;
        const QString line =
            QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing.\n");
        while (text.size() < 1024 * 1024)
            text += line;
        editor->setString(text);
        editor->moveCursor(QTextCursor::End);
        editor->setFocus();
        window.activateWindow();
        spin(300);
        if (previewShownOnce) {
            if (host) {
                preview = new PreviewView(nullptr);
                host->setContent(preview);
            } else {
                auto *box = new QVBoxLayout(container);
                box->setContentsMargins(0, 0, 0, 0);
                preview = new PreviewView(container);
                box->addWidget(preview);
            }
            stack->setCurrentWidget(container);
            preview->showPage(QStringLiteral("<p>A small note.</p>"), QString(), QString());
            spin(1500);
            stack->setCurrentWidget(editor);
            editor->setFocus();
            if (variant == 3)
                delete preview;
        }
        spin(500);
    }
};

void BM_HiddenPreview(benchmark::State &state)
{
    Window w(int(state.range(0)));
    const QRect caret(w.editor->cursorRect().adjusted(-1, -1, 1, 1));
    double caretCpu = 0;
    double keyCpu = 0;
    int keys = 0;
    for (auto _ : state) {
        const double start = cpuSeconds();
        for (int i = 0; i < 20; ++i) {
            w.editor->viewport()->update(caret);
            QCoreApplication::processEvents();
        }
        caretCpu += (cpuSeconds() - start) / 20;
        const double keyStart = cpuSeconds();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(w.editor, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(w.editor, &release);
        QCoreApplication::processEvents();
        keyCpu += cpuSeconds() - keyStart;
        ++keys;
        state.SetIterationTime(cpuSeconds() - start);
    }
    const double idleStart = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    spin(2000);
    state.counters["caret_cpu_ms"] = caretCpu / keys * 1000;
    state.counters["key_cpu_ms"] = keyCpu / keys * 1000;
    state.counters["idle_cpu_pct"] = (cpuSeconds() - idleStart) / (wall.elapsed() / 1000.0) * 100;
}
BENCHMARK(BM_HiddenPreview)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(5)
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The longest time the window's thread went without taking events while `work`
// ran and for `settle` milliseconds after: a timer asks every millisecond.
template <typename Work> double longestHold(Work work, int settle)
{
    QElapsedTimer gap;
    gap.start();
    qint64 longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, gap.nsecsElapsed());
        gap.restart();
    });
    ticker.start();
    gap.restart();
    work();
    spin(settle);
    ticker.stop();
    return longest / 1e6;
}

QString noteOfSize(int kibibytes)
{
    QString text = QStringLiteral("# A note\n\nWith *a few* words.\n\n");
    const QString paragraph =
        QStringLiteral("Lorem ipsum dolor sit amet, *consectetur* adipiscing elit, sed do "
                       "eiusmod tempor incididunt ut labore et dolore magna aliqua.\n\n");
    while (text.size() < kibibytes * 1024)
        text += paragraph;
    return text;
}

// The first switch to the preview in the main window: from the click to the
// page's first contentful paint ("first_screen_ms", as the page's own timing says)
// and to the page loaded (the time reported). Arg 0: the web engine starts with
// the switch, 1: it was started ahead, a moment after the window came up, as the
// program does; "ahead_hold_ms" is the longest the window's thread was held
// meanwhile. Arg 1 is the note's size in KiB (0: a few words).
// A notebook "Book" at `book` holding one note of the size given, made the only one.
bool makeNotebookWithNote(const QString &book, int kibibytes)
{
    QDir().mkpath(book);
    QFile file(book + QStringLiteral("/Note.txt"));
    if (!file.open(QIODevice::WriteOnly) || file.write(noteOfSize(kibibytes).toUtf8()) < 0)
        return false;
    file.close();
    UserDefaults::standard().setObject(
        QVariantList{QVariantMap{{QStringLiteral("DiaryName"), QStringLiteral("Book")},
                                 {QStringLiteral("DiaryDocumentPath"), book}}},
        QStringLiteral("DiarySaveDestinations"));
    return true;
}

void BM_FirstSwitchToPreview(benchmark::State &state)
{
    const bool warm = state.range(0) != 0;
    const int kibibytes = int(state.range(1));
    double aheadHold = 0;
    double firstScreen = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString book = dir.filePath(QStringLiteral("Book"));
        if (!makeNotebookWithNote(book, kibibytes)) {
            state.SkipWithError("the note could not be written");
            return;
        }
        MainWindow window;
        window.resize(1000, 700);
        window.setUp();
        window.show();
        spin(300);
        QListView *list = window.noteList().view();
        list->selectionModel()->select(list->model()->index(0, 0),
                                       QItemSelectionModel::ClearAndSelect);
        spin(300);
        if (warm)
            aheadHold = longestHold([&] { window.preview().startEngineSoon(0); }, 3000);
        QElapsedTimer clock;
        clock.start();
        const qint64 clicked = QDateTime::currentMSecsSinceEpoch();
        window.previewSegment()->click();
        PreviewView *view = window.preview().webView();
        bool loaded = false;
        QObject::connect(view, &QWebEngineView::loadFinished, view,
                         [&](bool ok) { loaded = loaded || ok; });
        while (!loaded && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            5);
        QCoreApplication::processEvents();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (!loaded) {
            state.SkipWithError("the page did not load");
            return;
        }
        std::optional<double> painted;
        view->page()->runJavaScript(
            QStringLiteral("(function(){var p=performance.getEntriesByName("
                           "'first-contentful-paint')[0];"
                           "return p ? performance.timeOrigin + p.startTime : 0;})()"),
            [&](const QVariant &value) { painted = value.toDouble(); });
        while (!painted && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            5);
        firstScreen = painted && *painted > 0 ? *painted - double(clicked) : -1;
    }
    state.counters["ahead_hold_ms"] = aheadHold;
    state.counters["first_screen_ms"] = firstScreen;
}
// The web engine starts once per process: run each on its own, e.g.
// --benchmark_filter='BM_FirstSwitchToPreview/1/1024$'.
BENCHMARK(BM_FirstSwitchToPreview)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 100})
    ->Args({1, 1024})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The window's thread, from the program's start to the preview's view made ahead
// and to its first page after the first switch, as the program goes (the view is
// made ahead 1.5 s after the window shows):
//   shown_ms:          from the start (before the web engine when it starts early)
//                      to the window exposed on the screen;
//   engine_ms:         the web engine's start before the window (0: none);
//   ahead_hold_ms:     the longest hold of the window's thread from the window
//                      exposed until the view is made ahead (its own window shown
//                      once in the hidden container) and 2 s after;
//   ahead_hold_at_ms:  when that hold began, from the window exposed;
//   switch_hold_ms:    the longest hold from the first click on the Preview switch
//                      until its page is loaded and 1 s after.
//   window_made_ms:    the window made and set up, and (Arg 2) the web view made
//                      before it shows.
// Arg 0: the engine starts when the view is made ahead; 1: before the window shows;
// 2: that and the web view made and first shown before the window shows, as the
// program does. The engine starts once per process: run each on its own,
// e.g. --benchmark_filter='BM_StartUpToPreviewMadeAhead/1$'.
class HoldWatch
{
public:
    HoldWatch()
    {
        ticker_.setTimerType(Qt::PreciseTimer);
        ticker_.setInterval(1);
        QObject::connect(&ticker_, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        longest_ = 0;
        longestAt_ = 0;
        since_.start();
        gap_.start();
        ticker_.start();
    }
    void stop()
    {
        tick();
        ticker_.stop();
    }
    double longestMs() const { return longest_ / 1e6; }
    double longestAtMs() const { return longestAt_ / 1e6; }

private:
    void tick()
    {
        const qint64 gap = gap_.nsecsElapsed();
        if (gap > longest_) {
            longest_ = gap;
            longestAt_ = since_.nsecsElapsed() - gap;
        }
        gap_.restart();
    }
    QTimer ticker_;
    QElapsedTimer since_;
    QElapsedTimer gap_;
    qint64 longest_ = 0;
    qint64 longestAt_ = 0;
};

template <typename Done> bool runUntil(Done done, int limitMilliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMilliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return done();
}

void BM_StartUpToPreviewMadeAhead(benchmark::State &state)
{
    const bool early = state.range(0) != 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString book = dir.filePath(QStringLiteral("Book"));
        if (!makeNotebookWithNote(book, 4)) {
            state.SkipWithError("the note could not be written");
            return;
        }
        QElapsedTimer clock;
        clock.start();
        double engine = 0;
        if (early) {
            WebEngineStart::startBeforeWindows();
            engine = clock.nsecsElapsed() / 1e6;
        }
        MainWindow window;
        window.resize(1000, 700);
        window.setUp();
        if (state.range(0) == 2)
            window.preview().makeWebViewBeforeWindowShows();
        const double made = clock.nsecsElapsed() / 1e6 - engine;
        window.show();
        if (!runUntil([&] { return window.windowHandle()->isExposed(); }, 30000)) {
            state.SkipWithError("the window was not exposed");
            return;
        }
        const double shown = clock.nsecsElapsed() / 1e6;
        HoldWatch watch;
        watch.start();
        window.preview().startEngineSoon();
        PreviewWindowHost &host = window.preview().webViewHost();
        bool loaded = false;
        const bool madeAhead = runUntil(
            [&] {
                PreviewView *parked = window.preview().parkedView();
                if (parked && !loaded)
                    QObject::connect(parked, &QWebEngineView::loadFinished, parked,
                                     [&] { loaded = true; });
                if (!parked)
                    return false;
                if (!host.keepsOwnWindow())
                    return loaded;
                return host.frame()->isVisible();
            },
            30000);
        spin(2000);
        watch.stop();
        if (!madeAhead) {
            state.SkipWithError("the view was not made ahead");
            return;
        }
        const double aheadHold = watch.longestMs();
        const double aheadAt = watch.longestAtMs();

        QListView *list = window.noteList().view();
        list->selectionModel()->select(list->model()->index(0, 0),
                                       QItemSelectionModel::ClearAndSelect);
        spin(300);
        watch.start();
        QElapsedTimer switchClock;
        switchClock.start();
        window.previewSegment()->click();
        PreviewView *view = window.preview().webView();
        bool pageLoaded = false;
        QObject::connect(view, &QWebEngineView::loadFinished, view,
                         [&](bool ok) { pageLoaded = pageLoaded || ok; });
        runUntil([&] { return pageLoaded; }, 30000);
        state.SetIterationTime(switchClock.nsecsElapsed() / 1e9);
        spin(1000);
        watch.stop();
        state.counters["shown_ms"] = shown;
        state.counters["engine_ms"] = engine;
        state.counters["window_made_ms"] = made;
        state.counters["ahead_hold_ms"] = aheadHold;
        state.counters["ahead_hold_at_ms"] = aheadAt;
        state.counters["switch_hold_ms"] = watch.longestMs();
    }
}
BENCHMARK(BM_StartUpToPreviewMadeAhead)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    BenchEnvironment environment;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    UrlSchemes::registerSchemes();
    QApplication app(argc, argv);
    UserDefaults::resetStandardForTesting();
    EditorDefaults::registerStandardEditorDefaults();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
