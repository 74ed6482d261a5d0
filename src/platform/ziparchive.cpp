/*
 * Packs a folder into a zip file and unpacks a zip into an existing folder within limits, using
 * libarchive. createFromFolder writes to "<archive>.partial", adds the folder and a sorted list of
 * everything below it, and renames the result over the archive only on success, so a failure while
 * writing leaves an earlier archive untouched. extract reads the archive twice. First
 * checkDirectory walks every header to enforce the entry count, the name rules and the declared
 * total size before anything is written. Then the second pass creates folders and regular files
 * and counts the bytes actually written against the same limit. A MadeItems record removes all it
 * created when any step fails.
 */
#include "platform/ziparchive.h"

#include "platform/filemanager.h"
#include "platform/regularfile.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Owns a writing handle; archive_write_free also closes it if it is still open.
struct ArchiveDeleter
{
    void operator()(archive *a) const
    {
        if (a)
            archive_write_free(a);
    }
};
struct ReadArchiveDeleter
{
    void operator()(archive *a) const
    {
        if (a)
            archive_read_free(a);
    }
};
// Frees each entry when addEntry returns, on every path.
struct EntryDeleter
{
    void operator()(archive_entry *e) const { archive_entry_free(e); }
};

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Stands in a fixed text when libarchive has set no message.
QString archiveError(archive *a)
{
    const char *text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("archive error");
}

// Records one item under entryName, taking its mode, times and size from lstat, so a symlink is
// stored as a link and not followed. Links get their target and size 0, and other non-regular
// items (folders, devices) get size 0. Data is written after the header only for regular files.
bool addEntry(archive *out, const QString &path, const QString &entryName, QString *error)
{
    struct stat info;
    const QByteArray nativePath = QFile::encodeName(path);
    if (::lstat(nativePath.constData(), &info) != 0) {
        setError(error, QStringLiteral("Cannot read %1").arg(path));
        return false;
    }
    std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
    archive_entry_copy_stat(entry.get(), &info);
    archive_entry_set_pathname_utf8(entry.get(), entryName.toUtf8().constData());
    if (S_ISLNK(info.st_mode)) {
        QByteArray target(4096, '\0');
        // readlink writes no terminating null: only the length it returns is kept, and a failed
        // readlink leaves the entry without a target.
        const ssize_t length = ::readlink(nativePath.constData(), target.data(), 4095);
        if (length >= 0)
            archive_entry_set_symlink(entry.get(), target.left(length).constData());
        archive_entry_set_size(entry.get(), 0);
    } else if (!S_ISREG(info.st_mode)) {
        archive_entry_set_size(entry.get(), 0);
    }
    if (archive_write_header(out, entry.get()) != ARCHIVE_OK) {
        setError(error, archiveError(out));
        return false;
    }
    if (S_ISREG(info.st_mode)) {
        // Still the regular file it was a moment ago, or nothing is read.
        QString refused;
        const int fd = RegularFile::open(path, -1, &refused);
        if (fd < 0) {
            setError(error, refused);
            return false;
        }
        QFile file;
        // AutoCloseHandle makes the QFile close the descriptor when it goes out of scope.
        file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
        while (!file.atEnd()) {
            const QByteArray chunk = file.read(1 << 16);
            if (archive_write_data(out, chunk.constData(), size_t(chunk.size())) < 0) {
                setError(error, archiveError(out));
                return false;
            }
        }
    }
    return true;
}

// Accepts relative, slash-separated names with at least one part and no ".." part. "a/b/" and
// "a//b" pass; "", "/x", "a\\b", "a/../b" and "/" fail.
bool entryNameIsSafe(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts)
        if (part == QLatin1String(".."))
            return false;
    return !parts.isEmpty();
}
} // namespace

