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
    QString insertLongDate(const QDateTime &date) const;  // medium date, short time
    QString insertShortDate(const QDateTime &date) const; // medium date
    QString shortTime(const QDateTime &date) const;       // short time, no date

    // Pattern operations (ICU date patterns), all through the one formatter.
    QString stringForDate(const QDateTime &date, const QString &withFormat);
    QString dayWithLeadingZeroFromDate(const QDateTime &date);  // "dd"
    QString dayAsFullNameFromDate(const QDateTime &date);       // "EEEE", capitalized
    QString monthAsFullNameFromDate(const QDateTime &date);     // "MMMM", capitalized
    QString timeHoursAndMinutesFromDate(const QDateTime &date); // "HH:mm"

private:
    QString styled(const QDateTime &date, int dateStyle, int timeStyle) const;
    QString capitalized(const QString &text) const;

    QString language_;
    std::unique_ptr<icu::SimpleDateFormat> mainDateFormatter_;
};
