#pragma once

#include "library/preview/previewpage.h"

#include <QString>

#include <optional>
#include <vector>

// The counter's figures of a long text kept from edit to edit: the text is
// counted in pieces that end after a line break (no word goes on across one), and
// an edit counts again only the pieces it touched. A key in a note of millions of
// characters costs the count of a few thousand, on the window's thread, with no
// copy of the text (a copy handed to a count on the pool would make the next key
// copy the whole note).
class IncrementalCount
{
public:
    struct Rules
    {
        bool countWhitespaces = false;
        bool countNewlines = false;
        bool charsAsWords = false;
        bool operator==(const Rules &) const = default;
    };

    // Pieces are cut after the first line break past this many characters (tests
    // make it small).
    static constexpr qsizetype defaultPieceLength = 16 * 1024;
    static void setPieceLengthForTesting(qsizetype length) { pieceLength_ = length; }

    // Counts all of `text` (any thread): the table of its pieces.
    static IncrementalCount counted(const QString &text, const Rules &rules);

    bool isValid() const { return valid_; }
    const Rules &rules() const { return rules_; }
    void invalidate();
    // [position, position + removed) of the text counted became `added` characters:
    // the pieces it touched are counted again at the next counts().
    void change(qsizetype position, qsizetype removed, qsizetype added);
    // The figures of `text`, which must be the text counted with every change told
    // since; none when its length says otherwise (the table is then invalid).
    std::optional<PreviewPage::Counts> counts(const QString &text);
    // How many characters counts() would count again.
    qsizetype staleLength() const;

private:
    struct Piece
    {
        qsizetype start = 0;
        qsizetype length = 0;
        qsizetype words = 0;
        qsizetype characters = 0;
        bool stale = false;
    };
    // The pieces of text[from, to), counted.
    static void countInto(std::vector<Piece> &pieces, QStringView text, qsizetype from,
                          const Rules &rules);
    qsizetype pieceAt(qsizetype position) const;

    static inline qsizetype pieceLength_ = defaultPieceLength;
    std::vector<Piece> pieces_;
    qsizetype length_ = 0;
    Rules rules_;
    bool valid_ = false;
};
