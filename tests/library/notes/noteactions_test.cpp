#include "editor/editordefaults.h"
#include "editor/noteeditor.h"
#include "editor/responderchain.h"
#include "library/notebooks/notebookstore.h"
#include "library/notebooks/sidebarbutton.h"
#include "library/notefile/colorlabel.h"
#include "library/notelist/notelistmodel.h"
#include "library/notes/colorlabelmenuview.h"
#include "library/notes/noteactions.h"
#include "library/notes/notecontextmenu.h"
#include "library/notes/notefilecommands.h"
#include "library/notes/notelistcontroller.h"
#include "library/notes/notesession.h"
#include "library/notes/notesharing.h"
#include "library/notes/renamenotedialog.h"
#include "library/notes/shownnote.h"
#include "library/windows/mainwindow.h"
#include "library/windows/notewindow.h"
#include "library/windows/notewindows.h"
#include "markup/conversiondriver.h"
#include "platform/delayedperform.h"
#include "platform/filemanager.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"
#include "platform/window/pasteboard.h"
#include "platform/window/recordingworkspace.h"
#include "shared/window/questionbar.h"
#include "support/library/mainwindowfixture.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {
// The rename sheet's controls, found by their object names.
template <typename Widget> Widget *renameSheetChild(const QWidget *sheet, const char *name)
{
    Widget *widget = sheet ? sheet->findChild<Widget *>(QLatin1String(name)) : nullptr;
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

using TestSupport::readFile;
using TestSupport::writeFile;

class NoteActionsTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowFixture::SetUp());
        Pasteboard::setInMemoryForTesting(true);
        QVariantList records = TestSupport::notebookRecords(dir.path(), {"Journal", "Work"});
        records.append(QVariantMap{{"DiaryName", "Unfiled"}, {"DiaryDocumentPath", ""}});
        UserDefaults::standard().setObject(records, "DiarySaveDestinations");
        writeFile(journal("Note 1.txt"), "one");
        writeFile(journal("Note 1/picture.png"), "png");
        writeFile(journal("note 2.txt"), "two");
        writeFile(journal("Note 10.txt"), "ten");
        writeFile(work("Plan.txt"), "plan");
    }

    void TearDown() override
    {
        MainWindowFixture::TearDown();
        Pasteboard::setInMemoryForTesting(false);
    }

    QString work(const QString &name) const { return dir.filePath("Work/" + name); }
    NoteActions &actions() const { return window->noteActions(); }
    QListView *list() const { return window->noteList().view(); }

    int selectedRow() const
    {
        const QModelIndexList rows = list()->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }
    QString selectedName() const { return listed().value(selectedRow()); }

    // Opens the context menu on a row (-1: below the last row) and leaves it open.
    void contextClick(int row)
    {
        QPoint at(20, list()->viewport()->height() - 2);
        if (row >= 0)
            at = list()->visualRect(list()->model()->index(row, 0)).center();
        actions().contextMenu()->openAt(at);
        QCoreApplication::processEvents();
    }
    QAction *contextItem(const char *key) const
    {
        const QString title = StringsTable::text("NoteActions", key);
        for (QAction *item : actions().contextMenu()->actions())
            if (item->text() == title || (item->menu() && item->menu()->title() == title))
                return item;
        return nullptr;
    }
    // Chooses an item of the open context menu as a click would: the menu closes first.
    void choose(QAction *item)
    {
        ASSERT_NE(item, nullptr);
        actions().contextMenu()->hide();
        item->trigger();
        QCoreApplication::processEvents();
    }

    QAction *tagged(int tag)
    {
        auto *item = new QAction(window.get());
        ResponderChain::setTag(item, tag);
        return item;
    }
};

QStringList alertTitles(const ScriptedAlertPresenter &alerts)
{
    QStringList titles;
    for (const AlertRequest &request : alerts.requests())
        titles << request.messageText;
    return titles;
}

} // namespace

TEST(NoteActionsRulesTest, TheNoteSelectedAfterADeletion)
{
    const QStringList three = {"a.txt", "b.txt", "c.txt"};
    const struct
    {
        QStringList files;
        int target;
        int selected;
        QString expected;
    } cases[] = {
        {three, 1, 1, "a.txt"}, // the selected row goes: the note above
        {three, 0, 0, "b.txt"}, // the first row goes: the new first row
        {three, 2, 0, "a.txt"}, // another row goes: the selection stays
        {three, 0, -1, ""},     // nothing was selected
        {{"a.txt"}, 0, 0, ""},  // the only note
    };
    for (const auto &c : cases)
        EXPECT_EQ(NoteFileCommands::nameToSelectAfterDeleting(c.files, c.target, c.selected),
                  c.expected)
            << c.target << " " << c.selected;
}

