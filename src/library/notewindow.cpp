/*
 * Shows one note file in a window of its own and keeps the window and the file in step. load reads
 * the file, keeps its text as loadedText_ and its bytes in disk_, and makes broken links, non-text
 * files and write-protected files read-only. When the window loses activation it calls
 * saveChanges(false), which writes only when the text differs from loadedText_, and NoteWindowSync
 * decides whether to write, adopt the disk version or treat it as a conflict. Anything that needs
 * the user sets questionWaiting_, and checkForOutsideChange asks it when the window comes back,
 * after taking over or asking about changes on disk. askingUser_ stops both paths while a dialog
 * is open, and closing_ lets the encoding question offer Discard.
 */
#include "library/notewindow.h"

#include "editor/editorsettingkeys.h"
#include "editor/spellchecker.h"
#include "editor/spellinghighlighter.h"
#include "library/notefile.h"
#include "library/notewindowsync.h"
#include "platform/regularfile.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "shared/alerthelper.h"
#include "shared/cursorpositionattribute.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Looks a key up in the Localizable strings table; several callers fill its placeholders with
// QString::arg.
QString text(const char *key)
{
    return StringsTable::text(QStringLiteral("Localizable"), QLatin1String(key));
}

// A snapshot of the file on disk: when the read fails or is incomplete, readable stays false and
// text and bytes stay empty.
struct FileNow
{
    bool readable = false;
    QString text;
    QByteArray bytes;
};

// The file's text in the window's encoding (else as detected), and its bytes.
FileNow readFile(const QString &path, const QByteArray &encoding)
{
    FileNow now;
    // Reads at most NoteFile::largestReadableFile bytes; a read that failed or did not cover the
    // whole file leaves readable false, so callers never take over part of a file.
    RegularFile::Contents contents = RegularFile::read(path, NoteFile::largestReadableFile);
    if (!contents.ok || !contents.complete)
        return now;
    now.bytes = std::move(contents.bytes);
    now.readable = true;
    // The window's own encoding is tried first so that an unchanged file decodes to text equal to
    // loadedText_; detection is used only when those bytes do not decode.
    if (std::optional<QString> decoded = NoteFile::decode(now.bytes, encoding))
        now.text = *decoded;
    else
        now.text = NoteFile::detect(now.bytes).second;
    return now;
}

} // namespace

NoteWindow::NoteWindow(UserDefaults &defaults, QWidget *parent)
    : QWidget(parent, Qt::Window), defaults_(defaults)
{
    setObjectName(QStringLiteral("NoteWindow"));
    // The window deletes itself when closed, so whoever keeps it must hold it through a guarded
    // pointer, as NoteWindows does.
    setAttribute(Qt::WA_DeleteOnClose);
    textView_ = new QPlainTextEdit(this);
    textView_->setObjectName(QStringLiteral("theTextview"));
    textView_->setFrameShape(QFrame::NoFrame);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(textView_);
    // The highlighter works on the view's document; recheckSpelling turns it on or off from the
    // defaults at each load and each activation.
    highlighter_ = new SpellingHighlighter(textView_->document(), SpellChecker::shared());
    resize(560, 620);
}

NoteWindow::~NoteWindow() = default;

QString NoteWindow::titleForPath(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = info.dir().dirName();
    // A package's text file is always named "text": the package names the note.
    const bool inPackage =
        folder.endsWith(QLatin1Char('.') + QLatin1String(NoteFile::PackageExtension));
    return text("MINI_EDITOR_WINDOW_TITLE").arg(inPackage ? folder : info.fileName());
}

