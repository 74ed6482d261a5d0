/*
 * Tests AttachmentFolderModel, the list model of the files in a note's attachment folder inside a
 * temporary notebook. Setting a note title makes the model resolve and list the folder, select a
 * row and start thumbnail work. Removals, added files and images, drops and drags then act on that
 * folder, with copies done on worker threads that waitForCopies waits out. A second temporary
 * folder is the world outside the notebook: it holds the sources of added files and is the target
 * of links that would lead the model out. Several tests check what must stay untouched as much as
 * what changes.
 */
#include "library/attachments/attachmentfoldermodel.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "platform/window/alertpresenter.h"
#include "shared/window/archivedvalues.h"
#include "support/library/testnotebook.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using TestSupport::readFile;
using TestSupport::writeFile;

// Generous: the worker threads share a machine that builds at the same time.
constexpr int waitMs = 30000;

// Encodes a solid image of the given size as PNG bytes, so that thumbnails and drags work on real
// image data.
QByteArray pngBytes(const QSize &size, const QColor &color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class AttachmentFolderModelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(elsewhere.isValid());
        notebook = dir.filePath("Notebook");
        QDir().mkpath(notebook);
        shown.path = notebook + "/";
        defaults.setString("txt", "defaultFileExtensionForEntries");
        defaults.setInteger(1, "TypographyUseMarkupLanguage");
        // With txt set as the extension the model pairs the note Trip.txt with the folder Trip,
        // which the tests fill.
        writeFile(at("Trip.txt"), "Our trip");
    }

    QString at(const QString &relative) const { return notebook + "/" + relative; }

    // A fatal ASSERT inside a helper ends only the helper, so the calling test carries on after a
    // timeout, though the failure is still reported.
    void waitForCopies()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.pendingCopies() == 0; }, waitMs));
    }

    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    QString notebook;
    UserDefaults defaults{dir.filePath("defaults.json")};
    TestNotebook shown;
    // The model is built from defaults and shown, which are declared before it; alerts comes after
    // and is never handed to the model, yet refused adds are read from it.
    AttachmentFolderModel model{defaults, shown};
    ScriptedAlertPresenter alerts;
};

} // namespace

TEST_F(AttachmentFolderModelTest, FollowsTheNoteAndSelectsItsFirstAttachment)
{
    writeFile(at("Trip/b.png"), pngBytes({300, 150}, Qt::red));
    writeFile(at("Trip/A.txt"), "text");
    // The dot-file is written to show that it is left out of the listing.
    writeFile(at("Trip/.DS_Store"), "");
    QSignalSpy listed(&model, &AttachmentFolderModel::listed);

    model.setNoteTitle("Trip");
    EXPECT_EQ(model.folderPath(), at("Trip/"));
    EXPECT_EQ(model.attachments(), (QStringList{"A.txt", "b.png"}));
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.selectedRow(), 0);
    // listed fires once for the single setNoteTitle.
    EXPECT_EQ(listed.count(), 1);

    // The thumbnail comes from the worker and fits into 100 by 100.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.thumbnailsPending(); }, waitMs));
    // Fitting 300 by 150 into 100 by 100 keeps the 2:1 shape, giving 100 by 50.
    const QImage thumbnail =
        model.data(model.index(1), AttachmentFolderModel::ThumbnailRole).value<QImage>();
    EXPECT_EQ(thumbnail.size(), QSize(100, 50));
    // A text attachment has no thumbnail, so the role yields a null image.
    EXPECT_TRUE(
        model.data(model.index(0), AttachmentFolderModel::ThumbnailRole).value<QImage>().isNull());

    // The same note told again keeps the user's place.
    model.setSelectedRow(1);
    model.setNoteTitle("Trip");
    EXPECT_EQ(model.selectedRow(), 1);

    // An empty title clears the folder and leaves no row selected.
    model.setNoteTitle("");
    EXPECT_FALSE(model.hasFolder());
    EXPECT_TRUE(model.attachments().isEmpty());
    EXPECT_EQ(model.selectedRow(), -1);
}