TEST(NoteActionsRulesTest, SharingTakesTheSelectionFromTwoCharactersAndMailEscapesEverything)
{
    EXPECT_EQ(NoteSharing::sharedText("Hello world", {6, 5}), "world");
    EXPECT_EQ(NoteSharing::sharedText("Hello world", {6, 1}), "Hello world");
    EXPECT_EQ(NoteSharing::sharedText("Hello world", {3, 0}), "Hello world");
    EXPECT_EQ(NoteSharing::sharedText("Hello", {3, 10}), "Hello");

    EXPECT_EQ(NoteSharing::mailtoUrl("A & B", "x=1\ny?\r\n#z%").toEncoded(),
              "mailto:?subject=A%20%26%20B&body=x%3D1%0D%0Ay%3F%0D%0A%23z%25");
    EXPECT_EQ(NoteSharing::mailtoUrl("Plan", "").toEncoded(), "mailto:?subject=Plan");

    EXPECT_EQ(NoteSharing::quickExportFormat(1), "txt");
    EXPECT_EQ(NoteSharing::quickExportFormat(7), "pdf");
    EXPECT_EQ(NoteSharing::quickExportFormat(9), "textpack");
    EXPECT_TRUE(NoteSharing::quickExportFormat(0).isNull());
    EXPECT_TRUE(NoteSharing::quickExportFormat(10).isNull());
}

TEST_F(NoteActionsTest, DeleteUndoAndRedoMoveTheNoteAndItsFolderAndFollowTheSelectionRules)
{
    MainWindow &w = open();
    DelayedPerform::ManualClock clock;
    ASSERT_EQ(listed(), (QStringList{"Note 1.txt", "note 2.txt", "Note 10.txt"}));
    selectRow(0);
    // The last keystroke is not even announced yet when the note goes.
    typeText("!");
    actions().fileCommands().moveNoteToTrash();
    EXPECT_FALSE(FileManager::fileExists(journal("Note 1.txt")));
    EXPECT_FALSE(FileManager::fileExists(journal("Note 1")));
    EXPECT_EQ(listed(), (QStringList{"note 2.txt", "Note 10.txt"}));
    EXPECT_EQ(selectedName(), "note 2.txt"); // the selected first row went: the new first row
    EXPECT_EQ(w.theEditor()->string(), "two");
    EXPECT_EQ(actions().fileCommands().fileUndoManager().undoActionName(), "File Deletion");

    // Edit > Undo from the note list puts the note back, with the edit, and shows it.
    list()->setFocus();
    ASSERT_TRUE(ResponderChain::sendAction("undo", nullptr));
    waitForListing();
    EXPECT_EQ(readFile(journal("Note 1.txt")), "one!");
    EXPECT_EQ(readFile(journal("Note 1/picture.png")), "png");
    EXPECT_EQ(selectedName(), "Note 1.txt");
    EXPECT_EQ(w.theEditor()->string(), "one!");

    // Redo sends both back; the shown note is let go first, so nothing writes it again.
    typeText("?");
    list()->setFocus();
    ASSERT_TRUE(ResponderChain::sendAction("redo", nullptr));
    EXPECT_FALSE(FileManager::fileExists(journal("Note 1.txt")));
    EXPECT_FALSE(FileManager::fileExists(journal("Note 1")));
    EXPECT_EQ(selectedName(), "note 2.txt");
    // Past the edit's notice and the save: no late save brings the note back.
    clock.advance(NoteSession::saveDelayMs * 2);
    ASSERT_TRUE(TestSupport::finishBackgroundWork());
    EXPECT_FALSE(FileManager::fileExists(journal("Note 1.txt")));

    // Undo and redo alternate for as long as the steps last.
    actions().fileCommands().undo();
    EXPECT_EQ(readFile(journal("Note 1.txt")), "one!?");
    actions().fileCommands().redo();
    actions().fileCommands().undo();
    EXPECT_EQ(readFile(journal("Note 1/picture.png")), "png");
    EXPECT_FALSE(actions().fileCommands().fileUndoManager().canUndo());
}

