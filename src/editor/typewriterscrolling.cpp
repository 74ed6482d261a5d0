/*
 * Decides whether to scroll the caret line to mid-view, keeping the caret of the last scroll in
 * the caller's variable.
 */
#include "editor/typewriterscrolling.h"

std::optional<qreal> TypewriterScrolling::adjustedTop(const Input &input, qsizetype &lastCaret)
{
    if (!input.enabled || !input.selectionEmpty || input.textLength < minimumLength)
        return std::nullopt;
    if (lastCaret == unset)
        lastCaret = input.caret >= input.textLength ? input.textLength : input.caret;
    if (lastCaret == input.caret)
        return std::nullopt;
    if (input.textLength >= maximumLength)
        return std::nullopt;
    if (input.caretTop > input.viewportHeight / 2) {
        lastCaret = input.caret;
        // A caret top of 500 in a 400-high view gives a new top of 300.
        return float(input.caretTop - input.viewportHeight / 2);
    }
    return std::nullopt;
}