TEST_F(AttachmentFolderModelTest, TitlesThatNameNoNoteOfTheirOwnListAndRemoveNothing)
{
    // What a typed title could reach: the notebook's parent, the notes themselves,
    // an unrelated subfolder, and a folder that is a link to elsewhere.
    writeFile(dir.filePath("precious.txt"), "outside the notebook");
    writeFile(at("Archive/kept.txt"), "not an attachment");
    writeFile(elsewhere.filePath("far.txt"), "far away");
    writeFile(at("Linked.txt"), "note");
    ASSERT_TRUE(QFile::link(elsewhere.path(), at("Linked")));

    // Each title must get no folder: it names the notebook, its parent, a folder without a note of
    // its own, or a link leading out of the notebook, and every writing call is refused for it.
    for (const char *title : {"..", ".", "Archive", "Linked", "../Notebook", "Trip/.."}) {
        model.setNoteTitle(title);
        EXPECT_FALSE(model.hasFolder()) << title;
        EXPECT_TRUE(model.attachments().isEmpty()) << title;
        EXPECT_FALSE(model.removeAttachment(0)) << title;
        // When nothing can be added, addFiles reports false and addImage returns an empty name.
        EXPECT_FALSE(model.addFiles({elsewhere.filePath("far.txt")}, true)) << title;
        EXPECT_TRUE(model.addImage(QImage(4, 4, QImage::Format_RGB32), {}).isEmpty()) << title;
    }
    // Afterwards every file a title could reach is unchanged, and Archive holds only its own file.
    EXPECT_EQ(readFile(dir.filePath("precious.txt")), "outside the notebook");
    EXPECT_EQ(readFile(at("Trip.txt")), "Our trip");
    EXPECT_EQ(readFile(at("Archive/kept.txt")), "not an attachment");
    EXPECT_EQ(QDir(at("Archive")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{"kept.txt"});
    EXPECT_EQ(readFile(elsewhere.filePath("far.txt")), "far away");
    // Every refused add told the user why.
    ASSERT_FALSE(alerts.requests().isEmpty());
    EXPECT_EQ(alerts.requests().constLast().messageText,
              StringsTable::text("Localizable", "ERROR_CANT_ADD_FILES_TO_VOID_TITLE"));
}

TEST_F(AttachmentFolderModelTest, AFolderSwappedForALinkAfterListingIsNotTouched)
{
    writeFile(at("Trip/only.txt"), "mine");
    model.setNoteTitle("Trip");
    // The listing happened while Trip was still a real folder.
    ASSERT_EQ(model.attachments(), QStringList{"only.txt"});

    // Behind the pane's back the folder becomes a link to another one holding a
    // file of the same name.
    writeFile(elsewhere.filePath("only.txt"), "someone else's");
    ASSERT_TRUE(QDir(at("Trip")).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere.path(), at("Trip")));

    // The remove fails now that the folder is a link, the same-named file outside is kept, and the
    // model drops its listing.
    EXPECT_FALSE(model.removeAttachment(0));
    EXPECT_EQ(readFile(elsewhere.filePath("only.txt")), "someone else's");
    EXPECT_FALSE(model.hasFolder());
    EXPECT_TRUE(model.attachments().isEmpty());
}

TEST_F(AttachmentFolderModelTest, RemovingTheOnlyAttachmentRemovesAPlainNotesFolder)
{
    writeFile(at("Trip/only.png"), "png");
    // An unlisted dot-file does not keep the folder alive.
    writeFile(at("Trip/.DS_Store"), "");
    model.setNoteTitle("Trip");
    QSignalSpy modified(&model, &AttachmentFolderModel::attachmentsModified);
    ASSERT_TRUE(model.removeAttachment(0));
    EXPECT_FALSE(QFileInfo::exists(at("Trip")));
    EXPECT_TRUE(QFileInfo::exists(at("Trip.txt")));
    EXPECT_TRUE(model.attachments().isEmpty());
    EXPECT_EQ(model.selectedRow(), -1);
    // One removal gives one attachmentsModified.
    EXPECT_EQ(modified.count(), 1);

    // A folder that still holds what the pane does not list stays.
    writeFile(at("Trip/only.png"), "png");
    QDir().mkpath(at("Trip/hidden folder"));
    // After the reload only.png is row 0 again.
    model.reload();
    ASSERT_TRUE(model.removeAttachment(0));
    EXPECT_TRUE(QFileInfo::exists(at("Trip/hidden folder")));
}

