#include "editor/spellinghighlighter.h"

#include "editor/spellchecker.h"

SpellingHighlighter::SpellingHighlighter(QTextDocument *document, const SpellChecker &checker)
    : QSyntaxHighlighter(document), checker_(checker)
{
}

void SpellingHighlighter::setEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    rehighlight();
}

void SpellingHighlighter::highlightBlock(const QString &text)
{
    if (!enabled_ || !checker_.isAvailable())
        return;
    QTextCharFormat misspelled;
    misspelled.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    misspelled.setUnderlineColor(Qt::red);
    for (const EditRange &range : checker_.misspelledRanges(text))
        setFormat(int(range.location), int(range.length), misspelled);
}
