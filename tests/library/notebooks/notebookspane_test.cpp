/*
 * Drives NotebooksPane as a user would, through its table, buttons, icon well, icon browser and
 * sort checkbox, and checks the stored records, the files written, the alerts raised and the
 * announcements sent. The fixture stores two notebooks with folders, makes two spare folders, and
 * appends each list signal and help request to `posted`. Folder and image choosers are replaced by
 * lambdas that return `folderAnswer` and `imageAnswer`, and alerts go to a ScriptedAlertPresenter,
 * so no dialog ever opens. Later tests add a second pane or a MainWindow and check that each
 * follows the other's changes.
 */
#include "library/notebooks/iconwell.h"
#include "library/notebooks/notebooklistchanges.h"
#include "library/notebooks/notebookspane.h"
#include "library/windows/mainwindow.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"
#include "shared/helprequest.h"
#include "shared/sandboxaccess.h"

#include "support/testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// What NotebookListChanges and HelpRequest were told, in order: the signal, the pane
// that changed the list, the help page asked for.
struct PaneAnnouncement
{
    QString name;
    QObject *object = nullptr;
    // Filled only for pageAsked; left empty for the two list signals.
    QString page;
};

// Two notebooks with folders (Journal, Work) shown in the pane.
class FoldersPreferencesTest : public testing::Test
{
protected:
    // "Documents" and "Ideas" exist so that choosing them as folders can succeed. The records are
    // stored before the pane is built, and the first test finds both rows shown.
    void SetUp() override
    {
        UserDefaults::resetStandardForTesting();
        ASSERT_TRUE(dir.isValid());
        QVariantList records;
        for (const QString &name : {"Journal", "Work"}) {
            QDir().mkpath(dir.filePath(name));
            records.append(QVariantMap{
                {"DiaryName", name},
                {"DiaryDocumentPath", dir.filePath(name)},
                {"DiarySecURL", SandboxAccess::bookmarkDataForPath(dir.filePath(name))}});
        }
        QDir().mkpath(dir.filePath("Documents"));
        QDir().mkpath(dir.filePath("Ideas"));
        UserDefaults::standard().setObject(records, "DiarySaveDestinations");
        const NotebookListChanges &changes = NotebookListChanges::shared();
        QObject::connect(&changes, &NotebookListChanges::updated, &observer, [this](QObject *by) {
            posted.append({"updated", by});
        });
        QObject::connect(&changes, &NotebookListChanges::orderUpdated, &observer,
                         [this](QObject *by) {
                             posted.append({"orderUpdated", by});
                         });
        QObject::connect(&HelpRequest::shared(), &HelpRequest::pageAsked, &observer,
                         [this](const QString &page) {
                             posted.append({"pageAsked", nullptr, page});
                         });
        pane = std::make_unique<NotebooksPane>();
        // The lambda ignores its three arguments and counts each call; an empty `folderAnswer`
        // acts as a cancelled chooser.
        pane->setFolderChooser([this](QWidget *, const QString &, const QString &) {
            ++folderAsked;
            return folderAnswer;
        });
        pane->setImageChooserForTesting(
            [this](QWidget *, const QString &, const QString &) { return imageAnswer; });
        pane->preferenceView()->resize(640, 380);
        pane->preferenceView()->show();
    }
    void TearDown() override
    {
        pane.reset();
        UserDefaults::resetStandardForTesting();
    }

    QTableWidget *table() const { return pane->notebookTable(); }
    // Titles come from column 0 of the table, what the user sees, as opposed to `stored`.
    QStringList shownNames() const
    {
        QStringList names;
        for (int row = 0; row < table()->rowCount(); ++row)
            names.append(table()->item(row, 0)->text());
        return names;
    }
    // value(row) gives an empty QVariant past the end, so asking for a removed row returns an
    // empty map instead of failing.
    QVariantMap stored(int row) const
    {
        return UserDefaults::standard().arrayForKey("DiarySaveDestinations").value(row).toMap();
    }
    // Found by object name; null when the view has no button with that name.
    QPushButton *button(const char *name) const
    {
        return pane->preferenceView()->findChild<QPushButton *>(name);
    }

    QTemporaryDir dir;
    QObject observer;
    QList<PaneAnnouncement> posted;
    ScriptedAlertPresenter alerts;
    std::unique_ptr<NotebooksPane> pane;
    QString folderAnswer;
    QString imageAnswer;
    int folderAsked = 0;
};

} // namespace

