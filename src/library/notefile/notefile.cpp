/*
 * Implements NoteFile's static helpers: building note paths from titles, reading a note's text
 * with encoding detection and a binary check, and writing it atomically with its attributes. Every
 * read() and readBeginning() overload ends in the three-argument readBeginning(), which screens
 * broken links and missing files, reads a bounded prefix through RegularFile, trims any split
 * character, detects the encoding and judges whether the bytes are text. Every write() overload
 * ends in the five-argument write(), which encodes first, resolves a link to its target, refuses
 * protected files, then builds FileManager::WriteOptions and hands everything to one atomic write.
 * No state is kept between calls.
 */
#include "library/notefile/notefile.h"

#include "library/notefile/colorlabel.h"
#include "library/notefile/cursorpositionattribute.h"
#include "library/notefile/notelisting.h"
#include "platform/fileattributes.h"
#include "platform/filemanager.h"
#include "platform/regularfile.h"
#include "platform/textencoding.h"
#include "platform/userdefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Covers UTF-16 in both byte orders and big-endian UTF-32; little-endian UTF-32 also begins with
// FF FE, so the first test matches it too.
bool hasUnicodeByteOrderMark(const QByteArray &bytes)
{
    // The four-byte mark starts with a NUL, so its length must be given; as a plain C string it
    // would end at that first byte.
    return bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") ||
           bytes.startsWith(QByteArray("\x00\x00\xFE\xFF", 4));
}

// The encoding a ReadResult reports when no bytes were decoded (missing file, failed or stopped
// read).
const QByteArray utf8 = QByteArrayLiteral("UTF-8");

// Where a piece cut from a longer file ends without splitting a character: before
// an unfinished UTF-8 sequence, at an even length for UTF-16.
qsizetype wholeCharactersEnd(const QByteArray &bytes)
{
    // UTF-16 with a mark only needs whole code units: an 11-byte piece is cut to 10.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return bytes.size() - bytes.size() % 2;
    // Walks back from the last byte over continuation bytes (10xxxxxx), at most three of them, to
    // the byte that starts the last sequence.
    qsizetype lead = bytes.size() - 1;
    while (lead >= 0 && bytes.size() - lead < 4 && (uchar(bytes.at(lead)) & 0xC0) == 0x80)
        --lead;
    // Every byte examined was a continuation byte, or there are none: there is no lead byte to
    // judge, so everything stays.
    if (lead < 0)
        return bytes.size();
    const uchar first = uchar(bytes.at(lead));
    // The lead byte gives the sequence length. For a piece ending in E2 82, lead is size-2 and
    // length 3; only 2 bytes are present, so the piece is cut at lead. Ending in E2 82 AC, 3 bytes
    // are present and all is kept.
    const qsizetype length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    return bytes.size() - lead < length ? lead : bytes.size();
}

} // namespace

QString NoteFile::defaultExtension(const UserDefaults &defaults)
{
    const std::optional<QString> value =
        defaults.optionalString(QLatin1String(DefaultFileExtensionForEntries));
    // A stored value such as "md" is used as it is; "" or "a.b" falls back to "txt".
    return value && isPlainExtension(*value) ? *value : QStringLiteral("txt");
}

bool NoteFile::isPlainExtension(const QString &extension)
{
    // An empty extension would match every name without a dot.
    if (extension.isEmpty())
        return false;
    return std::all_of(extension.begin(), extension.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    });
}

QString NoteFile::pathForTitle(const QString &folderWithSlash, const QString &title,
                               const QString &extension)
{
    // A file without an extension (opened in a window of its own) has no dot either.
    QString path = folderWithSlash + title;
    if (!extension.isEmpty())
        path += QLatin1Char('.') + extension;
    // Only a tilde at the very start of the joined path is expanded: "~/Notes/" plus "Idea" gives
    // the home folder followed by "/Notes/Idea.txt".
    if (path.startsWith(QLatin1Char('~')))
        path = QDir::homePath() + path.mid(1);
    return path;
}

