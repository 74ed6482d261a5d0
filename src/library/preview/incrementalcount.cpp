/*
 * Keeps per-piece word and character counts of a text, so that an edit counts again only the
 * pieces it touched. counted cuts the whole text into pieces that end at a line break. change
 * merges the touched pieces into one stale piece and shifts the ones after it. counts recounts the
 * stale pieces against the current text and sums all of them. A change or text that does not fit
 * the recorded length invalidates the table, and the caller then counts the whole text again.
 */
#include "library/preview/incrementalcount.h"

#include <algorithm>

IncrementalCount IncrementalCount::counted(const QString &text, const Rules &rules)
{
    IncrementalCount table;
    table.rules_ = rules;
    table.length_ = text.size();
    countInto(table.pieces_, QStringView(text), 0, rules);
    table.valid_ = true;
    return table;
}

void IncrementalCount::countInto(std::vector<Piece> &pieces, QStringView text, qsizetype from,
                                 const Rules &rules)
{
    qsizetype start = 0;
    while (start < text.size()) {
        // Up to the first line break past the piece's length, or the end.
        qsizetype end = std::min(text.size(), start + std::max<qsizetype>(1, pieceLength_));
        while (end < text.size() && !PreviewPage::isLineBreak(text[end - 1].unicode()))
            ++end;
        const PreviewPage::Counts counts =
            PreviewPage::countRun(text.mid(start, end - start), rules.countWhitespaces,
                                  rules.countNewlines, rules.charsAsWords);
        pieces.push_back({from + start, end - start, counts.words, counts.characters, false});
        start = end;
    }
}

void IncrementalCount::invalidate()
{
    valid_ = false;
    pieces_.clear();
    length_ = 0;
}

qsizetype IncrementalCount::staleLength() const
{
    qsizetype stale = 0;
    for (const Piece &piece : pieces_)
        if (piece.stale)
            stale += piece.length;
    return stale;
}

qsizetype IncrementalCount::pieceAt(qsizetype position) const
{
    // The last piece that starts at or before the position.
    const auto after =
        std::upper_bound(pieces_.begin(), pieces_.end(), position,
                         [](qsizetype p, const Piece &piece) { return p < piece.start; });
    return std::max<qsizetype>(0, (after - pieces_.begin()) - 1);
}

void IncrementalCount::change(qsizetype position, qsizetype removed, qsizetype added)
{
    if (!valid_)
        return;
    // A change outside the counted length means the caller and the table disagree about the text,
    // so the table is dropped rather than guessed at.
    if (position < 0 || removed < 0 || added < 0 || position + removed > length_) {
        invalidate();
        return;
    }
    const qsizetype delta = added - removed;
    length_ += delta;
    if (pieces_.empty()) {
        pieces_.push_back({0, length_, 0, 0, true});
        return;
    }
    // The piece where the change begins, through the one holding the first
    // character after it: a removed line break joins that piece to the one before.
    const qsizetype first = pieceAt(position);
    // Pieces at 0 (length 10) and 10 (length 5) with a change at 8 removing 3 reach position 11,
    // so both merge into one stale piece from 0 whose length is 15 plus delta.
    const qsizetype last = pieceAt(position + removed);
    const qsizetype start = pieces_[first].start;
    const qsizetype end = pieces_[last].start + pieces_[last].length;
    pieces_[first] = {start, end - start + delta, 0, 0, true};
    pieces_.erase(pieces_.begin() + first + 1, pieces_.begin() + last + 1);
    for (auto it = pieces_.begin() + first + 1; it != pieces_.end(); ++it)
        it->start += delta;
}

std::optional<PreviewPage::Counts> IncrementalCount::counts(const QString &text)
{
    if (!valid_ || text.size() != length_) {
        invalidate();
        return std::nullopt;
    }
    const QStringView view(text);
    std::vector<Piece> counted;
    counted.reserve(pieces_.size());
    PreviewPage::Counts total;
    for (const Piece &piece : pieces_) {
        const qsizetype from = counted.size();
        // A stale piece is cut again at line breaks while it is recounted, so a merged piece
        // splits back into normal pieces; empty pieces are dropped.
        if (piece.stale)
            countInto(counted, view.mid(piece.start, piece.length), piece.start, rules_);
        else if (piece.length > 0)
            counted.push_back(piece);
        for (auto it = counted.begin() + from; it != counted.end(); ++it) {
            total.words += it->words;
            total.characters += it->characters;
        }
    }
    pieces_ = std::move(counted);
    if (total.characters == 0)
        total.words = 0;
    return total;
}
