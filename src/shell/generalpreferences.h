#pragma once

#include <QKeyCombination>
#include <QObject>
#include <QString>
#include <QVariantMap>

class UserDefaults;

// The settings of the general pane that need code rather than a bound control: the
// note file extension, the global hot key and the external application.
class GeneralPreferences
{
public:
    static constexpr char previewInCustomAppName[] = "previewInCustomAppName";
    static constexpr char PrefSCCharacters[] = "PrefSCCharacters";
    static constexpr char PrefSCIgnoringModifiers[] = "PrefSCIgnoringModifiers";
    static constexpr char PrefSCKeycode[] = "PrefSCKeycode";
    static constexpr char PrefSCModflags[] = "PrefSCModflags";
    static constexpr char PrefSCCarbonFlags[] = "PrefSCCarbonFlags";

    // The tag of the pop-up item that stands for Textbundle packages.
    static constexpr int textbundleTag = 1;

    // Tag 1 stores "textbundle", any other tag "txt" (a hand-typed extension is
    // replaced); then asks the note list to re-list (LibrarySettings). Returns the
    // extension stored.
    static QString changeFileExtension(UserDefaults &defaults, int tag);

    // The recorder's value from the stored hot key: "characters",
    // "charactersIgnoringModifiers", "keyCode", "modifierFlags", ending at the first
    // one missing (so empty without a stored hot key).
    static QVariantMap recorderValue(const UserDefaults &defaults);
    // The recorder's value for a recorded key combination; empty for none.
    static QVariantMap recorderValueForCombination(QKeyCombination combination);
    // The classic modifier flags the hot-key listener registers with: command 256
    // (the Super key here), shift 512, option 2048 (Alt), control 4096.
    static qint64 carbonFlagsForModifiers(Qt::KeyboardModifiers modifiers);
    // With "characters" in `value`: stores the five hot-key settings and returns
    // true. Without: removes the five settings and returns false.
    static bool saveShortcut(UserDefaults &defaults, const QVariantMap &value);

    // The name of an application chosen as a file: the last path component without
    // its extension ("/usr/share/applications/org.gnome.gedit.desktop" gives
    // "org.gnome.gedit").
    static QString applicationNameForPath(const QString &path);
    // Stores the name of the chosen application and tells the main window
    // (LibrarySettings). Returns the name; an empty path changes nothing.
    static QString chooseExternalApplication(UserDefaults &defaults, const QString &path);
};
