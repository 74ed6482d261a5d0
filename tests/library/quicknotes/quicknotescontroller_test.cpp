/*
 * Tests QuickNotesController with real widgets and a temporary folder. Each note command goes
 * through the controller, its model and QuickNotesFile, and the tests check both the list model
 * and the records read back from the notebook's file. The fixture builds a window with a note
 * list, an editor and a button row. It gives the controller a fixed clock, two locales, a beep
 * counter and a sheet runner that answers with sheetText instead of showing a sheet. show() points
 * the current notebook at a folder and makes the controller reload, so tests that use the model
 * call it first. Alerts the controller raises are recorded in alerts and answered from responses
 * queued beforehand.
 */
#include "editor/editorview.h"
#include "library/quicknotes/quicknotescontroller.h"
#include "library/quicknotes/quicknotesfile.h"
#include "library/quicknotes/quicknotesheet.h"
#include "library/quicknotes/quicknotesmodel.h"
#include "library/quicknotes/quicknotespane.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"
#include "platform/window/recordingworkspace.h"
#include "shared/language.h"
#include "shared/propertylist.h"
#include "shared/window/questionbar.h"
#include "support/filemodes.h"
#include "support/library/testnotebook.h"
#include "support/questionbarprobe.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {
using TestSupport::readFile;
using TestSupport::writeFile;

// Never a whole second, as the real clock: the file keeps whole seconds only.
const QDateTime now(QDate(2026, 3, 14), QTime(10, 15, 7, 345));
// What now reads as after a round trip through the file, with its milliseconds dropped; notes
// added through the controller are compared against this.
const QDateTime nowInFile(QDate(2026, 3, 14), QTime(10, 15, 7));

// Records as the file holds them at this moment, read fresh from disk, so checks see what was
// written and not the model's copy.
QVariantList stored(const QString &folder)
{
    const QuickNotesFile::Content content = QuickNotesFile::read(folder);
    return content.records;
}

class QuickNotesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Clears stored defaults so the pane setting written by
        // ThePaneCanBeHiddenAndTheChoiceIsKept does not carry into other tests.
        UserDefaults::resetStandardForTesting();
        // English is forced so made titles and alert texts match the English strings the tests
        // compare.
        Language::overridePreferredLanguagesForTesting(QStringList{"en-US"});
        StringsTable::setLanguage("en");
        // Two notebook folders inside the temporary directory: the one under test and a second for
        // switching away and for filing from the tray.
        folder = dir.filePath("book");
        other = dir.filePath("other");
        QDir().mkpath(folder);
        QDir().mkpath(other);
        // The note list starts in a column of its own; the first test checks that the controller
        // puts it into a splitter with the pane below it.
        window = std::make_unique<QWidget>();
        auto *layout = new QHBoxLayout(window.get());
        auto *column = new QWidget(window.get());
        auto *columnLayout = new QVBoxLayout(column);
        noteList = new QListView(column);
        columnLayout->addWidget(noteList, 1);
        layout->addWidget(column);
        editor = new EditorView(window.get());
        layout->addWidget(editor);
        // This row is handed to the controller as its button row; the fourth widget is passed as
        // null.
        auto *bar = new QHBoxLayout;
        layout->addLayout(bar);
        controller = std::make_unique<QuickNotesController>(
            UserDefaults::standard(),
            QuickNotesController::Widgets{window.get(), noteList, bar, nullptr, editor}, current);
        // The clock always returns now, which is not on a whole second, so stored dates must be
        // matched as the file keeps them.
        controller->setClock([] { return now; });
        // The locales tried when telling a note's day from its title.
        controller->setLocalesForTesting([] { return QStringList{"en_US", "de"}; });
        controller->setBeepForTesting([this] { ++beeps; });
        // Records each sheet's object name. A null sheetText answers the sheet as cancelled;
        // otherwise sheetText is put into the sheet's text view and the sheet counts as accepted.
        // sheetText starts null, so a command that opens a sheet does nothing unless the test sets
        // it.
        controller->setSheetRunnerForTesting([this](QuickNoteSheet &sheet) {
            sheets.append(sheet.objectName());
            if (sheetText.isNull())
                return false;
            sheet.textView()->setPlainText(sheetText);
            return true;
        });
    }
    void TearDown() override
    {
        // The controller goes before the window that owns the widgets it was given. The language
        // override is then cleared for other suites.
        controller.reset();
        window.reset();
        Language::overridePreferredLanguagesForTesting(std::nullopt);
    }

    // Sets the current notebook's path and reloads, so the model shows that folder's file from
    // then on.
    void show(const QString &notebook)
    {
        current.path = notebook;
        controller->notebookChangedReloadNotes();
    }
    QuickNotesModel &model() { return controller->model(); }

    // Removed with everything in it when each test ends.
    QTemporaryDir dir;
    QString folder;
    QString other;
    TestNotebook current;
    std::unique_ptr<QWidget> window;
    QListView *noteList = nullptr;
    EditorView *editor = nullptr;
    std::unique_ptr<QuickNotesController> controller;
    int beeps = 0;
    QString sheetText;
    QStringList sheets;
    ScriptedAlertPresenter alerts;
};
} // namespace