QString NoteFile::freePathForTitle(const QString &folderWithSlash, const QString &title,
                                   const QString &extension)
{
    QString path;
    // Tries "title", "title 2", "title 3" and so on, stopping at the first path
    // FileManager::fileExists() says is free.
    for (int n = 1; n < 1000; ++n) {
        path =
            pathForTitle(folderWithSlash,
                         n == 1 ? title : title + QLatin1Char(' ') + QString::number(n), extension);
        if (!FileManager::fileExists(path))
            break;
    }
    return path;
}

QString NoteFile::textFileInPackage(const QString &packagePath)
{
    QString found;
    const QStringList entries = FileManager::contentsOfDirectory(packagePath);
    // Each later match replaces an earlier one, so the last matching entry in the order
    // contentsOfDirectory() returns them wins.
    for (const QString &name : entries) {
        if (NoteListing::deletingPathExtension(name) == QLatin1String("text"))
            found = packagePath + QLatin1Char('/') + name;
    }
    return found;
}

std::optional<QString> NoteFile::decode(const QByteArray &bytes, const QByteArray &encoding)
{
    return TextEncoding::decode(bytes, encoding);
}

std::optional<QByteArray> NoteFile::encode(const QString &text, const QByteArray &encoding,
                                           QString *error)
{
    return TextEncoding::encode(text, encoding, error);
}

QList<QByteArray> NoteFile::fallbackEncodings()
{
    return TextEncoding::fallbackEncodings();
}

std::pair<QByteArray, QString> NoteFile::detect(const QByteArray &bytes)
{
    return TextEncoding::detect(bytes);
}

bool NoteFile::isNotText(const QByteArray &bytes)
{
    return isNotText(bytes, detect(bytes).second);
}

bool NoteFile::isNotText(const QByteArray &bytes, const QString &text)
{
    // NUL bytes mean binary unless a mark announces UTF-16 or UTF-32, where ASCII characters carry
    // NUL bytes.
    if (bytes.contains('\0') && !hasUnicodeByteOrderMark(bytes))
        return true;
    // Bytes that decode to no characters at all cannot be a text.
    if (!bytes.isEmpty() && text.isEmpty())
        return true;
    // Every candidate reads any byte in the end, so the characters decide: a text
    // holds line ends and tabs, not a run of control characters.
    qsizetype controls = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool allowed =
            u == '\t' || u == '\n' || u == '\v' || u == '\f' || u == '\r' || u == 0x1A || u == 0x1B;
        // C0 controls other than the allowed ones count, and so do DEL and the C1 range 0x7F to
        // 0x9F.
        if ((u < 0x20 && !allowed) || (u >= 0x7F && u <= 0x9F))
            ++controls;
    }
    // More than one in fifty: with 100 characters, 2 controls give 100 > 100, false; 3 give 150 >
    // 100, true. Empty text gives 0 > 0, false.
    return controls * 50 > text.size();
}

NoteFile::ReadResult NoteFile::read(const QString &path)
{
    // A negative maximum reads the whole file.
    return readBeginning(path, -1);
}

NoteFile::ReadResult NoteFile::readBeginning(const QString &path, qint64 maximumBytes)
{
    return readBeginning(path, maximumBytes, {});
}

