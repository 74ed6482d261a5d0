/*
 * Tests the panel MainWindow::setUp shows when no notebook is stored. The fixture's wake queues a
 * zero-delay timer before calling setUp, so the timer fires inside the panel's modal loop, finds
 * the panel as the active modal widget and passes it to the test's drive callback. The folder
 * chooser and the quit handler are replaced by recorders, so a test scripts the folder answer and
 * reads the quit status instead of the program exiting. Each test starts with a temporary folder
 * holding a Journal folder with one note and an empty Documents folder.
 */
#include "editor/editordefaults.h"
#include "library/notebooks/notebookstore.h"
#include "library/notes/notelistcontroller.h"
#include "library/windows/firstrunpanel.h"
#include "library/windows/mainwindow.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Starts the main window with no notebook stored and lets `drive` act on the
// first-run panel while it runs modally.
class FirstRunPanelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Clears defaults left by an earlier test, so an empty notebook list can be registered and
        // the panel appears.
        UserDefaults::resetStandardForTesting();
        EditorDefaults::registerStandardEditorDefaults();
        // Registered, not stored: the Cancel test checks that the persistent domain still has no
        // such key.
        UserDefaults::standard().registerDefaults({{"DiarySaveDestinations", QVariantList()}});
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.filePath("Journal"));
        QDir().mkpath(dir.filePath("Documents"));
        // The single note the notebook created in the first test is expected to list.
        TestSupport::writeFile(dir.filePath("Journal/Hello.txt"), "hello");
    }
    void TearDown() override
    {
        // The window is destroyed first, then the defaults are cleared so the next test starts
        // with nothing stored.
        window.reset();
        UserDefaults::resetStandardForTesting();
    }

    void wake(std::function<void(FirstRunPanel &)> drive)
    {
        window = std::make_unique<MainWindow>();
        window->setApplicationFoldersForTesting({});
        // Records the dialog title (non-empty means the chooser was opened) and returns the
        // scripted answer; an empty answer plays a user who cancels the dialog.
        window->setFolderChooser([this](QWidget *, const QString &title, const QString &) {
            chooserTitle = title;
            return chooserAnswer;
        });
        // Records the status instead of quitting; an empty quitStatus means the panel never asked
        // to quit.
        window->setQuitHandlerForTesting([this](int status) { quitStatus = status; });
        bool driven = false;
        // Must be queued before setUp, because setUp does not return while the panel runs modally;
        // drive and driven are used by reference inside the loop that setUp runs.
        QTimer::singleShot(0, [&] {
            auto *panel = qobject_cast<FirstRunPanel *>(QApplication::activeModalWidget());
            // Null when no modal widget is up or it is some other widget; drive is then not
            // called, driven stays false and the check after setUp fails too.
            if (!panel) {
                ADD_FAILURE() << "the first-run panel is not up";
                return;
            }
            driven = true;
            drive(*panel);
            // A test that left the panel up must not hang the run.
            if (panel->isVisible())
                panel->reject();
        });
        window->setUp();
        EXPECT_TRUE(driven);
    }

    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
    QString chooserAnswer;
    QString chooserTitle;
    std::optional<int> quitStatus;
    // Its requests list is expected to stay empty when nothing went wrong.
    ScriptedAlertPresenter alerts;
};

} // namespace

