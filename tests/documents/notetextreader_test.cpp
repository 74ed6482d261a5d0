#include "documents/notetextreader.h"

#include <QFile>
#include <QTemporaryDir>

#include "support/testsupport.h"

#include <gtest/gtest.h>

using TestSupport::writeFile;

TEST(NoteTextReader, ReadsPlainAndPackageNotesInTheirOwnEncoding)
{
    QTemporaryDir dir;
    const QString sentence = QString::fromUtf8("Le café était très réussi, à côté des gâteaux.");
    writeFile(dir.filePath("utf8.txt"), sentence.toUtf8());
    writeFile(dir.filePath("latin1.txt"), sentence.toLatin1());
    // The package's text file is its last entry named "text.<something>"; a folder
    // of that name and other names holding "text." do not count.
    const QString package = dir.filePath("Pkg.textbundle");
    writeFile(package + "/context.md", "not the text");
    writeFile(package + "/text.md", sentence.toLatin1());
    writeFile(package + "/text.zz/inside", "a folder");
    writeFile(package + "/info.json", "{}");

    for (const QString &name : {QStringLiteral("utf8.txt"), QStringLiteral("latin1.txt"),
                                QStringLiteral("Pkg.textbundle")}) {
        const NoteTextReader::Result read = NoteTextReader::readNote(dir.filePath(name));
        EXPECT_TRUE(read.ok) << name.toStdString() << read.error.toStdString();
        EXPECT_EQ(read.text, sentence) << name.toStdString();
    }
    EXPECT_EQ(NoteTextReader::packageTextFile(package), package + "/text.md");
    EXPECT_EQ(NoteTextReader::readNote(dir.filePath("latin1.txt")).encoding,
              NoteTextReader::readNote(package).encoding);
}

TEST(NoteTextReader, MissingNotesAndPackagesWithoutTextFail)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("Empty.textbundle/info.json"), "{}");
    // A package whose text file is a link to a file outside it has no text of its own.
    writeFile(dir.filePath("secret.txt"), "another file's contents");
    writeFile(dir.filePath("Linked.textbundle/info.json"), "{}");
    ASSERT_TRUE(QFile::link(dir.filePath("secret.txt"), dir.filePath("Linked.textbundle/text.md")));
    for (const QString &name : {QStringLiteral("gone.txt"), QStringLiteral("Empty.textbundle"),
                                QStringLiteral("Linked.textbundle")}) {
        const NoteTextReader::Result read = NoteTextReader::readNote(dir.filePath(name));
        EXPECT_FALSE(read.ok) << name.toStdString();
        EXPECT_FALSE(read.error.isEmpty()) << name.toStdString();
    }
    // An empty note is a note with an empty text.
    writeFile(dir.filePath("empty.txt"), "");
    const NoteTextReader::Result empty = NoteTextReader::readNote(dir.filePath("empty.txt"));
    EXPECT_TRUE(empty.ok);
    EXPECT_TRUE(empty.text.isEmpty());
}
