#pragma once

#include <QHash>
#include <QString>

// Named HTML character references: the full HTML5 table (with "&NewLine;", "&nbsp;"
// and "&NonBreakingSpace;" standing for a plain space) and the two text operations
// built on it. The ePub builder runs book metadata through encodeEntitiesInString.
class HTMLEntities
{
public:
    // For tests only (the table's completeness): a new table, reference ("&amp;",
    // with "&" and ";") to the text it stands for.
    static QHash<QString, QString> htmlEntities();

    // Writes every character (or character sequence) that has a name as its named
    // reference. "&" is written as "&amp;" first, so references already in the text
    // come out as text; spaces, line feeds, no-break spaces and ";" stay as they are.
    // Costs one pass over the text per table entry: meant for short texts.
    static QString encodeEntitiesInString(const QString &text);

    // Replaces the references in the text by what they stand for: the named ones of
    // the table, and numeric ones ("&#233;", "&#xE9;"). A reference-shaped piece
    // ("&", letters and digits, ";") that names nothing is dropped; an "&" that does
    // not begin such a piece is ordinary text.
    static QString removingHTMLEntities(const QString &text);
};
