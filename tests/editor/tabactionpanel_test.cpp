/*
 * Tests the tab-action panel as a user meets it: a list of snippet names beside a text editor, Add
 * and Remove buttons, and controls to choose or create an external list file. Typed text must
 * reach the file when the selection moves, when another window is activated, when the panel closes
 * and when it is destroyed. Renames, unreadable files and failed writes are checked through the
 * alerts they raise. Each test starts from reset settings with no list in the support folder.
 * open() builds the panel with a scripted file chooser, which records each dialog's kind and start
 * folder and answers from a queue.
 */
#include "editor/tabactionlistmodel.h"
#include "editor/tabactionpanel.h"
#include "editor/tabactions.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"
#include "shared/appsupportfilepaths.h"
#include "shared/propertylist.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {
// The panel's controls, found by their object names.
template <typename Widget> Widget *tabPanelChild(const TabActionPanel &panel, const QString &name)
{
    // A missing control fails the current test here, but the null is still returned to the caller.
    Widget *widget = panel.findChild<Widget *>(name);
    EXPECT_NE(widget, nullptr) << name.toStdString();
    return widget;
}
QListView *stylesTableOf(const TabActionPanel &panel)
{
    // The list view's object name is the model's column identifier.
    return tabPanelChild<QListView>(panel,
                                    QString::fromLatin1(TabActionListModel::columnIdentifier));
}
QPushButton *chooseFileButtonOf(const TabActionPanel &panel)
{
    return tabPanelChild<QPushButton>(panel, QStringLiteral("button_ChooseFile"));
}
QPushButton *newFileButtonOf(const TabActionPanel &panel)
{
    return tabPanelChild<QPushButton>(panel, QStringLiteral("button_NewFile"));
}
QCheckBox *useExternalFileBoxOf(const TabActionPanel &panel)
{
    return tabPanelChild<QCheckBox>(panel, QStringLiteral("checkbox_UseExternalFile"));
}
QLabel *fileLabelOf(const TabActionPanel &panel)
{
    return tabPanelChild<QLabel>(panel, QStringLiteral("label_File"));
}

// Looks the key up in the Localizable strings table, so the expected alert titles are the same
// text the panel shows.
QString localized(const char *key)
{
    return StringsTable::text(QStringLiteral("Localizable"), QString::fromLatin1(key));
}

