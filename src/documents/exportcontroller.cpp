/*
 * Keeps the export window's choices and turns them into a BatchExport::Request. The notebook list
 * comes from the NotebookSource callback, the selection is remembered by folder, and that
 * notebook's notes fill the ExportNoteList. Format, joined flag, markup, style sheet, cover and
 * book details are fields that requestForDestination combines with the chosen path.
 * performExportWithURL checks that request with BatchExport::refusalForRequest and hands it to the
 * BatchExportRunner, whose progress and end signals are forwarded.
 */
#include "documents/exportcontroller.h"

#include "documents/batchexportrunner.h"
#include "documents/epubbuilder.h"
#include "documents/exportformat.h"
#include "documents/exportnotelist.h"
#include "documents/noteextension.h"
#include "editor/markuplanguages.h"
#include "platform/userdefaults.h"
#include "shared/language.h"

#include <QDir>
#include <QFileInfo>

namespace {
// The settings the export reads.
constexpr char UseCriticsMarkup[] = "UseCriticsMarkup";
} // namespace

ExportController::ExportController(UserDefaults &defaults, NotebookSource notebooks,
                                   QObject *parent)
    : QObject(parent), defaults_(defaults), source_(std::move(notebooks)),
      noteList_(new ExportNoteList(this)), runner_(new BatchExportRunner(this))
{
    markupIndex_ = MarkupLanguages::markupLanguageIndex();
    // A stored index outside 1..count falls back to the first language.
    if (markupIndex_ < 1 || markupIndex_ > MarkupLanguages::count)
        markupIndex_ = 1;
    connect(runner_, &BatchExportRunner::progressed, this, &ExportController::exportProgressed);
    connect(runner_, &BatchExportRunner::finished, this, &ExportController::exportFinished);
    reloadNotebooks();
}

ExportController::~ExportController() = default;

int ExportController::selectedNotebookIndex() const
{
    // Matching by folder rather than by position keeps the selection across a reload for as long
    // as that folder is still listed.
    for (int i = 0; i < notebooks_.size(); ++i)
        if (notebooks_.at(i).folder == selectedFolder_)
            return i;
    return -1;
}

const BatchExport::Notebook *ExportController::selectedNotebook() const
{
    const int index = selectedNotebookIndex();
    // The pointer is into notebooks_ and holds only until reloadNotebooks replaces the list.
    return index < 0 ? nullptr : &notebooks_.at(index);
}

void ExportController::selectNotebook(int index)
{
    if (index < 0 || index >= notebooks_.size())
        return;
    selectedFolder_ = notebooks_.at(index).folder;
    reloadAllFiles();
}

void ExportController::reloadNotebooks()
{
    notebooks_ = source_ ? source_() : QList<BatchExport::Notebook>();
    // The note list is rebuilt only when the former selection is gone, which keeps rows the user
    // removed; the first notebook, or none, is chosen instead.
    if (selectedNotebookIndex() < 0) {
        selectedFolder_ = notebooks_.isEmpty() ? QString() : notebooks_.first().folder;
        reloadAllFiles();
    }
    Q_EMIT notebooksChanged();
}

QString ExportController::noteExtension() const
{
    const std::optional<QString> value =
        defaults_.optionalString(QLatin1String(DefaultFileExtensionForEntries));
    // "txt" only when the setting is absent; a stored empty text is returned as it is.
    return value ? *value : QStringLiteral("txt");
}

void ExportController::reloadAllFiles()
{
    const BatchExport::Notebook *notebook = selectedNotebook();
    noteList_->setNames(notebook ? ExportNoteList::notesInFolder(notebook->folder, noteExtension())
                                 : QStringList());
}

void ExportController::removeSelectedFile(int row)
{
    noteList_->removeEntry(row);
}

QString ExportController::format() const
{
    return ExportFormat::formatForTag(formatTag_);
}

void ExportController::setFormatTag(int tag)
{
    // Unknown tags are ignored and no signal is sent.
    if (tag < 0 || tag >= ExportFormat::count)
        return;
    formatTag_ = tag;
    const ExportFormat::Options options = ExportFormat::optionsForTag(tag);
    joinedChoiceEnabled_ = options.choiceEnabled;
    // A format that forces joining sets it; switching later to a format that does not force it
    // leaves joined_ true.
    if (options.forcesJoined)
        joined_ = true;
    Q_EMIT optionsChanged();
}

