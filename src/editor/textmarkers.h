#pragma once

#include "editor/editabletext.h"
#include "editor/textcommands.h"

#include <QString>

#include <optional>

// Text markers: any text from "{*" to the next "*}", such as the "{* MarkPoint *}"
// that a tab action leaves where the caret should go. The user inserts one, turns a
// selection into one and back, and jumps from marker to marker.
class TextMarkers
{
public:
    enum class Direction { Forward = 1, Backward = 2 };

    // The undo step's name: a fixed text, the same in every language.
    static constexpr const char *undoActionName = "Marker";
    static constexpr const char *placeholder = "{* MarkPoint *}";

    // Nothing selected: inserts the placeholder. A selection holding both "{*" and
    // "*}": takes every "{*" and "*}" out and trims blanks and tabs from the ends,
    // leaving the caret after it. Any other selection: trims it and puts it into
    // "{* %@ *}". The words inside a new marker end up selected; undo gives back the
    // old text and selection.
    static TextCommandResult insertMarker(const QString &text, EditRange selection);

    // The marker after the selection (forward) or before its start (backward),
    // wrapping round at the end or start of the text; std::nullopt when the text
    // holds no marker. A "{*" without a "*}" after it starts no marker and is passed
    // over.
    static std::optional<EditRange>
    findMarkersInString(const QString &text, EditRange selectedRange, Direction searchDirection);
};
