/*
 * Drives the main window's note commands through keys and the File menu. Ctrl+P prints the shown
 * note; Delete trashes the selected note from the list but deletes a character in the editor; F2
 * opens the rename sheet; Move To offers only notebooks with a folder. The fixture stores two
 * notebooks with folders and one without, writes two notes into Journal, and has the delegate
 * install its menus before the window is shown.
 */
#include "editor/editordefaults.h"
#include "editor/noteeditor.h"
#include "editor/responderchain.h"
#include "library/notes/noteactions.h"
#include "library/notes/notefilecommands.h"
#include "library/notes/notelistcontroller.h"
#include "library/notes/notesharing.h"
#include "library/notes/renamenotedialog.h"
#include "library/windows/mainwindow.h"
#include "platform/filemanager.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"
#include "shell/appdelegate.h"
#include "support/library/mainwindowfixture.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QDir>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using TestSupport::readFile;
using TestSupport::writeFile;

class NoteCommandsMenuTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowFixture::SetUp());
        // Journal and Work get folders in the temporary directory.
        QVariantList records = TestSupport::notebookRecords(dir.path(), {"Journal", "Work"});
        // A notebook with an empty path: it shows in Move To but stays disabled.
        records.append(QVariantMap{{"DiaryName", "Unfiled"}, {"DiaryDocumentPath", ""}});
        UserDefaults::standard().setObject(records, "DiarySaveDestinations");
        writeFile(journal("Alpha.txt"), "alpha");
        writeFile(journal("Beta.txt"), "beta");

        // The delegate installs its menus on the window before the window sets up.
        delegate = std::make_unique<AppDelegate>();
        // The window is created, handed to the delegate and the delegate set up before the window
        // is shown.
        window = std::make_unique<MainWindow>();
        delegate->setWindow(window.get());
        delegate->setUp();
        ASSERT_NO_FATAL_FAILURE(TestSupport::showMainWindow(*window));
    }

    void TearDown() override
    {
        // The window goes before the delegate that installed its menus.
        window.reset();
        delegate.reset();
        // Removes the style-sheet folder so the next test does not see one left over.
        FileManager::removeItem(QDir::cleanPath(AppDelegate::styleSheetFolderPath()));
        MainWindowFixture::TearDown();
    }

    QListView *list() const { return window->noteList().view(); }
    // The File menu is the menu bar's first entry.
    QMenu *fileMenu() const { return window->menuBar()->actions().first()->menu(); }
    QAction *fileItem(const char *key) const
    {
        const QString title = StringsTable::text("MainMenu", key);
        for (QAction *item : fileMenu()->actions())
            if (item->text() == title || (item->menu() && item->menu()->title() == title))
                return item;
        return nullptr;
    }

    std::unique_ptr<AppDelegate> delegate;
};

} // namespace

