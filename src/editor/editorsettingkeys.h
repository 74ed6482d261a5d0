#pragma once

// The names under which the editor's appearance and typing behaviour live in the
// user defaults. Every reader (editors, the line-number ruler, printing, the
// status-bar tool, the preference panes) spells a key through these constants, so a
// key can never drift apart between the one who writes it and the one who reads it.
namespace EditorSettingKeys {

// Shared with the other subsystems.
inline constexpr char TextViewFontColor[] = "TextViewFontColor";
inline constexpr char TextViewBackgroundColor[] = "TextViewBackgroundColor";
inline constexpr char TextViewSelectedColor[] = "TextViewSelectedColor";
inline constexpr char EditorSelectedTextColorBackground[] = "EditorSelectedTextColorBackground";
inline constexpr char TextViewFontStyle[] = "TextViewFontStyle";
inline constexpr char TextViewFontSize[] = "TextViewFontSize";
inline constexpr char TextViewTextAlignment[] = "TextViewTextAlignment";
inline constexpr char TextViewLineSpacing[] = "TextViewLineSpacing";
inline constexpr char TextViewHeadlineIndention[] = "TextViewHeadlineIndention";
inline constexpr char TextViewParagraphSpacing[] = "TextViewParagraphSpacing";
inline constexpr char TextViewUseTypeWriterScrolling[] = "TextViewUseTypeWriterScrolling";
inline constexpr char EditorShowLineGutters[] = "EditorShowLineGutters";
inline constexpr char EditorLineGutterColorFontSameAsText[] = "EditorLineGutterColorFontSameAsText";
inline constexpr char TextViewCheckSpelling[] = "TextViewCheckSpelling";
inline constexpr char TextViewCheckGrammar[] = "TextViewCheckGrammar";
inline constexpr char TextViewAutocorrectSpelling[] = "TextViewAutocorrectSpelling";
inline constexpr char TextViewPerformTextReplacement[] = "TextViewPerformTextReplacement";
inline constexpr char TextViewLinkDetection[] = "TextViewLinkDetection";
inline constexpr char TextViewDataDetection[] = "TextViewDataDetection";
inline constexpr char TextViewDashSubstitution[] = "TextViewDashSubstitution";
inline constexpr char TextViewQuoteSubstitution[] = "TextViewQuoteSubstitution";
inline constexpr char TypographyUseQuoteStyle[] = "TypographyUseQuoteStyle";
inline constexpr char TypographyAutoPairBraces[] = "TypographyAutoPairBraces";
inline constexpr char TypographyUseMarkupLanguage[] = "TypographyUseMarkupLanguage";

// Read only by the editors and the editor preference pane.
inline constexpr char TextPref_UseCustomEditorBackgroundColor[] =
    "TextPref_UseCustomEditorBackgroundColor";
inline constexpr char TextPrefs_Padding_TB[] = "TextPrefs_Padding_TB";
inline constexpr char TextPrefs_Padding_LR[] = "TextPrefs_Padding_LR";
inline constexpr char TextPref_CursorWidth[] = "TextPref_CursorWidth";
inline constexpr char TextPref_CursorHeight[] = "TextPref_CursorHeight";
inline constexpr char TextPref_CursorAddOffset[] = "TextPref_CursorAddOffset";
inline constexpr char TextPref_CursorUseCustomColor[] = "TextPref_CursorUseCustomColor";
inline constexpr char TextPref_IBeamColorSelection[] = "TextPref_IBeamColorSelection";
inline constexpr char TextPref_CursorColor[] = "TextPref_CursorColor";
inline constexpr char Typo_Smart_CopyPaste[] = "Typo_Smart_CopyPaste";
inline constexpr char TextViewAlphaNumericListsAutoContinue[] =
    "TextViewAlphaNumericListsAutoContinue";

// The batch-replace rules, in the user's order: an array of BatchReplaceRule maps.
// Not registered; absent means no rules. Written by batch replace and by the
// preferences window.
inline constexpr char FastBatchReplaceDictionary[] = "FastBatchReplaceDictionary";

} // namespace EditorSettingKeys