bool NoteWindow::load(const QString &path)
{
    // Each load starts from a clean state: the disk record, the read-only flag and any waiting
    // question of an earlier file are dropped before reading.
    path_ = path;
    setWindowTitle(titleForPath(path));
    disk_.forget();
    readOnly_ = false;
    questionWaiting_ = false;

    const char *readOnlyTitle = nullptr;
    const char *readOnlyMessage = nullptr;
    NoteFile::ReadResult read;
    // A broken link is never read: it opens read-only with a notice instead of failing the load.
    if (NoteFile::isBrokenLink(path)) {
        readOnlyTitle = "NOTE_BROKEN_LINK_TITLE";
        readOnlyMessage = "NOTE_BROKEN_LINK_MESSAGE";
    } else {
        read = NoteFile::read(path);
        if (!read.ok) {
            // Only a file that cannot be read fails the load, after an alert naming the file and
            // the reader's error; NoteWindows::open then deletes the window.
            AlertHelper::criticalWithTitle(text("MINI_EDITOR_CANNOT_READ_TITLE"),
                                           text("MINI_EDITOR_CANNOT_READ_MESSAGE")
                                               .arg(QFileInfo(path).fileName(), read.error));
            return false;
        }
        if (read.notText) {
            readOnlyTitle = "NOTE_NOT_TEXT_TITLE";
            readOnlyMessage = "NOTE_NOT_TEXT_MESSAGE";
        } else if (NoteFile::isWriteProtected(path)) {
            readOnlyTitle = "NOTE_READ_ONLY_TITLE";
            readOnlyMessage = "NOTE_READ_ONLY_MESSAGE";
        }
    }
    // An empty encoding falls back to UTF-8, which later writes then use.
    encoding_ = read.encoding.isEmpty() ? QByteArrayLiteral("UTF-8") : read.encoding;
    loadedText_ = read.text;
    textView_->setPlainText(read.text);
    // disk_ keeps the exact bytes that were read, so later check() calls measure against this
    // version; a file that does not exist is recorded as absent instead.
    if (read.exists && read.ok)
        disk_.remember(path, read.bytes);
    else
        disk_.rememberAbsent(path);

    // Where the caret stood when the note was last saved.
    QTextCursor caret = textView_->textCursor();
    // The saved caret position is clamped to the text: a stored 500 in a 120-character text puts
    // the caret at 120.
    caret.setPosition(qBound(0, CursorPositionAttribute::getCursorPositionForDocument(path),
                             int(read.text.size())));
    textView_->setTextCursor(caret);
    textView_->ensureCursorVisible();

    if (readOnlyTitle) {
        // Shown, never written: saving could only change or create the wrong file.
        readOnly_ = true;
        // Read-only also makes isEdited false and makes saveChanges and checkForOutsideChange
        // return early, so this window never writes or reloads.
        textView_->setReadOnly(true);
        AlertHelper::informalWithTitle(text(readOnlyTitle),
                                       text(readOnlyMessage).arg(QFileInfo(path).fileName()));
    }
    recheckSpelling();
    return true;
}

bool NoteWindow::isEdited() const
{
    // Edited means the shown text differs from loadedText_, the last text known to match the file;
    // a read-only window never counts as edited, so closing it never blocks.
    return !readOnly_ && textView_->toPlainText() != loadedText_;
}

void NoteWindow::recheckSpelling()
{
    highlighter_->setEnabled(
        defaults_.boolForKey(QLatin1String(EditorSettingKeys::TextViewCheckSpelling)));
}

// ---------------------------------------------------------------- saving