TEST_F(NoteCommandsMenuTest, CtrlPReachesThePrintDialogWithTheShownNote)
{
    QStringList printed;
    // The print runner is replaced so no dialog opens; it records the printed text and checks the
    // window is the dialog's parent.
    window->noteActions().sharing().setPrintRunnerForTesting(
        [&](const PrintPlainText::PrintOperation &operation, QWidget *parent) {
            printed << operation.text;
            EXPECT_EQ(parent, window.get());
        });
    ASSERT_NE(fileItem("MENU_FILE_PRINT"), nullptr);
    EXPECT_EQ(fileItem("MENU_FILE_PRINT")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));

    // Row 1 is Beta, so the editor shows "beta".
    selectRow(1);
    window->theEditor()->setFocus();
    QTest::keyClick(window->theEditor(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(printed, QStringList{"beta"});
}

TEST_F(NoteCommandsMenuTest, DeleteTrashesTheNoteFromTheListButStaysATextKeyInTheEditor)
{
    selectRow(0);
    window->theEditor()->setFocus();
    window->theEditor()->moveCursor(QTextCursor::Start);
    // Keys go where the desktop's focus is, and shortcuts are looked up from there.
    ASSERT_EQ(QGuiApplication::focusObject(), window->theEditor());
    // In the editor Delete removes the first character: "alpha" becomes "lpha"; " word" is then
    // typed and Ctrl+Backspace takes "word" back, leaving "lpha ".
    QTest::keyClick(window->theEditor(), Qt::Key_Delete);
    window->theEditor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(window->theEditor(), " word");
    QTest::keyClick(window->theEditor(), Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(window->theEditor()->string(), "lpha ");
    EXPECT_TRUE(FileManager::fileExists(journal("Alpha.txt")));

    list()->setFocus();
    // With the list focused the same key trashes the note.
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_FALSE(FileManager::fileExists(journal("Alpha.txt")));
    // The edit made before went into the trash with the note, and comes back with it.
    QTest::keySequence(list(), QKeySequence::Undo);
    EXPECT_EQ(readFile(journal("Alpha.txt")), "lpha ");
    // Ctrl+Backspace in the list trashes the note as well.
    QTest::keyClick(list(), Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_FALSE(FileManager::fileExists(journal("Alpha.txt")));
}

TEST_F(NoteCommandsMenuTest, F2RenamesAndTheNotebookSubmenusOfferOnlyNotebooksWithAFolder)
{
    selectRow(0);
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_F2);
    RenameNoteDialog *sheet = window->noteActions().fileCommands().renameSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->fileName(), "Alpha.txt");
    // Closing the sheet leaves focus elsewhere, so the window is activated again before the menus
    // are used.
    sheet->reject();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    QMenu *moveTo = fileItem("MENU_FILE_MOVE_TO")->menu();
    ASSERT_NE(moveTo, nullptr);
    // The submenu is filled when it is about to show, so the signal is sent by hand.
    Q_EMIT moveTo->aboutToShow();
    // One entry per notebook: Journal, Work, Unfiled.
    ASSERT_EQ(moveTo->actions().size(), 3);
    EXPECT_EQ(moveTo->actions().at(1)->text(), "Work");
    // The note is in "Journal" already.
    EXPECT_FALSE(moveTo->actions().at(0)->isEnabled());
    EXPECT_TRUE(moveTo->actions().at(1)->isEnabled());
    // Unfiled has no folder, so it is disabled.
    EXPECT_FALSE(moveTo->actions().at(2)->isEnabled());
    moveTo->actions().at(1)->trigger();
    EXPECT_EQ(readFile(dir.filePath("Work/Alpha.txt")), "alpha");
    EXPECT_FALSE(FileManager::fileExists(journal("Alpha.txt")));
    // A move is not undone here, so Edit > Undo does not offer to.
    list()->setFocus();
    QMenu *edit = window->menuBar()->actions().at(1)->menu();
    // Validation sets the enabled state of the Edit items, as it would when the menu opens; the
    // first is expected off after the move.
    ResponderChain::validateMenuItems(edit);
    EXPECT_FALSE(edit->actions().at(0)->isEnabled());

    // Every command of the note list's menu is in the File menu too.
    for (const char *key : {"MENU_FILE_RENAME", "MENU_FILE_DUPLICATE", "MENU_FILE_DUPLICATE_TO",
                            "MENU_FILE_REVEAL", "MENU_FILE_REVEAL_ATTACHMENTS", "MENU_FILE_LABEL",
                            "MENU_FILE_QUICK_EXPORT", "MENU_FILE_SHARE", "MENU_FILE_TRASH"})
        EXPECT_NE(fileItem(key), nullptr) << key;
    // The Label and Quick Export submenus have 8 and 9 entries.
    EXPECT_EQ(fileItem("MENU_FILE_LABEL")->menu()->actions().size(), 8);
    EXPECT_EQ(fileItem("MENU_FILE_QUICK_EXPORT")->menu()->actions().size(), 9);
}
