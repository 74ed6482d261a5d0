/*
 * Tests ExportController against three notebook folders of two text notes each. The notebooks come
 * through a source lambda that reads the fixture's list at every call, so a test can change the
 * list and then call reloadNotebooks. The controller keeps the chosen notebook across reloads,
 * lets ePub force a joined export, asks for a style-sheet chooser only when none was picked, and
 * turns its state into a BatchExport::Request. willReadNotes is emitted before notes are read and
 * exportFinished arrives later, so the last test waits for it.
 */
#include "documents/exportcontroller.h"

#include "documents/exportnotelist.h"
#include "editor/editorsettingkeys.h"
#include "platform/userdefaults.h"
#include "shared/language.h"

#include <QTemporaryDir>
#include <QTest>

#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace {

class ExportControllerTest : public ::testing::Test
{
protected:
    QTemporaryDir root;
    QList<BatchExport::Notebook> books;

    void SetUp() override
    {
        // Cleared so the note extension falls back to its default, which RequestsForBothModes
        // expects to be txt.
        UserDefaults::standard().removeObject("defaultFileExtensionForEntries");
        for (const char *name : {"Work", "Home", "Trips"}) {
            const QString folder = root.filePath(name);
            TestSupport::writeFile(folder + "/" + name + " note 1.txt", "x");
            TestSupport::writeFile(folder + "/" + name + " note 2.txt", "x");
            books.append({name, folder, QByteArray(), QString()});
        }
    }

    ExportController::NotebookSource source()
    {
        // Captures this, so each call returns the current list, including changes made after the
        // controller was built.
        return [this] { return books; };
    }
};

} // namespace

TEST_F(ExportControllerTest, TheChosenNotebookIsKeptByIdentityWhenTheListChanges)
{
    ExportController controller(UserDefaults::standard(), source());
    // The first notebook is chosen at start.
    EXPECT_EQ(controller.selectedNotebook()->name, "Work");
    controller.selectNotebook(1);
    EXPECT_EQ(controller.noteList()->names(), (QStringList{"Home note 1.txt", "Home note 2.txt"}));
    // The user orders the list; then the notebooks are reordered elsewhere.
    controller.removeSelectedFile(0);
    // The user's change (Home note 1 removed) must survive the reload; the list becomes Work,
    // Trips, Home, then Trips, Home, so Home moves to index 1.
    books.move(1, 2);
    books.removeFirst();
    controller.reloadNotebooks();
    ASSERT_TRUE(controller.selectedNotebook());
    EXPECT_EQ(controller.selectedNotebook()->name, "Home");
    EXPECT_EQ(controller.selectedNotebookIndex(), 1);
    // Same notebook, so the trimmed list is kept rather than read again from disk.
    EXPECT_EQ(controller.noteList()->names(), QStringList{"Home note 2.txt"});
    EXPECT_EQ(controller.requestForDestination(root.path()).notebook.folder, root.filePath("Home"));

    // The chosen notebook removed: the first one is chosen and listed.
    books.removeLast();
    // Only Trips remains.
    controller.reloadNotebooks();
    EXPECT_EQ(controller.selectedNotebook()->name, "Trips");
    EXPECT_EQ(controller.noteList()->names(),
              (QStringList{"Trips note 1.txt", "Trips note 2.txt"}));
    // No notebook at all: nothing to list, nothing to export.
    books.clear();
    controller.reloadNotebooks();
    EXPECT_EQ(controller.selectedNotebook(), nullptr);
    EXPECT_TRUE(controller.noteList()->names().isEmpty());
    // With no notebook the export is refused at once.
    EXPECT_FALSE(controller.performExportWithURL(root.path()));
}

TEST_F(ExportControllerTest, FormatsDecideTheOneOrManyChoice)
{
    ExportController controller(UserDefaults::standard(), source());
    EXPECT_FALSE(controller.joined());
    controller.setFormatTag(6); // ePub
    EXPECT_TRUE(controller.joined());
    EXPECT_FALSE(controller.joinedChoiceEnabled());
    EXPECT_TRUE(controller.showsBookDetails());
    controller.setJoined(false); // greyed: no effect
    EXPECT_TRUE(controller.joined());
    controller.setFormatTag(5); // PDF: the choice is back, as it was left
    EXPECT_TRUE(controller.joinedChoiceEnabled());
    EXPECT_FALSE(controller.showsBookDetails());
    controller.setJoined(false);
    EXPECT_FALSE(controller.joined());
    EXPECT_EQ(controller.format(), "pdf");
}

