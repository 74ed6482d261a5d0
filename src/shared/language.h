#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The user's interface language as a bare language code ("de", "en", ...). Date
// strings, help pages, quick help and the update check choose their language by it.
class Language
{
public:
    // The first preferred language cut to its code; "en" when there is none.
    static QString getLanguage();

    // The user's preferred languages as BCP 47 tags ("de-DE"), most wanted first:
    // gettext's LANGUAGE list, then the message locale (LC_ALL, LC_MESSAGES, LANG).
    // The "C" and "POSIX" locales name no language, and like gettext we ignore
    // LANGUAGE under them, so the list is empty there.
    static QStringList preferredLanguages();

    // The cutting rule on one list entry: "zh-Hans-CN" → "zh", "fr" → "fr".
    static QString languageCode(const QString &entry);

    // Test seam: replaces what the environment says; std::nullopt goes back to the
    // environment.
    static void overridePreferredLanguagesForTesting(std::optional<QStringList> languages);
};
