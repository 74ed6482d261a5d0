#pragma once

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

    // Acts on the first matching case only.
    static void performCheck();
};
