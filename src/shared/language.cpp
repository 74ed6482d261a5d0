/*
 * Works out the user's preferred languages from the POSIX environment, or from a list set by a
 * test, and cuts the first one to a bare language code.
 */
#include "shared/language.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
// Guards the test override, so a reader never sees the list while it is being replaced.
QMutex overrideMutex;
std::optional<QStringList> &overriddenLanguages()
{
    static std::optional<QStringList> languages;
    return languages;
}

// "de_DE.UTF-8@euro" → "de-DE"; a null string for the locales that name no language.
QString tagFromPosixLocale(const QString &locale)
{
    QString tag = locale.trimmed();
    for (const QChar stop : {QLatin1Char('.'), QLatin1Char('@')}) {
        const qsizetype at = tag.indexOf(stop);
        if (at >= 0)
            tag.truncate(at);
    }
    // Empty, "C" and "POSIX" give a null string, which callers test with isNull.
    if (tag.isEmpty() || tag == QLatin1String("C") || tag == QLatin1String("POSIX"))
        return QString();
    tag.replace(QLatin1Char('_'), QLatin1Char('-'));
    return tag;
}

QString messageLocale()
{
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return QString();
}
} // namespace

QStringList Language::preferredLanguages()
{
    {
        QMutexLocker lock(&overrideMutex);
        if (overriddenLanguages())
            return *overriddenLanguages();
    }
    const QString base = tagFromPosixLocale(messageLocale());
    // With no message locale, or with C or POSIX, LANGUAGE is not read at all; the list is empty
    // and getLanguage answers "en".
    if (base.isNull())
        return {};
    QStringList languages;
    // An unset LANGUAGE splits into one empty entry, which becomes null and is skipped; the
    // message locale then stands alone.
    const QStringList wanted = qEnvironmentVariable("LANGUAGE").split(QLatin1Char(':'));
    for (const QString &entry : wanted) {
        const QString tag = tagFromPosixLocale(entry);
        if (!tag.isNull())
            languages << tag;
    }
    if (languages.isEmpty())
        languages << base;
    return languages;
}

QString Language::languageCode(const QString &entry)
{
    // Only the part before the first dash is lower-cased; an entry without a dash comes back with
    // its case unchanged.
    const qsizetype dash = entry.indexOf(QLatin1Char('-'));
    if (dash < 0)
        return entry;
    return entry.left(dash).toLower();
}

QString Language::getLanguage()
{
    const QStringList languages = preferredLanguages();
    if (languages.isEmpty())
        return QStringLiteral("en");
    return languageCode(languages.first());
}

void Language::overridePreferredLanguagesForTesting(std::optional<QStringList> languages)
{
    QMutexLocker lock(&overrideMutex);
    overriddenLanguages() = std::move(languages);
}
