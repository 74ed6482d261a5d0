/*
 * Packs a book folder into a zip written byte by byte. writeBook collects the folder's regular
 * files, writes the "mimetype" entry first and uncompressed, then every other file in sorted path
 * order, and ends with the central directory and the end record. addFile reads each file through
 * RegularFile, takes its CRC-32 with zlib, deflates it unless told to store it, and writes a local
 * header and the body, keeping an Entry that centralHeader repeats later. The archive grows in a
 * ".partial" file that takes the book's place only after every step worked, and is removed after
 * any failure.
 */
#include "documents/epubzipwriter.h"

#include "platform/filemanager.h"
#include "platform/regularfile.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <zlib.h>

#include <optional>

namespace {
// More than any file of a book (an attachment is at most a quarter of it) and well
// below what a zip without 64-bit extensions holds.
constexpr qint64 largestEntry = qint64(1024) * 1024 * 1024;
const QString kMimetype = QStringLiteral("mimetype");

// A null `error` means the caller wants no text; the failure still shows in the return value.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Low byte first, as zip fields are little-endian; bits above 16 are dropped, so 0x0403 becomes
// the bytes 03 04.
void put16(QByteArray &out, quint32 value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

// Low half first, so 0x04034b50 becomes the bytes 50 4b 03 04.
void put32(QByteArray &out, quint32 value)
{
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

// What the central directory repeats of each entry.
struct Entry
{
    QByteArray name;
    quint16 flags = 0;
    quint16 method = 0;
    quint16 time = 0;
    quint16 date = 0;
    quint32 crc = 0;
    quint32 compressedSize = 0;
    quint32 size = 0;
    quint32 offset = 0;
    // A Unix mode for a regular file with rw-r--r-- rights; centralHeader puts it in the upper 16
    // bits of the external attributes.
    quint32 mode = 0100644;
};

void setDosTime(Entry &entry, const QDateTime &modified)
{
    // DOS stamps carry no time zone, so the local clock time is stored.
    QDateTime local = modified.toLocalTime();
    // 1980-01-01 00:00 is the earliest DOS date; invalid or earlier times fall back to it.
    if (!local.isValid() || local.date().year() < 1980)
        local = QDateTime(QDate(1980, 1, 1), QTime(0, 0));
    const QDate d = local.date();
    const QTime t = local.time();
    // Seconds are kept in 2-second steps: 14:37:59 gives (14 << 11) | (37 << 5) | 29 = 28672 +
    // 1184 + 29 = 29885.
    entry.time = quint16((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
    // The year field has 7 bits counting from 1980, so years after 2107 are clamped to 2107.
    entry.date = quint16(((qMin(d.year(), 2107) - 1980) << 9) | (d.month() << 5) | d.day());
}

// Raw deflate (no zlib header) at the highest level, as zip stores it.
std::optional<QByteArray> deflated(const QByteArray &data)
{
    z_stream stream{};
    // Negative window bits select raw deflate with no zlib header or trailer; level 9 is the
    // highest.
    if (deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    // deflateBound is the worst-case output size, so a single deflate call with Z_FINISH must
    // reach the end; any other status counts as failure.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    const qsizetype written = qsizetype(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        return std::nullopt;
    // Cuts the buffer from its worst-case size down to the bytes actually produced.
    out.truncate(written);
    return out;
}

QByteArray localHeader(const Entry &entry)
{
    QByteArray out;
    put32(out, 0x04034b50);
    // Version needed to extract: 20 for deflate (method 8), 10 for a stored entry.
    put16(out, entry.method == 8 ? 20 : 10);
    put16(out, entry.flags);
    put16(out, entry.method);
    put16(out, entry.time);
    put16(out, entry.date);
    put32(out, entry.crc);
    put32(out, entry.compressedSize);
    put32(out, entry.size);
    put16(out, quint32(entry.name.size()));
    // With no extra field the body follows the name directly, so the stored mimetype text sits at
    // a fixed offset.
    put16(out, 0); // no extra field
    out.append(entry.name);
    return out;
}

QByteArray centralHeader(const Entry &entry)
{
    QByteArray out;
    put32(out, 0x02014b50);
    put16(out, (3 << 8) | 30); // made on Unix, zip 3.0: the external attributes are a mode
    put16(out, entry.method == 8 ? 20 : 10);
    put16(out, entry.flags);
    put16(out, entry.method);
    put16(out, entry.time);
    put16(out, entry.date);
    put32(out, entry.crc);
    put32(out, entry.compressedSize);
    put32(out, entry.size);
    put16(out, quint32(entry.name.size()));
    put16(out, 0); // extra field
    put16(out, 0); // comment
    put16(out, 0); // disk
    put16(out, 0); // internal attributes
    put32(out, entry.mode << 16);
    // Points back at the entry's local header, taken before that header was written.
    put32(out, entry.offset);
    out.append(entry.name);
    return out;
}

// One file written to the archive; false when the file cannot be read or is too
// large for a zip without 64-bit extensions.
bool addFile(QFile &archive, const QString &path, const QString &name, bool store,
             QList<Entry> &entries, QString *error)
{
    // Only the regular files of the book's folder, and none past what a zip without
    // 64-bit extensions holds: a link in it to an endless file is refused unread.
    const RegularFile::Contents contents = RegularFile::read(path, largestEntry);
    if (!contents.ok) {
        setError(error, QStringLiteral("Cannot read %1").arg(contents.error));
        return false;
    }
    const QByteArray &data = contents.bytes;
    // An incomplete read means the file passed largestEntry; an archive already at 4 GiB leaves no
    // 32-bit offset for the entry.
    if (!contents.complete || archive.pos() >= 0xffffffffLL) {
        setError(error, QStringLiteral("%1 is too large for the book").arg(path));
        return false;
    }
    Entry entry;
    entry.name = name.toUtf8();
    bool ascii = true;
    for (char c : std::as_const(entry.name))
        ascii = ascii && uchar(c) < 0x80;
    if (!ascii)
        entry.flags |= 0x0800; // the name is UTF-8
    setDosTime(entry, QFileInfo(path).lastModified());
    // The CRC covers the uncompressed bytes; crc32(0, nullptr, 0) supplies the starting value.
    entry.crc =
        quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(data.constData()),
                      uInt(data.size())));
    entry.size = quint32(data.size());
    entry.offset = quint32(archive.pos());
    QByteArray body = data;
    if (!store) {
        const std::optional<QByteArray> packed = deflated(data);
        if (!packed) {
            setError(error, QStringLiteral("Cannot compress %1").arg(path));
            return false;
        }
        // As zip does: a file that does not shrink is stored.
        if (packed->size() < data.size()) {
            entry.method = 8;
            body = *packed;
        }
    }
    entry.compressedSize = quint32(body.size());
    // The header goes out after compression because it carries the CRC and both sizes, so no data
    // descriptor follows and flag bit 3 stays clear.
    if (archive.write(localHeader(entry)) < 0 || archive.write(body) != body.size()) {
        setError(error, QStringLiteral("Cannot write %1").arg(archive.fileName()));
        return false;
    }
    entries.append(entry);
    return true;
}
} // namespace

bool EpubZipWriter::writeBook(const QString &folder, const QString &archivePath,
                              const QStringList &excluded, QString *error)
{
    const QString mimetypePath = folder + QLatin1Char('/') + kMimetype;
    if (!QFileInfo(mimetypePath).isFile()) {
        setError(error, QStringLiteral("No mimetype in %1").arg(folder));
        return false;
    }
    QStringList relativePaths;
    // Hidden and System bring in dot files; NoSymLinks leaves links out.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // Strips the folder and its slash: "/b/OEBPS/a.xhtml" under "/b" gives "OEBPS/a.xhtml",
        // the entry name.
        const QString relative = it.filePath().mid(folder.size() + 1);
        // "mimetype" is left out here because it is written first on its own; `excluded` is
        // matched against the whole relative path.
        if (relative == kMimetype || excluded.contains(relative) ||
            it.fileName() == QLatin1String(".DS_Store"))
            continue;
        relativePaths.append(relative);
    }
    // Sorting makes the order of entries the same from run to run.
    relativePaths.sort();

    const QString partial = archivePath + QStringLiteral(".partial");
    // Clears a leftover partial file from an earlier failed run.
    QFile::remove(partial);
    QFile archive(partial);
    if (!archive.open(QIODevice::WriteOnly)) {
        setError(error, QStringLiteral("Cannot write %1").arg(partial));
        return false;
    }
    QList<Entry> entries;
    bool ok = addFile(archive, mimetypePath, kMimetype, true, entries, error);
    for (const QString &relative : std::as_const(relativePaths)) {
        // Stops at the first failure, so `error` keeps that failure's text.
        if (!ok)
            break;
        ok =
            addFile(archive, folder + QLatin1Char('/') + relative, relative, false, entries, error);
    }
    if (ok) {
        const qint64 directoryStart = archive.pos();
        QByteArray directory;
        for (const Entry &entry : std::as_const(entries))
            directory += centralHeader(entry);
        QByteArray end;
        // End record: both disk numbers 0, the entry count for this disk and in total, the
        // directory size, its start offset, and a comment length of 0.
        put32(end, 0x06054b50);
        put16(end, 0);
        put16(end, 0);
        put16(end, quint32(entries.size()));
        put16(end, quint32(entries.size()));
        put32(end, quint32(directory.size()));
        put32(end, quint32(directoryStart));
        put16(end, 0);
        // More than 65535 entries or a directory starting at 4 GiB would not fit the record's 16-
        // and 32-bit fields.
        if (entries.size() > 0xffff || directoryStart >= 0xffffffffLL) {
            setError(error, QStringLiteral("Too many files for the book in %1").arg(folder));
            ok = false;
        } else if (archive.write(directory + end) != directory.size() + end.size() ||
                   !archive.flush()) {
            setError(error, QStringLiteral("Cannot write %1").arg(partial));
            ok = false;
        }
    }
    archive.close();
    if (!ok) {
        QFile::remove(partial);
        return false;
    }
    // QFile::rename does not replace an existing file, so the old book is removed first.
    FileManager::removeItem(archivePath);
    if (!QFile::rename(partial, archivePath)) {
        QFile::remove(partial);
        setError(error, QStringLiteral("Cannot write %1").arg(archivePath));
        return false;
    }
    return true;
}
