#include "documents/documentexporter.h"

#include "documents/exportreferences.h"
#include "documents/noteextension.h"
#include "documents/notetextreader.h"
#include "documents/printplaintext.h"
#include "documents/straymarkup.h"
#include "documents/textbundle.h"
#include "documents/workfolder.h"
#include "markup/conversiondriver.h"
#include "markup/zephyl/zephylconverter.h"
#include "platform/filemanager.h"
#include "platform/log.h"
#include "platform/processrunner.h"
#include "platform/regex.h"
#include "platform/regularfile.h"
#include "platform/ziparchive.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QUrl>

#include <sys/stat.h>

namespace {

const Regex &imageTagPattern()
{
    static const Regex pattern(QStringLiteral("<img\\b[^>]*>"), RegexOption::CaseInsensitive);
    return pattern;
}

const Regex &sourceAttributePattern()
{
    static const Regex pattern(
        QStringLiteral("(?:^|\\s)src\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+))"),
        RegexOption::CaseInsensitive);
    return pattern;
}

const Regex &schemePattern()
{
    static const Regex pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:"));
    return pattern;
}

// The sources an image tag names, with their entities decoded as a converter would
// decode them (so that "http&#58;//" counts as the address it is).
QStringList imageSources(const QString &tag)
{
    QStringList sources;
    for (const RegexMatch &match : sourceAttributePattern().matches(tag)) {
        QString raw;
        for (int group = 1; group <= 3; ++group)
            if (match.range(group).isFound())
                raw = match.captured(group);
        sources.append(QTextDocumentFragment::fromHtml(raw).toPlainText().trimmed());
    }
    return sources;
}

bool isLocalSource(const QString &source)
{
    if (source.startsWith(QLatin1String("//")) || source.startsWith(QLatin1String("\\\\")))
        return false;
    const std::optional<RegexMatch> scheme = schemePattern().firstMatch(source);
    if (!scheme)
        return true;
    const QString name = scheme->captured().chopped(1).toLower();
    return name == QLatin1String("file") || name == QLatin1String("data");
}

// A plain note's attachments live in the folder named like the note without its
// extension.
QString attachmentFolderFor(const QString &notePath)
{
    const QString suffix = QFileInfo(notePath).suffix();
    return suffix.isEmpty() ? notePath : notePath.chopped(suffix.size() + 1);
}

// A note's text as the library loads it: in the encoding detected for it, and for a
// package from its text file.
bool readNoteText(const QString &path, QString *text)
{
    const NoteTextReader::Result read = NoteTextReader::readNote(path);
    if (!read.ok) {
        Log::message(QStringLiteral("Export: cannot read %1: %2").arg(path, read.error));
        return false;
    }
    *text = read.text;
    return true;
}

// Puts the finished document in place of whatever is at `destination`, in one step:
// a kill at any moment leaves the old document there or the new one. What was there
// before ends in `workFolder`, which goes once the export is over (or at the next
// start after a kill).
bool installIntoPlace(const QString &output, const QString &destination, const QString &workFolder)
{
    QString error;
    const QString previous = workFolder + QLatin1Char('/') + DocumentExporter::parkedItemPrefix();
    if (!FileManager::replaceItem(output, destination, previous, &error)) {
        Log::message(QStringLiteral("Export: cannot write %1: %2").arg(destination, error));
        return false;
    }
    return true;
}
} // namespace

QString DocumentExporter::exportWorkFolderPrefix()
{
    return QStringLiteral(".lorewick-export-");
}

QString DocumentExporter::parkedItemPrefix()
{
    return QStringLiteral(".previous");
}

bool DocumentExporter::quickExportForFile(const QString &file, const QString &withFormat,
                                          const QString &toDest, const QString &andMarkupLanguage)
{
    return quickExportForFile(file, withFormat, toDest, andMarkupLanguage, QString());
}

bool DocumentExporter::quickExportForFile(const QString &file, const QString &withFormat,
                                          const QString &toDest, const QString &andMarkupLanguage,
                                          const QString &andCSSStyle)
{
    return DocumentExporter().exportFile(file, withFormat, toDest, andMarkupLanguage, andCSSStyle);
}

DocumentExporter::Route DocumentExporter::routeForFormat(const QString &format)
{
    if (format == QLatin1String("html"))
        return Route::Html;
    if (format == QLatin1String("pdf"))
        return Route::Pdf;
    if (format == QLatin1String("textbundle"))
        return Route::Textbundle;
    if (format == QLatin1String("textpack"))
        return Route::Textpack;
    if (format == QLatin1String("rtfd"))
        return Route::RtfPackage;
    return Route::Converter;
}

