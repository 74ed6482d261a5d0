/*
 * Does the file work behind the note commands: renaming, copying, moving and trashing a note
 * together with its attachment folder, restoring it, and repairing what an interrupted change left
 * behind in a notebook folder. A plain note keeps its attachments in a folder beside it named
 * after its title; a package note carries them inside. Renames and moves that take two steps write
 * an UnfinishedJournal in the source folder. Copies are built and compared in a staging folder
 * inside the destination and are marked whole before they are moved into place. Because of the
 * journal and the marker, repairInterrupted can finish or clear either kind of change after a
 * stop. Two hooks let tests replace the copier and watch named steps.
 */
#include "library/notes/notefileoperations.h"

#include "library/notefile/notefile.h"
#include "library/notefile/notelisting.h"
#include "platform/fileattributes.h"
#include "platform/filemanager.h"
#include "platform/regularfile.h"
#include "platform/trash.h"
#include "shared/unfinishedjournal.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Empty unless a test sets a copier; copyItem then uses it instead of FileManager.
NoteFileOperations::Copier &copierOverride()
{
    static NoteFileOperations::Copier copier;
    return copier;
}

std::function<void(const char *)> &stepHook()
{
    // Empty unless a test sets a hook; each step() call is passed to it.
    static std::function<void(const char *)> hook;
    return hook;
}

// Reports a named checkpoint, such as "note renamed" or "staged", to the test hook if one is set.
// The checkpoints mark the points where a stop would leave a change half done.
void step(const char *name)
{
    if (const auto &hook = stepHook())
        hook(name);
}

// Written into a staging folder once everything in it is whole and compared.
constexpr char stagedMarker[] = ".complete";

// Used for the staged copies; a test copier can make a copy fail or differ.
bool copyItem(const QString &from, const QString &to, QString *error)
{
    if (const NoteFileOperations::Copier &copier = copierOverride())
        return copier(from, to, error);
    return FileManager::copyItem(from, to, error);
}

// Builds a Result that carries only the error; the success paths set ok and fileName themselves.
NoteFileOperations::Result failure(const QString &error)
{
    NoteFileOperations::Result result;
    result.error = error;
    return result;
}

// lstat, so a symbolic link is examined as a link rather than through to what it points to.
bool lstatPath(const QString &path, struct stat *info)
{
    return ::lstat(QFile::encodeName(path).constData(), info) == 0;
}

QString linkTarget(const QString &path)
{
    QByteArray buffer(PATH_MAX, '\0');
    // readlink writes no terminating zero, so the length it returns cuts the buffer; a failure
    // gives an empty string.
    const ssize_t length =
        ::readlink(QFile::encodeName(path).constData(), buffer.data(), size_t(buffer.size() - 1));
    return length < 0 ? QString() : QFile::decodeName(buffer.left(length));
}

