#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

// The export run of the export window: the listed notes of one notebook become one
// document per note, one joined document, or an ePub book.
//
// The notes are read as the library loads them (their own encoding, packages
// through their text file) and staged as UTF-8 in a work folder made fresh for the
// run in the support folder, each note's attachments beside its text; optionally each note
// gets its name as a heading; in a joined document or a book the attachments go
// into one folder, clashing names renamed and the texts' references following.
// The documents are made in a hidden folder inside the destination folder and put
// in place only at the end, so that a cancelled run leaves the destination as it
// was; the run's work folder is removed whatever happens.
//
// A run whose process is killed cannot remove its work folder, so the run holds a
// lock file in it while it goes, and every run first removes the work folders whose
// lock no live process holds (see removeStaleWorkFolders).
//
// Thread rules: a run is synchronous and goes on a worker (BatchExportRunner); it
// shares nothing with the window's thread: every format is made by DocumentExporter,
// which lays PDFs out on a copy of the print settings' paper and makes packages in
// folders of their own, and nothing here shows an alert. Any number of runs may go
// at once (two windows, a quick export beside): each works in folders of its own,
// made under names no one can foresee, so none sees another's files.
class BatchExport
{
public:
    // A notebook as the export knows it: identified by its folder.
    struct Notebook
    {
        QString name;
        QString folder; // without a trailing "/"
        QByteArray bookmark;
        QString iconPath;
        bool operator==(const Notebook &other) const = default;
    };

    struct Request
    {
        QString format;         // an ExportFormatList string
        QString markupLanguage; // the MarkupLanguageID the notes are written in
        bool headings = false;  // each note begins with its name in bold
        QString styleSheetFile; // the user's style sheet; empty: none chosen
        bool joined = false;    // one document (an ePub always is one)
        Notebook notebook;
        QString noteExtension;     // defaultFileExtensionForEntries
        QStringList files;         // note file names in export order
        QVariantMap bookDetails;   // EbookMetadata keys, as typed
        QString coverImageFile;    // empty: the bundle's cover
        bool criticMarkup = false; // UseCriticsMarkup, for the book's chapters
        QString destinationFolder;
        QString baseName; // of the joined document or book
    };

    enum class Stage { Reading, Converting, Building, Saving };
    struct Progress
    {
        Stage stage = Stage::Reading;
        int done = 0;  // steps finished before this one
        int total = 0; // steps of the whole run
        QString note;  // the note this step works on; empty for whole-run steps
    };

    struct Failure
    {
        QString note;   // the note's name (or the document's, when it concerns all)
        QString reason; // for the user
    };

    struct Result
    {
        int total = 0;     // notes to export
        int succeeded = 0; // notes that are in a written document
        QList<Failure> failures;
        QStringList warnings;  // things that went wrong without costing a note
        QStringList documents; // what was written, in order
        bool cancelled = false;
        QString refusal; // why the run did not start at all; empty when it ran
    };

    using ProgressHandler = std::function<void(const Progress &)>;
    using CancelCheck = std::function<bool()>;

    explicit BatchExport(Request request);

    void setProgressHandler(ProgressHandler handler) { progress_ = std::move(handler); }
    void setCancelCheck(CancelCheck check) { cancelled_ = std::move(check); }

    Result run();

    // Removes the work folders of runs that ended without cleaning up (their process
    // was killed): folders of the support folder itself, named "export-" and six
    // more characters, owned by this user and no link, whose lock no live process holds
    // (one on another machine counts as live). A folder without a lock, from a run
    // that was killed as it began, goes once it is a day old. Nothing is followed out
    // of the support folder and nothing else is touched; what cannot be removed is
    // logged and left. Returns how many folders went.
    static int removeStaleWorkFolders();

    // The bold line a note begins with, in its markup language.
    static QString headingLine(const QString &markupLanguage, const QString &name);
    // A note's file name without the notebook's note extension.
    static QString baseNameOf(const QString &fileName, const QString &noteExtension);
    // The documents a request writes, in order.
    static QStringList destinations(const Request &request);
    // Why nothing may be written at `destination` while exporting from `notebook`:
    // it is, or would replace, a note, a note's package or attachment folder, or the
    // notebook itself; or a folder stands where a file goes (and the reverse). Empty
    // when it may be written.
    static QString refusalForDestination(const QString &destination, const Notebook &notebook,
                                         const QString &noteExtension, const QString &format);
    // Why the request cannot run at all; empty when it can.
    static QString refusalForRequest(const Request &request);

private:
    struct StagedNote
    {
        QString name; // file name in the notebook
        QString base;
        QString textPath;       // the staged UTF-8 text
        QString attachmentPath; // the staged attachment folder (may not exist)
    };
    struct Document
    {
        QString output;      // in the hidden work folder
        QString destination; // where it goes
        QStringList notes;   // the notes it holds
    };

    bool cancelled() const;
    void report(Stage stage, const QString &note = QString());
    bool stageNote(const QString &name, const QString &stagingNotes, StagedNote *staged);
    QString stageStyleSheet(const QString &staging);
    bool convert(const QString &source, const QString &output, const QString &styleSheet,
                 QString *reason);
    bool buildBook(const QList<StagedNote> &notes, const QString &staging,
                   const QString &bookFolder, const QString &output, QString *reason);
    QString joinNotes(const QList<StagedNote> &notes, const QString &joinedFolder);
    void install(const QList<Document> &documents, const QString &workFolder);

    Request request_;
    ProgressHandler progress_;
    CancelCheck cancelled_;
    Result result_;
    int step_ = 0;
    int steps_ = 0;
    // Notes are converted side by side: their reports come from several threads.
    QMutex reportMutex_;
};
