/*
 * Drives the export window from end to end against a notebook of twelve notes in a temporary
 * folder, with the file dialogs replaced by closures that record what they were asked and answer
 * with fixed paths. The fixture builds the window from the standard defaults and a one-notebook
 * list, so each test starts from the same twelve rows. Tests change the format through
 * chooseFormat, click the outlets, and wait on the controller's exportFinished signal, since the
 * export itself runs off the GUI thread.
 */
#include "documents/exportwindow.h"

#include "documents/batchexportrunner.h"
#include "documents/exportnotelist.h"
#include "markup/conversiondriver.h"
#include "platform/filemanager.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"
#include "support/slowconverter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace {

class ExportWindowTest : public ::testing::Test
{
protected:
    QTemporaryDir notebook;
    QTemporaryDir destination;
    // Made in SetUp after the notes exist, so its note list already holds all twelve.
    std::unique_ptr<ExportWindow> window;
    QStringList asked; // what the file dialogs were asked

    void SetUp() override
    {
        UserDefaults::standard().setBool(true, QLatin1String(ConversionDriver::useBuiltinKey));
        // Note 1 to Note 12; the list sorts numbers by value, so row 1 is "Note 2.txt" rather than
        // "Note 10.txt".
        for (int i = 1; i <= 12; ++i)
            TestSupport::writeFile(notebook.filePath(QStringLiteral("Note %1.txt").arg(i)),
                                   QStringLiteral("Note **%1**").arg(i).toUtf8());
        const QList<BatchExport::Notebook> books = {{"Diary", notebook.path(), {}, {}}};
        window =
            std::make_unique<ExportWindow>(UserDefaults::standard(), [books] { return books; });
        ExportWindow::Choosers choosers;
        // Asked for one-document exports: it records the suggested file name and always answers
        // "Book" in the destination, which is why the cancel test looks for Book.pdf.
        choosers.saveFile = [this](const QString &, const QString &suggested, const QString &) {
            asked.append("save " + QFileInfo(suggested).fileName());
            return destination.filePath("Book");
        };
        // Asked for document-per-note exports; it answers with the destination folder itself.
        choosers.folder = [this](const QString &) {
            asked.append("folder");
            return destination.path();
        };
        // An empty answer acts as a cancelled dialog, which the style sheet check relies on.
        choosers.openFile = [this](const QString &, const QString &) {
            asked.append("open");
            return QString();
        };
        window->setChoosersForTesting(choosers);
        window->show();
    }

    const ExportWindow::Outlets &outlets() const { return window->outletsForTesting(); }

    void chooseFormat(int tag)
    {
        QComboBox *box = outlets().exportFormatSelection;
        // setCurrentIndex raises no activated signal, which is what a user's pick raises, so the
        // signal is sent by hand after selecting the tag's item.
        box->setCurrentIndex(box->findData(tag));
        Q_EMIT box->activated(box->currentIndex());
    }

    bool waitForFinish(QSignalSpy &finished)
    {
        // A signal already recorded before waiting began would be missed by wait, so a recorded
        // emission counts first; otherwise it waits up to two minutes.
        return !finished.isEmpty() || finished.wait(120000);
    }
};

} // namespace

TEST_F(ExportWindowTest, ShowsTheNotebookItsNotesAndTheBookDetailsForAnEpubOnly)
{
    EXPECT_EQ(outlets().notebookChoice->currentText(), "Diary");
    EXPECT_EQ(outlets().tableWithFilesToExport->model()->rowCount(), 12);
    EXPECT_EQ(outlets().tableWithFilesToExport->model()->index(1, 0).data().toString(),
              "Note 2.txt");
    EXPECT_FALSE(outlets().ebookDetailsView->isVisible());
    // The width before the book details show, compared after they open and after they close.
    const int narrow = window->width();

    // Delete takes the selected note off the list (not off the disk).
    QListView *list = outlets().tableWithFilesToExport;
    list->setCurrentIndex(list->model()->index(0, 0));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(list->model()->rowCount(), 11);
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), "Note 2.txt");
    EXPECT_TRUE(QFileInfo::exists(notebook.filePath("Note 1.txt")));

    // Tag 6 is epub: it shows the book details, disables the per-note choice, switches to one
    // document and widens the window.
    chooseFormat(6);
    EXPECT_TRUE(outlets().ebookDetailsView->isVisible());
    EXPECT_FALSE(outlets().documentPerNote->isEnabled());
    EXPECT_TRUE(outlets().oneDocument->isChecked());
    EXPECT_GT(window->width(), narrow);
    // Choosing the book again keeps its details in view.
    chooseFormat(6);
    EXPECT_TRUE(outlets().ebookDetailsView->isVisible());

    // Tag 5 (pdf) hides the details again and the window returns to exactly its earlier width.
    chooseFormat(5);
    EXPECT_FALSE(outlets().ebookDetailsView->isVisible());
    EXPECT_TRUE(outlets().documentPerNote->isEnabled());
    EXPECT_EQ(window->width(), narrow);

    // The style sheet box asks for a file; cancelled, it goes off again.
    outlets().useCSSFile->click();
    EXPECT_EQ(asked, QStringList{"open"});
    EXPECT_FALSE(outlets().useCSSFile->isChecked());
}

