#include "documents/textbundle.h"

#include "documents/workfolder.h"
#include "platform/bundle.h"
#include "platform/filemanager.h"
#include "platform/log.h"
#include "platform/regularfile.h"
#include "platform/ziparchive.h"
#include "shared/appsupportfilepaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <memory>
#include <vector>

#include <cerrno>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The identifiers that the publishers of these two formats declare.
const QString markdownType = QStringLiteral("net.daringfireball.markdown");
const QString multiMarkdownType = QStringLiteral("net.multimarkdown.text");

struct LanguageRow
{
    const char *language;
    const char *type; // nullptr: the published Markdown identifier
    const char *extension;
};

const LanguageRow languageRows[] = {
    {"markdown", nullptr, "md"},
    {"multimarkdown", "net.multimarkdown.text", "mmd"},
    {"textile", "com.quendra.textile", "tex"},
    {"wikitext", "com.quendra.wikitext", "wiki"},
    {"bbcode", "com.quendra.bbcode", "bbc"},
    {"zephyl", "com.quendra.zephyl", "txt"},
    {"html", "public.html", "html"},
    {"tallyon", "com.quendra.tallyon", "txt"},
    {"markdownextra", "com.quendra.markdownextra", "txt"},
};

const LanguageRow *rowFor(const QString &markupLang)
{
    const QString lower = markupLang.toLower();
    for (const LanguageRow &row : languageRows)
        if (lower == QLatin1String(row.language))
            return &row;
    return nullptr;
}

// Searched in this order, so that "multimarkdown" and "markdownextra" are found
// before the "markdown" they contain.
const char *const typeSearchOrder[] = {"multimarkdown", "markdownextra", "markdown",
                                       "textile",       "wikitext",      "bbcode",
                                       "zephyl",        "html",          "tallyon"};

QString stagingName()
{
    return QStringLiteral("textbundleTemp.textbundle");
}

// A work folder of its own for every write and every unpacking, in the support folder:
// two of them at once (an export on a worker, a package note saved by the window)
// never see each other's files. Each is locked while in use and removed afterwards;
// the ones a killed process left behind go when the next one is made.
const QString writeFolderPrefix = QStringLiteral("textbundle-");
const QString unpackFolderPrefix = QStringLiteral("textbundleTemp-");

std::unique_ptr<WorkFolder> freshWorkFolder(const QString &prefix)
{
    Textbundle::removeStaleWorkFolders();
    return std::make_unique<WorkFolder>(prefix);
}

// Unpacked TextPacks, until cleanTextpackTempFiles removes them.
QMutex unpackedMutex;
std::vector<std::unique_ptr<WorkFolder>> unpackedFolders;

// A package's parts are read as a note is: a FIFO or a device named like one (or a
// link to one) is no part, and nothing is read past a limit, whatever the file
// reports. Its metadata is a few lines.
constexpr qint64 largestInfoFile = 1024 * 1024;

