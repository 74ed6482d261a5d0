#include "library/preview/incrementalcount.h"
#include "library/preview/previewpage.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QString>

namespace {

// Pieces of a few characters: every edit crosses, joins or splits some.
class IncrementalCountTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override { IncrementalCount::setPieceLengthForTesting(6); }
    void TearDown() override
    {
        IncrementalCount::setPieceLengthForTesting(IncrementalCount::defaultPieceLength);
    }
};

IncrementalCount::Rules rulesOf(int bits)
{
    return {bool(bits & 1), bool(bits & 2), bool(bits & 4)};
}

QString countsOf(const QString &text, const IncrementalCount::Rules &rules)
{
    return PreviewPage::counterText(
        PreviewPage::count(text, rules.countWhitespaces, rules.countNewlines, rules.charsAsWords));
}

// What a user's text holds between words: blanks of several kinds, every kind of
// line break, single letters, a character outside the basic plane.
const QStringList fragments = {
    QStringLiteral("word"),       QStringLiteral(" "),         QStringLiteral("\t"),
    QStringLiteral("\n"),         QStringLiteral("\r\n"),      QStringLiteral("\u00a0"),
    QStringLiteral("\u2028"),     QStringLiteral("\u2029"),    QStringLiteral("a"),
    QStringLiteral("\U0001F600"), QStringLiteral("two words"), QStringLiteral("\n\n")};

QString randomText(QRandomGenerator &random, int pieces)
{
    QString text;
    for (int i = 0; i < pieces; ++i)
        text += fragments.at(random.bounded(int(fragments.size())));
    return text;
}

} // namespace

// Every edit, anywhere: the figures are the whole text's count at each step.
TEST_P(IncrementalCountTest, FiguresAfterEveryEditAreThoseOfTheWholeText)
{
    const IncrementalCount::Rules rules = rulesOf(GetParam());
    QRandomGenerator random(0x5eed + GetParam());
    QString text = randomText(random, 60);
    IncrementalCount table = IncrementalCount::counted(text, rules);
    for (int step = 0; step < 400; ++step) {
        const qsizetype position = random.bounded(int(text.size()) + 1);
        const qsizetype removed =
            std::min<qsizetype>(text.size() - position, random.bounded(step % 7 == 0 ? 40 : 4));
        const QString added = step % 11 == 0 ? QString() : randomText(random, random.bounded(4));
        text.replace(position, removed, added);
        table.change(position, removed, added.size());
        // Now and then several edits before the figures are asked for.
        if (step % 3 == 2)
            continue;
        const std::optional<PreviewPage::Counts> counts = table.counts(text);
        ASSERT_TRUE(counts.has_value()) << "step " << step;
        ASSERT_EQ(PreviewPage::counterText(*counts), countsOf(text, rules))
            << "step " << step << " text " << text.toStdString();
    }
}

// The editor reports a change wider than it was (the character before it too, the
// whole text for a new one): the figures stay exact.
TEST_P(IncrementalCountTest, ChangesToldWiderThanTheyWereKeepTheFiguresExact)
{
    const IncrementalCount::Rules rules = rulesOf(GetParam());
    QRandomGenerator random(0xbeef + GetParam());
    QString text = randomText(random, 50);
    IncrementalCount table = IncrementalCount::counted(text, rules);
    for (int step = 0; step < 200; ++step) {
        const qsizetype position = random.bounded(int(text.size()) + 1);
        const QString added = randomText(random, 1);
        text.insert(position, added);
        const qsizetype from = std::max<qsizetype>(0, position - 3);
        const qsizetype to = std::min<qsizetype>(text.size() - added.size(), position + 2);
        table.change(from, to - from, to - from + added.size());
        const std::optional<PreviewPage::Counts> counts = table.counts(text);
        ASSERT_TRUE(counts.has_value());
        ASSERT_EQ(PreviewPage::counterText(*counts), countsOf(text, rules)) << "step " << step;
    }
    table.change(0, text.size(), 0);
    text.clear();
    ASSERT_EQ(PreviewPage::counterText(*table.counts(text)), countsOf(text, rules));
    text = QStringLiteral("new text\n");
    table.change(0, 0, text.size());
    ASSERT_EQ(PreviewPage::counterText(*table.counts(text)), countsOf(text, rules));
}

// A text that is not the one the table followed gives no figures rather than wrong
// ones, and the table must be counted anew.
TEST_P(IncrementalCountTest, ATextOfAnotherLengthGivesNoFigures)
{
    IncrementalCount table =
        IncrementalCount::counted(QStringLiteral("ab cd\nef\n"), rulesOf(GetParam()));
    table.change(2, 1, 0); // told, but the text below did not lose it
    EXPECT_FALSE(table.counts(QStringLiteral("ab cd\nef\n")).has_value());
    EXPECT_FALSE(table.isValid());
    table.change(0, 0, 3);
    EXPECT_FALSE(table.counts(QStringLiteral("abc")).has_value());
}

INSTANTIATE_TEST_SUITE_P(EveryRule, IncrementalCountTest, ::testing::Range(0, 8));
