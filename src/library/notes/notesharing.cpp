/*
 * Sends the shown note out of the window in several ways: a quick export of its saved file into a
 * document made on a worker, its text or converted HTML onto the clipboard, a mailto address, the
 * default or a chosen application, and the printer. The constructor builds the export notice bar,
 * a save-dialog destination chooser that remembers its folder, the print runner and the share
 * button, then registers the object as a window responder. Commands that act on the file call
 * NoteTarget::saveEdits first and stop when it fails. Commands that take the editor's text also
 * need holdsWholeText, and beep otherwise.
 */
#include "library/notes/notesharing.h"

#include "documents/documentexporter.h"
#include "editor/noteeditor.h"
#include "editor/responderchain.h"
#include "library/notefile/notefile.h"
#include "library/notes/shownnote.h"
#include "markup/conversiondriver.h"
#include "platform/bundle.h"
#include "platform/filemanager.h"
#include "platform/stringstable.h"
#include "platform/window/pasteboard.h"
#include "platform/window/workspace.h"
#include "shared/window/alerthelper.h"
#include "shared/window/questionbar.h"
#include "shared/window/weblinks.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QStandardPaths>
#include <QToolButton>

#include <utility>

namespace {

// Looks a key up in the NoteActions strings table, where the share menu, tooltips and export
// messages take their wording.
QString text(const char *key)
{
    return StringsTable::text(QStringLiteral("NoteActions"), QLatin1String(key));
}

// Looks a key up in the Localizable table, which NoteTarget's no-note alert also reads.
QString localized(const char *key)
{
    return StringsTable::text(QStringLiteral("Localizable"), QLatin1String(key));
}

// Indexed by menu tag minus one, so tag 1 is txt and tag 9 is textpack; reordering this list
// changes which format each tag selects.
const char *const quickExportFormats[] = {"txt",  "rtf", "rtfd",       "doc",     "odt",
                                          "html", "pdf", "textbundle", "textpack"};

} // namespace

NoteSharing::NoteSharing(UserDefaults &defaults, NoteTarget &target, QBoxLayout *toolbar,
                         QWidget *toolbarAnchor, QObject *parent)
    : QObject(parent), defaults_(defaults), target_(target), parts_(target.parts())
{
    exportNotice_ = new QuestionBar(parts_.window);
    exportNotice_->setObjectName(QStringLiteral("exportNotice"));
    // Answer 0 is the first button, Show in Folder. The path comes from the bar's property, set
    // when an export succeeds, so it names the latest document.
    connect(exportNotice_, &QuestionBar::answered, this, [this](int answer) {
        if (answer == 0)
            Workspace::shared().revealFile(exportNotice_->property("document").toString());
    });
    // The default chooser opens the save dialog in the folder the last export went to. It falls
    // back to the documents folder, then to home, when that folder is unset or no longer a
    // directory.
    chooseDestination_ = [this](QWidget *window, const QString &proposed, const QString &format) {
        if (lastExportFolder_.isEmpty() || !QFileInfo(lastExportFolder_).isDir()) {
            lastExportFolder_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            // A desktop without a documents folder: the dialog would open where the
            // program was started from.
            if (!QFileInfo(lastExportFolder_).isDir())
                lastExportFolder_ = QDir::homePath();
        }
        const QString path = QFileDialog::getSaveFileName(
            window, text("QUICK_EXPORT_TITLE"), lastExportFolder_ + QLatin1Char('/') + proposed,
            QStringLiteral("%1 (*.%2)").arg(format.toUpper(), format));
        // A cancelled dialog returns an empty path and leaves the remembered folder as it was.
        if (!path.isEmpty())
            lastExportFolder_ = QFileInfo(path).absolutePath();
        return path;
    };
    print_ = &PrintPlainText::runOperationModalForWindow;
    buildShareButton(toolbar, toolbarAnchor);
    // Once registered, the window's responder chain can route the slot commands and validateAction
    // calls to this object.
    ResponderChain::addWindowResponder(parts_.window, this);
}

void NoteSharing::setExportDestinationChooserForTesting(ExportDestinationChooser chooser)
{
    chooseDestination_ = std::move(chooser);
}

