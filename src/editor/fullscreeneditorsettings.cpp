/*
 * Keeps the table of the 33 full-screen keys, each paired with the main-editor key it follows, and
 * the functions that use it. keys() exposes the table, fullScreenKeyFor() searches it by
 * main-editor key, and registerDefaults() copies the main editor's current values into the
 * fall-backs of the matching full-screen keys. dimming() reads the three paragraph-dimming
 * settings, first writing standard values when no refresh time exists, and turns the stored level
 * into an alpha through dimAlphaForLevel().
 */
#include "editor/fullscreeneditorsettings.h"

#include "editor/editorsettingkeys.h"
#include "platform/userdefaults.h"

#include <QVariantMap>

#include <array>
#include <cstring>

namespace {

namespace K = EditorSettingKeys;
using Pair = FullScreenEditorSettings::Pair;

// The table's order is the order of keys() and of the lookup in fullScreenKeyFor().
constexpr std::array<Pair, 33> pairs{{
    {"Fullscreen_TextColor", K::TextViewFontColor},
    {"Fullscreen_BackgroundColor", K::TextViewBackgroundColor},
    {"Fullscreen_SelectedText_TextColor", K::TextViewSelectedColor},
    {"Fullscreen_SelectedText_BackgroundColor", K::EditorSelectedTextColorBackground},
    {"Fullscreen_FontStyle", K::TextViewFontStyle},
    {"Fullscreen_FontSize", K::TextViewFontSize},
    {"Fullscreen_TextAlignment", K::TextViewTextAlignment},
    {"Fullscreen_LineSpacing", K::TextViewLineSpacing},
    {"Fullscreen_LineIndention", K::TextViewHeadlineIndention},
    {"Fullscreen_ParagraphSpacing", K::TextViewParagraphSpacing},
    {"Fullscreen_UseCustomBackgroundColor", K::TextPref_UseCustomEditorBackgroundColor},
    {"Fullscreen_Padding_TB", K::TextPrefs_Padding_TB},
    {"Fullscreen_Padding_LR", K::TextPrefs_Padding_LR},
    {"Fullscreen_CursorWidth", K::TextPref_CursorWidth},
    {"Fullscreen_CursorHeight", K::TextPref_CursorHeight},
    {"Fullscreen_CursorAddOffset", K::TextPref_CursorAddOffset},
    {"Fullscreen_CursorUseCustomColor", K::TextPref_CursorUseCustomColor},
    {"Fullscreen_CursorColor", K::TextPref_CursorColor},
    {"Fullscreen_IBeamColorSelection", K::TextPref_IBeamColorSelection},
    {"Fullscreen_CheckSpelling", K::TextViewCheckSpelling},
    {"Fullscreen_CheckGrammar", K::TextViewCheckGrammar},
    {"Fullscreen_AutocorrectSpelling", K::TextViewAutocorrectSpelling},
    {"Fullscreen_SmartCopyPaste", K::Typo_Smart_CopyPaste},
    {"Fullscrren_Autoreplacement", K::TextViewPerformTextReplacement},
    {"Fullscreen_LinkDetection", K::TextViewLinkDetection},
    {"Fullscreen_DataDetection", K::TextViewDataDetection},
    {"Fullscreen_DashSubstitution", K::TextViewDashSubstitution},
    {"Fullscreen_QuoteSubstitution", K::TextViewQuoteSubstitution},
    {"Fullscreen_QuoteStyle", K::TypographyUseQuoteStyle},
    {"Fullscreen_AutopairElements", K::TypographyAutoPairBraces},
    {"Fullscreen_UseTypewriterScrolling", K::TextViewUseTypeWriterScrolling},
    {"Fullscreen_ShowLineNumbering", K::EditorShowLineGutters},
    {"Fullscreen_LineNumberingDisplaySameAsText", K::EditorLineGutterColorFontSameAsText},
}};

} // namespace

std::span<const FullScreenEditorSettings::Pair> FullScreenEditorSettings::keys()
{
    return pairs;
}

QString FullScreenEditorSettings::fullScreenKeyFor(const char *editorKey)
{
    for (const Pair &pair : pairs) {
        // strcmp compares the text, so a key built elsewhere matches as well as the table's own
        // pointer. The scan is linear, and the first match wins.
        if (std::strcmp(pair.editorKey, editorKey) == 0)
            return QString::fromLatin1(pair.fullScreenKey);
    }
    // An editor key with no entry in the table gives a null string.
    return QString();
}

void FullScreenEditorSettings::registerDefaults(UserDefaults &defaults)
{
    QVariantMap fallBacks;
    for (const Pair &pair : pairs) {
        const QVariant value = defaults.object(QString::fromLatin1(pair.editorKey));
        // A main setting whose value is not valid is skipped, so its full-screen key gets no
        // fall-back and keeps whatever was registered for it before.
        if (value.isValid())
            fallBacks.insert(QString::fromLatin1(pair.fullScreenKey), value);
    }
    // All the fall-backs are registered in a single call with the whole map.
    defaults.registerDefaults(fallBacks);
}

double FullScreenEditorSettings::dimAlphaForLevel(qint64 level)
{
    // A higher level gives a lower alpha, so the other paragraphs fade more. An unknown level gets
    // the same 0.6 as the standard level 1.
    switch (level) {
    case 0:
        return 0.8;
    case 2:
        return 0.4;
    case 3:
        return 0.2;
    default:
        return 0.6;
    }
}

FullScreenEditorSettings::Dimming FullScreenEditorSettings::dimming(UserDefaults &defaults)
{
    const QString refreshKey = QString::fromLatin1(FULLSCREEN_HighlighLine_RefreshTime);
    const QString levelKey = QString::fromLatin1(FULLSCREEN_HighlighLine_DimLevel);
    // Once this has run, the refresh key exists, so later calls only read it and a level stored
    // afterwards is kept.
    if (!defaults.contains(refreshKey)) {
        defaults.setDouble(standardRefreshTime, refreshKey);
        defaults.setInteger(standardDimLevel, levelKey);
    }
    Dimming dimming;
    dimming.on = defaults.boolForKey(QString::fromLatin1(FULLSCREEN_HighlighLine_USE));
    dimming.delaySeconds = defaults.doubleForKey(refreshKey);
    // For example, a stored level of 3 gives dimmed text at alpha 0.2.
    dimming.alpha = dimAlphaForLevel(defaults.integerForKey(levelKey));
    return dimming;
}
