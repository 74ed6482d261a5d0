// The note list of a big notebook through the real model, delegate and view, and
// the whole main window opening on it and switching to it: how long from choosing
// the notebook until its list is painted, and the longest the window waits meanwhile,
// for a notebook of one note and of 10,000. A title typed into the name field key by
// key, each key searched: the longest the window waits. And the notebook listed
// again after a note is made, renamed or deleted there, or another program added
// one: the longest the window waits until the list shows it.

#include "editor/editordefaults.h"
#include "editor/noteeditor.h"
#include "library/notebooks/notebookswitcher.h"
#include "library/notefile/notelisting.h"
#include "library/notelist/contentsearch.h"
#include "library/notelist/notebookfolderwatcher.h"
#include "library/notelist/notelistdelegate.h"
#include "library/notelist/notelistmodel.h"
#include "library/notes/namefieldcontroller.h"
#include "library/notes/noteactions.h"
#include "library/notes/notefilecommands.h"
#include "library/notes/notelistcontroller.h"
#include "library/notes/notesession.h"
#include "library/notes/shownnote.h"
#include "library/windows/mainwindow.h"
#include "platform/userdefaults.h"

#include "benchenvironment.h"
#include "windowstall.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace {

QTemporaryDir *scratch = nullptr;

// `count` notes of 1 KiB, "Note <i>.txt", written into `folder`.
QString writeNotes(const QString &folder, int count)
{
    QDir().mkpath(folder);
    QByteArray body;
    while (body.size() < 1024)
        body += "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do.\n";
    body.truncate(1024);
    for (int i = 0; i < count; ++i) {
        // Made in an order unlike the list's, so that the sort has work to do.
        QFile file(folder + QStringLiteral("/Note %1.txt").arg(int((qint64(i) * 7919) % count)));
        if (file.open(QIODevice::WriteOnly))
            file.write(body);
    }
    return folder;
}

// The runs' longest stalls as counters: the median, the worst and the first run's.
void recordStalls(benchmark::State &state, const std::vector<double> &stalls, int notes)
{
    std::vector<double> sorted = stalls;
    std::sort(sorted.begin(), sorted.end());
    state.counters["notes"] = double(notes);
    state.counters["stall_ms"] = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    state.counters["worst_stall_ms"] = sorted.empty() ? 0 : sorted.back();
    state.counters["first_stall_ms"] = stalls.empty() ? 0 : stalls.front();
}

// A notebook folder of `count` notes, made once.
QString notebookOf(int count)
{
    static std::map<int, QString> made;
    if (auto found = made.find(count); found != made.end())
        return found->second;
    return made[count] =
               writeNotes(scratch->path() + QStringLiteral("/Notebook %1").arg(count), count);
}

// List the folder into the model and paint the view, as the window does on a
// relist: dates on, two preview lines.
void listIntoView(benchmark::State &state)
{
    const QString folder = notebookOf(int(state.range(0))) + QLatin1Char('/');
    NoteRowSettings settings;
    settings.showPreview = true;
    NoteListModel model;
    QListView view;
    view.setModel(&model);
    view.setItemDelegate(new NoteListDelegate(&view));
    view.setUniformItemSizes(true);
    view.resize(280, 900);
    view.show();
    QApplication::processEvents();
    const QFont font = NoteListDelegate::titleFont(settings.titleFontSize);
    for (auto _ : state) {
        const QStringList files = NoteListing::notesInFolder(folder, QStringLiteral("txt"));
        model.setFiles(folder, files, settings, [font](const QString &text) {
            return QFontMetricsF(font).horizontalAdvance(text);
        });
        QApplication::processEvents();
        view.viewport()->repaint();
    }
    state.counters["notes"] = double(state.range(0));
}
BENCHMARK(listIntoView)->Arg(1)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void useNotebooks(const QStringList &folders)
{
    UserDefaults::resetStandardForTesting();
    EditorDefaults::registerStandardEditorDefaults();
    QVariantList records;
    for (const QString &folder : folders)
        records.append(QVariantMap{{QStringLiteral("DiaryName"), QDir(folder).dirName()},
                                   {QStringLiteral("DiaryDocumentPath"), folder}});
    UserDefaults::standard().setObject(records, QStringLiteral("DiarySaveDestinations"));
}