void NoteSharing::setPrintRunnerForTesting(PrintRunner runner)
{
    print_ = std::move(runner);
}

QString NoteSharing::quickExportFormat(int tag)
{
    // Any tag outside 1 to 9 yields a null string, which quickExportNote takes as nothing to do.
    if (tag < 1 || tag > int(std::size(quickExportFormats)))
        return QString();
    return QLatin1String(quickExportFormats[tag - 1]);
}

QString NoteSharing::sharedText(const QString &text, EditRange selection)
{
    // A caret (length 0), one selected character or a range past the end falls back to the whole
    // text. For example, location 3 and length 4 on a 10-character text give characters 3 to 6,
    // while length 1 gives all 10.
    if (selection.length >= 2 && selection.location >= 0 && selection.end() <= text.size())
        return text.mid(selection.location, selection.length);
    return text;
}

QUrl NoteSharing::mailtoUrl(const QString &subject, const QString &body)
{
    // Mail addresses want their line breaks as CR LF, and every reserved character
    // of the text escaped so that an "&" in the note starts no new field.
    QString lines = body;
    // Every break form is first reduced to a lone LF so that the last replace makes each one
    // exactly one CR LF. Doing only the last step would turn CR LF into CR CR LF.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    QByteArray address = "mailto:?subject=" + QUrl::toPercentEncoding(subject);
    // An empty body leaves the body field out, which emailNote relies on when it sends only the
    // subject.
    if (!lines.isEmpty())
        address += "&body=" + QUrl::toPercentEncoding(lines);
    // The bytes are already escaped, so they are parsed as given; StrictMode rejects malformed
    // escapes rather than repairing them.
    return QUrl::fromEncoded(address, QUrl::StrictMode);
}

bool NoteSharing::holdsWholeText() const
{
    // False while the session still reads the file or the editor still puts the text in; in both
    // states the editor holds only part of the note.
    return !parts_.session->isReading() && !parts_.editor->isOpening();
}

bool NoteSharing::validateAction(const QByteArray &action, QObject *) const
{
    // Only these four take the editor's whole text. Every other action, quick export and opening
    // in another application included, is always enabled here.
    if (action == "copyNoteText" || action == "copyNoteHtml" || action == "emailNote" ||
        action == "printNote")
        return holdsWholeText();
    return true;
}

QString NoteSharing::sharedEditorText() const
{
    return sharedText(parts_.editor->string(), parts_.editor->selectedRange());
}

void NoteSharing::quickExportNote(QObject *sender)
{
    // The sender's tag picks the format; an unknown tag does nothing, not even alert.
    const QString format = quickExportFormat(ResponderChain::tag(sender));
    if (format.isEmpty())
        return;
    if (!parts_.session->hasNote()) {
        AlertHelper::informalWithTitle(localized("SELECT_ENTRY_TO_DO_THIS_ACTION_TITLE"),
                                       localized("SELECT_ENTRY_TO_DO_THIS_ACTION_MESSAGE"));
        return;
    }
    // The document is made from the file: it must hold what the editor shows.
    if (!target_.saveEdits())
        return;
    // Checked after the save, since the save may be what writes the file. A path that still has no
    // file gets the same alert as having no note.
    const QString source = parts_.session->notePath();
    if (!FileManager::fileExists(source)) {
        AlertHelper::informalWithTitle(localized("SELECT_ENTRY_TO_DO_THIS_ACTION_TITLE"),
                                       localized("SELECT_ENTRY_TO_DO_THIS_ACTION_MESSAGE"));
        return;
    }
    // For example, the title Groceries with tag 7 proposes Groceries.pdf.
    const QString proposed = parts_.session->title() + QLatin1Char('.') + format;
    QString destination =
        chooseDestination_ ? chooseDestination_(parts_.window, proposed, format) : QString();
    if (destination.isEmpty())
        return;
    // A name typed without the extension gets it added, so "notes" becomes "notes.pdf".
    if (!destination.endsWith(QLatin1Char('.') + format))
        destination += QLatin1Char('.') + format;
    // Read here and captured by value, so the worker touches neither the defaults nor the session.
    const QString language = NoteSession::currentMarkupLanguageID(defaults_);
    // The paper of the print settings is read here, on the window's thread; the worker
    // lays PDF pages out on a copy of it, as a batch export does.
    PrintPlainText::pageLayout();
    // The worker gets only copies of its inputs, and the second function receives its success
    // flag. quickExportFinished is emitted after either outcome.
    BackgroundWork::run(
        this,
        [source, format, destination, language] {
            return DocumentExporter::quickExportForFile(source, format, destination, language);
        },
        [this, destination](bool ok) {
            if (!ok) {
                // Hides a notice still showing from an earlier export, so it does not seem to
                // describe this one.
                exportNotice_->dismiss();
                AlertHelper::criticalWithTitle(
                    text("QUICK_EXPORT_FAILED_TITLE"),
                    text("QUICK_EXPORT_FAILED_MESSAGE").arg(QFileInfo(destination).fileName()));
            } else {
                const QFileInfo document(destination);
                // Stored for the answered handler in the constructor, which reveals this file when
                // Show in Folder is chosen.
                exportNotice_->setProperty("document", document.absoluteFilePath());
                exportNotice_->ask(
                    {text("QUICK_EXPORT_DONE_TITLE"),
                     text("QUICK_EXPORT_DONE_MESSAGE")
                         .arg(document.fileName(),
                              QDir::toNativeSeparators(document.absolutePath())),
                     {text("QUICK_EXPORT_SHOW_IN_FOLDER"), text("QUICK_EXPORT_DONE_OK")},
                     1});
            }
            Q_EMIT quickExportFinished(destination, ok);
        });
}

