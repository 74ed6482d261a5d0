#pragma once

#include <QtGlobal>

#include <optional>

// Typewriter scrolling keeps the caret's line in the middle of the view. This is the
// decision alone: whether to scroll, and where to.
class TypewriterScrolling
{
public:
    static constexpr qsizetype unset = -1;
    static constexpr qsizetype minimumLength = 11;
    static constexpr qsizetype maximumLength = 25000;

    struct Input
    {
        bool enabled = false;
        bool selectionEmpty = true;
        qsizetype textLength = 0;
        qsizetype caret = 0;
        qreal caretTop = 0;       // the caret line's top, in document coordinates
        qreal viewportHeight = 0; // the visible height
    };

    // The new top of the visible area, or nothing when the view stays. Updates
    // `lastCaret` (the caret at the last adjustment; `unset` at first).
    static std::optional<qreal> adjustedTop(const Input &input, qsizetype &lastCaret);
};
