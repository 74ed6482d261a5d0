/*
 * Runs the quick notes pane. It owns the model, places the pane under the note list, and wires the
 * pane's buttons, list and context menu to the actions below. Each action reads the selected row,
 * runs a sheet or an alert when it needs one, and writes through the model; a failed write shows
 * the error and reloads from disk. Notes sent from web pages are parsed, queued and put to the
 * user one at a time in a question bar, and only its first button files one. The now_, locales_,
 * beep_ and sheetRunner_ hooks, when set, replace the clock, the locale list, the beep and the
 * sheet's dialog loop.
 */
#include "library/quicknotes/quicknotescontroller.h"

#include "editor/editorview.h"
#include "editor/responderchain.h"
#include "library/notebooks/shownnotebook.h"
#include "library/quicknotes/quicknotesfile.h"
#include "library/quicknotes/quicknotesheet.h"
#include "library/quicknotes/quicknotesmodel.h"
#include "library/quicknotes/quicknotespane.h"
#include "library/quicknotes/webnoterequest.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "shared/language.h"
#include "shared/window/alerthelper.h"
#include "shared/window/questionbar.h"
#include "shared/window/weblinks.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QItemSelectionModel>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QScopeGuard>
#include <QSplitter>
#include <QToolButton>

namespace {
// Texts from the QuickNotes table; localized below reads the Localizable table.
QString text(const char *key)
{
    return StringsTable::text(QStringLiteral("QuickNotes"), QString::fromLatin1(key));
}

QString localized(const char *key)
{
    return StringsTable::text(QStringLiteral("Localizable"), QString::fromLatin1(key));
}

// Folders compare by their cleaned path, with or without the trailing "/".
bool sameFolder(const QString &a, const QString &b)
{
    // An empty path never matches, not even another empty one.
    return !a.isEmpty() && !b.isEmpty() && QDir::cleanPath(a) == QDir::cleanPath(b);
}

// How much of a web note the question before adding it shows.
constexpr qsizetype previewCharacters = 800;
} // namespace

QuickNotesController::QuickNotesController(UserDefaults &defaults, const Widgets &widgets,
                                           const ShownNotebook &notebook, QObject *parent)
    : QObject(parent), defaults_(defaults), widgets_(widgets), notebook_(notebook)
{
    // Owned by the controller through its QObject parent.
    model_ = new QuickNotesModel(this);
    // The pane starts without a parent and is placed only below.
    pane_ = new QuickNotesPane(defaults_);
    // Placed in the window, the pane may go before us when the window is torn down.
    connect(pane_, &QObject::destroyed, this, [this] { pane_ = nullptr; });
    pane_->notesTable()->setModel(model_);

    // The pane shares the note list's place, below it, in a splitter of their own.
    QListView *list = widgets_.noteList;
    // Only a box layout that directly holds the list can take the splitter.
    QBoxLayout *column = list && list->parentWidget()
                             ? qobject_cast<QBoxLayout *>(list->parentWidget()->layout())
                             : nullptr;
    if (column && column->indexOf(list) >= 0) {
        const int index = column->indexOf(list);
        const int stretch = column->stretch(index);
        // The splitter takes the list's slot and stretch. Adding the list to it moves the list out
        // of the column. On resizing, the list gets three parts of the extra height to the pane's
        // one.
        auto *splitter = new QSplitter(Qt::Vertical, list->parentWidget());
        splitter->setObjectName(QStringLiteral("quickNotesSplitter"));
        splitter->setChildrenCollapsible(false);
        column->insertWidget(index, splitter, stretch);
        splitter->addWidget(list);
        splitter->addWidget(pane_);
        splitter->setStretchFactor(0, 3);
        splitter->setStretchFactor(1, 1);
    } else {
        // Without such a layout, the pane is parented to the window directly.
        pane_->setParent(widgets_.window);
    }

    webNoteBar_ = new QuestionBar(widgets_.window);
    connect(webNoteBar_, &QuestionBar::answered, this, &QuickNotesController::webNoteAnswered);
    if (widgets_.toolbar) {
        toggle_ = new QToolButton;
        toggle_->setObjectName(QStringLiteral("toggleQuickNotesButton"));
        toggle_->setText(text("TOOLBAR_BUTTON"));
        toggle_->setToolTip(text("TOOLBAR_BUTTON_TOOLTIP"));
        toggle_->setCheckable(true);
        const int at =
            widgets_.toolbarAnchor ? widgets_.toolbar->indexOf(widgets_.toolbarAnchor) : -1;
        // indexOf answers -1 when no anchor is set.
        widgets_.toolbar->insertWidget(at, toggle_);
        connect(toggle_, &QToolButton::clicked, this, [this] { toggleQuickNotesPane(); });
    }
    // Shown unless the stored setting says otherwise; with no stored value, as on a first run, the
    // pane is shown.
    const QVariant shown = defaults_.object(QString::fromLatin1(QuickNotesPaneShown));
    setPaneShown(!shown.isValid() || UserDefaults::boolFromValue(shown));

    connect(pane_->addNoteButton(), &QToolButton::clicked, this, [this] { addNoteAction(); });
    connect(pane_->editNoteButton(), &QToolButton::clicked, this, [this] { editNoteCallSheet(); });
    connect(pane_->removeNoteButton(), &QToolButton::clicked, this, [this] { removeNoteAction(); });
    connect(pane_->insertButton(), &QToolButton::clicked, this,
            [this] { sendSelectedNoteToTextfield(); });
    connect(pane_->callWebsiteButton(), &QToolButton::clicked, this,
            [this] { callWebsiteButtonAction(); });
    connect(pane_->notesTable(), &QListView::doubleClicked, this,
            [this] { sendSelectedNoteToTextfield(); });
    // A reload replaces all rows and clears the selection, so the buttons are refreshed on reset
    // as well as on selection changes.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { selectionChanged(); });
    connect(pane_->notesTable()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionChanged(); });
    fillContextMenu();

    if (widgets_.window)
        ResponderChain::addWindowResponder(widgets_.window, this);

    // Loaded last, after the signals are connected, so the first reset already updates the
    // buttons.
    notebookChangedReloadNotes();
}

