/*
 * Tests QuickNoteRecord by itself, with no file and no widgets. It covers which day a note was
 * written, taken from its stored date or read from a title made in one of the given locales. It
 * also covers how titles are made, parsed and shown in a language, the two- or three-element
 * stored form, and which "Link: " line counts as the note's page. Each test builds records
 * directly as {title, text, date} and calls the record's own functions. A fixed day is passed in
 * as today, so no result depends on the clock.
 */
#include "library/quicknotes/quicknoterecord.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {
// Passed to writtenOn as today in every case below; yesterday is the day before it.
const QDate today(2026, 3, 14);
const QDate yesterday = today.addDays(-1);

// A moment at half past the given hour on the given day, nine by default. Only the day matters to
// writtenOn; the time goes into the title.
QDateTime at(QDate day, int hour = 9)
{
    return QDateTime(day, QTime(hour, 30));
}
} // namespace

// The day a note was written, told from its date or from its title in whichever
// locale wrote it. Titles whose date part reads as no date are kept ("when in doubt").
TEST(QuickNoteRecord, TellsTheDayFromTheDateOrFromTheTitleInAnyLocaleThatMayHaveWrittenIt)
{
    using Match = QuickNoteRecord::DayMatch;
    // A label for SCOPED_TRACE, the record as {title, text, date}, and the DayMatch that writtenOn
    // must give.
    struct Case
    {
        const char *what;
        QuickNoteRecord record;
        Match expected;
    };
    // Only these two locales are tried when reading a title, so a title written in French gives
    // Unknown rather than No.
    const QStringList locales{"de", "en_US"};
    // A record with a date is judged by that date alone: the second case has a title for today and
    // a date of yesterday, and gives No.
    const Case cases[] = {
        {"dated today", {"ignored", "x", at(today)}, Match::Yes},
        {"dated yesterday, title claims today",
         {QuickNoteRecord::makeTitle(at(today), "en_US", false), "x", at(yesterday)},
         Match::No},
        {"German title today",
         {QuickNoteRecord::makeTitle(at(today), "de", false), "x", {}},
         Match::Yes},
        {"English title today",
         {QuickNoteRecord::makeTitle(at(today), "en_US", false), "x", {}},
         Match::Yes},
        {"English web note title today",
         {QuickNoteRecord::makeTitle(at(today), "en_US", true), "x", {}},
         Match::Yes},
        {"German title yesterday",
         {QuickNoteRecord::makeTitle(at(yesterday), "de", false), "x", {}},
         Match::No},
        {"English title yesterday",
         {QuickNoteRecord::makeTitle(at(yesterday), "en_US", false), "x", {}},
         Match::No},
        {"title without a date", {"Shopping list", "x", {}}, Match::Unknown},
        {"title with an unreadable date", {"10:00 - sometime soon", "x", {}}, Match::Unknown},
        {"French title yesterday, no French locale",
         {QuickNoteRecord::makeTitle(at(yesterday), "fr", false), "x", {}},
         Match::Unknown},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The title is printed on failure, since the made titles are not visible in the case list.
        EXPECT_EQ(c.record.writtenOn(today, locales), c.expected) << c.record.title.toStdString();
    }
}

TEST(QuickNoteRecord, TitlesHaveTheTimeAndTheLongDate)
{
    const QDateTime moment(QDate(2026, 3, 14), QTime(7, 5));
    // A title is the 24-hour time, " - ", and the long date of the locale; the web flag adds " -
    // Webnote".
    EXPECT_EQ(QuickNoteRecord::makeTitle(moment, "en_US", false), "07:05 - March 14, 2026");
    EXPECT_EQ(QuickNoteRecord::makeTitle(moment, "de", true), "07:05 - 14. März 2026 - Webnote");
    EXPECT_EQ(QuickNoteRecord::parseLongDate("14. März 2026", "de"), QDate(2026, 3, 14));
    // parseLongDate must consume the whole string: trailing words give no date.
    EXPECT_FALSE(QuickNoteRecord::parseLongDate("14. März 2026 und mehr", "de"));
}

