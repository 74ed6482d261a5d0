#pragma once

#include <QDateTime>
#include <QString>

#include <memory>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class SimpleDateFormat;
U_NAMESPACE_END

// Dates as the program shows and inserts them: in the local time zone, in the
// locale of the interface language (the bare code, so the language's default
// region decides the formats). A null QString stands for "no text" and an invalid
// QDateTime for "no date", in both directions.
//
// Not for use from several threads at once: the pattern operations share one
// formatter whose pattern they change.
class DateHelper
{
public:
    // The locale of Language::getLanguage() at the time of construction.
    DateHelper();
    explicit DateHelper(const QString &language);
    ~DateHelper();
    DateHelper(const DateHelper &) = delete;
    DateHelper &operator=(const DateHelper &) = delete;

    QString language() const { return language_; }

    // Style operations: a fresh formatter per call.
    QString standardDate(const QDateTime &date) const;              // long date
    QString searchResultDate(const QDateTime &date);                // "Monday, " + long date
    QString insertLongDate(const QDateTime &date) const;            // medium date, short time
    QString insertShortDate(const QDateTime &date) const;           // medium date
    QString fileModificationDate(const QDateTime &date) const;      // long date, short time
    QString fileModificationShortDate(const QDateTime &date) const; // short date, short time
    QString shortTime(const QDateTime &date) const;                 // short time, no date

    // Pattern operations (ICU date patterns), all through the one formatter.
    QString stringForDate(const QDateTime &date, const QString &withFormat);
    QString dayWithLeadingZeroFromDate(const QDateTime &date);   // "dd"
    QString dayFromDate(const QDateTime &date);                  // "d"
    QString dayAsShortNameFromDate(const QDateTime &date);       // "E", capitalized
    QString dayAsFullNameFromDate(const QDateTime &date);        // "EEEE", capitalized
    QString monthAsShortNameFromDate(const QDateTime &date);     // "LLL", capitalized
    QString monthAsFullNameFromDate(const QDateTime &date);      // "MMMM", capitalized
    QString monthAsSimpleDigitFromDate(const QDateTime &date);   // "M"
    QString monthWithLeadingZeroFromDate(const QDateTime &date); // "MM"
    QString yearCompleteFromDate(const QDateTime &date);         // "y"
    QString timeHoursAndMinutesFromDate(const QDateTime &date);  // "HH:mm"

    // The English abbreviated day name ("Mon"), as it stands.
    static QString englishShortDayNameFromDate(const QDateTime &date);

    // Day, month and year of the Gregorian calendar in the local time zone; 0 for
    // no date. These feed the save names, which must read the same whatever the
    // interface language's digits and calendar are.
    static int dayAsIntegerFromDate(const QDateTime &date);
    static int monthAsIntegerFromDate(const QDateTime &date);
    static int yearAsIntegerFromDate(const QDateTime &date);

    // Save names: "2024/01/05", possibly followed by a title.
    static QString numberStringWithLeadingZeroFrom(qint64 number);
    static QString saveNameForDay(qint64 day, qint64 month, qint64 year);
    static QString saveNameForDate(const QDateTime &date);
    static QDateTime dateForDay(qint64 day, qint64 month, qint64 year);
    static QDateTime dateFromSaveName(const QString &saveName);

private:
    QString styled(const QDateTime &date, int dateStyle, int timeStyle) const;
    QString capitalized(const QString &text) const;

    QString language_;
    std::unique_ptr<icu::SimpleDateFormat> mainDateFormatter_;
};
