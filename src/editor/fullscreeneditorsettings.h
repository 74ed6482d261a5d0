#pragma once

#include <QString>

#include <span>

class UserDefaults;

// The full-screen editor's own family of settings (FullscreenEditorSettingKeys):
// 33 keys, each seeded from one of the main editor's settings. Every time a
// full-screen editor is set up, the main editor's current values are registered as
// the fall-backs of these keys, so a full-screen setting the user never stored
// follows the main editor, and one that was stored keeps its own value.
//
// Also the three settings of the full-screen editor's paragraph dimming.
class FullScreenEditorSettings
{
public:
    struct Pair
    {
        const char *fullScreenKey;
        const char *editorKey; // the main editor's setting it is seeded from
    };
    // The 33 keys in registration order. "Fullscrren_Autoreplacement" is spelled so.
    static std::span<const Pair> keys();

    // The full-screen key seeded from `editorKey`; a null string when the main
    // editor's setting has no full-screen counterpart.
    static QString fullScreenKeyFor(const char *editorKey);

    // Registers the current value of each main-editor setting as the fall-back of its
    // full-screen key. A main setting without any value registers nothing.
    static void registerDefaults(UserDefaults &defaults);

    // Paragraph dimming (not registered; a missing switch reads as off).
    static constexpr char FULLSCREEN_HighlighLine_USE[] = "FULLSCREEN_HighlighLine_USE";
    static constexpr char FULLSCREEN_HighlighLine_RefreshTime[] =
        "FULLSCREEN_HighlighLine_RefreshTime";
    static constexpr char FULLSCREEN_HighlighLine_DimLevel[] = "FULLSCREEN_HighlighLine_DimLevel";
    static constexpr double standardRefreshTime = 3.0;
    static constexpr int standardDimLevel = 1;

    // The alpha of dimmed text for a dim level: 0 gives 0.8, 1 gives 0.6, 2 gives
    // 0.4, 3 gives 0.2, anything else 0.6.
    static double dimAlphaForLevel(qint64 level);

    struct Dimming
    {
        bool on = false;
        double delaySeconds = standardRefreshTime; // until the text shows in full again
        double alpha = 0.6;
    };
    // The dimming as the settings say. When no refresh time was ever stored, the
    // standard time is stored, and with it the standard dim level (over a stored one).
    static Dimming dimming(UserDefaults &defaults);
};
