#pragma once

#include "editor/editabletext.h"
#include "editor/textcommands.h"

#include <QString>

#include <optional>

// The five CriticMarkup constructs put around the selection, chosen by the tag of
// the menu item or popover button: 211 highlight with comment, 212 addition, 213
// comment, 214 deletion, 215 substitution; 210 replaces the selection by nothing.
class CriticMarkupInsertion
{
public:
    // The undo step's name: a fixed text, the same in every language.
    static constexpr const char *undoActionName = "CriticMarkup";
    static constexpr int firstTag = 210;
    static constexpr int lastTag = 215;

    // The construct of a tag with "%@" where the selected text goes; std::nullopt
    // for a tag outside 210 to 215.
    static std::optional<QString> templateForTag(int tag);

    // Replaces the selection by the tag's construct around it. The caret goes where
    // the user writes next: with nothing selected inside the first brace pair; with a
    // selection into the comment of a highlight, after the "~>" of a substitution,
    // else after the inserted text. Never beyond the inserted text. Nothing for an
    // unknown tag.
    static TextCommandResult addCriticsMarkup(const QString &text, EditRange selection, int tag);
};