TEST_F(ExportControllerTest, StyleSheetChoiceAndItsCancelledChooser)
{
    ExportController controller(UserDefaults::standard(), source());
    // On with no file: the chooser is wanted; cancelled, the box goes off again.
    EXPECT_TRUE(controller.setUseStyleSheet(true));
    controller.styleSheetChosen(QString());
    EXPECT_FALSE(controller.useStyleSheet());
    // Chosen, then on again: no chooser needed; a later cancel keeps the file.
    EXPECT_TRUE(controller.setUseStyleSheet(true));
    controller.styleSheetChosen("/sheets/a.css");
    EXPECT_TRUE(controller.useStyleSheet());
    // Returns false because a file is already chosen and no chooser is needed.
    EXPECT_FALSE(controller.setUseStyleSheet(true));
    controller.styleSheetChosen(QString());
    EXPECT_TRUE(controller.useStyleSheet());
    EXPECT_EQ(controller.requestForDestination(root.path()).styleSheetFile, "/sheets/a.css");
    controller.setUseStyleSheet(false);
    EXPECT_TRUE(controller.requestForDestination(root.path()).styleSheetFile.isEmpty());
}

TEST_F(ExportControllerTest, RequestsForBothModes)
{
    // The markup index is read from user defaults when the controller is built; removing it
    // afterwards shows the value was taken then.
    UserDefaults::standard().setInteger(
        2, QString::fromLatin1(EditorSettingKeys::TypographyUseMarkupLanguage));
    ExportController controller(UserDefaults::standard(), source());
    UserDefaults::standard().removeObject(
        QString::fromLatin1(EditorSettingKeys::TypographyUseMarkupLanguage));
    EXPECT_EQ(controller.markupIndex(), 2);
    // Index 8 is expected to map to the name markdownextra.
    controller.setMarkupIndex(8);
    controller.setHeadings(true);
    controller.setBookDetail("title", "T");

    BatchExport::Request perNote = controller.requestForDestination(root.filePath("out"));
    EXPECT_FALSE(perNote.joined);
    EXPECT_EQ(perNote.destinationFolder, root.filePath("out"));
    EXPECT_EQ(perNote.markupLanguage, "markdownextra");
    EXPECT_TRUE(perNote.headings);
    // txt because the extension default was cleared in SetUp.
    EXPECT_EQ(perNote.noteExtension, "txt");
    EXPECT_EQ(perNote.files, (QStringList{"Work note 1.txt", "Work note 2.txt"}));

    controller.setFormatTag(4);
    controller.setJoined(true);
    // With or without an extension, the chosen path splits into its folder and a base name without
    // extension.
    for (const QString &chosen : {root.filePath("out/Diary.html"), root.filePath("out/Diary")}) {
        const BatchExport::Request joined = controller.requestForDestination(chosen);
        EXPECT_TRUE(joined.joined);
        EXPECT_EQ(joined.destinationFolder, root.filePath("out"));
        EXPECT_EQ(joined.baseName, "Diary");
        EXPECT_EQ(joined.bookDetails.value("title"), "T");
    }
    // A book without a language code takes the user's language.
    Language::overridePreferredLanguagesForTesting(QStringList{"de-AT"});
    // de-AT is cut to its language part.
    EXPECT_EQ(controller.requestForDestination(root.path()).bookDetails.value("languagecode"),
              "de");
    controller.setBookDetail("languagecode", "fr");
    EXPECT_EQ(controller.requestForDestination(root.path()).bookDetails.value("languagecode"),
              "fr");
    // Reset so that other tests see the real preferred languages.
    Language::overridePreferredLanguagesForTesting(std::nullopt);
}

TEST_F(ExportControllerTest, TheNoteBeingEditedIsWrittenBeforeTheExportReadsIt)
{
    // Stands in for the main window, which writes its unsaved keystrokes when told.
    const QString note = root.filePath("Work/Work note 1.txt");
    QObject window;
    int told = 0;
    ExportController controller(UserDefaults::standard(), source());
    // The handler writes new content to the note; had the signal come after the read, the export
    // would hold the old "x".
    QObject::connect(&controller, &ExportController::willReadNotes, &window, [&] {
        ++told;
        TestSupport::writeFile(note, "the last keystrokes");
    });
    controller.setFormatTag(0); // plain text, one file per note
    QTemporaryDir out;
    bool finished = false;
    QObject::connect(&controller, &ExportController::exportFinished,
                     [&](const BatchExport::Result &) { finished = true; });
    ASSERT_TRUE(controller.performExportWithURL(out.path()));
    // Emitted once, within performExportWithURL.
    EXPECT_EQ(told, 1);
    // The export goes on after the call returns; wait up to 60 seconds for exportFinished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 60000));
    EXPECT_TRUE(
        TestSupport::readFile(out.filePath("Work note 1.txt")).startsWith("the last keystrokes"));
}