// A stored date is shown in the interface language of now; a two-element record
// keeps its stored title.
TEST(QuickNoteRecord, DisplayTitleFollowsTheInterfaceLanguageOnlyForDatedRecords)
{
    const QDateTime moment(QDate(2026, 3, 14), QTime(7, 5));
    // The stored title is English, but with a date present displayTitle rebuilds time and date in
    // the asked language and keeps the " - Webnote" end.
    const QuickNoteRecord dated{"07:05 - March 14, 2026 - Webnote", "x", moment};
    EXPECT_EQ(dated.displayTitle("de"), "07:05 - 14. März 2026 - Webnote");
    // The time as the note list writes times in the language.
    EXPECT_EQ(dated.displayTitle("en"), "7:05 AM - March 14, 2026 - Webnote");
    const QuickNoteRecord evening{"17:45 - March 14, 2026", "x",
                                  QDateTime(QDate(2026, 3, 14), QTime(17, 45))};
    EXPECT_EQ(evening.displayTitle("en"), "5:45 PM - March 14, 2026");
    EXPECT_EQ(evening.displayTitle("de"), "17:45 - 14. März 2026");
    // Without a date, the stored title is returned as it is, whatever the language.
    const QuickNoteRecord plain{"07:05 - March 14, 2026", "x", {}};
    EXPECT_EQ(plain.displayTitle("de"), "07:05 - March 14, 2026");
}

TEST(QuickNoteRecord, StoredFormHasTwoOrThreeElements)
{
    const QDateTime moment(QDate(2026, 3, 14), QTime(7, 5), Qt::UTC);
    // toVariant writes two elements when there is no date and three when there is one.
    EXPECT_EQ(QuickNoteRecord({"t", "x", {}}).toVariant().size(), 2);
    EXPECT_EQ(QuickNoteRecord({"t", "x", moment}).toVariant().size(), 3);
    EXPECT_EQ(QuickNoteRecord::fromVariant(QVariantList{"t", "x", moment})->date, moment);
    // fromVariant refuses a one-element list, a value that is not a list, and a list whose first
    // element is a number.
    EXPECT_FALSE(QuickNoteRecord::fromVariant(QVariantList{"only a title"}));
    EXPECT_FALSE(QuickNoteRecord::fromVariant(QString("not a list")));
    EXPECT_FALSE(QuickNoteRecord::fromVariant(QVariantList{qlonglong(1), "x"}));
}

// The page button opens only an http(s) address on the note's last "Link: " line,
// so a "Link:" inside the quoted page text cannot send the user elsewhere.
TEST(QuickNoteRecord, TheLinkIsTheLastLinkLineAndOnlyAWebAddress)
{
    // Each note text paired with the address link() must return.
    const struct
    {
        const char *text;
        const char *link; // nullptr: none
    } cases[] = {
        {"quote\nLink: https://example.org/a?b=1", "https://example.org/a?b=1"},
        {"Link: https://evil.example/\nLink: https://example.org/", "https://example.org/"},
        {"see Link: https://evil.example/ here\nLink: http://example.org/p",
         "http://example.org/p"},
        {"quote\nLink: javascript:alert(1)", nullptr},
        {"quote\nLink: file:///etc/passwd", nullptr},
        {"quote\nLink: https://exa mple.org/", nullptr},
        {"no link at all", nullptr},
        {"Link: https://example.org/", "https://example.org/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Only the text matters to link(); title and date are left trivial.
        const std::optional<QUrl> link = QuickNoteRecord{"t", c.text, {}}.link();
        if (!c.link)
            EXPECT_FALSE(link.has_value());
        else
            EXPECT_EQ(link.value_or(QUrl()).toString(), QString::fromUtf8(c.link));
    }
}
