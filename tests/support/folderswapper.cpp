/*
 * A background thread exchanges the two names atomically with renameat2 until the destructor sets
 * stop_ and joins it.
 */
#include "support/folderswapper.h"

#include <QFile>

#include <cstdio>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace TestSupport {

FolderSwapper::FolderSwapper(const QString &folder, const QString &link)
{
    thread_ = std::thread([this, a = QFile::encodeName(folder), b = QFile::encodeName(link)] {
        // Ends with the names as they were.
        while (!stop_.load() || swaps_.load() % 2 != 0) {
            // An odd swap count means the names are exchanged; a failed exchange is not counted
            // and is simply retried.
            if (::syscall(SYS_renameat2, AT_FDCWD, a.constData(), AT_FDCWD, b.constData(),
                          RENAME_EXCHANGE) == 0)
                swaps_.fetch_add(1);
        }
    });
}

FolderSwapper::~FolderSwapper()
{
    stop_.store(true);
    thread_.join();
}

} // namespace TestSupport
