#pragma once

// The names of the notifications the note library posts or hears on the default
// NotificationCenter, in one place so that a class can post or observe one without
// including the class at the other end. The strings are the notifications' own
// names: the shell posts some of them, so they stay exactly as they are.

// ---------------------------------------------------------------- the main window

// The current note changed (object: the main window). userInfo {"NewDateString":
// the current note's title, "" when none}.
inline constexpr char CurrentNoteTitleChangedNotification[] = "CurrentNoteTitleChangedNotification";
// Another notebook was selected: its notes are listed anew.
inline constexpr char NotebookSelectedNotification[] =
    "NotebookSelectedNotification";
// The notes of the selected notebook are listed anew (a setting that changes the
// listing, such as the file extension, was changed).
inline constexpr char ReloadNotesOfSelectedNotebookNotification[] =
    "ReloadNotesOfSelectedNotebookNotification";
// Posted by the notebook list's editor when notebooks were added, removed or
// renamed, or reordered; the window, the tray search and the export window follow.
inline constexpr char NotebookListUpdatedNotification[] = "NotebookListUpdatedNotification";
inline constexpr char NotebookListOrderUpdatedNotification[] =
    "NotebookListOrderUpdatedNotification";
// Posted once when the program quits; the window stores the last notebook and note
// in answer.
inline constexpr char SaveLastStateNotification[] = "SaveLastStateNotification";
// Posted by the general preferences: the Edit-in application changed, the
// notebook strip's layout changed.
inline constexpr char UpdateSetExternalEditor[] = "UpdateSetExternalEditor";
inline constexpr char setupSidebarNotification[] = "setupSidebarNotification";
