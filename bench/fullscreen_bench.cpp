// The full-screen mode's work that grows with the screen or the note: composing the
// background picture (once per opening or change of colour, opacity or picture),
// and the pull of the text into the main window every time typing pauses, through
// the main window's own code and with the layout that follows it.
#include "editor/editordefaults.h"
#include "editor/fullscreeneditor.h"
#include "editor/fullscreengeometry.h"
#include "editor/fullscreenmode.h"
#include "editor/noteeditor.h"
#include "library/notes/notelistcontroller.h"
#include "library/windows/fullscreenhandover.h"
#include "library/windows/mainwindow.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"
#include "platform/window/urlschemes.h"
#include "platform/window/windoweffects.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListView>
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

// One pull as the program does it: the full-screen editor's change report reaches
// the main window, which takes the text and caret from its hand-over into its own
// editor (and asks for the save); then the main editor lays out and paints what
// it shows, as it would before the next key. The main window shows the note in a
// notebook of its own; the mode is opened on it by its button's action.
void pullText(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("Book"));
    QDir().mkpath(book);
    QFile file(book + QStringLiteral("/Note.txt"));
    if (!file.open(QIODevice::WriteOnly) || file.write(noteOf(state.range(0)).toUtf8()) < 0) {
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
    QApplication::processEvents();
    QListView *list = window.noteList().view();
    if (list->model()->rowCount() < 1) {
        state.SkipWithError("the note is not listed");
        return;
    }
    list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
    QApplication::processEvents();
    window.fullScreen().toggleFullScreenWritingMode();
    QApplication::processEvents();
    FullScreenMode *mode = window.fullScreen().mode();
    if (!mode || !mode->editor()) {
        state.SkipWithError("the full-screen mode did not open");
        return;
    }
    NoteEditor *main = window.theEditor();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        mode->editor()->replaceCharacters({mode->editor()->string().size(), 0},
                                          QString(QChar(u'a' + round++ % 26)));
        state.ResumeTiming();
        mode->editor()->synchronizeTexts();
        QApplication::processEvents();
        main->viewport()->repaint();
    }
    if (main->string() != mode->editor()->string())
        state.SkipWithError("the main editor did not get the text");
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * 2);
    mode->closeWithoutHandingBack();
}
BENCHMARK(pullText)
    ->Arg(10 * 1024)
    ->Arg(100 * 1024)
    ->Arg(1024 * 1024)
    ->Arg(10 * 1024 * 1024)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings;
    qputenv("LOREWICK_DEFAULTS_DIR", (settings.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (settings.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (settings.path() + "/config").toUtf8());
    qputenv("XDG_CACHE_HOME", (settings.path() + "/cache").toUtf8());
    // The main window's preview is a web view: as in the tests, no sandbox, no GPU.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    UrlSchemes::registerSchemes();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lorewick"));
    // Nobody is here to answer an alert.
    ScriptedAlertPresenter alerts;
    EditorDefaults::registerStandardEditorDefaults();
    UserDefaults::standard().setBool(true, QStringLiteral("DISABLE_ANIMATIONS"));
    WindowEffects::setCompositedForTesting(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
