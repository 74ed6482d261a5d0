#pragma once

#include <QObject>
#include <QPointer>
#include <QTextBlock>

class QTextDocument;
class SpellChecker;

// Underlines misspelled words while spell checking is on. The marks live in the
// layout, never in the text, so they make no edit, no undo step and no notice.
//
// Only the blocks (lines) in the checked range are looked at: the view sets it to
// what is on screen and a margin round it. A note of millions of words would keep
// the checker busy for minutes if every line were checked at once, and even a pass
// that only looked at each line would cost a long note's opening dearly; a block
// that comes into view later is checked then, and an edit checks the lines it
// touches when they are in the range.
class SpellingHighlighter : public QObject
{
    Q_OBJECT

public:
    SpellingHighlighter(QTextDocument *document, const SpellChecker &checker);

    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }

    // Blocks first to last (block numbers, inclusive) are checked from now on; those
    // of them not checked yet are checked at once.
    void setCheckedBlockRange(int first, int last);
    // Whether the block's words have been looked at since it last changed.
    static bool isChecked(const QTextBlock &block);

private:
    void contentsChange(int position, int removed, int added);
    void check(QTextBlock block);
    void clear(QTextBlock block);
    bool inRange(int blockNumber) const { return blockNumber >= first_ && blockNumber <= last_; }

    QPointer<QTextDocument> document_;
    const SpellChecker &checker_;
    bool enabled_ = false;
    bool marking_ = false;
    // Until the view says what it shows: the first screenfuls of a note.
    int first_ = 0;
    int last_ = 200;
};