// The panel on the support folder's file, shown and in front, with scripted alerts
// and file dialogs.
class TabActionPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::resetStandardForTesting();
        // Removes any list left by an earlier run, so a test that writes none starts from no file.
        QFile::remove(path());
    }
    void TearDown() override
    {
        // The panel goes first, so what it saves on destruction is written before the file is
        // removed.
        panel.reset();
        other.reset();
        QFile::remove(path());
        UserDefaults::resetStandardForTesting();
    }
    // The support folder's file, whichever file the settings choose now.
    static QString path()
    {
        return AppSupportFilePaths::appSupportFilePath() + QStringLiteral("/tabactions.plist");
    }
    void writeList(const QVariantMap &actions)
    {
        // The support folder may not exist yet, so it is made before the list is written into it.
        QDir().mkpath(QFileInfo(path()).path());
        ASSERT_TRUE(TabActions::writeTabActions(actions, path()));
    }
    void open()
    {
        panel = std::make_unique<TabActionPanel>(UserDefaults::standard());
        // The chooser stands in for the real dialogs. It records the kind of dialog and its start
        // folder, then returns the next queued answer, or an empty string, taken as a cancel, once
        // the queue is empty.
        panel->setFileChooser(
            [this](TabActionPanel::FileDialog kind, QWidget *, const QString &startFolder) {
                asked.append(kind);
                startFolders.append(startFolder);
                return answers.isEmpty() ? QString() : answers.takeFirst();
            });
        panel->showPanel();
        // Queued events run so the panel has been shown and has loaded its list before the test
        // looks at it.
        QApplication::processEvents();
    }
    // Another window takes the focus from the panel.
    void leavePanel()
    {
        if (!other)
            other = std::make_unique<QWidget>();
        other->show();
        other->activateWindow();
        // setActiveWindow changes the application's active window at once, so the panel sees
        // activation leave whatever the window system does with the request.
        QApplication::setActiveWindow(other.get());
        QApplication::processEvents();
    }
    static std::optional<QVariantMap> onDisk(const QString &file)
    {
        // nullopt when PropertyList cannot read the file, so no file can be told apart from an
        // empty list.
        const std::optional<QVariant> root = PropertyList::readFromFile(file);
        if (!root)
            return std::nullopt;
        return root->toMap();
    }
    void select(const QString &name)
    {
        // The row is looked up by name in the store, so it follows the sorted order; setting the
        // current index moves the selection as a click would.
        const QModelIndex index = panel->model().index(int(panel->store().rowOfName(name)), 0);
        stylesTableOf(*panel)->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect);
    }
    // The field in which a name is being edited; null when none is.
    QLineEdit *nameEditor() const
    {
        // Only a visible line edit in the viewport counts, which is the name editor while a name
        // edit is open.
        for (QLineEdit *field : stylesTableOf(*panel)->viewport()->findChildren<QLineEdit *>())
            if (field->isVisible())
                return field;
        return nullptr;
    }
    void cancelNameEdit()
    {
        if (QLineEdit *field = nameEditor())
            QTest::keyClick(field, Qt::Key_Escape);
        QApplication::processEvents();
    }
    void type(const QString &text)
    {
        // The editor's whole text is replaced by key clicks, so the panel sees typing rather than
        // text set from code.
        QPlainTextEdit *edit = panel->styleEditTextView();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    ScriptedAlertPresenter alerts;
    QList<TabActionPanel::FileDialog> asked;
    QStringList startFolders;
    QStringList answers;
    std::unique_ptr<QWidget> other;
    std::unique_ptr<TabActionPanel> panel;
};
} // namespace

TEST_F(TabActionPanelTest, TypedTextReachesTheFileWhenTheSelectionMovesAndWhenThePanelIsLeft)
{
    writeList({{"alpha", "one"}, {"beta", "two"}});
    open();
    EXPECT_EQ(panel->selectedName(), "alpha");
    EXPECT_EQ(panel->styleEditTextView()->toPlainText(), "one");
    // The text follows the palette, whatever colours the desktop uses.
    EXPECT_EQ(panel->styleEditTextView()->palette().color(QPalette::Text),
              QApplication::palette().color(QPalette::Text));

    type("changed");
    // Typing alone saves nothing; moving the selection to beta saves alpha's text and shows
    // beta's.
    EXPECT_EQ(onDisk(path())->value("alpha"), "one");
    select("beta");
    EXPECT_EQ(onDisk(path())->value("alpha"), "changed");
    EXPECT_EQ(panel->styleEditTextView()->toPlainText(), "two");

    type("also changed");
    leavePanel();
    // The panel losing activation saves too.
    EXPECT_EQ(onDisk(path())->value("beta"), "also changed");

    panel->activateWindow();
    QApplication::setActiveWindow(panel.get());
    type("at the last moment");
    // Closing saves the last typing, which neither a selection change nor a focus change has yet
    // saved.
    panel->close();
    EXPECT_EQ(onDisk(path())->value("beta"), "at the last moment");
    EXPECT_TRUE(alerts.requests().isEmpty());
}

TEST_F(TabActionPanelTest, WhatWasTypedLastGoesWithThePanelWhenTheProgramEnds)
{
    writeList({{"alpha", "one"}});
    open();
    type("typed just before quitting");
    // Destroying the panel without closing it, as happens when the program ends, still saves the
    // typed text.
    panel.reset();
    EXPECT_EQ(onDisk(path()), (QVariantMap{{"alpha", "typed just before quitting"}}));
}