QuickNotesController::~QuickNotesController()
{
    // Inside the window's widgets when it was placed there; else ours alone.
    if (pane_ && !pane_->parentWidget())
        delete pane_;
}

void QuickNotesController::fillContextMenu()
{
    QMenu *menu = pane_->contextMenu();
    // Each menu item calls its action with a null sender.
    const auto add = [this, menu](const char *key, void (QuickNotesController::*slot)(QObject *)) {
        QAction *item = menu->addAction(text(key));
        connect(item, &QAction::triggered, this, [this, slot] { (this->*slot)(nullptr); });
        return item;
    };
    add("MENU_INSERT_SELECTED", &QuickNotesController::sendSelectedNoteToTextViewByShortCut);
    add("MENU_INSERT_ALL", &QuickNotesController::sendAllNotesToTextfield);
    add("MENU_INSERT_TODAY", &QuickNotesController::sendAllNotesFromTodayToTextfield);
    menu->addSeparator();
    add("MENU_ADD", &QuickNotesController::addNoteAction);
    add("MENU_EDIT", &QuickNotesController::editNoteCallSheet);
    add("MENU_REMOVE", &QuickNotesController::removeNoteAction);
    add("MENU_OPEN_LINK", &QuickNotesController::callWebsiteButtonAction);
    menu->addSeparator();
    add("MENU_DELETE_ALL_BUT_TODAY", &QuickNotesController::deleteAllNotesExceptToday);
    add("MENU_DELETE_ALL", &QuickNotesController::deleteAllNotes);
}

