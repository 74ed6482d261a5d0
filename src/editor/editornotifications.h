#pragma once

// The names of the notifications the editors post or hear on the default
// NotificationCenter, in one place so that the preferences, the note library and
// the editors can post or observe one without including the class at the other
// end. The strings are the notifications' own names and stay exactly as they are.

// From a grammar checker outside the program, and our answer to it.
inline constexpr char LT_Results_Refreshed[] = "LT_Results_Refreshed";
inline constexpr char ClearLTResults[] = "ClearLTResults";

// Posted (no object, no user info) 0.5 s after the full-screen editor's last change
// report; the main window then pulls the text from the full-screen mode.
inline constexpr char SyncFULLScreenText[] = "SyncFULLScreenText";
// Posted by the preferences window after it stored the batch-replace rules; batch
// replace reloads.
inline constexpr char FastBatchReplace_Dictionary_Changed_Prefs[] =
    "FastBatchReplace_Dictionary_Changed_Prefs";
// Posted by batch replace after it added a rule; the preferences window reloads.
inline constexpr char FastBatchReplace_Dictionary_Changed_Interface[] =
    "FastBatchReplace_Dictionary_Changed_Interface";
