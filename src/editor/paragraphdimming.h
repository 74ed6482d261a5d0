#pragma once

#include "editor/editabletext.h"

#include <QString>

// Paragraph dimming (focus on the caret's paragraph): which parts of the text are
// shown dimmed and which in the full colour.
class ParagraphDimming
{
public:
    struct Ranges
    {
        EditRange dimmedBefore; // from the start to the line feed opening the paragraph
        EditRange full;         // the caret's paragraph
        EditRange dimmedAfter;  // from the line feed closing it to the end
    };
    // `afterLineBreak`: the last edit typed a line break, so the line feed just before
    // the caret opens the caret's (new) paragraph.
    static Ranges rangesForCaret(const QString &text, qsizetype caret, bool afterLineBreak);
};