void ExportController::setJoined(bool joined)
{
    // Ignored, with no signal, while the format gives no choice or when nothing changes.
    if (!joinedChoiceEnabled_ || joined_ == joined)
        return;
    joined_ = joined;
    Q_EMIT optionsChanged();
}

bool ExportController::showsBookDetails() const
{
    return ExportFormat::optionsForTag(formatTag_).showsBookDetails;
}

void ExportController::setMarkupIndex(int index)
{
    if (index >= 1 && index <= MarkupLanguages::count)
        markupIndex_ = index;
}

bool ExportController::setUseStyleSheet(bool on)
{
    useStyleSheet_ = on;
    // True when the switch goes on with no file chosen yet, telling the caller to ask for one.
    return on && styleSheetFile_.isEmpty();
}

void ExportController::styleSheetChosen(const QString &path)
{
    // An empty path is a cancelled choice: the earlier file stays, and with none the style sheet
    // is switched off.
    if (!path.isEmpty()) {
        styleSheetFile_ = path;
    } else if (styleSheetFile_.isEmpty()) {
        useStyleSheet_ = false;
    }
    Q_EMIT optionsChanged();
}

void ExportController::setBookDetail(const QString &key, const QString &value)
{
    bookDetails_.insert(key, value);
}

BatchExport::Request ExportController::requestForDestination(const QString &path) const
{
    BatchExport::Request request;
    request.format = format();
    request.markupLanguage = MarkupLanguages::markupLanguageIDForIndex(markupIndex_);
    request.headings = headings_;
    request.styleSheetFile = useStyleSheet_ ? styleSheetFile_ : QString();
    // An EPUB book is always one joined file, whatever the switch says.
    request.joined = joined_ || request.format == QLatin1String("epub");
    if (const BatchExport::Notebook *notebook = selectedNotebook())
        request.notebook = *notebook;
    request.noteExtension = noteExtension();
    request.files = noteList_->names();
    request.bookDetails = bookDetails_;
    // A book must name its language; unless told otherwise, it is the user's.
    const QString language = QLatin1String(EbookMetadata::languagecode);
    if (request.bookDetails.value(language).toString().trimmed().isEmpty())
        request.bookDetails.insert(language, Language::getLanguage());
    request.coverImageFile = coverImageFile_;
    request.criticMarkup = defaults_.boolForKey(QLatin1String(UseCriticsMarkup));
    // An empty path stays empty, leaving destination and base name empty for refusalForRequest to
    // judge.
    const QString cleaned = path.isEmpty() ? QString() : QDir::cleanPath(path);
    if (request.joined) {
        const QFileInfo file(cleaned);
        request.destinationFolder = cleaned.isEmpty() ? QString() : file.absolutePath();
        QString base = file.fileName();
        const QString extension = QLatin1Char('.') + request.format;
        // "/out/Book.epub" with format "epub" gives folder "/out" and base "Book"; a bare ".epub"
        // or "Book.EPUB" keeps its whole name.
        if (base.endsWith(extension) && base.size() > extension.size())
            base.chop(extension.size());
        request.baseName = base;
    } else {
        // Separate files go into the folder the path names.
        request.destinationFolder = cleaned;
    }
    return request;
}

QString ExportController::refusalForDestination(const QString &path) const
{
    return BatchExport::refusalForRequest(requestForDestination(path));
}

bool ExportController::performExportWithURL(const QString &path)
{
    const BatchExport::Request request = requestForDestination(path);
    if (!BatchExport::refusalForRequest(request).isEmpty())
        return false;
    Q_EMIT willReadNotes();
    // When the runner refuses to start, willReadNotes has gone out but exportStarted never
    // follows.
    if (!runner_->start(request))
        return false;
    Q_EMIT exportStarted();
    return true;
}

void ExportController::cancelExport()
{
    runner_->cancel();
}

bool ExportController::isExporting() const
{
    return runner_->isRunning();
}

QString ExportController::saveFilter() const
{
    // For instance "*.epub" for the EPUB format.
    return QStringLiteral("*.") + format();
}