TEST_F(TabActionPanelTest, AddTwiceGivesTwoEntriesAndStartsEditingTheNewName)
{
    open();
    EXPECT_TRUE(panel->store().names().isEmpty());
    // With no list the editor is disabled until a snippet exists.
    EXPECT_FALSE(panel->styleEditTextView()->isEnabled());
    panel->addButton()->click();
    // A new snippet is named NewTabAction, is selected, and its name opens for editing at once.
    EXPECT_EQ(panel->selectedName(), "NewTabAction");
    ASSERT_NE(nameEditor(), nullptr);
    EXPECT_EQ(nameEditor()->text(), "NewTabAction");
    // The user leaves the name for now and writes the text.
    cancelNameEdit();
    type("my signature");
    panel->addButton()->click();
    // A second one gets the suffix 2 and the text "Empty", and the first keeps what was typed into
    // it.
    EXPECT_EQ(panel->selectedName(), "NewTabAction2");
    EXPECT_EQ(panel->styleEditTextView()->toPlainText(), "Empty");
    panel->close();
    EXPECT_EQ(onDisk(path()),
              (QVariantMap{{"NewTabAction", "my signature"}, {"NewTabAction2", "Empty"}}));
}

TEST_F(TabActionPanelTest, RenamingKeepsTheTypedTextAndRefusalsWarnAndEditAgain)
{
    writeList({{"alpha", "one"}, {"beta", "two"}});
    open();
    type("typed, then renamed");
    TabActionListModel &model = panel->model();
    // Renaming alpha to zeta moves it below beta, to row 1. The text typed but not yet saved is
    // written under the new name.
    ASSERT_TRUE(model.setData(model.index(0, 0), "zeta"));
    EXPECT_EQ(panel->selectedName(), "zeta");
    EXPECT_EQ(stylesTableOf(*panel)->currentIndex().row(), 1);
    EXPECT_EQ(onDisk(path()), (QVariantMap{{"zeta", "typed, then renamed"}, {"beta", "two"}}));

    // Confirming the same name again is no duplicate: no warning.
    EXPECT_FALSE(model.setData(model.index(1, 0), "zeta"));
    QApplication::processEvents();
    EXPECT_TRUE(alerts.requests().isEmpty());

    const struct
    {
        const char *name;
        const char *title;
    } refused[] = {{"with space", "TAB_ACTION_WHITHE_TITLE"},
                   {"beta", "TAB_ACTION_DUPLICATE_TITLE"}};
    // Each refused name must raise one alert with that reason's title, then reopen the name editor
    // on zeta.
    for (const auto &c : refused) {
        const qsizetype before = alerts.requests().size();
        EXPECT_FALSE(model.setData(model.index(1, 0), c.name));
        QApplication::processEvents();
        ASSERT_EQ(alerts.requests().size(), before + 1) << c.name;
        EXPECT_EQ(alerts.requests().last().messageText, localized(c.title));
        // The name is being edited again, on the same snippet.
        ASSERT_NE(nameEditor(), nullptr);
        EXPECT_EQ(nameEditor()->text(), "zeta");
        EXPECT_EQ(panel->selectedName(), "zeta");
        cancelNameEdit();
    }
    // Neither refusal changed the file.
    EXPECT_EQ(onDisk(path()), (QVariantMap{{"zeta", "typed, then renamed"}, {"beta", "two"}}));
}

TEST_F(TabActionPanelTest, DraggingOneRowGivesItsTextTwoRowsOnlyThePrivateType)
{
    writeList({{"alpha", "one {*}"}, {"beta", "two"}});
    open();
    QListView *list = stylesTableOf(*panel);
    select("alpha");
    std::unique_ptr<QMimeData> one(
        list->model()->mimeData(list->selectionModel()->selectedIndexes()));
    ASSERT_NE(one, nullptr);
    EXPECT_TRUE(one->hasFormat("text/plain"));
    EXPECT_EQ(one->text(), "one {*}");

    list->selectAll();
    std::unique_ptr<QMimeData> two(
        list->model()->mimeData(list->selectionModel()->selectedIndexes()));
    EXPECT_FALSE(two->hasFormat("text/plain"));
    EXPECT_TRUE(two->hasFormat("MyPrivateTableViewDataType"));
    // The view lets rows be dragged out only.
    EXPECT_EQ(list->dragDropMode(), QAbstractItemView::DragOnly);
}