bool ZipArchive::createFromFolder(const QString &folder, const QString &archivePath,
                                  const QString &rootName, QString *error)
{
    if (!FileManager::isDirectory(folder)) {
        setError(error, QStringLiteral("No such folder: %1").arg(folder));
        return false;
    }
    // An empty rootName uses the folder's own name: folder "/tmp/Notes" gives entries "Notes/",
    // "Notes/a.txt" and so on.
    const QString root = rootName.isEmpty() ? QFileInfo(folder).fileName() : rootName;
    const QString partial = archivePath + QStringLiteral(".partial");
    // A partial file left by an earlier failed run is removed first.
    QFile::remove(partial);

    bool ok = true;
    {
        std::unique_ptr<archive, ArchiveDeleter> out(archive_write_new());
        archive_write_set_format_zip(out.get());
        if (archive_write_open_filename(out.get(), QFile::encodeName(partial).constData()) !=
            ARCHIVE_OK) {
            setError(error, archiveError(out.get()));
            return false;
        }
        // The folder itself goes first, as a directory entry ending in a slash.
        ok = addEntry(out.get(), folder, root + QLatin1Char('/'), error);
        // Sorted walk: the archive's order is the same on every run.
        QStringList relativePaths;
        QDirIterator it(folder,
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            relativePaths.append(it.filePath().mid(folder.size() + 1));
        }
        // A parent path is a prefix of its children's paths and so sorts before them ("a" < "a-b"
        // < "a/b"), so each folder's entry comes before its contents.
        relativePaths.sort();
        for (const QString &relative : std::as_const(relativePaths)) {
            if (!ok)
                break;
            const QString path = folder + QLatin1Char('/') + relative;
            QString name = root + QLatin1Char('/') + relative;
            // Folder names end in a slash so that readers see directory entries.
            if (FileManager::isDirectory(path))
                name += QLatin1Char('/');
            ok = addEntry(out.get(), path, name, error);
        }
        // Closing writes the central directory. Its failure is reported only when nothing failed
        // earlier, so the first error message is the one kept.
        if (archive_write_close(out.get()) != ARCHIVE_OK && ok) {
            setError(error, archiveError(out.get()));
            ok = false;
        }
    }
    // The writer was freed at the end of the block above, so the partial file is closed before it
    // is removed or renamed.
    if (!ok) {
        QFile::remove(partial);
        return false;
    }
    // QFile::rename does not replace an existing file, so the old archive is removed first.
    QFile::remove(archivePath);
    if (!QFile::rename(partial, archivePath)) {
        QFile::remove(partial);
        setError(error, QStringLiteral("Cannot write %1").arg(archivePath));
        return false;
    }
    return true;
}

namespace {

// Reads headers from the central directory (the zip_seekable reader). The archive is reopened by
// the name pathOfOpened gives for the descriptor that was checked, with 64 KiB blocks; that
// descriptor is closed once libarchive has opened its own.
std::unique_ptr<archive, ReadArchiveDeleter> openForReading(const QString &archivePath,
                                                            QString *error)
{
    std::unique_ptr<archive, ReadArchiveDeleter> in(archive_read_new());
    // The seekable reader starts from the central directory, the archive's own
    // list of its entries and their sizes.
    archive_read_support_format_zip_seekable(in.get());
    // An archive named so may be a FIFO or a device by now: only the regular file that
    // was checked is opened again, through its descriptor.
    QString refused;
    const int fd = RegularFile::open(archivePath, -1, &refused);
    if (fd < 0) {
        setError(error, refused);
        return nullptr;
    }
    const int opened = archive_read_open_filename(
        in.get(), QFile::encodeName(RegularFile::pathOfOpened(fd)).constData(), 1 << 16);
    ::close(fd);
    if (opened != ARCHIVE_OK) {
        setError(error, archiveError(in.get()));
        return nullptr;
    }
    return in;
}

// Uses the UTF-8 name when libarchive can give one, else the raw name in the local 8-bit encoding.
QString entryName(archive_entry *entry)
{
    const char *utf8 = archive_entry_pathname_utf8(entry);
    return utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(archive_entry_pathname(entry));
}

// What an archive says about itself, checked before anything is written.
bool checkDirectory(const QString &archivePath, const ZipLimits &limits, QString *error)
{
    // A reader of its own: headers are read to the end and nothing is extracted.
    std::unique_ptr<archive, ReadArchiveDeleter> in = openForReading(archivePath, error);
    if (!in)
        return false;
    qint64 entries = 0;
    qint64 declaredBytes = 0;
    archive_entry *entry = nullptr;
    int status;
    while ((status = archive_read_next_header(in.get(), &entry)) == ARCHIVE_OK) {
        if (++entries > limits.maxEntries) {
            setError(error, QStringLiteral("Too many entries in %1").arg(archivePath));
            return false;
        }
        const QString name = entryName(entry);
        if (!entryNameIsSafe(name)) {
            setError(error, QStringLiteral("Unsafe entry %1 in %2").arg(name, archivePath));
            return false;
        }
        // Only regular entries with a declared size count. With maxTotalBytes 100, two 60-byte
        // files fail at the second header. Declared sizes can differ from the data, so extract
        // counts the bytes again.
        if (archive_entry_filetype(entry) == AE_IFREG && archive_entry_size_is_set(entry))
            declaredBytes += archive_entry_size(entry);
        if (declaredBytes > limits.maxTotalBytes) {
            setError(error, QStringLiteral("%1 unpacks to more than allowed").arg(archivePath));
            return false;
        }
    }
    // Any end other than ARCHIVE_EOF rejects the archive, a warning included.
    if (status != ARCHIVE_EOF) {
        setError(error, archiveError(in.get()));
        return false;
    }
    return true;
}

// Everything one extraction made, removed again when it fails.
class MadeItems
{
public:
    void add(const QString &path) { made_.append(path); }
    // Clears the record so the destructor removes nothing; called only once everything has
    // succeeded.
    void keep() { made_.clear(); }
    // Removes in reverse order of making, so files and inner folders go before the folders that
    // held them.
    ~MadeItems()
    {
        for (auto it = made_.crbegin(); it != made_.crend(); ++it)
            FileManager::removeItem(*it);
    }

private:
    QStringList made_;
};

} // namespace