TEST_F(NoteActionsTest, DeletingAClickedRowKeepsTheSelectionAndTheOnlyNoteLeavesNothing)
{
    MainWindow &w = open();
    selectRow(2);
    contextClick(0);
    ASSERT_EQ(actions().contextMenu()->clickedRow(), 0);
    choose(contextItem("CONTEXT_TRASH"));
    EXPECT_FALSE(FileManager::fileExists(journal("Note 1.txt")));
    EXPECT_EQ(selectedName(), "Note 10.txt");
    EXPECT_EQ(w.theEditor()->string(), "ten");
    EXPECT_EQ(actions().contextMenu()->clickedRow(), -1);

    // The only note of a notebook.
    QTest::mouseClick(w.navigationView()->cellForItem(1), Qt::LeftButton);
    waitForListing();
    ASSERT_EQ(listed(), QStringList{"Plan.txt"});
    selectRow(0);
    ASSERT_EQ(w.theEditor()->string(), "plan");
    actions().fileCommands().moveNoteToTrash();
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(selectedRow(), -1);
    EXPECT_TRUE(w.noteNameField()->text().isEmpty());
    EXPECT_TRUE(w.theEditor()->isReadOnly());
    EXPECT_FALSE(w.session().hasNote());
    actions().fileCommands().undo();
    waitForListing();
    EXPECT_EQ(selectedName(), "Plan.txt");
    EXPECT_EQ(w.theEditor()->string(), "plan");

    // Without any row to act on, the user is told and nothing happens.
    w.noteList().listNotebook();
    waitForListing();
    alerts.queueResponse(AlertFirstButtonReturn);
    actions().fileCommands().moveNoteToTrash();
    EXPECT_EQ(alertTitles(alerts).last(),
              StringsTable::text("Localizable", "SELECT_ENTRY_TO_DO_THIS_ACTION_TITLE"));
    EXPECT_EQ(readFile(work("Plan.txt")), "plan");
}

TEST_F(NoteActionsTest, RenameSheetRefusesTakenAndUnsafeTitlesEvenWhileTheListIsNarrowed)
{
    MainWindow &w = open();
    // A search shows only some notes: the others still count.
    w.noteList().model().setFiles(w.notebooks().savePath(), {"Note 1.txt"},
                                  NoteRowSettings::fromDefaults(UserDefaults::standard()),
                                  [](const QString &t) { return double(t.size()); });
    selectRow(0);
    actions().fileCommands().renameNote();
    RenameNoteDialog *sheet = actions().fileCommands().renameSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(renameSheetChild<QLabel>(sheet, "contextRenameSheetSelectedFile")->text(),
              "Note 1.txt");
    EXPECT_EQ(renameSheetChild<QLineEdit>(sheet, "contextRenameSheetTextfield")->text(), "Note 1");
    // Nothing typed yet: the title is the note's own, which is no mistake to point out.
    EXPECT_FALSE(sheet->okButton()->isEnabled());
    EXPECT_TRUE(
        renameSheetChild<QLabel>(sheet, "contextRenameSheetFileAlreadyExistsMessage")->isHidden());
    const struct
    {
        QString title;
        bool ok;
        bool message;
    } cases[] = {
        {"Note 10", false, true}, {"note 2", false, true}, {"Note 1", false, true},
        {"../x", false, true},    {"a/b", false, true},    {"", false, false},
        {"Fresh", true, false},
    };
    for (const auto &c : cases) {
        renameSheetChild<QLineEdit>(sheet, "contextRenameSheetTextfield")->setText(c.title);
        EXPECT_EQ(sheet->okButton()->isEnabled(), c.ok) << c.title.toStdString();
        EXPECT_EQ(!renameSheetChild<QLabel>(sheet, "contextRenameSheetFileAlreadyExistsMessage")
                       ->isHidden(),
                  c.message)
            << c.title.toStdString();
    }
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(readFile(journal("Fresh.txt")), "one");
    EXPECT_EQ(readFile(journal("Fresh/picture.png")), "png");
    EXPECT_FALSE(FileManager::fileExists(journal("Note 1.txt")));
    EXPECT_EQ(readFile(journal("Note 10.txt")), "ten");
    EXPECT_EQ(selectedName(), "Fresh.txt");
    EXPECT_EQ(w.noteNameField()->text(), "Fresh");
}

