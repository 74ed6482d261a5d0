/*
 * Reads and writes stored quick notes and formats their titles and dates with ICU date formatters
 * for a given locale. Titles and long dates go through titleFormatsFor, which keeps one set of
 * formatters per thread and rebuilds them when the locale or the default time zone changes.
 * parseLongDate makes its own strict formatter instead. A record without a stored date is matched
 * to a day by reading the date part back out of its title in each candidate locale.
 */
#include "library/quicknotes/quicknoterecord.h"

#include "shared/datehelper.h"

#include <QLocale>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace {
// QString and icu::UnicodeString both hold UTF-16, so code units are copied across without
// conversion; fromUnicode below copies the other way, unit for unit.
icu::UnicodeString toUnicode(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t *>(text.utf16()),
                              int32_t(text.size()));
}

QString fromUnicode(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// A long-style date formatter for an ICU locale name, set to the default time zone. It is null
// when ICU cannot make one, and longDate and parseLongDate test for that before use.
std::unique_ptr<icu::DateFormat> longDateFormat(const QString &locale)
{
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(
        icu::DateFormat::kLong, icu::Locale::createFromName(locale.toLatin1().constData())));
    if (format)
        format->adoptTimeZone(icu::TimeZone::createDefault());
    return format;
}

// The formatters of the last locale asked for, made once: a list of thousands of
// notes shows every title anew, and making ICU's formatters costs far more than
// using them.
struct TitleFormats
{
    // The locale and zone ID the formatters were made for; a mismatch on the next call rebuilds
    // all of them.
    QString locale;
    icu::UnicodeString zone;
    std::unique_ptr<icu::DateFormat> longDate;
    // The list's time: the locale's own short form, as the note list writes times.
    std::unique_ptr<icu::DateFormat> shortTime;
    // Writes the hours and minutes for makeTitle.
    std::unique_ptr<DateHelper> time;
};

TitleFormats &titleFormatsFor(const QString &locale)
{
    // thread_local, so each thread has its own set and no formatter is used from two threads.
    thread_local TitleFormats cached;
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString zoneId;
    zone->getID(zoneId);
    // An empty cache is recognised by its missing time helper, which every rebuild sets.
    if (!cached.time || cached.locale != locale || cached.zone != zoneId) {
        cached.locale = locale;
        cached.zone = zoneId;
        cached.longDate = longDateFormat(locale);
        cached.shortTime.reset(icu::DateFormat::createTimeInstance(
            icu::DateFormat::kShort, icu::Locale::createFromName(locale.toLatin1().constData())));
        if (cached.shortTime)
            cached.shortTime->adoptTimeZone(icu::TimeZone::createDefault());
        cached.time = std::make_unique<DateHelper>(locale);
    }
    return cached;
}

// The date part of a stored title: what follows "HH:mm - ", without " - Webnote".
QString datePartOfTitle(const QString &title)
{
    // For "09:30 - <long date> - Webnote", the ten-character suffix is chopped first. Everything
    // after the first " - " is then taken, giving "<long date>". A title without " - " yields an
    // empty text.
    QString rest = title;
    if (rest.endsWith(QLatin1String(QuickNoteRecord::webNoteSuffix)))
        rest.chop(qsizetype(sizeof(QuickNoteRecord::webNoteSuffix) - 1));
    const qsizetype dash = rest.indexOf(QLatin1String(" - "));
    return dash < 0 ? QString() : rest.mid(dash + 3).trimmed();
}
} // namespace

std::optional<QuickNoteRecord> QuickNoteRecord::fromVariant(const QVariant &value)
{
    // Entries of any other shape answer nothing rather than a partial record.
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList list = value.toList();
    if (list.size() < 2 || list.at(0).typeId() != QMetaType::QString ||
        list.at(1).typeId() != QMetaType::QString)
        return std::nullopt;
    QuickNoteRecord record{list.at(0).toString(), list.at(1).toString(), {}};
    // A third element of another type is ignored and the record counts as undated; elements past
    // the third are never read.
    if (list.size() > 2 && list.at(2).typeId() == QMetaType::QDateTime)
        record.date = list.at(2).toDateTime();
    return record;
}

QVariantList QuickNoteRecord::toVariant() const
{
    // The date is written in UTC, so fromVariant gives it back with a UTC time spec; writtenOn
    // converts it to local time before comparing days.
    QVariantList list{title, text};
    if (date.isValid())
        list.append(date.toUTC());
    return list;
}

