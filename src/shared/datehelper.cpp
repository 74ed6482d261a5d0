#include "shared/datehelper.h"

#include "platform/textnumbers.h"

#include "shared/language.h"

#include <QTimeZone>

#include <unicode/datefmt.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <limits>

namespace {
icu::UnicodeString toUnicode(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

// ICU separates some fields with narrow, thin or no-break spaces (before "PM", in
// French dates). Dates go into notes and titles, where such invisible characters
// break searching and other programs: they become plain spaces.
QString withPlainSpaces(QString text)
{
    for (QChar &c : text) {
        if (c == QChar(0x202F) || c == QChar(0x2009) || c == QChar(0x00A0))
            c = QLatin1Char(' ');
    }
    return text;
}

QString fromUnicode(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

UDate toUDate(const QDateTime &date)
{
    return UDate(date.toMSecsSinceEpoch());
}

icu::Locale localeFor(const QString &language)
{
    return icu::Locale::createFromName(language.toLatin1().constData());
}

// The calendar fields of an instant in the local zone, always Gregorian.
int gregorianField(const QDateTime &date, UCalendarDateFields field)
{
    if (!date.isValid())
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar calendar(icu::TimeZone::createDefault(), status);
    if (U_FAILURE(status))
        return 0;
    calendar.setTime(toUDate(date), status);
    const int32_t value = calendar.get(field, status);
    if (U_FAILURE(status))
        return 0;
    if (field == UCAL_MONTH)
        return value + 1;
    if (field == UCAL_YEAR && calendar.get(UCAL_ERA, status) == icu::GregorianCalendar::BC)
        return 1 - value;
    return value;
}


// Reads a run of ASCII digits at `at`; false when there is none or it is longer
// than `maxDigits`.
bool readNumber(const QString &text, qsizetype &at, int maxDigits, int &value, int &digits)
{
    value = 0;
    digits = 0;
    while (at < text.size() && text.at(at) >= QLatin1Char('0') && text.at(at) <= QLatin1Char('9')) {
        if (++digits > maxDigits)
            return false;
        value = value * 10 + (text.at(at).unicode() - u'0');
        ++at;
    }
    return digits > 0;
}

// The pattern "y/MM/dd" read strictly: the whole text must be year, slash, month,
// slash, day in ASCII digits and name a real day. A two-digit year falls in the
// century window that starts 80 years back, as date parsers do for "y".
QDateTime parseSaveDate(const QString &text)
{
    qsizetype at = 0;
    int year = 0, month = 0, day = 0, digits = 0, ignored = 0;
    if (!readNumber(text, at, 9, year, digits))
        return {};
    if (at >= text.size() || text.at(at++) != QLatin1Char('/'))
        return {};
    if (!readNumber(text, at, 2, month, ignored))
        return {};
    if (at >= text.size() || text.at(at++) != QLatin1Char('/'))
        return {};
    if (!readNumber(text, at, 2, day, ignored) || at != text.size())
        return {};
    if (digits == 2) {
        const int windowStart = QDate::currentDate().year() - 80;
        year += windowStart / 100 * 100;
        if (year < windowStart)
            year += 100;
    }
    const QDate date(year, month, day);
    if (year < 1 || !date.isValid())
        return {};
    // Not QDateTime(date, 00:00): on a day whose clocks jump at midnight that
    // moment does not exist, and the day must still have a date.
    return date.startOfDay();
}
} // namespace

DateHelper::DateHelper() : DateHelper(Language::getLanguage()) {}

DateHelper::DateHelper(const QString &language) : language_(language)
{
    UErrorCode status = U_ZERO_ERROR;
    mainDateFormatter_ = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"y/MM/dd"),
                                                                 localeFor(language_), status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        mainDateFormatter_ = std::make_unique<icu::SimpleDateFormat>(
            icu::UnicodeString(u"y/MM/dd"), icu::Locale::getRoot(), status);
    }
    mainDateFormatter_->adoptTimeZone(icu::TimeZone::createDefault());
}

DateHelper::~DateHelper() = default;

QString DateHelper::styled(const QDateTime &date, int dateStyle, int timeStyle) const
{
    if (!date.isValid())
        return QString();
    std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::EStyle(dateStyle), icu::DateFormat::EStyle(timeStyle),
        localeFor(language_)));
    if (!formatter)
        return QString();
    formatter->adoptTimeZone(icu::TimeZone::createDefault());
    icu::UnicodeString text;
    formatter->format(toUDate(date), text);
    return withPlainSpaces(fromUnicode(text));
}

QString DateHelper::capitalized(const QString &text) const
{
    if (text.isNull())
        return text;
    icu::UnicodeString title = toUnicode(text);
    title.toTitle(nullptr, localeFor(language_));
    return fromUnicode(title);
}

QString DateHelper::standardDate(const QDateTime &date) const
{
    return styled(date, icu::DateFormat::kLong, icu::DateFormat::kNone);
}

QString DateHelper::searchResultDate(const QDateTime &date)
{
    if (!date.isValid())
        return QString();
    return QStringLiteral("%1, %2").arg(dayAsFullNameFromDate(date), standardDate(date));
}

QString DateHelper::insertLongDate(const QDateTime &date) const
{
    return styled(date, icu::DateFormat::kMedium, icu::DateFormat::kShort);
}

