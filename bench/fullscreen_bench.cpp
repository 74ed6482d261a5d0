// The full-screen mode's work that grows with the screen or the note: composing the
// background picture (once per opening or change of colour, opacity or picture),
// and the pull of the text into the main window every time typing pauses.
#include "editor/editordefaults.h"
#include "editor/fullscreeneditor.h"
#include "editor/fullscreengeometry.h"
#include "editor/fullscreenmode.h"
#include "editor/noteeditor.h"
#include "platform/userdefaults.h"
#include "platform/windoweffects.h"

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QImage photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, Qt::darkGreen);
    painter.fillRect(image.rect(), gradient);
    return image;
}

// Screen sizes: 1920 × 1080 and 3840 × 2160; the picture is a 4000 × 3000 photo.
void composeBackground(benchmark::State &state)
{
    const QSize screen(int(state.range(0)), int(state.range(0)) * 9 / 16);
    const QImage picture = photo(4000, 3000);
    for (auto _ : state) {
        const QImage canvas =
            FullScreenGeometry::composeBackground(screen, picture, QColor(20, 20, 20), 0.8);
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
BENCHMARK(composeBackground)->Arg(1920)->Arg(3840)->Unit(benchmark::kMillisecond);

QString noteOf(qsizetype size)
{
    const QString line =
        QStringLiteral("A line of prose in a long note, written in full screen.\n");
    QString note;
    while (note.size() < size)
        note += line;
    note.truncate(size);
    return note;
}

// One pull: the text and caret read from the full-screen editor, put into the main
// editor, which compares it with what it showed (the hand-over's check).
void pullText(benchmark::State &state)
{
    const QString note = noteOf(state.range(0));
    NoteEditor main;
    main.setUp();
    main.setString(note);
    FullScreenMode mode(UserDefaults::standard());
    mode.showFullScreenOnDemand(note, {note.size(), 0}, &main);
    mode.editor()->moveCursor(QTextCursor::End);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        mode.editor()->replaceCharacters({mode.editor()->string().size(), 0},
                                         QString(QChar(u'a' + round++ % 26)));
        state.ResumeTiming();
        const FullScreenMode::TextData data = mode.currentTextData();
        if (data.text != main.string())
            main.setString(data.text);
        main.setSelectedRange({data.position, 0});
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * note.size() * 2);
    mode.closeWithoutHandingBack();
}
BENCHMARK(pullText)
    ->Arg(10 * 1024)
    ->Arg(100 * 1024)
    ->Arg(1024 * 1024)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings;
    qputenv("LOREWICK_DEFAULTS_DIR", settings.path().toUtf8());
    QApplication app(argc, argv);
    EditorDefaults::registerStandardEditorDefaults();
    UserDefaults::standard().setBool(true, QStringLiteral("DISABLE_ANIMATIONS"));
    WindowEffects::setCompositedForTesting(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