bool sameFileBytes(const QString &a, const QString &b)
{
    // Compared in pieces, so no size bound; but only two regular files, neither
    // waited for should one have become a FIFO. Each closes with its QFile.
    QString error;
    const int firstFd = RegularFile::open(a, -1, &error);
    if (firstFd < 0)
        return false;
    QFile first;
    first.open(firstFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    const int secondFd = RegularFile::open(b, -1, &error);
    if (secondFd < 0)
        return false;
    QFile second;
    second.open(secondFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    // Files of different sizes differ, and are found so before any read.
    if (first.size() != second.size())
        return false;
    // The buffers are made once per thread: fresh memory for every file costs a page
    // fault for each of its pages, more than the comparison itself.
    constexpr qint64 chunk = 1 << 20;
    thread_local std::vector<char> left(chunk);
    thread_local std::vector<char> right(chunk);
    // Example: two 2.5 MiB files take reads of 1 MiB, 1 MiB and 0.5 MiB. The fourth read of the
    // first file returns 0, and the second file must then be at its end as well.
    for (;;) {
        const qint64 got = first.read(left.data(), chunk);
        if (got < 0)
            return false;
        if (got == 0)
            return second.read(right.data(), 1) == 0;
        // For each piece, the second file must give exactly as many bytes as the first did, and
        // the bytes must match.
        if (second.read(right.data(), got) != got ||
            std::memcmp(left.data(), right.data(), size_t(got)) != 0)
            return false;
    }
}

// The copy gets what a note carries besides its bytes: its user attributes (label,
// caret) and, for files, its modification date, which the note list shows.
void copyMetadata(const QString &from, const QString &to)
{
    struct stat info;
    // Links are left as they are. A directory takes its own attributes and then recurses into each
    // entry; a file ends by taking the modification time.
    if (!lstatPath(from, &info) || S_ISLNK(info.st_mode))
        return;
    for (const QString &name : FileAttributes::list(from)) {
        if (const std::optional<QByteArray> value = FileAttributes::read(from, name))
            FileAttributes::write(to, name, *value);
    }
    if (S_ISDIR(info.st_mode)) {
        for (const QString &name : FileManager::contentsOfDirectory(from))
            copyMetadata(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name);
        return;
    }
    QFile copy(to);
    // Opened read-write so that setFileTime has a handle; nothing is written to the file.
    if (copy.open(QIODevice::ReadWrite))
        copy.setFileTime(QFileInfo(from).lastModified(), QFileDevice::FileModificationTime);
}

bool sameFileSystem(const QString &a, const QString &b)
{
    // stat follows links. If either path cannot be examined the two count as different, which
    // sends moveNote down the copy path.
    struct stat first;
    struct stat second;
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev;
}

QString withSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// A change of a note in two steps (the note, then its attachment folder; or a copy,
// then the original's removal) is journaled in the note's folder. Lines: what
// ("rename" or "move"), the note's file name, the folder it goes to, and its file
// name there (empty when not known yet).
// Finishes what a journal in `folder` says was under way when the program stopped.
void finishFromJournal(const QString &folder, const QStringList &lines)
{
    // The journal needs four lines and a plain file name in its second line; any other journal is
    // left unacted on, and repairInterrupted removes it anyway.
    if (lines.size() < 4 || lines[1].isEmpty() || lines[1].contains(QLatin1Char('/')))
        return;
    const QString fileName = lines[1];
    const QString target = withSlash(lines[2]);
    const QString extension = NoteListing::pathExtension(fileName);
    const bool package = NoteFile::isPackageExtension(extension);
    const QString note = folder + fileName;
    const QString attachments =
        package ? QString() : folder + NoteListing::deletingPathExtension(fileName);
    const bool attachmentsLeft = !attachments.isEmpty() && FileManager::isDirectory(attachments);
    if (lines[0] == QLatin1String("rename")) {
        // The note has its new name; its attachment folder still the old one.
        const QString newName = lines[3];
        if (newName.isEmpty() || newName.contains(QLatin1Char('/')) || package)
            return;
        const QString newAttachments = target + NoteListing::deletingPathExtension(newName);
        // The attachments are moved only in the state that a stop between the two renames leaves:
        // old note gone, new note present, attachments still under the old title and nothing yet
        // at the new one.
        if (!FileManager::fileExists(note) && FileManager::fileExists(target + newName) &&
            attachmentsLeft && !FileManager::fileExists(newAttachments))
            FileManager::moveItem(attachments, newAttachments);
        return;
    }
    if (lines[0] != QLatin1String("move"))
        return;
    // A copy into another file system: a whole staged copy is put in place first.
    NoteFileOperations::removeIncompleteCopies(target);
    const QString title = NoteListing::deletingPathExtension(fileName);
    for (int n = 1; n < 1000; ++n) {
        const QString candidateTitle = n == 1 ? title : QStringLiteral("%1 (%2)").arg(title).arg(n);
        const QString candidate =
            extension.isEmpty() ? candidateTitle : candidateTitle + QLatin1Char('.') + extension;
        const QString copy = target + candidate;
        const QString copyAttachments = package ? QString() : target + candidateTitle;
        // freeFileName takes the first number whose note name and attachment name are both free.
        // Reaching such a number means the copy would have been at an earlier one.
        if (!FileManager::fileExists(copy) &&
            (package || !FileManager::fileExists(copyAttachments)))
            return; // past the names the copy could have taken: it was never made
        // A number at which only the attachment name is taken is not the copy either.
        if (!FileManager::fileExists(copy))
            continue;
        // Only an original that its copy holds whole goes: nothing is lost either way.
        const bool noteCopied =
            !FileManager::fileExists(note) || NoteFileOperations::sameContents(note, copy);
        const bool attachmentsCopied =
            !attachmentsLeft || NoteFileOperations::sameContents(attachments, copyAttachments);
        if (!noteCopied || !attachmentsCopied)
            continue;
        // If the original note cannot be removed, its attachments stay as well.
        if (FileManager::fileExists(note) && !FileManager::removeItem(note))
            return;
        if (attachmentsLeft)
            FileManager::removeItem(attachments);
        return;
    }
}

// Copies `from` to `to` and compares the two; a copy that fails or differs is removed.
bool verifiedCopy(const QString &from, const QString &to, QString *error)
{
    // Never copies over an existing item; `error` may be null at every step.
    if (FileManager::fileExists(to)) {
        if (error)
            *error = QStringLiteral("An item named %1 already exists").arg(to);
        return false;
    }
    if (!copyItem(from, to, error)) {
        // A failed copy may leave part of the item behind, so that part is removed.
        if (FileManager::fileExists(to))
            FileManager::removeItem(to);
        return false;
    }
    if (!NoteFileOperations::sameContents(from, to)) {
        FileManager::removeItem(to);
        if (error)
            *error = QStringLiteral("The copy of %1 is not complete").arg(from);
        return false;
    }
    // Metadata is copied only after the comparison, and sameContents looks at types and contents,
    // not at attributes or dates.
    copyMetadata(from, to);
    return true;
}

} // namespace

bool NoteFileOperations::isForbiddenInTitle(QChar c)
{
    // Zero entries in forbiddenTitleCharacters never match.
    for (char16_t forbidden : forbiddenTitleCharacters) {
        if (forbidden && c.unicode() == forbidden)
            return true;
    }
    return false;
}

QString NoteFileOperations::removingForbiddenCharacters(const QString &text)
{
    QString cleaned;
    cleaned.reserve(text.size());
    for (QChar c : text) {
        if (!isForbiddenInTitle(c))
            cleaned.append(c);
    }
    return cleaned;
}

NoteFileOperations::TitleProblem NoteFileOperations::titleProblem(const QString &title,
                                                                  const QString &extension)
{
    // The checks run in this order, so a title holding both a slash and a forbidden character
    // reports Separator.
    if (title.isEmpty())
        return TitleProblem::Empty;
    if (title == QLatin1String(".") || title == QLatin1String(".."))
        return TitleProblem::Reserved;
    for (const QChar c : title) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return TitleProblem::Separator;
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return TitleProblem::Control;
    }
    if (std::any_of(title.begin(), title.end(), isForbiddenInTitle))
        return TitleProblem::Forbidden;
    const QString fileName = extension.isEmpty() ? title : title + QLatin1Char('.') + extension;
    // The limit applies to the encoded file name in bytes, extension included. With a NAME_MAX of
    // 255, a 251-byte title with .txt makes 255 bytes and passes, while a 252-byte title makes 256
    // bytes and does not.
    if (QFile::encodeName(fileName).size() > NAME_MAX)
        return TitleProblem::TooLong;
    return TitleProblem::None;
}

