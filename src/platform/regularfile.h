#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

// Reading a file that came from outside. A note, a settings file or a list of quick
// notes is only ever read from a regular file: a FIFO named like one would block the
// reader in open() for good, and a device such as /dev/zero reports size 0 while it
// never ends. So the file is opened without waiting, checked to be regular, and read
// up to a limit that does not trust the size the file reports.
namespace RegularFile {

struct Contents
{
    bool ok = false;       // a regular file, and its bytes could be read
    bool complete = false; // every byte is in `bytes`; false: the file is longer
    QByteArray bytes;      // at most the limit
    QString error;         // why not, when !ok
    bool stopped = false;  // not ok because the read was told to stop
};

// At most `maximumBytes` bytes of the regular file at `path` (symbolic links are
// followed). `complete` tells whether the file ended there.
Contents read(const QString &path, qint64 maximumBytes);
// The same for a read in the background: `stop` is asked after each mebibyte
// whether the bytes are still wanted; when it says stop the read ends, not ok.
Contents read(const QString &path, qint64 maximumBytes, const std::function<bool()> &stop);

} // namespace RegularFile
