#pragma once

// The names of the notifications the document side posts on the default
// NotificationCenter, in one place so that the note library can observe them
// without including the classes that post them. The strings are the
// notifications' own names and stay exactly as they are.

// Posted with the style-sheet controller as object after every change of the chosen
// style sheet; the preview renders again with it.
inline constexpr char CSSStyleChangePerformReload[] = "CSSStyleChangePerformReload";