QString NoteFileOperations::attachmentFolderPath(const QString &folderWithSlash,
                                                 const QString &fileName)
{
    // A package keeps its attachments inside itself, so there is no folder beside it.
    if (NoteFile::isPackageExtension(NoteListing::pathExtension(fileName)))
        return QString();
    const QString title = NoteListing::deletingPathExtension(fileName);
    // A note named elsewhere with a character our titles leave out still has its
    // folder; only a name that would lead out of the notebook has none.
    const TitleProblem problem = titleProblem(title, QString());
    if (problem != TitleProblem::None && problem != TitleProblem::Forbidden)
        return QString();
    return withSlash(folderWithSlash) + title;
}

QString NoteFileOperations::existingAttachmentFolder(const QString &folderWithSlash,
                                                     const QString &fileName)
{
    const QString path = attachmentFolderPath(folderWithSlash, fileName);
    return !path.isEmpty() && FileManager::isDirectory(path) ? path : QString();
}

QString NoteFileOperations::attachmentFolderToShow(const QString &folderWithSlash,
                                                   const QString &fileName)
{
    if (NoteFile::isPackageExtension(NoteListing::pathExtension(fileName))) {
        // A package's attachments are its assets subfolder, shown only when that subfolder exists.
        const QString assets = withSlash(folderWithSlash) + fileName + QStringLiteral("/assets");
        return FileManager::isDirectory(assets) ? assets : QString();
    }
    return existingAttachmentFolder(folderWithSlash, fileName);
}

