#pragma once

#include "editor/editabletext.h"

#include <QString>

// Smart quotes and smart dashes: what a typed character becomes, given the text
// before it.
class TextSubstitutions
{
public:
    struct Edit
    {
        EditRange range;
        QString text;
    };
    // `typed` replacing `range` of `text`. A straight double or single quotation
    // mark becomes an opening one at the start, after white space or an opening
    // bracket or mark, else a closing one (the apostrophe of "it's"); a hyphen typed
    // after a hyphen turns the pair into an em dash. Anything else stays.
    static Edit substitute(const QString &text, EditRange range, const QString &typed,
                           bool smartQuotes, bool smartDashes);
};