NoteFile::ReadResult NoteFile::readBeginning(const QString &path, qint64 maximumBytes,
                                             const std::function<bool()> &stop)
{
    ReadResult result;
    result.encoding = utf8;
    // A broken link exists but is not ok, unlike a missing file, which reads as ok and empty.
    if (isBrokenLink(path)) {
        result.exists = true;
        result.error = QStringLiteral("The link %1 leads nowhere.").arg(path);
        return result;
    }
    if (!QFileInfo::exists(path)) {
        result.ok = true;
        return result;
    }
    result.exists = true;
    // A whole read is still capped at largestReadableFile; complete tells whether the file ended
    // within it.
    const bool whole = maximumBytes < 0;
    RegularFile::Contents contents =
        RegularFile::read(path, whole ? largestReadableFile : maximumBytes, stop);
    if (!contents.ok) {
        result.stopped = contents.stopped;
        result.error = contents.error;
        return result;
    }
    // A whole read that did not reach the end fails rather than returning a cut text.
    if (whole && !contents.complete) {
        result.error =
            QStringLiteral("%1: larger than %2 bytes").arg(path).arg(largestReadableFile);
        return result;
    }
    QByteArray bytes = std::move(contents.bytes);
    result.complete = contents.complete;
    // Only a partial read can end inside a character, so only it is trimmed.
    if (!contents.complete)
        bytes.truncate(wholeCharactersEnd(bytes));
    std::optional<std::pair<QByteArray, QString>> detected;
    // Only detectInPieces() can come back empty, meaning `stop` asked it to stop.
    if (stop)
        detected = TextEncoding::detectInPieces(bytes, stop);
    else
        detected = detect(bytes);
    if (!detected) {
        result.stopped = true;
        return result;
    }
    auto &[encoding, text] = *detected;
    result.ok = true;
    // The text check sees the same, possibly trimmed, bytes the text came from.
    result.notText = isNotText(bytes, text);
    result.encoding = encoding;
    result.text = std::move(text);
    result.bytes = bytes;
    // The date is taken with a separate lookup after the read.
    result.modified = modificationDate(path);
    return result;
}

bool NoteFile::isWriteProtected(const QString &path)
{
    struct stat info;
    // stat() follows links; a file that cannot be examined or is not regular is never reported as
    // protected.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const uid_t user = ::geteuid();
    // For the owner only the owner bit counts, whatever the group and others bits allow.
    if (info.st_uid == user)
        return (info.st_mode & S_IWUSR) == 0;
    // The superuser may write anything, but not against the owner's plain wish.
    if (user == 0)
        return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    // Group membership is the effective group or any supplementary group; getgroups(0, nullptr)
    // only returns how many there are.
    bool inGroup = info.st_gid == ::getegid();
    if (!inGroup) {
        const int count = ::getgroups(0, nullptr);
        if (count > 0) {
            std::vector<gid_t> groups(size_t(count), 0);
            const int got = ::getgroups(count, groups.data());
            inGroup = got > 0 && std::find(groups.begin(), groups.begin() + got, info.st_gid) !=
                                     groups.begin() + got;
        }
    }
    // Neither owner nor superuser: the group bit decides for members, the others bit for everyone
    // else.
    return (info.st_mode & (inGroup ? S_IWGRP : S_IWOTH)) == 0;
}

bool NoteFile::isBrokenLink(const QString &path)
{
    return QFileInfo(path).isSymLink() && FileManager::resolvedPath(path).isEmpty();
}

QDateTime NoteFile::creationDate(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QDateTime();
    // write() stores the date as ISO text with milliseconds in UTC; an unreadable value falls
    // through to the file's own times.
    if (const std::optional<QByteArray> stored =
            FileAttributes::read(path, QLatin1String(CreationDateAttribute))) {
        const QDateTime date =
            QDateTime::fromString(QString::fromLatin1(*stored), Qt::ISODateWithMs);
        if (date.isValid())
            return date.toLocalTime();
    }
    // The birth time is invalid where the file system keeps none.
    const QDateTime birth = info.birthTime();
    return birth.isValid() ? birth : info.lastModified();
}

QDateTime NoteFile::modificationDate(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.lastModified() : QDateTime();
}

bool NoteFile::copyVersion(const QString &notePath, const QString &to, QString *error)
{
    QString source = notePath;
    // The copy is made of the link's target, so the copy is a file of its own and not another
    // link.
    if (QFileInfo(notePath).isSymLink()) {
        source = FileManager::resolvedPath(notePath);
        if (source.isEmpty()) {
            if (error)
                *error = QStringLiteral("The link %1 leads nowhere.").arg(notePath);
            return false;
        }
    }
    return FileManager::copyItem(source, to, error);
}