NoteFileOperations::RenameRefusal NoteFileOperations::renameRefusal(const QString &folderWithSlash,
                                                                    const QString &fileName,
                                                                    const QString &newTitle)
{
    const QString extension = NoteListing::pathExtension(fileName);
    if (titleProblem(newTitle, extension) != TitleProblem::None)
        return RenameRefusal::InvalidTitle;
    const QString folder = withSlash(folderWithSlash);
    const QString newName =
        extension.isEmpty() ? newTitle : newTitle + QLatin1Char('.') + extension;
    if (FileManager::fileExists(folder + newName))
        return RenameRefusal::NoteExists;
    // A plain note's title also names its attachment folder: another item of that
    // name would be taken for the note's attachments, or be in the way of them.
    if (!NoteFile::isPackageExtension(extension) && FileManager::fileExists(folder + newTitle))
        return RenameRefusal::AttachmentClash;
    return RenameRefusal::None;
}

NoteFileOperations::Result NoteFileOperations::renameNote(const QString &folderWithSlash,
                                                          const QString &fileName,
                                                          const QString &newTitle)
{
    const QString folder = withSlash(folderWithSlash);
    const QString source = folder + fileName;
    if (!FileManager::fileExists(source))
        return failure(QStringLiteral("No such note: %1").arg(source));
    // Checked again here because the folder may have changed since the sheet judged the title.
    switch (renameRefusal(folder, fileName, newTitle)) {
    case RenameRefusal::None:
        break;
    case RenameRefusal::InvalidTitle:
        return failure(QStringLiteral("“%1” cannot name a note").arg(newTitle));
    case RenameRefusal::NoteExists:
    case RenameRefusal::AttachmentClash:
        return failure(QStringLiteral("An item named “%1” already exists").arg(newTitle));
    }
    const QString extension = NoteListing::pathExtension(fileName);
    const QString newName =
        extension.isEmpty() ? newTitle : newTitle + QLatin1Char('.') + extension;
    const QString attachments = existingAttachmentFolder(folder, fileName);

    Result result;
    std::optional<UnfinishedJournal> journal;
    // Only a rename that has attachments takes two steps, so only then is a journal kept for
    // repairInterrupted.
    if (!attachments.isEmpty())
        journal.emplace(folder, QStringList{QStringLiteral("rename"), fileName, folder, newName});
    if (!FileManager::moveItem(source, folder + newName, &result.error))
        return result;
    step("note renamed");
    // If the attachments cannot follow, the note is moved back under its old name, and result
    // keeps the error from the failed move.
    if (!attachments.isEmpty() &&
        !FileManager::moveItem(attachments, folder + newTitle, &result.error)) {
        // Half a rename would part the note from its attachments: take it back.
        FileManager::moveItem(folder + newName, source);
        return result;
    }
    result.ok = true;
    result.fileName = newName;
    return result;
}

QString NoteFileOperations::freeFileName(const QString &destinationFolder, const QString &fileName)
{
    const QString folder = withSlash(destinationFolder);
    const QString title = NoteListing::deletingPathExtension(fileName);
    const QString extension = NoteListing::pathExtension(fileName);
    const bool package = NoteFile::isPackageExtension(extension);
    // A title is taken when its note name exists or, for a plain note, when its attachment folder
    // name exists.
    const auto taken = [&](const QString &candidateTitle) {
        const QString name =
            extension.isEmpty() ? candidateTitle : candidateTitle + QLatin1Char('.') + extension;
        return FileManager::fileExists(folder + name) ||
               (!package && FileManager::fileExists(folder + candidateTitle));
    };
    if (!taken(title))
        return fileName;
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)").arg(title).arg(n);
        if (!taken(candidate))
            return extension.isEmpty() ? candidate : candidate + QLatin1Char('.') + extension;
    }
}

