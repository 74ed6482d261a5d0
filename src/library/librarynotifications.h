#pragma once

// The names of the notifications the note library hears on the default
// NotificationCenter, in one place so that a class can post or observe one without
// including the class at the other end. The strings are the notifications' own
// names and stay exactly as they are.

// Posted by the general preferences: the Edit-in application changed.
inline constexpr char UpdateSetExternalEditor[] = "UpdateSetExternalEditor";
