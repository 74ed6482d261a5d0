/*
 * Reads and writes note files in whatever encoding they use. Reading decodes strictly: detect
 * tries UTF-8, then ICU's detector when its guess is confident and clearly ahead, then a fixed
 * fallback list. isNotText then judges from NUL bytes and control characters whether the file is
 * text at all. Writing encodes strictly first, follows a symbolic link only to an existing file,
 * replaces the file through FileManager's atomic write, and then puts back the old permissions and
 * extended attributes. A creation-date attribute in UTC keeps the first known creation time across
 * these replacements, and creationDate prefers it.
 */
#include "library/notefile.h"

#include "library/notelisting.h"
#include "platform/fileattributes.h"
#include "platform/filemanager.h"
#include "platform/userdefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

#include <cstring>
#include <algorithm>
#include <memory>

namespace {

struct ConverterCloser
{
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// The STOP callbacks make any invalid or unmappable sequence an error instead of a substitute
// character. That is what lets decode refuse an encoding and detect move on. An unknown encoding
// name gives null.
Converter openStrictConverter(const QByteArray &encoding)
{
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(encoding.constData(), &status));
    if (U_FAILURE(status) || !converter)
        return nullptr;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &status);
    // status carries any error from both callback calls.
    if (U_FAILURE(status))
        return nullptr;
    return converter;
}

struct DetectorCloser
{
    void operator()(UCharsetDetector *detector) const { ucsdet_close(detector); }
};

// ICU's guess, taken only when it is sure enough: on a short text the Western and
// Central European single-byte sets tie ("crème" scores the same as ISO-8859-2's
// "crčme"), and a tie must fall through to the fallback list instead.
constexpr int32_t minimumConfidence = 40;
constexpr int32_t minimumLead = 10;

QByteArray detectedEncoding(const QByteArray &bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
    if (U_FAILURE(status))
        return QByteArray();
    ucsdet_setText(detector.get(), bytes.constData(), int32_t(bytes.size()), &status);
    int32_t count = 0;
    const UCharsetMatch **matches = ucsdet_detectAll(detector.get(), &count, &status);
    if (U_FAILURE(status) || !matches || count == 0)
        return QByteArray();
    const char *name = ucsdet_getName(matches[0], &status);
    const int32_t confidence = ucsdet_getConfidence(matches[0], &status);
    if (U_FAILURE(status) || !name || confidence < minimumConfidence)
        return QByteArray();
    // Only the best match with a different name counts. A best of 60 against 55 is a tie and gives
    // nothing; against 45, the best name is taken. Entries with the best match's own name are
    // skipped.
    for (int32_t i = 1; i < count; ++i) {
        const char *other = ucsdet_getName(matches[i], &status);
        if (U_FAILURE(status) || !other || std::strcmp(other, name) == 0)
            continue;
        if (confidence - ucsdet_getConfidence(matches[i], &status) < minimumLead)
            return QByteArray();
        break;
    }
    return QByteArray(name);
}

// UTF-16 in either byte order and big-endian UTF-32 start with these marks and can hold zero bytes
// legitimately. Little-endian UTF-32 matches the first prefix.
bool hasUnicodeByteOrderMark(const QByteArray &bytes)
{
    return bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") ||
           bytes.startsWith(QByteArray("\x00\x00\xFE\xFF", 4));
}

const QByteArray utf8 = QByteArrayLiteral("UTF-8");

} // namespace

QString NoteFile::defaultExtension(const UserDefaults &defaults)
{
    const std::optional<QString> value =
        defaults.optionalString(QLatin1String(DefaultFileExtensionForEntries));
    // A missing or non-alphanumeric setting gives txt: "md" stays, while "tar.gz" and "" do not.
    return value && isPlainExtension(*value) ? *value : QStringLiteral("txt");
}

bool NoteFile::isPlainExtension(const QString &extension)
{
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
    // Only a leading ~ is expanded: "~/Notes/", "Day" and "txt" give the home folder plus
    // "/Notes/Day.txt".
    QString path = folderWithSlash + title + QLatin1Char('.') + extension;
    if (path.startsWith(QLatin1Char('~')))
        path = QDir::homePath() + path.mid(1);
    return path;
}

QString NoteFile::textFileInPackage(const QString &packagePath)
{
    QString found;
    const QStringList entries = FileManager::contentsOfDirectory(packagePath);
    // Every entry whose name without its extension is "text" matches, and the last one listed
    // wins. The result is "" when none matches.
    for (const QString &name : entries) {
        if (NoteListing::deletingPathExtension(name) == QLatin1String("text"))
            found = packagePath + QLatin1Char('/') + name;
    }
    return found;
}