NoteFileOperations::Result NoteFileOperations::copyNote(const QString &sourceFolder,
                                                        const QString &fileName,
                                                        const QString &destinationFolder)
{
    const QString source = withSlash(sourceFolder) + fileName;
    const QString destination = withSlash(destinationFolder);
    if (!FileManager::fileExists(source))
        return failure(QStringLiteral("No such note: %1").arg(source));
    if (!FileManager::isDirectory(destination))
        return failure(QStringLiteral("No such folder: %1").arg(destination));

    const QString newName = freeFileName(destination, fileName);
    const QString newTitle = NoteListing::deletingPathExtension(newName);
    const QString attachments = existingAttachmentFolder(sourceFolder, fileName);

    // Everything is copied into a folder of its own first; the notebook sees the
    // copy only once it is whole.
    const QString stagingRoot = destination + QLatin1String(stagingFolderName);
    Result result;
    if (!FileManager::createDirectory(stagingRoot, &result.error))
        return result;
    // The staging folder's name starts with this process's ID and a dash, which is the prefix
    // removeIncompleteCopies skips. mkdtemp replaces the six X characters to make the name unique.
    QByteArray pattern =
        QFile::encodeName(stagingRoot) + '/' + QByteArray::number(qint64(::getpid())) + "-XXXXXX";
    // If the folder cannot be made, the root is removed as well, but only when it is empty: rmdir
    // fails and leaves it while other staging folders are in it.
    if (!::mkdtemp(pattern.data())) {
        result.error = QStringLiteral("Cannot create a folder in %1: %2")
                           .arg(stagingRoot, QString::fromLocal8Bit(std::strerror(errno)));
        ::rmdir(QFile::encodeName(stagingRoot).constData());
        return result;
    }
    const QString staging = QFile::decodeName(pattern) + QLatin1Char('/');
    // abandon returns result with whatever error the failing step wrote into it.
    const auto abandon = [&] {
        FileManager::removeItem(staging);
        ::rmdir(QFile::encodeName(stagingRoot).constData()); // only when nothing else is in it
        return result;
    };

    if (!attachments.isEmpty()) {
        if (!verifiedCopy(attachments, staging + newTitle, &result.error))
            return abandon();
        step("attachments staged");
    }
    if (!verifiedCopy(source, staging + newName, &result.error))
        return abandon();
    step("note staged");
    // The marker is written last, after both comparisons. Only a staging folder that holds it is
    // whole, and removeIncompleteCopies puts only such folders in place.
    if (!FileManager::writeFileAtomically(staging + QLatin1String(stagedMarker), QByteArray(),
                                          &result.error))
        return abandon();
    step("staged");

    // Into place: the attachments before the note, so that the note never stands in
    // the notebook without them.
    if (!attachments.isEmpty()) {
        if (!FileManager::moveItem(staging + newTitle, destination + newTitle, &result.error))
            return abandon();
        step("attachments placed");
    }
    // If the note cannot be placed, its attachments go back into staging, so abandon removes them
    // and the notebook is left as before.
    if (!FileManager::moveItem(staging + newName, destination + newName, &result.error)) {
        if (!attachments.isEmpty())
            FileManager::moveItem(destination + newTitle, staging + newTitle);
        return abandon();
    }
    FileManager::removeItem(staging);
    ::rmdir(QFile::encodeName(stagingRoot).constData());
    result.ok = true;
    result.fileName = newName;
    return result;
}

int NoteFileOperations::removeIncompleteCopies(const QString &folderWithSlash)
{
    const QString stagingRoot = withSlash(folderWithSlash) + QLatin1String(stagingFolderName);
    if (!FileManager::isDirectory(stagingRoot))
        return 0;
    const QString destination = withSlash(folderWithSlash);
    // Folders of this process belong to a copy running now and are left alone. Every other folder
    // is counted as handled, whether whole or not.
    const QString ownPrefix = QString::number(qint64(::getpid())) + QLatin1Char('-');
    int handled = 0;
    for (const QString &name : FileManager::contentsOfDirectory(stagingRoot)) {
        if (name.startsWith(ownPrefix))
            continue; // a copy this process is making now
        const QString staging = stagingRoot + QLatin1Char('/') + name + QLatin1Char('/');
        ++handled;
        if (FileManager::isDirectory(staging) &&
            FileManager::fileExists(staging + QLatin1String(stagedMarker))) {
            // Whole and compared before the stop: put in place what is not there yet,
            // attachments before the note, never over anything.
            QStringList items = FileManager::contentsOfDirectory(staging);
            items.removeAll(QLatin1String(stagedMarker));
            // Directories sort before files, keeping their order otherwise, so attachment folders
            // are placed before their note.
            std::stable_sort(items.begin(), items.end(), [&](const QString &a, const QString &b) {
                return FileManager::isDirectory(staging + a) &&
                       !FileManager::isDirectory(staging + b);
            });
            for (const QString &item : items) {
                // Nothing already in the notebook is replaced; whatever stays in staging is
                // removed with it next.
                if (!FileManager::fileExists(destination + item))
                    FileManager::moveItem(staging + item, destination + item);
            }
        }
        // Removed in every case: a staging folder without the marker holds a copy that never
        // finished.
        FileManager::removeItem(staging);
    }
    ::rmdir(QFile::encodeName(stagingRoot).constData());
    return handled;
}