std::optional<QVariantMap> parseInfo(const QString &packagePath)
{
    const RegularFile::Contents contents =
        RegularFile::readWhole(packagePath + QStringLiteral("/info.json"), largestInfoFile);
    if (!contents.ok) {
        Log::message(QStringLiteral("Cannot read the package's metadata: %1").arg(contents.error));
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(contents.bytes);
    if (!document.isObject())
        return std::nullopt;
    return document.object().toVariantMap();
}

// A sibling of `target` for staging a copy, so that the final rename stays on one
// file system and the target appears complete or not at all.
QString partialSibling(const QString &target)
{
    const QFileInfo info(target);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() +
           QStringLiteral(".partial-%1").arg(::getpid());
}

// The name of a process's program, as its executable's file name; empty when it
// cannot be told (no such process, or one not ours to look at).
QString programOf(const QString &procEntry)
{
    QString target = QFile::symLinkTarget(procEntry + QStringLiteral("/exe"));
    // A program replaced on disk while it runs (an update) is still the same program.
    const QString replaced = QStringLiteral(" (deleted)");
    if (target.endsWith(replaced))
        target.chop(replaced.size());
    return QFileInfo(target).fileName();
}

// Whether the process numbered `pid` is this program running (this process or
// another): a number no process has, or one another program took over since, is
// not. When that cannot be told, it counts as running.
bool isThisProgramRunning(qint64 pid)
{
    if (pid == qint64(::getpid()))
        return true;
    if (pid <= 0 || pid != qint64(pid_t(pid)))
        return false;
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return false;
    const QString program = programOf(QStringLiteral("/proc/%1").arg(pid));
    const QString ours = programOf(QStringLiteral("/proc/self"));
    return program.isEmpty() || ours.isEmpty() || program == ours;
}

// What a write killed between its copy and its rename left beside `target`: the
// staged copies (see partialSibling()) of that very target by processes of this
// program that are gone. Only items of this user's, never a link (nor what it
// leads to), and nothing named otherwise.
void removeLeftOverPartials(const QString &target)
{
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    const QRegularExpression pattern(QStringLiteral("^\\.") +
                                     QRegularExpression::escape(info.fileName()) +
                                     QStringLiteral("\\.partial-([1-9][0-9]{0,9})$"));
    const QStringList names = QDir(folder).entryList(
        {QStringLiteral(".*.partial-*")}, QDir::AllEntries | QDir::Hidden | QDir::System |
                                              QDir::NoDotAndDotDot | QDir::CaseSensitive);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch() || isThisProgramRunning(match.captured(1).toLongLong()))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        struct stat item;
        if (::lstat(QFile::encodeName(path).constData(), &item) != 0 ||
            item.st_uid != ::geteuid() || !(S_ISDIR(item.st_mode) || S_ISREG(item.st_mode)))
            continue;
        // Links inside a copied package are removed as links, never followed.
        const bool removed =
            S_ISDIR(item.st_mode) ? QDir(path).removeRecursively() : QFile::remove(path);
        if (!removed)
            Log::message(QStringLiteral("Cannot remove the left-over copy %1").arg(path));
    }
}

bool copyIntoPlace(const QString &from, const QString &to, QString *error)
{
    if (FileManager::fileExists(to)) {
        if (error)
            *error = QStringLiteral("An item named %1 already exists").arg(to);
        return false;
    }
    removeLeftOverPartials(to);
    const QString partial = partialSibling(to);
    if (FileManager::fileExists(partial))
        FileManager::removeItem(partial);
    if (!FileManager::copyItem(from, partial, error))
        return false;
    if (!FileManager::moveItem(partial, to, error)) {
        FileManager::removeItem(partial);
        return false;
    }
    return true;
}
} // namespace

QString Textbundle::markupIdentifierForName(const QString &markupLang)
{
    const LanguageRow *row = rowFor(markupLang);
    return row && row->type ? QString::fromLatin1(row->type) : markdownType;
}

QString Textbundle::markupExtension(const QString &markupLang)
{
    const LanguageRow *row = rowFor(markupLang);
    return QString::fromLatin1(row ? row->extension : "md");
}

QString Textbundle::infoJSONWithMarkupIdentifier(const QString &identifier)
{
    return QStringLiteral("{\n"
                          "\"version\" : 2,\n"
                          "\"type\": \"%1\",\n"
                          "\"transient\" : false,\n"
                          "\"creatorIdentifier\" : \"%2\"\n"
                          "}")
        .arg(identifier, Bundle::identifier());
}

std::optional<QString> Textbundle::markupLanguageForType(const QString &type)
{
    const QString lower = type.toLower();
    for (const char *language : typeSearchOrder)
        if (lower.contains(QLatin1String(language)))
            return QString::fromLatin1(language);
    return std::nullopt;
}

QString Textbundle::textFileNameIn(const QString &packagePath)
{
    // A file named "text.<ext>" is the text; only when there is none does any
    // other name holding "text." count, so that "context.md" never wins over it.
    const QStringList names = FileManager::contentsOfDirectory(packagePath);
    QString fallback;
    for (const QString &name : names) {
        if (!name.contains(QLatin1String("text.")))
            continue;
        if (name.startsWith(QLatin1String("text.")) &&
            !FileManager::isDirectory(packagePath + QLatin1Char('/') + name))
            return name;
        if (fallback.isNull())
            fallback = name;
    }
    return fallback;
}

