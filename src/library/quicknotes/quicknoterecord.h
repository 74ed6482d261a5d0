#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantList>

#include <optional>

// One quick note as "_notes.stfn" stores it: a list of its title, its text and,
// for notes written in the pane and web notes, the moment it was made. Titles read
// "HH:mm - <long date>", with " - Webnote" after it for notes that came from a
// browser.
struct QuickNoteRecord
{
    static constexpr char webNoteMarker[] = "Webnote";
    static constexpr char webNoteSuffix[] = " - Webnote";
    static constexpr char linkLabel[] = "Link: ";

    QString title;
    QString text;
    // Invalid for a record of two elements.
    QDateTime date;

    // A stored record: a list whose first two elements are texts; the date is taken
    // when the third element is one. Nothing for anything else (such entries stay
    // in the file untouched, but are not shown).
    static std::optional<QuickNoteRecord> fromVariant(const QVariant &value);
    // Two elements without a date, three with one.
    QVariantList toVariant() const;

    bool isWebNote() const { return title.contains(QLatin1String(webNoteMarker)); }

    // The title as the list shows it: a dated record gets its time and long date
    // written anew in `language` (so they follow the interface language; the time in
    // the language's short form, as the note list shows times), a record without a
    // date shows its stored title.
    QString displayTitle(const QString &language) const;

    // The page a web note came from: the address on its last "Link: " line, when it
    // is a well-formed http or https address. The quoted page text comes before
    // that line, so a "Link:" inside the quote never wins.
    std::optional<QUrl> link() const;

    // Whether the record was written on `day`, for "delete all but today" and
    // "insert today's". A dated record answers from its date. A record without one
    // answers from its title, whose date part may have been written in any of
    // `locales` (the interface language, the system's locale): Yes when it reads as
    // `day` in one of them, No when it reads as another day, Unknown when it reads as
    // no date at all.
    enum class DayMatch { Yes, No, Unknown };
    DayMatch writtenOn(QDate day, const QStringList &locales) const;

    // "HH:mm - <long date>" of `moment` in `locale` (an ICU locale name such as "de"
    // or "en_US"), with " - Webnote" for a web note.
    static QString makeTitle(const QDateTime &moment, const QString &locale, bool webNote);
    // The long date style of `locale`, without the time.
    static QString longDate(const QDateTime &moment, const QString &locale);
    // The day a long date text names in `locale`; nothing when the whole text is not
    // one.
    static std::optional<QDate> parseLongDate(const QString &text, const QString &locale);
    // The ICU name of the system's locale (the formats' locale of the environment).
    static QString systemLocale();

    bool operator==(const QuickNoteRecord &other) const = default;
};
