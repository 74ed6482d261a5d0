/*
 * Keeps spell-check underlines in each block's layout formats and tags each block it has looked at
 * with a Checked user-data object. The view sets the range of block numbers; setCheckedBlockRange
 * checks the untagged blocks in it, contentsChange checks edited blocks in range again and clears
 * the edited ones outside it, and setEnabled(false) clears every block. markContentsDirty makes
 * the document report a change, so marking_ is raised around it and contentsChange ignores those
 * reports.
 */
#include "editor/spellinghighlighter.h"

#include "editor/spellchecker.h"

#include <QScopedValueRollback>
#include <QTextDocument>
#include <QTextLayout>

namespace {
// The mark of a block whose words have been checked; only such a block carries
// underlines.
struct Checked : QTextBlockUserData
{
};
} // namespace

SpellingHighlighter::SpellingHighlighter(QTextDocument *document, const SpellChecker &checker)
    : QObject(document), document_(document), checker_(checker)
{
    connect(document, &QTextDocument::contentsChange, this, &SpellingHighlighter::contentsChange);
}

bool SpellingHighlighter::isChecked(const QTextBlock &block)
{
    // Only the Checked type counts: a block holding any other user data reads as unchecked.
    return dynamic_cast<Checked *>(block.userData()) != nullptr;
}

void SpellingHighlighter::setEnabled(bool enabled)
{
    if (enabled_ == enabled || !document_)
        return;
    enabled_ = enabled;
    if (enabled) {
        // Turning checking on checks the stored range only; blocks outside it stay unmarked until
        // the range covers them.
        setCheckedBlockRange(first_, last_);
        return;
    }
    for (QTextBlock block = document_->firstBlock(); block.isValid(); block = block.next())
        clear(block);
}

void SpellingHighlighter::setCheckedBlockRange(int first, int last)
{
    // Clamped so that first is at least 0 and last at least first: (-5, -2) becomes 0 to 0.
    first_ = std::max(0, first);
    last_ = std::max(first_, last);
    // The range is kept even while checking is off, and is used when it is turned on.
    if (!enabled_ || !document_)
        return;
    int number = first_;
    for (QTextBlock block = document_->findBlockByNumber(first_);
         block.isValid() && number <= last_; block = block.next(), ++number) {
        // A tagged block is skipped: an edit always rechecks or clears its block, so a tag means
        // its marks match its text.
        if (!isChecked(block))
            check(block);
    }
}

void SpellingHighlighter::contentsChange(int position, int, int added)
{
    if (marking_)
        return; // our own marks
    QTextBlock block = document_->findBlock(position);
    if (!block.isValid())
        return;
    // Every block from the one holding `position` to the one holding position + added is handled,
    // which covers lines that a paste with line breaks brings in.
    const int end = position + added;
    int start = block.position();
    for (int number = block.blockNumber(); block.isValid() && start <= end;
         start += block.length(), block = block.next(), ++number) {
        // A changed block outside the range loses its tag as well, so that the range check checks
        // it once it comes into range.
        if (enabled_ && inRange(number))
            check(block);
        else
            clear(block); // checked again when it comes into view
    }
}

void SpellingHighlighter::check(QTextBlock block)
{
    QList<QTextLayout::FormatRange> marks;
    // With checking off or no dictionary there are no marks, yet the block is still tagged and any
    // old marks are removed below.
    if (enabled_ && checker_.isAvailable()) {
        QTextCharFormat misspelled;
        misspelled.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
        misspelled.setUnderlineColor(Qt::red);
        for (const EditRange &range : checker_.misspelledRanges(block.text()))
            marks.append({int(range.location), int(range.length), misspelled});
    }
    QTextLayout *layout = block.layout();
    const bool had = !layout->formats().isEmpty();
    block.setUserData(new Checked);
    // Nothing shown before and nothing to show now: no repaint is needed.
    if (marks.isEmpty() && !had)
        return;
    layout->setFormats(marks);
    const QScopedValueRollback<bool> marking(marking_, true);
    // Setting formats does not repaint by itself; marking the block's text dirty makes the
    // document lay it out and draw it again.
    document_->markContentsDirty(block.position(), block.length());
}

void SpellingHighlighter::clear(QTextBlock block)
{
    // Only a checked block can carry marks: the others are passed by cheaply.
    if (!block.userData())
        return;
    block.setUserData(nullptr);
    QTextLayout *layout = block.layout();
    if (layout->formats().isEmpty())
        return;
    layout->setFormats({});
    const QScopedValueRollback<bool> marking(marking_, true);
    document_->markContentsDirty(block.position(), block.length());
}
