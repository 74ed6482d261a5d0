#include "library/notelist/notesearch.h"

#include "library/notefile/notefile.h"
#include "library/notefile/notelisting.h"
#include "library/quicknotes/quicknotesfile.h"
#include "platform/processrunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <chrono>

namespace {

// One grep run's file arguments stay below this many bytes. Linux allows about a
// quarter of the stack limit (2 MiB with the usual 8 MiB) for the arguments and
// the environment together; a large notebook is searched in several runs instead.
constexpr qsizetype batchBytes = 128 * 1024;

// A notebook on a hung network share must not keep a search alive for ever.
constexpr std::chrono::seconds grepTimeLimit(30);

// The quick notes of a notebook: never a hit, whatever the note extension.
bool isQuickNotes(const QString &name)
{
    return name == QLatin1String(QuickNotesFile::fileName);
}

QStringList folderEntries(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    QDir dir(folder);
    if (!dir.exists() || !dir.isReadable())
        return {};
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDir::Unsorted);
}

std::function<void()> &beforeTitleRead()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

void NoteSearch::setBeforeTitleReadForTesting(std::function<void()> hook)
{
    beforeTitleRead() = std::move(hook);
}

QStringList NoteSearch::titleHits(const QString &folder, const QString &text,
                                  const QString &extension)
{
    QStringList hits;
    if (text.isEmpty())
        return hits;
    if (const std::function<void()> &hook = beforeTitleRead())
        hook();
    for (const QString &name : folderEntries(folder)) {
        if (!NoteListing::isNote(name, extension) || isQuickNotes(name))
            continue;
        if (NoteListing::deletingPathExtension(name).contains(text, Qt::CaseInsensitive))
            hits.append(name);
    }
    NoteListing::sortNames(hits);
    return hits;
}

int NoteSearch::exactMatch(const QStringList &files, const QString &text)
{
    if (text.isEmpty())
        return -1;
    const QString upper = text.toUpper();
    int found = -1;
    for (int row = 0; row < files.size(); ++row) {
        const QString title = NoteListing::deletingPathExtension(files.at(row));
        // The note written exactly as typed wins over its namesakes in other case.
        if (title == text)
            return row;
        if (title.toUpper() == upper)
            found = row;
    }
    return found;
}

QStringList NoteSearch::contentCandidates(const QString &folder, const QString &extension)
{
    const bool packages = NoteFile::isPackageExtension(extension);
    QStringList files;
    const QDir dir(folder);
    for (const QString &name : folderEntries(folder)) {
        if (name.startsWith(QLatin1Char('.')) || !NoteListing::isNote(name, extension) ||
            isQuickNotes(name))
            continue;
        const QFileInfo info(dir.filePath(name));
        // A package is searched through (-r); through a link it could lead grep
        // across the whole disk, so only real package folders are.
        if (packages ? (info.isDir() && !info.isSymLink()) : info.isFile())
            files.append(name);
    }
    files.sort();
    return files;
}

QStringList NoteSearch::grepArguments(const QString &text, const QStringList &files, bool packages)
{
    // A fixed string ignoring case; only the names of matching files, each ended
    // by a NUL (a name may hold a line break); binary files, devices and messages
    // about unreadable files skipped.
    QStringList arguments = QStringLiteral("-F -i -l -Z -I -s --devices=skip").split(u' ');
    if (packages)
        arguments << QStringLiteral("-r");
    arguments << QStringLiteral("-e") << text << QStringLiteral("--");
    arguments << files;
    return arguments;
}

QList<QStringList> NoteSearch::batches(const QStringList &files)
{
    QList<QStringList> runs;
    QStringList current;
    qsizetype bytes = 0;
    for (const QString &file : files) {
        const qsizetype size = QFile::encodeName(file).size() + 1;
        if (!current.isEmpty() && bytes + size > batchBytes) {
            runs.append(current);
            current.clear();
            bytes = 0;
        }
        current.append(file);
        bytes += size;
    }
    if (!current.isEmpty())
        runs.append(current);
    return runs;
}

QStringList NoteSearch::hitsFromGrepOutput(const QByteArray &output, const QString &extension)
{
    const bool packages = NoteFile::isPackageExtension(extension);
    QStringList hits;
    QSet<QString> seen;
    for (const QByteArray &line : output.split('\0')) {
        if (line.isEmpty())
            continue;
        const QString path = QFile::decodeName(line);
        QString hit;
        if (packages) {
            // Any file inside a package makes the package a hit.
            const qsizetype slash = path.indexOf(QLatin1Char('/'));
            if (slash <= 0)
                continue;
            hit = path.left(slash);
        } else {
            if (path.contains(QLatin1Char('/')))
                continue;
            hit = path;
        }
        if (!NoteListing::isNote(hit, extension) || isQuickNotes(hit) || seen.contains(hit))
            continue;
        seen.insert(hit);
        hits.append(hit);
    }
    return hits;
}

QStringList NoteSearch::contentHits(const QString &folder, const QString &text,
                                    const QString &extension,
                                    const std::shared_ptr<const std::atomic<bool>> &cancel,
                                    const QString &program)
{
    // grep reads a line break in its pattern as the start of another pattern, and
    // an argument ends at a NUL: either would search for something else than typed.
    if (text.isEmpty() || text.contains(QLatin1Char('\n')) || text.contains(QChar(u'\0')))
        return {};
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return {};
    const QStringList files = contentCandidates(folder, extension);
    const bool packages = NoteFile::isPackageExtension(extension);

    QStringList hits;
    QSet<QString> seen;
    for (const QStringList &batch : batches(files)) {
        ProcessRequest request;
        request.program = program.isEmpty() ? QStringLiteral("grep") : program;
        request.arguments = grepArguments(text, batch, packages);
        request.workingDirectory = folder;
        // Case is folded by Unicode rules whatever locale the program was started in.
        request.extraEnvironment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        request.timeLimit = grepTimeLimit;
        request.cancel = cancel;
        const ProcessResult result = ProcessRunner::run(request);
        if (result.cancelled || !result.started)
            return {};
        // Exit code 1 means no match and 2 an unreadable file; the names grep did
        // print are hits either way.
        for (const QString &hit : hitsFromGrepOutput(result.standardOutput, extension)) {
            if (!seen.contains(hit)) {
                seen.insert(hit);
                hits.append(hit);
            }
        }
    }
    return hits;
}

QStringList NoteSearch::merged(const QStringList &a, const QStringList &b)
{
    QSet<QString> seen;
    QStringList all;
    for (const QStringList *list : {&a, &b}) {
        for (const QString &name : *list) {
            if (!seen.contains(name)) {
                seen.insert(name);
                all.append(name);
            }
        }
    }
    NoteListing::sortNames(all);
    return all;
}