TEST_F(AttachmentFolderModelTest, RemovingTheOnlyAttachmentKeepsAPackagesAssets)
{
    // With textbundle as the extension a note is a package folder, and its attachments live in its
    // assets subfolder.
    defaults.setString("textbundle", "defaultFileExtensionForEntries");
    writeFile(at("Book.textbundle/text.md"), "# Book");
    writeFile(at("Book.textbundle/assets/only.png"), "png");
    model.setNoteTitle("Book");
    ASSERT_EQ(model.folderPath(), at("Book.textbundle/assets/"));
    ASSERT_TRUE(model.removeAttachment(0));
    // The assets folder belongs to the package and stays, empty, beside text.md.
    EXPECT_TRUE(QFileInfo(at("Book.textbundle/assets")).isDir());
    EXPECT_TRUE(QFileInfo::exists(at("Book.textbundle/text.md")));
}

TEST_F(AttachmentFolderModelTest, RemovingKeepsASelectionOnTheList)
{
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        writeFile(at("Trip/") + name, name);
    model.setNoteTitle("Trip");

    // The last of three: the new last row.
    model.setSelectedRow(2);
    ASSERT_TRUE(model.removeAttachment(2));
    EXPECT_EQ(model.attachments(), (QStringList{"a.txt", "b.txt"}));
    EXPECT_EQ(model.selectedRow(), 1);

    // The first: the next one moves up into its row.
    writeFile(at("Trip/c.txt"), "c");
    model.reload();
    model.setSelectedRow(0);
    // With a, b and c listed again, removing the selected row 0 leaves b.txt on row 0, still
    // selected.
    ASSERT_TRUE(model.removeAttachment(0));
    EXPECT_EQ(model.selectedRow(), 0);
    EXPECT_EQ(model.attachments().value(model.selectedRow()), "b.txt");

    // Another row than the selected one: the selection stays with its entry.
    model.setSelectedRow(1);
    // With b.txt and c.txt listed and row 1 selected, removing row 0 moves c.txt, and the
    // selection with it, to row 0.
    ASSERT_TRUE(model.removeAttachment(0));
    EXPECT_EQ(model.attachments(), QStringList{"c.txt"});
    EXPECT_EQ(model.selectedRow(), 0);

    // Rows outside 0 to size minus one are refused; one entry is left, so 5 is out of range.
    EXPECT_FALSE(model.removeAttachment(-1));
    EXPECT_FALSE(model.removeAttachment(5));
}

