#include "support/testsupport.h"

#include <QLockFile>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {
QByteArray lockOfAnEndedProcess()
{
    // A lock as this process writes it (number, program name, host), then the
    // number swapped for one that has ended.
    QByteArray bytes;
    {
        QTemporaryDir dir;
        QLockFile lock(dir.filePath("probe.lock"));
        if (!dir.isValid() || !lock.tryLock(0))
            return {};
        bytes = readFile(dir.filePath("probe.lock"));
    }
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    if (child < 0 || ::waitpid(child, nullptr, 0) != child)
        return {};
    const qsizetype lineEnd = bytes.indexOf('\n');
    if (lineEnd < 0)
        return {};
    return QByteArray::number(qint64(child)) + bytes.mid(lineEnd);
}
} // namespace TestSupport