QString Textbundle::stageIn(const QString &work, const QString &text, const QStringList &withAssets,
                            const QString &andMarkupLang, const QString &atFinalPath)
{
    QString extension = markupExtension(andMarkupLang);
    QByteArray info = infoJSONWithMarkupIdentifier(markupIdentifierForName(andMarkupLang)).toUtf8();

    if (!atFinalPath.isEmpty()) {
        if (std::optional<QVariantMap> existing = parseInfo(atFinalPath)) {
            existing->insert(QStringLiteral("type"), markupIdentifierForName(andMarkupLang));
            info = QJsonDocument(QJsonObject::fromVariantMap(*existing))
                       .toJson(QJsonDocument::Indented);
            const QString existingText = textFileNameIn(atFinalPath);
            if (!existingText.isEmpty())
                extension = QFileInfo(existingText).suffix();
        }
    }

    const QString staging = work + QLatin1Char('/') + stagingName();
    QString error;
    const auto failed = [&](const QString &message) {
        Log::message(message.arg(error));
        return QString();
    };
    if (!FileManager::createDirectory(staging, &error))
        return failed(QStringLiteral("Cannot make the staging package: %1"));
    if (!FileManager::writeFileAtomically(staging + QStringLiteral("/text.") + extension,
                                          text.toUtf8(), &error)) {
        return failed(QStringLiteral("Writing the text failed: %1"));
    }
    if (!FileManager::writeFileAtomically(staging + QStringLiteral("/info.json"), info, &error)) {
        return failed(QStringLiteral("Writing info.json failed: %1"));
    }
    const QString assets = staging + QStringLiteral("/assets");
    if (!FileManager::createDirectory(assets, &error)) {
        return failed(QStringLiteral("Making the assets folder failed: %1"));
    }
    for (const QString &asset : withAssets) {
        const QString target = assets + QLatin1Char('/') + QFileInfo(asset).fileName();
        if (!FileManager::copyItem(asset, target, &error))
            Log::message(QStringLiteral("Copying an asset failed: %1").arg(error));
    }

    if (!atFinalPath.isEmpty() && FileManager::fileExists(atFinalPath)) {
        bool listed = false;
        const QStringList names = FileManager::contentsOfDirectory(atFinalPath, &listed);
        if (!listed)
            Log::message(QStringLiteral("Error %1").arg(atFinalPath));
        for (const QString &name : names) {
            const QString stem = QFileInfo(name).completeBaseName();
            const QString base = stem.isEmpty() ? name : stem;
            if (base == QLatin1String("text") || base == QLatin1String("info") ||
                base == QLatin1String("assets"))
                continue;
            if (!FileManager::copyItem(atFinalPath + QLatin1Char('/') + name,
                                       staging + QLatin1Char('/') + name, &error))
                Log::message(QStringLiteral("Error Copy Custom Item %1").arg(error));
        }
    }
    return staging;
}

bool Textbundle::writeTextbundleForString(const QString &text, const QString &toFile,
                                          const QStringList &withAssets,
                                          const QString &andMarkupLang, const QString &atRealPath)
{
    const std::unique_ptr<WorkFolder> work = freshWorkFolder(writeFolderPrefix);
    if (!work->isValid())
        return false;
    const QString staging = stageIn(work->path(), text, withAssets, andMarkupLang, atRealPath);
    if (staging.isNull())
        return false;
    QString error;
    const bool written = copyIntoPlace(staging, toFile, &error);
    if (!written)
        Log::message(QStringLiteral("Writing the package failed: %1").arg(error));
    return written;
}

bool Textbundle::writeTextpackForString(const QString &text, const QString &toFile,
                                        const QStringList &withAssets, const QString &andMarkupLang)
{
    const std::unique_ptr<WorkFolder> workFolder = freshWorkFolder(writeFolderPrefix);
    if (!workFolder->isValid())
        return false;
    const QString work = workFolder->path();
    const QString staging = stageIn(work, text, withAssets, andMarkupLang);
    if (staging.isNull())
        return false;

    // The archive's root folder is named after the archive, as a reader expects.
    const QString bundleName =
        QFileInfo(toFile).completeBaseName().isEmpty()
            ? QFileInfo(toFile).fileName() + QStringLiteral(".textbundle")
            : QFileInfo(toFile).completeBaseName() + QStringLiteral(".textbundle");
    const QString archive = work + QStringLiteral("/tempfile.textpack");
    QString error;
    const bool written = ZipArchive::createFromFolder(staging, archive, bundleName, &error) &&
                         copyIntoPlace(archive, toFile, &error);
    if (!written)
        Log::message(QStringLiteral("Writing the TextPack %1 failed: %2").arg(toFile, error));
    return written;
}