TEST_F(TabActionPanelTest, AFileThatIsNoTabActionListIsReportedAndNeverWritten)
{
    QDir().mkpath(QFileInfo(path()).path());
    // A property list whose only entry is an integer, not text, so it is no tab-action list.
    TestSupport::writeFile(path(), "<plist><dict><key>n</key><integer>1</integer></dict></plist>");
    open();
    ASSERT_EQ(alerts.requests().size(), 1);
    EXPECT_EQ(alerts.requests().first().messageText, localized("TAB_ACTION_FILE_REFUSED_TITLE"));
    // After the alert, adding and editing are disabled.
    EXPECT_FALSE(panel->addButton()->isEnabled());
    EXPECT_FALSE(panel->styleEditTextView()->isEnabled());
    // Even addNewStyle called directly, a loss of activation and a close must leave the file byte
    // for byte as it was.
    panel->addNewStyle();
    leavePanel();
    panel->close();
    EXPECT_EQ(TestSupport::readFile(path()),
              "<plist><dict><key>n</key><integer>1</integer></dict></plist>");
}

TEST_F(TabActionPanelTest, AFailedWriteIsShownAndTheDeletedEntryDoesNotComeBack)
{
    QTemporaryDir own;
    const QString folder = own.filePath("folder");
    QDir().mkpath(folder);
    const QString file = folder + "/list.tabActions";
    // A list of the test's own, outside the support folder, chosen through the scripted dialog
    // below.
    ASSERT_TRUE(TabActions::writeTabActions({{"keep", "1"}, {"drop", "2"}}, file));
    open();
    answers << file;
    chooseFileButtonOf(*panel)->click();
    ASSERT_EQ(panel->store().names(), (QStringList{"drop", "keep"}));
    // The folder is replaced by a plain file of the same name, so every write of the list fails.
    QDir(folder).removeRecursively();
    TestSupport::writeFile(folder, "in the way");

    select("drop");
    // Removing drop cannot be saved: one alert is raised, yet the entry stays gone and the
    // selection moves to keep.
    panel->removeButton()->click();
    ASSERT_EQ(alerts.requests().size(), 1);
    EXPECT_EQ(alerts.requests().first().messageText, localized("TAB_ACTION_WRITE_FAILED_TITLE"));
    EXPECT_EQ(panel->store().names(), QStringList{"keep"});
    EXPECT_EQ(panel->selectedName(), "keep");

    // Leaving the panel tries again; the same failure is not told twice in a row.
    type("more");
    // Two losses of activation after the failure try to save again, but the same failure raises no
    // second alert.
    leavePanel();
    panel->activateWindow();
    QApplication::setActiveWindow(panel.get());
    leavePanel();
    EXPECT_EQ(alerts.requests().size(), 1);

    // With the folder back, closing writes what the panel holds: keep with the typed text and no
    // drop.
    QFile::remove(folder);
    QDir().mkpath(folder);
    panel->close();
    EXPECT_EQ(onDisk(file), (QVariantMap{{"keep", "more"}}));
}

