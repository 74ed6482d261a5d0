#pragma once

#include "editor/editabletext.h"

#include <QString>

#include <optional>

// What a text command does to a text: nothing, a beep, a caret move, or one
// replaced span with the selection to show afterwards and the range its undo
// selects (none: undo leaves the selection to the view).
struct TextCommandResult
{
    enum class Outcome { Nothing, Beep, MoveCaret, Edit };

    Outcome outcome = Outcome::Nothing;
    EditRange range;     // the span of the old text that is replaced
    QString replacement; // what stands there afterwards
    EditRange selection; // the selection (or caret) afterwards
    std::optional<EditRange> undoSelection;
    const char *undoKey = nullptr;  // names the undo step (Localizable table)
    const char *undoName = nullptr; // or names it with this fixed text

    static TextCommandResult nothing() { return {}; }
    static TextCommandResult beep() { return {Outcome::Beep, {}, {}, {}, {}, nullptr, nullptr}; }
    static TextCommandResult caret(qsizetype position)
    {
        return {Outcome::MoveCaret, {}, {}, {position, 0}, {}, nullptr, nullptr};
    }
    // The text after the edit applied to `before`.
    QString applied(const QString &before) const;
};

// The structural commands of the editor over a text and its selection. They decide
// everything before the text changes, so that a command either applies whole or not
// at all, and the view only carries out the result.
class TextCommands
{
public:
    static TextCommandResult indentSelectedText(const QString &text, EditRange selection);
    static TextCommandResult deIndentSelectedText(const QString &text, EditRange selection);
    // Shift+Tab: every line the selection touches (or the caret's line) loses one level
    // of indentation, a leading tab or else up to four leading spaces. The selection
    // stays on the same characters. Nothing when no line is indented.
    static TextCommandResult outdentLines(const QString &text, EditRange selection);

    static TextCommandResult insertSelectedTextBeforeSelection(const QString &text,
                                                               EditRange selection);
    static TextCommandResult insertSelectedTextAfterSelection(const QString &text,
                                                              EditRange selection);
    static TextCommandResult insertSelectedTextLeftToSelection(const QString &text,
                                                               EditRange selection);
    static TextCommandResult insertSelectedTextRightToSelection(const QString &text,
                                                                EditRange selection);

    static TextCommandResult moveSelectionUp(const QString &text, EditRange selection);
    static TextCommandResult moveSelectionDown(const QString &text, EditRange selection);
    static TextCommandResult moveSelectionLeft(const QString &text, EditRange selection);
    static TextCommandResult moveSelectionRight(const QString &text, EditRange selection);

    static TextCommandResult moveCursorToTheEndOfParagraph(const QString &text,
                                                           EditRange selection);
    static TextCommandResult moveCursorToTheBeginningOfParagraph(const QString &text,
                                                                 EditRange selection);
    static TextCommandResult moveCursorToPreviousEmptyLine(const QString &text,
                                                           EditRange selection);
    static TextCommandResult moveCursorToNextEmptyLine(const QString &text, EditRange selection);

    // The selected word as an empty tag pair, caret between the tags. The undo step
    // is the view's own (it renames itself on redo), so undoKey stays empty.
    static TextCommandResult transformSelectedTextToTag(const QString &text, EditRange selection);

    // Line breaks as indent and outdent see them.
    static bool isNewlineCharacter(QChar c);
    // White space as the word moves see it.
    static bool isWhiteSpace(QChar c);
};