TEST_F(FirstRunPanelTest, OkFollowsNameAndFolderAndMakesTheOnlyNotebook)
{
    wake([&](FirstRunPanel &panel) {
        EXPECT_EQ(panel.windowModality(), Qt::ApplicationModal);
        QPushButton *ok = panel.okButton();
        EXPECT_FALSE(ok->isEnabled());
        QTest::keyClicks(panel.nameField(), "Journal");
        EXPECT_FALSE(ok->isEnabled()) << "no folder yet";

        chooserAnswer = QString(); // the user cancels the folder dialog
        QTest::mouseClick(panel.chooseFolderButton(), Qt::LeftButton);
        EXPECT_FALSE(ok->isEnabled());
        EXPECT_FALSE(chooserTitle.isEmpty());

        chooserAnswer = dir.filePath("Documents");
        QTest::mouseClick(panel.chooseFolderButton(), Qt::LeftButton);
        EXPECT_TRUE(ok->isEnabled());
        // The Documents folder is accepted, enabling OK, but a hint appears in the help label;
        // choosing Journal afterwards clears it.
        EXPECT_FALSE(panel.helpMessageLabel()->text().isEmpty()) << "Documents: the hint";

        panel.nameField()->clear();
        EXPECT_FALSE(ok->isEnabled());
        QTest::keyClicks(panel.nameField(), "Journal");

        chooserAnswer = dir.filePath("Journal");
        QTest::mouseClick(panel.chooseFolderButton(), Qt::LeftButton);
        EXPECT_TRUE(panel.helpMessageLabel()->text().isEmpty());
        EXPECT_EQ(panel.folderField()->text(), dir.filePath("Journal"));
        ASSERT_TRUE(ok->isEnabled());
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_FALSE(quitStatus.has_value());
    EXPECT_EQ(window->navigationView()->getNumberOfRows(), 1);
    EXPECT_EQ(window->navigationView()->selectedIndex(), 0);
    EXPECT_EQ(window->notebookPopup()->count(), 1);
    EXPECT_EQ(window->notebookPopup()->currentText(), "Journal");
    // The chosen folder with "/" appended.
    EXPECT_EQ(window->notebooks().savePath(), dir.filePath("Journal") + "/");
    EXPECT_EQ(window->noteList().files(), QStringList{"Hello.txt"});
    EXPECT_TRUE(alerts.requests().isEmpty());

    // The variable holds the path the picture is saved to.
    if (qEnvironmentVariableIsSet("LOREWICK_SCREENSHOT")) {
        window->resize(1000, 640);
        window->show();
        QTest::qWait(200); // a picture on request only: nothing is checked
        window->grab().save(qEnvironmentVariable("LOREWICK_SCREENSHOT"));
    }
}

TEST_F(FirstRunPanelTest, CancelQuitsWithStatusZeroAndWritesNothing)
{
    // Set before wake so the chooser click fills in a folder before Cancel is pressed.
    chooserAnswer = dir.filePath("Journal");
    wake([&](FirstRunPanel &panel) {
        QTest::keyClicks(panel.nameField(), "Journal");
        QTest::mouseClick(panel.chooseFolderButton(), Qt::LeftButton);
        QTest::mouseClick(panel.cancelButton(), Qt::LeftButton);
    });
    ASSERT_TRUE(quitStatus.has_value());
    EXPECT_EQ(*quitStatus, 0);
    EXPECT_FALSE(UserDefaults::standard().persistentDomain().contains("DiarySaveDestinations"));
    // The window was not set up further.
    EXPECT_EQ(window->navigationView()->getNumberOfRows(), 0);
}

TEST_F(FirstRunPanelTest, AStoredNotebookSkipsThePanel)
{
    // One notebook is stored before the window is built, as a list of maps with the name and the
    // folder.
    UserDefaults::standard().setObject(
        QVariantList{
            QVariantMap{{"DiaryName", "Journal"}, {"DiaryDocumentPath", dir.filePath("Journal")}}},
        "DiarySaveDestinations");
    window = std::make_unique<MainWindow>();
    window->setApplicationFoldersForTesting({});
    window->setFolderChooser([](QWidget *, const QString &, const QString &) {
        ADD_FAILURE() << "no panel expected";
        return QString();
    });
    bool panelSeen = false;
    // Closes any modal widget it finds, so a panel that comes up anyway cannot block the run.
    QTimer::singleShot(0, [&] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            panelSeen = true;
            modal->close();
        }
    });
    window->setUp();
    // Lets the queued timer run, since setUp returned without a modal loop of its own.
    QCoreApplication::processEvents();
    EXPECT_FALSE(panelSeen);
    EXPECT_EQ(window->navigationView()->getNumberOfRows(), 1);
}

TEST_F(FirstRunPanelTest, ShowingTheWindowMeanwhileBringsThePanelForward)
{
    wake([&](FirstRunPanel &panel) {
        window->show();
        // While the panel is up, showing the main window leaves it hidden and the panel in front.
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(panel.isVisible());
        panel.cancelAndQuit();
    });
    EXPECT_EQ(quitStatus, 0);
    window->show();
    EXPECT_TRUE(window->isVisible()) << "the panel is gone: the window shows again";
}

