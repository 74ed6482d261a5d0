/*
 * Probes whether a folder's file system keeps user attributes by writing one to a scratch file and
 * reading it back.
 */
#include "platform/fileattributes.h"
#include "support/testsupport.h"

#include <QTemporaryFile>

namespace TestSupport {
bool keepsUserAttributes(const QString &folder)
{
    // QTemporaryFile fills in the XXXXXX and removes the file afterwards.
    QTemporaryFile scratch(folder + QStringLiteral("/attribute-probe-XXXXXX"));
    if (!scratch.open())
        return false;
    const QString path = scratch.fileName();
    return FileAttributes::write(path, QStringLiteral("probe"), "1") ==
               FileAttributes::Status::Ok &&
           FileAttributes::read(path, QStringLiteral("probe")).value_or(QByteArray()) == "1";
}
} // namespace TestSupport