int NoteFileOperations::repairInterrupted(const QString &folderWithSlash)
{
    const QString folder = withSlash(folderWithSlash);
    int repaired = 0;
    // Each journal is acted on once and then deleted, whether or not finishFromJournal could
    // complete its change.
    for (const UnfinishedJournal::Entry &journal : UnfinishedJournal::leftBehind(folder, false)) {
        finishFromJournal(folder, journal.lines);
        FileManager::removeItem(journal.path);
        ++repaired;
    }
    // Then the staging folders of copies that were being made into this folder.
    repaired += removeIncompleteCopies(folder);
    repaired += FileManager::removeLeftoverTemporaryFiles(folder);
    // A package's text is written beside it inside the package.
    for (const QString &name : FileManager::contentsOfDirectory(folder)) {
        if (NoteFile::isPackageExtension(NoteListing::pathExtension(name)) &&
            FileManager::isDirectory(folder + name))
            repaired += FileManager::removeLeftoverTemporaryFiles(folder + name);
    }
    return repaired;
}

void NoteFileOperations::setStepHookForTesting(std::function<void(const char *step)> hook)
{
    stepHook() = std::move(hook);
}

NoteFileOperations::Result NoteFileOperations::moveNote(const QString &sourceFolder,
                                                        const QString &fileName,
                                                        const QString &destinationFolder,
                                                        MoveMethod method, bool *sourceLeft)
{
    // Reset first, so the flag is false on every early failure.
    if (sourceLeft)
        *sourceLeft = false;
    const QString source = withSlash(sourceFolder) + fileName;
    const QString destination = withSlash(destinationFolder);
    if (!FileManager::fileExists(source))
        return failure(QStringLiteral("No such note: %1").arg(source));
    if (!FileManager::isDirectory(destination))
        return failure(QStringLiteral("No such folder: %1").arg(destination));
    const QString attachments = existingAttachmentFolder(sourceFolder, fileName);

    // Both the note and any attachments must be on the destination's file system; otherwise the
    // move takes the copy path.
    if (method == MoveMethod::Automatic && sameFileSystem(source, destination) &&
        (attachments.isEmpty() || sameFileSystem(attachments, destination))) {
        // Within one file system a rename moves the note whole, dates and all, and
        // never leaves two copies or none.
        const QString newName = freeFileName(destination, fileName);
        Result result;
        std::optional<UnfinishedJournal> journal;
        // Journaled in the source folder and naming the destination, so that finishFromJournal can
        // move the attachments after the note if a stop falls between the two.
        if (!attachments.isEmpty())
            journal.emplace(withSlash(sourceFolder),
                            QStringList{QStringLiteral("rename"), fileName, destination, newName});
        if (!FileManager::moveItem(source, destination + newName, &result.error))
            return result;
        step("note renamed");
        if (!attachments.isEmpty() &&
            !FileManager::moveItem(attachments,
                                   destination + NoteListing::deletingPathExtension(newName),
                                   &result.error)) {
            FileManager::moveItem(destination + newName, source);
            return result;
        }
        result.ok = true;
        result.fileName = newName;
        return result;
    }

    // The journal lets repairInterrupted remove the original after a stop, but only once a whole
    // copy is found. Its fourth line stays empty because copyNote chooses the name.
    UnfinishedJournal journal(withSlash(sourceFolder), QStringList{QStringLiteral("move"), fileName,
                                                                   destination, QString()});
    // copyNote picks its own free name, so result.fileName is the name the caller must show.
    Result result = copyNote(sourceFolder, fileName, destinationFolder);
    if (!result.ok)
        return result;
    QString error;
    // The note goes before its attachments. A failure at either step leaves the copy in place with
    // result.ok still true, sourceLeft set and the error carried.
    bool removed = FileManager::removeItem(source, &error);
    if (removed)
        step("original removed");
    if (removed && !attachments.isEmpty())
        removed = FileManager::removeItem(attachments, &error);
    if (!removed) {
        if (sourceLeft)
            *sourceLeft = true;
        result.error = error;
    }
    return result;
}

