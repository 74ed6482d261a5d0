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
// before the preview is first shown (4).

#include "editor/editordefaults.h"
#include "editor/noteeditor.h"
#include "library/notelist/notelistcontroller.h"
#include "library/preview/previewcontroller.h"
#include "library/preview/previewview.h"
#include "library/windows/mainwindow.h"
#include "platform/urlschemes.h"
#include "platform/userdefaults.h"

#include "benchenvironment.h"

#include <QApplication>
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

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>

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

    // 0: no web view; 1: shown and hidden; 2: the same in a native container;
    // 3: shown, then released when hidden; 4: the web engine started by a page of
    // its own, without a view.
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
            auto *box = new QVBoxLayout(container);
            box->setContentsMargins(0, 0, 0, 0);
            preview = new PreviewView(container);
            box->addWidget(preview);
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
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The first switch to the preview of a small note, in the main window: from the
// click to the page loaded (Arg 0: the web engine starts with the switch; Arg 1:
// it was started in the background a moment after the window came up, as the
// program does). "engine_start_ms" is how long that start held the window.
void BM_FirstSwitchToPreview(benchmark::State &state)
{
    const bool warm = state.range(0) != 0;
    double engineStart = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString book = dir.filePath(QStringLiteral("Book"));
        QDir().mkpath(book);
        QFile file(book + QStringLiteral("/Note.txt"));
        if (!file.open(QIODevice::WriteOnly) ||
            file.write("# A small note\n\nWith *a few* words.\n") < 0) {
            state.SkipWithError("the note could not be written");
            return;
        }
        file.close();
        UserDefaults::standard().setObject(
            QVariantList{QVariantMap{{QStringLiteral("DiaryName"), QStringLiteral("Book")},
                                     {QStringLiteral("DiaryDocumentPath"), book}}},
            QStringLiteral("DiarySaveDestinations"));
        MainWindow window;
        window.resize(1000, 700);
        window.setUp();
        window.show();
        spin(300);
        QListView *list = window.noteList().view();
        list->selectionModel()->select(list->model()->index(0, 0),
                                       QItemSelectionModel::ClearAndSelect);
        spin(100);
        if (warm) {
            window.preview().startEngineSoon(0);
            QElapsedTimer held;
            held.start();
            QCoreApplication::processEvents();
            engineStart = std::max(engineStart, double(held.elapsed()));
            spin(3000);
        }
        QElapsedTimer clock;
        clock.start();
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
        if (!loaded)
            state.SkipWithError("the page did not load");
    }
    state.counters["engine_start_ms"] = engineStart;
}
// The web engine starts once per process: run each on its own
// (--benchmark_filter=BM_FirstSwitchToPreview/0, then /1).
BENCHMARK(BM_FirstSwitchToPreview)
    ->Arg(0)
    ->Arg(1)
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
