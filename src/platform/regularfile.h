#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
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

// The most that a text the program takes in whole (a note, a package's text, a
// settings file) may hold; a longer one is refused, never cut short.
inline constexpr qint64 largestTextFile = qint64(64) * 1024 * 1024;

// At most `maximumBytes` bytes of the regular file at `path` (symbolic links are
// followed). `complete` tells whether the file ended there.
Contents read(const QString &path, qint64 maximumBytes);
// The same for a read in the background: `stop` is asked after each mebibyte
// whether the bytes are still wanted; when it says stop the read ends, not ok.
Contents read(const QString &path, qint64 maximumBytes, const std::function<bool()> &stop);

// All of the regular file at `path`: not ok, with an error that says so, when it holds
// more than `maximumBytes` (so `complete` is always true when ok).
Contents readWhole(const QString &path, qint64 maximumBytes = largestTextFile,
                   const std::function<bool()> &stop = {});
// The message of a file refused for holding more than `maximumBytes`.
QString tooLarge(const QString &path, qint64 maximumBytes);

// The regular file at `path` opened for reading: opened without waiting for a
// writer (a FIFO), then checked to be a regular file of at most `maximumBytes` by its
// size (any size when negative); reads on it block as usual. For a reader that needs
// a descriptor or a device (a picture decoder, a comparison in pieces) rather than
// the bytes. A descriptor to close, or -1 with `error` set; `missing` tells that
// nothing is named so.
int open(const QString &path, qint64 maximumBytes, QString *error, bool *missing = nullptr);
// Where a program that takes a file name can open the descriptor `fd` again: the
// very file that was checked, whatever is renamed over its path meanwhile.
QString pathOfOpened(int fd);

// Files of a note's notebook, reached only from inside it. `folder` is opened as it
// is named (it may itself be reached through a link); from there every step of
// `relativePath` must be a real folder and the last a regular file, none of them a
// link, none "." or "..". The whole walk happens beneath the one handle of the
// folder, so a folder swapped for a link while it runs leads nowhere outside. A
// file with more than one name (a hard link) is refused as well: from inside the
// folder nothing tells its other name, which may lie anywhere on the same file
// system.
//
// A file descriptor opened for reading (close it), or -1 with `error` set.
int openBeneath(const QString &folder, const QString &relativePath, QString *error);
// The bytes of such a file, read as read() reads them.
Contents readBeneath(const QString &folder, const QString &relativePath, qint64 maximumBytes,
                     const std::function<bool()> &stop = {});
// Copies the folder at `relativePath` beneath `folder` (reached as openBeneath reaches
// a file) to `destination`, which must not exist: the regular files of one name and
// at most `maximumBytes` each, and the real folders in it, to `maximumDepth` levels.
// Links, devices, pipes and larger files are left out and named in `skipped`
// (relative to the copied folder). False, with `error`, when the folder itself
// cannot be reached so or the copy cannot be written.
bool copyFolderBeneath(const QString &folder, const QString &relativePath,
                       const QString &destination, qint64 maximumBytes, QString *error,
                       QStringList *skipped = nullptr, int maximumDepth = 16);

// `path` (absolute or relative to the working folder) as a path relative to
// `folder` when it names something inside that folder as written (after "." and
// ".." are resolved in the text); a null string otherwise. Nothing is looked up.
QString relativeInside(const QString &folder, const QString &path);

// For tests: walks the path one step at a time even where the kernel could resolve
// it beneath the folder in one call.
void setStepwiseOpenForTesting(bool stepwise);

} // namespace RegularFile
