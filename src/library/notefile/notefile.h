#pragma once

#include "documents/noteextension.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class UserDefaults;

// The file a note lives in, and reading and writing its text. A plain note is
// "<folder>/<title>.<extension>"; with the extension "textbundle" it is a package
// whose text file is its entry named "text.<something>".
//
// Encodings are ICU converter names. Nothing here ever replaces a character: a
// byte sequence the encoding does not define fails the read, and a character the
// encoding cannot hold fails the write, so a note never changes silently.
class NoteFile
{
public:
    // The stored note extension (DefaultFileExtensionForEntries); "txt" when none is
    // stored or the stored one is not a plain extension (settings files come from
    // outside).
    static QString defaultExtension(const UserDefaults &defaults);
    // A plain extension: one or more ASCII letters and digits. Anything else (empty,
    // a dot, a separator) would list attachment folders or other files as notes.
    static bool isPlainExtension(const QString &extension);
    static bool isPackageExtension(const QString &extension)
    {
        return extension == QLatin1String(TextbundleExtension);
    }

    // "<folder><title>.<extension>", with a leading "~" expanded.
    static QString pathForTitle(const QString &folderWithSlash, const QString &title,
                                const QString &extension);
    // pathForTitle() for the first of "<title>", "<title> 2", "<title> 3"... that
    // names nothing yet (a link that leads nowhere counts as something).
    static QString freePathForTitle(const QString &folderWithSlash, const QString &title,
                                    const QString &extension);
    // The package's text file: its last entry (in name order) whose name without
    // extension is "text"; a null string when it has none.
    static QString textFileInPackage(const QString &packagePath);

    struct ReadResult
    {
        bool exists = false;  // false: no such file (the text is empty)
        bool ok = false;      // the bytes could be read
        bool complete = true; // false: readBeginning() stopped before the file's end
        // The bytes are no text (see isNotText()): the text is shown, but writing it
        // back would change the file.
        bool notText = false;
        QString text;
        QByteArray encoding; // what the text was read in; "UTF-8" when nothing read it
        QByteArray bytes;    // what was read, for the disk-change check
        QDateTime modified;
        QString error;
        bool stopped = false; // readBeginning() was told to stop
    };
    // Only a regular file is read: a FIFO or a device named like a note fails the read
    // instead of blocking it or filling the memory. The same goes for a file longer
    // than this, whatever size it reports.
    static constexpr qint64 largestReadableFile = 64 * 1024 * 1024;

    // Reads the text: as UTF-8, else in the encoding ICU detects with enough
    // confidence, else in the first of fallbackEncodings() that reads it. A file that
    // is gone reads as empty.
    static ReadResult read(const QString &path);
    // The first `maximumBytes` bytes of the file (cut before a character they would
    // split), read as read() reads a whole file; `complete` tells whether that was
    // all of it.
    static ReadResult readBeginning(const QString &path, qint64 maximumBytes);
    // The same for a read in the background: the bytes are read and decoded in
    // pieces, with `stop` asked before each whether they are still wanted (see
    // TextEncoding::Stop). A read that stopped is not ok, and `stopped` is set.
    static ReadResult readBeginning(const QString &path, qint64 maximumBytes,
                                    const std::function<bool()> &stop);
    // True when the bytes are not a text this program may rewrite: NUL bytes outside
    // a UTF-16/32 text with a byte order mark, or a text of which more than one
    // character in fifty is a control character other than tab, line ends, form
    // feed, escape and the old end-of-file mark.
    static bool isNotText(const QByteArray &bytes);
    // The same for bytes already read as `text` (by detect()).
    static bool isNotText(const QByteArray &bytes, const QString &text);

