/*
 * Checks the stored engine choice at launch, trying cases in a fixed order: internal PHP, the
 * compiled engine, a custom interpreter, then the built-in flag. The first case that matches sets
 * its result and returns; when none is set, the built-in engine (or internal PHP before version
 * 12) becomes the choice.
 */
#include "markup/enginesettingscheck.h"

#include "markup/conversiondriver.h"
#include "markup/interpretertester.h"
#include "markup/platformpolicy.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "shared/alerthelper.h"

void EngineSettingsCheck::performCheck()
{
    UserDefaults &defaults = UserDefaults::standard();
    const QString internKey = QLatin1String(useInternPhpKey);
    const QString compiledKey = QLatin1String(useCompiledKey);
    const QString customKey = QLatin1String(ConversionDriver::useCustomPhpKey);
    const QString builtinKey = QLatin1String(ConversionDriver::useBuiltinKey);
    const bool atLeast12 = PlatformPolicy::isAtLeastVersion12();

    if (defaults.boolForKey(internKey)) {
        // Before version 12 the internal PHP choice is kept unchanged.
        if (atLeast12) {
            defaults.setBool(false, internKey);
            defaults.setBool(true, builtinKey);
        }
        return;
    }
    if (defaults.boolForKey(compiledKey)) {
        defaults.setBool(false, compiledKey);
        defaults.setBool(true, builtinKey);
        return;
    }
    if (defaults.boolForKey(customKey)) {
        const InterpreterTestResult test = InterpreterTester::test(
            defaults.optionalString(QLatin1String(ConversionDriver::customPhpPathKey))
                .value_or(QString()));
        // An interpreter that started and ended within the tester's limit keeps the setting;
        // otherwise it is switched off and an alert is shown.
        if (test.ran)
            return;
        defaults.setBool(false, customKey);
        defaults.setBool(true, atLeast12 ? builtinKey : internKey);
        const QString table = QLatin1String(stringsTable);
        AlertHelper::criticalWithTitle(
            StringsTable::text(table, QStringLiteral("NO_VALID_PHP_SELECTED_TITLE_START")),
            StringsTable::text(table, QStringLiteral("NO_VALID_PHP_SELECTED_MESSAGE_START")));
        return;
    }
    if (defaults.boolForKey(builtinKey))
        return;
    defaults.setBool(true, atLeast12 ? builtinKey : internKey);
}