TEST_F(FoldersPreferencesTest, ShowsTheNotebooksWithTheFirstSelected)
{
    EXPECT_EQ(shownNames(), (QStringList{"Journal", "Work"}));
    // Column 1 shows the folder path, and the header items carry "title" and "path" under
    // Qt::UserRole.
    EXPECT_EQ(table()->item(1, 1)->text(), dir.filePath("Work"));
    EXPECT_EQ(pane->selectedRow(), 0);
    EXPECT_EQ(table()->horizontalHeaderItem(0)->data(Qt::UserRole).toString(), "title");
    EXPECT_EQ(table()->horizontalHeaderItem(1)->data(Qt::UserRole).toString(), "path");
}

TEST_F(FoldersPreferencesTest, ANewNotebookIsNamedThenGivenItsFolder)
{
    // The new notebook goes to the end and is selected; with no folder yet, nothing is announced.
    QTest::mouseClick(button("addButton"), Qt::LeftButton);
    EXPECT_EQ(shownNames(), (QStringList{"Journal", "Work", "New Notebook (0)"}));
    EXPECT_EQ(pane->selectedRow(), 2);
    EXPECT_TRUE(posted.isEmpty());

    // Typing the name: stored, and the folder chooser follows at once.
    folderAnswer = dir.filePath("Ideas");
    // Setting the cell's text is enough to rename; processEvents lets queued work run, after which
    // the chooser has been asked once and name, path and bookmark are all stored.
    table()->item(2, 0)->setText("Ideas");
    QCoreApplication::processEvents();
    EXPECT_EQ(folderAsked, 1);
    EXPECT_EQ(stored(2).value("DiaryName").toString(), "Ideas");
    EXPECT_EQ(stored(2).value("DiaryDocumentPath").toString(), dir.filePath("Ideas"));
    EXPECT_FALSE(stored(2).value("DiarySecURL").toByteArray().isEmpty());
    EXPECT_EQ(table()->item(2, 1)->text(), dir.filePath("Ideas"));
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.at(0).name, "updated");
    // Only one announcement, once the folder is set, and it names this pane.
    EXPECT_EQ(posted.at(0).object, pane.get());
    EXPECT_TRUE(alerts.requests().isEmpty());
}

TEST_F(FoldersPreferencesTest, ATakenNameIsRefusedAndShownAsBefore)
{
    // "Journal" belongs to row 0: one warning alert, the cell goes back to "Work", the stored name
    // is unchanged and nothing is posted.
    table()->item(1, 0)->setText("Journal");
    ASSERT_EQ(alerts.requests().size(), 1);
    EXPECT_EQ(alerts.requests().at(0).style, AlertStyle::Warning);
    EXPECT_EQ(table()->item(1, 0)->text(), "Work");
    EXPECT_EQ(stored(1).value("DiaryName").toString(), "Work");
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(FoldersPreferencesTest, DeleteKeepsTheLastNotebook)
{
    // Removing row 1 leaves one notebook and moves the selection to row 0. A second click would
    // remove the last one, so it is refused with an alert and posts nothing more.
    table()->selectRow(1);
    QTest::mouseClick(button("removeButton"), Qt::LeftButton);
    EXPECT_EQ(shownNames(), QStringList{"Journal"});
    EXPECT_EQ(pane->selectedRow(), 0);
    EXPECT_EQ(posted.size(), 1);
    QTest::mouseClick(button("removeButton"), Qt::LeftButton);
    EXPECT_EQ(shownNames(), QStringList{"Journal"});
    EXPECT_EQ(alerts.requests().size(), 1);
    EXPECT_EQ(posted.size(), 1);
}

TEST_F(FoldersPreferencesTest, AnUnsuggestedFolderIsWarnedAboutAndTaken)
{
    table()->selectRow(1);
    // A folder the pane does not suggest raises one alert but is still stored and announced.
    folderAnswer = dir.filePath("Documents");
    QTest::mouseClick(button("chooseFolderButton"), Qt::LeftButton);
    ASSERT_EQ(alerts.requests().size(), 1);
    EXPECT_EQ(stored(1).value("DiaryDocumentPath").toString(), dir.filePath("Documents"));
    EXPECT_EQ(posted.size(), 1);

    // A cancelled chooser changes nothing.
    folderAnswer.clear();
    QTest::mouseClick(button("chooseFolderButton"), Qt::LeftButton);
    EXPECT_EQ(stored(1).value("DiaryDocumentPath").toString(), dir.filePath("Documents"));
    EXPECT_EQ(posted.size(), 1);
}

TEST_F(FoldersPreferencesTest, IconsAreStoredInTheSelectedNotebooksFolder)
{
    // A 512 x 300 image picked for row 1 is stored as 200 x 200 in Work's folder only.
    QImage big(512, 300, QImage::Format_ARGB32);
    big.fill(Qt::green);
    imageAnswer = dir.filePath("big.png");
    ASSERT_TRUE(big.save(imageAnswer));
    table()->selectRow(1);
    QTest::mouseClick(button("chooseIconButton"), Qt::LeftButton);
    const QString icon = dir.filePath("Work/.DiaryIcon.png");
    EXPECT_EQ(QImageReader(icon).size(), QSize(200, 200));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Journal/.DiaryIcon.png")));
    ASSERT_EQ(posted.size(), 1);
    // The announcement after an icon is chosen carries a null object, while the one after a reset
    // names the pane.
    EXPECT_EQ(posted.at(0).object, nullptr);

    // Showing the other notebook and back shows each one's icon.
    table()->selectRow(0);
    EXPECT_TRUE(pane->notebookIconWell()->image().isNull());
    table()->selectRow(1);
    EXPECT_EQ(pane->notebookIconWell()->image().size(), QSize(200, 200));

    // Reset deletes the file and clears the well.
    QTest::mouseClick(button("resetIconButton"), Qt::LeftButton);
    EXPECT_FALSE(QFileInfo::exists(icon));
    EXPECT_TRUE(pane->notebookIconWell()->image().isNull());
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(posted.at(1).object, pane.get());

    // A drop on the well is saved the same way.
    QMimeData text;
    text.setText("W");
    EXPECT_TRUE(pane->notebookIconWell()->performDrop(text));
    EXPECT_EQ(QImageReader(icon).size(), QSize(200, 200)) << "250 x 250, stored at 200";
    EXPECT_EQ(posted.size(), 3);
}

// Dropping row 0 on drop row 2, past the last row, moves Journal to the end in the table and in
// storage and posts one orderUpdated. The selection stays on row 0, which now holds Work.
TEST_F(FoldersPreferencesTest, DroppingARowReordersAndAnnounces)
{
    pane->dropRow(0, 2);
    EXPECT_EQ(shownNames(), (QStringList{"Work", "Journal"}));
    EXPECT_EQ(stored(0).value("DiaryName").toString(), "Work");
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.at(0).name, "orderUpdated");
    EXPECT_EQ(pane->selectedRow(), 0);
}

