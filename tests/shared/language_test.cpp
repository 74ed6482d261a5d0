/*
 * Checks how Language picks the UI language and where its preferred list comes from. The UI
 * language is the first preferred entry cut at its first dash, or en when the list is empty. The
 * list itself is read from LANGUAGE, LC_ALL, LC_MESSAGES and LANG. LocaleEnvironment clears these
 * four variables for one case and restores them when it is destroyed, so no case leaks into
 * another case or into later tests.
 */
#include "shared/language.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace {
// Sets the locale variables for one test and puts the old values back after.
class LocaleEnvironment
{
public:
    LocaleEnvironment()
    {
        // Saving into an optional lets the destructor tell a variable that was unset from one that
        // was set to an empty string.
        for (size_t i = 0; i < names.size(); ++i) {
            if (qEnvironmentVariableIsSet(names[i]))
                saved[i] = qgetenv(names[i]);
            qunsetenv(names[i]);
        }
    }
    ~LocaleEnvironment()
    {
        for (size_t i = 0; i < names.size(); ++i) {
            if (saved[i])
                qputenv(names[i], *saved[i]);
            else
                qunsetenv(names[i]);
        }
    }
    void set(const char *name, const char *value)
    {
        // A null value leaves the variable unset, as the constructor left it.
        if (value)
            qputenv(name, value);
    }

    static constexpr std::array<const char *, 4> names = {"LANGUAGE", "LC_ALL", "LC_MESSAGES",
                                                          "LANG"};

private:
    std::array<std::optional<QByteArray>, 4> saved;
};
} // namespace

TEST(Language, CutsTheFirstPreferredLanguageToItsCode)
{
    struct Case
    {
        QStringList preferred;
        QString language;
        QStringList all;
    };
    const Case cases[] = {
        {{"de-DE", "en"}, "de", {"de", "en"}},
        {{"fr"}, "fr", {"fr"}},
        {{}, "en", {"en"}},
        {{"zh-Hans-CN", "EN-gb", "zh-Hant"}, "zh", {"zh", "en", "zh"}},
        // An entry without a dash stays as it is, case included.
        {{"DE", "de-AT"}, "DE", {"DE", "de"}},
    };
    for (const Case &c : cases) {
        // The override stands in place of the environment, so these cases do not depend on the
        // machine's locale.
        Language::overridePreferredLanguagesForTesting(c.preferred);
        EXPECT_EQ(Language::getLanguage(), c.language) << c.preferred.join(',').toStdString();
        QStringList codes;
        for (const QString &entry : Language::preferredLanguages())
            codes << Language::languageCode(entry);
        // An empty preferred list gives no codes, while getLanguage still falls back to en, so for
        // that case the comparison puts en in place of the empty list.
        EXPECT_EQ(codes.isEmpty() ? QStringList{QStringLiteral("en")} : codes, c.all)
            << c.preferred.join(',').toStdString();
    }
    Language::overridePreferredLanguagesForTesting(std::nullopt);
}

TEST(Language, ReadsThePreferredLanguagesFromTheLocaleEnvironment)
{
    struct Case
    {
        const char *language, *lcAll, *lcMessages, *lang;
        QStringList preferred;
    };
    // The rows trace the order of precedence: LANGUAGE, a colon list whose empty entries are
    // skipped, comes first, then LC_ALL, then LC_MESSAGES, then LANG. An underscore becomes a
    // dash, and the codeset after the dot and the modifier after @ are dropped.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", {"de-DE"}},
        {nullptr, nullptr, "fr_CA.UTF-8", "de_DE.UTF-8", {"fr-CA"}},
        {nullptr, "it_IT@euro", "fr_CA.UTF-8", "de_DE.UTF-8", {"it-IT"}},
        {"sv:de_AT", nullptr, nullptr, "en_US.UTF-8", {"sv", "de-AT"}},
        // The C locale names no language and, as in gettext, mutes LANGUAGE.
        {"sv:de", nullptr, nullptr, "C.UTF-8", {}},
        {nullptr, "POSIX", nullptr, "de_DE.UTF-8", {}},
        {nullptr, nullptr, nullptr, nullptr, {}},
        {"::", nullptr, nullptr, "pt_BR", {"pt-BR"}},
    };
    for (const Case &c : cases) {
        LocaleEnvironment environment;
        environment.set("LANGUAGE", c.language);
        environment.set("LC_ALL", c.lcAll);
        environment.set("LC_MESSAGES", c.lcMessages);
        environment.set("LANG", c.lang);
        EXPECT_EQ(Language::preferredLanguages(), c.preferred)
            << (c.lang ? c.lang : "") << " / " << (c.language ? c.language : "");
    }
}
