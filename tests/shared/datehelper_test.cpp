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
QDateTime local(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// What ICU itself makes of the instant with these styles, in the given language
// and the local zone, with its narrow, thin and no-break spaces made plain.
QString icuStyled(const QString &language, const QDateTime &date, icu::DateFormat::EStyle dateStyle,
                  icu::DateFormat::EStyle timeStyle)
{
    std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateTimeInstance(
        dateStyle, timeStyle, icu::Locale(language.toLatin1().constData())));
    formatter->adoptTimeZone(icu::TimeZone::createDefault());
    icu::UnicodeString text;
    formatter->format(UDate(date.toMSecsSinceEpoch()), text);
    QString result(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
    for (QChar special : {QChar(0x202F), QChar(0x2009), QChar(0x00A0)})
        result.replace(special, QLatin1Char(' '));
    return result;
}

// Sets TZ for one test; Qt's local time follows the C library's.
class LocalZone
{
public:
    explicit LocalZone(const char *zone)
    {
        if (qEnvironmentVariableIsSet("TZ"))
            saved_ = qgetenv("TZ");
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        if (saved_)
            qputenv("TZ", *saved_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    std::optional<QByteArray> saved_;
};

const QDateTime mondayMorning = local(2024, 1, 8, 9, 5);
} // namespace

TEST(DateHelper, TakesTheInterfaceLanguageWhenMade)
{
    Language::overridePreferredLanguages(QStringList{"de-CH", "en"});
    DateHelper german;
    Language::overridePreferredLanguages(std::nullopt);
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
        EXPECT_EQ(helper.standardDate(d), icuStyled(language, d, S::kLong, S::kNone));
        EXPECT_EQ(helper.insertLongDate(d), icuStyled(language, d, S::kMedium, S::kShort));
        EXPECT_EQ(helper.insertShortDate(d), icuStyled(language, d, S::kMedium, S::kNone));
        EXPECT_EQ(helper.fileModificationDate(d), icuStyled(language, d, S::kLong, S::kShort));
        EXPECT_EQ(helper.fileModificationShortDate(d),
                  icuStyled(language, d, S::kShort, S::kShort));
        EXPECT_EQ(helper.searchResultDate(d), helper.dayAsFullNameFromDate(d) + ", " +
                                                  icuStyled(language, d, S::kLong, S::kNone));
    }
    // The styles are told apart by what they show, not only by matching ICU.
    DateHelper german("de");
    const QString longDate = german.standardDate(mondayMorning);
    EXPECT_TRUE(longDate.contains("Januar") && longDate.contains("2024")) << longDate.toStdString();
    EXPECT_FALSE(longDate.contains("09"));
    EXPECT_FALSE(german.insertShortDate(mondayMorning).contains("09:05"));
    EXPECT_TRUE(german.insertLongDate(mondayMorning).contains("09:05"));
    EXPECT_TRUE(german.fileModificationDate(mondayMorning).contains("Januar"));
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
        {"de", &DateHelper::dayFromDate, mondayMorning, "8"},
        {"de", &DateHelper::dayAsFullNameFromDate, mondayMorning, "Montag"},
        {"de", &DateHelper::monthAsFullNameFromDate, mondayMorning, "Januar"},
        {"de", &DateHelper::monthAsSimpleDigitFromDate, september, "9"},
        {"de", &DateHelper::monthWithLeadingZeroFromDate, september, "09"},
        {"de", &DateHelper::yearCompleteFromDate, september, "2023"},
        {"de", &DateHelper::timeHoursAndMinutesFromDate, mondayMorning, "09:05"},
        {"de", &DateHelper::timeHoursAndMinutesFromDate, evening, "21:05"},
        // 24-hour time even where the locale's clock has twelve hours.
        {"en", &DateHelper::timeHoursAndMinutesFromDate, evening, "21:05"},
        {"en", &DateHelper::dayAsShortNameFromDate, mondayMorning, "Mon"},
        // French names are lower-case; these operations capitalize them.
        {"fr", &DateHelper::dayAsFullNameFromDate, mondayMorning, "Lundi"},
        {"fr", &DateHelper::dayAsShortNameFromDate, mondayMorning, "Lun."},
        {"fr", &DateHelper::monthAsFullNameFromDate, september, "Septembre"},
        {"fr", &DateHelper::monthAsShortNameFromDate, mondayMorning, "Janv."},
    };
    for (const Case &c : cases) {
        DateHelper helper(c.language);
        EXPECT_EQ((helper.*c.operation)(c.date), c.expected)
            << c.language << " " << c.date.toString(Qt::ISODate).toStdString();
    }
}

