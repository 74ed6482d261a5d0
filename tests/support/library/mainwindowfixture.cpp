/*
 * Helpers drive a MainWindow: set it up, show and activate it, select notes in its list, type into
 * its editor and wait for listings. MainWindowFixture resets the standard defaults around each
 * test and makes the window only in open(), after the test has placed its notebooks and settings.
 */
#include "support/library/mainwindowfixture.h"

#include "editor/editordefaults.h"
#include "editor/noteeditor.h"
#include "library/notes/notelistcontroller.h"
#include "platform/userdefaults.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QListView>
#include <QTest>

namespace TestSupport {
void showMainWindow(MainWindow &window, const QStringList &applicationFolders)
{
    window.setApplicationFoldersForTesting(applicationFolders);
    window.resize(1000, 640);
    window.setUp();
    window.show();
    // activate() uses a non-fatal EXPECT, so a window that never becomes active marks the test
    // failed but lets it go on.
    activate(&window);
    QCoreApplication::processEvents();
}

void activate(QWidget *window)
{
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
}

void selectRow(MainWindow &window, int row)
{
    QListView *list = window.noteList().view();
    // processEvents below lets the window act on the changed selection before the caller checks
    // it.
    list->selectionModel()->select(list->model()->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect);
    QCoreApplication::processEvents();
}

void selectNote(MainWindow &window, const QString &fileName)
{
    // indexOf gives -1 for an unlisted name, which the ASSERT catches; in a void helper it returns
    // only from this function, not from the caller's test.
    const int row = int(window.noteList().files().indexOf(fileName));
    ASSERT_GE(row, 0) << fileName.toStdString() << " is not listed";
    selectRow(window, row);
}

void typeText(MainWindow &window, const QString &text)
{
    NoteEditor *editor = window.theEditor();
    editor->setFocus();
    // Moving to End first makes the keys append wherever the caret was.
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, text);
}

void waitForListing(MainWindow &window)
{
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !window.noteList().isListing(); }, TestSupport::patienceMs))
        << "the notebook's listing did not come";
}
} // namespace TestSupport

void MainWindowFixture::SetUp()
{
    UserDefaults::resetStandardForTesting();
    EditorDefaults::registerStandardEditorDefaults();
    ASSERT_TRUE(dir.isValid());
}

void MainWindowFixture::TearDown()
{
    window.reset();
    UserDefaults::resetStandardForTesting();
}

void MainWindowFixture::useNotebooks(const QStringList &names)
{
    UserDefaults::standard().setObject(TestSupport::notebookRecords(dir.path(), names),
                                       "DiarySaveDestinations");
}

MainWindow &MainWindowFixture::open()
{
    window = std::make_unique<MainWindow>();
    TestSupport::showMainWindow(*window, {dir.filePath("apps")});
    return *window;
}

QStringList MainWindowFixture::listed() const
{
    return window->noteList().files();
}