// With the keyboard alone: the name, Tab to the folder button, Space to choose, and
// the next key creates the notebook; from the name field Tab, Tab, Space does too,
// and never reaches Quit before Create Notebook.
TEST_F(FirstRunPanelTest, TheKeysLeadToCreatingTheNotebook)
{
    // Preset so Space on the folder button fills in the folder at once.
    chooserAnswer = dir.filePath("Journal");
    wake([&](FirstRunPanel &panel) {
        // Focus and key events reach the panel only once its window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
        // Sends each key to whichever widget has focus, as a keyboard would; the ASSERT inside
        // only leaves the lambda.
        const auto press = [](Qt::Key key) {
            QWidget *focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            QTest::keyClick(focus, key);
        };
        EXPECT_EQ(QApplication::focusWidget(), panel.nameField());
        QTest::keyClicks(panel.nameField(), "Journal");
        press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), panel.chooseFolderButton());
        press(Qt::Key_Space);
        EXPECT_EQ(panel.folderField()->text(), dir.filePath("Journal"));
        // After a folder is chosen, focus moves on to OK, which is also the default button.
        EXPECT_EQ(QApplication::focusWidget(), panel.okButton());
        EXPECT_TRUE(panel.okButton()->isDefault());

        panel.nameField()->setFocus();
        press(Qt::Key_Tab);
        // Name, folder button, OK: with a folder chosen, two Tabs reach OK, and Space creates the
        // notebook and closes the panel.
        press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), panel.okButton());
        press(Qt::Key_Space);
    });
    EXPECT_FALSE(quitStatus.has_value());
    EXPECT_EQ(window->notebookPopup()->currentText(), "Journal");
}

// Before a folder is chosen Create Notebook cannot be pressed: the keys from the name
// field still never reach Quit (Tab, Tab, Space), and Return opens the folder chooser.
TEST_F(FirstRunPanelTest, BeforeAFolderTabTabSpaceFromTheNameNeverQuits)
{
    wake([&](FirstRunPanel &panel) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
        const auto press = [](Qt::Key key) {
            QWidget *focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            QTest::keyClick(focus, key);
        };
        ASSERT_EQ(QApplication::focusWidget(), panel.nameField());
        QTest::keyClicks(panel.nameField(), "Journal");
        ASSERT_FALSE(panel.okButton()->isEnabled());
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), panel.cancelButton());
        // If Space did open the chooser, the empty answer cancels it, so the panel must still be
        // up.
        chooserAnswer = QString(); // should Space open the chooser, the user cancels
        press(Qt::Key_Space);
        EXPECT_TRUE(panel.isVisible()) << "the keys quit the program";
        EXPECT_FALSE(quitStatus.has_value());
        // Nor do they type over the name.
        EXPECT_EQ(panel.nameField()->text(), "Journal");
        panel.nameField()->setFocus();
        // Backwards from the name field must not land on Quit either.
        press(Qt::Key_Backtab);
        EXPECT_NE(QApplication::focusWidget(), panel.cancelButton());
        press(Qt::Key_Space);
        EXPECT_EQ(panel.nameField()->text(), "Journal");

        // Return in the name field leads on to the folder.
        chooserTitle.clear();
        chooserAnswer = dir.filePath("Journal");
        panel.nameField()->setFocus();
        // Return in the name field opens the chooser, and the preset answer then enables OK as the
        // default button.
        press(Qt::Key_Return);
        EXPECT_FALSE(chooserTitle.isEmpty()) << "Return did not open the folder chooser";
        ASSERT_TRUE(panel.okButton()->isEnabled());
        EXPECT_TRUE(panel.okButton()->isDefault());
        // Now Quit is in reach, after Create Notebook.
        panel.nameField()->setFocus();
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), panel.okButton());
        press(Qt::Key_Tab);
        // The tab order is name, folder button, OK, then Quit.
        EXPECT_EQ(QApplication::focusWidget(), panel.cancelButton());
        panel.nameField()->setFocus();
        // With OK enabled and the default, Return from the name field creates the notebook rather
        // than quitting.
        press(Qt::Key_Return);
    });
    EXPECT_FALSE(quitStatus.has_value());
    EXPECT_EQ(window->notebookPopup()->currentText(), "Journal");
}
