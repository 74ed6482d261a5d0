/*
 * Keeps the stored hot key held through a HotKeyGrabber. Each setupGlobalShortcut lets go of what
 * is held, then grabs the combination rebuilt from the settings unless the preferences are
 * recording. A settings observer lets go when PrefSCCharacters disappears, and followPreferences
 * ties re-registration and the recording state to the preferences' signals. registered_ mirrors
 * only what the grabber accepted.
 */
#include "shell/globalhotkey.h"

#include "platform/userdefaults.h"
#include "shell/generalpreferences.h"
#include "shell/preferencescontroller.h"

#include <QGuiApplication>

namespace {
QString key(const char *name)
{
    return QString::fromLatin1(name);
}
} // namespace

GlobalHotKey::GlobalHotKey(UserDefaults &defaults, std::unique_ptr<HotKeyGrabber> grabber,
                           QObject *parent)
    : QObject(parent), defaults_(defaults), grabber_(std::move(grabber))
{
    // Without a grabber no callback is installed, so triggered() is never emitted.
    if (grabber_)
        grabber_->setTriggered([this] { shortCutTriggered(); });
    // Clearing the hot key in the preferences announces nothing, but it must not
    // stay active until the program quits.
    defaults_.observe(this, key(GeneralPreferences::PrefSCCharacters), [this] {
        // registered_ is only set after a grab by a present grabber succeeded, so grabber_ is
        // present here.
        if (!defaults_.contains(key(GeneralPreferences::PrefSCCharacters)) && registered_) {
            grabber_->release();
            registered_.reset();
        }
    });
    setupGlobalShortcut();
}

GlobalHotKey::~GlobalHotKey()
{
    // Lets go on destruction, so no grab outlives this object.
    if (grabber_)
        grabber_->release();
}

std::optional<QKeyCombination> GlobalHotKey::storedCombination(const UserDefaults &defaults)
{
    if (!defaults.contains(key(GeneralPreferences::PrefSCCharacters)))
        return std::nullopt;
    // The code must be a Qt key from 1 up to Key_unknown; 0 or a negative value gives nothing.
    const qint64 code = defaults.integerForKey(key(GeneralPreferences::PrefSCKeycode));
    if (code <= 0 || code > Qt::Key_unknown)
        return std::nullopt;
    const Qt::KeyboardModifiers modifiers =
        modifiersForCarbonFlags(defaults.integerForKey(key(GeneralPreferences::PrefSCCarbonFlags)));
    return QKeyCombination(modifiers, Qt::Key(code));
}

Qt::KeyboardModifiers GlobalHotKey::modifiersForCarbonFlags(qint64 flags)
{
    Qt::KeyboardModifiers modifiers;
    if (flags & 256)
        modifiers |= Qt::MetaModifier;
    if (flags & 512)
        modifiers |= Qt::ShiftModifier;
    if (flags & 2048)
        modifiers |= Qt::AltModifier;
    if (flags & 4096)
        modifiers |= Qt::ControlModifier;
    return modifiers;
}

bool GlobalHotKey::runsOnWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void GlobalHotKey::setupGlobalShortcut()
{
    if (!grabber_)
        return;
    // Lets go first, so recording or a refused grab leaves nothing held, and registered_ is
    // cleared to match.
    grabber_->release();
    registered_.reset();
    if (recording_)
        return;
    const std::optional<QKeyCombination> combination = storedCombination(defaults_);
    // A grab the desktop refuses leaves registered_ empty.
    if (combination && grabber_->grab(*combination))
        registered_ = combination;
}

void GlobalHotKey::shortCutTriggered()
{
    Q_EMIT triggered();
}

void GlobalHotKey::setRecording(bool recording)
{
    recording_ = recording;
    // Ending the recording grabs the stored combination again, which may be the one just recorded.
    setupGlobalShortcut();
}

void GlobalHotKey::followPreferences(PreferencesController *preferences)
{
    connect(preferences, &PreferencesController::shortcutChanged, this,
            &GlobalHotKey::setupGlobalShortcut);
    connect(preferences, &PreferencesController::recordingHotKeyChanged, this,
            &GlobalHotKey::setRecording);
}
