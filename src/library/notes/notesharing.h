#pragma once

#include "documents/printplaintext.h"
#include "editor/editabletext.h"
#include "library/notes/editinapplications.h"
#include "library/notes/notetarget.h"
#include "platform/backgroundwork.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QBoxLayout;
class QToolButton;
class QuestionBar;
class QWidget;
class UserDefaults;

// What sends the note shown elsewhere: a quick export into a document, its text or
// HTML onto the clipboard, a mail message, another application, the printer. A
// responder of the window (the File menu sends these commands); adds the share
// button to the toolbar.
class NoteSharing : public QObject
{
    Q_OBJECT

public:
    // The share button goes into `toolbar` (optional), before `toolbarAnchor`.
    NoteSharing(UserDefaults &defaults, NoteTarget &target, QBoxLayout *toolbar,
                QWidget *toolbarAnchor, QObject *parent = nullptr);

    // Where a quick export goes: asked with the proposed file name and the format,
    // answers a path or nothing (cancelled). A save dialog unless replaced.
    using ExportDestinationChooser = std::function<QString(
        QWidget *window, const QString &proposedFileName, const QString &format)>;
    void setExportDestinationChooserForTesting(ExportDestinationChooser chooser);
    // Shows the print dialog for a printout and prints it; the window-modal dialog
    // of PrintPlainText unless replaced.
    using PrintRunner =
        std::function<void(const PrintPlainText::PrintOperation &operation, QWidget *window)>;
    void setPrintRunnerForTesting(PrintRunner runner);

    QToolButton *shareButton() const { return shareButton_; }
    // Says where a quick export put its document, above the text, without taking a
    // key; the window places it.
    QuestionBar *exportNotice() const { return exportNotice_; }

    // The format string of a quick-export tag (1 to 9); null for other tags.
    static QString quickExportFormat(int tag);
    // What is shared of a text: the selection when it holds two characters or more,
    // else the whole text.
    static QString sharedText(const QString &text, EditRange selection);
    // A mailto: address that opens a message with the subject and body.
    static QUrl mailtoUrl(const QString &subject, const QString &body);
    // The longest mailto: address handed to the desktop; a longer body goes by the
    // clipboard instead.
    static constexpr int maximumMailtoLength = 32 * 1024;

    // Opens the current note with that application of the Edit-in pull-down.
    void editInApplication(const EditInApplications::Application &application);

    // The commands that take the editor's text (copy, copy as HTML, mail, print) are
    // greyed while the shown note's text is not all in yet: its file still being read
    // (the editor shows nothing) or the text still being put in (the editor shows its
    // first screenful). Waiting for it instead would hold the window for as long as a
    // big note takes to read and lay out. Pressed by their keys meanwhile, they beep.
    Q_INVOKABLE bool validateAction(const QByteArray &action, QObject *item) const;
    // Whether the editor holds the shown note's whole text.
    bool holdsWholeText() const;

public Q_SLOTS:
    // Responder-chain commands; `sender` is the menu item (its tag tells formats apart).
    void quickExportNote(QObject *sender);
    void copyNoteText(QObject *sender = nullptr);
    void copyNoteHtml(QObject *sender = nullptr);
    void emailNote(QObject *sender = nullptr);
    void openNoteWithDefaultApplication(QObject *sender = nullptr);
    void printNote(QObject *sender = nullptr);

Q_SIGNALS:
    // A quick export ended; `ok` is false when no document was written.
    void quickExportFinished(const QString &destination, bool ok);
    // The note's HTML is on the clipboard (a conversion that failed puts nothing
    // there: it alerts).
    void noteHtmlCopied();

private:
    void buildShareButton(QBoxLayout *toolbar, QWidget *anchor);
    QString sharedEditorText() const;

    UserDefaults &defaults_;
    NoteTarget &target_;
    const NoteTarget::Parts &parts_;
    ExportDestinationChooser chooseDestination_;
    PrintRunner print_;
    QToolButton *shareButton_ = nullptr;
    QuestionBar *exportNotice_ = nullptr;
    // Copies of the selection as HTML: the newest request wins.
    LatestRequest htmlCopies_{this};
    QString lastExportFolder_;
};
