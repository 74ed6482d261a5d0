/*
 * Runs the attachment controller inside a window laid out like the main window, with a toolbar
 * holding the toggle button and a splitter holding a text editor. A temporary notebook holds the
 * note Trip with a PNG, a two-page PDF and an RTF file, so rows 0, 1 and 2 give an image, a PDF
 * and something that cannot be previewed. The tests open and close the pane, follow note titles
 * and step through the preview panel. They read the controller's beeps, alerts and desktop
 * requests from recorders.
 */
#include "library/attachments/attachmentcontroller.h"
#include "library/attachments/attachmentfoldermodel.h"
#include "library/attachments/attachmentpane.h"
#include "library/attachments/attachmentpreviewpanel.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"
#include "platform/window/recordingworkspace.h"
#include "support/library/testnotebook.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPdfWriter>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

using TestSupport::writeFile;

// A generous limit for rendering and desktop replies that finish asynchronously; qWaitFor returns
// as soon as its condition holds.
constexpr int waitMs = 30000;

// A PDF whose first page is black and whose second page is blank.
void writePdf(const QString &path)
{
    // QPdfWriter does not create missing folders, so the note's folder is made first.
    QDir().mkpath(QFileInfo(path).path());
    QPdfWriter writer(path);
    // At 72 dots per inch one unit is one point, so the writer's width and height cover the whole
    // page when the black rectangle is filled.
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.fillRect(QRect(QPoint(0, 0), QSize(writer.width(), writer.height())), Qt::black);
    // newPage starts page two, painting goes on there, and end finishes the file.
    writer.newPage();
    painter.drawText(QPoint(40, 40), QStringLiteral("second page"));
    painter.end();
}

// Encodes a 40 by 30 solid image as PNG bytes in memory, ready for writeFile.
QByteArray png(const QColor &color)
{
    QImage image(QSize(40, 30), QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

int darkPixels(const QImage &image)
{
    int dark = 0;
    // Samples every fourth pixel in each direction and counts those with a gray level under 40; a
    // 40 by 30 image yields 10 by 8, that is 80 samples.
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            if (qGray(image.pixel(x, y)) < 40)
                ++dark;
        }
    }
    return dark;
}

// The controller in a window of its own: a toolbar with the toggle button and a
// splitter with a stand-in for the editor.
class AttachmentControllerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        notebook = dir.filePath("Notebook");
        // Sorted by name the attachments are a.png, b.pdf and c.rtf, which the tests use as rows
        // 0, 1 and 2.
        writeFile(notebook + "/Trip.txt", "note");
        writeFile(notebook + "/Trip/a.png", png(Qt::red));
        writePdf(notebook + "/Trip/b.pdf");
        writeFile(notebook + "/Trip/c.rtf", "{\\rtf1 c}");
        // With txt as the extension, Trip.txt is the note whose folder is Trip.
        defaults.setString("txt", "defaultFileExtensionForEntries");

        // The controller is given the window, the splitter and the toggle button, and it places
        // the pane in the splitter beside the editor.
        auto *layout = new QVBoxLayout(&window);
        auto *toolbar = new QWidget(&window);
        auto *bar = new QHBoxLayout(toolbar);
        toggle = new QToolButton(toolbar);
        bar->addWidget(toggle);
        bar->addStretch(1);
        layout->addWidget(toolbar);
        splitter = new QSplitter(&window);
        splitter->addWidget(new QTextEdit(splitter));
        layout->addWidget(splitter);
        // The notebook path ends in a slash because the model's folder paths are built on it, as
        // in notebook + "/Trip/c.rtf".
        shown.path = notebook + "/";
        controller = std::make_unique<AttachmentController>(
            defaults, AttachmentController::Widgets{&window, splitter, toggle}, shown);
        // Beeps are counted instead of sounded, so a test can check where a refusal happened.
        controller->setBeepForTesting([this] { ++beeps; });
        window.resize(800, 500);
        window.show();
    }

    // Destroys the controller first, while the window, splitter and defaults it was handed still
    // exist.
    void TearDown() override { controller.reset(); }

    void showNote(const QString &title) { controller->setNoteTitle(title); }

    QTemporaryDir dir;
    QString notebook;
    TestNotebook shown;
    UserDefaults defaults{dir.filePath("defaults.json")};
    // Neither recorder is passed to the controller, yet the tests read the controller's alerts and
    // desktop requests from them.
    ScriptedAlertPresenter alerts;
    RecordingWorkspace workspace;
    QWidget window;
    QToolButton *toggle = nullptr;
    QSplitter *splitter = nullptr;
    std::unique_ptr<AttachmentController> controller;
    int beeps = 0;
};

} // namespace