TEST_F(NoteActionsTest, RenamingTheShownNoteKeepsItsEditAndOneFileAndAFailureKeepsTheOldTitle)
{
    MainWindow &w = open();
    // The edit's notice comes 0.1 s after the key, to the millisecond.
    DelayedPerform::ManualClock clock;
    selectRow(0);
    typeText("!");
    ASSERT_TRUE(actions().fileCommands().renameNoteTo("Note 1.txt", "First"));
    EXPECT_EQ(readFile(journal("First.txt")), "one!");
    EXPECT_EQ(w.noteNameField()->text(), "First");
    EXPECT_EQ(w.theEditor()->string(), "one!");
    typeText("?");
    clock.advance(100);
    ASSERT_TRUE(w.session().hasEdits());
    ASSERT_TRUE(w.session().flush());
    EXPECT_EQ(readFile(journal("First.txt")), "one!?");
    EXPECT_FALSE(FileManager::fileExists(journal("Note 1.txt")));

    // Typed just before the sheet opens: the edit's notice comes while the sheet is up.
    typeText("+");
    actions().fileCommands().renameNote();
    ASSERT_NE(actions().fileCommands().renameSheet(), nullptr);
    clock.advance(100);
    renameSheetChild<QLineEdit>(actions().fileCommands().renameSheet(),
                                "contextRenameSheetTextfield")
        ->setText("Second");
    actions().fileCommands().renameSheet()->accept();
    QCoreApplication::processEvents();
    EXPECT_EQ(readFile(journal("Second.txt")), "one!?+");
    ASSERT_TRUE(actions().fileCommands().renameNoteTo("Second.txt", "First"));

    // A title taken meanwhile: the rename fails, the user is told, nothing changes.
    EXPECT_FALSE(actions().fileCommands().renameNoteTo("First.txt", "Note 10"));
    EXPECT_EQ(alertTitles(alerts).size(), 1);
    EXPECT_EQ(w.noteNameField()->text(), "First");
    EXPECT_EQ(readFile(journal("Note 10.txt")), "ten");
    typeText("#");
    clock.advance(100);
    ASSERT_TRUE(w.session().hasEdits());
    ASSERT_TRUE(w.session().flush());
    EXPECT_EQ(readFile(journal("First.txt")), "one!?+#");
    EXPECT_EQ(listed(), (QStringList{"First.txt", "note 2.txt", "Note 10.txt"}));
}

TEST_F(NoteActionsTest, MoveAndDuplicateCarryTheLatestTextAndNumberTheirCopies)
{
    MainWindow &w = open();
    selectRow(0);
    typeText("!");
    // Duplicating in place always numbers, from 2; the selection stays.
    actions().fileCommands().duplicateNote();
    EXPECT_EQ(readFile(journal("Note 1 (2).txt")), "one!");
    EXPECT_EQ(readFile(journal("Note 1 (2)/picture.png")), "png");
    EXPECT_EQ(selectedName(), "Note 1.txt");

    // Into the note's own notebook: nothing to do, the note keeps its name and stays shown.
    const QStringList before = listed();
    actions().fileCommands().moveNoteToNotebook(tagged(NoteFileCommands::notebookTagBase + 0));
    EXPECT_EQ(readFile(journal("Note 1.txt")), "one!");
    EXPECT_FALSE(FileManager::fileExists(journal("Note 1 (3).txt")));
    EXPECT_EQ(listed(), before);
    EXPECT_EQ(selectedName(), "Note 1.txt");
    EXPECT_FALSE(w.theEditor()->isReadOnly());

    // To another notebook, with what was typed last.
    selectRow(listed().indexOf("note 2.txt"));
    typeText("?");
    actions().fileCommands().moveNoteToNotebook(tagged(NoteFileCommands::notebookTagBase + 1));
    EXPECT_EQ(readFile(work("note 2.txt")), "two?");
    EXPECT_FALSE(FileManager::fileExists(journal("note 2.txt")));
    EXPECT_FALSE(listed().contains("note 2.txt"));
    EXPECT_TRUE(w.noteNameField()->text().isEmpty());

    // A notebook without a folder takes nothing, and the menu offers it greyed.
    selectRow(0);
    actions().fileCommands().duplicateNoteToNotebook(tagged(NoteFileCommands::notebookTagBase + 2));
    EXPECT_EQ(alertTitles(alerts).size(), 1);
    contextClick(0);
    ASSERT_EQ(actions().contextMenu()->moveMenu()->actions().size(), 3);
    // The note's own notebook is no place to move it to, but to copy it to.
    EXPECT_FALSE(actions().contextMenu()->moveMenu()->actions().at(0)->isEnabled());
    EXPECT_TRUE(actions().contextMenu()->duplicateMenu()->actions().at(0)->isEnabled());
    EXPECT_TRUE(actions().contextMenu()->moveMenu()->actions().at(1)->isEnabled());
    EXPECT_FALSE(actions().contextMenu()->moveMenu()->actions().at(2)->isEnabled());
    EXPECT_FALSE(actions().contextMenu()->duplicateMenu()->actions().at(2)->isEnabled());
    // Its items act on the clicked row.
    choose(actions().contextMenu()->duplicateMenu()->actions().at(1));
    EXPECT_EQ(readFile(work("Note 1 (2).txt")), "one!");
    EXPECT_EQ(QDir(dir.filePath("Work")).entryList(QDir::Files, QDir::Name),
              (QStringList{"Note 1 (2).txt", "Plan.txt", "note 2.txt"}));
}