std::optional<QString> NoteFile::decode(const QByteArray &bytes, const QByteArray &encoding)
{
    Converter converter = openStrictConverter(encoding);
    if (!converter)
        return std::nullopt;
    // This check comes after the converter check, so empty bytes in an unknown encoding still give
    // nullopt.
    if (bytes.isEmpty())
        return QString(QLatin1String(""));
    // At most one UTF-16 unit per byte for every converter, plus room for a
    // converter that emits a pair for one byte sequence.
    QString text(bytes.size() * 2 + 2, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        ucnv_toUChars(converter.get(), reinterpret_cast<UChar *>(text.data()), int32_t(text.size()),
                      bytes.constData(), int32_t(bytes.size()), &status);
    // A stopped sequence fails the call, and a not-terminated warning, which means the buffer
    // filled exactly, is refused too.
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || length > text.size())
        return std::nullopt;
    text.truncate(length);
    return text;
}

std::optional<QByteArray> NoteFile::encode(const QString &text, const QByteArray &encoding,
                                           QString *error)
{
    Converter converter = openStrictConverter(encoding);
    if (!converter) {
        if (error)
            *error =
                QStringLiteral("The encoding %1 is unknown.").arg(QString::fromLatin1(encoding));
        return std::nullopt;
    }
    if (text.isEmpty())
        return QByteArray("");
    UErrorCode status = U_ZERO_ERROR;
    // A first pass with no buffer only measures the output. ICU reports the expected overflow,
    // which is cleared so that only a stopped character counts as a failure.
    const int32_t needed =
        ucnv_fromUChars(converter.get(), nullptr, 0, reinterpret_cast<const UChar *>(text.utf16()),
                        int32_t(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR)
        status = U_ZERO_ERROR;
    if (U_FAILURE(status)) {
        if (error)
            *error = QStringLiteral("The text holds characters that cannot be written as %1.")
                         .arg(QString::fromLatin1(encoding));
        return std::nullopt;
    }
    QByteArray bytes(needed, Qt::Uninitialized);
    // Clears the state the measuring pass left behind before the real conversion.
    ucnv_resetFromUnicode(converter.get());
    ucnv_fromUChars(converter.get(), bytes.data(), needed,
                    reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), &status);
    // The buffer has no room for a terminator, so that warning is expected.
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) {
        if (error)
            *error = QStringLiteral("The text holds characters that cannot be written as %1.")
                         .arg(QString::fromLatin1(encoding));
        return std::nullopt;
    }
    return bytes;
}

QList<QByteArray> NoteFile::fallbackEncodings()
{
    // Windows' Western encoding leaves five bytes undefined; Latin-1 defines all 256.
    return {QByteArrayLiteral("US-ASCII"), QByteArrayLiteral("windows-1252"),
            QByteArrayLiteral("ISO-8859-1")};
}

std::pair<QByteArray, QString> NoteFile::detect(const QByteArray &bytes)
{
    // Pure ASCII and empty input end here and are reported as UTF-8.
    if (std::optional<QString> text = decode(bytes, utf8))
        return {utf8, *text};
    const QByteArray detected = detectedEncoding(bytes);
    // A UTF-8 guess is skipped because that decode has already failed.
    if (!detected.isEmpty() && detected != utf8) {
        if (std::optional<QString> text = decode(bytes, detected))
            return {detected, *text};
    }
    // US-ASCII is tried first as the strictest, and ISO-8859-1 last accepts any byte sequence.
    for (const QByteArray &encoding : fallbackEncodings()) {
        if (std::optional<QString> text = decode(bytes, encoding))
            return {encoding, *text};
    }
    return {utf8, QString()};
}

bool NoteFile::isNotText(const QByteArray &bytes)
{
    // A NUL byte without a Unicode byte order mark means binary at once.
    if (bytes.contains('\0') && !hasUnicodeByteOrderMark(bytes))
        return true;
    const auto [encoding, text] = detect(bytes);
    // Non-empty bytes that decoded to nothing failed every encoding.
    if (!bytes.isEmpty() && text.isEmpty())
        return true;
    // Every candidate reads any byte in the end, so the characters decide: a text
    // holds line ends and tabs, not a run of control characters.
    qsizetype controls = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool allowed =
            u == '\t' || u == '\n' || u == '\v' || u == '\f' || u == '\r' || u == 0x1A || u == 0x1B;
        if ((u < 0x20 && !allowed) || (u >= 0x7F && u <= 0x9F))
            ++controls;
    }
    // More than one control character in 50 means binary: of 1000 characters, 21 controls are
    // binary and 20 are not. DEL and the C1 range count, while tab, line ends, 0x1A and 0x1B do
    // not.
    return controls * 50 > text.size();
}

