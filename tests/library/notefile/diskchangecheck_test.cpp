/*
 * Tests DiskChangeCheck, which remembers a note's path with its expected content, or that no file
 * was there. It later reports whether the disk copy is unchanged, modified or deleted. Each case
 * starts from a fresh temporary file dated three days back, applies one outside action, then calls
 * check() once.
 */
#include "library/notefile/diskchangecheck.h"
#include "support/testsupport.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Change = DiskChangeCheck::Change;
using TestSupport::writeFile;

// Sets only the modification time; the file is opened read-write but nothing is written to it.
void setModified(const QString &path, const QDateTime &when)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

} // namespace

TEST(DiskChangeCheck, TellsEveryKindOfChangeFromNone)
{
    struct Case
    {
        const char *what;
        std::function<void(const QString &)> act;
        Change expected;
    };
    const QDateTime past = QDateTime::currentDateTime().addDays(-3);
    // The cases show the answer rests on content. A new date or a rewrite with the same bytes is
    // no change, while different bytes of equal size with the old date restored still count as
    // Modified.
    const Case cases[] = {
        {"untouched", [](const QString &) {}, Change::None},
        {"touched, same bytes",
         [](const QString &p) { setModified(p, QDateTime::currentDateTime().addSecs(60)); },
         Change::None},
        {"rewritten with the same bytes", [](const QString &p) { writeFile(p, "original text"); },
         Change::None},
        {"appended",
         [](const QString &p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("EXTERNAL\n");
         },
         Change::Modified},
        // Same size, and the writer put the old date back: only the bytes tell.
        {"same size, old date kept",
         [past](const QString &p) {
             writeFile(p, "ORIGINAL TEXT");
             setModified(p, past);
         },
         Change::Modified},
        {"deleted", [](const QString &p) { QFile::remove(p); }, Change::Deleted},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("Note.txt");
        writeFile(path, "original text");
        setModified(path, past);
        DiskChangeCheck check;
        check.remember(path, "original text");
        c.act(path);
        EXPECT_EQ(check.check(), c.expected);
    }
}

TEST(DiskChangeCheck, AFileWhereThereWasNoneIsAChange)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("New.txt");
    DiskChangeCheck check;
    // With nothing remembered, check() reports no change.
    EXPECT_EQ(check.check(), Change::None); // nothing known
    check.rememberAbsent(path);
    EXPECT_EQ(check.check(), Change::None);
    writeFile(path, "made by another program");
    // After rememberAbsent, a file appearing at that path is reported as Modified.
    EXPECT_EQ(check.check(), Change::Modified);
}