TEST_F(AttachmentControllerTest, TheButtonAndTheAutoNotificationsOpenAndCloseThePane)
{
    AttachmentPane *pane = controller->pane();
    EXPECT_EQ(pane->parentWidget(), splitter);
    EXPECT_FALSE(controller->paneIsOpen());

    // A click on the toggle opens the pane at its fixed width and leaves the button checked.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(controller->paneIsOpen());
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(pane->width(), AttachmentPane::paneWidth);

    // Opening an open pane does nothing; closing closes it.
    Q_EMIT controller->model().autoOpenWanted();
    EXPECT_TRUE(controller->paneIsOpen());
    Q_EMIT controller->model().autoCloseWanted();
    EXPECT_FALSE(controller->paneIsOpen());
    EXPECT_FALSE(toggle->isChecked());
    // A second close request on a closed pane leaves it closed.
    Q_EMIT controller->model().autoCloseWanted();
    EXPECT_FALSE(controller->paneIsOpen());

    // With the setting on, a note with attachments opens the pane by itself.
    defaults.setBool(true, AutoToggleAttachmentView);
    showNote("Trip");
    EXPECT_TRUE(controller->paneIsOpen());
}

TEST_F(AttachmentControllerTest, ThePaneFollowsTheNoteAndIsDisabledForAForeignTitle)
{
    QTest::mouseClick(toggle, Qt::LeftButton);
    showNote("Trip");
    AttachmentPane *pane = controller->pane();
    // The counter shows the number of listed attachments, 3, and the first row starts out
    // selected.
    EXPECT_EQ(pane->listView()->model()->rowCount(), 3);
    EXPECT_TRUE(pane->listView()->isEnabled());
    EXPECT_TRUE(pane->addButton()->isEnabled());
    ASSERT_NE(controller->counter(), nullptr);
    EXPECT_TRUE(controller->counter()->isVisible());
    EXPECT_EQ(controller->counter()->text(), "3");
    EXPECT_EQ(pane->listView()->selectionModel()->selectedIndexes().value(0).row(), 0);

    // A title that reaches the notebook's parent gives no folder: the list empties, the list and
    // the add button are disabled, and the counter hides.
    showNote("..");
    EXPECT_EQ(pane->listView()->model()->rowCount(), 0);
    EXPECT_FALSE(pane->listView()->isEnabled());
    EXPECT_FALSE(pane->addButton()->isEnabled());
    EXPECT_FALSE(controller->counter()->isVisible());

    // The remove button of an empty pane beeps; the add button's command tells why
    // it cannot add.
    controller->removeAttachmentAtIndex(controller->model().selectedRow());
    EXPECT_EQ(beeps, 1);
    controller->addNewAttachments();
    // addNewAttachments raises exactly one alert for the folderless title.
    ASSERT_EQ(alerts.requests().size(), 1);
}

