#include "platform/processusage.h"

#include <QByteArray>
#include <QList>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A small file of /proc, whole; empty when it cannot be read.
QByteArray procFile(qint64 pid, const char *name)
{
    const QByteArray path = "/proc/" + QByteArray::number(pid) + '/' + name;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    QByteArray data(4096, Qt::Uninitialized);
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t got = ::read(fd, data.data() + done, size_t(data.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    ::close(fd);
    data.truncate(done);
    return data;
}

} // namespace

ProcessUsage ProcessUsage::of(qint64 pid)
{
    ProcessUsage usage;
    if (pid <= 0)
        return usage;
    // statm: sizes in pages, the second one resident.
    const QList<QByteArray> pages = procFile(pid, "statm").split(' ');
    bool ok = false;
    const qint64 resident = pages.size() > 1 ? pages.at(1).toLongLong(&ok) : 0;
    if (ok)
        usage.residentBytes = resident * qint64(::sysconf(_SC_PAGESIZE));
    // stat: the fields after the command's name (which may hold spaces and
    // parentheses, so counted from its closing parenthesis); utime and stime are the
    // 14th and 15th fields, in clock ticks.
    const QByteArray stat = procFile(pid, "stat");
    const qsizetype close = stat.lastIndexOf(')');
    if (close >= 0) {
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        // Field 3 (the state) is the first after the name.
        if (fields.size() > 12) {
            bool userOk = false;
            bool systemOk = false;
            const qint64 ticks =
                fields.at(11).toLongLong(&userOk) + fields.at(12).toLongLong(&systemOk);
            const long perSecond = ::sysconf(_SC_CLK_TCK);
            if (userOk && systemOk && perSecond > 0)
                usage.processorMilliseconds = ticks * 1000 / perSecond;
        }
    }
    return usage;
}