std::optional<QVariantMap> Textbundle::readTextbundleFromPath(const QString &path)
{
    using namespace TextbundleReadResult;
    if (!FileManager::fileExists(path)) {
        Log::message(QStringLiteral("The file %1 is not available.").arg(path));
        return std::nullopt;
    }
    const QString textName = textFileNameIn(path);
    const QString textPath = path + QLatin1Char('/') + textName;
    QString text;
    if (!textName.isEmpty()) {
        if (FileManager::leadsOutside(textPath, path)) {
            Log::message(QStringLiteral("The text of %1 lies outside the package.").arg(path));
        } else {
            const RegularFile::Contents contents = RegularFile::readWhole(textPath);
            if (contents.ok)
                text = QString::fromUtf8(contents.bytes);
            else
                Log::message(
                    QStringLiteral("Cannot read the package's text: %1").arg(contents.error));
        }
    }
    QStringList assetNames;
    QStringList assetPaths;
    const QString assetsFolder = path + QStringLiteral("/assets");
    if (FileManager::isDirectory(assetsFolder) && !FileManager::leadsOutside(assetsFolder, path)) {
        for (const QString &name : FileManager::contentsOfDirectory(assetsFolder)) {
            const QString asset = assetsFolder + QLatin1Char('/') + name;
            if (FileManager::leadsOutside(asset, path))
                continue;
            assetNames.append(name);
            assetPaths.append(asset);
        }
    }

    QVariantMap result;
    result.insert(TextbundleFilePath_String, path);
    result.insert(Text_String, text);
    result.insert(TextFilePath, textPath);
    result.insert(AssetsNames_Array, assetNames);
    result.insert(AssetsFilePaths_Array, assetPaths);

    const std::optional<QVariantMap> info = parseInfo(path);
    if (!info) {
        Log::message(QStringLiteral("ERROR: ILLEGAL info.json FILE"));
        result.insert(Markuplang_String, QStringLiteral("markdown"));
        result.insert(JSON_Dictionary, QVariantMap());
        return result;
    }
    QString language = QStringLiteral("markdown");
    const QVariant type = info->value(QStringLiteral("type"));
    if (type.typeId() == QMetaType::QString) {
        const QString lowerType = type.toString().toLower();
        if (std::optional<QString> found = markupLanguageForType(lowerType)) {
            language = *found;
        } else {
            // Said where the package is opened for the user, never from the worker
            // that reads a package for an export.
            Log::message(QStringLiteral("The markup identifier of %1 is %2, which names no "
                                        "language of ours: read as Markdown")
                             .arg(path, lowerType));
            result.insert(UnknownType_String, lowerType);
        }
    }
    result.insert(Markuplang_String, language);
    result.insert(JSON_Dictionary, *info);
    return result;
}

std::optional<QVariantMap> Textbundle::readTextpackFromPath(const QString &path)
{
    std::unique_ptr<WorkFolder> work = freshWorkFolder(unpackFolderPrefix);
    if (!work->isValid())
        return std::nullopt;
    // Unpacked beside the folder's lock, never over it, whatever the archive holds.
    const QString unpack = work->path() + QStringLiteral("/archive");
    QString error;
    // Unpacked straight from where it lies: a copy would be one more thing to clean up.
    if (!FileManager::createDirectory(unpack, &error) ||
        !ZipArchive::extract(path, unpack, &error, archiveLimits())) {
        Log::message(QStringLiteral("Error %1").arg(error));
        return std::nullopt;
    }
    for (const QString &name : FileManager::contentsOfDirectory(unpack)) {
        if (name.contains(QLatin1String(".textbundle")) &&
            FileManager::isDirectory(unpack + QLatin1Char('/') + name)) {
            std::optional<QVariantMap> read =
                readTextbundleFromPath(unpack + QLatin1Char('/') + name);
            const QMutexLocker lock(&unpackedMutex);
            unpackedFolders.push_back(std::move(work));
            return read;
        }
    }
    return std::nullopt;
}

void Textbundle::cleanTextpackTempFiles()
{
    std::vector<std::unique_ptr<WorkFolder>> folders;
    {
        const QMutexLocker lock(&unpackedMutex);
        folders.swap(unpackedFolders);
    }
    // Each goes with its folder.
}

int Textbundle::removeStaleWorkFolders()
{
    return WorkFolder::removeStale(writeFolderPrefix) + WorkFolder::removeStale(unpackFolderPrefix);
}