TEST_F(AttachmentFolderModelTest, AddedFilesGetFreeNamesAndDroppedSourcesMayGoToTheTrash)
{
    writeFile(at("Trip/a b.png"), "the first");
    writeFile(elsewhere.filePath("a b.png"), "the second");
    writeFile(elsewhere.filePath("plan.txt"), "plan");
    writeFile(elsewhere.filePath("Album/one.jpg"), "one");
    writeFile(elsewhere.filePath("Album/deeper/two.jpg"), "two");
    model.setNoteTitle("Trip");
    QSignalSpy modified(&model, &AttachmentFolderModel::attachmentsModified);

    // Through the open panel: copied, the sources stay, whatever the setting says.
    defaults.setBool(true, QLatin1String(DELETE_SOURCE_ATTACHMENTS));
    // missing.png does not exist; the call still succeeds and skips it.
    ASSERT_TRUE(
        model.addFiles({elsewhere.filePath("a b.png"), elsewhere.filePath("missing.png")}, false));
    waitForCopies();
    // The existing a b.png is kept, and the incoming one takes the first free name, with (2)
    // before the extension.
    EXPECT_EQ(readFile(at("Trip/a b.png")), "the first");
    EXPECT_EQ(readFile(at("Trip/a b (2).png")), "the second");
    EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath("a b.png")));
    // The whole batch gives a single attachmentsModified.
    EXPECT_EQ(model.attachments(), (QStringList{"a b (2).png", "a b.png"}));
    EXPECT_EQ(modified.count(), 1);
    EXPECT_TRUE(alerts.requests().isEmpty()); // a missing file is skipped quietly

    // A drop with the setting on: copied (folders with their contents), then the
    // sources go to the trash (the desktop's, in the data folder).
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The data folder is made first because the trash lives under it.
    QDir().mkpath(data);
    // The true second argument marks a drop, and only a drop lets the setting delete sources.
    ASSERT_TRUE(
        model.addFiles({elsewhere.filePath("plan.txt"), elsewhere.filePath("Album")}, true));
    waitForCopies();
    EXPECT_EQ(readFile(at("Trip/plan.txt")), "plan");
    // Album arrives with its nested deeper folder and its contents.
    EXPECT_EQ(readFile(at("Trip/Album/deeper/two.jpg")), "two");
    EXPECT_FALSE(QFileInfo::exists(elsewhere.filePath("plan.txt")));
    EXPECT_FALSE(QFileInfo::exists(elsewhere.filePath("Album")));
    // The deleted source is found in the trash's files folder with its content.
    EXPECT_EQ(readFile(data + "/Trash/files/plan.txt"), "plan");
}

TEST_F(AttachmentFolderModelTest, DropsThatWouldCopyTheFolderIntoItselfOrLoseTheNote)
{
    writeFile(at("Trip/a.png"), "png");
    model.setNoteTitle("Trip");
    defaults.setBool(true, QLatin1String(DELETE_SOURCE_ATTACHMENTS));

    // Its own attachment dragged back onto the pane: nothing happens.
    ASSERT_TRUE(model.addFiles({at("Trip/a.png")}, true));
    waitForCopies();
    EXPECT_EQ(model.attachments(), QStringList{"a.png"});
    EXPECT_TRUE(alerts.requests().isEmpty());

    // The notebook itself cannot go into one of its notes' folders.
    ASSERT_TRUE(model.addFiles({notebook}, true));
    waitForCopies();
    EXPECT_EQ(model.attachments(), QStringList{"a.png"});
    ASSERT_EQ(alerts.requests().size(), 1);
    EXPECT_EQ(alerts.requests().first().messageText, StringsTable::text("Localizable", "ERROR"));
    EXPECT_TRUE(QFileInfo::exists(at("Trip.txt")));

    // The note's own file is copied but never thrown away.
    ASSERT_TRUE(model.addFiles({at("Trip.txt")}, true));
    waitForCopies();
    EXPECT_EQ(readFile(at("Trip.txt")), "Our trip");
    EXPECT_EQ(readFile(at("Trip/Trip.txt")), "Our trip");
}

TEST_F(AttachmentFolderModelTest, ANewNotesFolderIsMadeWithItsFirstAttachmentAndStaysItsOwn)
{
    writeFile(elsewhere.filePath("pic.png"), "png");
    // No Not saved yet.txt exists, yet the model already names the folder the note will use.
    model.setNoteTitle("Not saved yet");
    ASSERT_EQ(model.folderPath(), at("Not saved yet/"));
    ASSERT_TRUE(model.addFiles({elsewhere.filePath("pic.png")}, false));
    waitForCopies();
    EXPECT_EQ(model.attachments(), QStringList{"pic.png"});
    // After a reload the folder, made by the model itself, still counts as the note's.
    model.reload();
    EXPECT_EQ(model.attachments(), QStringList{"pic.png"});

    // Any other folder without a note stays no note's.
    QDir().mkpath(at("Stranger"));
    // Stranger has no note file and was not made by the model, so it gets no folder.
    model.setNoteTitle("Stranger");
    EXPECT_FALSE(model.hasFolder());
}