TEST_F(NoteActionsTest, TheContextMenuActsOnlyOnARow)
{
    open();
    contextClick(-1);
    EXPECT_EQ(actions().contextMenu()->objectName(), "tableRightClick");
    EXPECT_EQ(actions().contextMenu()->clickedRow(), -1);
    int items = 0;
    for (QAction *item : actions().contextMenu()->actions()) {
        if (item->isSeparator())
            continue;
        ++items;
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
    }
    EXPECT_EQ(items, 9);
    EXPECT_FALSE(actions().contextMenu()->labelView()->isEnabled());
    // The label view sits at index 2 with a separator after it.
    EXPECT_TRUE(actions().contextMenu()->actions().at(3)->isSeparator());
    actions().contextMenu()->hide();

    contextClick(1);
    EXPECT_EQ(actions().contextMenu()->clickedRow(), 1);
    EXPECT_TRUE(contextItem("CONTEXT_RENAME")->isEnabled());
    EXPECT_TRUE(contextItem("CONTEXT_TRASH")->isEnabled());
    EXPECT_TRUE(actions().contextMenu()->labelView()->isEnabled());
    // The main window opens notes in windows of their own.
    EXPECT_TRUE(contextItem("CONTEXT_OPEN_WINDOW")->isEnabled());
    actions().contextMenu()->hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(actions().contextMenu()->clickedRow(), -1);

    QStringList opened;
    QObject receiver;
    // In place of the window's own opening of it.
    QObject::disconnect(&actions().fileCommands(), &NoteFileCommands::separateWindowWanted, nullptr,
                        nullptr);
    QObject::connect(&actions().fileCommands(), &NoteFileCommands::separateWindowWanted, &receiver,
                     [&](const QString &path) { opened << path; });
    contextClick(2);
    EXPECT_TRUE(contextItem("CONTEXT_OPEN_WINDOW")->isEnabled());
    choose(contextItem("CONTEXT_OPEN_WINDOW"));
    EXPECT_EQ(opened, QStringList{journal("Note 10.txt")});
}

TEST_F(NoteActionsTest, TheContextMenuOpensTheClickedNoteInAWindowOfItsOwn)
{
    MainWindow &w = open();
    selectRow(0);
    // An edit in the main window not saved yet: the window must show it too.
    typeText(QStringLiteral(" more"));
    const QString shown = journal(selectedName());
    contextClick(0);
    choose(contextItem("CONTEXT_OPEN_WINDOW"));
    NoteWindow *noteWindow = w.noteWindows().windowFor(shown);
    ASSERT_NE(noteWindow, nullptr);
    EXPECT_TRUE(noteWindow->textView()->toPlainText().endsWith(QStringLiteral(" more")));
    EXPECT_TRUE(noteWindow->windowTitle().startsWith(QStringLiteral("MINI-EDITOR: ")));

    // Another row opens another window; the same row again brings the first forward.
    contextClick(2);
    choose(contextItem("CONTEXT_OPEN_WINDOW"));
    EXPECT_EQ(w.noteWindows().windows().size(), 2);
    contextClick(0);
    choose(contextItem("CONTEXT_OPEN_WINDOW"));
    EXPECT_EQ(w.noteWindows().windows().size(), 2);
    EXPECT_TRUE(alerts.requests().isEmpty());
}