int QuickNotesController::selectedRow() const
{
    // The first selected row, or -1 when nothing is selected.
    const QModelIndexList rows = pane_->notesTable()->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void QuickNotesController::selectRow(int row)
{
    QListView *list = pane_->notesTable();
    // An out-of-range row, such as -1 or the count after the last note is gone, clears the
    // selection instead.
    if (row < 0 || row >= model_->rowCount()) {
        list->selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = model_->index(row);
    list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    list->scrollTo(index);
}

void QuickNotesController::notebookChangedReloadNotes()
{
    model_->load(notebook_.folder(), Language::getLanguage());
    showFileProblem();
}

void QuickNotesController::showFileProblem()
{
    // There is nothing to report when the file can be written or no notebook folder is set.
    if (model_->isWritable() || model_->folder().isEmpty()) {
        pane_->showProblem(QString());
        return;
    }
    switch (model_->fileStatus()) {
    case QuickNotesFile::Status::TooLarge:
        // The size limit is written in SI units with no decimals.
        pane_->showProblem(text("FILE_TOO_LARGE")
                               .arg(QLocale().formattedDataSize(QuickNotesFile::maximumFileSize, 0,
                                                                QLocale::DataSizeSIFormat)));
        break;
    case QuickNotesFile::Status::LinkOutside:
        pane_->showProblem(text("FILE_LINK_OUTSIDE"));
        break;
    default:
        pane_->showProblem(text("FILE_UNREADABLE"));
        break;
    }
}

void QuickNotesController::setPaneShown(bool shown)
{
    pane_->setVisible(shown);
    if (toggle_)
        toggle_->setChecked(shown);
}

void QuickNotesController::toggleQuickNotesPane(QObject *)
{
    // isHidden reads the state before the toggle, so the pane flips and the new state is stored.
    const bool shown = pane_->isHidden();
    setPaneShown(shown);
    defaults_.setBool(shown, QString::fromLatin1(QuickNotesPaneShown));
}

void QuickNotesController::selectionChanged()
{
    const int row = selectedRow();
    const std::optional<QUrl> link = row >= 0 ? model_->record(row).link() : std::nullopt;
    // The encoded address is kept for the tooltip; it is empty when the note has no link.
    currentNoteURL_ = link ? link->toString(QUrl::FullyEncoded) : QString();
    pane_->callWebsiteButton()->setVisible(link.has_value());
    pane_->callWebsiteButton()->setToolTip(currentNoteURL_);
    pane_->editNoteButton()->setEnabled(row >= 0);
    pane_->removeNoteButton()->setEnabled(row >= 0);
    pane_->insertButton()->setEnabled(row >= 0);
}

QDateTime QuickNotesController::now() const
{
    return now_ ? now_() : QDateTime::currentDateTime();
}

QStringList QuickNotesController::todayLocales() const
{
    // The interface language first, then the system locale.
    if (locales_)
        return locales_();
    return {Language::getLanguage(), QuickNoteRecord::systemLocale()};
}

void QuickNotesController::beep()
{
    if (beep_)
        beep_();
    else
        QApplication::beep();
}

// Always answers false. Reloading after the alert makes the list show what the file holds, not the
// change that failed.
bool QuickNotesController::reportWriteError(const QString &reason)
{
    AlertHelper::criticalWithTitle(text("WRITE_ERROR_TITLE"),
                                   text("WRITE_ERROR_MESSAGE").arg(reason));
    notebookChangedReloadNotes();
    return false;
}

void QuickNotesController::addNoteAction(QObject *)
{
    QuickNoteSheet sheet(QuickNoteSheet::Mode::Add, widgets_.window);
    // The moment is taken before the sheet runs, so the title's date and the stored date are those
    // of opening the sheet, however long the user types.
    const QDateTime moment = now();
    sheet.setMoment(moment);
    const bool accepted = sheetRunner_ ? sheetRunner_(sheet) : sheet.exec() == QDialog::Accepted;
    if (!accepted)
        return;
    const QString language = Language::getLanguage();
    // The title joins the time the sheet answers with the long date in the interface language. The
    // moment is stored too, so displayTitle can write the title anew later.
    const QuickNoteRecord record{
        QStringLiteral("%1 - %2").arg(sheet.time(), QuickNoteRecord::longDate(moment, language)),
        sheet.text(), moment};
    if (!model_->append(record)) {
        reportWriteError(model_->lastError());
        return;
    }
    setPaneShown(true);
    // The new note is the last row.
    selectRow(model_->rowCount() - 1);
}

void QuickNotesController::editNoteCallSheet(QObject *)
{
    const int row = selectedRow();
    if (row < 0) {
        beep();
        return;
    }
    // Only the text is edited; the model is given the row and its new text.
    QuickNoteSheet sheet(QuickNoteSheet::Mode::Edit, widgets_.window);
    sheet.setText(model_->record(row).text);
    const bool accepted = sheetRunner_ ? sheetRunner_(sheet) : sheet.exec() == QDialog::Accepted;
    if (!accepted)
        return;
    if (!model_->replaceText(row, sheet.text())) {
        reportWriteError(model_->lastError());
        return;
    }
    selectRow(row);
}

void QuickNotesController::removeNoteAction(QObject *)
{
    const int row = selectedRow();
    if (row < 0) {
        beep();
        return;
    }
    if (!model_->remove(row)) {
        reportWriteError(model_->lastError());
        return;
    }
    // The note that moved into its place is selected; after the last one, the one
    // above it.
    if (model_->rowCount() > 0)
        selectRow(qMin(row, model_->rowCount() - 1));
}

bool QuickNotesController::insertIntoEditor(const QString &value)
{
    EditorView *editor = widgets_.editor;
    // With no editor, or a read-only one, it beeps and inserts nothing.
    if (!editor || editor->isReadOnly()) {
        beep();
        return false;
    }
    // Replaces the editor's selection as one user edit with its own undo name; a refused edit also
    // beeps.
    if (!editor->performUserEdit(editor->selectedRange(), value, false,
                                 text("UNDO_INSERT_QUICK_NOTE"))) {
        beep();
        return false;
    }
    return true;
}

void QuickNotesController::sendSelectedNoteToTextfield(QObject *)
{
    const int row = selectedRow();
    if (row < 0) {
        beep();
        return;
    }
    insertIntoEditor(model_->record(row).text);
}

void QuickNotesController::sendSelectedNoteToTextViewByShortCut(QObject *sender)
{
    // The shortcut's entry point does exactly what the insert button does.
    sendSelectedNoteToTextfield(sender);
}

void QuickNotesController::sendAllNotesToTextfield(QObject *)
{
    QString all;
    // Every note in list order, each followed by a blank line.
    for (int row = 0; row < model_->rowCount(); ++row)
        all += model_->record(row).text + QStringLiteral("\n\n");
    insertIntoEditor(all);
}

void QuickNotesController::sendAllNotesFromTodayToTextfield(QObject *)
{
    const QDate today = now().date();
    const QStringList locales = todayLocales();
    QString all;
    for (int row = 0; row < model_->rowCount(); ++row) {
        const QuickNoteRecord record = model_->record(row);
        // Only a Yes counts; notes whose day cannot be read are left out.
        if (record.writtenOn(today, locales) == QuickNoteRecord::DayMatch::Yes)
            all += record.text + QStringLiteral("\n\n");
    }
    insertIntoEditor(all);
}

void QuickNotesController::deleteAllNotesExceptToday(QObject *)
{
    // There is nothing to confirm with an empty list.
    if (model_->rowCount() == 0)
        return;
    if (AlertHelper::warningWithTitle(text("DELETE_ALL_BUT_TODAY_TITLE"),
                                      text("DELETE_ALL_BUT_TODAY_MESSAGE"), text("DELETE_BUTTON"),
                                      text("CANCEL")) != AlertFirstButtonReturn)
        return;
    // Today's date and the same locales used for inserting today's notes are handed to the model.
    if (!model_->removeAllExcept(now().date(), todayLocales()))
        reportWriteError(model_->lastError());
}

void QuickNotesController::deleteAllNotes(QObject *)
{
    if (model_->rowCount() == 0)
        return;
    if (AlertHelper::warningWithTitle(text("DELETE_ALL_TITLE"), text("DELETE_ALL_MESSAGE"),
                                      text("DELETE_BUTTON"),
                                      text("CANCEL")) != AlertFirstButtonReturn)
        return;
    if (!model_->removeAll())
        reportWriteError(model_->lastError());
}

void QuickNotesController::callWebsiteButtonAction(QObject *)
{
    const int row = selectedRow();
    const std::optional<QUrl> link = row >= 0 ? model_->record(row).link() : std::nullopt;
    if (!link) {
        beep();
        return;
    }
    WebLinks::openAddress(*link);
}

void QuickNotesController::activateQuickNotesTable(QObject *)
{
    setPaneShown(true);
    if (model_->rowCount() > 0 && selectedRow() < 0)
        selectRow(0);
    pane_->notesTable()->setFocus(Qt::ShortcutFocusReason);
}

bool QuickNotesController::fileNote(const NotebookRecord &notebook, const QuickNoteRecord &record,
                                    QString *error)
{
    // The notebook's save folder decides where the note goes.
    const QString folder = notebook.savePath();
    // For the notebook shown, the note goes through the model, so the list updates and the new
    // note is selected.
    if (sameFolder(folder, model_->folder())) {
        if (model_->append(record)) {
            selectRow(model_->rowCount() - 1);
            return true;
        }
        if (error)
            *error = model_->lastError();
        return false;
    }
    const QVariantList entry = record.toVariant();
    QString reason;
    // For another notebook, its file is updated directly with the record appended as stored.
    // Success is a returned value, and `error` is filled only when it is given.
    const bool written = QuickNotesFile::update(
                             folder,
                             [&entry](QVariantList &records) {
                                 records.append(QVariant(entry));
                                 return true;
                             },
                             &reason)
                             .has_value();
    if (!written && error)
        *error = reason;
    return written;
}

void QuickNotesController::handleWebNoteURL(const QString &address)
{
    const WebNoteRequest request = WebNoteRequest::parse(address);
    // Emitted for every address, valid or not, before anything is decided.
    Q_EMIT webNoteArrived();
    if (!request.isValid()) {
        // In the bar, not in an alert: a page may send addresses while the user types,
        // and an alert would take the next key. Told once until the user has read it.
        if (!refusalShown_)
            refusalPending_ = true;
        // The bar asks one thing at a time; while it is busy, whatever waits is asked about from
        // webNoteAnswered.
        if (!webNoteBar_->isAsking())
            askAboutNextWebNote();
        return;
    }
    // With no notebook, or a file that cannot be written, the note is refused at once rather than
    // queued.
    if (model_->folder().isEmpty() || !model_->isWritable()) {
        reportWriteError(model_->folder().isEmpty() ? text("NO_NOTEBOOK") : model_->lastError());
        return;
    }
    // A page cannot file a note unseen: the user reads what arrived and decides.
    webNotes_.append(request);
    if (!webNoteBar_->isAsking())
        askAboutNextWebNote();
}

void QuickNotesController::askAboutNextWebNote()
{
    // A pending refusal notice goes before any queued note, and refusalShown_ marks that the next
    // answer belongs to it.
    if (refusalPending_) {
        refusalPending_ = false;
        refusalShown_ = true;
        QuestionBar::Question notice;
        notice.title = localized("IMPORT_ERROR_TITLE");
        notice.message = localized("IMPORT_ERROR_MESSAGE");
        notice.buttons = {
            StringsTable::text(QStringLiteral("AlertPresenter"), QStringLiteral("OK"))};
        webNoteBar_->ask(notice);
        return;
    }
    if (webNotes_.isEmpty())
        return;
    // The oldest note is asked about, but it stays queued until answered.
    const WebNoteRequest &request = webNotes_.first();
    QString shown = request.text;
    // Long texts are cut to previewCharacters with an ellipsis in the question only; the whole
    // text is what gets filed.
    if (shown.size() > previewCharacters)
        shown = shown.left(previewCharacters) + QChar(0x2026);
    QuestionBar::Question question;
    question.title = text("WEBNOTE_CONFIRM_TITLE");
    question.message = text("WEBNOTE_CONFIRM_MESSAGE").arg(shown, request.link);
    // No suggested answer: only a deliberate click files a page's note.
    question.buttons = {text("WEBNOTE_ADD_BUTTON"), text("WEBNOTE_DISCARD_BUTTON")};
    webNoteBar_->ask(question);
    Q_EMIT webNoteAsked(question);
}

void QuickNotesController::answerWebNote(int index)
{
    // Answers the open question as if its button at `index` were chosen; does nothing when no
    // question is open.
    if (!webNoteBar_->isAsking())
        return;
    webNoteBar_->dismiss();
    webNoteAnswered(index);
}

void QuickNotesController::webNoteAnswered(int index)
{
    // This answer closes the refusal notice; the queue is taken up next.
    if (refusalShown_) {
        refusalShown_ = false;
        askAboutNextWebNote();
        return;
    }
    if (webNotes_.isEmpty())
        return;
    // Taken off the queue before the answer is looked at, so a discard or a failed write drops it
    // too.
    const WebNoteRequest request = webNotes_.takeFirst();
    // The next one is asked about whatever becomes of this one.
    const auto next = qScopeGuard([this] { askAboutNextWebNote(); });
    // Button 0 is the add button; any other answer discards the note.
    if (index != 0)
        return;
    // Checked again at answer time, as on arrival.
    if (model_->folder().isEmpty() || !model_->isWritable()) {
        reportWriteError(model_->folder().isEmpty() ? text("NO_NOTEBOOK") : model_->lastError());
        return;
    }
    const QDateTime moment = now();
    // A web note title in the interface language, with the moment stored as the record's date.
    const QuickNoteRecord record{QuickNoteRecord::makeTitle(moment, Language::getLanguage(), true),
                                 request.noteText(), moment};
    if (!model_->append(record)) {
        reportWriteError(model_->lastError());
        return;
    }
    setPaneShown(true);
    selectRow(model_->rowCount() - 1);
}