NoteFile::WriteResult NoteFile::write(const QString &path, const QString &text,
                                      const QByteArray &encoding)
{
    return write(path, text, encoding, {});
}

NoteFile::WriteResult NoteFile::write(const QString &path, const QString &text,
                                      const QByteArray &encoding,
                                      const std::function<bool()> &unchanged)
{
    return write(path, text, encoding, unchanged, {});
}

NoteFile::WriteResult NoteFile::write(const QString &path, const QString &text,
                                      const QByteArray &encoding,
                                      const std::function<bool()> &unchanged, const Stamps &stamps)
{
    WriteResult result;
    QString error;
    // Encoding comes first, so a character the encoding cannot hold fails before anything on disk
    // is touched.
    const std::optional<QByteArray> bytes = encode(text, encoding, &error);
    if (!bytes) {
        result.failure = Failure::Encoding;
        result.error = error;
        return result;
    }
    QString target = path;
    const QFileInfo link(path);
    if (link.isSymLink()) {
        // Only a link's existing file is written: a link that leads nowhere would make
        // folders and a file wherever it points, and one in a loop would be replaced.
        target = FileManager::resolvedPath(path);
        // The target must be an existing regular file; a missing, looping or folder target is
        // refused.
        if (target.isEmpty() || !QFileInfo(target).isFile()) {
            result.failure = Failure::Link;
            result.error = QStringLiteral("The link %1 leads nowhere.").arg(path);
            return result;
        }
    }
    const QFileInfo info(target);
    result.created = !info.exists();
    // Only an existing file can be protected; a new file depends on its folder alone.
    if (!result.created && isWriteProtected(target)) {
        result.failure = Failure::ReadOnly;
        result.error = QStringLiteral("%1 is write-protected.").arg(target);
        return result;
    }
    if (result.created) {
        // The parent folder is made, with its parents, only for a new file.
        if (!FileManager::createDirectory(info.absolutePath(), &error)) {
            result.failure = Failure::Io;
            result.error = error;
            return result;
        }
    }

    // The old file's attributes and permissions are carried over by the write itself,
    // right before the rename.
    FileManager::WriteOptions options;
    options.stillCurrent = unchanged;
    options.keepAttributes = !result.created;
    const QString creationName = QLatin1String(CreationDateAttribute);
    // A new file is stamped with the current UTC time. An existing file that already carries the
    // attribute gets nothing added, since keepAttributes copies it over.
    if (result.created) {
        options.attributes.append(
            {creationName, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toLatin1()});
    } else if (!FileAttributes::read(target, creationName)) {
        // The new file's birth time will be now: keep the first one known.
        const QDateTime birth = info.birthTime().isValid() ? info.birthTime() : info.lastModified();
        options.attributes.append(
            {creationName, birth.toUTC().toString(Qt::ISODateWithMs).toLatin1()});
    }
    if (stamps.caret)
        options.attributes.append(
            {QLatin1String(CursorPositionAttribute::DocumentCursorPositionAttribute),
             QByteArray::number(*stamps.caret)});
    // A value that isColorLabel() rejects is passed with no value rather than as a number.
    if (stamps.label)
        options.attributes.append(
            {ColorLabel::attributeName(), ColorLabel::isLabel(*stamps.label)
                                              ? std::optional(QByteArray::number(*stamps.label))
                                              : std::nullopt});

    bool superseded = false;
    // superseded tells a refusal by the `unchanged` check (Failure::Changed) apart from any other
    // failure of the write.
    if (!FileManager::writeFileAtomically(target, *bytes, &error, options, &superseded)) {
        result.failure = superseded ? Failure::Changed : Failure::Io;
        result.error = error;
        return result;
    }
    result.ok = true;
    result.bytes = *bytes;
    result.writtenPath = target;
    // The date is read back from the written target, not taken from the clock.
    result.modified = modificationDate(target);
    return result;
}
