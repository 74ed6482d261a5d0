#pragma once

#include <QFrame>
#include <QVariantMap>

class QLabel;

// The counts of the note beside the counts of its rendered text, shown under the
// toolbar's counter until the next click elsewhere.
class TextStatisticsPopover : public QFrame
{
    Q_OBJECT

public:
    explicit TextStatisticsPopover(QWidget *parent = nullptr);

    // `written` and `rendered` are TextStatistics records.
    void fill(const QVariantMap &written, const QVariantMap &rendered);
    // Opens below `anchor` (the counter's lower edge).
    void showRelativeTo(QWidget *anchor);

    static constexpr int rows = 7;

    // ---- For tests only: nothing in the program calls these ----
    // The fields in row order: chars, charsWOWhite, words, sentences,
    // wordsPerSentence, lines, paras; written column then rendered column.
    QLabel *writtenField(int row) const { return written_[row]; }
    QLabel *renderedField(int row) const { return rendered_[row]; }

private:
    QLabel *written_[rows] = {};
    QLabel *rendered_[rows] = {};
};
