#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QVariantList>

// Shared by every test executable: main() starts a QApplication on the offscreen
// platform, points the settings store and the XDG folders at a scratch folder, and
// runs the tests.
namespace TestSupport {
// The scratch folder made for this test run (removed at exit).
QString scratchPath();

// Writes a file, creating its folders; a failure fails the running test.
void writeFile(const QString &path, const QByteArray &bytes);
// The bytes of a file; empty when it cannot be read.
QByteArray readFile(const QString &path);
// Makes a folder for each named notebook under `root` and answers the notebook
// records naming them, as the "DiarySaveDestinations" setting holds them.
QVariantList notebookRecords(const QString &root, const QStringList &names);
} // namespace TestSupport

namespace TestSupport {
// Whether the file system holding `folder` keeps user attributes (some temporary
// and overlay file systems keep none): a scratch file there is given one, and it
// must read back.
bool keepsUserAttributes(const QString &folder);
} // namespace TestSupport

namespace TestSupport {
// How long a test waits for an outcome that must come. Generous on purpose: CI may
// run the suite on two loaded cores, where a write's fsync, a free pool thread or a
// timer's turn can take seconds. A passing test never waits this long; only a
// failing one does.
inline constexpr int patienceMs = 30000;

// Lets every piece of work running beside the window (a save's write among them)
// finish and hands its outcome over, so that a check that something was NOT
// written cannot pass only because the write had not happened yet.
inline bool finishBackgroundWork(int timeoutMs = 30000)
{
    const bool done = QThreadPool::globalInstance()->waitForDone(timeoutMs);
    QCoreApplication::processEvents();
    return done;
}
} // namespace TestSupport

namespace TestSupport {
// What a lock file of this program holds when the process that took it has ended:
// the lock a killed write leaves. The number is that of a child that has exited and
// been reaped, so no process has it. Empty when no lock could be taken.
QByteArray lockOfAnEndedProcess();
} // namespace TestSupport
