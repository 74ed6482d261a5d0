/*
 * Checks FirstOccurrenceReplacer against the simple loop it replaces. A seeded random test
 * compares its replace with replacing each search text's first occurrence in turn, pair by pair.
 * It also counts the rounds in which mayMeetToken flags a search text, so that both ways through
 * replace get taken many times. Two small tests then pin down mayMeetToken and occurrences on
 * fixed inputs.
 */
#include "markup/regexconverter.h"
#include "markup/zephyl/firstoccurrencereplacer.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// What the passes did before: one search and one replacement per pair, in order.
QString oneByOne(QString text, const FirstOccurrenceReplacer::Replacements &replacements)
{
    // Each replacement sees the text as the earlier ones left it, so a later search text can match
    // inside a token already inserted.
    for (const auto &[search, token] : replacements)
        RegexConverter::replaceFirstOccurrenceOfString(text, search, token);
    return text;
}

TEST(FirstOccurrenceReplacerTest, GivesWhatReplacingOneByOneGives)
{
    // A fixed seed makes the 20000 rounds identical on every run, so a failing round can be
    // repeated.
    QRandomGenerator random(7);
    // The alphabet includes "%", "L", "k" and "1", characters found in the tokens, so search texts
    // can often match inside an inserted token.
    const QString characters = QStringLiteral("ab.%Lk1 \n");
    int slowWay = 0;
    for (int round = 0; round < 20000; ++round) {
        QString text;
        const int length = random.bounded(1, 40);
        for (int i = 0; i < length; ++i)
            text += characters.at(random.bounded(characters.size()));
        // Search texts: pieces of the text (often the same piece twice) and a
        // few that are not in it.
        FirstOccurrenceReplacer::Replacements replacements;
        const int count = random.bounded(1, 6);
        for (int i = 0; i < count; ++i) {
            const int start = random.bounded(text.size());
            const int size = random.bounded(1, 5);
            // About one search in eight is "zz". The alphabet has no "z", so that search text is
            // never found.
            QString search = random.bounded(8) == 0 ? QStringLiteral("zz") : text.mid(start, size);
            // Tokens are numbered round*10+i with i below 6, so no two tokens in the whole run are
            // equal.
            replacements.append({search, QStringLiteral("%%SavedLink%1%%").arg(round * 10 + i)});
        }
        // A round takes the slow way when any search text may meet the token name.
        const bool fast =
            std::none_of(replacements.cbegin(), replacements.cend(), [](const auto &pair) {
                return FirstOccurrenceReplacer::mayMeetToken(pair.first, u"SavedLink");
            });
        slowWay += fast ? 0 : 1;
        QString actual = text;
        FirstOccurrenceReplacer::replace(actual, replacements, u"SavedLink");
        // ASSERT stops at the first round that differs and prints its text.
        ASSERT_EQ(actual.toStdString(), oneByOne(text, replacements).toStdString())
            << "text \"" << text.toStdString() << "\"";
    }
    // Both ways were taken.
    EXPECT_GT(slowWay, 1000);
    // Bounds of over 1000 and under 19000 of the 20000 rounds show that both ways are common.
    EXPECT_LT(slowWay, 19000);
}

TEST(FirstOccurrenceReplacerTest, TellsWhichTextsCanMeetAToken)
{
    // The cases show what may meet the token: text holding "%", a piece of the token name, or a
    // digit. An ordinary word and a file name may not.
    EXPECT_TRUE(FirstOccurrenceReplacer::mayMeetToken(QStringLiteral("%x"), u"SavedLink"));
    EXPECT_TRUE(FirstOccurrenceReplacer::mayMeetToken(QStringLiteral("Link12"), u"SavedLink"));
    EXPECT_TRUE(FirstOccurrenceReplacer::mayMeetToken(QStringLiteral("7"), u"SavedLink"));
    EXPECT_FALSE(FirstOccurrenceReplacer::mayMeetToken(QStringLiteral("page"), u"SavedLink"));
    EXPECT_FALSE(FirstOccurrenceReplacer::mayMeetToken(QStringLiteral("a.png"), u"SavedLink"));
}

TEST(FirstOccurrenceReplacerTest, FindsEveryOccurrence)
{
    // occurrences maps each search text to all its start positions, overlapping ones included.
    // "aa" in "aaa.b.aa" is found at 0, 1 and 6, and a text that is absent maps to an empty list.
    const auto found = FirstOccurrenceReplacer::occurrences(
        QStringLiteral("aaa.b.aa"),
        {QStringLiteral("aa"), QStringLiteral(".b"), QStringLiteral("x"), QString()});
    EXPECT_EQ(found.value(QStringLiteral("aa")), (std::vector<qsizetype>{0, 1, 6}));
    EXPECT_EQ(found.value(QStringLiteral(".b")), (std::vector<qsizetype>{3}));
    EXPECT_TRUE(found.value(QStringLiteral("x")).empty());
}

} // namespace
