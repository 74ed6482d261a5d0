/*
 * Checks the batch-replace panel against a real main window. SetUp stores a dictionary with one
 * entry, "one" to "1", writes two notes and opens the window. The test shows each note in turn,
 * expects the results table to list the matches in the note shown, then replaces everything in the
 * editor and waits until the note file holds the replaced text.
 */
#include "editor/batchreplacepanel.h"
#include "editor/editordefaults.h"
#include "editor/noteeditor.h"
#include "library/notes/notelistcontroller.h"
#include "platform/userdefaults.h"
#include "support/library/mainwindowfixture.h"
#include "support/testsupport.h"

#include <QDir>
#include <QListView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {
// The main window's batch-replace panel: it follows the note shown and its
// replacements reach the note file through the window's saving.
class MainWindowBatchReplaceTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowFixture::SetUp());
        useNotebooks({"Journal"});
        // Stored before open(), so the window already has the dictionary when it starts.
        UserDefaults::standard().setObject(
            QVariantList{QVariantMap{{"search", "one"}, {"replace", "1"}}},
            "FastBatchReplaceDictionary");
        TestSupport::writeFile(journal("A.txt"), "one and one");
        TestSupport::writeFile(journal("B.txt"), "none");
        open();
    }
    // Shows the note that holds `text`, whatever order the list keeps.
    bool showNoteWithText(const QString &text)
    {
        // Selects rows by index and reads the editor after each one, because the test does not fix
        // the list's order.
        for (int row = 0; row < window->noteList().view()->model()->rowCount(); ++row) {
            selectRow(row);
            if (window->theEditor()->string() == text)
                return true;
        }
        return false;
    }
};

TEST_F(MainWindowBatchReplaceTest, ToolbarOpensPanelThatFollowsTheNoteAndSavesItsChanges)
{
    BatchReplacePanel *panel = window->batchReplacer();
    ASSERT_NE(panel, nullptr);
    auto *button = window->findChild<QToolButton *>("toolbar_batch");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(showNoteWithText("one and one"));
    button->click();
    EXPECT_TRUE(panel->isVisible());
    // "one and one" holds the word twice, so there is one row for each match.
    EXPECT_EQ(panel->tableview_Results()->model()->rowCount(), 2);

    ASSERT_TRUE(showNoteWithText("none"));
    EXPECT_EQ(panel->tableview_Results()->model()->rowCount(), 1);
    panel->replaceAll();
    // "none" becomes "n1": matches inside a word are replaced too.
    EXPECT_EQ(window->theEditor()->string(), "n1");
    // The file is written after the edit, so it is polled until it matches; on failure the message
    // prints what the file holds.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return TestSupport::readFile(dir.filePath("Journal/B.txt")) == "n1"; },
        TestSupport::patienceMs))
        << TestSupport::readFile(dir.filePath("Journal/B.txt")).constData();
}
} // namespace