bool ZipArchive::extract(const QString &archivePath, const QString &destination, QString *error,
                         const ZipLimits &limits)
{
    if (!FileManager::isDirectory(destination)) {
        setError(error, QStringLiteral("No such folder: %1").arg(destination));
        return false;
    }
    // Every header is checked before anything is created in destination.
    if (!checkDirectory(archivePath, limits, error))
        return false;
    std::unique_ptr<archive, ReadArchiveDeleter> in = openForReading(archivePath, error);
    if (!in)
        return false;
    MadeItems made;
    qint64 totalBytes = 0;
    qint64 entries = 0;
    archive_entry *entry = nullptr;
    int status;
    while ((status = archive_read_next_header(in.get(), &entry)) == ARCHIVE_OK) {
        // Counted again, because this pass reads the headers anew.
        if (++entries > limits.maxEntries) {
            setError(error, QStringLiteral("Too many entries in %1").arg(archivePath));
            return false;
        }
        const QString name = entryName(entry);
        const mode_t type = archive_entry_filetype(entry);
        if (!entryNameIsSafe(name)) {
            setError(error, QStringLiteral("Unsafe entry %1 in %2").arg(name, archivePath));
            return false;
        }
        // Symlinks, devices and FIFOs are skipped without an error.
        if (type != AE_IFDIR && type != AE_IFREG)
            continue; // links and devices are never unpacked
        const QString target = destination + QLatin1Char('/') + name;
        // Every existing parent must be a real folder, never a link planted earlier.
        const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QString parent = destination;
        // Every part but the last is a parent. For "Notes/img/a.png", destination/Notes and
        // destination/Notes/img are checked, and missing ones are created and recorded.
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            parent += QLatin1Char('/') + parts.at(i);
            if (FileManager::fileExists(parent) && !FileManager::isDirectory(parent)) {
                setError(error, QStringLiteral("Unsafe entry %1 in %2").arg(name, archivePath));
                return false;
            }
            if (!FileManager::fileExists(parent)) {
                if (!FileManager::createDirectory(parent, error))
                    return false;
                made.add(parent);
            }
        }
        if (type == AE_IFDIR) {
            // A folder that already exists is reused and not recorded, so a failure leaves it in
            // place.
            if (!FileManager::isDirectory(target)) {
                if (!FileManager::createDirectory(target, error))
                    return false;
                made.add(target);
            }
            continue;
        }
        // Something already at the target is removed, and that removal is not undone on a later
        // failure.
        if (FileManager::fileExists(target) && !FileManager::removeItem(target, error))
            return false;
        QFile file(target);
        // NewOnly makes the open fail if something appeared at the target after the removal.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            setError(error, QStringLiteral("Cannot write %1").arg(target));
            return false;
        }
        // Recorded at once, so a partly written file is removed on failure.
        made.add(target);
        char buffer[1 << 16];
        la_ssize_t read;
        while ((read = archive_read_data(in.get(), buffer, sizeof buffer)) > 0) {
            totalBytes += read;
            // Counts the bytes actually unpacked over all files, whatever the sizes the headers
            // declared.
            if (totalBytes > limits.maxTotalBytes) {
                setError(error, QStringLiteral("%1 unpacks to more than allowed").arg(archivePath));
                return false;
            }
            if (file.write(buffer, read) != read) {
                setError(error,
                         QStringLiteral("Cannot write %1: %2").arg(target, file.errorString()));
                return false;
            }
        }
        // A negative count is a read failure in libarchive, and its message is reported.
        if (read < 0) {
            setError(error, archiveError(in.get()));
            return false;
        }
        if (!file.flush()) {
            setError(error, QStringLiteral("Cannot write %1: %2").arg(target, file.errorString()));
            return false;
        }
    }
    if (status != ARCHIVE_EOF) {
        setError(error, archiveError(in.get()));
        return false;
    }
    // Success: everything created stays.
    made.keep();
    return true;
}
