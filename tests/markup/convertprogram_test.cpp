// The command-line converter as the conversion scripts start it: the note on a pipe
// or in a file, the fragment on standard output.

#include "largenotes.h"
#include "markup/conversiondriver.h"
#include "platform/userdefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A short note and a long one (the program starts itself again for a long note and
// hands a piped one on to the new start); each begins with a run of characters
// outside the Basic Multilingual Plane, at an odd and at an even place, longer than
// a piece of the fragment written at a time.
TEST(ConvertProgramStreams, NoteOnAPipeOrInAFileGivesTheFragment)
{
    UserDefaults::resetStandardForTesting();
    const QString program = QCoreApplication::applicationDirPath() + u"/lorewick-convert"_qs;
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << qPrintable(program);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(u"note.txt"_qs);
    const std::pair<qsizetype, QString> notes[] = {
        {4 * 1024, QString()}, {4 * 1024, u"x"_qs}, {1024 * 1024, QString()}};
    for (const auto &[size, before] : notes) {
        SCOPED_TRACE(size);
        const QString note = before + QString(u"\U0001F600"_qs).repeated(40000) + u"\n\n"_qs +
                             LargeNotes::note(u"wikitext"_qs, size);
        const QByteArray expected =
            ConversionDriver::builtinConversion(note, u"wikitext"_qs).toUtf8();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(note.toUtf8()), note.toUtf8().size());
        file.close();
        for (const bool fromFile : {false, true}) {
            SCOPED_TRACE(fromFile ? "from a file" : "from a pipe");
            QProcess convert;
            if (fromFile)
                convert.setStandardInputFile(path);
            convert.start(program, {u"wikitext"_qs});
            ASSERT_TRUE(convert.waitForStarted());
            if (!fromFile) {
                convert.write(note.toUtf8());
                convert.closeWriteChannel();
            }
            ASSERT_TRUE(convert.waitForFinished(120000));
            EXPECT_EQ(convert.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().constData();
            const QByteArray fragment = convert.readAllStandardOutput();
            EXPECT_EQ(fragment.size(), expected.size());
            EXPECT_TRUE(fragment == expected);
        }
    }
}

} // namespace
