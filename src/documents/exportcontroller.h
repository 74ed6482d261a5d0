#pragma once

#include "documents/batchexport.h"

#include <QObject>
#include <QVariantMap>

#include <functional>

class BatchExportRunner;
class ExportNoteList;
class UserDefaults;

// What the export window shows and the user chose in it: the notebook, the list of
// its notes in export order, the format, one joined document or one per note, the
// markup language, the headings, the style sheet and the book's details and cover.
// It starts the export with those choices. The window (ExportWindow) only shows
// this state and passes the user's actions on; nothing here needs a widget.
//
// Notebooks are known by their folder: when the notebook list changes, the chosen
// notebook stays chosen wherever it moved to, and the export reads the notebook
// that was chosen, never whichever one now sits at its old place.
class ExportController : public QObject
{
    Q_OBJECT

public:
    using NotebookSource = std::function<QList<BatchExport::Notebook>()>;

    // `notebooks` answers the current notebook list, read afresh on each call.
    ExportController(UserDefaults &defaults, NotebookSource notebooks, QObject *parent = nullptr);
    ~ExportController() override;

    // Notebooks.
    const QList<BatchExport::Notebook> &notebooks() const { return notebooks_; }
    // The chosen notebook's place in notebooks(); -1 when there is none.
    int selectedNotebookIndex() const;
    const BatchExport::Notebook *selectedNotebook() const;
    void selectNotebook(int index);
    // Reads the notebook list again, keeping the chosen notebook when it is still
    // there (its note list then stays as the user ordered it); else the first one is
    // chosen and its notes listed.
    void reloadNotebooks();

    // The note list.
    ExportNoteList *noteList() const { return noteList_; }
    // Lists the chosen notebook's notes afresh.
    void reloadAllFiles();
    void removeSelectedFile(int row);

    // The format (ExportFormatList tag) and what it makes of the other choices.
    int formatTag() const { return formatTag_; }
    QString format() const;
    void setFormatTag(int tag);
    bool joined() const { return joined_; }
    void setJoined(bool joined);
    bool joinedChoiceEnabled() const { return joinedChoiceEnabled_; }
    bool showsBookDetails() const;

    // The MarkupLanguageIndex (1-8) the notes are written in; the current one at first.
    int markupIndex() const { return markupIndex_; }
    void setMarkupIndex(int index);
    bool headings() const { return headings_; }
    void setHeadings(bool on) { headings_ = on; }

    // The style sheet: whether it is used, and the chosen file (none at first).
    bool useStyleSheet() const { return useStyleSheet_; }
    QString styleSheetFile() const { return styleSheetFile_; }
    // Turning it on with no file chosen asks for one: the answer tells whether the
    // window should now show the file chooser.
    bool setUseStyleSheet(bool on);
    // The file chooser's answer; a cancelled chooser (empty path) with no file
    // chosen before turns the style sheet off again.
    void styleSheetChosen(const QString &path);

    // The book's details (EbookMetadata keys) and cover.
    QVariantMap bookDetails() const { return bookDetails_; }
    void setBookDetail(const QString &key, const QString &value);
    QString coverImageFile() const { return coverImageFile_; }
    void setCoverImageFile(const QString &path) { coverImageFile_ = path; }

    // The request for a destination: in one-document mode the file the save dialog
    // chose (its folder and its name without the format's extension), else the
    // chosen folder.
    BatchExport::Request requestForDestination(const QString &path) const;
    // Why an export to `path` cannot start; empty when it can.
    QString refusalForDestination(const QString &path) const;
    // Starts the export; false when one is running or the request is refused.
    bool performExportWithURL(const QString &path);
    void cancelExport();
    bool isExporting() const;

    // The file names of the save dialog's filter, one extension per format.
    QString saveFilter() const;

Q_SIGNALS:
    // Just before an export reads the notes, on the window's thread: the note being
    // edited is written first, so that its last keystrokes are exported too.
    void willReadNotes();
    void notebooksChanged();
    void optionsChanged();
    void exportStarted();
    void exportProgressed(const BatchExport::Progress &progress);
    void exportFinished(const BatchExport::Result &result);

private:
    QString noteExtension() const;

    UserDefaults &defaults_;
    NotebookSource source_;
    QList<BatchExport::Notebook> notebooks_;
    QString selectedFolder_;
    ExportNoteList *noteList_ = nullptr;
    BatchExportRunner *runner_ = nullptr;
    int formatTag_ = 0;
    bool joined_ = false;
    bool joinedChoiceEnabled_ = true;
    int markupIndex_ = 1;
    bool headings_ = false;
    bool useStyleSheet_ = false;
    QString styleSheetFile_;
    QVariantMap bookDetails_;
    QString coverImageFile_;
};
