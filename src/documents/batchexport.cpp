/*
 * Exports a notebook's chosen notes as one document per note, as one joined document, or as an
 * EPUB book. run checks the request, stages each readable note's text and attachments in a fresh
 * work folder, and converts them. It converts per note in a small thread pool, as one text after
 * merging attachments, or chapter by chapter for a book. Finally it installs each finished
 * document at its destination. Failures, warnings and counts accumulate in result_; progress goes
 * through report under a mutex, and cancelled() is polled between steps. Destinations are checked
 * before staging and again just before each document is installed.
 */
#include "documents/batchexport.h"

#include "documents/attachmentmerger.h"
#include "documents/documentexporter.h"
#include "documents/epubbuilder.h"
#include "documents/exportformat.h"
#include "documents/exportreferences.h"
#include "documents/notetextreader.h"
#include "documents/straymarkup.h"
#include "documents/workfolder.h"
#include "markup/conversiondriver.h"
#include "markup/zephyl/zephylconverter.h"
#include "platform/bundle.h"
#include "platform/filemanager.h"
#include "platform/log.h"
#include "platform/regularfile.h"
#include "platform/stringstable.h"
#include "shared/appsupportfilepaths.h"
#include "shared/sandboxaccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace {

const QString kEpub = QStringLiteral("epub");
// A run's work folder in the support folder: this prefix and a part no one can foresee.
const QString kWorkFolderPrefix = QStringLiteral("export-");

QString text(const char *key)
{
    return StringsTable::text(QStringLiteral("Export"), QString::fromLatin1(key));
}

QString readUtf8(const QString &path)
{
    // An unreadable file is logged and read as empty text, so the caller goes on with an empty
    // note.
    const RegularFile::Contents contents = RegularFile::readWhole(path);
    if (!contents.ok)
        Log::message(QStringLiteral("Export: %1").arg(contents.error));
    return QString::fromUtf8(contents.bytes);
}

// A file of the staging area: thrown away after the run, so it needs no atomic
// write (and none of the waiting for the disk that one costs).
bool writeUtf8(const QString &path, const QString &content)
{
    QFile file(path);
    const QByteArray bytes = content.toUtf8();
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size())
        return true;
    Log::message(QStringLiteral("Export: cannot write %1: %2").arg(path, file.errorString()));
    return false;
}

// The last lines a failed step logged: what the user is told as the reason.
QString reasonFromLog(const QStringList &lines)
{
    // At most the last two lines are kept. An empty list gives an empty reason, which callers
    // replace with the unknown-failure text.
    const QStringList last = lines.mid(qMax(qsizetype(0), lines.size() - 2));
    return last.join(QStringLiteral(" – "));
}

} // namespace

BatchExport::BatchExport(Request request) : request_(std::move(request))
{
    // A book is one file, so EPUB always means joined.
    if (request_.format == kEpub)
        request_.joined = true;
}

int BatchExport::removeStaleWorkFolders()
{
    return WorkFolder::removeStale(kWorkFolderPrefix);
}

QString BatchExport::headingLine(const QString &markupLanguage, const QString &name)
{
    const QString language = markupLanguage.toLower();
    // Each language gets its own bold markup; any other language gets the Markdown form, "Notes"
    // giving "**Notes**".
    if (language == QLatin1String("textile"))
        return QLatin1Char('*') + name + QLatin1Char('*');
    if (language == QLatin1String("wikitext"))
        return QStringLiteral("'''") + name + QStringLiteral("'''");
    if (language == QLatin1String("bbcode"))
        return QStringLiteral("[b]") + name + QStringLiteral("[/b]");
    if (language == QLatin1String("html")) {
        // A name is text, also where it holds characters that mean markup.
        return QStringLiteral("<strong>") + name.toHtmlEscaped() + QStringLiteral("</strong>");
    }
    return QStringLiteral("**") + name + QStringLiteral("**");
}