TEST_F(AttachmentControllerTest, SpaceOpensAndClosesThePanelAndTheArrowsStep)
{
    QTest::mouseClick(toggle, Qt::LeftButton);
    showNote("Trip");
    QListView *list = controller->pane()->listView();
    list->setFocus();
    // The main window is made active before keys go to the list, as the panel is later before keys
    // go to it.
    QApplication::setActiveWindow(&window);

    // Space on the list previews the selected row 0, the red PNG, in a panel titled with the file
    // name.
    QTest::keyClick(list, Qt::Key_Space);
    AttachmentPreviewPanel *panel = controller->previewPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->page(), AttachmentPreviewPanel::Page::Image);
    EXPECT_EQ(panel->windowTitle(), "a.png");
    EXPECT_FALSE(panel->image().isNull());

    QApplication::setActiveWindow(panel);
    // Down moves the model's selection and the panel follows it: row 1 shows the PDF, and row 2
    // shows the RTF as not displayable.
    QTest::keyClick(panel, Qt::Key_Down);
    EXPECT_EQ(controller->model().selectedRow(), 1);
    EXPECT_EQ(panel->page(), AttachmentPreviewPanel::Page::Pdf);
    QTest::keyClick(panel, Qt::Key_Down);
    EXPECT_EQ(panel->page(), AttachmentPreviewPanel::Page::NotDisplayable);
    const auto *name = panel->findChild<QLabel *>(QStringLiteral("notDisplayableName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "c.rtf");
    EXPECT_EQ(beeps, 0);
    // Down on the last row beeps and stays.
    QTest::keyClick(panel, Qt::Key_Down);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(controller->model().selectedRow(), 2);
    // From row 2, two presses of Up reach rows 1 and 0, and the third hits the top and beeps,
    // taking the count from 1 to 2.
    QTest::keyClick(panel, Qt::Key_Up);
    QTest::keyClick(panel, Qt::Key_Up);
    QTest::keyClick(panel, Qt::Key_Up);
    EXPECT_EQ(controller->model().selectedRow(), 0);
    EXPECT_EQ(beeps, 2);

    // Space in the panel hides it again.
    QTest::keyClick(panel, Qt::Key_Space);
    EXPECT_FALSE(panel->isVisible());

    // From the list again, Space opens it and Space in the list closes it.
    QApplication::setActiveWindow(&window);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_TRUE(panel->isVisible());
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(AttachmentControllerTest, APdfAttachmentShowsItsFirstPage)
{
    QTest::mouseClick(toggle, Qt::LeftButton);
    showNote("Trip");
    // The preview is asked for row 1, the PDF, directly through the controller and not through the
    // list.
    controller->quicklookAttachmentAtIndex(1);
    AttachmentPreviewPanel *panel = controller->previewPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->page(), AttachmentPreviewPanel::Page::Pdf);
    EXPECT_EQ(panel->windowTitle(), "b.pdf");
    EXPECT_EQ(panel->pdfDocument()->status(), QPdfDocument::Status::Ready);
    EXPECT_EQ(panel->pdfDocument()->pageCount(), 2);
    // The view starts on page 0, the first page.
    EXPECT_EQ(panel->pdfView()->pageNavigator()->currentPage(), 0);
    // The black first page is what the view shows.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return darkPixels(panel->pdfView()->viewport()->grab().toImage()) > 100; }, waitMs));
}

TEST_F(AttachmentControllerTest, WhatCannotBeShownOpensInItsApplication)
{
    // The pane is never opened in this test; the preview is driven from the controller alone.
    showNote("Trip");
    controller->quicklookAttachmentAtIndex(2);
    AttachmentPreviewPanel *panel = controller->previewPanel();
    ASSERT_EQ(panel->page(), AttachmentPreviewPanel::Page::NotDisplayable);
    // The button, found by its object name, asks the workspace to open the file itself by its full
    // path.
    QTest::mouseClick(
        panel->findChild<QPushButton *>(QStringLiteral("button_OpenWithDefaultApplication")),
        Qt::LeftButton);
    ASSERT_EQ(workspace.requests.size(), 1);
    EXPECT_EQ(workspace.requests.first().action, RecordingWorkspace::Action::OpenFile);
    EXPECT_EQ(workspace.requests.first().target, notebook + "/Trip/c.rtf");

    // Reveal without a row opens the folder itself; a negative row elsewhere beeps.
    controller->showInFileManagerAttachmentWithIndex(-1);
    EXPECT_EQ(workspace.requests.last().target, notebook + "/Trip");
    controller->showInFileManagerAttachmentWithIndex(0);
    EXPECT_EQ(workspace.requests.last().action, RecordingWorkspace::Action::RevealFile);
    // Neither open nor quicklook accepts -1; each beeps once, so the total is 2.
    controller->openWithDefaultApplicationAttachmentWithIndex(-1);
    controller->quicklookAttachmentAtIndex(-1);
    EXPECT_EQ(beeps, 2);
}

// Opening an attachment no program opens (a double-click in the list, the menu, the
// preview's button) says so, whether the desktop tells at once or only later; one
// that opens says nothing.
TEST_F(AttachmentControllerTest, AnAttachmentNoProgramOpensIsToldOf)
{
    QTest::mouseClick(toggle, Qt::LeftButton);
    showNote("Trip");
    QListView *list = controller->pane()->listView();
    ASSERT_EQ(list->model()->rowCount(), 3);
    const auto openRow = [&](int row) {
        controller->openWithDefaultApplicationAttachmentWithIndex(row);
    };
    const QString title = StringsTable::text("Attachments", "ATTACHMENT_OPEN_FAILED_TITLE");

    openRow(2);
    ASSERT_EQ(workspace.requests.size(), 1);
    EXPECT_EQ(workspace.requests.last().target, notebook + "/Trip/c.rtf");
    // Lets any queued failure report arrive before checking that a successful open raised no
    // alert.
    QCoreApplication::processEvents();
    EXPECT_TRUE(alerts.requests().isEmpty());

    // The workspace now reports the failure only after the request has returned, so the alert
    // comes asynchronously and is waited for.
    workspace.nothingOpensLater = true;
    openRow(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.requests().isEmpty(); }, waitMs));
    EXPECT_EQ(alerts.requests().last().messageText, title);
    EXPECT_TRUE(alerts.requests().last().informativeText.contains("c.rtf"));

    workspace.nothingOpensLater = false;
    // An immediate false result alerts at once: the second alert is there without waiting, and it
    // names b.pdf.
    workspace.result = false;
    openRow(1);
    ASSERT_EQ(alerts.requests().size(), 2);
    EXPECT_EQ(alerts.requests().last().messageText, title);
    EXPECT_TRUE(alerts.requests().last().informativeText.contains("b.pdf"));
}