TEST_F(AttachmentFolderModelTest, DroppedImageDataIsWrittenUnderItsNameOrNoTitle)
{
    model.setNoteTitle("Trip");
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::blue);

    auto *data = new QMimeData;
    // Image data with no name is saved as JPEG under the No Title name.
    data->setImageData(image);
    EXPECT_TRUE(model.canAcceptDrop(data));
    EXPECT_TRUE(model.acceptDrop(data));
    delete data;
    EXPECT_EQ(model.attachments(), QStringList{"No Title.jpg"});
    EXPECT_EQ(QImageReader(at("Trip/No Title.jpg")).format(), "jpeg");

    // A second one does not replace the first.
    EXPECT_EQ(model.addImage(image, {}), "No Title (2).jpg");
    // With a source URL the name comes from the URL's last path segment, and the file is saved as
    // PNG whatever that segment's extension, so anim.gif becomes anim.png.
    EXPECT_EQ(model.addImage(image, {QUrl("https://example.org/pics/anim.gif")}), "anim.png");
    EXPECT_EQ(QImageReader(at("Trip/anim.png")).format(), "png");

    // A drop of something else adds nothing and is taken all the same.
    auto *text = new QMimeData;
    text->setText("just words");
    // canAcceptDrop refuses text, but acceptDrop still returns true, and the count stays at the
    // three images.
    EXPECT_FALSE(model.canAcceptDrop(text));
    EXPECT_TRUE(model.acceptDrop(text));
    delete text;
    EXPECT_EQ(model.attachments().size(), 3);
}

TEST_F(AttachmentFolderModelTest, ADraggedAttachmentCarriesItsReferenceAndItsFile)
{
    writeFile(at("Trip/a b.png"), pngBytes({4, 4}, Qt::green));
    writeFile(at("Trip/c.txt"), "c");
    model.setNoteTitle("Trip");

    std::unique_ptr<QMimeData> one(model.mimeData({model.index(0)}));
    // A single row gives a markup image reference with the name percent-encoded in the link and
    // left plain in the title, plus the file URL, the raw PNG bytes under image/png and the row in
    // the private format.
    EXPECT_EQ(one->text(), "![altText](a%20b.png \"a b.png\")");
    EXPECT_EQ(one->urls(), QList<QUrl>{QUrl::fromLocalFile(at("Trip/a b.png"))});
    EXPECT_EQ(one->data("image/png"), readFile(at("Trip/a b.png")));
    EXPECT_EQ(ArchivedValues::unarchiveIndexSet(one->data(MyPrivateTableViewDataType)),
              QList<int>{0});

    // Several rows carry only the private list of rows, with no text and no URLs.
    std::unique_ptr<QMimeData> two(model.mimeData({model.index(0), model.index(1)}));
    EXPECT_TRUE(two->hasFormat(MyPrivateTableViewDataType));
    EXPECT_FALSE(two->hasText());
    EXPECT_FALSE(two->hasUrls());
    // Drags only ever copy.
    EXPECT_EQ(model.supportedDragActions(), Qt::CopyAction);
}

TEST_F(AttachmentFolderModelTest, AutoToggleOpensForAttachmentsAndClosesForNone)
{
    writeFile(at("Trip/a.png"), "png");
    // Empty.txt is a note without a folder, so it has no attachments.
    writeFile(at("Empty.txt"), "no attachments");
    QStringList said;
    QObject::connect(&model, &AttachmentFolderModel::autoOpenWanted, [&] { said << "open"; });
    QObject::connect(&model, &AttachmentFolderModel::autoCloseWanted, [&] { said << "close"; });

    model.setNoteTitle("Trip");
    EXPECT_TRUE(said.isEmpty()); // the setting is off
    defaults.setBool(true, QLatin1String(AutoToggleAttachmentView));
    model.setNoteTitle("Empty");
    model.setNoteTitle("Trip");
    model.setNoteTitle("");
    // With the setting on, Empty asks for a close, Trip asks for an open, and the empty title asks
    // for nothing.
    EXPECT_EQ(said, (QStringList{"close", "open"}));
}
