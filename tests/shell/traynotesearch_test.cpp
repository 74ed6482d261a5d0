/*
 * Checks the tray's note search helpers: filter narrows a list of file names by typed text,
 * listNotes lists a folder's entries that carry one given extension, displayName drops the
 * extension, and noteText reads a note as text or yields an empty string. Each test builds its
 * inputs inline or as files in a QTemporaryDir, which is removed when the test ends. The results
 * are compared with literal expectations, and the last test also guards each read against blocking
 * and against using too much memory.
 */
#include "shell/traynotesearch.h"
#include "support/nonregularfiles.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using TestSupport::writeFile;

TEST(TrayNoteSearch, FilterTable)
{
    // The names mix upper and lower case in both the stem and the extension, so the cases below
    // can show that matching ignores case and looks at the whole name, extension included.
    const QStringList names{"Alpha.txt", "beta.txt", "Gamma notes.txt", "TXT ideas.txt",
                            "delta.TXT"};
    // Each row pairs a label, shown by SCOPED_TRACE when its check fails, with the typed text and
    // the names expected to survive, in the input's order.
    const struct
    {
        const char *what;
        QString text;
        QStringList kept;
    } cases[] = {
        {"\"TXT\" keeps every name, the extension counts", "TXT", names},
        {"case is ignored", "ALPHA", {"Alpha.txt"}},
        {"a trailing space is kept as typed", "Gamma ", {"Gamma notes.txt"}},
        {"a trailing space that no name has", "beta ", {}},
        {"blank text keeps all", "   ", names},
        {"empty text keeps all", "", names},
        {"the extension's dot", "a.t", {"Alpha.txt", "beta.txt", "delta.TXT"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TrayNoteSearch::filter(names, c.text), c.kept);
    }
}

TEST(TrayNoteSearch, ListsOnlyTheNoteExtensionExactly)
{
    QTemporaryDir dir;
    // The extension match is exact and case-sensitive, unlike filter: three.TXT and four.txt.bak
    // are not txt notes, and only one.txt is listed.
    for (const char *name : {"one.txt", "two.md", "three.TXT", "_notes.stfn", "four.txt.bak"})
        writeFile(dir.filePath(name), "x");
    // A folder whose name ends in the extension is listed as a note, as the textbundle check below
    // shows.
    QDir().mkpath(dir.filePath("pack.textbundle"));
    EXPECT_EQ(TrayNoteSearch::listNotes(dir.path(), "txt"), QStringList{"one.txt"});
    EXPECT_EQ(TrayNoteSearch::listNotes(dir.path(), "md"), QStringList{"two.md"});
    EXPECT_EQ(TrayNoteSearch::listNotes(dir.path(), "textbundle"), QStringList{"pack.textbundle"});
    // A folder that doesn't exist yields an empty list rather than an error.
    EXPECT_TRUE(TrayNoteSearch::listNotes(dir.filePath("missing"), "txt").isEmpty());
    EXPECT_EQ(TrayNoteSearch::displayName("Gamma notes.txt"), "Gamma notes");
}

TEST(TrayNoteSearch, ANoteThatIsNotUtf8ShowsEmpty)
{
    QTemporaryDir dir;
    // The literal is split so that the last hex escape ends before the letter e, which would
    // otherwise be read as one more hex digit of that escape.
    writeFile(dir.filePath("good.txt"), "Gr\xc3\xbc\xc3\x9f"
                                        "e");
    writeFile(dir.filePath("latin1.txt"), "Gr\xfc\xdf"
                                          "e");
    QDir().mkpath(dir.filePath("pack.textbundle"));
    EXPECT_EQ(TrayNoteSearch::noteText(dir.filePath("good.txt")), QString::fromUtf8("Grüße"));
    // A file whose bytes aren't valid UTF-8, a folder and a missing path each yield a null
    // QString, not partial text.
    EXPECT_EQ(TrayNoteSearch::noteText(dir.filePath("latin1.txt")), QString());
    EXPECT_EQ(TrayNoteSearch::noteText(dir.filePath("pack.textbundle")), QString());
    EXPECT_EQ(TrayNoteSearch::noteText(dir.filePath("missing.txt")), QString());
}

// A note that is a FIFO, a huge sparse file or a link to a file that never ends shows
// empty: its read neither waits for a writer nor follows the file to its end.
TEST(TrayNoteSearch, ANoteThatIsAFifoHugeOrEndlessShowsEmpty)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.txt");
    ASSERT_TRUE(TestSupport::makeFifo(fifo));
    // qint64(8) << 30 is an apparent size of 8 GiB, four times the 2 GiB that fitsInMemory allows
    // below, so reading such a file whole could not pass that guard.
    ASSERT_TRUE(TestSupport::makeSparseFile(dir.filePath("huge.txt"), qint64(8) << 30));
    ASSERT_TRUE(QFile::link("/dev/zero", dir.filePath("zero.txt")));
    ASSERT_TRUE(QFile::link("/proc/self/pagemap", dir.filePath("pages.txt")));
    for (const QString name : {"pipe.txt", "huge.txt", "zero.txt", "pages.txt"}) {
        QString text = QStringLiteral("unset");
        bool blocked = true;
        // The read runs inside both guards, fitsInMemory with a 2 GiB limit and blocksOnFifo on
        // the FIFO made above, whose result lands in blocked; text starts as a sentinel, so only a
        // read that actually returns an empty string passes the last check.
        EXPECT_TRUE(TestSupport::fitsInMemory(qint64(2) << 30, [&] {
            blocked = TestSupport::blocksOnFifo(
                fifo, [&] { text = TrayNoteSearch::noteText(dir.filePath(name)); });
        })) << name.toStdString();
        EXPECT_FALSE(blocked) << name.toStdString();
        EXPECT_EQ(text, QString()) << name.toStdString();
    }
}