void NoteSharing::copyNoteText(QObject *)
{
    if (!target_.hasShownNote() || !holdsWholeText()) {
        QApplication::beep();
        return;
    }
    Pasteboard::general().setText(sharedEditorText());
}

void NoteSharing::copyNoteHtml(QObject *)
{
    if (!target_.hasShownNote() || !holdsWholeText()) {
        QApplication::beep();
        return;
    }
    const QString source = sharedEditorText();
    const QString language = NoteSession::currentMarkupLanguageID(defaults_);
    // Through htmlCopies_, a newer copy request supersedes one still converting. Its cancel flag
    // goes into the conversion scope, so the older conversion can stop.
    htmlCopies_.run(
        [source, language](const BackgroundWork::CancelFlag &cancel) {
            const ConversionDriver::CancellationScope scope(cancel);
            std::pair<QString, QString> copy;
            // The conversion returns the HTML and writes any failure message into the second
            // member; an empty message means success.
            copy.first = ConversionDriver::transformString(source, language, false, &copy.second);
            return copy;
        },
        [this, source](const std::pair<QString, QString> &copy) {
            const auto &[html, failure] = copy;
            // The message of a failed conversion is no HTML: it is said, and the
            // clipboard keeps what it held.
            if (!failure.isEmpty()) {
                AlertHelper::criticalWithTitle(localized("COPY_HTML_FAILED_TITLE"),
                                               localized("COPY_HTML_FAILED_MESSAGE").arg(failure));
                return;
            }
            // The markup source goes along with the HTML.
            Pasteboard::general().setHtml(html, source);
            Q_EMIT noteHtmlCopied();
        });
}

void NoteSharing::emailNote(QObject *)
{
    if (!target_.hasShownNote() || !holdsWholeText()) {
        QApplication::beep();
        return;
    }
    const QString body = sharedEditorText();
    QUrl address = mailtoUrl(parts_.session->title(), body);
    // Measured in encoded bytes, where escaping grows the text: each non-ASCII letter becomes
    // several %XX triples, so fewer than 32768 characters fit.
    if (address.toEncoded().size() > maximumMailtoLength) {
        // Too long for an address the desktop hands on: the text goes by the clipboard.
        Pasteboard::general().setText(body);
        address = mailtoUrl(parts_.session->title(), QString());
        AlertHelper::informalWithTitle(text("MAIL_TEXT_ON_CLIPBOARD_TITLE"),
                                       text("MAIL_TEXT_ON_CLIPBOARD_MESSAGE"));
    }
    WebLinks::openAddress(address);
}

