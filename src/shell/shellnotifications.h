#pragma once

// The names of the notifications that only the shell posts, on the default
// NotificationCenter. The strings are the notifications' own names and stay exactly
// as they are.

// Posted by the full-screen pane; nothing listens to it.
inline constexpr char FullscreenAttributesChangedNotification[] =
    "FullscreenAttributesChangedNotification";
