#pragma once

#include <QString>

// The editor holds a note with line feeds alone: its positions are then those of
// the text it shows. The note's own line ends come back on the way out: a note
// written with CR LF (or CR) throughout is saved with them again, and a note with
// mixed line ends is given back exactly as it came as long as nobody edited it.
class LineEndings
{
public:
    enum class Style { LF, CRLF, CR, Mixed };

    static Style detect(const QString &text);
    // Every CR LF and lone CR becomes a line feed.
    static QString toLineFeeds(const QString &text);
    // Line feeds back to the style (Mixed and LF leave them).
    static QString fromLineFeeds(const QString &text, Style style);

    // A note's text in the two parts the editor holds: cheap to take (the line-feed
    // text is shared, not copied), converted later, where it costs nobody a wait.
    struct Text
    {
        QString lineFeeds;
        Style style = Style::LF;
        QString noteText() const { return fromLineFeeds(lineFeeds, style); }
    };
};
