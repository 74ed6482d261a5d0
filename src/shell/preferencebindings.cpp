/*
 * Holds, for each preferences pane, a table of bindings and a table of notices. A binding ties a
 * control's object name to a settings key, a value kind and an optional action name; a notice ties
 * an action name to an Announcement and an optional help topic. bindings() and notices() pick the
 * tables for a Pane, and notice() finds one action's entry by searching only that pane's table.
 * Here, each non-null action a pane's bindings name has a notice in the same pane, while some
 * notices, such as showDragFormatHelp, are named by no binding.
 */
#include "shell/preferencebindings.h"

#include "documents/noteextension.h"
#include "editor/editorsettingkeys.h"
#include "editor/fullscreensettings.h"

namespace {

namespace K = EditorSettingKeys;
using Binding = PreferenceBindings::Binding;
using Kind = PreferenceBindings::Kind;
using Notice = PreferenceBindings::Notice;
using Announcement = PreferenceBindings::Announcement;

// Settings the general pane edits; the file extension pop-up, the hot key and the
// external application need code of their own (GeneralPreferences).
constexpr Binding generalBindings[] = {
    {"fileextension", DefaultFileExtensionForEntries, Kind::Text,
     "enteredANewFileExtensionByHandActionTrigger"},
    {"checkbox_UseStatusBarTool", "USE_STATUSBAR_TOOL", Kind::Bool, nullptr},
    {"checkbox_DocklessWindowMode", "DocklessWindowMode", Kind::Bool, nullptr},
    {"checkbox_StatusBarPaneSelection", "StatusBarPaneSelectionPref", Kind::Bool, nullptr},
    {"checkbox_UseCriticsMarkup", "UseCriticsMarkup", Kind::Bool, nullptr},
    {"textfield_DragDropEntryFormat", "DragDropEntryFormat", Kind::Text, nullptr},
    {"checkbox_CountWhitespaces", "Text_Stats_Count_Whitespaces", Kind::Bool, nullptr},
    {"checkbox_CountNewlines", "Text_Stats_Count_Newlines", Kind::Bool, nullptr},
    {"checkbox_CharsAsWords", "Text_Stats_Threat_Chars_As_Words", Kind::Bool, nullptr},
    {"checkbox_UseHTML5", "MARKUP_USE_HTML5", Kind::Bool, nullptr},
    {"checkbox_OpenLinksWithoutAsking", "Warning_OpenURLInBrowser", Kind::Bool, nullptr},
    {"spinbox_NormPageLines", "Stats_NormPage_Lines", Kind::Number, nullptr},
    {"spinbox_NormPageChars", "Stats_NormPage_Chars", Kind::Number, nullptr},
};

// Several controls share one action and so share one notice: the caret controls and the caret
// colour all name cursor_Changes, and the font, spacing and padding controls name updateEditor.
constexpr Binding editorBindings[] = {
    {"fontPopupButton", K::TextViewFontStyle, Kind::Title, "updateEditor"},
    {"combobox_FontSize", K::TextViewFontSize, Kind::TitleNumber, "updateEditor"},
    {"popupbutton_TextAlignment", K::TextViewTextAlignment, Kind::Index, "updateEditor"},
    {"lineheight", K::TextViewLineSpacing, Kind::TitleNumber, "updateEditor"},
    {"paraSpacing", K::TextViewParagraphSpacing, Kind::TitleNumber, "updateEditor"},
    {"paraIndention", K::TextViewHeadlineIndention, Kind::TitleNumber, "updateEditor"},
    {"paddingTextFieldTB", K::TextPrefs_Padding_TB, Kind::Title, "updateEditor"},
    {"paddingTextFieldLR", K::TextPrefs_Padding_LR, Kind::Title, "updateEditor"},
    {"colorwell_Text", K::TextViewFontColor, Kind::Colour, "updateEditorTextColor"},
    {"colorwell_Background", K::TextViewBackgroundColor, Kind::Colour,
     "updateEditorBackgroundColor"},
    {"checkbox_useCustomBackground", K::TextPref_UseCustomEditorBackgroundColor, Kind::Bool,
     "updateEditorBackgroundColor"},
    {"colorwell_SelectedText", K::TextViewSelectedColor, Kind::Colour, "updateEditorSelectedColor"},
    {"colorwell_SelectedBackground", K::EditorSelectedTextColorBackground, Kind::Colour,
     "updateEditorSelectedColor"},
    {"popupbutton_CursorWidthSelection", K::TextPref_CursorWidth, Kind::Index, "cursor_Changes"},
    {"popupbutton_CursorHeightSelection", K::TextPref_CursorHeight, Kind::Index, "cursor_Changes"},
    {"checkbox_CursorAddOffset", K::TextPref_CursorAddOffset, Kind::Bool, "cursor_Changes"},
    {"checkbox_CursorUseCustomColor", K::TextPref_CursorUseCustomColor, Kind::Bool,
     "cursor_Changes"},
    {"colorwell_Cursor", K::TextPref_CursorColor, Kind::Colour, "cursor_Changes"},
    {"popupbutton_IBeamColorSelection", K::TextPref_IBeamColorSelection, Kind::Index,
     "ibeam_changes"},
    {"checkbox_TypeWriterScrolling", K::TextViewUseTypeWriterScrolling, Kind::Bool, nullptr},
    {"checkbox_ShowLineGutters", K::EditorShowLineGutters, Kind::Bool, "updateEditor"},
    {"checkbox_LineGutterSameAsText", K::EditorLineGutterColorFontSameAsText, Kind::Bool,
     "updateEditor"},
    {"checkbox_ThinLineGutters", "prefsThinThickLineGutters", Kind::Bool, "updateEditor"},
    {"checkbox_EscShowsCompletions", "ESC_SHOWS_COMPLETIONS", Kind::Bool, nullptr},
    {"checkbox_WhitespaceCompletions", "SHOW_WHITESPACE_COMPLETIONS", Kind::Bool, nullptr},
    {"checkbox_SpellingAutoDisplay", "Spelling_Auto_Display", Kind::Bool, nullptr},
    {"popupbutton_InsertDate", "CD_OnlyAddDateUsingShortcut", Kind::Index, nullptr},
};

// Nine of these keys are the ones the Edit menu's spelling and substitution toggles tick, so a
// change made here shows there the next time that menu opens.
constexpr Binding typographyBindings[] = {
    {"checkbox_CheckSpelling", K::TextViewCheckSpelling, Kind::Bool, "typography_Changes"},
    {"checkbox_CheckGrammar", K::TextViewCheckGrammar, Kind::Bool, "typography_Changes"},
    {"checkbox_AutocorrectSpelling", K::TextViewAutocorrectSpelling, Kind::Bool,
     "typography_Changes"},
    {"checkbox_TextReplacement", K::TextViewPerformTextReplacement, Kind::Bool,
     "typography_Changes"},
    {"checkbox_LinkDetection", K::TextViewLinkDetection, Kind::Bool, "typography_Changes"},
    {"checkbox_DataDetection", K::TextViewDataDetection, Kind::Bool, "typography_Changes"},
    {"checkbox_DashSubstitution", K::TextViewDashSubstitution, Kind::Bool, "typography_Changes"},
    {"checkbox_QuoteSubstitution", K::TextViewQuoteSubstitution, Kind::Bool, "typography_Changes"},
    {"checkbox_SmartCopyPaste", K::Typo_Smart_CopyPaste, Kind::Bool, "typography_Changes"},
    {"checkbox_AlphaNumericLists", K::TextViewAlphaNumericListsAutoContinue, Kind::Bool,
     "typography_Changes"},
    {"checkbox_AutoPairBraces", K::TypographyAutoPairBraces, Kind::Bool, "typography_Changes"},
    {"checkbox_HeadlineDoubleBreak", "markup_HeadlineDoubleBreak", Kind::Bool, nullptr},
    // Auto-pairing reads the quote pair when the layout is set up.
    {"popupbutton_QuoteStyle", K::TypographyUseQuoteStyle, Kind::Index, "updateEditor"},
};

// The two NOTES_DISPLAY font sizes name updateStrandsListing, which appearanceNotices maps to
// NotebooksListing; the other list controls name updateEntryListing, which it maps to
// NotesListing.
constexpr Binding appearanceBindings[] = {
    {"checkbox_ShowDateRows", "FILEBROWSER_DISLAY_DATES_ROWS", Kind::Bool, "updateEntryListing"},
    {"checkbox_ShowTextRows", "FILEBROWSER_DISLAY_NUMBER_ROWS", Kind::Bool, "updateEntryListing"},
    {"spinbox_TextRows", "FILEBROWSER_DISLAY_NUMBER_ROWS_COUNT", Kind::Number,
     "updateEntryListing"},
    {"spinbox_TitleFontSize", "FILEBROWSER_DISLAY_TITLE_FONT_SIZE", Kind::Number,
     "updateEntryListing"},
    {"spinbox_InfoFontSize", "FILEBROWSER_DISLAY_INFOTEXT_FONT_SIZE", Kind::Number,
     "updateEntryListing"},
    {"spinbox_NotesDateFontSize", "NOTES_DISPLAY_DATE_FONT_SIZE", Kind::Number,
     "updateStrandsListing"},
    {"spinbox_NotesTextFontSize", "NOTES_DISPLAY_TEXT_FONT_SIZE", Kind::Number,
     "updateStrandsListing"},
    {"checkbox_ShowTitlebar", "WINDOW_SHOW_TITLEBAR", Kind::Bool, "setupSidebarAction"},
    {"checkbox_EntryCountInTitle", "Tabrel_Display_Entry_Count_In_Window_Title", Kind::Bool,
     "setupSidebarAction"},
    {"checkbox_SlimSidebar", "Sidebar_IsSlim", Kind::Bool, "setupSidebarAction"},
    {"checkbox_HideSidebar", "Sidebar_IsNOTVisible", Kind::Bool, "setupSidebarAction"},
};

// The keys the full-screen mode reads, so that the pane's controls change the mode.
constexpr Binding fullscreenBindings[] = {
    {"colorwell_FullscreenBackground", FullScreenSettings::FULLLSCREEN_Main_Backgroundcolor,
     Kind::Colour, nullptr},
    {"checkbox_UseBackgroundImage", FullScreenSettings::FULLSCREEN_Main_Backgroundimage_Use,
     Kind::Bool, nullptr},
    {"spinbox_TextviewWidth", FullScreenSettings::FULLSCREEN_Textview_Width, Kind::Number, nullptr},
    {"spinbox_TextviewHeight", FullScreenSettings::FULLSCREEN_Textview_Height, Kind::Number,
     nullptr},
};

// The second entry carries the help topic DragDropFormat and is named by no binding.
constexpr Notice generalNotices[] = {
    {"enteredANewFileExtensionByHandActionTrigger", Announcement::NotesListing, nullptr},
    {"showDragFormatHelp", Announcement::Help, "DragDropFormat"},
};

// One entry for each distinct action the editor bindings name.
constexpr Notice editorNotices[] = {
    {"updateEditor", Announcement::EditorLayout, nullptr},
    {"updateEditorTextColor", Announcement::EditorFontColour, nullptr},
    {"updateEditorBackgroundColor", Announcement::EditorBackgroundColour, nullptr},
    {"updateEditorSelectedColor", Announcement::EditorSelectionColour, nullptr},
    {"cursor_Changes", Announcement::EditorCaret, nullptr},
    {"ibeam_changes", Announcement::EditorIBeam, nullptr},
};

// updateEditor appears again here because notice() searches only the given pane's table; without
// this entry the quote style control would find no notice.
constexpr Notice typographyNotices[] = {
    {"updateEditor", Announcement::EditorLayout, nullptr},
    {"typography_Changes", Announcement::EditorTypography, nullptr},
    {"showSpellingSuggestionHelp", Announcement::Help, "Spelling"},
};

// Three actions, each with its own announcement; none carries a help topic.
constexpr Notice appearanceNotices[] = {
    {"updateEntryListing", Announcement::NotesListing, nullptr},
    {"updateStrandsListing", Announcement::NotebooksListing, nullptr},
    {"setupSidebarAction", Announcement::Sidebar, nullptr},
};

} // namespace