// The pane is checked without calling show(): the layout is set up by the constructor.
TEST_F(QuickNotesTest, ThePaneSitsBelowTheNoteListInASplitter)
{
    // After construction, the note list's parent is a QSplitter, with the list at index 0 and the
    // pane at index 1.
    auto *splitter = qobject_cast<QSplitter *>(noteList->parentWidget());
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->widget(0), noteList);
    EXPECT_EQ(splitter->widget(1), controller->pane());
}

// Records of two and three elements, with text a property list must escape and
// characters outside the BMP, come back as they were written.
TEST_F(QuickNotesTest, RecordsRoundTripThroughTheFile)
{
    show(folder);
    const QuickNoteRecord plain{
        "09:00 - March 14, 2026", QString::fromUtf8("a & b < c > d 😀\nline"), {}};
    const QuickNoteRecord dated{"10:15 - March 14, 2026", QString::fromUtf8("<b>&amp;</b> 𝄞"),
                                QDateTime(QDate(2026, 3, 14), QTime(10, 15, 7))};
    ASSERT_TRUE(model().append(plain));
    ASSERT_TRUE(model().append(dated));
    // The raw bytes show that the text is escaped as XML entities and that the date is stored in a
    // <date> element.
    const QByteArray xml = readFile(QuickNotesFile::pathForFolder(folder));
    EXPECT_TRUE(xml.contains("&amp; b &lt; c"));
    EXPECT_TRUE(xml.contains("<date>"));

    const QVariantList records = stored(folder);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records.at(0).toList().size(), 2);
    EXPECT_EQ(records.at(1).toList().size(), 3);
    // The plain record must come back whole; the dated one is compared by text and date.
    EXPECT_EQ(QuickNoteRecord::fromVariant(records.at(0)), plain);
    EXPECT_EQ(QuickNoteRecord::fromVariant(records.at(1))->text, dated.text);
    EXPECT_EQ(QuickNoteRecord::fromVariant(records.at(1))->date, dated.date);

    // Switching to another folder and back reloads from disk, so the rows that come back were read
    // from the file, not kept in memory.
    show(other);
    EXPECT_EQ(model().rowCount(), 0);
    show(folder);
    ASSERT_EQ(model().rowCount(), 2);
    EXPECT_EQ(model().record(0), plain);
    EXPECT_EQ(model().record(1).text, dated.text);
}