TEST_F(FoldersPreferencesTest, HelpButtonsAskForTheirPages)
{
    // Found as plain QWidget by name; each click posts one pageAsked with its page and no object.
    QTest::mouseClick(pane->preferenceView()->findChild<QWidget *>("bookHelpButton"),
                      Qt::LeftButton);
    QTest::mouseClick(pane->preferenceView()->findChild<QWidget *>("iconHelpButton"),
                      Qt::LeftButton);
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(posted.at(0).page, "BooksOrganize");
    EXPECT_EQ(posted.at(1).page, "BooksIcons");
    EXPECT_EQ(posted.at(0).object, nullptr);
}

TEST_F(FoldersPreferencesTest, TheMainWindowOpensThePaneAndFollowsItsChanges)
{
    // The fixture's pane is destroyed first so that only the window's pane is tested.
    pane.reset();
    MainWindow window;
    window.setApplicationFoldersForTesting({});
    window.setUp();
    window.show();
    ASSERT_EQ(window.notebookPreferences(), nullptr);
    // No pane exists before this button is clicked; afterwards it is a visible top-level window.
    QTest::mouseClick(window.findChild<QToolButton *>("addNoteBookButton"), Qt::LeftButton);
    NotebooksPane *prefs = window.notebookPreferences();
    ASSERT_NE(prefs, nullptr);
    EXPECT_TRUE(prefs->preferenceView()->isVisible());
    EXPECT_TRUE(prefs->preferenceView()->isWindow());

    // Renaming row 1 there must reach the window's popup and its navigation button tooltip.
    prefs->notebookTable()->item(1, 0)->setText("Projects");
    // The window rebuilds its notebooks a second after the announcement.
    QTest::qWaitFor([&] { return window.notebookPopup()->itemText(1) == "Projects"; },
                    TestSupport::patienceMs);
    EXPECT_EQ(window.navigationView()->toolTipForButtonAtRow(1), "Projects");
    EXPECT_EQ(window.notebookPopup()->itemText(1), "Projects");
}

TEST_F(FoldersPreferencesTest, ADropIsStoredByItsOwnPaneOnly)
{
    // A second pane has row 1 (Work) selected and a different image in its well. A drop on the
    // fixture's pane, where row 0 is selected, must write Journal's icon only.
    NotebooksPane other;
    other.notebookTable()->selectRow(1);
    QImage shown(16, 16, QImage::Format_ARGB32);
    shown.fill(Qt::blue);
    other.notebookIconWell()->setImage(shown);
    QMimeData text;
    text.setText("J");
    ASSERT_TRUE(pane->notebookIconWell()->performDrop(text));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("Journal/.DiaryIcon.png")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Work/.DiaryIcon.png")));
}