TEST(DateHelper, ShortMonthIsTheStandAloneFormCapitalized)
{
    // Languages whose stand-alone month name differs from the one inside a date
    // ("LLL" vs "MMM") show which form is used.
    for (const char *language : {"ru", "ca", "de"}) {
        DateHelper helper(language);
        const QString standAlone = helper.stringForDate(mondayMorning, "LLL");
        icu::UnicodeString title(reinterpret_cast<const UChar *>(standAlone.utf16()),
                                 int32_t(standAlone.size()));
        title.toTitle(nullptr, icu::Locale(language));
        EXPECT_EQ(helper.monthAsShortNameFromDate(mondayMorning),
                  QString(reinterpret_cast<const QChar *>(title.getBuffer()), title.length()))
            << language;
    }
    DateHelper russian("ru");
    const QDateTime may = local(2024, 5, 8);
    EXPECT_NE(russian.stringForDate(may, "LLL"), russian.stringForDate(may, "MMM"));
    EXPECT_EQ(russian.monthAsShortNameFromDate(may), QString::fromUtf8("Май"));
}

TEST(DateHelper, InsertedDatesAndTimesHoldOnlyPlainSpaces)
{
    const QDateTime afternoon = local(2024, 1, 8, 14, 5);
    for (const char *language : {"en", "fr", "de"}) {
        DateHelper helper(language);
        SCOPED_TRACE(language);
        for (const QString &text :
             {helper.insertLongDate(afternoon), helper.insertShortDate(afternoon),
              helper.fileModificationDate(afternoon),
              helper.stringForDate(afternoon, QStringLiteral("h:mm a"))}) {
            EXPECT_FALSE(text.contains(QChar(0x202F)) || text.contains(QChar(0x2009)) ||
                         text.contains(QChar(0x00A0)))
                << text.toStdString();
        }
    }
    EXPECT_TRUE(DateHelper("en").insertLongDate(afternoon).endsWith(QStringLiteral(" PM")));
}

TEST(DateHelper, StringForDateKeepsTheFormatterTextAsItIs)
{
    DateHelper helper("fr");
    EXPECT_EQ(helper.stringForDate(mondayMorning, "EEEE d MMMM"), "lundi 8 janvier");
    EXPECT_EQ(helper.stringForDate(mondayMorning, "'Woche' w"), "Woche 2");
}

TEST(DateHelper, EnglishShortDayNameIgnoresTheInterfaceLanguage)
{
    EXPECT_EQ(DateHelper::englishShortDayNameFromDate(mondayMorning), "Mon");
    EXPECT_EQ(DateHelper::englishShortDayNameFromDate(local(2024, 1, 13)), "Sat");
    EXPECT_TRUE(DateHelper::englishShortDayNameFromDate(QDateTime()).isNull());
}

TEST(DateHelper, NoDateGivesNoTextAndZero)
{
    DateHelper helper("de");
    const QDateTime none;
    EXPECT_TRUE(helper.stringForDate(none, "y").isNull());
    EXPECT_TRUE(helper.dayAsFullNameFromDate(none).isNull());
    EXPECT_TRUE(helper.standardDate(none).isNull());
    EXPECT_TRUE(helper.searchResultDate(none).isNull());
    EXPECT_TRUE(DateHelper::saveNameForDate(none).isNull());
    EXPECT_EQ(DateHelper::dayAsIntegerFromDate(none), 0);
    EXPECT_EQ(DateHelper::monthAsIntegerFromDate(none), 0);
    EXPECT_EQ(DateHelper::yearAsIntegerFromDate(none), 0);
}

