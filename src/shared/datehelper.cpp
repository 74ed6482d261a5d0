/*
 * Turns QDateTimes into localized text through ICU. The style operations build a fresh ICU
 * formatter from a date style and a time style on each call. The pattern operations reuse the one
 * SimpleDateFormat made in the constructor and reset its pattern before each format. Both paths
 * use the default time zone and replace narrow, thin and no-break spaces with plain ones. The day
 * and month names are then title-cased in the helper's language.
 */
#include "shared/datehelper.h"

#include "shared/language.h"

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace {
icu::UnicodeString toUnicode(const QString &text)
{
    // QString and icu::UnicodeString both hold UTF-16, so code units pass over unchanged; the
    // length counts code units, not characters.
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
    // UDate counts milliseconds since the epoch, as toMSecsSinceEpoch does, so no scaling is
    // needed.
    return UDate(date.toMSecsSinceEpoch());
}

icu::Locale localeFor(const QString &language)
{
    return icu::Locale::createFromName(language.toLatin1().constData());
}
} // namespace

DateHelper::DateHelper() : DateHelper(Language::getLanguage()) {}

DateHelper::DateHelper(const QString &language) : language_(language)
{
    UErrorCode status = U_ZERO_ERROR;
    mainDateFormatter_ = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"y/MM/dd"),
                                                                 localeFor(language_), status);
    // If ICU cannot build a formatter for the language's locale, the root locale is tried, so the
    // pattern operations still have one.
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        mainDateFormatter_ = std::make_unique<icu::SimpleDateFormat>(
            icu::UnicodeString(u"y/MM/dd"), icu::Locale::getRoot(), status);
    }
    // adoptTimeZone takes ownership of the zone from createDefault; dates then show in the
    // process's local time.
    mainDateFormatter_->adoptTimeZone(icu::TimeZone::createDefault());
}

DateHelper::~DateHelper() = default;

QString DateHelper::styled(const QDateTime &date, int dateStyle, int timeStyle) const
{
    if (!date.isValid())
        return QString();
    // An EStyle of kNone leaves that half out, as insertShortDate and shortTime rely on; a null
    // result is answered with a null string below.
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
    // A null string stays null, so "no text" survives; an empty one goes through ICU and comes
    // back empty.
    if (text.isNull())
        return text;
    icu::UnicodeString title = toUnicode(text);
    // With no break iterator given, toTitle capitalizes each word by the language's casing rules.
    title.toTitle(nullptr, localeFor(language_));
    return fromUnicode(title);
}

QString DateHelper::insertLongDate(const QDateTime &date) const
{
    return styled(date, icu::DateFormat::kMedium, icu::DateFormat::kShort);
}

QString DateHelper::insertShortDate(const QDateTime &date) const
{
    return styled(date, icu::DateFormat::kMedium, icu::DateFormat::kNone);
}

QString DateHelper::shortTime(const QDateTime &date) const
{
    return styled(date, icu::DateFormat::kNone, icu::DateFormat::kShort);
}

QString DateHelper::stringForDate(const QDateTime &date, const QString &withFormat)
{
    if (!date.isValid())
        return QString();
    // The pattern is replaced on every call, so no earlier call's pattern carries over; this is
    // why these operations are not const.
    mainDateFormatter_->applyPattern(toUnicode(withFormat));
    icu::UnicodeString text;
    mainDateFormatter_->format(toUDate(date), text);
    return withPlainSpaces(fromUnicode(text));
}

QString DateHelper::dayWithLeadingZeroFromDate(const QDateTime &date)
{
    return stringForDate(date, QStringLiteral("dd"));
}

QString DateHelper::dayAsFullNameFromDate(const QDateTime &date)
{
    return capitalized(stringForDate(date, QStringLiteral("EEEE")));
}

QString DateHelper::monthAsFullNameFromDate(const QDateTime &date)
{
    return capitalized(stringForDate(date, QStringLiteral("MMMM")));
}

QString DateHelper::timeHoursAndMinutesFromDate(const QDateTime &date)
{
    return stringForDate(date, QStringLiteral("HH:mm"));
}
