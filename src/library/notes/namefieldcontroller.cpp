#include "library/notes/namefieldcontroller.h"

#include "editor/noteeditor.h"
#include "editor/responderchain.h"
#include "library/notebooks/shownnotebook.h"
#include "library/notefile/notefile.h"
#include "library/notelist/contentsearch.h"
#include "library/notelist/notelistmodel.h"
#include "library/notelist/notesearch.h"
#include "library/notes/notefileoperations.h"
#include "library/notes/notelistcontroller.h"
#include "library/notes/shownnote.h"
#include "platform/delayedperform.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QTimer>

namespace {

const QString searchKey = QStringLiteral("performGrepSearchHelper");
const QString attachmentKey = QStringLiteral("setupAttachmentNotification");

QString localized(const char *key)
{
    return StringsTable::text(QStringLiteral("Localizable"), QLatin1String(key));
}

// A title that can name a file of its own in the notebook folder.
bool canBeTitle(const QString &title)
{
    return !title.trimmed().isEmpty() && title != QLatin1String(".") &&
           title != QLatin1String("..");
}

} // namespace

NameFieldController::NameFieldController(UserDefaults &defaults, ShownNote &session,
                                         const ShownNotebook &notebook,
                                         NoteListController &noteList, const Widgets &widgets,
                                         QObject *parent)
    : QObject(parent), defaults_(defaults), session_(session), notebook_(notebook),
      noteList_(noteList), list_(noteList.model()), widgets_(widgets),
      contentSearch_(new ContentSearch(this))
{
    connect(widgets_.nameField, &QLineEdit::textEdited, this,
            [this](const QString &text) { nameFieldTextEdited(text); });
    connect(widgets_.nameField, &QLineEdit::returnPressed, this,
            [this] { searchForFileWithGrepAction(widgets_.nameField); });
    connect(contentSearch_, &ContentSearch::finished, this,
            [this](const ContentSearch::Request &request, const QStringList &hits) {
                showContentHits(request.folder, request.text, hits);
            });
    widgets_.nameField->installEventFilter(this);

    // A modal alert here would take the keys typed after the character, so the
    // field says it in a line of its own, right below it, and the typing goes on.
    notice_ = new QLabel(localized("ILLEGAL_CHARACTERS_MESSAGE"));
    notice_->setObjectName(QStringLiteral("nameFieldNotice"));
    notice_->setTextFormat(Qt::PlainText);
    notice_->setWordWrap(true);
    notice_->setFocusPolicy(Qt::NoFocus);
    notice_->setAccessibleName(localized("ILLEGAL_CHARACTERS_TITLE"));
    QPalette warning = notice_->palette();
    warning.setColor(QPalette::WindowText, QColor(0xc0, 0x30, 0x20));
    notice_->setPalette(warning);
    QWidget *fieldParent = widgets_.nameField->parentWidget();
    auto *column = fieldParent ? qobject_cast<QBoxLayout *>(fieldParent->layout()) : nullptr;
    if (column && column->indexOf(widgets_.nameField) >= 0)
        column->insertWidget(column->indexOf(widgets_.nameField) + 1, notice_);
    else
        notice_->setParent(fieldParent ? fieldParent : widgets_.window);
    notice_->hide();
    noticeTimer_ = new QTimer(this);
    noticeTimer_->setSingleShot(true);
    noticeTimer_->setInterval(forbiddenNoticeMs);
    connect(noticeTimer_, &QTimer::timeout, notice_, &QWidget::hide);
    // Tab goes on from a title to its text.
    QWidget::setTabOrder(widgets_.nameField, widgets_.editor);

    ResponderChain::addWindowResponder(widgets_.window, this);
}

NameFieldController::~NameFieldController() = default;

void NameFieldController::notebookSelected()
{
    leaveSearch();
}

QString NameFieldController::removingForbiddenCharacters(const QString &text)
{
    return NoteFileOperations::removingForbiddenCharacters(text);
}

bool NameFieldController::searchPending() const
{
    return DelayedPerform::isPending(const_cast<NameFieldController *>(this), searchKey);
}

QString NameFieldController::extension() const
{
    return NoteFile::defaultExtension(defaults_);
}

