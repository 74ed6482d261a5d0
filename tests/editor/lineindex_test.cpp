/*
 * Tests LineIndex, which lists the character offset where each line of a text starts and finds the
 * line that holds a given offset. A table of short texts fixes which characters count as breaks
 * and shows that a final break opens an empty line that still gets a number. The other tests build
 * an index, edit the text, and then tell the index about the edit through
 * invalidateLineIndicesFromCharacterIndex or followEdit. Each result is then compared with a fresh
 * index. The order is always the same: change the text, report the edit, then ask again.
 */
#include "editor/lineindex.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {
// A new LineIndex is built on each call, so no cached starts carry over. Every incremental result
// in these tests is judged against this one.
QList<qsizetype> fullIndex(const QString &text)
{
    LineIndex index;
    return index.lineIndices(text);
}

// One row of the table: a UTF-16 text, so breaks beyond Latin-1 can be written as they are, and
// the line starts expected for it.
struct IndexCase
{
    const char16_t *text;
    QList<qsizetype> starts;
};

class LineIndexTable : public ::testing::TestWithParam<IndexCase>
{
};
} // namespace

TEST_P(LineIndexTable, StartsOfEveryLine)
{
    EXPECT_EQ(fullIndex(QString::fromUtf16(GetParam().text)), GetParam().starts);
}

// Worked example: in "a\r\nb" the CR and LF form one break, so the second line starts at 3. "\n\r"
// gives three lines because only CR followed by LF joins into one break.
INSTANTIATE_TEST_SUITE_P(Texts, LineIndexTable,
                         ::testing::Values(IndexCase{u"", {0}}, IndexCase{u"a", {0}},
                                           IndexCase{u"a\nb", {0, 2}},
                                           // The empty line after a final break is numbered.
                                           IndexCase{u"a\n", {0, 2}}, IndexCase{u"\n", {0, 1}},
                                           IndexCase{u"\n\n", {0, 1, 2}},
                                           // CR LF is one break; CR alone is one too.
                                           IndexCase{u"a\r\nb", {0, 3}}, IndexCase{u"a\rb", {0, 2}},
                                           IndexCase{u"a\r\n", {0, 3}},
                                           IndexCase{u"\n\r", {0, 1, 2}},
                                           IndexCase{u"a\u2028b\u2029c\u0085d", {0, 2, 4, 6}},
                                           IndexCase{u"one\ntwo\nthree", {0, 4, 8}}));

TEST(LineIndexTest, LookUpAtStartsMidLineAndEnd)
{
    LineIndex index;
    const QString text = QStringLiteral("ab\ncd\n\nef");
    ASSERT_EQ(index.lineIndices(text), (QList<qsizetype>{0, 3, 6, 7}));
    const struct
    {
        qsizetype character;
        qsizetype line;
    } cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}, {6, 2}, {7, 3}, {9, 3}, {50, 3}};
    for (const auto &c : cases)
        EXPECT_EQ(index.lineNumberForCharacterIndex(c.character), c.line) << c.character;
    EXPECT_EQ(LineIndex::lineNumberForCharacterIndex({0}, 5), 0);
    EXPECT_EQ(LineIndex::lineNumberForCharacterIndex({}, 5), 0);
}