// A file that is not a readable list of notes is never written over: not by the
// pane, not by a note filed from the tray.
TEST_F(QuickNotesTest, AnUnreadableOrNonListFileIsNeverOverwritten)
{
    // A valid property list whose root is a dictionary rather than a list.
    const QByteArray dictionary = PropertyList::toXml(QVariantMap{{"a", "b"}});
    const struct
    {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"garbage", QByteArray("not a property list at all <<<")},
        {"truncated", PropertyList::toXml(QVariantList{QVariantList{"t", "x"}}).left(80)},
        {"dictionary root", dictionary},
        {"string root", PropertyList::toXml(QString("just text"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = QuickNotesFile::pathForFolder(folder);
        writeFile(path, c.bytes);
        show(folder);
        // The model refuses writes and the pane shows its problem line.
        EXPECT_FALSE(model().isWritable());
        EXPECT_FALSE(controller->pane()->problemLine()->isHidden());
        const qsizetype alertsBefore = alerts.requests().size();
        // A direct append fails without touching the file.
        EXPECT_FALSE(model().append({"t", "x", {}}));
        sheetText = "new note";
        // Adding through the sheet with text set also fails, and reports it through one alert.
        controller->addNoteAction();
        // The failure is shown, not silent.
        EXPECT_EQ(alerts.requests().size(), alertsBefore + 1);
        QString error;
        // From another notebook, filing into the unreadable one through fileNote also fails and
        // fills error.
        show(other);
        NotebookRecord book{"Book", folder, {}, {}};
        EXPECT_FALSE(controller->fileNote(book, {"t", "x", {}}, &error));
        EXPECT_FALSE(error.isEmpty());
        // After every attempt the file still holds exactly the bytes written at the start of the
        // case.
        EXPECT_EQ(readFile(path), c.bytes);
        // Clears any file in the other folder so each case starts the same way.
        QFile::remove(QuickNotesFile::pathForFolder(other));
    }
}

TEST_F(QuickNotesTest, TheFirstNoteCreatesTheFile)
{
    show(folder);
    EXPECT_TRUE(model().isWritable());
    EXPECT_EQ(model().rowCount(), 0);
    // A missing file reads as an empty, writable list; the file is only created by the first add.
    EXPECT_FALSE(QFile::exists(QuickNotesFile::pathForFolder(folder)));
    sheetText = "first";
    controller->addNoteAction();
    // The sheet runner was asked once, with the add sheet's object name.
    EXPECT_EQ(sheets, QStringList{"addNoteSheet"});
    ASSERT_EQ(model().rowCount(), 1);
    EXPECT_EQ(controller->selectedRow(), 0);
    const QuickNoteRecord record = model().record(0);
    // The title comes from the clock in the English locale; the date equals nowInFile because the
    // file keeps whole seconds.
    EXPECT_EQ(record.title, "10:15 - March 14, 2026");
    EXPECT_EQ(record.text, "first");
    EXPECT_EQ(record.date, nowInFile);
    EXPECT_EQ(stored(folder).size(), 1);
}

// [yesterday, yesterday, today] keeps only today's note, whichever interface
// language wrote the titles and whether or not the records carry their date.
TEST_F(QuickNotesTest, DeletingAllButTodayKeepsTodayInBothLanguages)
{
    const QDateTime yesterday = now.addDays(-1);
    // For each interface language, and both with and without dates, three records are written
    // straight to the file and then loaded.
    for (const QString language : {"en_US", "de"}) {
        for (const bool dated : {true, false}) {
            SCOPED_TRACE((language + (dated ? " dated" : " titles only")).toStdString());
            QVariantList records;
            // Each text is the moment as a string, so the surviving note can be identified.
            for (const QDateTime &moment : {yesterday, yesterday, now}) {
                // One element per record (appending the list itself would flatten it).
                records.append(
                    QVariant(QuickNoteRecord{QuickNoteRecord::makeTitle(moment, language, false),
                                             moment.toString(), dated ? moment : QDateTime()}
                                 .toVariant()));
            }
            ASSERT_TRUE(PropertyList::writeToFile(records, QuickNotesFile::pathForFolder(folder)));
            show(folder);
            ASSERT_EQ(model().rowCount(), 3);
            // The first button confirms the deletion.
            alerts.queueResponse(AlertFirstButtonReturn);
            controller->deleteAllNotesExceptToday();
            ASSERT_EQ(model().rowCount(), 1);
            EXPECT_EQ(model().record(0).text, now.toString());
            EXPECT_EQ(stored(folder).size(), 1);
        }
    }
}

TEST_F(QuickNotesTest, DeletingAllButTodayKeepsNotesWhoseDayCannotBeTold)
{
    // "Shopping" has no readable date, so its day is Unknown and it is kept. The German title from
    // three days back reads as another day, so that note is removed.
    const QVariantList records{
        QVariantList{"Shopping", "milk"},
        QVariantList{QuickNoteRecord::makeTitle(now.addDays(-3), "de", false), "old"}};
    ASSERT_TRUE(PropertyList::writeToFile(records, QuickNotesFile::pathForFolder(folder)));
    show(folder);
    alerts.queueResponse(AlertFirstButtonReturn);
    controller->deleteAllNotesExceptToday();
    ASSERT_EQ(model().rowCount(), 1);
    EXPECT_EQ(model().record(0).text, "milk");
}

TEST_F(QuickNotesTest, DeleteAllAsksFirst)
{
    show(folder);
    ASSERT_TRUE(model().append({"a", "1", now}));
    ASSERT_TRUE(model().append({"b", "2", now}));
    // The second button and a closed window both cancel with nothing removed; only the first
    // button deletes all notes, in the model and in the file.
    alerts.queueResponse(AlertSecondButtonReturn);
    controller->deleteAllNotes();
    EXPECT_EQ(alerts.requests().size(), 1);
    EXPECT_EQ(model().rowCount(), 2);
    EXPECT_EQ(stored(folder).size(), 2);
    alerts.queueWindowClosed();
    controller->deleteAllNotes();
    EXPECT_EQ(stored(folder).size(), 2);
    alerts.queueResponse(AlertFirstButtonReturn);
    controller->deleteAllNotes();
    EXPECT_EQ(model().rowCount(), 0);
    EXPECT_EQ(stored(folder).size(), 0);
}

TEST_F(QuickNotesTest, EditingKeepsTheTitleAndDropsTheDate)
{
    show(folder);
    ASSERT_TRUE(model().append({"10:15 - March 14, 2026", "before", now}));
    // The record carries its date before the edit.
    EXPECT_EQ(stored(folder).first().toList().size(), 3);
    controller->selectRow(0);
    sheetText = "after";
    controller->editNoteCallSheet();
    EXPECT_EQ(sheets, QStringList{"editNotePanel"});
    const QVariantList record = stored(folder).first().toList();
    // After the edit the record has two elements: the title is kept and the date is dropped.
    EXPECT_EQ(record, (QVariantList{"10:15 - March 14, 2026", "after"}));
    EXPECT_EQ(model().record(0).text, "after");
    EXPECT_EQ(controller->selectedRow(), 0);
}

TEST_F(QuickNotesTest, CommandsWithoutASelectedNoteBeepAndChangeNothing)
{
    show(folder);
    ASSERT_TRUE(model().append({"a", "1", now}));
    // No row is selected after show(), so each of these four commands beeps once and opens no
    // sheet.
    controller->editNoteCallSheet();
    controller->removeNoteAction();
    controller->sendSelectedNoteToTextfield();
    controller->callWebsiteButtonAction();
    EXPECT_EQ(beeps, 4);
    EXPECT_TRUE(sheets.isEmpty());
    EXPECT_EQ(stored(folder).size(), 1);
}

TEST_F(QuickNotesTest, RemovingSelectsTheNextNoteOrTheOneAbove)
{
    show(folder);
    for (const char *text : {"1", "2", "3"})
        ASSERT_TRUE(model().append({"t", text, now}));
    // Removing the middle note selects the next one ("3"). Removing that last row selects the one
    // above ("1"). Removing the only row leaves no selection (-1).
    controller->selectRow(1);
    controller->removeNoteAction();
    EXPECT_EQ(model().record(controller->selectedRow()).text, "3");
    controller->removeNoteAction();
    EXPECT_EQ(model().record(controller->selectedRow()).text, "1");
    controller->removeNoteAction();
    EXPECT_EQ(controller->selectedRow(), -1);
    EXPECT_TRUE(stored(folder).isEmpty());
}

// A change made to the file meanwhile (another program, a sync) is kept: each
// change is applied to what the file holds at that moment.
TEST_F(QuickNotesTest, ChangesMadeToTheFileMeanwhileAreKept)
{
    show(folder);
    ASSERT_TRUE(model().append({"t", "mine", now}));
    // update() hands the records read from the file to the function and writes them back when it
    // returns true; this adds a record as another program would.
    QuickNotesFile::update(folder, [](QVariantList &records) {
        records.append(QVariant(QVariantList{"elsewhere", "theirs"}));
        return true;
    });
    // The append works on the file's current records, so the other program's note sits between
    // ours at row 1.
    ASSERT_TRUE(model().append({"t", "mine too", now}));
    ASSERT_EQ(model().rowCount(), 3);
    EXPECT_EQ(model().record(1).text, "theirs");
    // Removing a note another program already removed removes nothing else.
    controller->selectRow(0);
    // The first record ("mine") is removed behind the model's back while row 0 still shows it.
    // Removing it afterwards must leave the two other notes.
    QuickNotesFile::update(folder, [](QVariantList &records) {
        records.removeFirst();
        return true;
    });
    controller->removeNoteAction();
    EXPECT_EQ(stored(folder).size(), 2);
}

TEST_F(QuickNotesTest, AWriteErrorIsShown)
{
    show(folder);
    ASSERT_TRUE(model().append({"t", "1", now}));
    // With the folder made read-only, the probe confirms that it really refuses new files before
    // the add is tried.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0500), 0);
    const FileModesBind modes;
    ASSERT_FALSE(QFile(QDir(folder).filePath("probe")).open(QIODevice::WriteOnly));
    sheetText = "2";
    controller->addNoteAction();
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    ASSERT_EQ(alerts.requests().size(), 1);
    // The failed write raises one critical alert and leaves the model at one row.
    EXPECT_EQ(alerts.requests().first().style, AlertStyle::Critical);
    EXPECT_EQ(model().rowCount(), 1);
}

TEST_F(QuickNotesTest, InsertingGoesThroughTheEditorAndBeepsWhenItCannotBeEdited)
{
    show(folder);
    ASSERT_TRUE(model().append({"t", "first", now}));
    ASSERT_TRUE(model().append({"u", "second", now}));
    controller->selectRow(0);
    editor->setString("Note: ");
    // The caret sits after "Note: " at position 6. Inserting "first" moves it to 11 (6 + 5).
    editor->setSelectedRange({6, 0});
    controller->sendSelectedNoteToTextfield();
    EXPECT_EQ(editor->string(), "Note: first");
    EXPECT_EQ(editor->selectedRange(), (EditRange{11, 0}));
    // Each note is inserted at the caret followed by a blank line. A single undo takes back the
    // whole insertion.
    controller->sendAllNotesToTextfield();
    EXPECT_EQ(editor->string(), "Note: firstfirst\n\nsecond\n\n");
    editor->undoManager().undo();
    EXPECT_EQ(editor->string(), "Note: first");

    // With a read-only editor both commands beep once and the text stays as it was.
    editor->setReadOnly(true);
    controller->sendSelectedNoteToTextfield();
    controller->sendAllNotesToTextfield();
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(editor->string(), "Note: first");
}

TEST_F(QuickNotesTest, InsertingTodaysNotesSkipsOlderOnes)
{
    show(folder);
    // The first note is dated yesterday. The second has no date, only a German title for today, so
    // only "today" is inserted.
    ASSERT_TRUE(model().append({"t", "old", now.addDays(-1)}));
    ASSERT_TRUE(model().append({QuickNoteRecord::makeTitle(now, "de", false), "today", {}}));
    editor->setString(QString());
    controller->sendAllNotesFromTodayToTextfield();
    EXPECT_EQ(editor->string(), "today\n\n");
}

TEST_F(QuickNotesTest, DraggingANoteCarriesItsText)
{
    show(folder);
    ASSERT_TRUE(model().append({"t", "dragged text", now}));
    // The drag data carries the note's text, and the model accepts no drop, neither on the list
    // nor on an item.
    std::unique_ptr<QMimeData> data(model().mimeData({model().index(0)}));
    EXPECT_EQ(data->text(), "dragged text");
    EXPECT_FALSE(model().canDropMimeData(data.get(), Qt::CopyAction, 0, 0, {}));
    EXPECT_FALSE(model().flags(model().index(0)).testFlag(Qt::ItemIsDropEnabled));
}

// A note from the tray filed into another notebook lands in that notebook's file
// only; one for the current notebook shows at once.
TEST_F(QuickNotesTest, ATrayNoteGoesToTheChosenNotebookOnly)
{
    show(folder);
    ASSERT_TRUE(model().append({"t", "here", now}));
    QString error;
    // Filing into the other notebook leaves the shown model alone and writes a two-element record
    // into the other folder's file.
    ASSERT_TRUE(controller->fileNote({"Other", other, {}, {}}, {"t", "there", {}}, &error))
        << error.toStdString();
    EXPECT_EQ(model().rowCount(), 1);
    EXPECT_EQ(stored(folder).size(), 1);
    EXPECT_EQ(stored(other), (QVariantList{QVariantList{"t", "there"}}));
    ASSERT_TRUE(
        controller->fileNote({"Book", folder + "/", {}, {}}, {"t", "here too", {}}, &error));
    EXPECT_EQ(model().rowCount(), 2);
    show(other);
    EXPECT_EQ(model().record(0).text, "there");
}

// A web page cannot file a note unseen: the note is shown and the user decides, in
// a bar that no typing key can answer, while every key goes on to the editor.
TEST_F(QuickNotesTest, AWebNoteIsShownAndAddedOnlyWhenTheUserAgrees)
{
    RecordingWorkspace workspace;
    show(folder);
    // Fields of the address are joined by this separator: the title, the percent-encoded page
    // address, and the note text with %u escapes.
    const QString sep = "TabrelImportSeperator";
    const QString address = "lorewick://webnote?" + sep + "Title" + sep +
                            "https%3A%2F%2Fexample.org%2Fpage" + sep + "%u201CWord%u201D";
    QuestionBar *bar = controller->webNoteBar();
    ASSERT_NE(bar, nullptr);
    // The request goes to the bar and not to an alert; the message shows both the decoded text and
    // the page.
    controller->handleWebNoteURL(address);
    ASSERT_TRUE(bar->isAsking());
    EXPECT_TRUE(alerts.requests().isEmpty());
    EXPECT_TRUE(bar->question().message.contains(QString::fromUtf8("“Word”")));
    EXPECT_TRUE(bar->question().message.contains("https://example.org/page"));
    // No suggested button, and neither button takes focus or acts as a default, so Return or Space
    // typed in the editor cannot answer the bar.
    EXPECT_EQ(suggestedButtonOf(bar), nullptr);
    ASSERT_EQ(bar->buttons().size(), 2);
    for (QPushButton *button : bar->buttons()) {
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
        EXPECT_FALSE(button->autoDefault());
        EXPECT_FALSE(button->isDefault());
    }
    // A second one waits for the first to be answered.
    controller->handleWebNoteURL(address);
    bar->buttons().at(1)->click(); // discard
    EXPECT_EQ(model().rowCount(), 0);
    EXPECT_FALSE(QFile::exists(QuickNotesFile::pathForFolder(folder)));
    ASSERT_TRUE(bar->isAsking());

    // Adding stores the quote, then "\nLink: " and the page, and selects the new note, so the page
    // button is shown.
    bar->buttons().at(0)->click(); // add
    EXPECT_FALSE(bar->isAsking());
    ASSERT_EQ(model().rowCount(), 1);
    const QuickNoteRecord note = model().record(0);
    EXPECT_TRUE(note.title.endsWith(" - Webnote"));
    EXPECT_EQ(note.text, QString::fromUtf8("“Word”\nLink: https://example.org/page"));
    EXPECT_EQ(note.date, nowInFile);
    EXPECT_EQ(controller->selectedRow(), 0);
    EXPECT_FALSE(controller->pane()->callWebsiteButton()->isHidden());
    // Opening the page goes through the recording workspace with the note's address and raises no
    // alert.
    controller->callWebsiteButtonAction();
    ASSERT_EQ(workspace.requests.size(), 1);
    EXPECT_EQ(workspace.requests.first().target, "https://example.org/page");
    EXPECT_TRUE(alerts.requests().isEmpty());
}

// A web note's page that no program opens is reported, as any address is.
TEST_F(QuickNotesTest, APageNoProgramOpensIsReported)
{
    RecordingWorkspace workspace;
    // The workspace reports failure, so opening the page must raise one alert with the open-failed
    // title and the address in its details.
    workspace.result = false;
    show(folder);
    const QString sep = "TabrelImportSeperator";
    controller->handleWebNoteURL("lorewick://webnote?" + sep + "Title" + sep +
                                 "https%3A%2F%2Fexample.org%2Fpage" + sep + "Word");
    ASSERT_NE(controller->webNoteBar(), nullptr);
    ASSERT_TRUE(controller->webNoteBar()->isAsking());
    controller->webNoteBar()->buttons().at(0)->click(); // add
    ASSERT_EQ(model().rowCount(), 1);
    const qsizetype before = alerts.requests().size();
    controller->callWebsiteButtonAction();
    ASSERT_EQ(workspace.requests.size(), 1);
    ASSERT_EQ(alerts.requests().size(), before + 1);
    EXPECT_EQ(alerts.requests().last().messageText,
              StringsTable::text("WebLinks", "open_failed_title"));
    EXPECT_TRUE(alerts.requests().last().informativeText.contains("https://example.org/page"));
}

// A malformed address is refused in the bar, where no typing key answers it: a flood
// of them while the user types shows one notice and no alert, and a well-formed note
// that arrives meanwhile waits its turn.
TEST_F(QuickNotesTest, MalformedWebNotesAreRefusedInTheBarOnce)
{
    show(folder);
    QuestionBar *bar = controller->webNoteBar();
    ASSERT_NE(bar, nullptr);
    const QString sep = "TabrelImportSeperator";
    // 140 malformed requests of two shapes: one with only a bad address, one with title, bad
    // address and text.
    for (int i = 0; i < 70; ++i) {
        controller->handleWebNoteURL("lorewick://webnote?" + sep + "javascript%3Aalert(1)");
        controller->handleWebNoteURL("lorewick://webnote?" + sep + "t" + sep +
                                     "javascript%3Aalert(1)" + sep + "x");
    }
    controller->handleWebNoteURL("lorewick://webnote?" + sep + "Title" + sep +
                                 "https%3A%2F%2Fexample.org%2Fpage" + sep + "Word");
    EXPECT_TRUE(alerts.requests().isEmpty());
    ASSERT_TRUE(bar->isAsking());
    EXPECT_EQ(bar->question().title, StringsTable::text("Localizable", "IMPORT_ERROR_TITLE"));
    EXPECT_EQ(bar->question().message, StringsTable::text("Localizable", "IMPORT_ERROR_MESSAGE"));
    ASSERT_EQ(bar->buttons().size(), 1);
    EXPECT_EQ(suggestedButtonOf(bar), nullptr);
    EXPECT_EQ(bar->buttons().first()->focusPolicy(), Qt::NoFocus);

    // Dismissing the notice brings up the well-formed note that waited. A malformed request
    // arriving during that question is only shown after the note is answered.
    bar->buttons().first()->click(); // read: the waiting note is next, the notice not again
    ASSERT_TRUE(bar->isAsking());
    EXPECT_EQ(bar->question().title, StringsTable::text("QuickNotes", "WEBNOTE_CONFIRM_TITLE"));
    // One arriving now is told after that note.
    controller->handleWebNoteURL("lorewick://webnote?" + sep + "javascript%3Aalert(1)");
    EXPECT_EQ(bar->question().title, StringsTable::text("QuickNotes", "WEBNOTE_CONFIRM_TITLE"));
    bar->buttons().at(1)->click(); // discard
    ASSERT_TRUE(bar->isAsking());
    EXPECT_EQ(bar->question().title, StringsTable::text("Localizable", "IMPORT_ERROR_TITLE"));
    bar->buttons().first()->click();
    EXPECT_FALSE(bar->isAsking());
    EXPECT_TRUE(alerts.requests().isEmpty());
    EXPECT_EQ(model().rowCount(), 0);
}

TEST_F(QuickNotesTest, ThePaneCanBeHiddenAndTheChoiceIsKept)
{
    ASSERT_NE(controller->toggleButton(), nullptr);
    EXPECT_FALSE(controller->pane()->isHidden());
    // Hiding the pane unchecks its button and stores false under QuickNotesPaneShown;
    // activateQuickNotesTable shows the pane again.
    controller->toggleQuickNotesPane();
    EXPECT_TRUE(controller->pane()->isHidden());
    EXPECT_FALSE(controller->toggleButton()->isChecked());
    EXPECT_FALSE(UserDefaults::standard().boolForKey(QuickNotesController::QuickNotesPaneShown));
    controller->activateQuickNotesTable();
    EXPECT_FALSE(controller->pane()->isHidden());
}

// A note added in this session is found in the file again: edited and removed at
// once, with a clock that, like the real one, is never on a whole second.
TEST_F(QuickNotesTest, NotesAddedThisSessionCanBeEditedAndRemoved)
{
    show(folder);
    // Two notes added through the sheet are stored with dates cut to whole seconds, while the
    // clock has milliseconds.
    sheetText = "first";
    controller->addNoteAction();
    sheetText = "second";
    controller->addNoteAction();
    ASSERT_EQ(model().rowCount(), 2);
    ASSERT_EQ(controller->selectedRow(), 1);

    // The edit must still find the second record in the file; no alert means it did.
    sheetText = "second, edited";
    controller->editNoteCallSheet();
    EXPECT_TRUE(alerts.requests().isEmpty());
    ASSERT_EQ(stored(folder).size(), 2);
    EXPECT_EQ(QuickNoteRecord::fromVariant(stored(folder).at(1))->text, "second, edited");
    EXPECT_EQ(model().record(1).text, "second, edited");

    // Removing row 0 neither beeps nor alerts and leaves only the edited note, in the file and in
    // the model.
    controller->selectRow(0);
    controller->removeNoteAction();
    EXPECT_EQ(beeps, 0);
    EXPECT_TRUE(alerts.requests().isEmpty());
    ASSERT_EQ(stored(folder).size(), 1);
    EXPECT_EQ(QuickNoteRecord::fromVariant(stored(folder).at(0))->text, "second, edited");
    EXPECT_EQ(model().rowCount(), 1);
}

// Another program (a sync client) writes the file between our read and our write,
// by replacing it or by rewriting it in place: its records and ours all stay.
TEST_F(QuickNotesTest, RecordsWrittenBetweenOurReadAndWriteAreKept)
{
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "rewritten in place" : "replaced");
        // Each pass starts from a missing file.
        QFile::remove(QuickNotesFile::pathForFolder(folder));
        show(folder);
        int theirs = 0;
        // The hook runs just before our write replaces the file. The first three times, it adds
        // one record of its own, by replacing the file or by truncating and rewriting it in place.
        QuickNotesFile::setBeforeReplaceForTesting([&] {
            // Three times in a row, so that the change must be re-applied more than once.
            if (theirs >= 3)
                return;
            ++theirs;
            const QString path = QuickNotesFile::pathForFolder(folder);
            QVariantList records = QuickNotesFile::read(folder).records;
            records.append(QVariant(QVariantList{"theirs", QString::number(theirs)}));
            const QByteArray xml = PropertyList::toXml(records);
            if (inPlace) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(xml);
            } else {
                ASSERT_TRUE(PropertyList::writeToFile(records, path));
            }
        });
        sheetText = "mine";
        controller->addNoteAction();
        // The hook is cleared so later tests write normally.
        QuickNotesFile::setBeforeReplaceForTesting({});
        EXPECT_TRUE(alerts.requests().isEmpty());
        QStringList texts;
        for (const QVariant &entry : stored(folder))
            texts.append(QuickNoteRecord::fromVariant(entry)->text);
        // The hook's three records come first and ours last; none is lost, and no alert was
        // raised.
        EXPECT_EQ(texts, (QStringList{"1", "2", "3", "mine"}));
        EXPECT_EQ(model().rowCount(), 4);
    }
}