TEST_F(NoteActionsTest, LabelsFromTheMenuViewAndTheShownNoteKeepsItsLabelThroughSaves)
{
    MainWindow &w = open();
    selectRow(0);
    ColorLabel::setLabelForFile(ColorLabel::Blue, journal("note 2.txt"));
    contextClick(1);
    EXPECT_EQ(actions().contextMenu()->labelView()->currentLabel(), ColorLabel::Blue);
    Q_EMIT actions().contextMenu()->labelView()->labelChosen(ColorLabel::Red);
    EXPECT_EQ(ColorLabel::labelForFile(journal("note 2.txt")), ColorLabel::Red);
    EXPECT_EQ(w.colorLabelTagPopupButton()->currentData().toInt(), 0); // not the shown note
    actions().contextMenu()->hide();
    QCoreApplication::processEvents();

    contextClick(0);
    Q_EMIT actions().contextMenu()->labelView()->labelChosen(ColorLabel::Orange);
    EXPECT_EQ(ColorLabel::labelForFile(journal("Note 1.txt")), ColorLabel::Orange);
    EXPECT_EQ(w.colorLabelTagPopupButton()->currentData().toInt(), ColorLabel::Orange);
    actions().contextMenu()->hide();
    QCoreApplication::processEvents();
    typeText("!");
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.session().hasEdits(); }, TestSupport::patienceMs));
    ASSERT_TRUE(w.session().flush());
    EXPECT_EQ(ColorLabel::labelForFile(journal("Note 1.txt")), ColorLabel::Orange);

    // The File menu's label items work on the selected note; "none" removes the label.
    actions().fileCommands().setNoteLabel(tagged(NoteFileCommands::labelTagBase + 0));
    EXPECT_EQ(ColorLabel::labelForFile(journal("Note 1.txt")), 0);
    EXPECT_EQ(w.colorLabelTagPopupButton()->currentData().toInt(), 0);

    // Without a clicked row the menu view's choice goes nowhere.
    Q_EMIT actions().contextMenu()->labelView()->labelChosen(ColorLabel::Gray);
    EXPECT_EQ(ColorLabel::labelForFile(journal("Note 10.txt")), 0);
}

TEST_F(NoteActionsTest, QuickExportSavesFirstProposesTheTitleAndReportsFailures)
{
    MainWindow &w = open();
    QStringList proposals;
    QString answer;
    actions().sharing().setExportDestinationChooserForTesting(
        [&](QWidget *, const QString &proposed, const QString &format) {
            proposals << proposed + "|" + format;
            return answer;
        });
    selectRow(0);
    actions().sharing().quickExportNote(tagged(7));
    EXPECT_EQ(proposals, QStringList{"Note 1.pdf|pdf"});

    typeText(" more");
    answer = dir.filePath("out/Export"); // the extension is added
    QDir().mkpath(dir.filePath("out"));
    QSignalSpy finished(&actions().sharing(), &NoteSharing::quickExportFinished);
    actions().sharing().quickExportNote(tagged(6));
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(finished.first().at(0).toString(), dir.filePath("out/Export.html"));
    EXPECT_TRUE(finished.first().at(1).toBool());
    EXPECT_TRUE(readFile(dir.filePath("out/Export.html")).contains("one more"));
    EXPECT_TRUE(alerts.requests().isEmpty());
    // Where the document went is said above the text, without taking a key.
    QuestionBar *notice = actions().sharing().exportNotice();
    ASSERT_TRUE(notice->isAsking());
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->question().message.contains("Export.html"));
    EXPECT_TRUE(notice->question().message.contains(QDir::toNativeSeparators(dir.filePath("out"))));
    EXPECT_TRUE(w.theEditor()->hasFocus());
    RecordingWorkspace workspace;
    notice->buttons().at(0)->click();
    ASSERT_EQ(workspace.requests.size(), 1);
    EXPECT_EQ(workspace.requests.first().action, RecordingWorkspace::Action::RevealFile);
    EXPECT_EQ(workspace.requests.first().target, dir.filePath("out/Export.html"));
    EXPECT_FALSE(notice->isVisible());

    // The note itself as the destination: refused, and said so.
    answer = journal("Note 1.txt");
    actions().sharing().quickExportNote(tagged(1));
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_FALSE(finished.last().at(1).toBool());
    EXPECT_EQ(alertTitles(alerts),
              QStringList{StringsTable::text("NoteActions", "QUICK_EXPORT_FAILED_TITLE")});
    EXPECT_EQ(readFile(journal("Note 1.txt")), "one more");
    EXPECT_EQ(w.theEditor()->string(), "one more");
}

