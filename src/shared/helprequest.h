#pragma once

// Posted by any part of the program that wants a help page shown; the application
// delegate answers it. It lives here, below every subsystem, because the posters
// (engine settings, notebook preferences, the preferences window) sit in several
// subsystems that cannot see the delegate's.
inline constexpr char helpRequestNotification[] = "Quendra_Help_Viewer_Open_File";
// The user-info key naming the page.
inline constexpr char HelpRequestFileKey[] = "helpfile";
