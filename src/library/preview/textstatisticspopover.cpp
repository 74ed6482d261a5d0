/*
 * Builds a popup grid that sets each of seven text counts of the written text beside the same
 * count of its rendered text, then fills the labels from two maps and places the popup under an
 * anchor. The four tables below share one row index, so their orders must match: row r reads
 * statisticKeys[r] from each map, is titled by rowTitles[r], and names its two labels from
 * writtenNames[r] and renderedNames[r]. fill() can be called again at any time; it only replaces
 * label texts.
 */
#include "library/preview/textstatisticspopover.h"

#include "editor/textstatistic.h"
#include "platform/stringstable.h"
#include "platform/window/windowgeometry.h"
#include "shared/window/quickhelppopover.h"

#include <QGridLayout>
#include <QLabel>
#include <QScreen>
#include <QToolButton>

namespace {

// Keys looked up in both maps by fill(), one per row in display order.
const char *const statisticKeys[TextStatisticsPopover::rows] = {
    TextStatistic::CharsKey,     TextStatistic::CharsWOWhiteKey,     TextStatistic::WordsKey,
    TextStatistic::SentencesKey, TextStatistic::WordsPerSentenceKey, TextStatistic::LinesKey,
    TextStatistic::ParasKey};

const char *const rowTitles[TextStatisticsPopover::rows] = {
    "STATISTICS_CHARACTERS", "STATISTICS_CHARACTERS_NO_WHITE", "STATISTICS_WORDS",
    "STATISTICS_SENTENCES",  "STATISTICS_WORDS_PER_SENTENCE",  "STATISTICS_LINES",
    "STATISTICS_PARAGRAPHS"};

// Looks a key up in the Localizable strings table.
QString localized(const char *key)
{
    return StringsTable::text(QStringLiteral("Localizable"), QLatin1String(key));
}

// Object names of each row's written label; the next table names the rendered labels in the same
// order.
const char *const writtenNames[TextStatisticsPopover::rows] = {
    "textStat_reg_Char_All",  "textStat_reg_Char_NOWhiteSpace",     "textStat_reg_Words",
    "textStat_reg_Sentences", "textStat_reg_Char_WordsPerSentence", "textStat_reg_Lines",
    "textStat_reg_Paragraphs"};

const char *const renderedNames[TextStatisticsPopover::rows] = {
    "textStat_mark_Char_All",  "textStat_mark_Char_NOWhiteSpace",     "textStat_mark_Words",
    "textStat_mark_Sentences", "textStat_mark_Char_WordsPerSentence", "textStat_mark_Lines",
    "textStat_mark_Paragraphs"};

} // namespace

TextStatisticsPopover::TextStatisticsPopover(QWidget *parent) : QFrame(parent, Qt::Popup)
{
    setFrameShape(QFrame::StyledPanel);
    auto *grid = new QGridLayout(this);
    // Header row: column 0 stays free for the row titles and the help button, and columns 1 and 2
    // head the two columns of counts.
    grid->addWidget(new QLabel(localized("STATISTICS_WRITTEN"), this), 0, 1, Qt::AlignRight);
    grid->addWidget(new QLabel(localized("STATISTICS_RENDERED"), this), 0, 2, Qt::AlignRight);
    // Data rows start at grid row 1, below the headers: statistic 0 goes on grid row 1 and
    // statistic 6 on grid row 7.
    for (int row = 0; row < rows; ++row) {
        grid->addWidget(new QLabel(localized(rowTitles[row]), this), row + 1, 0);
        written_[row] = new QLabel(this);
        written_[row]->setObjectName(QLatin1String(writtenNames[row]));
        written_[row]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(written_[row], row + 1, 1);
        rendered_[row] = new QLabel(this);
        rendered_[row]->setObjectName(QLatin1String(renderedNames[row]));
        rendered_[row]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(rendered_[row], row + 1, 2);
    }
    // What the counts say about a text.
    auto *quickHelp = new QuickHelpPopover(this);
    grid->addWidget(quickHelp->makeButton(502, this), 0, 0, Qt::AlignLeft);
}

void TextStatisticsPopover::fill(const QVariantMap &written, const QVariantMap &rendered)
{
    for (int row = 0; row < rows; ++row) {
        const QString key = QLatin1String(statisticKeys[row]);
        // A key missing from a map gives an invalid QVariant, whose string is empty, so the field
        // is cleared rather than left showing an older count.
        written_[row]->setText(written.value(key).toString());
        rendered_[row]->setText(rendered.value(key).toString());
    }
}

void TextStatisticsPopover::showRelativeTo(QWidget *anchor)
{
    adjustSize();
    // Example: an anchor 80 wide and 24 high at global (300, 100) gives (340, 124); a popover 200
    // wide then moves to x 240, centred under the anchor's lower edge.
    const QPoint below = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height()));
    move(below.x() - width() / 2, below.y());
    show();
    // Whole on the screen of the anchor, even where the anchor sits at its edge; the
    // size is final once the popover shows.
    if (const QScreen *screen = anchor->screen())
        move(WindowGeometry::fitted(frameGeometry(), screen->availableGeometry()).topLeft());
}
