// Opening, typing into and saving big notes through the real pieces: the note
// session reads and decodes the file, the application's editor shows it (spell
// checking on, as by default) and paints it; a key goes through the editor's whole
// edit path, and the save writes the file as the window's session does.
//
// Sizes: 1, 10 and 50 MB of prose in short paragraphs.

#include "editor/editordefaults.h"
#include "editor/noteeditor.h"
#include "library/notesession.h"
#include "platform/alertpresenter.h"
#include "platform/userdefaults.h"

#include "benchenvironment.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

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

void open(NoteSession &session, NoteEditor &editor, const QString &name)
{
    const NoteSession::Loaded loaded = session.load(folderWithSlash(), name);
    editor.setNoteText(loaded.text);
    editor.setSelectedRange({qsizetype(loaded.caret), 0});
    editor.ensureCursorVisible();
    editor.setReadOnly(!loaded.editable);
    editor.viewport()->repaint();
}

// From choosing the note to its first paint.
void openNote(benchmark::State &state)
{
    const QString name = noteOf(int(state.range(0)));
    Window window;
    NoteSession session(UserDefaults::standard());
    for (auto _ : state) {
        open(session, window.editor, name);
        state.PauseTiming();
        session.close();
        window.editor.setString(QString());
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["MB"] = double(state.range(0));
}
BENCHMARK(openNote)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// One typed key `percent` into the note: the edit, the events it causes and the
// repaint of the view. `laidOut`: once the view has laid out the whole text; else
// right after opening, while it does. The view lays out again what follows the
// caret, so typing at the start is the worst case.
void typeIntoNote(benchmark::State &state, bool laidOut, int percent)
{
    const QString name = noteOf(int(state.range(0)));
    Window window;
    NoteSession session(UserDefaults::standard());
    open(session, window.editor, name);
    if (window.editor.isReadOnly()) {
        state.SkipWithError("the note opened read-only");
        return;
    }
    window.editor.setFocus();
    const qsizetype at = window.editor.string().size() * percent / 100;
    window.editor.setSelectedRange({at, 0});
    window.editor.ensureCursorVisible();
    QApplication::processEvents();
    if (laidOut)
        finishLayout(window.editor);
    // The first key is timed on its own (firstKeyAfterOpening); here, the keys after it.
    if (!laidOut) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&window.editor, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&window.editor, &release);
        QApplication::processEvents();
        window.editor.viewport()->repaint();
    }
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&window.editor, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&window.editor, &release);
        QApplication::processEvents();
        window.editor.viewport()->repaint();
    }
    // Nothing of this is written.
    session.close();
    state.counters["MB"] = double(state.range(0));
}
BENCHMARK_CAPTURE(typeIntoNote, middleAfterFirstKey, false, 50)
    ->Arg(1)
    ->Arg(10)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(typeIntoNote, startLaidOut, true, 0)
    ->Arg(1)
    ->Arg(10)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(typeIntoNote, endLaidOut, true, 100)
    ->Arg(1)
    ->Arg(10)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The first key typed into the middle of a note right after opening it, on its
// own: the view still lays the text out then, so it costs far more than the keys
// after it, and averaged with them it would vanish. Each round opens the note again.
void firstKeyAfterOpening(benchmark::State &state)
{
    const QString name = noteOf(int(state.range(0)));
    Window window;
    NoteSession session(UserDefaults::standard());
    for (auto _ : state) {
        state.PauseTiming();
        open(session, window.editor, name);
        if (window.editor.isReadOnly()) {
            state.SkipWithError("the note opened read-only");
            break;
        }
        window.editor.setFocus();
        const qsizetype middle = window.editor.string().size() / 2;
        window.editor.setSelectedRange({middle, 0});
        window.editor.ensureCursorVisible();
        QApplication::processEvents();
        state.ResumeTiming();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&window.editor, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&window.editor, &release);
        QApplication::processEvents();
        window.editor.viewport()->repaint();
        state.PauseTiming();
        // Nothing of this is written.
        session.close();
        window.editor.setString(QString());
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["MB"] = double(state.range(0));
}
BENCHMARK(firstKeyAfterOpening)
    ->Arg(1)
    ->Arg(10)
    ->Arg(50)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The text-changed notice that follows a burst of typing (the word counter, the
// save's debounce) and the save itself, one second later, as the window runs them.
void saveNote(benchmark::State &state)
{
    const QString name = noteOf(int(state.range(0)));
    Window window;
    NoteSession session(UserDefaults::standard());
    session.setTextSource([&] { return window.editor.noteText(); },
                          [&] { return int(window.editor.selectedRange().location); });
    open(session, window.editor, name);
    if (window.editor.isReadOnly()) {
        state.SkipWithError("the note opened read-only");
        return;
    }
    const qsizetype middle = window.editor.string().size() / 2;
    for (auto _ : state) {
        state.PauseTiming();
        window.editor.performUserEdit({middle, 0}, QStringLiteral("x"), true);
        session.textHasChangedAndShouldBeSaved();
        state.ResumeTiming();
        if (!session.saveEditedString())
            state.SkipWithError("the save failed");
    }
    state.counters["MB"] = double(state.range(0));
}
BENCHMARK(saveNote)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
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