void NoteSharing::openNoteWithDefaultApplication(QObject *)
{
    // Unlike the text commands, this needs only a note, read-only or not, and not its whole text,
    // because the other program reads the file.
    if (!parts_.session->hasNote()) {
        QApplication::beep();
        return;
    }
    // The other program must see the last second of typing too.
    if (!target_.saveEdits())
        return;
    const QString path = parts_.session->notePath();
    if (!FileManager::fileExists(path) || !Workspace::shared().openFile(path))
        QApplication::beep();
}

void NoteSharing::editInApplication(const EditInApplications::Application &application)
{
    // Does nothing, without a beep, for an application with no name, one named like this program,
    // or when no note is open.
    if (application.name.isEmpty() || application.name == Bundle::name() ||
        !parts_.session->hasNote())
        return;
    if (!target_.saveEdits())
        return;
    QString path = parts_.session->notePath();
    if (NoteFile::isPackageExtension(parts_.session->extension())) {
        // A program that knows packages gets the package; any other its text file.
        bool knowsPackages = false;
        // A single MIME type containing textbundle is enough to count.
        for (const QString &type : application.mimeTypes)
            knowsPackages = knowsPackages || type.contains(QLatin1String("textbundle"));
        if (!knowsPackages) {
            const QString inside = NoteFile::textFileInPackage(path);
            // When the package yields no text file, the package path is kept and the existence
            // check below decides.
            if (!inside.isEmpty())
                path = inside;
        }
    }
    if (!FileManager::fileExists(path)) {
        QApplication::beep();
        return;
    }
    // When no command exists for this application and file, nothing is launched and nothing beeps.
    if (std::optional<Workspace::Command> command =
            EditInApplications::commandForFile(application, path))
        Workspace::shared().launch(*command);
}

void NoteSharing::printNote(QObject *)
{
    if (!target_.hasShownNote() || !holdsWholeText()) {
        QApplication::beep();
        return;
    }
    // A test may install an empty runner, in which case nothing is printed.
    if (print_)
        print_(PrintPlainText::plainTextPrintOperationForTextview(parts_.editor), parts_.window);
}

void NoteSharing::buildShareButton(QBoxLayout *toolbar, QWidget *anchor)
{
    // Without a toolbar no button is made, and shareButton() stays null.
    if (!toolbar)
        return;
    shareButton_ = new QToolButton(parts_.window);
    shareButton_->setObjectName(QStringLiteral("shareButton"));
    shareButton_->setText(text("SHARE_BUTTON"));
    shareButton_->setToolTip(text("SHARE_BUTTON_TOOLTIP"));
    shareButton_->setIcon(QIcon::fromTheme(QStringLiteral("document-send")));
    shareButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    shareButton_->setPopupMode(QToolButton::InstantPopup);
    shareButton_->setFixedHeight(25);
    auto *menu = new QMenu(shareButton_);
    const auto add = [this, menu](const char *key, void (NoteSharing::*command)(QObject *),
                                  const char *action) {
        QAction *item = menu->addAction(text(key));
        // The item itself is passed as the sender, matching the QObject parameter the slots take.
        connect(item, &QAction::triggered, this, [this, item, command] { (this->*command)(item); });
        // Not responder items: greyed here, as the menu bar greys its own.
        connect(menu, &QMenu::aboutToShow, item,
                [this, item, action] { item->setEnabled(validateAction(action, item)); });
    };
    add("SHARE_COPY_TEXT", &NoteSharing::copyNoteText, "copyNoteText");
    add("SHARE_COPY_HTML", &NoteSharing::copyNoteHtml, "copyNoteHtml");
    add("SHARE_EMAIL", &NoteSharing::emailNote, "emailNote");
    // validateAction returns true for this action, so this entry is never greyed.
    add("SHARE_OPEN_DEFAULT", &NoteSharing::openNoteWithDefaultApplication,
        "openNoteWithDefaultApplication");
    shareButton_->setMenu(menu);
    // indexOf gives -1 when the anchor is not in the layout, and insertWidget with -1 appends, so
    // the button then goes last.
    const int at = anchor ? toolbar->indexOf(anchor) : -1;
    toolbar->insertWidget(at, shareButton_);
}