bool DocumentExporter::rewritesInPageLinks(const QString &format)
{
    const Route route = routeForFormat(format);
    return route == Route::Html || route == Route::Converter || route == Route::RtfPackage;
}

QString DocumentExporter::pageForFragment(const QString &fragment, const QString &cssStyle)
{
    const QString style = cssStyle.trimmed();
    if (style.isEmpty())
        return fragment;
    return QStringLiteral("<style type=\"text/css\"> %1 </style> %2").arg(style, fragment);
}

QString DocumentExporter::standaloneDocument(const QString &title, const QString &page)
{
    return QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>") +
           title.toHtmlEscaped() + QStringLiteral("</title>\n</head>\n<body>\n") + page +
           QStringLiteral("\n</body>\n</html>\n");
}

QString DocumentExporter::rewriteInPageLinks(const QString &page)
{
    QString result = page;
    result.replace(QStringLiteral("href=\"javascript:;\" onclick=\"document.location.hash='"),
                   QStringLiteral("href=\"#"));
    result.replace(QStringLiteral("';\""), QStringLiteral("\""));
    return result;
}

QString DocumentExporter::withoutRemoteImages(const QString &page)
{
    return imageTagPattern().replaceAll(page, [](const RegexMatch &match) {
        const QString tag = match.captured();
        for (const QString &source : imageSources(tag))
            if (!isLocalSource(source))
                return QString();
        return tag;
    });
}