TEST_F(FoldersPreferencesTest, BrowserPicksCountOnceTheBrowserWasActive)
{
    QListWidget *grid = pane->iconBrowserGrid();
    // The grid's icons come from the pane's filePath, printed if the grid is empty; nothing starts
    // selected.
    ASSERT_GE(grid->count(), 1) << pane->filePath().toStdString();
    EXPECT_TRUE(grid->selectedItems().isEmpty());
    table()->selectRow(1);
    const QString icon = dir.filePath("Work/.DiaryIcon.png");

    // Picking while the browser has never become the main window writes no file and posts nothing.
    grid->setCurrentRow(0);
    EXPECT_FALSE(QFileInfo::exists(icon)) << "the browser was never the active window";
    EXPECT_TRUE(posted.isEmpty());

    // Showing the browser and telling the pane it became main sets loaded(); only then does a pick
    // save an icon no wider than 200, fill the well and post one "updated".
    pane->showIconBrowser();
    pane->windowDidBecomeMain();
    EXPECT_TRUE(pane->loaded());
    grid->setCurrentRow(grid->count() - 1);
    EXPECT_TRUE(QFileInfo::exists(icon));
    EXPECT_LE(QImageReader(icon).size().width(), 200);
    EXPECT_FALSE(pane->notebookIconWell()->image().isNull());
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.at(0).name, "updated");
}

TEST_F(FoldersPreferencesTest, SortingAutomaticallyHasItsBox)
{
    QCheckBox *box = pane->sortAutomaticallyBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisibleTo(pane->preferenceView()));
    // Defaults are fresh, so the box starts unchecked; each click flips the stored
    // "Sort_Books_Automatically" value.
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_TRUE(UserDefaults::standard().boolForKey("Sort_Books_Automatically"));
    box->click();
    EXPECT_FALSE(UserDefaults::standard().boolForKey("Sort_Books_Automatically"));
}

// The "+" window and the preferences each have a pane: what one changes, the other
// shows at once, keeping its selection, and a rename being typed there is finished
// first.
TEST_F(FoldersPreferencesTest, TwoPanesFollowEachOthersChanges)
{
    // A second pane, shown, with Work selected, stands for the other window.
    NotebooksPane other;
    other.preferenceView()->show();
    QTableWidget *otherTable = other.notebookTable();
    otherTable->selectRow(1); // Work
    ASSERT_EQ(other.selectedRow(), 1);

    // A new notebook is announced once it has its folder.
    folderAnswer = dir.filePath("Ideas");
    // Create, select the new row 2, then choose its folder; the other pane then shows three rows
    // with the new path and keeps Work selected.
    pane->notebookCreateNew();
    table()->selectRow(2);
    pane->notebookChangeLocation();
    ASSERT_EQ(otherTable->rowCount(), 3);
    EXPECT_EQ(otherTable->item(2, 1)->text(), dir.filePath("Ideas"));
    EXPECT_EQ(other.selectedRow(), 1);

    // A rename is being typed in the other pane when this one deletes a notebook.
    QTableWidgetItem *title = otherTable->item(1, 0);
    // A non-null index widget means the title editor is open in the other pane.
    otherTable->editItem(title);
    ASSERT_NE(otherTable->indexWidget(otherTable->currentIndex()), nullptr);
    table()->selectRow(0);
    // Journal is deleted here while that editor is open; after processEvents the other pane still
    // shows three rows.
    pane->notebookDeleteSelected();
    QCoreApplication::processEvents();
    EXPECT_EQ(otherTable->rowCount(), 3);
    auto *field = qobject_cast<QLineEdit *>(otherTable->indexWidget(otherTable->currentIndex()));
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("Office"));
    QTest::keyClick(field, Qt::Key_Return);
    // The editor commits and closes through queued calls; the list follows after.
    QTest::qWaitFor([&] { return otherTable->rowCount() == 2; }, TestSupport::patienceMs);
    // Work was row 1 before Journal was deleted, so "Office" is now stored at row 0 and shown
    // first in both panes.
    EXPECT_EQ(UserDefaults::standard().arrayForKey("DiarySaveDestinations").size(), 2);
    EXPECT_EQ(stored(0).value("DiaryName").toString(), "Office");
    ASSERT_EQ(otherTable->rowCount(), 2);
    EXPECT_EQ(otherTable->item(0, 0)->text(), "Office");
    EXPECT_EQ(shownNames().first(), "Office");
}
