/*
 * Decides once per launch which markup engine setting stands. It first reads and rewrites the
 * stored flags, and only when a custom interpreter is chosen does it try that interpreter. Both
 * entry points begin with settleWithoutTrial. performCheck then runs the trial inline, while
 * performCheckInBackground hands it to BackgroundWork and finishes with settleTrial in the result
 * callback. settleTrial re-reads the settings before acting, so a stale outcome does nothing. A
 * failed trial clears the custom flag, sets the generation's default engine and shows an alert.
 */
#include "markup/window/enginesettingscheck.h"

#include "markup/conversiondriver.h"
#include "markup/interpretertester.h"
#include "markup/platformpolicy.h"
#include "platform/backgroundwork.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "shared/window/alerthelper.h"

#include <memory>

namespace {

// The stored custom interpreter path, or the empty text when none is stored, so a missing path and
// an empty one compare alike in settleTrial.
QString chosenInterpreter()
{
    return UserDefaults::standard()
        .optionalString(QLatin1String(ConversionDriver::customPhpPathKey))
        .value_or(QString());
}

} // namespace

bool EngineSettingsCheck::settleWithoutTrial()
{
    UserDefaults &defaults = UserDefaults::standard();
    const QString internKey = QLatin1String(useInternPhpKey);
    const QString compiledKey = QLatin1String(useCompiledKey);
    const QString customKey = QLatin1String(ConversionDriver::useCustomPhpKey);
    const QString builtinKey = QLatin1String(ConversionDriver::useBuiltinKey);
    const bool atLeast12 = PlatformPolicy::isAtLeastVersion12();

    // The flags are read in a fixed order (intern, compiled, custom, builtin), and the first one
    // set decides. The intern flag is kept before version 12 and replaced by builtin from then on,
    // while the compiled flag always becomes builtin. Only the custom case returns false.
    if (defaults.boolForKey(internKey)) {
        if (atLeast12) {
            defaults.setBool(false, internKey);
            defaults.setBool(true, builtinKey);
        }
        return true;
    }
    if (defaults.boolForKey(compiledKey)) {
        defaults.setBool(false, compiledKey);
        defaults.setBool(true, builtinKey);
        return true;
    }
    if (defaults.boolForKey(customKey))
        return false;
    if (defaults.boolForKey(builtinKey))
        return true;
    // None of the four flags was set, so the default is written: builtin on version 12 or later,
    // the intern flag before it.
    defaults.setBool(true, atLeast12 ? builtinKey : internKey);
    return true;
}

void EngineSettingsCheck::settleTrial(const QString &interpreterPath, bool ran)
{
    UserDefaults &defaults = UserDefaults::standard();
    const QString customKey = QLatin1String(ConversionDriver::useCustomPhpKey);
    // The user may have chosen another engine or interpreter while the trial ran:
    // then its outcome says nothing about the present choice.
    if (ran || !defaults.boolForKey(customKey) || chosenInterpreter() != interpreterPath)
        return;
    // Only a failed trial of the still-chosen interpreter gets here, and it falls back to the same
    // generation default as settleWithoutTrial.
    defaults.setBool(false, customKey);
    defaults.setBool(true, PlatformPolicy::isAtLeastVersion12()
                               ? QLatin1String(ConversionDriver::useBuiltinKey)
                               : QLatin1String(useInternPhpKey));
    const QString table = QLatin1String(stringsTable);
    AlertHelper::criticalWithTitle(
        StringsTable::text(table, QStringLiteral("NO_VALID_PHP_SELECTED_TITLE_START")),
        StringsTable::text(table, QStringLiteral("NO_VALID_PHP_SELECTED_MESSAGE_START")));
}

void EngineSettingsCheck::performCheck()
{
    if (settleWithoutTrial())
        return;
    const QString path = chosenInterpreter();
    // Blocks this thread until InterpreterTester::test returns.
    settleTrial(path, InterpreterTester::test(path).ran);
}

void EngineSettingsCheck::performCheckInBackground(QObject *context, std::function<void()> settled)
{
    if (settleWithoutTrial()) {
        if (settled)
            settled();
        return;
    }
    // The path is read now and captured, so settleTrial can compare it with whatever is chosen
    // when the trial ends.
    const QString path = chosenInterpreter();
    // Belongs to `context`: when that goes first, the outcome goes nowhere.
    BackgroundWork::run(
        context, [path] { return InterpreterTester::test(path).ran; },
        [path, settled = std::move(settled)](bool ran) {
            // settled follows every finished trial, whether settleTrial changed the settings or
            // returned early.
            settleTrial(path, ran);
            if (settled)
                settled();
        });
}