    // The text of the bytes in that encoding; nothing when a byte sequence is not
    // defined in it (or the encoding is unknown).
    static std::optional<QString> decode(const QByteArray &bytes, const QByteArray &encoding);
    // The bytes of the text in that encoding; nothing, with `error` set, when a
    // character cannot be written in it.
    static std::optional<QByteArray> encode(const QString &text, const QByteArray &encoding,
                                            QString *error = nullptr);
    // The encoding of the bytes by the rules of read(), with the text.
    static std::pair<QByteArray, QString> detect(const QByteArray &bytes);
    // Tried in order after UTF-8 and the detected encoding; the last accepts any byte.
    static QList<QByteArray> fallbackEncodings();

    enum class Failure {
        None,
        Encoding, // a character the encoding cannot hold; nothing was written
        Link,     // a link that leads nowhere, in circles, or to a folder
        ReadOnly, // the file is write-protected (see isWriteProtected()); left as it is
        Io,       // the system refused (the error says why: disk full, permissions, ...)
        Changed,  // the file changed on disk while it was being written; left as it is
    };
    struct WriteResult
    {
        bool ok = false;
        bool created = false; // no file was there before
        Failure failure = Failure::None;
        QDateTime modified;  // as read back from the file after writing
        QByteArray bytes;    // what was written
        QString writtenPath; // the file written (a link's target)
        QString error;
    };
    // Writes the text atomically in the encoding. An existing file keeps its
    // permissions and extended attributes (the atomic write makes a new file, so they
    // are copied over, as they are right before the new file takes the old one's
    // place: a change another program made during the write stays) and its creation
    // date (see creationDate()); its modification date becomes now. The new file has
    // all of it before the rename, so a crash at any moment leaves the old file or the
    // new text with everything the old file carried. A missing folder is created with
    // its parents. A symbolic link stays a link: its existing target is written; a
    // link that leads nowhere or in circles is refused, so that no file or folder
    // appears where it points. A write-protected file is refused too: the atomic
    // write would replace it, since only the folder's permissions decide over a
    // rename.
    static WriteResult write(const QString &path, const QString &text, const QByteArray &encoding);
    // The same, over a file another program may change meanwhile: `unchanged` is
    // asked once the new bytes are on disk, right before they replace the file,
    // whether the file is still the one the text was made from. When it says no,
    // nothing is replaced (Failure::Changed).
    static WriteResult write(const QString &path, const QString &text, const QByteArray &encoding,
                             const std::function<bool()> &unchanged);
    // What a save sets on the note's own file: given to the new file before the rename
    // too, instead of after it, where a crash would lose it.
    struct Stamps
    {
        std::optional<qint64> caret; // the caret (CursorPositionAttribute)
        // The colour label (ColorLabel; 0 removes it). Only for a note that is the
        // file written: a package keeps its label on the package.
        std::optional<int> label;
    };
    static WriteResult write(const QString &path, const QString &text, const QByteArray &encoding,
                             const std::function<bool()> &unchanged, const Stamps &stamps);

    // Copies the note at `notePath` to `to` as a version of its own: a note that is
    // a symbolic link is copied as the file (or package) it leads to, never as a
    // second link to it, which the next save through the note would write too.
    static bool copyVersion(const QString &notePath, const QString &to, QString *error);

    // The file's modification date, read afresh; invalid when it is gone.
    static QDateTime modificationDate(const QString &path);

    // The attribute that keeps a note's first known creation date across saves (each
    // atomic save makes a new file, whose birth time is the save's).
    static constexpr char CreationDateAttribute[] = "com.quendra.metadata:DocumentCreationDate";
    // When the note was made: the attribute, else the file's birth time, else its
    // modification date; invalid when the file is gone.
    static QDateTime creationDate(const QString &path);

    // Whether the file's permissions deny writing to us. The mode bits decide, not
    // access(): to the superuser access() answers yes for every file, and a file
    // whose every write bit is off was made read-only on purpose. A missing file is
    // not protected.
    static bool isWriteProtected(const QString &path);

    // A symbolic link whose target is missing or that loops (reading or writing it
    // would create or replace something else).
    static bool isBrokenLink(const QString &path);
};
