#pragma once

#include <QString>

#include <functional>

class QObject;

// Repairs and migrates the engine settings once per launch, while the main window
// is being set up: retired engine choices become the built-in one, and a chosen
// PHP interpreter that no longer answers is dropped with an alert.
class EngineSettingsCheck
{
public:
    static constexpr const char *useInternPhpKey = "QUENDRA_Use_InternPHP_Markup_Transformation";
    static constexpr const char *useCompiledKey = "QUENDRA_Use_Compiled_Markup_Transformation";
    static constexpr const char *customPhpBookmarkKey = "QUENDRA_CUSTO_PHP_SECBOOKMARK";
    // The strings table of the engine settings' alerts.
    static constexpr const char *stringsTable = "MarkupInterpreter-Add";

    // Acts on the first matching case only; waits for the trial of a chosen
    // interpreter.
    static void performCheck();
    // The same without waiting: a chosen interpreter is tried away from the calling
    // thread (a slow or hung one must not hold up the window), and its outcome is
    // settled on the calling thread when the trial ends, unless the engine settings
    // changed meanwhile or `context` is gone. `settled` is called then; it is called
    // at once when no trial is needed.
    static void performCheckInBackground(QObject *context, std::function<void()> settled = {});

private:
    // Settles every case that needs no trial; false when the chosen interpreter
    // must be tried.
    static bool settleWithoutTrial();
    static void settleTrial(const QString &interpreterPath, bool ran);
};
