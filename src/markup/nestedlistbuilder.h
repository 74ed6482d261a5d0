#pragma once

#include <QString>

// Turns "*"/"#" marker lines into nested ul/ol elements. Textile and Wikitext
// write lists the same way, so both converters run this one builder as their
// list pass; it keeps nothing between calls.
class NestedListBuilder
{
public:
    // Replaces every list block of `text` (a run of marker lines ending in an
    // empty line) by its HTML. `htmlClose` ends the br of continuation lines.
    static void performLists(QString &text, const QString &htmlClose);

    // The HTML for one matched block.
    static QString listForBlock(const QString &block, const QString &htmlClose);
};