NoteFile::ReadResult NoteFile::read(const QString &path)
{
    ReadResult result;
    result.encoding = utf8;
    // A dangling link counts as existing but not ok, which sets it apart from a missing file.
    if (isBrokenLink(path)) {
        result.exists = true;
        result.error = QStringLiteral("The link %1 leads nowhere.").arg(path);
        return result;
    }
    QFile file(path);
    // A missing file is ok, with empty text and UTF-8, and exists stays false.
    if (!file.exists()) {
        result.ok = true;
        return result;
    }
    result.exists = true;
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.error = file.errorString();
        return result;
    }
    file.close();
    auto [encoding, text] = detect(bytes);
    result.ok = true;
    result.notText = isNotText(bytes);
    result.encoding = encoding;
    result.text = text;
    result.bytes = bytes;
    result.modified = modificationDate(path);
    return result;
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
    // The stored attribute is the UTC text that write leaves. An unreadable one falls through to
    // the birth time, then to the last modification.
    if (const std::optional<QByteArray> stored =
            FileAttributes::read(path, QLatin1String(CreationDateAttribute))) {
        const QDateTime date =
            QDateTime::fromString(QString::fromLatin1(*stored), Qt::ISODateWithMs);
        if (date.isValid())
            return date.toLocalTime();
    }
    const QDateTime birth = info.birthTime();
    return birth.isValid() ? birth : info.lastModified();
}

QDateTime NoteFile::modificationDate(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.lastModified() : QDateTime();
}

NoteFile::WriteResult NoteFile::write(const QString &path, const QString &text,
                                      const QByteArray &encoding)
{
    WriteResult result;
    QString error;
    // Encoding happens first, so text that cannot be encoded leaves the disk untouched.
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
        // The link must resolve to a regular file, so a folder target is refused as well.
        if (target.isEmpty() || !QFileInfo(target).isFile()) {
            result.failure = Failure::Link;
            result.error = QStringLiteral("The link %1 leads nowhere.").arg(path);
            return result;
        }
    }
    const QFileInfo info(target);
    result.created = !info.exists();
    if (result.created) {
        // A new file's folder is created before the write.
        if (!FileManager::createDirectory(info.absolutePath(), &error)) {
            result.failure = Failure::Io;
            result.error = error;
            return result;
        }
    }

    // What the new file must carry over from the old one.
    QList<std::pair<QString, QByteArray>> attributes;
    QFileDevice::Permissions permissions;
    const QString creationName = QLatin1String(CreationDateAttribute);
    QByteArray creation;
    // The atomic write replaces the file, so the permissions and every readable extended attribute
    // are collected beforehand. An existing creation attribute travels with them. Otherwise the
    // birth time, or the last modification, is stored once in UTC.
    if (!result.created) {
        permissions = QFile::permissions(target);
        for (const QString &name : FileAttributes::list(target)) {
            if (std::optional<QByteArray> value = FileAttributes::read(target, name))
                attributes.append({name, *value});
        }
        // The new file's birth time will be now: keep the first one known.
        if (!FileAttributes::read(target, creationName)) {
            const QDateTime birth =
                info.birthTime().isValid() ? info.birthTime() : info.lastModified();
            creation = birth.toUTC().toString(Qt::ISODateWithMs).toLatin1();
        }
    } else {
        // A new file records the current time as its creation.
        creation = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toLatin1();
    }

    if (!FileManager::writeFileAtomically(target, *bytes, &error)) {
        result.failure = Failure::Io;
        result.error = error;
        return result;
    }
    // These are restored only for a replaced file; a new file keeps its defaults.
    if (!result.created) {
        QFile::setPermissions(target, permissions);
        for (const auto &[name, value] : attributes)
            FileAttributes::write(target, name, value);
    }
    if (!creation.isEmpty())
        FileAttributes::write(target, creationName, creation);
    result.ok = true;
    result.bytes = *bytes;
    // When path was a link, this is the resolved target, not the link's path.
    result.writtenPath = target;
    result.modified = modificationDate(target);
    return result;
}
