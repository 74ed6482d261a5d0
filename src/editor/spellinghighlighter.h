#pragma once

#include <QSyntaxHighlighter>

class SpellChecker;

// Underlines misspelled words while spell checking is on. The marks live in the
// layout, never in the text, so they make no edit, no undo step and no notice.
class SpellingHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    SpellingHighlighter(QTextDocument *document, const SpellChecker &checker);

    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }

protected:
    void highlightBlock(const QString &text) override;

private:
    const SpellChecker &checker_;
    bool enabled_ = false;
};