bool NoteWindow::saveChanges(bool mayAsk)
{
    // A question is open: the user's answer decides what is written.
    if (askingUser_ || readOnly_ || path_.isEmpty())
        return !isEdited();
    // Returns true when nothing remains unsaved; unchanged text returns before the disk is
    // touched.
    const QString windowText = textView_->toPlainText();
    if (windowText == loadedText_)
        return true;
    // The file is read again only when disk_ reports it modified; otherwise file.text stays empty,
    // and decideSave goes by the kind of change alone.
    const DiskChangeCheck::Change disk = disk_.check();
    FileNow file;
    if (disk == DiskChangeCheck::Change::Modified)
        file = readFile(path_, encoding_);
    switch (NoteWindowSync::decideSave(windowText, loadedText_, disk, file.text)) {
    case NoteWindowSync::Save::Nothing:
        return true;
    // Adopt treats the file's current bytes as matching the window's text: nothing is written, but
    // later checks measure against those bytes.
    case NoteWindowSync::Save::Adopt:
        loadedText_ = windowText;
        disk_.remember(path_, file.bytes);
        return true;
    case NoteWindowSync::Save::Write:
        return write(windowText, mayAsk);
    case NoteWindowSync::Save::Conflict:
        break;
    }
    // Without mayAsk the conflict waits for checkForOutsideChange to ask when the window comes
    // back; false tells callers that the edit is still unsaved.
    if (!mayAsk) {
        questionWaiting_ = true;
        return false;
    }
    askAboutConflict(file.text, file.bytes);
    // After the dialog, keeping writes the window's text and loading replaces it; either way
    // isEdited turns false unless the write failed.
    return !isEdited();
}

bool NoteWindow::write(const QString &windowText, bool mayAsk)
{
    // The first attempt uses the note's own encoding; text that this encoding cannot hold comes
    // back as an Encoding failure.
    NoteFile::WriteResult written = NoteFile::write(path_, windowText, encoding_);
    if (written.failure == NoteFile::Failure::Encoding) {
        // Asked once; the window keeps the edit meanwhile.
        if (encodingDeclined_ && !closing_)
            return false;
        if (!mayAsk) {
            questionWaiting_ = true;
            return false;
        }
        // While the modal dialog is open, askingUser_ keeps the activation changes it causes from
        // starting saves or checks.
        askingUser_ = true;
        const QString message =
            text("ENTRY_ENCODING_CANNOT_HOLD_MESSAGE").arg(QString::fromLatin1(encoding_));
        // Closing (quitting too): the user may also let the edit go, or the window
        // could never be closed without a save the user does not want.
        const int answer = closing_
                               ? AlertHelper::criticalWithTitle(text("ENTRY_COULDNT_SAVED"),
                                                                message, text("ENTRY_SAVE_AS_UTF8"),
                                                                text("ENTRY_DISCARD_EDIT"),
                                                                text("ENTRY_DONT_SAVE_NOW"))
                               : AlertHelper::criticalWithTitle(text("ENTRY_COULDNT_SAVED"),
                                                                message, text("ENTRY_SAVE_AS_UTF8"),
                                                                text("ENTRY_DONT_SAVE_NOW"));
        askingUser_ = false;
        questionWaiting_ = false;
        if (closing_ && answer == AlertSecondButtonReturn) {
            // Discarded, as the user chose: the file keeps what it held.
            textView_->document()->setModified(false);
            loadedText_ = windowText;
            return true;
        }
        // Any answer other than Save as UTF-8 is remembered, so later deactivations stop asking
        // until the window closes.
        if (answer != AlertFirstButtonReturn) {
            encodingDeclined_ = true;
            return false;
        }
        // Written again in UTF-8; encoding_ switches only if this succeeds, and a failure falls
        // through to the error alert below.
        written = NoteFile::write(path_, windowText, QByteArrayLiteral("UTF-8"));
        if (written.ok)
            encoding_ = QByteArrayLiteral("UTF-8");
    }
    if (!written.ok) {
        if (!mayAsk) {
            questionWaiting_ = true;
            return false;
        }
        askingUser_ = true;
        AlertHelper::criticalWithTitle(text("ENTRY_COULDNT_SAVED"), written.error);
        askingUser_ = false;
        return false;
    }
    // Once written, loadedText_ and disk_ describe the file as it now is, so the next check sees
    // no outside change and the next save has nothing to write.
    questionWaiting_ = false;
    loadedText_ = windowText;
    disk_.remember(path_, written.bytes);
    return true;
}

