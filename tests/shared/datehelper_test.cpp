/*
 * Tests DateHelper's formatting in German, English and French. icuStyled formats an instant with
 * ICU directly, in the local zone, so the style operations can be compared with it. Other cases
 * compare with fixed strings built from mondayMorning. A helper built without a language takes the
 * first preferred interface language at construction; the others name their language.
 */
#include "qtprinters.h"
#include "shared/datehelper.h"
#include "shared/language.h"

#include <QDate>
#include <QTime>

#include <gtest/gtest.h>

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>
#include <optional>

#include <time.h>

namespace {
// A time in the local zone, as both the helper and icuStyled read it.
QDateTime local(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// What ICU itself makes of the instant with these styles, in the given language
// and the local zone, with its narrow, thin and no-break spaces made plain.
QString icuStyled(const QString &language, const QDateTime &date, icu::DateFormat::EStyle dateStyle,
                  icu::DateFormat::EStyle timeStyle)
{
    // The unique_ptr deletes the formatter; adoptTimeZone hands the default zone to the formatter,
    // so that zone needs no separate delete.
    std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateTimeInstance(
        dateStyle, timeStyle, icu::Locale(language.toLatin1().constData())));
    formatter->adoptTimeZone(icu::TimeZone::createDefault());
    icu::UnicodeString text;
    // UDate counts milliseconds since the epoch, the same number QDateTime gives.
    formatter->format(UDate(date.toMSecsSinceEpoch()), text);
    // UnicodeString holds UTF-16, so its buffer can be read as QChars of the same length.
    QString result(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
    for (QChar special : {QChar(0x202F), QChar(0x2009), QChar(0x00A0)})
        result.replace(special, QLatin1Char(' '));
    return result;
}

const QDateTime mondayMorning = local(2024, 1, 8, 9, 5);
} // namespace

TEST(DateHelper, TakesTheInterfaceLanguageWhenMade)
{
    Language::overridePreferredLanguagesForTesting(QStringList{"de-CH", "en"});
    // The language is taken when the helper is made: the override is reset right after, yet the
    // helper stays German, with the region dropped from "de-CH".
    DateHelper german;
    Language::overridePreferredLanguagesForTesting(std::nullopt);
    EXPECT_EQ(german.language(), "de");
    EXPECT_EQ(german.dayAsFullNameFromDate(mondayMorning), "Montag");
}

TEST(DateHelper, StyleOperationsUseTheirDateAndTimeStyles)
{
    using S = icu::DateFormat;
    for (const char *language : {"de", "en", "fr"}) {
        DateHelper helper(language);
        const QDateTime d = mondayMorning;
        SCOPED_TRACE(language);
        // The long date is ICU's medium date with a short time; the short date is the medium date
        // alone.
        EXPECT_EQ(helper.insertLongDate(d), icuStyled(language, d, S::kMedium, S::kShort));
        EXPECT_EQ(helper.insertShortDate(d), icuStyled(language, d, S::kMedium, S::kNone));
    }
    // The styles are told apart by what they show, not only by matching ICU.
    DateHelper german("de");
    // The time 09:05 appears only in the long form.
    EXPECT_FALSE(german.insertShortDate(mondayMorning).contains("09:05"));
    EXPECT_TRUE(german.insertLongDate(mondayMorning).contains("09:05"));
}

TEST(DateHelper, PatternOperations)
{
    struct Case
    {
        const char *language;
        QString (DateHelper::*operation)(const QDateTime &);
        QDateTime date;
        QString expected;
    };
    const QDateTime evening = local(2024, 1, 8, 21, 5);
    const QDateTime september = local(2023, 9, 17, 7, 30);
    const Case cases[] = {
        {"de", &DateHelper::dayWithLeadingZeroFromDate, mondayMorning, "08"},
        {"de", &DateHelper::dayAsFullNameFromDate, mondayMorning, "Montag"},
        {"de", &DateHelper::monthAsFullNameFromDate, mondayMorning, "Januar"},
        {"de", &DateHelper::timeHoursAndMinutesFromDate, mondayMorning, "09:05"},
        {"de", &DateHelper::timeHoursAndMinutesFromDate, evening, "21:05"},
        // 24-hour time even where the locale's clock has twelve hours.
        {"en", &DateHelper::timeHoursAndMinutesFromDate, evening, "21:05"},
        // French names are lower-case; these operations capitalize them.
        {"fr", &DateHelper::dayAsFullNameFromDate, mondayMorning, "Lundi"},
        {"fr", &DateHelper::monthAsFullNameFromDate, september, "Septembre"},
    };
    for (const Case &c : cases) {
        DateHelper helper(c.language);
        // Calls the member function through its pointer on this helper, printing the language and
        // the ISO date on failure.
        EXPECT_EQ((helper.*c.operation)(c.date), c.expected)
            << c.language << " " << c.date.toString(Qt::ISODate).toStdString();
    }
}

TEST(DateHelper, InsertedDatesAndTimesHoldOnlyPlainSpaces)
{
    const QDateTime afternoon = local(2024, 1, 8, 14, 5);
    for (const char *language : {"en", "fr", "de"}) {
        DateHelper helper(language);
        SCOPED_TRACE(language);
        for (const QString &text :
             {helper.insertLongDate(afternoon), helper.insertShortDate(afternoon),
              helper.stringForDate(afternoon, QStringLiteral("h:mm a"))}) {
            // None of the three special spaces may remain.
            EXPECT_FALSE(text.contains(QChar(0x202F)) || text.contains(QChar(0x2009)) ||
                         text.contains(QChar(0x00A0)))
                << text.toStdString();
        }
    }
    // The English time keeps a plain space before PM, so the special spaces are replaced rather
    // than dropped.
    EXPECT_TRUE(DateHelper("en").insertLongDate(afternoon).endsWith(QStringLiteral(" PM")));
}

TEST(DateHelper, StringForDateKeepsTheFormatterTextAsItIs)
{
    DateHelper helper("fr");
    // Unlike the named operations, a custom pattern keeps the formatter's lower-case French.
    EXPECT_EQ(helper.stringForDate(mondayMorning, "EEEE d MMMM"), "lundi 8 janvier");
    // Quoted text stays literal, and w gives the week of the year, 2 here.
    EXPECT_EQ(helper.stringForDate(mondayMorning, "'Woche' w"), "Woche 2");
}

TEST(DateHelper, NoDateGivesNoText)
{
    DateHelper helper("de");
    const QDateTime none;
    // An invalid date gives a null string rather than formatting anything.
    EXPECT_TRUE(helper.stringForDate(none, "y").isNull());
    EXPECT_TRUE(helper.dayAsFullNameFromDate(none).isNull());
    EXPECT_TRUE(helper.insertShortDate(none).isNull());
}
