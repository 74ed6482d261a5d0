#pragma once

class UserDefaults;

// Tells the user, once at start-up, when the settings file could not be read as a
// whole: which settings were reset and where the old file was kept. Without it a
// damaged file would only leave a line on standard error while every notebook
// vanished from the window.
class SettingsLoadReport
{
public:
    // Shows the alert when `defaults` had a problem reading its file; true when it did.
    static bool showIfNeeded(const UserDefaults &defaults);
};
