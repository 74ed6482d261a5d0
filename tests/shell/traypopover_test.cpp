/*
 * Drives the tray popover and its two panes against a temporary folder holding two notebooks,
 * Journal and Work, registered in freshly reset user defaults. The fixture's Filer stands in for
 * the main window: it reports the second notebook as current and records each note it is asked to
 * file, or refuses it with the failure text once one is set. The tests cover which pane opens and
 * how that choice is stored, filing from the capture pane, keeping the text when filing fails, the
 * search pane's delayed search, showing a chosen note read-only, the extension setting, and
 * following changes to the notebook list. The search pane lists and reads in the background, so
 * tests call waitIdle, which polls isBusy, before reading results.
 */
#include "library/notebooks/notebooklistchanges.h"
#include "library/notebooks/notebookrecord.h"
#include "library/quicknotes/quicknoterecord.h"
#include "platform/userdefaults.h"
#include "shared/sandboxaccess.h"
#include "shell/traynotefiler.h"
#include "shell/traypopover.h"
#include "shell/traysearchpane.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {
using TestSupport::writeFile;

class TrayPopoverTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Defaults are reset first, so every test starts with no stored pane choice and no
        // notebooks left by an earlier test.
        UserDefaults::resetStandardForTesting();
        for (const char *name : {"Journal", "Work"}) {
            const QString folder = dir.filePath(name);
            QDir().mkpath(folder);
            // Each record holds the notebook's name, its folder and the access bookmark made for
            // that folder; the fourth member is value-initialised.
            records.append({name, folder, SandboxAccess::bookmarkDataForPath(folder), {}});
        }
        // Journal gets three txt notes and one md note, and each file's text is its own name,
        // which lets later checks tell whose text is shown.
        for (const char *name : {"apple.txt", "Apricot.txt", "banana.txt", "cherry.md"})
            writeFile(dir.filePath(QString("Journal/") + name), name);
        writeFile(dir.filePath("Work/report.txt"), "report");
        defaults().setObject(NotebookRecord::listToVariant(records),
                             NotebookRecord::DiarySaveDestinations);
        // The search pane lists only this extension, so cherry.md stays hidden until a test stores
        // md.
        defaults().setString("txt", "defaultFileExtensionForEntries");
    }
    UserDefaults &defaults() { return UserDefaults::standard(); }
    // The main window's side: its notebook is the second; each note filed is noted,
    // or refused for `failure` when one is set.
    struct Filer : TrayNoteFiler
    {
        // Returning 1 makes Work the notebook the capture pane starts on.
        int currentNotebookIndex() const override { return 1; }
        bool fileNote(const NotebookRecord &notebook, const QuickNoteRecord &record,
                      QString *error) override
        {
            if (!failure.isEmpty()) {
                *error = failure;
                return false;
            }
            // Each filing is kept as notebook name, title and text, in that order, which the
            // checks read back as at(0), at(1) and at(2).
            filed.append({notebook.name, record.title, record.text});
            return true;
        }
        QString failure;
        QList<QStringList> filed;
    };
    static void waitIdle(TraySearchPane *pane)
    {
        // Polls for up to 20 s until the pane has no background listing or reading left.
        ASSERT_TRUE(QTest::qWaitFor([pane] { return !pane->isBusy(); }, 20000));
    }

    QTemporaryDir dir;
    QList<NotebookRecord> records;
    Filer filer;
};
} // namespace

// Absent, the choice opens the search pane; each switch shows the other pane and is
// what the next opening shows.
TEST_F(TrayPopoverTest, ThePaneChoiceIsRemembered)
{
    // Before the first toggle nothing is stored and the search pane is the one shown.
    TrayPopover popover(defaults(), filer);
    popover.showStatusBarPopoverWindow();
    EXPECT_FALSE(popover.showsCapturePane());
    EXPECT_FALSE(defaults().contains(TrayPopover::StatusBarPaneSelectionPref));
    const struct
    {
        bool shownAfter;
        bool stored;
    } steps[] = {{true, true}, {false, false}, {true, true}};
    for (const auto &step : steps) {
        popover.toggleScribbleSearchMenuBarContent();
        EXPECT_EQ(popover.showsCapturePane(), step.shownAfter);
        EXPECT_EQ(defaults().boolForKey(TrayPopover::StatusBarPaneSelectionPref), step.stored);
        popover.close();
        TrayPopover again(defaults(), filer);
        again.showStatusBarPopoverWindow();
        EXPECT_EQ(again.showsCapturePane(), step.shownAfter);
    }
    // The last step closed the popover, so one toggle shows it and a second hides it again.
    EXPECT_TRUE(popover.isHidden());
    popover.toggle();
    EXPECT_TRUE(popover.isVisible());
    popover.toggle();
    EXPECT_TRUE(popover.isHidden());
}