TEST_F(NoteActionsTest, ShareRevealAndPrintReachTheDesktop)
{
    MainWindow &w = open();
    RecordingWorkspace workspace;
    selectRow(1);
    QTextCursor cursor = w.theEditor()->textCursor();
    cursor.setPosition(1);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    w.theEditor()->setTextCursor(cursor);
    actions().sharing().copyNoteText();
    EXPECT_EQ(Pasteboard::general().text(), "wo");

    QSignalSpy copied(&actions().sharing(), &NoteSharing::noteHtmlCopied);
    selectRow(0);
    w.theEditor()->setString("# Head");
    actions().sharing().copyNoteHtml();
    ASSERT_TRUE(copied.wait(10000));
    EXPECT_TRUE(Pasteboard::general().html().contains("<h1"));
    EXPECT_EQ(Pasteboard::general().text(), "# Head");

    w.theEditor()->setString("Dear me");
    actions().sharing().emailNote();
    ASSERT_EQ(workspace.requests.size(), 1);
    EXPECT_EQ(workspace.requests[0].action, RecordingWorkspace::Action::OpenUrl);
    EXPECT_EQ(QUrl(workspace.requests[0].target).toEncoded(),
              "mailto:?subject=Note%201&body=Dear%20me");

    actions().fileCommands().revealNote();
    actions().fileCommands().revealAttachments();
    selectRow(1);
    actions().fileCommands().revealAttachments(); // note 2 has no folder
    ASSERT_EQ(workspace.requests.size(), 3);
    EXPECT_EQ(workspace.requests[1].action, RecordingWorkspace::Action::RevealFile);
    EXPECT_EQ(workspace.requests[1].target, journal("Note 1.txt"));
    EXPECT_EQ(workspace.requests[2].action, RecordingWorkspace::Action::OpenFile);
    EXPECT_EQ(workspace.requests[2].target, journal("Note 1"));
    EXPECT_EQ(alertTitles(alerts),
              QStringList{StringsTable::text("Localizable", "NO_ATTACHMENTS_FINDER_TITLE")});

    QStringList printed;
    actions().sharing().setPrintRunnerForTesting(
        [&](const PrintPlainText::PrintOperation &operation, QWidget *parent) {
            printed << operation.text;
            EXPECT_EQ(parent, &w);
        });
    actions().sharing().printNote();
    EXPECT_EQ(printed, QStringList{"two"});

    // Edit-in: the program itself, or an entry without a name, is never launched.
    EditInApplications::Application self;
    self.name = "Lorewick";
    self.exec = "lorewick %f";
    actions().sharing().editInApplication(self);
    self.name.clear();
    actions().sharing().editInApplication(self);
    EXPECT_EQ(workspace.requests.size(), 3);
    EXPECT_NE(actions().sharing().shareButton(), nullptr);
    EXPECT_EQ(actions().sharing().shareButton()->menu()->actions().size(), 4);
}

// A right click names the row the menu acts on and leaves the selection alone, so
// that the menu can act on a note other than the one shown.

