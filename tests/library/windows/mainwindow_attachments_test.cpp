/*
 * Drives a real main window over a notebook named Journal in the fixture's temporary folder, and
 * checks the attachment pane against the files on disk. SetUp writes two notes, a folder named
 * after one of them that holds its attachment, and a file outside the notebook to add later. Each
 * test opens the window, picks notes through the fixture and reads back the pane's model, its
 * widgets and the note list's titles. Tests that reopen the window destroy it first, so each later
 * open must find what the earlier window left.
 */
#include "editor/editordefaults.h"
#include "library/attachments/attachmentcontroller.h"
#include "library/attachments/attachmentfoldermodel.h"
#include "library/attachments/attachmentpane.h"
#include "library/notelist/notelistmodel.h"
#include "library/notes/notelistcontroller.h"
#include "library/windows/mainwindow.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"
#include "support/library/mainwindowfixture.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QListView>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

using TestSupport::writeFile;

// The attachment pane in the main window: it follows the selected note, and the
// note list's paperclip follows what is added and removed.
class MainWindowAttachmentsTest : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowFixture::SetUp());
        useNotebooks({"Journal"});
        writeFile(journal("Idea.txt"), "an idea");
        writeFile(journal("Trip.txt"), "a trip");
        // Trip's attachment sits in a folder named after the note, so Trip starts with one
        // attachment and Idea with none.
        writeFile(journal("Trip/map.png"), "png");
        // Outside the notebook: the first test copies it in as an attachment, and the second
        // checks that the dotted titles leave it in place.
        writeFile(dir.filePath("outside.png"), "png");
    }

    bool hasPaperclip(const QString &fileName) const
    {
        const NoteListModel &list = window->noteList().model();
        // Looks for the paperclip mark in the display title of the note's row, as the list shows
        // it.
        const int row = list.rowOf(fileName);
        return list.data(list.index(row), NoteListModel::DisplayTitleRole)
            .toString()
            .contains(NoteRowBuilder::paperclipMark());
    }
};

} // namespace

TEST_F(MainWindowAttachmentsTest, ThePaneFollowsTheSelectedNoteAndThePaperclipFollowsThePane)
{
    MainWindow &w = open();
    AttachmentController &attachments = w.attachments();
    AttachmentFolderModel &model = attachments.model();
    // The pane starts closed on a fresh window; the toggle is looked up by its object name, so
    // renaming the button breaks this test.
    EXPECT_FALSE(attachments.paneIsOpen());
    QToolButton *toggle = w.findChild<QToolButton *>("toggleAttachmentButton");
    ASSERT_NE(toggle, nullptr);
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(attachments.paneIsOpen());

    selectNote("Trip.txt");
    EXPECT_EQ(model.attachments(), QStringList{"map.png"});
    EXPECT_TRUE(hasPaperclip("Trip.txt"));

    selectNote("Idea.txt");
    EXPECT_TRUE(model.attachments().isEmpty());
    EXPECT_TRUE(model.hasFolder());
    EXPECT_FALSE(hasPaperclip("Idea.txt"));
    // The copy finishes later: the wait polls pendingCopies for up to 30 seconds, and
    // processEvents lets the note list redraw the paperclip before it is read.
    ASSERT_TRUE(model.addFiles({dir.filePath("outside.png")}, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.pendingCopies() == 0; }, 30000));
    QCoreApplication::processEvents();
    EXPECT_EQ(model.attachments(), QStringList{"outside.png"});
    EXPECT_TRUE(hasPaperclip("Idea.txt"));

    ASSERT_TRUE(model.removeAttachment(0));
    QCoreApplication::processEvents();
    // Removing the only attachment also removes the note's folder, Journal/Idea.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Journal/Idea")));
    EXPECT_FALSE(hasPaperclip("Idea.txt"));
}