TEST(LineIndexTest, AnEditRewritesOnlyFromItsLineOn)
{
    QString text;
    for (int i = 0; i < 1000; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    LineIndex index;
    const QList<qsizetype> before = index.lineIndices(text);

    // Line 500 (0-based 499) gets longer.
    const qsizetype at = before.at(499) + 2;
    text.insert(at, QStringLiteral("xyz"));
    index.invalidateLineIndicesFromCharacterIndex(at);
    const QList<qsizetype> &after = index.lineIndices(text);
    EXPECT_EQ(after.mid(0, 499), before.mid(0, 499));
    EXPECT_EQ(after.at(499), before.at(499));
    EXPECT_EQ(after.at(500), before.at(500) + 3);
    EXPECT_EQ(after, fullIndex(text));
}

// "ab\rcd" starts lines at {0, 3}. An LF typed at 3 gives "ab\r\ncd", where CR LF is a single
// break. So the rebuild from 3 has to look back at the CR at 2, and the second line then starts at
// 4.
TEST(LineIndexTest, ALineFeedTypedAfterACarriageReturnJoinsItsBreak)
{
    LineIndex index;
    QString text = QStringLiteral("ab\rcd");
    ASSERT_EQ(index.lineIndices(text), (QList<qsizetype>{0, 3}));
    text.insert(3, QLatin1Char('\n'));
    index.invalidateLineIndicesFromCharacterIndex(3);
    EXPECT_EQ(index.lineIndices(text), (QList<qsizetype>{0, 4}));
}

TEST(LineIndexTest, IncrementalRebuildsMatchFullOnesAfterRandomEdits)
{
    // Breaks of every kind, and text around them, inserted and deleted at random.
    const QString pieces[] = {QStringLiteral("\n"),     QStringLiteral("\r"),
                              QStringLiteral("\r\n"),   QStringLiteral("\u2028"),
                              QStringLiteral("\u2029"), QStringLiteral("x"),
                              QStringLiteral("word "),  QStringLiteral("")};
    // The fixed seed makes a failing step repeat exactly on every run.
    QRandomGenerator random(20261214);
    QString text = QStringLiteral("start\nof the\r\ntext\n");
    LineIndex index;
    index.lineIndices(text);
    for (int step = 0; step < 2000; ++step) {
        // The position may equal the size, so appends at the very end are covered too.
        const qsizetype at = random.bounded(int(text.size() + 1));
        // The removal count is clamped so the replaced range never runs past the text.
        const qsizetype removed = std::min<qsizetype>(random.bounded(3), text.size() - at);
        const QString inserted = pieces[random.bounded(int(std::size(pieces)))];
        text.replace(at, removed, inserted);
        index.invalidateLineIndicesFromCharacterIndex(at);
        // Several edits may pile up before the ruler asks again.
        if (random.bounded(3) == 0)
            continue;
        // ASSERT stops at the first mismatch and prints the step and the text that broke it.
        ASSERT_EQ(index.lineIndices(text), fullIndex(text))
            << "step " << step << ": " << text.toStdString();
    }
    // This catches edits still pending after a final skipped step.
    EXPECT_EQ(index.lineIndices(text), fullIndex(text));
}

TEST(LineIndexTest, ShrinkingToNothingLeavesTheSingleFirstLine)
{
    LineIndex index;
    QString text = QStringLiteral("a\nb\nc\n");
    ASSERT_EQ(index.lineIndices(text).size(), 4);
    text.clear();
    index.invalidateLineIndicesFromCharacterIndex(0);
    // Even an empty text keeps one line, starting at 0.
    EXPECT_EQ(index.lineIndices(text), (QList<qsizetype>{0}));
}

TEST(LineIndexTest, EditsFollowedInPlaceMatchFullRebuilds)
{
    // As the ruler does: an edit is followed in place when it can be, else the
    // index is rebuilt from it; either way it must match a full rebuild.
    const QString pieces[] = {QStringLiteral("\n"),     QStringLiteral("\r"),
                              QStringLiteral("\r\n"),   QStringLiteral("\u2028"),
                              QStringLiteral("\u2029"), QStringLiteral("x"),
                              QStringLiteral("word "),  QStringLiteral(""),
                              QStringLiteral("ab\ncd"), QStringLiteral("\u0085")};
    QRandomGenerator random(20261215);
    QString text = QStringLiteral("start\nof the\r\ntext\n");
    LineIndex index;
    index.lineIndices(text);
    int followed = 0;
    for (int step = 0; step < 4000; ++step) {
        const qsizetype at = random.bounded(int(text.size() + 1));
        const qsizetype removed = std::min<qsizetype>(random.bounded(4), text.size() - at);
        const QString inserted = pieces[random.bounded(int(std::size(pieces)))];
        text.replace(at, removed, inserted);
        // followEdit reports whether it updated the starts in place. When it returns false, the
        // index is invalidated from the edit start instead.
        if (index.followEdit(text, at, removed, inserted.size()))
            ++followed;
        else
            index.invalidateLineIndicesFromCharacterIndex(at);
        ASSERT_EQ(index.lineIndices(text), fullIndex(text))
            << "step " << step << ": " << text.toStdString();
    }
    // Out of 4000 steps, more than 500 must go in place; otherwise only the rebuild path would be
    // tested.
    EXPECT_GT(followed, 500) << "the in-place path is taken for the plain edits";
}

TEST(LineIndexTest, TypingWithinALineKeepsTheIndexWithoutARebuild)
{
    LineIndex index;
    QString text = QStringLiteral("one\ntwo\nthree\n");
    index.lineIndices(text);
    text.insert(1, QStringLiteral("xy"));
    ASSERT_TRUE(index.followEdit(text, 1, 0, 2));
    EXPECT_TRUE(index.isValid());
    EXPECT_EQ(index.lineIndices(QString()), (QList<qsizetype>{0, 6, 10, 16}));
    // A typed line break is no such edit: the caller rebuilds.
    text.insert(7, QStringLiteral("\n"));
    // Inserting a break returns false and leaves the old starts in place. The caller must then
    // invalidate.
    EXPECT_FALSE(index.followEdit(text, 7, 0, 1));
    EXPECT_EQ(index.lineIndices(QString()), (QList<qsizetype>{0, 6, 10, 16})) << "untouched";
}