// The main window set up and shown at the size every benchmark here uses.
void showForBenchmark(MainWindow &window)
{
    window.resize(1200, 800);
    window.setUp();
    window.show();
    QApplication::processEvents();
}

// From making the main window to its first paint, on a notebook of that many notes.
void openWindow(benchmark::State &state)
{
    const QString folder = notebookOf(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        useNotebooks({folder});
        state.ResumeTiming();
        {
            MainWindow window;
            showForBenchmark(window);
            window.repaint();
            state.PauseTiming();
        }
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["notes"] = double(state.range(0));
}
BENCHMARK(openWindow)->Arg(1)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Choosing the notebook in the window's notebook menu, coming from a one-note
// notebook, until its list is in and the window is painted again. "stall_ms" is the
// longest the window's events waited meanwhile (the choice itself included), the
// median of the runs; "worst_stall_ms" the worst.
void switchNotebook(benchmark::State &state)
{
    const int notes = int(state.range(0));
    const QString small = notebookOf(1);
    const QString folder = notebookOf(notes);
    useNotebooks({small, folder});
    MainWindow window;
    showForBenchmark(window);
    QComboBox *menu = window.notebookPopup();
    const auto listedCount = [&window](int count) {
        return [&window, count] {
            return !window.noteList().isListing() && window.noteList().files().size() == count;
        };
    };
    std::vector<double> stalls;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        menu->setCurrentIndex(1);
        window.notebookSwitcher().selectFromPopup(menu);
        stalls.push_back(longestStall(clock, listedCount(notes)));
        window.repaint();
        state.PauseTiming();
        menu->setCurrentIndex(0);
        window.notebookSwitcher().selectFromPopup(menu);
        QElapsedTimer back;
        back.start();
        longestStall(back, listedCount(1));
        state.ResumeTiming();
    }
    if (window.noteList().files().size() != 1)
        state.SkipWithError("the switch back did not happen");
    recordStalls(state, stalls, notes);
}
BENCHMARK(switchNotebook)
    ->Arg(1)
    ->Arg(10000)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

enum class Typed { NoNote, ANote };

// A title typed into the name field of a 10,000-note notebook one key at a time, the
// search of each key (after the pause that follows it) let finish before the next:
// a title no note has (no hits, the window's cost of searching alone), or a note's
// title (its first keys list every note, its last loads the note). "stall_ms" is the
// median over the runs of the longest wait of the window's events over all keys,
// "worst_stall_ms" the worst, "first_stall_ms" the first run's.
void typeInNameField(benchmark::State &state)
{
    const auto typed = Typed(state.range(0));
    const int notes = int(state.range(1));
    const QString folder = notebookOf(notes);
    useNotebooks({folder});
    MainWindow window;
    showForBenchmark(window);
    QLineEdit *field = window.noteNameField();
    NameFieldController &nameField = window.nameField();
    const QString title =
        typed == Typed::NoNote ? QStringLiteral("Zeppelin") : QStringLiteral("Note 4242");
    const auto searched = [&nameField, field](const QString &text) {
        return [&nameField, field, text] {
            return field->text() == text && !nameField.searchPending() &&
                   !nameField.titlesPending() && !nameField.contentSearch().isRunning();
        };
    };
    std::vector<double> stalls;
    for (auto _ : state) {
        state.PauseTiming();
        field->setFocus();
        field->clear();
        nameField.nameFieldTextEdited(QString());
        QElapsedTimer settle;
        settle.start();
        longestStall(settle, [&window] { return !window.noteList().isListing(); });
        state.ResumeTiming();
        double longest = 0;
        for (int i = 0; i < title.size(); ++i) {
            QElapsedTimer clock;
            clock.start();
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, title.mid(i, 1));
            QApplication::sendEvent(field, &key);
            longest = std::max(longest, longestStall(clock, searched(title.left(i + 1))));
        }
        stalls.push_back(longest);
        window.repaint();
    }
    if (typed == Typed::ANote && window.session().title() != title)
        state.SkipWithError("the typed title did not load its note");
    recordStalls(state, stalls, notes);
}
BENCHMARK(typeInNameField)
    ->ArgNames({"typed", "notes"})
    ->Args({int(Typed::NoNote), 10000})
    ->Args({int(Typed::ANote), 10000})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A notebook folder of `count` notes like notebookOf()'s, for benchmarks that
