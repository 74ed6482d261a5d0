#pragma once

#include "markup/regexconverter.h"

#include <QString>

// Converts a note written in BBCode, the bracket tags of web forums, into an HTML
// fragment: one rule table, raw HTML between "+html+" and "+endhtml+" kept away from
// it, and a line break at the end of every line that is not part of a block tag or
// a table. Text outside the tags is copied as it stands; only what goes into the
// attributes of the tags it writes is escaped.
//
// Single use: construct with the note, call transform() once.
class BBCodeConverter : public RegexConverter
{
public:
    explicit BBCodeConverter(const QString &text);

    // Runs the passes over the working text and returns it.
    QString transform();

    // The rule table, with HTML_close filled into the templates that close a tag.
    RegexRules regexBBCode() const;

    // The rows of the table in order, as simpleTransform runs them, except that what
    // the note puts into an attribute value is escaped, and a link or picture whose
    // address would run a script is not made (see the .cpp).
    void applyRows();

    // Appends "<br" + HTML_close to every line that is not excluded (see the .cpp).
    void autoLineBreaks();

    // Where the thread and post links point (relative to the forum).
    static constexpr const char *threadLinkBase = "showthread.php?t=";
    static constexpr const char *postLinkBase = "showthread.php?p=";
};