void NoteWindow::askAboutConflict(const QString &fileText, const QByteArray &fileBytes)
{
    // Set for the dialog's lifetime so that the activation changes it causes are ignored.
    askingUser_ = true;
    const int answer = AlertHelper::warningWithTitle(
        text("MINI_EDITOR_CONTENT_CONFLICT_TITLE"), text("MINI_EDITOR_CONTENT_CONFLICT_MESSAGE"),
        text("MINI_EDITOR_CONTENT_CONFLICT_BUTTON_KEEP_TEXT"),
        text("MINI_EDITOR_CONTENT_CONFLICT_BUTTON_LOAD_FILE"));
    askingUser_ = false;
    questionWaiting_ = false;
    if (answer == AlertFirstButtonReturn) {
        // Kept: the window's text replaces the other version now, as the user said.
        write(textView_->toPlainText(), true);
        return;
    }
    // The file's text, as read before the question.
    replaceTextUndoably(fileText);
    // The record moves to the bytes read before the question, so the next check measures against
    // the version the user chose to load.
    loadedText_ = fileText;
    disk_.remember(path_, fileBytes);
}

void NoteWindow::replaceTextUndoably(const QString &newText)
{
    // Equal text returns early, so no undo step is added.
    if (textView_->toPlainText() == newText)
        return;
    // The caret keeps its offset, clamped to the new length: a caret at 300 in a text replaced by
    // 120 characters goes to 120.
    const int position = textView_->textCursor().position();
    QTextCursor all(textView_->document());
    all.select(QTextCursor::Document);
    // One undo step: what the window showed before comes back with Undo.
    all.insertText(newText);
    QTextCursor caret = textView_->textCursor();
    caret.setPosition(std::min(position, int(newText.size())));
    textView_->setTextCursor(caret);
}

// ---------------------------------------------------------------- coming back

void NoteWindow::checkForOutsideChange()
{
    // The same guards as saveChanges: no reload while a dialog is open, for a read-only window or
    // before a file is loaded.
    if (askingUser_ || readOnly_ || path_.isEmpty())
        return;
    const DiskChangeCheck::Change disk = disk_.check();
    const QString windowText = textView_->toPlainText();
    switch (NoteWindowSync::onActivation(windowText, loadedText_, disk)) {
    case NoteWindowSync::Activation::Nothing:
        break;
    case NoteWindowSync::Activation::TakeOver: {
        // TakeOver replaces the unedited window text with the file's; an unreadable file leaves
        // everything as it was.
        const FileNow file = readFile(path_, encoding_);
        if (!file.readable)
            break;
        replaceTextUndoably(file.text);
        loadedText_ = file.text;
        disk_.remember(path_, file.bytes);
        break;
    }
    case NoteWindowSync::Activation::Conflict: {
        const FileNow file = readFile(path_, encoding_);
        if (!file.readable)
            break;
        // The other program wrote what the window already shows, so it is recorded as saved and no
        // question is asked.
        if (file.text == windowText) {
            loadedText_ = windowText;
            disk_.remember(path_, file.bytes);
            break;
        }
        askAboutConflict(file.text, file.bytes);
        break;
    }
    }
    // A question the window could not ask while it was away (an encoding that
    // cannot hold the text) is asked now.
    if (questionWaiting_ && isEdited())
        saveChanges(true);
    // Cleared even when the waiting save did not finish, so a question waits again only after a
    // later deactivation sets it.
    questionWaiting_ = false;
    recheckSpelling();
}

void NoteWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Only activation changes count, and none while a dialog is open, because the dialog itself
    // takes activation from the window.
    if (event->type() != QEvent::ActivationChange || askingUser_)
        return;
    // Coming forward checks the disk; going to the background saves without asking.
    if (isActiveWindow())
        checkForOutsideChange();
    else
        saveChanges(false);
}

void NoteWindow::closeEvent(QCloseEvent *event)
{
    // closing_ is set only around this save, so write offers Discard only when the window is
    // closing.
    closing_ = true;
    const bool saved = saveChanges(true);
    closing_ = false;
    if (!saved) {
        // The edit would be lost: the window stays, and the user was told why.
        event->ignore();
        return;
    }
    event->accept();
}