bool NameFieldController::cleanField(const QString &text)
{
    const QString cleaned = removingForbiddenCharacters(text);
    if (cleaned == text)
        return false;
    QLineEdit *field = widgets_.nameField;
    // The caret stays where it was among the characters that remain.
    const int caret = field->cursorPosition();
    int removedBeforeCaret = 0;
    for (int i = 0; i < caret && i < text.size(); ++i) {
        if (NoteFileOperations::isForbiddenInTitle(text.at(i)))
            ++removedBeforeCaret;
    }
    field->setText(cleaned);
    field->setCursorPosition(caret - removedBeforeCaret);
    notice_->show();
    noticeTimer_->start();
    return true;
}

bool NameFieldController::leaveNote()
{
    // The last keys typed into the editor may not have been reported yet.
    widgets_.editor->postPendingTextChangedNotice();
    if (!session_.hasNote())
        return true;
    return session_.close();
}

bool NameFieldController::awaitTitleHits()
{
    const QPointer<NameFieldController> alive(this);
    // The events are run here rather than by an event loop of its own: one begun
    // once the application was told to quit would end at once. The hits, posted to
    // this thread, wake the wait; input events stay queued until it is over.
    while (alive && titlesPending_)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents);
    return !alive.isNull();
}

bool NameFieldController::showsSearchHits() const
{
    return !searchedText_.isEmpty() && list_.files() == titleHitsShown_ && !noteList_.isListing();
}

void NameFieldController::cancelTitleSearch()
{
    titleSearch_.cancel();
    titlesPending_ = false;
}

void NameFieldController::leaveSearch()
{
    DelayedPerform::cancel(this, searchKey);
    cancelTitleSearch();
    contentSearch_->cancel();
    searchedText_.clear();
    searchedFolder_.clear();
    titleHitsShown_.clear();
}

void NameFieldController::nameFieldTextEdited(const QString &text)
{
    DelayedPerform::rearm(this, attachmentKey, attachmentNoticeDelayMs,
                          [this] { setupAttachmentNotification(); });

    if (text.isEmpty()) {
        notice_->hide();
        leaveSearch();
        widgets_.editor->postPendingTextChangedNotice();
        noteList_.listNotebook();
        if (session_.hasNote()) {
            // Its edit could not be saved (the user was told): it stays on screen,
            // and so does its title.
            widgets_.nameField->setText(session_.title());
            return;
        }
        widgets_.noteList->clearSelection();
        widgets_.noteList->scrollToTop();
        return;
    }
    // What remains is what the user typed, and goes on as such.
    if (cleanField(text)) {
        nameFieldTextEdited(widgets_.nameField->text());
        return;
    }
    cancelTitleSearch();
    contentSearch_->cancel();

    // From the first key on the field names another note: whatever the editor
    // holds belongs to the note it was loaded as, and is saved as that.
    if (!leaveNote()) {
        widgets_.nameField->setText(session_.title());
        return;
    }
    // Until the search has decided whether the title names a note, typing into the
    // editor would have no note to go to.
    widgets_.noteList->clearSelection();
    if (!widgets_.editor->isReadOnly() || !widgets_.editor->string().isEmpty())
        Q_EMIT emptyEditorNeeded(false);
    DelayedPerform::rearm(this, searchKey, searchDelayMs, [this] { performGrepSearchHelper(); });
}

void NameFieldController::performGrepSearchHelper()
{
    DelayedPerform::cancel(this, searchKey);
    const QString text = widgets_.nameField->text();
    if (text.isEmpty() || !leaveNote())
        return;
    contentSearch_->cancel();
    const QString folder = notebook_.folder();
    const QString noteExtension = extension();
    titlesPending_ = true;
    pendingText_ = text;
    pendingFolder_ = folder;
    titleSearch_.run(
        [folder, text, noteExtension](const BackgroundWork::CancelFlag &cancel) {
            return cancel->load() ? QStringList()
                                  : NoteSearch::titleHits(folder, text, noteExtension);
        },
        [this, folder, text, noteExtension](const QStringList &titles) {
            showTitleHits(folder, text, noteExtension, titles);
        });
}

void NameFieldController::showTitleHits(const QString &folder, const QString &text,
                                        const QString &noteExtension, const QStringList &titles)
{
    titlesPending_ = false;
    // Typing and another notebook cancel the search they make obsolete; this is for
    // whatever else changed the field or the notebook meanwhile.
    if (text != widgets_.nameField->text() || folder != notebook_.folder())
        return;
    noteList_.listFiles(titles);
    searchedText_ = text;
    searchedFolder_ = folder;
    titleHitsShown_ = titles;

    const int row = NoteSearch::exactMatch(titles, text);
    if (row >= 0) {
        selectRow(row);
    } else {
        widgets_.noteList->clearSelection();
        // What the user writes now becomes a note of this title with its first save.
        const bool startsNote =
            !folder.isEmpty() && canBeTitle(text) && session_.beginNewNote(folder, text);
        Q_EMIT emptyEditorNeeded(startsNote);
    }
    if (!folder.isEmpty())
        contentSearch_->start({folder, text, noteExtension});
}