// A copy whose conversion fails (here past a time limit of nothing) puts the
// failure's message on the clipboard neither as HTML nor as text: the clipboard keeps
// what it held and the user is told.
TEST_F(NoteActionsTest, CopyAsHtmlOfAFailedConversionIsToldAndLeavesTheClipboard)
{
    MainWindow &w = open();
    selectRow(0);
    w.theEditor()->setString("# Head");
    Pasteboard::general().setText("what was there");
    const auto limit = ConversionDriver::builtinTimeLimit();
    const auto restore =
        qScopeGuard([limit] { ConversionDriver::setBuiltinTimeLimitForTesting(limit); });
    ConversionDriver::setBuiltinTimeLimitForTesting(std::chrono::milliseconds(0));
    const qsizetype before = alerts.requests().size();
    QSignalSpy copied(&actions().sharing(), &NoteSharing::noteHtmlCopied);
    actions().sharing().copyNoteHtml();
    ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.requests().size() == before + 1; }, 10000));
    EXPECT_EQ(alerts.requests().last().messageText,
              StringsTable::text("Localizable", "COPY_HTML_FAILED_TITLE"));
    EXPECT_TRUE(alerts.requests().last().informativeText.contains(
        ConversionDriver::timedOutConversionText()))
        << alerts.requests().last().informativeText.toStdString();
    EXPECT_EQ(Pasteboard::general().text(), "what was there");
    EXPECT_TRUE(Pasteboard::general().html().isNull());
    EXPECT_EQ(copied.size(), 0);
    EXPECT_EQ(w.theEditor()->string(), "# Head");
}
TEST_F(NoteActionsTest, ARightClickActsOnTheClickedRowAndKeepsTheSelection)
{
    MainWindow &w = open();
    selectRow(2);
    ASSERT_EQ(w.theEditor()->string(), "ten");
    // The click comes as the window system delivers it: to the window, which hands
    // the press to the widget under the pointer and then asks for the context menu.
    QWidget *viewport = list()->viewport();
    const QPoint onFirst =
        viewport->mapTo(&w, list()->visualRect(list()->model()->index(0, 0)).center());
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, onFirst, w.mapToGlobal(onFirst), Qt::RightButton,
                          type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(w.windowHandle(), &click);
    }
    QCoreApplication::processEvents();
    ASSERT_TRUE(actions().contextMenu()->isVisible());
    EXPECT_EQ(actions().contextMenu()->clickedRow(), 0);
    EXPECT_EQ(selectedName(), "Note 10.txt");
    choose(contextItem("CONTEXT_TRASH"));
    EXPECT_FALSE(FileManager::fileExists(journal("Note 1.txt")));
    EXPECT_EQ(selectedName(), "Note 10.txt");
    EXPECT_EQ(w.theEditor()->string(), "ten");
}

// Edit > Undo and Redo offer only what can be taken back: after a rename or a move
// there is nothing, after a deletion there is.
TEST_F(NoteActionsTest, UndoIsOfferedOnlyForWhatCanBeTakenBack)
{
    open();
    selectRow(0);
    list()->setFocus();
    QAction *undo = ResponderChain::makeAction("Undo", "undo", window.get());
    QAction *redo = ResponderChain::makeAction("Redo", "redo", window.get());
    QMenu edit;
    edit.addAction(undo);
    edit.addAction(redo);
    const auto offered = [&](QAction *item) {
        ResponderChain::validateMenuItems(&edit);
        return item->isEnabled();
    };
    EXPECT_FALSE(offered(undo));

    ASSERT_TRUE(actions().fileCommands().renameNoteTo("Note 1.txt", "Renamed"));
    list()->setFocus();
    EXPECT_FALSE(offered(undo));
    selectRow(listed().indexOf("Renamed.txt"));
    actions().fileCommands().moveNoteToNotebook(tagged(NoteFileCommands::notebookTagBase + 1));
    ASSERT_TRUE(FileManager::fileExists(work("Renamed.txt")));
    list()->setFocus();
    EXPECT_FALSE(offered(undo));
    EXPECT_FALSE(offered(redo));

    selectRow(0);
    const QString deleted = selectedName();
    actions().fileCommands().moveNoteToTrash();
    list()->setFocus();
    EXPECT_TRUE(offered(undo));
    EXPECT_FALSE(offered(redo));
    undo->trigger();
    waitForListing();
    EXPECT_TRUE(listed().contains(deleted));
    EXPECT_TRUE(offered(redo));
}

// No mail program: the user hears so, in the words every address that nothing
// opens gets, and without the note's text in the alert.
TEST_F(NoteActionsTest, AMailNoProgramOpensIsReportedAsEveryAddressIs)
{
    MainWindow &w = open();
    RecordingWorkspace workspace;
    workspace.result = false;
    selectRow(0);
    w.theEditor()->setString("Secret text");
    actions().sharing().emailNote();
    ASSERT_EQ(workspace.requests.size(), 1);
    ASSERT_EQ(alerts.requests().size(), 1);
    EXPECT_EQ(alerts.requests().first().messageText,
              StringsTable::text("WebLinks", "open_failed_title"));
    EXPECT_TRUE(alerts.requests().first().informativeText.contains("mailto:"));
    EXPECT_FALSE(alerts.requests().first().informativeText.contains("Secret"));
}
