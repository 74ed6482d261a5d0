#pragma once

#include <QString>

// Notes come with the line ends of whatever wrote them. Everything that reads a
// note's lines (the editor, every converter) sees line feeds alone, so that a note
// reads the same whatever its line ends.
namespace LineFeeds {

// Every CR LF and every lone CR becomes a line feed; a text without a CR is given
// back as it is (shared, not copied).
QString normalised(const QString &text);

} // namespace LineFeeds