TEST(DateHelper, IntegersAndSaveNamesStayGregorianWithAsciiDigits)
{
    const QDateTime day = local(2024, 1, 5, 23, 59);
    // Persian has its own calendar, Arabic its own digits, Thai a Buddhist era: a
    // save name must still say 2024/01/05.
    for (const char *language : {"de", "fa", "ar", "th"}) {
        DateHelper helper(language);
        SCOPED_TRACE(language);
        EXPECT_EQ(helper.dayAsIntegerFromDate(day), 5);
        EXPECT_EQ(helper.monthAsIntegerFromDate(day), 1);
        EXPECT_EQ(helper.yearAsIntegerFromDate(day), 2024);
        EXPECT_EQ(helper.saveNameForDate(day), "2024/01/05");
    }
    EXPECT_NE(DateHelper("fa").yearCompleteFromDate(day), "2024");
}

TEST(DateHelper, SaveNamesAreBuiltWithPaddedMonthAndDay)
{
    struct Case
    {
        qint64 number;
        QString padded;
    };
    for (const Case &c : {Case{7, "07"}, Case{0, "00"}, Case{9, "09"}, Case{10, "10"},
                          Case{12, "12"}, Case{123, "123"}, Case{-5, "0-5"}})
        EXPECT_EQ(DateHelper::numberStringWithLeadingZeroFrom(c.number), c.padded) << c.number;

    EXPECT_EQ(DateHelper::saveNameForDay(5, 1, 2024), "2024/01/05");
    EXPECT_EQ(DateHelper::saveNameForDay(31, 12, 999), "999/12/31");
    EXPECT_EQ(DateHelper::dateForDay(5, 1, 2024), local(2024, 1, 5));
    EXPECT_EQ(DateHelper::dateForDay(29, 2, 2024), local(2024, 2, 29));
    EXPECT_FALSE(DateHelper::dateForDay(29, 2, 2023).isValid());
    EXPECT_FALSE(DateHelper::dateForDay(-5, 1, 2024).isValid());
}

TEST(DateHelper, ReadsSaveNames)
{
    struct Case
    {
        QString name;
        QDate day; // invalid: no date
    };
    const QDate january5(2024, 1, 5);
    const Case cases[] = {
        {"2024/01/05 - Title", january5},
        {"2024/01/05", january5},
        {"2024/01/05 - Title - with - dashes", january5},
        {"2024-1-5 Title", january5},         // split at "-"
        {"2024/1/5 Shopping list", january5}, // split at "/"
        {"2024/01/05 Notes/more", january5},
        {"2024/1/5", january5},
        {"2024/02/29", QDate(2024, 2, 29)},
        {"0024/01/05", QDate(24, 1, 5)}, // the year as written
        {"My title", {}},
        {"Notes 2024/01/05", {}}, // leading text reads as year 0
        {"2024/01/05x", {}},      // no blank: the whole text is the date
        {"2024-01-05", {}},       // no blank: "-" is not the separator
        {"2024/01/05 x - Title", {}},
        {" - Title", {}},
        {"", {}},
        {"2024/13/05", {}},
        {"2023/02/29", {}},
        {"2024/001/05", {}},
        {"0/0/0", {}},
        {"-2024/01/05", {}},
        {"2024/-1/05 note", {}},
        {"99999999999999999999/1/1 x", {}},
        {"a-b-c d", {}},
    };
    for (const Case &c : cases) {
        const QDateTime date = DateHelper::dateFromSaveName(c.name);
        if (c.day.isValid())
            EXPECT_EQ(date, QDateTime(c.day, QTime(0, 0))) << c.name.toStdString();
        else
            EXPECT_FALSE(date.isValid())
                << c.name.toStdString() << " gave " << date.toString(Qt::ISODate).toStdString();
    }
}

TEST(DateHelper, TwoDigitYearsFallInTheCurrentCentury)
{
    const int thisYear = QDate::currentDate().year();
    const int twoDigits = thisYear % 100;
    const QDateTime date = DateHelper::dateFromSaveName(
        QStringLiteral("%1/03/04").arg(twoDigits, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(date.date(), QDate(thisYear, 3, 4));
}

TEST(DateHelper, DayWithoutLocalMidnightStartsAtItsFirstMoment)
{
    // Clocks in São Paulo went from 00:00 straight to 01:00 on 4 November 2018.
    LocalZone zone("America/Sao_Paulo");
    const QDateTime date = DateHelper::dateFromSaveName("2018/11/04 - Election");
    ASSERT_TRUE(date.isValid());
    EXPECT_EQ(date.date(), QDate(2018, 11, 4));
    EXPECT_EQ(date.time(), QTime(1, 0));
}