TEST_F(MainWindowAttachmentsTest, ATypedTitleThatLeavesTheNotebookEmptiesAndDisablesThePane)
{
    MainWindow &w = open();
    selectNote("Trip.txt");
    AttachmentFolderModel &model = w.attachments().model();
    ASSERT_EQ(model.attachments(), QStringList{"map.png"});

    // What the name field announces when typing pauses.
    for (const char *typed : {"..", "."}) {
        // The signal is raised directly. ".." and "." would resolve to the notebook's parent or to
        // the notebook itself, so the pane must hold no folder, list nothing, stay disabled and
        // refuse any removal.
        Q_EMIT w.currentNoteTitleChanged(QString::fromLatin1(typed));
        EXPECT_FALSE(model.hasFolder()) << typed;
        EXPECT_TRUE(model.attachments().isEmpty()) << typed;
        EXPECT_FALSE(w.attachments().pane()->listView()->isEnabled()) << typed;
        EXPECT_FALSE(model.removeAttachment(0)) << typed;
    }
    // No file that the dotted titles could reach was deleted.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("outside.png")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("Journal/Trip.txt")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("Journal/Idea.txt")));
}

// The count of attachments beside the toolbar button takes its place whether or not
// the note has attachments: nothing after it in the toolbar moves.
TEST_F(MainWindowAttachmentsTest, TheToolbarStaysPutWhetherTheNoteHasAttachmentsOrNot)
{
    MainWindow &w = open();
    auto *edit = w.findChild<QToolButton *>("editSegment");
    ASSERT_NE(edit, nullptr);
    selectNote("Idea.txt");
    QCoreApplication::processEvents();
    // The edit button's x in window coordinates for a note without attachments is the reference;
    // showing the counter for Trip must not move it.
    const int without = edit->mapTo(&w, QPoint()).x();
    selectNote("Trip.txt");
    QCoreApplication::processEvents();
    auto *counter = w.findChild<QToolButton *>("attachmentCounter");
    ASSERT_NE(counter, nullptr);
    EXPECT_TRUE(counter->isVisible());
    EXPECT_EQ(edit->mapTo(&w, QPoint()).x(), without);
    selectNote("Idea.txt");
    QCoreApplication::processEvents();
    EXPECT_FALSE(counter->isVisible());
    EXPECT_EQ(edit->mapTo(&w, QPoint()).x(), without);
}

// The pane opens after a restart as it was left, and takes the room of its width
// beside the editor: no empty strip after it.
TEST_F(MainWindowAttachmentsTest, ThePaneOpensAsItWasLeftAndFillsItsPlace)
{
    const auto paneFillsItsPlace = [](MainWindow &w) {
        auto *splitter = w.findChild<QSplitter *>("mainSplitter");
        ASSERT_NE(splitter, nullptr);
        AttachmentPane *pane = w.attachments().pane();
        ASSERT_TRUE(QTest::qWaitFor([&] { return pane->isVisible() && pane->width() > 0; },
                                    TestSupport::patienceMs));
        QCoreApplication::processEvents();
        // The pane's width, the splitter's last size and the matching right edges together show
        // that no strip is left after the pane.
        EXPECT_EQ(pane->width(), AttachmentPane::paneWidth);
        EXPECT_EQ(splitter->sizes().last(), AttachmentPane::paneWidth);
        EXPECT_EQ(pane->geometry().right(), splitter->contentsRect().right());
    };
    {
        MainWindow &w = open();
        EXPECT_FALSE(w.attachments().paneIsOpen());
        QTest::mouseClick(w.findChild<QToolButton *>("toggleAttachmentButton"), Qt::LeftButton);
        ASSERT_TRUE(w.attachments().paneIsOpen());
        paneFillsItsPlace(w);
        // The window is destroyed before reopening, so the second open must find the pane open
        // from the first round alone.
        window.reset();
    }
    {
        MainWindow &w = open();
        EXPECT_TRUE(w.attachments().paneIsOpen());
        EXPECT_TRUE(w.findChild<QToolButton *>("toggleAttachmentButton")->isChecked());
        paneFillsItsPlace(w);
        QTest::mouseClick(w.findChild<QToolButton *>("toggleAttachmentButton"), Qt::LeftButton);
        EXPECT_FALSE(w.attachments().paneIsOpen());
        window.reset();
    }
    MainWindow &w = open();
    // Closed by the click in the second round, so it stays closed on this open.
    EXPECT_FALSE(w.attachments().paneIsOpen());
    EXPECT_FALSE(w.findChild<QToolButton *>("toggleAttachmentButton")->isChecked());
}
