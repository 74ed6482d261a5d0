#pragma once

#include "editor/editabletext.h"

#include <QString>

// Smart copy and paste: a word pasted against other words gets its separating
// blanks, and a word cut from between blanks takes one of them along, so that
// moving words around leaves single blanks. Only for word-like pieces: one line
// that begins and ends with a letter or digit.
class SmartInsertDelete
{
public:
    // What to insert in place of `range` of `text`.
    static QString smartInsertion(const QString &text, EditRange range, const QString &pasted);
    // The range to delete when cutting `range` of `text`.
    static EditRange smartDeleteRange(const QString &text, EditRange range);
};