void NameFieldController::showContentHits(const QString &folder, const QString &text,
                                          const QStringList &hits)
{
    // Hits for another search, or for a list that was replaced meanwhile (another
    // notebook, the whole notebook listed afresh), are not wanted. Typing cancels
    // the search it makes obsolete before anything else.
    if (text != searchedText_ || folder != searchedFolder_ || notebook_.folder() != folder ||
        !showsSearchHits())
        return;
    const QStringList all = NoteSearch::merged(titleHitsShown_, hits);
    if (all == titleHitsShown_)
        return;
    const QModelIndexList selected = widgets_.noteList->selectionModel()->selectedRows();
    const QString selectedFile =
        selected.isEmpty() ? QString() : list_.files().value(selected.first().row());
    noteList_.listFiles(all);
    titleHitsShown_ = all;
    // The note on screen stays selected; selecting it again does not reload it.
    if (!selectedFile.isEmpty())
        selectRow(int(all.indexOf(selectedFile)));
}

void NameFieldController::selectRow(int row)
{
    QListView *view = widgets_.noteList;
    if (row < 0 || row >= view->model()->rowCount())
        return;
    const QModelIndex index = view->model()->index(row, 0);
    view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    view->scrollTo(index);
}

void NameFieldController::searchForFileWithGrepAction(QObject *sender)
{
    const QString text = widgets_.nameField->text();
    if (cleanField(text))
        return;
    if (sender != widgets_.nameField) {
        DelayedPerform::rearm(this, searchKey, searchActionDelayMs,
                              [this] { performGrepSearchHelper(); });
        return;
    }
    // Return: the user is done with the title and goes on to write, so the
    // search must not come half a second later, when the next keys have already
    // gone into the field.
    if (text.isEmpty())
        return;
    // A search on its way for this very text is waited for; any other is overtaken.
    const bool onItsWay =
        titlesPending_ && pendingText_ == text && pendingFolder_ == notebook_.folder();
    if (searchPending() || (!onItsWay && (searchedText_ != text || !showsSearchHits())))
        performGrepSearchHelper();
    else if (!onItsWay)
        cancelTitleSearch();
    if (!awaitTitleHits())
        return;
    // A long note is read-only until its whole text is in; the keys typed meanwhile
    // wait for it there.
    if (!widgets_.editor->isReadOnly() || widgets_.editor->isOpening())
        widgets_.editor->setFocus(Qt::OtherFocusReason);
}

void NameFieldController::unlockSearchResults(QObject *)
{
    leaveSearch();
    widgets_.editor->postPendingTextChangedNotice();
    noteList_.listNotebookSelecting(widgets_.nameField->text() + QLatin1Char('.') + extension());
}

void NameFieldController::setupAttachmentNotification()
{
    Q_EMIT currentNoteTitleChanged(widgets_.nameField->text());
}

void NameFieldController::activateSearchbar(QObject *)
{
    widgets_.nameField->setFocus(Qt::ShortcutFocusReason);
    widgets_.nameField->selectAll();
}

void NameFieldController::activateTexteditor(QObject *)
{
    widgets_.editor->setFocus(Qt::ShortcutFocusReason);
}

void NameFieldController::activateNotesTable(QObject *)
{
    QListView *view = widgets_.noteList;
    view->setFocus(Qt::ShortcutFocusReason);
    if (view->model()->rowCount() > 0 && !view->selectionModel()->hasSelection())
        selectRow(0);
}

bool NameFieldController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == widgets_.nameField) {
        if (event->type() == QEvent::FocusOut && (searchPending() || titlesPending_)) {
            // Off to the editor before the search answered: it runs now, and the
            // keys wait for it, so that the editor is ready for the first of them.
            QWidget *focus = QApplication::focusWidget();
            if (focus && (focus == widgets_.editor || widgets_.editor->isAncestorOf(focus))) {
                if (searchPending())
                    performGrepSearchHelper();
                if (!awaitTitleHits())
                    return true;
            }
        } else if (event->type() == QEvent::KeyPress &&
                   static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
                   static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier &&
                   showsSearchHits()) {
            unlockSearchResults(widgets_.nameField);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