// Each array converts to a span over its static storage, so the span stays valid for the program's
// whole life.
std::span<const PreferenceBindings::Binding> PreferenceBindings::bindings(Pane pane)
{
    switch (pane) {
    case Pane::General:
        return generalBindings;
    case Pane::Editor:
        return editorBindings;
    case Pane::Typography:
        return typographyBindings;
    case Pane::Appearance:
        return appearanceBindings;
    case Pane::Fullscreen:
        return fullscreenBindings;
    }
    // Reached only for a Pane value none of the cases names; yields an empty span.
    return {};
}

std::span<const PreferenceBindings::Notice> PreferenceBindings::notices(Pane pane)
{
    switch (pane) {
    case Pane::General:
        return generalNotices;
    case Pane::Editor:
        return editorNotices;
    case Pane::Typography:
        return typographyNotices;
    case Pane::Appearance:
        return appearanceNotices;
    case Pane::Fullscreen:
        // Fullscreen has no notices, which matches its bindings, since none of them names an
        // action.
        return {};
    }
    return {};
}

std::optional<PreferenceBindings::Notice> PreferenceBindings::notice(Pane pane,
                                                                     const QString &action)
{
    // Linear search in table order; the first entry whose action equals the given text wins.
    for (const Notice &n : notices(pane)) {
        // Compares the QString with the Latin-1 action name, case-sensitively.
        if (action == QLatin1String(n.action))
            return n;
    }
    // Also the answer for the Fullscreen pane, whose table is empty.
    return std::nullopt;
}