// A "_notes.stfn" that links to a file outside the notebook is neither read nor
// written; one that links inside the notebook is written through, staying a link.
TEST_F(QuickNotesTest, ALinkOutOfTheNotebookIsNeverWrittenThrough)
{
    // The notes file is a symbolic link to a file outside the notebook folder: it is not read (no
    // rows) and is marked not writable.
    const QString outside = dir.filePath("outside.plist");
    const QByteArray theirs = PropertyList::toXml(QVariantList{QVariantList{"t", "outside"}});
    writeFile(outside, theirs);
    const QString link = QuickNotesFile::pathForFolder(folder);
    ASSERT_TRUE(QFile::link(outside, link));
    show(folder);
    EXPECT_FALSE(model().isWritable());
    EXPECT_EQ(model().rowCount(), 0);
    EXPECT_FALSE(controller->pane()->problemLine()->isHidden());
    EXPECT_TRUE(controller->pane()->problemLine()->text().contains("outside the notebook"));
    EXPECT_FALSE(model().append({"t", "mine", now}));
    NotebookRecord book{"Book", folder, {}, {}};
    QString error;
    show(other);
    // Filing from the tray also fails. The outside file keeps its bytes and the link stays a link.
    EXPECT_FALSE(controller->fileNote(book, {"t", "tray", {}}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readFile(outside), theirs);
    EXPECT_TRUE(QFileInfo(link).isSymLink());

    ASSERT_TRUE(QFile::remove(link));
    // A relative link to a file inside the notebook is accepted. The append writes through it, the
    // link remains, and the target now holds two records.
    writeFile(folder + "/sub/notes.plist", theirs);
    ASSERT_TRUE(QFile::link("sub/notes.plist", link));
    show(folder);
    EXPECT_TRUE(model().isWritable());
    ASSERT_TRUE(model().append({"t", "mine", now}));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QuickNotesFile::read(folder).records.size(), 2);
    EXPECT_EQ(readFile(outside), theirs);
}

