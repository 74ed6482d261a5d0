#include "library/notefile/attachmentfolder.h"
#include "library/preview/previewschemehandler.h"
#include "platform/window/urlschemes.h"
#include "support/folderswapper.h"
#include "support/testsupport.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

QByteArray servedBytes(const QString &notebook, const QString &note)
{
    const int fd = PreviewSchemeHandler::openFileForUrl(
        QUrl(QStringLiteral("lorewick-preview://note/pic.png")),
        QLatin1String(UrlSchemes::previewScheme), QLatin1String(UrlSchemes::previewHost), note,
        note, notebook);
    if (fd < 0)
        return QByteArray();
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QByteArray();
    }
    return file.readAll();
}

} // namespace

// The attachment folder is swapped for a link out of the notebook and back while the
// page asks for its picture again and again: what is served is the note's picture or
// nothing, never the outside file.
TEST(PreviewSchemeHandlerSwapTest, AFolderSwappedDuringARequestServesNothingOutside)
{
    QTemporaryDir notebook;
    QTemporaryDir outside;
    ASSERT_TRUE(notebook.isValid() && outside.isValid());
    const QString note = notebook.filePath(QStringLiteral("Note"));
    TestSupport::writeFile(note + QStringLiteral("/pic.png"), "inside");
    TestSupport::writeFile(notebook.filePath(QStringLiteral("Note.txt")), "text");
    TestSupport::writeFile(outside.filePath(QStringLiteral("pic.png")), "outside");
    ASSERT_TRUE(QFile::link(outside.path(), notebook.filePath(QStringLiteral("Swap"))));
    EXPECT_EQ(servedBytes(notebook.path(), note), QByteArray("inside"));

    int inside = 0;
    int leaked = 0;
    {
        TestSupport::FolderSwapper swapper(note, notebook.filePath(QStringLiteral("Swap")));
        for (int i = 0; i < 3000 || swapper.swaps() < 100; ++i) {
            const QByteArray bytes = servedBytes(notebook.path(), note);
            inside += bytes == "inside";
            leaked += bytes == "outside";
            ASSERT_LT(i, 1000000) << "the folder was never swapped";
        }
    }
    EXPECT_EQ(leaked, 0);
    EXPECT_GT(inside, 0);
}

// The pictures a page embeds come from the note's own folder only: none from a
// folder that is a link out of the notebook, none through a link inside it.
TEST(PreviewSchemeHandlerSwapTest, EmbeddedPicturesComeFromTheNotesOwnFolderOnly)
{
    QTemporaryDir notebook;
    QTemporaryDir outside;
    ASSERT_TRUE(notebook.isValid() && outside.isValid());
    TestSupport::writeFile(outside.filePath(QStringLiteral("secret.png")), "outside");
    const QString note = notebook.filePath(QStringLiteral("Note"));
    TestSupport::writeFile(note + QStringLiteral("/pic.png"), "inside");
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("secret.png")),
                            note + QStringLiteral("/link.png")));
    ASSERT_TRUE(QFile::link(outside.path(), notebook.filePath(QStringLiteral("Linked"))));

    const QMap<QString, QString> own =
        AttachmentFolder::base64ImagesDictionary(note + QStringLiteral("/"), notebook.path());
    EXPECT_EQ(own.keys(), QStringList{QStringLiteral("pic.png")});
    EXPECT_EQ(own.value(QStringLiteral("pic.png")),
              QStringLiteral("data:image/png;base64, ") + QString::fromLatin1(QByteArray("inside").toBase64()));
    EXPECT_TRUE(AttachmentFolder::base64ImagesDictionary(notebook.filePath(QStringLiteral("Linked")),
                                                         notebook.path())
                    .isEmpty());
}