QStringList DocumentExporter::localImagePaths(const QString &page, const QString &baseFolder)
{
    const QUrl base = QUrl::fromLocalFile(QDir::cleanPath(baseFolder) + QLatin1Char('/'));
    QStringList paths;
    for (const RegexMatch &match : imageTagPattern().matches(page)) {
        for (const QString &source : imageSources(match.captured())) {
            if (source.isEmpty() || !isLocalSource(source) ||
                source.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
                continue;
            const QString path = base.resolved(QUrl(source)).toLocalFile();
            if (!path.isEmpty() && QFileInfo(path).isFile() && !paths.contains(path))
                paths.append(path);
        }
    }
    return paths;
}

QStringList DocumentExporter::pandocTreeArguments(const QString &pagePath, const QString &treePath)
{
    // --sandbox: the reader reads the page and nothing else; it would fetch a frame's
    // address, for one, and put what it got into the document.
    QStringList arguments{QStringLiteral("--sandbox")};
    arguments << QStringLiteral("-f") << QStringLiteral("html") << QStringLiteral("-t")
              << QStringLiteral("json") << QStringLiteral("-o") << treePath << QStringLiteral("--")
              << pagePath;
    return arguments;
}

QStringList DocumentExporter::pandocArguments(const QString &format, const QString &treePath,
                                              const QString &outputPath)
{
    QStringList arguments{QStringLiteral("-f"), QStringLiteral("json")};
    if (format == QLatin1String("txt")) {
        arguments << QStringLiteral("-t") << QStringLiteral("plain")
                  << QStringLiteral("--wrap=none");
    } else if (format == QLatin1String("rtf") || format == QLatin1String("doc") ||
               format == QLatin1String("rtfd")) {
        // Word's own format has no writer here; RTF is what Word reads best of what we
        // can write.
        arguments << QStringLiteral("-s") << QStringLiteral("-t") << QStringLiteral("rtf");
    } else if (format == QLatin1String("odt")) {
        arguments << QStringLiteral("-t") << QStringLiteral("odt");
    } else {
        arguments << QStringLiteral("--to=") + format;
    }
    arguments << QStringLiteral("-o") << outputPath << QStringLiteral("--") << treePath;
    return arguments;
}

QString DocumentExporter::pandocProgram()
{
    return QStringLiteral("pandoc");
}

std::chrono::milliseconds DocumentExporter::converterTimeLimit()
{
    return std::chrono::minutes(2);
}

QPageLayout DocumentExporter::pdfPageLayout(const QPageLayout &sharedLayout)
{
    const QMarginsF margins = sharedLayout.margins(QPageLayout::Point);
    return QPageLayout(sharedLayout.pageSize(), sharedLayout.orientation(), margins * 0.5,
                       QPageLayout::Point, QMarginsF());
}

namespace {

// A document that loads no local file but the note's attachments (a page may name
// any file in a picture, a style sheet link or a background).
class AttachmentsOnlyDocument : public QTextDocument
{
public:
    explicit AttachmentsOnlyDocument(QString attachmentFolder)
        : attachmentFolder_(std::move(attachmentFolder))
    {
    }

protected:
    QVariant loadResource(int type, const QUrl &name) override
    {
        const QUrl url = baseUrl().resolved(name);
        if (url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0)
            return QTextDocument::loadResource(type, url);
        const QString file = ExportReferences::attachmentForSource(
            url.toString(QUrl::FullyEncoded), QStringLiteral("/"), attachmentFolder_);
        if (!file.isEmpty())
            return QTextDocument::loadResource(type, QUrl::fromLocalFile(file));
        // Something must be answered for a picture: without it, the layout would
        // load the file by its name itself.
        if (type == ImageResource) {
            QImage nothing(1, 1, QImage::Format_ARGB32);
            nothing.fill(Qt::transparent);
            return nothing;
        }
        return QString();
    }

private:
    QString attachmentFolder_;
};

} // namespace

bool DocumentExporter::writePdf(const QString &page, const QString &baseFolder,
                                const QPageLayout &layout, const QString &outputPath,
                                const QString &attachmentFolder, const QString &title)
{
    QPdfWriter writer(outputPath);
    writer.setTitle(title);
    if (!writer.setPageLayout(layout)) {
        Log::message(QStringLiteral("Export: the page layout does not fit %1").arg(outputPath));
        return false;
    }
    writer.setResolution(300);

    // A document without a viewer loads local files only: no image of the page is
    // fetched from the network, and of the local files only the attachments.
    AttachmentsOnlyDocument document(attachmentFolder);
    document.setBaseUrl(QUrl::fromLocalFile(QDir::cleanPath(baseFolder) + QLatin1Char('/')));
    document.documentLayout()->setPaintDevice(&writer);
    document.setDocumentMargin(0);
    document.setHtml(page);
    const QRectF paintRect = layout.paintRectPixels(writer.resolution());
    document.setPageSize(paintRect.size());

    QPainter painter;
    if (!painter.begin(&writer)) {
        Log::message(QStringLiteral("Export: cannot write the PDF %1").arg(outputPath));
        return false;
    }
    const qreal pageHeight = paintRect.height();
    const int pages = qMax(1, document.pageCount());
    for (int index = 0; index < pages; ++index) {
        if (index > 0)
            writer.newPage();
        painter.save();
        painter.translate(0, -index * pageHeight);
        document.drawContents(&painter,
                              QRectF(0, index * pageHeight, paintRect.width(), pageHeight));
        painter.restore();
    }
    return painter.end();
}

QString DocumentExporter::refusalForDestination(const QString &source, const QString &destination)
{
    if (destination.isEmpty())
        return QStringLiteral("no destination");
    const QString note = FileManager::normalizedPath(source);
    const QString target = FileManager::normalizedPath(destination);
    if (target == note)
        return QStringLiteral("the destination is the note itself");
    if (FileManager::isSameOrInside(target, note))
        return QStringLiteral("the destination lies inside the note's package");
    if (QFileInfo(note).suffix() != QLatin1String(TextbundleExtension) &&
        FileManager::isSameOrInside(target, attachmentFolderFor(note)))
        return QStringLiteral("the destination lies in the note's attachment folder");
    if (FileManager::isSameOrInside(note, target))
        return QStringLiteral("the destination holds the note");
    return QString();
}

bool DocumentExporter::exportFile(const QString &file, const QString &format, const QString &dest,
                                  const QString &markupLanguage, const QString &cssStyle) const
{
    const QString refusal = refusalForDestination(file, dest);
    if (!refusal.isEmpty()) {
        Log::message(QStringLiteral("Export of %1 to %2 refused: %3").arg(file, dest, refusal));
        return false;
    }
    if (!FileManager::fileExists(file)) {
        Log::message(QStringLiteral("Export: the note %1 does not exist").arg(file));
        return false;
    }
    const QFileInfo destInfo(dest);
    // The document is made beside its destination, so that the final rename stays on
    // one file system and the destination changes only once the document is whole.
    // Locked while the export goes, so that the next one there can tell the work
    // folder a killed export left from one in use (and remove the former).
    WorkFolder::removeStaleIn(destInfo.absolutePath(), exportWorkFolderPrefix(),
                              parkedItemPrefix());
    const WorkFolder work(exportWorkFolderPrefix(), destInfo.absolutePath(), parkedItemPrefix());
    if (!work.isValid()) {
        Log::message(QStringLiteral("Export: cannot work in %1").arg(destInfo.absolutePath()));
        return false;
    }
    const QString output = work.path() + QLatin1Char('/') + destInfo.fileName();
    if (!produce(file, format, output, markupLanguage.toLower(), cssStyle, work.path()) ||
        !FileManager::fileExists(output)) {
        Log::message(QStringLiteral("Export of %1 as %2 failed").arg(file, format));
        return false;
    }
    return installIntoPlace(output, destInfo.absoluteFilePath(), work.path());
}

bool DocumentExporter::copyAttachments(const QString &notebookFolder, const QString &relativeFolder,
                                       const QString &copy, QStringList *skipped)
{
    QString error;
    QStringList left;
    QDir().mkpath(QFileInfo(copy).path());
    const bool copied = RegularFile::copyFolderBeneath(notebookFolder, relativeFolder, copy,
                                                       largestAttachment, &error, &left);
    for (const QString &name : std::as_const(left))
        Log::message(QStringLiteral("Export: %1 is left out: not a file of the note's own")
                         .arg(relativeFolder + QLatin1Char('/') + name));
    if (skipped)
        *skipped = left;
    if (copied)
        return true;
    FileManager::removeItem(copy);
    QDir().mkpath(copy);
    struct stat info;
    const QString folder = QDir::cleanPath(notebookFolder + QLatin1Char('/') + relativeFolder);
    // A note without attachments has no folder; one named like it that is no folder
    // (a link among them) is none of the note's.
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return true;
    Log::message(QStringLiteral("Export: %1").arg(error));
    return false;
}

bool DocumentExporter::produce(const QString &file, const QString &format, const QString &output,
                               const QString &markupLanguage, const QString &cssStyle,
                               const QString &workFolder) const
{
    const Route route = routeForFormat(format);
    const bool isPackage = QFileInfo(file).suffix() == QLatin1String(TextbundleExtension);
    QString error;
    // Everything of the note beyond its text comes from a copy in the work folder.
    const QString notePath = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    const QString notebook = QFileInfo(notePath).absolutePath();
    const QString ownFolder =
        QFileInfo(isPackage ? notePath : attachmentFolderFor(notePath)).fileName();
    const QTemporaryDir staging(workFolder + QStringLiteral("/.attachments-XXXXXX"));
    if (!staging.isValid()) {
        Log::message(QStringLiteral("Export: cannot work in %1").arg(workFolder));
        return false;
    }
    const QString staged = staging.path() + QStringLiteral("/note");

    if (isPackage && (route == Route::Textbundle || route == Route::Textpack) &&
        !FileManager::isDirectory(notePath)) {
        Log::message(QStringLiteral("Export: the package %1 is no folder").arg(file));
        return false;
    }
    if (isPackage && route == Route::Textbundle)
        return copyAttachments(notebook, ownFolder, output);
    if (isPackage && route == Route::Textpack) {
        // The archive's root folder is named after the archive, as a reader expects.
        const QFileInfo outputInfo(output);
        const QString stem = outputInfo.completeBaseName().isEmpty()
                                 ? outputInfo.fileName()
                                 : outputInfo.completeBaseName();
        if (!copyAttachments(notebook, ownFolder, staged) ||
            !ZipArchive::createFromFolder(staged, output, stem + QStringLiteral(".textbundle"),
                                          &error)) {
            Log::message(QStringLiteral("Export: %1").arg(error));
            return false;
        }
        return true;
    }
    if (route == Route::Textbundle || route == Route::Textpack) {
        if (!copyAttachments(notebook, ownFolder, staged))
            return false;
        QStringList assets;
        for (const QString &name : FileManager::contentsOfDirectory(staged))
            assets.append(staged + QLatin1Char('/') + name);
        QString text;
        if (!readNoteText(file, &text))
            return false;
        if (route == Route::Textbundle)
            return Textbundle::writeTextbundleForString(text, output, assets, markupLanguage);
        return Textbundle::writeTextpackForString(text, output, assets, markupLanguage);
    }

    // The document routes: a package note is converted in its own language, and its
    // pictures are found in the package.
    QString text;
    QString language = markupLanguage;
    QString baseFolder;
    QString attachmentFolder;
    if (isPackage) {
        const std::optional<QVariantMap> package = Textbundle::readTextbundleFromPath(file);
        if (!package)
            return false;
        if (!readNoteText(file, &text))
            return false;
        language = package->value(TextbundleReadResult::Markuplang_String).toString();
        baseFolder = staged;
        attachmentFolder = baseFolder + QStringLiteral("/assets");
    } else {
        if (!readNoteText(file, &text))
            return false;
        baseFolder = staged;
        attachmentFolder = baseFolder;
    }

    // A table's file is read from the note's notebook only: the folder the note is in.
    const ZephylConverter::TableFolderScope tables(notebook);
    QString failure;
    const QString fragment = ConversionDriver::transformString(text, language, false, &failure);
    // A conversion that failed gives no document, only its reason.
    if (!failure.isEmpty()) {
        Log::message(QStringLiteral("Export: %1").arg(failure));
        return false;
    }
    // Every reader gets the page in the form a browser reads it in.
    QString page = StrayMarkup::escaped(pageForFragment(fragment, cssStyle));
    if (rewritesInPageLinks(format))
        page = rewriteInPageLinks(page);

    // A document is titled like the note.
    const QString title = QFileInfo(file).completeBaseName();
    if (route == Route::Html) {
        const QString document = standaloneDocument(title, page);
        if (!FileManager::writeFileAtomically(output, document.toUtf8(), &error)) {
            Log::message(QStringLiteral("Export: %1").arg(error));
            return false;
        }
        return true;
    }

    // A note may name any file; only its own attachments go into a document.
    if (!copyAttachments(notebook, isPackage ? ownFolder + QStringLiteral("/assets") : ownFolder,
                         attachmentFolder))
        return false;
    page = ExportReferences::limitedToAttachments(page, baseFolder, attachmentFolder);

    if (route == Route::Pdf)
        return writePdf(page, baseFolder, pdfPageLayout(PrintPlainText::pageLayout()), output,
                        attachmentFolder, title);

    Log::message(QStringLiteral("Attachmentfolder %1")
                     .arg(QUrl::fromLocalFile(baseFolder + QLatin1Char('/')).toString()));
    const QString pagePath = workFolder + QStringLiteral("/tempfile.html");
    if (!FileManager::writeFileAtomically(pagePath, withoutRemoteImages(page).toUtf8(), &error)) {
        Log::message(QStringLiteral("Export: %1").arg(error));
        return false;
    }
    QString documentPath = output;
    if (route == Route::RtfPackage) {
        if (!FileManager::createDirectory(output, &error)) {
            Log::message(QStringLiteral("Export: %1").arg(error));
            return false;
        }
        documentPath = output + QStringLiteral("/TXT.rtf");
    }

    // First the page becomes pandoc's tree, which is limited to the attachments; the
    // document is written from that. pandoc works in our own folder, where a relative
    // reference finds nothing of the note's.
    const QString treePath = workFolder + QStringLiteral("/tempfile.json");
    ProcessRequest request;
    request.program = pandocProgram();
    request.arguments = pandocTreeArguments(pagePath, treePath);
    request.workingDirectory = workFolder;
    request.timeLimit = converterTimeLimit();
    ProcessResult result = ProcessRunner::run(request);
    FileManager::removeItem(pagePath);
    std::optional<QByteArray> tree;
    if (result.ok()) {
        QFile treeFile(treePath);
        if (treeFile.open(QIODevice::ReadOnly))
            tree = ExportReferences::limitedPandocTree(treeFile.readAll(), baseFolder,
                                                       attachmentFolder);
    }
    if (!tree || !FileManager::writeFileAtomically(treePath, *tree, &error)) {
        Log::message(QStringLiteral("Export: pandoc could not read the page (exit %1) %2 %3")
                         .arg(result.exitCode)
                         .arg(result.errorString, error));
        FileManager::removeItem(treePath);
        return false;
    }
    request.arguments = pandocArguments(format.toLower(), treePath, documentPath);
    result = ProcessRunner::run(request);
    FileManager::removeItem(treePath);
    if (!result.ok() || !FileManager::fileExists(documentPath)) {
        Log::message(QStringLiteral("Export: pandoc failed (exit %1) %2")
                         .arg(result.exitCode)
                         .arg(result.errorString));
        return false;
    }

    if (route == Route::RtfPackage) {
        // The package keeps each picture beside the text under its own name.
        for (const QString &image : localImagePaths(page, baseFolder)) {
            if (ExportReferences::attachmentForSource(QUrl::fromLocalFile(image).toString(),
                                                      baseFolder, attachmentFolder)
                    .isEmpty())
                continue;
            const QString target = output + QLatin1Char('/') + QFileInfo(image).fileName();
            if (target == documentPath || FileManager::fileExists(target))
                continue;
            if (!FileManager::copyItem(image, target, &error))
                Log::message(QStringLiteral("Export: %1").arg(error));
        }
    }
    return true;
}
