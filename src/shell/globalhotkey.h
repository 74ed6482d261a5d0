#pragma once

#include "shell/hotkeygrabber.h"

#include <QKeyCombination>
#include <QObject>

#include <memory>
#include <optional>

class PreferencesController;
class UserDefaults;

// The global hot key that opens the tray popover. It holds the combination stored
// by the preferences (PrefSCKeycode, a Qt key code, and PrefSCCarbonFlags, the
// modifier flags), registers it anew when the preferences say it changed, lets go of
// it when the preferences clear it or while their hot-key field records a
// combination, and emits triggered() when it is pressed and released.
//
// Holding a key for the whole desktop needs X11. A Wayland compositor lets no
// program do that: there the desktop's own keyboard settings run
// "lorewick --toggle-popover" instead (see SingleInstance).
class GlobalHotKey : public QObject
{
    Q_OBJECT

public:
    // `grabber` may be null (no X11): then nothing is ever registered.
    GlobalHotKey(UserDefaults &defaults, std::unique_ptr<HotKeyGrabber> grabber,
                 QObject *parent = nullptr);
    ~GlobalHotKey() override;

    // The stored combination: present only when PrefSCCharacters is.
    static std::optional<QKeyCombination> storedCombination(const UserDefaults &defaults);
    // The Qt modifiers of classic modifier flags (command 256 = Meta, shift 512,
    // option 2048 = Alt, control 4096).
    static Qt::KeyboardModifiers modifiersForCarbonFlags(qint64 flags);
    // Whether the program runs as a Wayland client (where the preferences say how to
    // bind the command instead).
    static bool runsOnWayland();

    HotKeyGrabber *grabber() const { return grabber_.get(); }

    // Registers anew when `preferences` saved a hot key, and holds nothing while its
    // hot-key field records one.
    void followPreferences(PreferencesController *preferences);

    // ---- For tests only: nothing in the program calls these ----
    // What is held now; nothing when no hot key is registered.
    std::optional<QKeyCombination> registeredCombination() const { return registered_; }

public Q_SLOTS:
    // Lets go of the held combination and takes the stored one, if any.
    void setupGlobalShortcut();
    void shortCutTriggered();
    // While recording nothing is held, so that pressing the registered combination
    // in the preferences' field records it instead of opening the popover.
    void setRecording(bool recording);

Q_SIGNALS:
    void triggered();

private:
    UserDefaults &defaults_;
    std::unique_ptr<HotKeyGrabber> grabber_;
    std::optional<QKeyCombination> registered_;
    // The preferences' hot-key field is recording: nothing is held meanwhile.
    bool recording_ = false;
};
