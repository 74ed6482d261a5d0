#include "platform/log.h"
#include "platform/window/recordingworkspace.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// How many processes named `command` this one has started that are not reaped yet
// (zombies count).
int childProcesses(const QByteArray &command)
{
    int count = 0;
    const QString parent = QString::number(::getpid());
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (command) state ppid ...: the command may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        const qsizetype open = line.indexOf('(');
        if (fields.size() > 1 && fields.at(1) == parent.toLatin1() &&
            line.mid(open + 1, line.lastIndexOf(')') - open - 1) == command)
            ++count;
    }
    return count;
}

} // namespace

TEST(Workspace, RecordingStandInTakesEveryRequestWhileItLives)
{
    Workspace &desktop = Workspace::shared();
    {
        RecordingWorkspace recorder;
        EXPECT_EQ(&Workspace::shared(), &recorder);
        EXPECT_TRUE(Workspace::shared().openUrl(QUrl(QStringLiteral("https://example.org/a b"))));
        EXPECT_TRUE(
            Workspace::shared().openFile(QStringLiteral("/tmp/x.md"), QStringLiteral("gedit")));
        recorder.result = false;
        EXPECT_FALSE(Workspace::shared().revealFile(QStringLiteral("/tmp/x.md")));
        using A = RecordingWorkspace::Action;
        EXPECT_EQ(recorder.requests,
                  (QList<RecordingWorkspace::Request>{
                      {A::OpenUrl, QStringLiteral("https://example.org/a b"), QString()},
                      {A::OpenFile, QStringLiteral("/tmp/x.md"), QStringLiteral("gedit")},
                      {A::RevealFile, QStringLiteral("/tmp/x.md"), QString()}}));
    }
    EXPECT_EQ(&Workspace::shared(), &desktop);
}

TEST(Workspace, DesktopWorkspaceRefusesWhatCannotBeOpenedWithoutLaunchingAnything)
{
    // Only requests that fail before anything would start: a test must never open
    // a browser or file manager on a developer's desktop.
    LogCapture log;
    Workspace &desktop = Workspace::shared();
    const QString missing = TestSupport::scratchPath() + QStringLiteral("/no such file.md");
    EXPECT_FALSE(desktop.openFile(missing));
    EXPECT_FALSE(desktop.openFile(missing, QStringLiteral("sh")));
    EXPECT_FALSE(desktop.revealFile(missing));
    EXPECT_FALSE(desktop.revealFile(QString()));
    EXPECT_FALSE(desktop.openUrl(QUrl()));
    EXPECT_EQ(log.messages().size(), 5);
    EXPECT_TRUE(log.contains(missing));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("note.md"));
    QFile(file).open(QIODevice::WriteOnly);
    log.clear();
    EXPECT_FALSE(desktop.openFile(file, QStringLiteral("no-such-program-lorewick")));
    EXPECT_TRUE(log.contains(QStringLiteral("no-such-program-lorewick")));
}

TEST(Workspace, NamedApplicationGetsTheAbsolutePathAsItsOnlyArgument)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("-rf; echo $(x).md"));
    QFile(file).open(QIODevice::WriteOnly);

    const std::optional<Workspace::Command> byName =
        Workspace::commandForOpening(file, QStringLiteral("sh"));
    ASSERT_TRUE(byName.has_value());
    EXPECT_TRUE(QFileInfo(byName->program).isAbsolute());
    EXPECT_EQ(byName->arguments, QStringList{file});

    // A relative file path is made absolute, so it cannot pass for an option.
    const QString relative = QDir::current().relativeFilePath(file);
    EXPECT_EQ(Workspace::commandForOpening(relative, QStringLiteral("/bin/sh"))->arguments,
              QStringList{QFileInfo(relative).absoluteFilePath()});

    EXPECT_FALSE(Workspace::commandForOpening(file, QStringLiteral("no-such-program-lorewick")));
    EXPECT_FALSE(Workspace::commandForOpening(file, QStringLiteral("bin/sh")));
    EXPECT_FALSE(Workspace::commandForOpening(file, file)); // not executable
}

// The desktop's opener answers only when it is done: a failure status means that no
// program took the address, and that is reported then.
TEST(Workspace, AnAddressNoProgramTakesIsReportedWhenTheOpenerGivesUp)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString opener = bin.filePath("xdg-open");
    // Writes the address it got, then ends with the status written beside it.
    TestSupport::writeFile(opener, "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/got\"\n"
                                   "exit \"$(cat \"$(dirname \"$0\")/status\")\"\n");
    ASSERT_TRUE(
        QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);

    const struct
    {
        const char *status;
        bool reported;
    } cases[] = {{"3", true}, {"4", true}, {"0", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        TestSupport::writeFile(bin.filePath("status"), c.status);
        QFile::remove(bin.filePath("got"));
        bool reported = false;
        EXPECT_TRUE(Workspace::shared().openAddress(QUrl(QStringLiteral("mailto:?subject=a%20b")),
                                                    [&] { reported = true; }));
        if (c.reported) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return reported; }, 10000));
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(bin.filePath("got")); }, 10000));
            // Until the opener has ended and is gone; its end is handled by then or in
            // the event loop's next turns.
            EXPECT_TRUE(QTest::qWaitFor([] { return childProcesses("xdg-open") == 0; }, 10000));
            QTest::qWait(50); // fixed: nothing may be reported after the opener ended well
            EXPECT_FALSE(reported);
        }
        EXPECT_EQ(TestSupport::readFile(bin.filePath("got")), "mailto:?subject=a%20b");
    }
    qputenv("PATH", path);
}
