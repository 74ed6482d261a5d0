#pragma once

// The names of the notifications that only the shell posts and hears, on the
// default NotificationCenter, in one place so that a class can post or observe one
// without including the class at the other end. The strings are the notifications'
// own names and stay exactly as they are.

// Posted by the global hot key; the application delegate toggles the tray popover.
inline constexpr char GlobalShortCutTriggeredStatusBarPopoverActionNotification[] =
    "GlobalShortCutTriggeredStatusBarPopoverActionNotification";
// Posted after the hot key was saved; the hot-key listener registers it anew.
inline constexpr char GlobalShortcutChangedNotification[] = "GlobalShortcutChangedNotification";
// Posted when the hot-key field takes the keyboard focus (userInfo "recording":
// true) and when it gives it up (false). Meanwhile the listener lets go of the hot
// key, so that pressing the registered combination there records it instead of
// opening the popover.
inline constexpr char GlobalShortcutRecordingNotification[] = "GlobalShortcutRecordingNotification";
// Posted by the full-screen pane. Nothing listens to it yet.
inline constexpr char FullscreenAttributesChangedNotification[] =
    "FullscreenAttributesChangedNotification";
// Posted after the tray's capture pane saved or cancelled a note (object: the pane).
inline constexpr char StatusBarAddNoteEndClearNotification[] =
    "StatusBarAddNoteEndClearNotification";
