/*
 * Extends EditorView with the context menu's text actions, background markup removal and a
 * completion popup. Each text action reads the selection, transforms it and replaces it through
 * replaceSelection as one undo step that restores the old text. Completion shares completionRange_
 * and completionOriginal_ between two phases: complete stores the range and its text, and each
 * preview overwrites it in place. The popup's finished signal puts the original back before the
 * chosen item becomes a single user edit. The language and tab-action queries forward to
 * MarkupLanguages and TabActions.
 */
#include "editor/noteeditor.h"

#include "markup/conversiondriver.h"

#include "editor/completionlist.h"
#include "editor/completionpopup.h"
#include "editor/contexttextactions.h"
#include "editor/markuplanguages.h"
#include "editor/spellchecker.h"
#include "editor/tabactions.h"
#include "markup/conversiondriver.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "shared/window/alerthelper.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

#include <utility>

namespace {
// Read on each call, so a changed preference applies at once.
bool setting(const char *key)
{
    return UserDefaults::standard().boolForKey(QString::fromLatin1(key));
}

QString localized(const char *key)
{
    return StringsTable::text(QStringLiteral("Localizable"), QString::fromLatin1(key));
}
} // namespace

NoteEditor::NoteEditor(QWidget *parent) : EditorView(parent)
{
    // Parented to the editor, which is why the default destructor needs to do nothing for it.
    popup_ = new CompletionPopup(this);
    connect(popup_, &CompletionPopup::moved, this,
            [this](const QString &item) { insertCompletion(item, false, false); });
    connect(popup_, &CompletionPopup::finished, this, [this](const QString &item, bool cancelled) {
        insertCompletion(item, true, cancelled);
    });
    setTabActionSource([this] { return availableTabActions(); });
}

NoteEditor::~NoteEditor() = default;

QStringList NoteEditor::availableMarkupLanguages() const
{
    return MarkupLanguages::availableMarkupLanguages();
}

QStringList NoteEditor::availableMarkupLanguagesDisplay() const
{
    return MarkupLanguages::availableMarkupLanguagesDisplay();
}

int NoteEditor::selectedMarkupLanguage() const
{
    return MarkupLanguages::selectedMarkupLanguage();
}

QVariantMap NoteEditor::availableTabActions() const
{
    return TabActions::availableTabActions();
}

void NoteEditor::postTextChangedNotice()
{
    Q_EMIT textChangedShouldBeSaved();
}

// ---------------------------------------------------------------- context actions

QMenu *NoteEditor::createContextMenu()
{
    QMenu *menu = EditorView::createContextMenu();
    // New items go before the base menu's first item, so they appear at the top in the order
    // added; on an empty base menu `first` is null and insertAction appends.
    QAction *first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
    const auto add = [&](const char *key, void (NoteEditor::*action)()) {
        auto *item = new QAction(localized(key), menu);
        connect(item, &QAction::triggered, this, [this, action] { (this->*action)(); });
        menu->insertAction(first, item);
    };
    add("CONTEXT_EDIT_TEXTFIELD_REMOVE_MARKUP", &NoteEditor::contextActionRemoveMarkup);
    add("CONTEXT_EDIT_TEXTFIELD_TRIM_LINES", &NoteEditor::contextActionTrimLines);
    add("CONTEXT_EDIT_TEXTFIELD_PERCENTESCAPE", &NoteEditor::contextActionPercentEscapeWhitespace);
    add("CONTEXT_EDIT_TEXTFIELD_URLENCODE", &NoteEditor::contextActionURLEncode);
    menu->insertSeparator(first);
    return menu;
}

void NoteEditor::replaceSelectionBy(const std::function<QString(const QString &)> &transform)
{
    const EditRange selection = selectedRange();
    // Fewer than two selected characters, or a read-only editor, refuse the action with a beep.
    if (selection.length < 2 || isReadOnly()) {
        beep();
        return;
    }
    const QString old = string().mid(selection.location, selection.length);
    replaceSelection(selection, old, transform(old));
}

