#pragma once

#include "editor/editabletext.h"

#include <QString>

class EditorView;
class QMenu;
class SpellChecker;

// The spelling part of the editor's context menu: for a misspelt word under the click,
// the checker's guesses (choosing one replaces the word, undoably), Ignore Spelling
// (for the rest of the session) and Learn Spelling (into the personal word list).
class SpellingContextMenu
{
public:
    // The most guesses the menu offers.
    static constexpr int mostGuesses = 8;

    // The misspelt word that holds `position` (or ends there) in `text`; {-1, 0}
    // when there is none. Only the neighbourhood of the position is looked at, so
    // that a click into a note of one huge line answers at once.
    static EditRange misspeltWordAt(const SpellChecker &checker, const QString &text,
                                    qsizetype position);

    // Puts the items above the other items of `menu` when a misspelt word is at
    // `position` of the view's text; leaves the menu alone otherwise. True when
    // items were added.
    static bool addItems(QMenu *menu, EditorView &view, SpellChecker &checker, qsizetype position);
};