QString DateHelper::insertShortDate(const QDateTime &date) const
{
    return styled(date, icu::DateFormat::kMedium, icu::DateFormat::kNone);
}

QString DateHelper::fileModificationDate(const QDateTime &date) const
{
    return styled(date, icu::DateFormat::kLong, icu::DateFormat::kShort);
}

QString DateHelper::fileModificationShortDate(const QDateTime &date) const
{
    return styled(date, icu::DateFormat::kShort, icu::DateFormat::kShort);
}

QString DateHelper::shortTime(const QDateTime &date) const
{
    return styled(date, icu::DateFormat::kNone, icu::DateFormat::kShort);
}

QString DateHelper::stringForDate(const QDateTime &date, const QString &withFormat)
{
    if (!date.isValid())
        return QString();
    mainDateFormatter_->applyPattern(toUnicode(withFormat));
    icu::UnicodeString text;
    mainDateFormatter_->format(toUDate(date), text);
    return withPlainSpaces(fromUnicode(text));
}

QString DateHelper::dayWithLeadingZeroFromDate(const QDateTime &date)
{
    return stringForDate(date, QStringLiteral("dd"));
}

QString DateHelper::dayFromDate(const QDateTime &date)
{
    return stringForDate(date, QStringLiteral("d"));
}

QString DateHelper::dayAsShortNameFromDate(const QDateTime &date)
{
    return capitalized(stringForDate(date, QStringLiteral("E")));
}

QString DateHelper::dayAsFullNameFromDate(const QDateTime &date)
{
    return capitalized(stringForDate(date, QStringLiteral("EEEE")));
}

QString DateHelper::monthAsShortNameFromDate(const QDateTime &date)
{
    return capitalized(stringForDate(date, QStringLiteral("LLL")));
}

QString DateHelper::monthAsFullNameFromDate(const QDateTime &date)
{
    return capitalized(stringForDate(date, QStringLiteral("MMMM")));
}

QString DateHelper::monthAsSimpleDigitFromDate(const QDateTime &date)
{
    return stringForDate(date, QStringLiteral("M"));
}

QString DateHelper::monthWithLeadingZeroFromDate(const QDateTime &date)
{
    return stringForDate(date, QStringLiteral("MM"));
}

QString DateHelper::yearCompleteFromDate(const QDateTime &date)
{
    return stringForDate(date, QStringLiteral("y"));
}

QString DateHelper::timeHoursAndMinutesFromDate(const QDateTime &date)
{
    return stringForDate(date, QStringLiteral("HH:mm"));
}

QString DateHelper::englishShortDayNameFromDate(const QDateTime &date)
{
    if (!date.isValid())
        return QString();
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(icu::UnicodeString(u"E"), icu::Locale("en_EN"), status);
    if (U_FAILURE(status))
        return QString();
    formatter.adoptTimeZone(icu::TimeZone::createDefault());
    icu::UnicodeString text;
    formatter.format(toUDate(date), text);
    return fromUnicode(text);
}

int DateHelper::dayAsIntegerFromDate(const QDateTime &date)
{
    return gregorianField(date, UCAL_DAY_OF_MONTH);
}

int DateHelper::monthAsIntegerFromDate(const QDateTime &date)
{
    return gregorianField(date, UCAL_MONTH);
}

int DateHelper::yearAsIntegerFromDate(const QDateTime &date)
{
    return gregorianField(date, UCAL_YEAR);
}

QString DateHelper::numberStringWithLeadingZeroFrom(qint64 number)
{
    return number < 10 ? QStringLiteral("0%1").arg(number) : QString::number(number);
}

QString DateHelper::saveNameForDay(qint64 day, qint64 month, qint64 year)
{
    return QStringLiteral("%1/%2/%3")
        .arg(QString::number(year), numberStringWithLeadingZeroFrom(month),
             numberStringWithLeadingZeroFrom(day));
}

QString DateHelper::saveNameForDate(const QDateTime &date)
{
    if (!date.isValid())
        return QString();
    return saveNameForDay(dayAsIntegerFromDate(date), monthAsIntegerFromDate(date),
                          yearAsIntegerFromDate(date));
}

QDateTime DateHelper::dateForDay(qint64 day, qint64 month, qint64 year)
{
    return dateFromSaveName(saveNameForDay(day, month, year));
}

QDateTime DateHelper::dateFromSaveName(const QString &saveName)
{
    const QString separator = QStringLiteral(" - ");
    const qsizetype titleStart = saveName.indexOf(separator);
    if (titleStart >= 0)
        return parseSaveDate(saveName.left(titleStart));
    if (!saveName.contains(QLatin1Char(' ')))
        return parseSaveDate(saveName);

    // A date followed by a blank and a title: take the leading number of each of
    // the first three parts.
    QStringList parts = saveName.split(QLatin1Char('/'));
    if (parts.size() < 3)
        parts = saveName.split(QLatin1Char('-'));
    if (parts.size() < 3)
        return {};
    return parseSaveDate(QStringLiteral("%1/%2/%3")
                             .arg(TextNumbers::integerValue(parts.at(0)))
                             .arg(TextNumbers::integerValue(parts.at(1)))
                             .arg(TextNumbers::integerValue(parts.at(2))));
}