QString QuickNoteRecord::displayTitle(const QString &language) const
{
    // Undated records keep the title they were stored with.
    if (!date.isValid())
        return title;
    TitleFormats &formats = titleFormatsFor(language);
    // Without a short time formatter, the title falls back to makeTitle, which uses DateHelper's
    // hours and minutes.
    if (!formats.shortTime)
        return makeTitle(date, language, isWebNote());
    icu::UnicodeString time;
    formats.shortTime->format(UDate(date.toMSecsSinceEpoch()), time);
    QString shown = fromUnicode(time);
    // ICU sets the day period apart with a narrow space that not every font has.
    for (QChar &c : shown) {
        if (c == QChar(0x202F) || c == QChar(0x2009) || c == QChar(0x00A0))
            c = QLatin1Char(' ');
    }
    shown += QStringLiteral(" - ") + longDate(date, language);
    if (isWebNote())
        shown += QLatin1String(webNoteSuffix);
    return shown;
}

std::optional<QUrl> QuickNoteRecord::link() const
{
    // The last occurrence counts, and it must begin either the text or a line.
    const qsizetype at = text.lastIndexOf(QLatin1String(linkLabel));
    if (at < 0 || (at > 0 && text.at(at - 1) != u'\n'))
        return std::nullopt;
    // Everything after the label is the address, so the label must be on the last line: a newline
    // or space anywhere in the rest rejects it.
    const QString address = text.mid(at + qsizetype(sizeof(linkLabel) - 1)).trimmed();
    if (address.isEmpty() || address.contains(u'\n') || address.contains(u' '))
        return std::nullopt;
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The scheme is compared in lower case, so "HTTPS" passes; a host is required.
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

QuickNoteRecord::DayMatch QuickNoteRecord::writtenOn(QDate day, const QStringList &locales) const
{
    if (date.isValid())
        return date.toLocalTime().date() == day ? DayMatch::Yes : DayMatch::No;
    const QString part = datePartOfTitle(title);
    if (part.isEmpty())
        return DayMatch::Unknown;
    // Each locale is tried first by formatting noon of `day` and comparing exactly, then by strict
    // parsing. A locale that reads another day only records that, because a later locale may still
    // read `day` and answer Yes.
    const QDateTime moment(day, QTime(12, 0));
    bool otherDay = false;
    for (const QString &locale : locales) {
        if (longDate(moment, locale) == part)
            return DayMatch::Yes;
        if (const std::optional<QDate> read = parseLongDate(part, locale)) {
            if (*read == day)
                return DayMatch::Yes;
            otherDay = true;
        }
    }
    // No only when at least one locale read some date and none read `day`.
    return otherDay ? DayMatch::No : DayMatch::Unknown;
}

QString QuickNoteRecord::makeTitle(const QDateTime &moment, const QString &locale, bool webNote)
{
    TitleFormats &formats = titleFormatsFor(locale);
    // After titleFormatsFor the cache always holds a DateHelper, so formats.time is set here.
    QString title = QStringLiteral("%1 - %2").arg(formats.time->timeHoursAndMinutesFromDate(moment),
                                                  longDate(moment, locale));
    if (webNote)
        title += QLatin1String(webNoteSuffix);
    return title;
}

QString QuickNoteRecord::longDate(const QDateTime &moment, const QString &locale)
{
    // Uses the cached formatter; a missing formatter or an invalid moment gives an empty text,
    // which never equals the non-empty date part writtenOn compares against.
    const std::unique_ptr<icu::DateFormat> &format = titleFormatsFor(locale).longDate;
    if (!format || !moment.isValid())
        return QString();
    icu::UnicodeString text;
    format->format(UDate(moment.toMSecsSinceEpoch()), text);
    return fromUnicode(text);
}

std::optional<QDate> QuickNoteRecord::parseLongDate(const QString &text, const QString &locale)
{
    // A fresh formatter rather than the cached one, so turning leniency off here leaves the cached
    // formatter as it was.
    const std::unique_ptr<icu::DateFormat> format = longDateFormat(locale);
    if (!format || text.isEmpty())
        return std::nullopt;
    format->setLenient(false);
    const icu::UnicodeString source = toUnicode(text);
    icu::ParsePosition position(0);
    const UDate parsed = format->parse(source, position);
    // A parse error or any unread trailing text rejects: "<long date> extra" gives nothing.
    if (position.getErrorIndex() >= 0 || position.getIndex() != source.length())
        return std::nullopt;
    // ICU answers milliseconds since the epoch; the day is read from them in local time.
    return QDateTime::fromMSecsSinceEpoch(qint64(parsed)).date();
}

QString QuickNoteRecord::systemLocale()
{
    const QString name = QLocale::system().name();
    // The C locale formats as plain English does.
    return name == QLatin1String("C") ? QStringLiteral("en_US") : name;
}