TEST_F(ExportWindowTest, ExportShowsProgressAndTheSummary)
{
    QSignalSpy finished(window->controller(), &ExportController::exportFinished);
    // Tag 4 is html, exported one document per note, so the folder chooser is asked and twelve
    // files land in the destination.
    chooseFormat(4);
    outlets().performExport->click();
    EXPECT_EQ(asked, QStringList{"folder"});
    ASSERT_TRUE(waitForFinish(finished));
    // The progress sheet stays up after the run, with a full bar and an Ok button, until Ok is
    // clicked; it goes away only once pending events are processed.
    ASSERT_TRUE(outlets().performExportSheet);
    EXPECT_TRUE(outlets().performExportMessage->text().contains("12 of 12"))
        << outlets().performExportMessage->text().toStdString();
    EXPECT_EQ(outlets().performExportProgress->value(), outlets().performExportProgress->maximum());
    EXPECT_TRUE(outlets().performExportButtons->button(QDialogButtonBox::Ok));
    EXPECT_EQ(FileManager::contentsOfDirectory(destination.path()).size(), 12);
    outlets().performExportButtons->button(QDialogButtonBox::Ok)->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(outlets().performExportSheet);

    // Existing documents are replaced only when the user agrees.
    ScriptedAlertPresenter alerts;
    // The second button declines; the alert counts the twelve existing documents, and declining
    // leaves no export running and no sheet.
    alerts.queueResponse(AlertSecondButtonReturn);
    outlets().performExport->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(alerts.requests().size(), 1);
    EXPECT_TRUE(alerts.requests().first().informativeText.contains("12"));
    EXPECT_FALSE(window->controller()->isExporting());
    EXPECT_FALSE(outlets().performExportSheet);
}

TEST_F(ExportWindowTest, CancelMidWayLeavesNoDestinationFile)
{
    // The document is made on a worker: an engine that waits until it is cancelled
    // keeps the run going until the Cancel click has been taken.
    SlowConverter engine;
    QSignalSpy finished(window->controller(), &ExportController::exportFinished);
    bool cancelled = false;
    // Cancel is clicked from the first progress report of the converting stage, while the slow
    // engine holds the run; the flag keeps later reports from clicking again.
    QObject::connect(window->controller(), &ExportController::exportProgressed,
                     [&](const BatchExport::Progress &progress) {
                         if (cancelled || progress.stage != BatchExport::Stage::Converting)
                             return;
                         cancelled = true;
                         outlets().performExportButtons->button(QDialogButtonBox::Cancel)->click();
                     });
    chooseFormat(5); // PDF: one document for all notes
    // One document is chosen explicitly so the save chooser is asked, with the notebook's name as
    // the suggested file.
    outlets().oneDocument->click();
    outlets().performExport->click();
    EXPECT_EQ(asked, QStringList{"save Diary.pdf"});
    ASSERT_TRUE(waitForFinish(finished));
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(finished.first().first().value<BatchExport::Result>().cancelled);
    // A cancelled run leaves the destination empty: neither a partial Book.pdf nor any work file.
    EXPECT_TRUE(FileManager::contentsOfDirectory(destination.path()).isEmpty());
    EXPECT_FALSE(FileManager::fileExists(destination.filePath("Book.pdf")));
}

TEST_F(ExportWindowTest, ARefusedDestinationIsExplainedAndNothingRuns)
{
    ScriptedAlertPresenter alerts;
    // The choosers in order are save file, folder and open file; only the folder one answers, with
    // the notebook's own folder.
    window->setChoosersForTesting(
        {[&](const QString &, const QString &, const QString &) { return QString(); },
         [&](const QString &) { return notebook.path(); },
         [&](const QString &, const QString &) { return QString(); }});
    chooseFormat(0); // plain text into the notebook itself: over the notes
    outlets().performExport->click();
    QCoreApplication::processEvents();
    // One alert explains the refusal, no export starts and the note keeps its text.
    ASSERT_EQ(alerts.requests().size(), 1);
    EXPECT_FALSE(window->controller()->isExporting());
    EXPECT_EQ(TestSupport::readFile(notebook.filePath("Note 1.txt")), "Note **1**");
}

// Ctrl+W closes the window as it closes any window of the desktop.
TEST_F(ExportWindowTest, CtrlWClosesTheWindow)
{
    // Key presses go to the active window, so the test waits until the window is active.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Focus sits on a control, so the shortcut must work even while a child widget has the
    // keyboard.
    outlets().exportFormatSelection->setFocus();
    QTest::keyClick(outlets().exportFormatSelection, Qt::Key_W, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
}

// Escape closes it too, unless a control took the key for itself.
TEST_F(ExportWindowTest, EscapeClosesTheWindow)
{
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    outlets().exportFormatSelection->setFocus();
    ASSERT_TRUE(window->isVisible());
    // The combo box's list is closed, so it does not take Escape and the key reaches the window.
    QTest::keyClick(outlets().exportFormatSelection, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
}
