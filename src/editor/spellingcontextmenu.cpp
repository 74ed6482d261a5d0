/*
 * Finds the misspelt word under a context-menu click and puts the spelling items at the top of the
 * menu. misspeltWordAt looks only at a window of up to 400 characters either side of the click on
 * its line, trimmed to white space, asks the checker for the misspelled ranges of that window and
 * maps the one holding the position back into the whole text. addItems calls it first and leaves
 * the menu alone when it finds nothing. Otherwise each item's handler captures the word and its
 * range, so that it acts on them when it is triggered.
 */
#include "editor/spellingcontextmenu.h"

#include "editor/editorview.h"
#include "editor/spellchecker.h"
#include "platform/stringstable.h"
#include "shared/window/alerthelper.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace {
QString localized(const char *key)
{
    return StringsTable::text(QStringLiteral("Localizable"), QString::fromLatin1(key));
}

// How far either side of the click the words are looked at.
constexpr qsizetype neighbourhood = 400;

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(QChar::LineSeparator) ||
           c == QChar(QChar::ParagraphSeparator);
}
} // namespace

EditRange SpellingContextMenu::misspeltWordAt(const SpellChecker &checker, const QString &text,
                                              qsizetype position)
{
    // A position equal to the text's length is allowed: a click after the last character can still
    // touch a word that ends there.
    if (position < 0 || position > text.size())
        return {-1, 0};
    // The line round the position, cut to the neighbourhood at white space so that no
    // word is cut in two (an address cut in two would no longer read as one).
    qsizetype start = position;
    // Walks back to the line's start, but no more than 400 characters; a click at 1000 in a line
    // starting at 0 stops here at 600.
    while (start > 0 && position - start < neighbourhood && !isLineBreak(text.at(start - 1)))
        --start;
    // When the walk stopped inside a word rather than at a line start, this moves forward past
    // that word's remaining characters, so the window begins after white space; it never goes past
    // the position.
    while (start > 0 && start < position && !isLineBreak(text.at(start - 1)) &&
           !text.at(start - 1).isSpace())
        ++start;
    qsizetype end = position;
    while (end < text.size() && end - position < neighbourhood && !isLineBreak(text.at(end)))
        ++end;
    // The same trim at the other end: `end` moves back onto white space, or back to the position
    // itself.
    while (end < text.size() && end > position && !isLineBreak(text.at(end)) &&
           !text.at(end).isSpace())
        --end;
    // The ranges are relative to the window, so each is shifted by `start` before it is compared.
    for (const EditRange &range : checker.misspelledRanges(text.mid(start, end - start))) {
        const EditRange word{start + range.location, range.length};
        // The comparison uses <= on the end, so for a word at 10 of length 5 (end 15) a click at
        // 15, right after its last letter, still finds it.
        if (word.location <= position && position <= word.end())
            return word;
    }
    return {-1, 0};
}

bool SpellingContextMenu::addItems(QMenu *menu, EditorView &view, SpellChecker &checker,
                                   qsizetype position)
{
    const QString text = view.string();
    const EditRange range = misspeltWordAt(checker, text, position);
    if (range.location < 0)
        return false;
    const QString word = text.mid(range.location, range.length);
    // New items go in before the menu's present first action, which puts them on top; with an
    // empty menu it is null and they are appended.
    QAction *first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
    // The view may be gone by the time an item fires; the QPointer then reads null and the handler
    // does nothing.
    const QPointer<EditorView> target(&view);

    QStringList guesses = checker.guesses(word);
    if (guesses.size() > mostGuesses)
        guesses.resize(mostGuesses);
    for (const QString &guess : std::as_const(guesses)) {
        auto *item = new QAction(guess, menu);
        // In a read-only view the guesses are still shown, but they cannot be chosen.
        item->setEnabled(!view.isReadOnly());
        QObject::connect(item, &QAction::triggered, menu, [target, range, word, guess] {
            // The text may have changed while the menu was open (a reload, a
            // background save): only the word that was clicked is replaced.
            if (!target || target->string().mid(range.location, range.length) != word)
                return;
            target->performUserEdit(range, guess, false, localized("UNDO_SPELLING_CORRECTION"));
        });
        menu->insertAction(first, item);
    }
    if (guesses.isEmpty()) {
        auto *none = new QAction(localized("CONTEXT_SPELLING_NO_GUESSES"), menu);
        none->setEnabled(false);
        menu->insertAction(first, none);
    }
    menu->insertSeparator(first);

    auto *ignore = new QAction(localized("CONTEXT_SPELLING_IGNORE"), menu);
    // The checker is captured by reference, so it has to outlive the menu's actions.
    QObject::connect(ignore, &QAction::triggered, menu,
                     [&checker, word] { checker.ignoreWord(word); });
    menu->insertAction(first, ignore);
    auto *learn = new QAction(localized("CONTEXT_SPELLING_LEARN"), menu);
    QObject::connect(learn, &QAction::triggered, menu, [&checker, word] {
        QString error;
        if (!checker.learnWord(word, &error)) {
            AlertHelper::warningWithTitle(localized("SPELLING_LEARN_FAILED_TITLE"),
                                          localized("SPELLING_LEARN_FAILED_MESSAGE")
                                              .arg(checker.personalWordListPath(), error));
        }
    });
    menu->insertAction(first, learn);
    // The closing separator is added only when the menu had items of its own, so an otherwise
    // empty menu does not end in a separator.
    if (first)
        menu->insertSeparator(first);
    return true;
}