TEST_F(TabActionPanelTest, TickingTheBoxWithoutAFileOfOnesOwnAsksForOne)
{
    writeList({{"internal", "x"}});
    open();
    QCheckBox *box = useExternalFileBoxOf(*panel);
    EXPECT_FALSE(box->isChecked());
    // Cancelled: everything stays with the support folder's list.
    box->click();
    // Ticking with no file of one's own opens the ExistingFile dialog; the empty answer cancels,
    // so the box and the setting stay off.
    ASSERT_EQ(asked, QList<TabActionPanel::FileDialog>{TabActionPanel::FileDialog::ExistingFile});
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(UserDefaults::standard().boolForKey(TabActions::useExternalFileKey));
    EXPECT_EQ(panel->store().names(), QStringList{"internal"});

    // A new file: made empty, in use, shown.
    QTemporaryDir own;
    // The answer "fresh" gets ".tabActions" added. The file is made empty, is used and is shown in
    // the label, and the box becomes ticked.
    answers << own.filePath("fresh");
    newFileButtonOf(*panel)->click();
    const QString made = own.filePath("fresh.tabActions");
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(panel->store().filePath(), made);
    EXPECT_EQ(onDisk(made), QVariantMap());
    EXPECT_TRUE(fileLabelOf(*panel)->text().contains(made));
    EXPECT_TRUE(panel->store().names().isEmpty());

    // Unticked: the support folder's list again.
    box->click();
    // Unticking goes back to the support folder's list without asking for anything or raising an
    // alert.
    EXPECT_EQ(panel->store().names(), QStringList{"internal"});
    EXPECT_TRUE(alerts.requests().isEmpty());
}

// Escape closes the panel as it closes any panel of the desktop, and what was typed
// goes to the file; while a name is being edited, Escape ends only that edit.
TEST_F(TabActionPanelTest, EscapeClosesThePanelUnlessItCancelsANameEdit)
{
    writeList({{"alpha", "one"}});
    open();
    panel->activateWindow();
    QApplication::setActiveWindow(panel.get());
    // Opens the name editor on the current row; Escape there must end only that edit and leave the
    // panel visible.
    stylesTableOf(*panel)->edit(stylesTableOf(*panel)->currentIndex());
    ASSERT_NE(nameEditor(), nullptr);
    QTest::keyClick(nameEditor(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(nameEditor(), nullptr);
    EXPECT_TRUE(panel->isVisible());

    type("typed before Escape");
    // Escape in the text editor closes the panel, and the typed text is saved.
    QTest::keyClick(panel->styleEditTextView(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(onDisk(path()), (QVariantMap{{"alpha", "typed before Escape"}}));

    // Ctrl+W closes it too.
    open();
    QApplication::setActiveWindow(panel.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    stylesTableOf(*panel)->setFocus();
    // Ctrl+W from the list closes the panel too.
    QTest::keyClick(stylesTableOf(*panel), Qt::Key_W, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(alerts.requests().isEmpty());
}

// The dialogs never start in whatever folder the program was started from: in the
// folder of the tab-action file last chosen or made, else in the home folder.
TEST_F(TabActionPanelTest, FileDialogsStartInTheLastFileFolderElseAtHome)
{
    open();
    // No file has been chosen yet, so both dialogs start at home; their empty answers change
    // nothing.
    chooseFileButtonOf(*panel)->click();
    newFileButtonOf(*panel)->click();
    EXPECT_EQ(startFolders, (QStringList{QDir::homePath(), QDir::homePath()}));

    auto own = std::make_unique<QTemporaryDir>();
    QDir(own->path()).mkpath("sub");
    // Compared as a canonical path, so the expected folder matches the chosen file's folder even
    // where the temporary path runs through links.
    const QString folder = QFileInfo(own->filePath("sub")).canonicalFilePath();
    answers << folder + "/mine";
    newFileButtonOf(*panel)->click();
    ASSERT_EQ(panel->store().filePath(), folder + "/mine.tabActions");
    startFolders.clear();
    chooseFileButtonOf(*panel)->click();
    newFileButtonOf(*panel)->click();
    // After a new file is made in sub, both dialogs start there.
    EXPECT_EQ(startFolders, (QStringList{folder, folder}));

    // The folder went away: home again.
    own.reset();
    // Deleting the temporary folder removes sub, so the dialog falls back to the home folder.
    startFolders.clear();
    chooseFileButtonOf(*panel)->click();
    EXPECT_EQ(startFolders, QStringList{QDir::homePath()});
}