void NoteEditor::replaceSelection(EditRange selection, const QString &old,
                                  const QString &replacement)
{
    // Registered before the text changes: replacing 5 characters at 10 by 7 registers an undo that
    // puts `old` back over {10, 7} and reselects {10, 5}.
    undoManager().registerUndo([this, selection, replacement, old] {
        undoCustomInsertionInRange({selection.location, replacement.size()}, old, selection);
    });
    replaceCharacters(selection, replacement);
    // The replacement ends up selected, so a further action applies to the new text.
    setSelectedRange({selection.location, replacement.size()});
    scheduleTextChangedNotice();
}

void NoteEditor::contextActionRemoveMarkup()
{
    const EditRange selection = selectedRange();
    if (selection.length < 2 || isReadOnly()) {
        beep();
        return;
    }
    const QString old = string().mid(selection.location, selection.length);
    // The conversion may take long (an external engine): it runs away from the window's
    // thread, and its result replaces the selection only if the user has changed
    // neither the text nor the selection meanwhile.
    // A conversion that fails changes nothing: its message is said, not written into
    // the note.
    markupRemovals_.run(
        [old, language = MarkupLanguages::selectedMarkupLanguageID()](
            const BackgroundWork::CancelFlag &cancel) {
            const ConversionDriver::CancellationScope scope(cancel);
            std::pair<QString, QString> removal;
            // The language is the one selected when the action started, captured above;
            // removeMarkup writes any failure message into removal.second.
            removal.first = ContextTextActions::removeMarkup(old, language, &removal.second);
            return removal;
        },
        [this, selection, old](const std::pair<QString, QString> &removal) {
            const auto &[replacement, failure] = removal;
            // A non-empty failure message wins over the converted text.
            if (!failure.isEmpty())
                AlertHelper::criticalWithTitle(
                    localized("REMOVE_MARKUP_FAILED_TITLE"),
                    localized("REMOVE_MARKUP_FAILED_MESSAGE").arg(failure));
            else if (selectedRange() == selection && !isReadOnly() &&
                     string().mid(selection.location, selection.length) == old)
                replaceSelection(selection, old, replacement);
            else
                beep();
            // Emitted after each of the three outcomes: failed, applied, or refused with a beep.
            Q_EMIT markupRemovalFinished();
        });
}

void NoteEditor::contextActionTrimLines()
{
    // These transforms run synchronously through replaceSelectionBy, unlike markup removal.
    replaceSelectionBy(&ContextTextActions::trimLines);
}

void NoteEditor::contextActionURLEncode()
{
    replaceSelectionBy(&ContextTextActions::urlEncode);
}

void NoteEditor::contextActionPercentEscapeWhitespace()
{
    replaceSelectionBy(&ContextTextActions::percentEscapeWhitespace);
}

void NoteEditor::contextActionRemoveMarkup(QObject *)
{
    // Slot forms taking a sender; the sender is ignored.
    contextActionRemoveMarkup();
}
void NoteEditor::contextActionTrimLines(QObject *)
{
    contextActionTrimLines();
}
void NoteEditor::contextActionURLEncode(QObject *)
{
    contextActionURLEncode();
}
void NoteEditor::contextActionPercentEscapeWhitespace(QObject *)
{
    contextActionPercentEscapeWhitespace();
}

// ---------------------------------------------------------------- completion

EditRange NoteEditor::rangeForUserCompletion() const
{
    const EditRange selection = selectedRange();
    if (selection.length > 0)
        return selection;
    const qsizetype start = CompletionList::partialWordStart(string(), selection.location);
    // The range runs from the partial word's start up to the caret: start 4 with the caret at 6
    // gives {4, 2}.
    return {start, selection.location - start};
}