QString BatchExport::baseNameOf(const QString &fileName, const QString &noteExtension)
{
    const QString suffix = QLatin1Char('.') + noteExtension;
    // With extension "md", "trip.md" gives "trip". A name that is only ".md" is too short for the
    // first branch and goes to completeBaseName instead.
    if (!noteExtension.isEmpty() && fileName.endsWith(suffix) && fileName.size() > suffix.size())
        return fileName.chopped(suffix.size());
    return QFileInfo(fileName).completeBaseName();
}

QStringList BatchExport::destinations(const Request &request)
{
    const QString folder = QDir::cleanPath(request.destinationFolder) + QLatin1Char('/');
    const QString extension = QLatin1Char('.') + request.format;
    // Joined or book: a single path. Otherwise one path per file, in the order of request.files,
    // which run relies on when it pairs notes with targets.
    if (request.joined || request.format == kEpub)
        return {folder + request.baseName + extension};
    QStringList paths;
    for (const QString &name : request.files)
        paths.append(folder + baseNameOf(name, request.noteExtension) + extension);
    return paths;
}

QString BatchExport::refusalForDestination(const QString &destination, const Notebook &notebook,
                                           const QString &noteExtension, const QString &format)
{
    if (destination.isEmpty())
        return text("REFUSAL_NO_FOLDER");
    const QString name = QFileInfo(destination).fileName();
    const QString target = FileManager::normalizedPath(destination);
    if (!notebook.folder.isEmpty()) {
        const QString notes = FileManager::normalizedPath(notebook.folder);
        // The destination is the notebook itself or holds it, so writing there could overwrite
        // notes.
        if (FileManager::isSameOrInside(notes, target))
            return text("REFUSAL_HOLDS_NOTEBOOK").arg(name);
        if (FileManager::isSameOrInside(target, notes)) {
            // With the notebook at "/n" and extension "md", "/n/trip.md" has the single part
            // "trip.md", a note it would replace. "/n/trip/out.html" with "/n/trip.md" present
            // lies inside that note's attachment folder.
            const QStringList parts =
                target.mid(notes.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
            const QString top = parts.value(0);
            const bool topIsNote = QFileInfo(top).suffix() == noteExtension;
            const bool topIsAttachments = FileManager::fileExists(notes + QLatin1Char('/') + top +
                                                                  QLatin1Char('.') + noteExtension);
            if (parts.size() == 1 && topIsNote)
                return text("REFUSAL_WOULD_REPLACE_NOTE").arg(name);
            if (topIsNote || topIsAttachments)
                return text("REFUSAL_INSIDE_NOTE").arg(name);
        }
    }
    const QFileInfo existing(target);
    // QFileInfo::exists is false for a dangling link, so the link test catches that case too.
    if (existing.exists() || existing.isSymLink()) {
        // A link to a folder does not count as a folder here.
        const bool folderThere = existing.isDir() && !existing.isSymLink();
        // An existing item is only replaced by a document of the same kind, a folder by a folder
        // and a file by a file.
        if (folderThere != ExportFormat::makesFolder(format))
            return text("REFUSAL_OTHER_KIND").arg(name);
    }
    return QString();
}

QString BatchExport::refusalForRequest(const Request &request)
{
    if (request.files.isEmpty())
        return text("REFUSAL_NO_NOTES");
    if (request.notebook.folder.isEmpty() || !QFileInfo(request.notebook.folder).isDir())
        return text("REFUSAL_NO_NOTEBOOK");
    const QFileInfo folder(request.destinationFolder);
    // An unknown format, a missing folder and a joined or book export without a base name all get
    // the same refusal.
    if (ExportFormat::tagForFormat(request.format) < 0 || request.destinationFolder.isEmpty() ||
        !folder.isDir() ||
        ((request.joined || request.format == kEpub) && request.baseName.isEmpty()))
        return text("REFUSAL_NO_FOLDER");
    if (!folder.isWritable())
        return text("REFUSAL_FOLDER_NOT_WRITABLE").arg(request.destinationFolder);
    // A run's work folder goes when its run ends, and whatever was put into it with it.
    const QString target = FileManager::normalizedPath(request.destinationFolder);
    const QString support = FileManager::normalizedPath(AppSupportFilePaths::appSupportFilePath());
    // With the support folder at "/s", "/s/export-abc/out" is refused because its first part
    // starts with the work folder prefix. "/s" itself is allowed.
    if (FileManager::isSameOrInside(target, support) && target != support &&
        target.mid(support.size() + 1)
            .section(QLatin1Char('/'), 0, 0)
            .startsWith(kWorkFolderPrefix))
        return text("REFUSAL_WORK_AREA").arg(request.destinationFolder);
    for (const QString &destination : destinations(request)) {
        const QString refusal = refusalForDestination(destination, request.notebook,
                                                      request.noteExtension, request.format);
        if (!refusal.isEmpty())
            return refusal;
    }
    return QString();
}

bool BatchExport::cancelled() const
{
    // Without a callback the run cannot be cancelled.
    return cancelled_ && cancelled_();
}

void BatchExport::report(Stage stage, const QString &note)
{
    // Pool workers and the main thread both report, so the mutex keeps step_ counting and the
    // callbacks in one sequence.
    const QMutexLocker lock(&reportMutex_);
    if (progress_)
        progress_({stage, step_, steps_, note});
    ++step_;
}

BatchExport::Result BatchExport::run()
{
    result_ = Result();
    result_.total = int(request_.files.size());
    result_.refusal = refusalForRequest(request_);
    if (!result_.refusal.isEmpty())
        return result_;

    const bool book = request_.format == kEpub;
    const bool joined = request_.joined;
    const int notes = int(request_.files.size());
    // One reading step per note, then the conversion steps, then one saving step. For 3 notes: a
    // book is 3 + 4 + 1 = 8, since each chapter converts and the build is one more. Joined is 3 +
    // 1 + 1 = 5, and separate documents are 3 + 3 + 1 = 7.
    steps_ = notes + (book ? notes + 1 : joined ? 1 : notes) + 1;
    step_ = 0;

    // Made fresh for this run and removed with it however the run ends: another run
    // (a second window, a quick export) never sees its files, leftovers of an
    // interrupted run never join it, and nothing planted under a name known in advance
    // is followed.
    removeStaleWorkFolders();
    // Locked while the run goes, so that no other run takes it for a left-over one.
    const WorkFolder runFolder(kWorkFolderPrefix);
    if (!runFolder.isValid()) {
        result_.refusal = text("REFUSAL_NO_STAGING").arg(AppSupportFilePaths::appSupportFilePath());
        return result_;
    }
    const QString staging = runFolder.path() + QStringLiteral("/temp");
    const QString stagingNotes = staging + QStringLiteral("/notes");
    if (!FileManager::createDirectory(stagingNotes)) {
        result_.refusal = text("REFUSAL_NO_STAGING").arg(staging);
        return result_;
    }
    // Beside the documents, locked as the run's own: see DocumentExporter.
    WorkFolder::removeStaleIn(request_.destinationFolder,
                              DocumentExporter::exportWorkFolderPrefix(),
                              DocumentExporter::parkedItemPrefix());
    // The finished documents are written here first and moved to their destinations by install.
    const WorkFolder work(DocumentExporter::exportWorkFolderPrefix(), request_.destinationFolder,
                          DocumentExporter::parkedItemPrefix());
    if (!work.isValid()) {
        result_.refusal = text("REFUSAL_FOLDER_NOT_WRITABLE").arg(request_.destinationFolder);
        return result_;
    }

    // The guard ends the notebook's sandbox access on every return below.
    const QUrl access = SandboxAccess::startSandboxAccessWithData(request_.notebook.bookmark);
    struct AccessGuard
    {
        QUrl url;
        ~AccessGuard() { SandboxAccess::stopSandBoxAccessForURL(url); }
    } accessGuard{access};

    // The user's sheet text, or empty when the bundled sheet or none is used; it is passed to each
    // conversion.
    const QString styleSheet = stageStyleSheet(staging);

    QList<StagedNote> staged;
    for (const QString &name : std::as_const(request_.files)) {
        if (cancelled()) {
            result_.cancelled = true;
            return result_;
        }
        report(Stage::Reading, baseNameOf(name, request_.noteExtension));
        StagedNote note;
        // A note that fails staging has its failure recorded by stageNote and is left out of every
        // later step.
        if (stageNote(name, stagingNotes, &note))
            staged.append(note);
    }

    const QStringList targets = destinations(request_);
    QList<Document> documents;
    if (staged.isEmpty()) {
        // No note could be read: an empty document or book would only replace
        // whatever is at the destination with nothing.
    } else if (book) {
        // The book is built under the destination's file name inside the work folder; install
        // moves it into place.
        const QString output =
            work.path() + QLatin1Char('/') + QFileInfo(targets.first()).fileName();
        QString reason;
        if (buildBook(staged, staging, runFolder.path(), output, &reason)) {
            QStringList held;
            for (const StagedNote &note : std::as_const(staged))
                held.append(note.base);
            documents.append({output, targets.first(), held});
        } else if (!result_.cancelled) {
            result_.failures.append({request_.baseName, reason});
        }
    } else if (joined) {
        if (cancelled()) {
            result_.cancelled = true;
            return result_;
        }
        report(Stage::Converting, request_.baseName);
        const QString joinedText = joinNotes(staged, staging + QStringLiteral("/joined"));
        const QString output =
            work.path() + QLatin1Char('/') + QFileInfo(targets.first()).fileName();
        QString reason;
        if (convert(joinedText, output, styleSheet, &reason)) {
            QStringList held;
            for (const StagedNote &note : std::as_const(staged))
                held.append(note.base);
            documents.append({output, targets.first(), held});
        } else {
            result_.failures.append({request_.baseName, reason});
        }
    } else {
        // Most of a note's time is the external converter's, which works on one
        // processor: a few notes are converted side by side. Each note's document
        // and failure are taken in the notes' order all the same.
        struct Converted
        {
            QString target;
            QString output;
            QString reason;
            bool started = false;
            bool ok = false;
        };
        QList<Converted> converted(staged.size());
        for (qsizetype i = 0; i < staged.size(); ++i) {
            // indexOf pairs the staged note with its target; qMax turns a not-found -1 into the
            // first target.
            converted[i].target =
                targets.at(qMax(qsizetype(0), request_.files.indexOf(staged.at(i).name)));
            converted[i].output =
                work.path() + QLatin1Char('/') + QFileInfo(converted[i].target).fileName();
        }
        QThreadPool pool;
        // Between 2 and 4 workers whatever the processor count: 8 ideal threads give 4, 1 gives 2.
        pool.setMaxThreadCount(qBound(2, QThread::idealThreadCount(), 4));
        // An external markup engine of a note is stopped as the run is cancelled.
        const auto cancel = std::make_shared<std::atomic<bool>>(false);
        // Each worker takes the next note and says so in one step: the notes are
        // reported in their order.
        QMutex taking;
        qsizetype next = 0;
        // Workers write through this pointer to distinct elements, so none of them calls a
        // non-const QList accessor that could detach the list while others use it.
        Converted *const notes = converted.data(); // detached once, here
        for (int worker = 0; worker < pool.maxThreadCount(); ++worker) {
            pool.start([&, cancel] {
                const ConversionDriver::CancellationScope scope(cancel);
                for (;;) {
                    qsizetype i = 0;
                    {
                        const QMutexLocker lock(&taking);
                        // Checked under the lock, so once the run is cancelled no new note is
                        // taken. A note already converting is stopped through the shared flag.
                        if (next >= staged.size() || cancelled())
                            return;
                        i = next++;
                        // `started` separates a note that was tried from one no worker reached,
                        // and only a tried note can count as failed.
                        notes[i].started = true;
                        report(Stage::Converting, staged.at(i).base);
                    }
                    Converted &note = notes[i];
                    // The conversion runs outside the lock. Each worker writes only the element it
                    // took, so the results need no lock.
                    note.ok = convert(staged.at(i).textPath, note.output, styleSheet, &note.reason);
                }
            });
        }
        // The main thread polls every 50 ms and turns the callback's cancellation into the flag
        // the workers' conversion scopes watch.
        while (!pool.waitForDone(50)) {
            if (cancelled())
                cancel->store(true);
        }
        if (cancelled()) {
            result_.cancelled = true;
            return result_;
        }
        // Documents and failures are collected in staged order, not in the order the workers
        // finished.
        for (qsizetype i = 0; i < staged.size(); ++i) {
            const Converted &note = converted.at(i);
            if (note.ok)
                documents.append({note.output, note.target, {staged.at(i).base}});
            else if (note.started)
                result_.failures.append({staged.at(i).base, note.reason});
        }
    }

    // buildBook may already have set the flag, or the user may have cancelled after the last
    // check.
    if (result_.cancelled || cancelled()) {
        result_.cancelled = true;
        return result_;
    }
    report(Stage::Saving);
    install(documents, work.path());
    return result_;
}

QString BatchExport::stageStyleSheet(const QString &staging)
{
    const QString target = staging + QStringLiteral("/css.css");
    if (!request_.styleSheetFile.isEmpty()) {
        const NoteTextReader::Result read = NoteTextReader::readTextFile(request_.styleSheetFile);
        // A user sheet that cannot be read or staged adds a warning and falls back to the bundled
        // sheet.
        if (read.ok && writeUtf8(target, read.text))
            return read.text;
        result_.warnings.append(text("WARNING_STYLE_SHEET").arg(request_.styleSheetFile));
    }
    // The bundle's sheet styles a book only; the other documents keep their own look.
    const QString bundled = Bundle::pathForResource(QStringLiteral("css"), QStringLiteral("css"));
    // Without a bundled resource no css.css is staged at all.
    if (!bundled.isEmpty())
        FileManager::copyItem(bundled, target);
    return QString();
}

bool BatchExport::stageNote(const QString &name, const QString &stagingNotes, StagedNote *staged)
{
    const QString base = baseNameOf(name, request_.noteExtension);
    const QString notePath = QDir::cleanPath(request_.notebook.folder) + QLatin1Char('/') + name;
    const bool package = NoteTextReader::isPackage(notePath);
    // Existence is checked before reading, so a missing note gets its own failure message instead
    // of a read error.
    if (!FileManager::fileExists(notePath)) {
        result_.failures.append({base, text("FAILURE_NOTE_MISSING")});
        return false;
    }
    const NoteTextReader::Result read = NoteTextReader::readNote(notePath);
    if (!read.ok) {
        result_.failures.append({base, text("FAILURE_NOTE_UNREADABLE").arg(read.error)});
        return false;
    }

    // A title such as "." or ".." names no attachment folder of its own.
    const bool ownFolder =
        !base.isEmpty() && base != QLatin1String(".") && base != QLatin1String("..");
    // A package keeps its attachments in its own "assets" folder; a plain note keeps them in a
    // folder named after its base name, beside it in the notebook.
    const QString attachments =
        package ? notePath + QStringLiteral("/assets")
                : QDir::cleanPath(request_.notebook.folder) + QLatin1Char('/') + base;
    staged->name = name;
    staged->base = base;
    // Text and attachments are staged side by side as "<base>.txt" and a folder "<base>".
    staged->textPath = stagingNotes + QLatin1Char('/') + base + QStringLiteral(".txt");
    staged->attachmentPath = stagingNotes + QLatin1Char('/') + base;

    QString content = read.text;
    if (ownFolder && FileManager::isDirectory(attachments)) {
        // Read as every export reads a note's attachments: beneath the notebook, through
        // no link.
        if (!DocumentExporter::copyAttachments(request_.notebook.folder,
                                               package ? name + QStringLiteral("/assets") : base,
                                               staged->attachmentPath))
            result_.warnings.append(text("WARNING_ATTACHMENTS").arg(base));
        if (package) {
            // The package's text refers to its pictures inside "assets"; staged, they
            // lie right in the note's attachment folder.
            QList<AttachmentMerger::Rename> unpacked;
            // An asset "p.png" gives the rename "assets/p.png" → "p.png".
            for (const QString &asset : FileManager::contentsOfDirectory(attachments))
                unpacked.append({QStringLiteral("assets/") + asset, asset});
            content = AttachmentMerger::rewriteReferences(content, unpacked);
        }
    }
    // The heading is added after the references are rewritten, so the note's name in it is not
    // treated as a reference.
    if (request_.headings)
        content = headingLine(request_.markupLanguage, base) + QStringLiteral("\n\n") + content;
    if (!writeUtf8(staged->textPath, content)) {
        result_.failures.append({base, text("FAILURE_STAGING")});
        return false;
    }
    return true;
}

QString BatchExport::joinNotes(const QList<StagedNote> &notes, const QString &joinedFolder)
{
    // The merged folder and the joined text live apart from the staged notes, so no
    // note's name can make them one and the same.
    const QString merged = joinedFolder + QStringLiteral("/complete");
    const QString joinedText = joinedFolder + QStringLiteral("/complete.txt");
    AttachmentMerger merger(merged, false);
    QString joined;
    for (const StagedNote &note : notes) {
        QStringList failed;
        // Notes are merged in order: an earlier note's attachments keep their names, a later
        // clashing one is renamed, and only that note's text is rewritten.
        const QList<AttachmentMerger::Rename> renames =
            merger.mergeFolder(note.attachmentPath, &failed);
        if (!failed.isEmpty())
            result_.warnings.append(text("WARNING_ATTACHMENTS").arg(note.base));
        joined += AttachmentMerger::rewriteReferences(readUtf8(note.textPath), renames) +
                  QStringLiteral("\n\n");
        // Each staged text is removed once it has been read into the joined text.
        FileManager::removeItem(note.textPath);
    }
    writeUtf8(joinedText, joined);
    return joinedText;
}

bool BatchExport::convert(const QString &source, const QString &output, const QString &styleSheet,
                          QString *reason)
{
    QStringList logged;
    const auto work = [&]() {
        // Messages captured while the export runs become the user's reason if it fails.
        ThreadLogCapture capture;
        const bool ok = DocumentExporter::quickExportForFile(source, request_.format, output,
                                                             request_.markupLanguage, styleSheet);
        logged = capture.messages();
        return ok;
    };
    const bool ok = work();
    // Success needs both the exporter's answer and the output file actually being there.
    if (ok && FileManager::fileExists(output))
        return true;
    const QString detail = reasonFromLog(logged);
    *reason = detail.isEmpty() ? text("FAILURE_CONVERSION_UNKNOWN")
                               : text("FAILURE_CONVERSION").arg(detail);
    return false;
}

bool BatchExport::buildBook(const QList<StagedNote> &notes, const QString &staging,
                            const QString &bookFolder, const QString &output, QString *reason)
{
    const QString merged = staging + QStringLiteral("/completeAttachments");
    AttachmentMerger merger(merged, true);
    for (const StagedNote &note : notes) {
        if (cancelled()) {
            result_.cancelled = true;
            return false;
        }
        report(Stage::Converting, note.base);
        QStringList failed;
        const QList<AttachmentMerger::Rename> renames =
            merger.mergeFolder(note.attachmentPath, &failed);
        if (!failed.isEmpty())
            result_.warnings.append(text("WARNING_ATTACHMENTS").arg(note.base));
        const QString source =
            AttachmentMerger::rewriteReferences(readUtf8(note.textPath), renames);
        // Only the merged attachments go into the book; any other picture the note
        // names shows as in the preview, by its description.
        const ZephylConverter::TableFolderScope tables(request_.notebook.folder);
        QString failure;
        const QString converted = ConversionDriver::transformString(
            source, request_.markupLanguage, request_.criticMarkup, &failure);
        // One chapter that fails to convert fails the whole book.
        if (!failure.isEmpty()) {
            *reason = text("FAILURE_CONVERSION").arg(failure);
            return false;
        }
        // The chapter is read as a page is read for any document.
        const QString fragment = ExportReferences::withOutsidePicturesReplaced(
            StrayMarkup::escaped(converted), merged, merged);
        // The chapters lie beside the staged notes' folder, never inside it.
        writeUtf8(staging + QLatin1Char('/') + note.base + QStringLiteral(".html"), fragment);
    }
    if (cancelled()) {
        result_.cancelled = true;
        return false;
    }
    report(Stage::Building);

    using namespace EbookMetadata;
    QVariantMap metadata;
    // Every listed key is set, to an empty string when the request gives none.
    for (const char *key : {title, authorname, authorforename, publishername, publisherurl, bookurl,
                            subject, copyright, isbn, languagecode, description})
        metadata.insert(QLatin1String(key),
                        request_.bookDetails.value(QLatin1String(key)).toString());
    // A book without a title takes the notebook's name.
    if (metadata.value(QLatin1String(title)).toString().isEmpty())
        metadata.insert(QLatin1String(title), request_.notebook.name);

    const QString cover = staging + QStringLiteral("/cover.png");
    if (request_.coverImageFile.isEmpty() || !QFileInfo(request_.coverImageFile).isFile() ||
        !FileManager::copyItem(request_.coverImageFile, cover)) {
        // A warning is added only when a cover was asked for and could not be used; either way the
        // bundled cover is copied when there is one.
        if (!request_.coverImageFile.isEmpty())
            result_.warnings.append(text("WARNING_COVER").arg(request_.coverImageFile));
        const QString bundled =
            Bundle::pathForResource(QStringLiteral("cover"), QStringLiteral("png"));
        if (!bundled.isEmpty())
            FileManager::copyItem(bundled, cover);
    }

    // Chapters follow the order of the staged notes, by their file names.
    QStringList order;
    for (const StagedNote &note : notes)
        order.append(note.name);
    QStringList logged;
    QString built;
    {
        ThreadLogCapture capture;
        built = EpubBuilder().createEpubBook(staging, bookFolder, metadata, order);
        logged = capture.messages();
    }
    QString error;
    // An empty or missing result file fails the build; any copy error joins the logged lines the
    // reason is taken from.
    if (QFileInfo(built).size() > 0 && FileManager::copyItem(built, output, &error))
        return true;
    if (!error.isEmpty())
        logged.append(error);
    const QString detail = reasonFromLog(logged);
    *reason = detail.isEmpty() ? text("FAILURE_CONVERSION_UNKNOWN")
                               : text("FAILURE_CONVERSION").arg(detail);
    return false;
}

void BatchExport::install(const QList<Document> &documents, const QString &workFolder)
{
    int parked = 0;
    for (const Document &document : documents) {
        // Checked again: the destination may have changed while the notes converted.
        const QString refusal = refusalForDestination(document.destination, request_.notebook,
                                                      request_.noteExtension, request_.format);
        QString error;
        bool placed = refusal.isEmpty();
        if (placed) {
            // Each replaced earlier document is kept under its own name in the work folder:
            // "<prefix>-1", "<prefix>-2", and so on.
            const QString previous = workFolder + QLatin1Char('/') +
                                     DocumentExporter::parkedItemPrefix() + QLatin1Char('-') +
                                     QString::number(++parked);
            // In one step: a stop in the middle never leaves the user's earlier document
            // only in the hidden work folder.
            placed =
                FileManager::replaceItem(document.output, document.destination, previous, &error);
        }
        if (placed) {
            result_.documents.append(document.destination);
            // Counts notes, not documents: a joined document of 3 notes adds 3.
            result_.succeeded += int(document.notes.size());
            continue;
        }
        const QString reason = !refusal.isEmpty() ? refusal : text("FAILURE_SAVE").arg(error);
        Log::message(
            QStringLiteral("Export: cannot save %1: %2").arg(document.destination, reason));
        // A document that cannot be placed fails every note it holds, all with the same reason.
        for (const QString &note : document.notes)
            result_.failures.append({note, reason});
    }
}