// A file far larger than quick notes ever are is not read at all (reading it held
// the window for seconds) and never written; the pane says why.
TEST_F(QuickNotesTest, AnOversizedFileIsRefusedWithAMessage)
{
    const QString path = QuickNotesFile::pathForFolder(folder);
    // A readable list followed by maximumFileSize spaces, so the file is over the limit even
    // though its content would parse.
    QByteArray huge = PropertyList::toXml(QVariantList{QVariantList{"t", "x"}});
    huge.append(QByteArray(QuickNotesFile::maximumFileSize, ' '));
    writeFile(path, huge);
    show(folder);
    EXPECT_EQ(model().fileStatus(), QuickNotesFile::Status::TooLarge);
    EXPECT_FALSE(model().isWritable());
    EXPECT_EQ(model().rowCount(), 0);
    EXPECT_FALSE(controller->pane()->problemLine()->isHidden());
    EXPECT_TRUE(controller->pane()->problemLine()->text().contains("larger than"));
    sheetText = "new";
    // Adding is refused with one alert, and the file keeps its bytes.
    controller->addNoteAction();
    EXPECT_EQ(alerts.requests().size(), 1);
    EXPECT_EQ(readFile(path), huge);
    show(other);
    QString error;
    // Filing from the tray into the oversized file's notebook fails as well and leaves the file
    // unchanged.
    EXPECT_FALSE(controller->fileNote({"Book", folder, {}, {}}, {"t", "tray", {}}, &error));
    EXPECT_EQ(readFile(path), huge);
}