QStringList NoteEditor::completionsForPartialWordRange(EditRange range) const
{
    const QString text = string();
    // With a selection and spelling auto-display on, the list is spelling guesses for the selected
    // text, and `range` goes unused.
    if (selectedRange().length > 0 && setting(spellingAutoDisplayKey))
        return SpellChecker::shared().guesses(
            text.mid(selectedRange().location, selectedRange().length));
    return CompletionList::completions(availableTabActions(),
                                       text.mid(range.location, range.length),
                                       setting(showWhitespaceCompletionsKey));
}

void NoteEditor::complete(QObject *)
{
    // A request while the popup is open, or in a read-only editor, does nothing, not even beep.
    if (popup_->isOpen() || isReadOnly())
        return;
    const EditRange range = rangeForUserCompletion();
    const QStringList items = completionsForPartialWordRange(range);
    if (items.isEmpty()) {
        beep();
        return;
    }
    // Stored before the first preview overwrites the text, because insertCompletion needs both to
    // restore it.
    completionRange_ = range;
    completionOriginal_ = string().mid(range.location, range.length);
    const QRect caret = cursorRect();
    // The popup opens below the caret's rectangle, mapped from viewport to screen coordinates.
    popup_->showItems(items, viewport()->mapToGlobal(caret.bottomLeft()));
    // The first item is shown in place at once, as when moving to it.
    insertCompletion(popup_->currentText(), false, false);
}

void NoteEditor::insertCompletion(const QString &item, bool isFinal, bool cancelled)
{
    const QVariantMap actions = availableTabActions();
    if (!isFinal) {
        // Shown while moving through the list: neither an edit of the user's nor an
        // undo step; the final choice is.
        const QString shown = CompletionList::insertion(item, actions, false, false);
        replaceCharacters(completionRange_, shown);
        // The range follows each preview, so the next one replaces exactly this one: a 2-character
        // word previewed as a 9-character item makes the length 9.
        completionRange_.length = shown.size();
        setSelectedRange({completionRange_.end(), 0});
        return;
    }
    // The original comes back first, so the final choice is one undoable edit from the user's own
    // text, and a cancel leaves the text as it was.
    replaceCharacters(completionRange_, completionOriginal_);
    completionRange_.length = completionOriginal_.size();
    setSelectedRange({completionRange_.end(), 0});
    if (cancelled)
        return;
    const QString inserted = CompletionList::insertion(item, actions, true, false);
    // Choosing an item equal to what was typed records no edit.
    if (inserted != completionOriginal_)
        performUserEdit(completionRange_, inserted, false, localized("UNDO_TYPING"));
    // When the insertion is empty and a selection remains after the edit, that selection is
    // deleted as a further typing step.
    if (inserted.isEmpty() && selectedRange().length > 0)
        performUserEdit(selectedRange(), QString(), false, localized("UNDO_TYPING"));
}

void NoteEditor::keyPressEvent(QKeyEvent *event)
{
    if (setting(escShowsCompletionsKey)) {
        // The keypad flag is masked off, so a period on the keypad counts like the main one.
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        const bool escape = event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier;
        const bool period = event->key() == Qt::Key_Period && modifiers == Qt::ControlModifier;
        if (escape || period) {
            complete();
            event->accept();
            return;
        }
    }
    // With the setting off, or for any other key, the base view handles the key.
    EditorView::keyPressEvent(event);
}

void NoteEditor::checkSpelling(QObject *)
{
    const SpellChecker &checker = SpellChecker::shared();
    // The search starts at the selection's end, so repeated calls step past the word just found; a
    // negative location means none is left.
    const EditRange found = checker.nextMisspelling(string(), selectedRange().end());
    if (found.location < 0) {
        beep();
        return;
    }
    setSelectedRange(found);
    ensureCursorVisible();
    // The found word is a non-empty selection, so complete shows spelling guesses for it.
    if (selectedRange().length > 0 && setting(spellingAutoDisplayKey))
        complete();
}