TEST_F(TrayPopoverTest, TheCapturePaneFilesIntoTheChosenNotebook)
{
    TrayPopover popover(defaults(), filer);
    popover.showStatusBarPopoverWindow();
    TrayCapturePane *capture = popover.capturePane();
    // The main window's notebook is chosen at first.
    EXPECT_EQ(capture->statusbarNotebookSelector()->currentIndex(), 1);
    EXPECT_EQ(capture->statusbarNotebookSelector()->count(), 2);
    EXPECT_EQ(capture->statusbarNotebookSelector()->iconSize(), QSize(15, 15));
    EXPECT_FALSE(capture->dayOfMonth()->text().isEmpty());
    // Choosing index 0 overrides the main window's notebook, so the filed note must name Journal.
    capture->statusbarNotebookSelector()->setCurrentIndex(0);
    capture->statusbarCurrentTime()->setText("08:00");
    capture->statusbarTextview()->setPlainText("Call back");
    QSignalSpy ended(capture, &TrayCapturePane::captureEnded);
    ASSERT_TRUE(capture->addNotesFromStatusBar());
    ASSERT_EQ(filer.filed.size(), 1);
    EXPECT_EQ(filer.filed.first().at(0), "Journal");
    // The title begins with the time field's text and a dash; what follows it is not checked.
    EXPECT_TRUE(filer.filed.first().at(1).startsWith("08:00 - "));
    EXPECT_EQ(filer.filed.first().at(2), "Call back");
    // A successful filing clears the text and emits captureEnded exactly once.
    EXPECT_TRUE(capture->statusbarTextview()->toPlainText().isEmpty());
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(TrayPopoverTest, AFailedCaptureKeepsTheTextAndSaysWhy)
{
    // With failure set, Filer refuses every note with this text, which the problem line must then
    // contain while the typed text stays.
    filer.failure = "disk full";
    TrayPopover popover(defaults(), filer);
    popover.showStatusBarPopoverWindow();
    popover.capturePane()->statusbarTextview()->setPlainText("keep me");
    EXPECT_FALSE(popover.capturePane()->addNotesFromStatusBar());
    EXPECT_EQ(popover.capturePane()->statusbarTextview()->toPlainText(), "keep me");
    EXPECT_TRUE(popover.capturePane()->problemLine()->text().contains("disk full"));
}

// Typing "a", "ab", "abc" within the delay runs one search, for "abc"; clearing
// the field lists every note at once.
TEST_F(TrayPopoverTest, TheSearchWaitsForTheLastKeystroke)
{
    TraySearchPane pane(defaults());
    waitIdle(&pane);
    // Only the txt notes are listed, in the order shown, and each row shows the name without its
    // extension.
    EXPECT_EQ(pane.items(), (QStringList{"apple.txt", "Apricot.txt", "banana.txt"}));
    EXPECT_EQ(pane.noteItems()->item(0)->text(), "apple");
    // listingsStarted counts the listings begun, so its difference from before tells how many
    // searches the typing caused.
    const int before = pane.listingsStarted();
    for (const char *typed : {"a", "ap", "apr"}) {
        pane.searchForField()->setText(typed);
        pane.performSearch();
    }
    // Right after the three edits no listing has begun, because each performSearch fell within the
    // delay.
    EXPECT_EQ(pane.listingsStarted(), before);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return pane.listingsStarted() > before; }, TestSupport::patienceMs));
    waitIdle(&pane);
    EXPECT_EQ(pane.listingsStarted(), before + 1);
    // Exactly one listing ran, and "apr" matches only Apricot.txt with case ignored, which shows
    // the search used the last text typed.
    EXPECT_EQ(pane.items(), QStringList{"Apricot.txt"});

    // Clearing the field starts a listing at once, without the delay, so the count has already
    // risen before any wait.
    pane.searchForField()->clear();
    EXPECT_EQ(pane.listingsStarted(), before + 2);
    waitIdle(&pane);
    EXPECT_EQ(pane.items().size(), 3);
}

TEST_F(TrayPopoverTest, ChoosingANoteShowsItsTextAndTheExtensionSettingDecidesTheList)
{
    TraySearchPane pane(defaults());
    waitIdle(&pane);
    EXPECT_EQ(pane.notebookSelection()->iconSize(), QSize(15, 15));
    EXPECT_FALSE(pane.notebookSelection()->itemIcon(0).isNull());
    // Row 2 is banana.txt, whose text, read in the background, is its own file name.
    pane.noteItems()->setCurrentRow(2);
    waitIdle(&pane);
    EXPECT_EQ(pane.noteContent()->toPlainText(), "banana.txt");
    EXPECT_TRUE(pane.noteContent()->isReadOnly());

    // Switching notebooks clears the shown text straight away, before the new listing ends.
    pane.notebookSelection()->setCurrentIndex(1);
    pane.selectNotebook();
    EXPECT_TRUE(pane.noteContent()->toPlainText().isEmpty());
    waitIdle(&pane);
    EXPECT_EQ(pane.items(), QStringList{"report.txt"});

    // The extension is read again at each notebook selection, so storing md and reselecting
    // Journal lists only cherry.md.
    defaults().setString("md", "defaultFileExtensionForEntries");
    pane.notebookSelection()->setCurrentIndex(0);
    pane.selectNotebook();
    waitIdle(&pane);
    EXPECT_EQ(pane.items(), QStringList{"cherry.md"});
}

TEST_F(TrayPopoverTest, TheNotebookListFollowsTheSettings)
{
    TraySearchPane pane(defaults());
    waitIdle(&pane);
    // Dropping Work from the stored list and announcing the change shrinks the selector to one
    // entry at once; the listing that follows is Journal's three txt notes.
    records.removeLast();
    defaults().setObject(NotebookRecord::listToVariant(records),
                         NotebookRecord::DiarySaveDestinations);
    NotebookListChanges::shared().announceUpdate(nullptr);
    EXPECT_EQ(pane.notebookSelection()->count(), 1);
    waitIdle(&pane);
    EXPECT_EQ(pane.items().size(), 3);
}