NoteFileOperations::Result NoteFileOperations::trashNote(const QString &folderWithSlash,
                                                         const QString &fileName, Trashed *trashed)
{
    const QString note = withSlash(folderWithSlash) + fileName;
    if (!FileManager::fileExists(note))
        return failure(QStringLiteral("No such note: %1").arg(note));
    const QString attachments = existingAttachmentFolder(folderWithSlash, fileName);
    Trashed where;
    where.notePath = note;
    Result result;
    // The note goes to the trash first; noteInTrash records where it landed, for restoreNote.
    if (!Trash::moveToTrash(note, &where.noteInTrash, &result.error))
        return result;
    if (!attachments.isEmpty()) {
        where.attachmentsPath = attachments;
        if (!Trash::moveToTrash(attachments, &where.attachmentsInTrash, &result.error)) {
            // The note goes only with its attachments, so that undo finds both.
            Trash::restore(where.noteInTrash, note);
            return result;
        }
    }
    // `trashed` is filled only when both the note and any attachments are in the trash.
    if (trashed)
        *trashed = where;
    result.ok = true;
    result.fileName = fileName;
    return result;
}

NoteFileOperations::Result NoteFileOperations::restoreNote(const Trashed &trashed)
{
    Result result;
    // An item now standing at the attachment path would block their return, so nothing is restored
    // at all.
    if (!trashed.attachmentsPath.isEmpty() && FileManager::fileExists(trashed.attachmentsPath)) {
        result.error =
            QStringLiteral("An item named %1 already exists").arg(trashed.attachmentsPath);
        return result;
    }
    // Failing here leaves fileName empty, which restore reads as nothing having come back.
    if (!Trash::restore(trashed.noteInTrash, trashed.notePath, &result.error))
        return result;
    // If only the attachments fail, fileName is set but ok is not, so the note counts as back.
    if (!trashed.attachmentsInTrash.isEmpty() &&
        !Trash::restore(trashed.attachmentsInTrash, trashed.attachmentsPath, &result.error)) {
        // The note is back; its attachments are still in the trash, where the file
        // manager can put them back.
        result.fileName = QFileInfo(trashed.notePath).fileName();
        return result;
    }
    result.ok = true;
    result.fileName = QFileInfo(trashed.notePath).fileName();
    return result;
}

bool NoteFileOperations::sameContents(const QString &a, const QString &b)
{
    struct stat first;
    struct stat second;
    // lstat on both paths: a link is compared as a link, and the two file types must match first.
    if (!lstatPath(a, &first) || !lstatPath(b, &second))
        return false;
    if ((first.st_mode & S_IFMT) != (second.st_mode & S_IFMT))
        return false;
    // Two links are the same when their target texts are equal.
    if (S_ISLNK(first.st_mode))
        return linkTarget(a) == linkTarget(b);
    if (S_ISDIR(first.st_mode)) {
        bool readA = false;
        bool readB = false;
        // The entry names must match in the order contentsOfDirectory returns them, and both
        // listings must have been read; then each entry is compared in turn.
        const QStringList names = FileManager::contentsOfDirectory(a, &readA);
        if (names != FileManager::contentsOfDirectory(b, &readB) || !readA || !readB)
            return false;
        for (const QString &name : names) {
            if (!sameContents(a + QLatin1Char('/') + name, b + QLatin1Char('/') + name))
                return false;
        }
        return true;
    }
    // Any other type, such as a FIFO or a device, is never taken as the same.
    if (!S_ISREG(first.st_mode))
        return false;
    return sameFileBytes(a, b);
}

void NoteFileOperations::setCopierForTesting(Copier copier)
{
    copierOverride() = std::move(copier);
}
