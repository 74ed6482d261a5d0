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
              QStringLiteral("data:image/png;base64, ") +
                  QString::fromLatin1(QByteArray("inside").toBase64()));
    EXPECT_TRUE(AttachmentFolder::base64ImagesDictionary(
                    notebook.filePath(QStringLiteral("Linked")), notebook.path())
                    .isEmpty());
}

// A page that can run no script nor show another document is served under a policy
// that lets the engine run and show none: what could run must be told apart from
// what only reads like it.
TEST(PreviewSchemeHandlerTest, TellsAPageThatMayRunScriptsFromOneThatCannot)
{
    struct Row
    {
        const char *html;
        bool mayRunScripts;
    };
    const Row rows[] = {
        {"<h1 id=\"a\">Head</h1><p>Text with <a href=\"#a\">a link</a>.</p>", false},
        // What a note writes about scripts, as text or code, is no script.
        {"<p>&lt;script&gt;alert(1)&lt;/script&gt; and onclick=\"x\" and javascript: "
         "with a one = two</p><pre><code>if (condition = done) refresh();</code></pre>",
         false},
        {"<p class=\"json\" title=\"version=2\">words</p><img src=\"pic.png\" alt=\"only\">",
         false},
        {"<script>alert(1)</script>", true},
        {"<SCRIPT src=x></SCRIPT>", true},
        {"<svg><script>1</script></svg>", true},
        {"<img src=x onerror=\"alert(1)\">", true},
        {"<img src=x ONERROR = alert(1)>", true},
        {"<img/onerror=alert(1) src=x>", true},
        {"<svg><animate onbegin='x'/></svg>", true},
        {"<body onload=\"x\">", true},
        {"<a href=\"javascript:;\" onclick=\"document.location.hash='a';\">in page</a>", true},
        {"<a href=\"JavaScript:alert(1)\">x</a>", true},
        {"<iframe src=\"page.html\"></iframe>", true},
        {"<iframe srcdoc=\"&lt;b&gt;\"></iframe>", true},
        {"<frameset><frame src=x></frameset>", true},
        {"<object data=\"x.svg\"></object>", true},
        {"<embed src=\"x.svg\">", true},
        {"<meta http-equiv=\"refresh\" content=\"0\">", true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.html);
        EXPECT_EQ(PreviewSchemeHandler::mayRunScripts(QByteArrayView(row.html)), row.mayRunScripts);
    }
    // The policy goes before the page that needs it, and only before that one.
    PreviewSchemeHandler handler;
    handler.setPage(QStringLiteral("<p>text</p>"), QString(), QString());
    EXPECT_FALSE(handler.pageMayRunScripts());
    handler.setPage(QStringLiteral("<p onclick=\"x\">text</p>"), QString(), QString());
    EXPECT_TRUE(handler.pageMayRunScripts());
}
