#include "library/quicknotes/quicknotedelegate.h"
#include "library/quicknotes/quicknotesmodel.h"
#include "platform/userdefaults.h"

#include <QApplication>
#include <QFontMetrics>
#include <QListView>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace {

// Words that fit a line are never split: each line but the last ends at a space (or a
// line break of the note), unless its one word is wider than the line by itself.
void expectWholeWords(const QString &text, const QFont &font, int width)
{
    const QStringList lines = QuickNoteDelegate::wrappedLines(text, font, width);
    ASSERT_FALSE(lines.isEmpty());
    QString joined = lines.join(QString());
    joined.replace(QChar::LineSeparator, QLatin1Char('\n'));
    EXPECT_EQ(joined, text) << "width " << width;
    const QFontMetricsF metrics(font);
    for (qsizetype index = 0; index + 1 < lines.size(); ++index) {
        const QString &line = lines.at(index);
        const QChar last = line.back();
        if (last == QLatin1Char(' ') || last == QChar::LineSeparator)
            continue;
        // Broken inside a word: only where that word fills the line alone (to the
        // fraction of a pixel the layout rounds to).
        const QString word = line.split(QLatin1Char(' ')).last() +
                             lines.at(index + 1).split(QLatin1Char(' ')).first();
        EXPECT_GT(metrics.horizontalAdvance(word), width - 1.0)
            << "width " << width << ": \"" << line.toStdString() << "\" / \""
            << lines.at(index + 1).toStdString() << "\"";
    }
}

} // namespace

TEST(QuickNoteDelegate, LinesBreakBetweenWordsAtEveryWidth)
{
    const QFont font = QApplication::font();
    const QString texts[] = {
        QStringLiteral("Call the garage tomorrow morning before ten about the brakes"),
        QStringLiteral("Bring the blue folder\nand the receipts from March"),
        QStringLiteral("Ask about Donaudampfschifffahrtsgesellschaftskapitän today"),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        for (int width = 40; width <= 420; ++width)
            expectWholeWords(text, font, width);
    }
    // A word wider than the line is broken rather than cut off.
    const QStringList lines = QuickNoteDelegate::wrappedLines(
        QStringLiteral("Donaudampfschifffahrtsgesellschaftskapitän"), font, 60);
    EXPECT_GT(lines.size(), 1);
}

// The row is as tall as the lines the delegate draws: title and text, each wrapped
// between words at the list's width.
TEST(QuickNoteDelegate, TheRowIsAsTallAsItsWrappedLines)
{
    UserDefaults::resetStandardForTesting();
    QStandardItemModel model;
    auto *item = new QStandardItem;
    const QString title = QStringLiteral("Monday, 3 June 2024 5:33 AM");
    const QString text =
        QStringLiteral("Call the garage tomorrow morning before ten about the brakes");
    item->setData(title, QuickNotesModel::TitleRole);
    item->setData(text, QuickNotesModel::TextRole);
    model.appendRow(item);
    QListView view;
    QuickNoteDelegate delegate(UserDefaults::standard());
    view.setItemDelegate(&delegate);
    view.setModel(&model);
    for (int width : {120, 163, 200, 251, 320}) {
        view.resize(width, 300);
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.widget = &view;
        option.rect = QRect(0, 0, view.viewport()->width(), 20);
        const int inner = qMax(40, view.viewport()->width() - 8);
        const QFont titleFont = delegate.titleFont(option.font);
        const QFont textFont = delegate.textFont(option.font);
        const int titleLines = int(QuickNoteDelegate::wrappedLines(title, titleFont, inner).size());
        const int textLines = int(QuickNoteDelegate::wrappedLines(text, textFont, inner).size());
        const int expected = 4 + titleLines * QFontMetrics(titleFont).lineSpacing() + 2 +
                             textLines * QFontMetrics(textFont).lineSpacing() + 4;
        EXPECT_NEAR(delegate.sizeHint(option, model.index(0, 0)).height(), expected,
                    titleLines + textLines)
            << width;
    }
    UserDefaults::resetStandardForTesting();
}