// change it.
QString changingNotebookOf(int count)
{
    return writeNotes(scratch->path() + QStringLiteral("/Changing %1").arg(count), count);
}

enum class NoteChange { Create, Rename, Delete, Outside };

// A note of the notebook shown, then a change that lists the notebook again, until
// the list shows it (the note it leaves selected shown) and the window is painted:
// a note made by its first save, the shown note renamed, sent to the trash (taken
// back between runs), or a note another program wrote (the rescan the folder's
// watch starts once a change settles). "stall_ms" is the median of the longest
// waits of the window's events, "worst_stall_ms" the worst, "first_stall_ms" the
// first run's.
void changeInNotebook(benchmark::State &state)
{
    const auto change = NoteChange(state.range(0));
    const int notes = int(state.range(1));
    const QString folder = changingNotebookOf(notes);
    useNotebooks({folder});
    MainWindow window;
    showForBenchmark(window);
    NoteListController &list = window.noteList();
    NoteFileCommands &commands = window.noteActions().fileCommands();
    const auto settled = [&list](const QString &file, bool selected) {
        return [&list, file, selected] {
            if (list.isListing() || !list.files().contains(file))
                return false;
            return !selected ||
                   (list.selectedRow() >= 0 && list.files().at(list.selectedRow()) == file);
        };
    };
    const auto show = [&](const QString &file) {
        list.selectRow(list.files().indexOf(file), true);
        QApplication::processEvents();
    };
    show(QStringLiteral("Note 5.txt"));
    std::vector<double> stalls;
    int round = 0;
    for (auto _ : state) {
        ++round;
        QElapsedTimer clock;
        switch (change) {
        case NoteChange::Create: {
            state.PauseTiming();
            const QString title = QStringLiteral("Fresh %1").arg(round);
            window.noteNameField()->setText(title);
            window.nameField().searchForFileWithGrepAction(window.noteNameField());
            QKeyEvent key(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, QStringLiteral("w"));
            QApplication::sendEvent(window.theEditor(), &key);
            state.ResumeTiming();
            clock.start();
            window.session().flush();
            stalls.push_back(longestStall(clock, settled(title + QStringLiteral(".txt"), true)));
            break;
        }
        case NoteChange::Rename: {
            const QString from = window.session().fileName();
            const QString title = QStringLiteral("Renamed %1").arg(round);
            clock.start();
            commands.renameNoteTo(from, title);
            stalls.push_back(longestStall(clock, settled(title + QStringLiteral(".txt"), true)));
            break;
        }
        case NoteChange::Delete: {
            const QString gone = window.session().fileName();
            clock.start();
            commands.moveNoteToTrash();
            stalls.push_back(longestStall(clock, [&list, gone] {
                return !list.isListing() && !list.files().contains(gone) && list.selectedRow() >= 0;
            }));
            state.PauseTiming();
            commands.undo();
            QElapsedTimer back;
            back.start();
            longestStall(back, settled(gone, true));
            state.ResumeTiming();
            break;
        }
        case NoteChange::Outside: {
            state.PauseTiming();
            const QString name = QStringLiteral("Outside %1.txt").arg(round);
            QFile file(folder + QLatin1Char('/') + name);
            if (file.open(QIODevice::WriteOnly))
                file.write("written by another program");
            file.close();
            state.ResumeTiming();
            clock.start();
            window.folderWatcher().rescan();
            stalls.push_back(longestStall(clock, settled(name, false)));
            break;
        }
        }
        window.repaint();
    }
    if (list.files().size() < notes)
        state.SkipWithError("the notebook lost notes");
    recordStalls(state, stalls, notes);
    window.session().flush();
    QDir(folder).removeRecursively();
}
BENCHMARK(changeInNotebook)
    ->ArgNames({"change", "notes"})
    ->Args({int(NoteChange::Create), 10000})
    ->Args({int(NoteChange::Rename), 10000})
    ->Args({int(NoteChange::Delete), 10000})
    ->Args({int(NoteChange::Outside), 10000})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    BenchEnvironment environment;
    scratch = &environment.scratch();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lorewick"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    scratch = nullptr;
    return 0;
}
