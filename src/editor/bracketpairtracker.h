#pragma once

#include <QList>
#include <QString>

// Remembers the bracket and quotation pairs the typing automation put in, so that
// typing the closing mark while the caret still stands inside its pair steps over the
// mark that is already there instead of adding a second one.
//
// A pair is forgotten as soon as the caret leaves it (a click, an arrow key past a
// mark, a selection) or an edit touches one of its marks (the closing mark deleted,
// the opening mark deleted, an undo taking the pair back); edits inside the pair and
// before it only move it along. Positions are UTF-16 indices of the editor's text.
class BracketPairTracker
{
public:
    // A pair at `open` whose closing text `closing` begins at `close`. `typedClose`
    // is the key the user types to close it (the straight quotation mark for a pair
    // of typographic marks).
    void pairInserted(qsizetype open, qsizetype close, const QString &closing,
                      const QString &typedClose);

    // The text changed at `position`: `removed` characters gave way to `added`.
    // A change that keeps the length (a same-length replacement, or only formats)
    // moves nothing; whether the closing mark is still there is checked when it
    // matters.
    void contentsChanged(qsizetype position, qsizetype removed, qsizetype added);
    // The caret or selection moved.
    void selectionChanged(qsizetype location, qsizetype length);
    void clear() { pairs_.clear(); }

    // Where the caret steps to when `typed` replaces {location, length} of `text`:
    // just past the closing mark of the innermost pair when `typed` closes it, the
    // caret stands right before that mark and the mark is still there; -1 otherwise.
    qsizetype stepOver(const QString &text, qsizetype location, qsizetype length,
                       const QString &typed) const;

    // ---- For tests only: nothing in the program calls these ----
    qsizetype pairCount() const { return pairs_.size(); }

private:
    struct Pair
    {
        qsizetype open = 0;
        qsizetype close = 0;
        QString closing;
        QString typedClose;
    };
    QList<Pair> pairs_; // outermost first
};
