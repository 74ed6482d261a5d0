#pragma once

#include <QList>
#include <QString>

// Marks the uses of MultiMarkdown abbreviations in a text. The abbreviations are
// applied one after another, in the order they were defined, each to the text as the
// ones before it left it: every "[>abbreviation]" is spelled out as
// `title <abbr title="title">(abbreviation)</abbr>`, then every use of the
// abbreviation, inside words too, is wrapped as `<abbr title="title">abbreviation</abbr>`.
// So the abbreviation in the brackets of a first use is wrapped as well, and a later
// abbreviation is marked inside the words an earlier one put in (its spelled-out
// title, its abbreviation). Nothing inside a tag is marked (an abbreviation that also
// stands in a tag name, an attribute or an address must not break the HTML there),
// and no use reaches from the note's own text into words put in.
//
// The result is found in one scan of the text and one of each abbreviation and
// title, however many abbreviations there are, and written once: each title is
// marked once and copied to its uses. Once a use would make the result longer than
// `maxSize`, that use and every later one are left as they are written.
namespace AbbreviationMarker {

struct Abbreviation
{
    QString abbreviation; // never empty
    QString title;
};

// `abbreviations` in the order they were defined, no two alike.
QString marked(const QString &text, const QList<Abbreviation> &abbreviations, qsizetype maxSize);

} // namespace AbbreviationMarker
