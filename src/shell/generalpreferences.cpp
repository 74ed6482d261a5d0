/*
 * Static helpers that turn the general pane's actions into settings: the note extension, the
 * hot-key recorder's value in both directions, and the external application's name. Changing the
 * extension or the application is followed by a LibrarySettings announcement, so listeners re-read
 * the new value. The hot key is stored as five settings, the last derived from the stored modifier
 * flags, and is read back as the map the recorder takes.
 */
#include "shell/generalpreferences.h"

#include "documents/noteextension.h"
#include "library/librarysettings.h"
#include "platform/userdefaults.h"

#include <QFileInfo>
#include <QKeySequence>

namespace {
// Setting keys are the Latin-1 text of the name constants.
QString key(const char *name)
{
    return QString::fromLatin1(name);
}
} // namespace

QString GeneralPreferences::changeFileExtension(UserDefaults &defaults, int tag)
{
    // Only tag 1 selects Textbundle; tag 0 or 2 both give "txt".
    const QString extension =
        tag == textbundleTag ? QString::fromLatin1(TextbundleExtension) : QStringLiteral("txt");
    // Stored before the announcement, so listeners that read on notice see the new extension.
    defaults.setString(extension, key(DefaultFileExtensionForEntries));
    LibrarySettings::shared().announce(LibrarySettings::Change::Notes);
    return extension;
}

QVariantMap GeneralPreferences::recorderValue(const UserDefaults &defaults)
{
    // Order matters: reading stops at the first missing setting, so a stored key code without
    // PrefSCCharacters still gives an empty map.
    const std::pair<const char *, const char *> fields[] = {
        {"characters", PrefSCCharacters},
        {"charactersIgnoringModifiers", PrefSCIgnoringModifiers},
        {"keyCode", PrefSCKeycode},
        {"modifierFlags", PrefSCModflags},
    };
    QVariantMap value;
    for (const auto &[field, setting] : fields) {
        const QVariant stored = defaults.object(key(setting));
        // Stops rather than skips, so the map only ever holds a leading run of these fields.
        if (!stored.isValid())
            break;
        value.insert(key(field), stored);
    }
    return value;
}

QVariantMap GeneralPreferences::recorderValueForCombination(QKeyCombination combination)
{
    // A key of 0 or Key_unknown means nothing was recorded; the empty map makes saveShortcut clear
    // the hot key.
    if (combination.key() == Qt::Key_unknown || combination.key() == 0)
        return {};
    // The key alone; "characters" adds the modifiers, so Ctrl+Shift+K gives "Ctrl+Shift+K" and
    // "K".
    const QString plain = QKeySequence(combination.key()).toString(QKeySequence::PortableText);
    // keyCode and modifierFlags keep Qt's own values; only PrefSCCarbonFlags uses the classic
    // bits.
    return {
        {QStringLiteral("characters"),
         QKeySequence(combination).toString(QKeySequence::PortableText)},
        {QStringLiteral("charactersIgnoringModifiers"), plain},
        {QStringLiteral("keyCode"), qint64(combination.key())},
        {QStringLiteral("modifierFlags"), qint64(combination.keyboardModifiers().toInt())},
    };
}

qint64 GeneralPreferences::carbonFlagsForModifiers(Qt::KeyboardModifiers modifiers)
{
    // Modifiers outside the four are dropped; Ctrl+Shift gives 4096 | 512 = 4608.
    qint64 flags = 0;
    if (modifiers & Qt::MetaModifier)
        flags |= 256;
    if (modifiers & Qt::ShiftModifier)
        flags |= 512;
    if (modifiers & Qt::AltModifier)
        flags |= 2048;
    if (modifiers & Qt::ControlModifier)
        flags |= 4096;
    return flags;
}

bool GeneralPreferences::saveShortcut(UserDefaults &defaults, const QVariantMap &value)
{
    const char *const settings[] = {PrefSCCharacters, PrefSCIgnoringModifiers, PrefSCKeycode,
                                    PrefSCModflags, PrefSCCarbonFlags};
    // Only "characters" decides; the other fields, if absent, convert to an empty string or 0.
    if (!value.contains(QStringLiteral("characters"))) {
        // The hot key registered at launch stays until quitting; none is registered
        // at the next launch.
        for (const char *setting : settings)
            defaults.removeObject(key(setting));
        return false;
    }
    // Qt's modifier value is stored as is and also converted, so Qt::ControlModifier (0x04000000)
    // becomes 4096 in PrefSCCarbonFlags.
    const qint64 modifierFlags = value.value(QStringLiteral("modifierFlags")).toLongLong();
    defaults.setString(value.value(QStringLiteral("characters")).toString(), key(PrefSCCharacters));
    defaults.setString(value.value(QStringLiteral("charactersIgnoringModifiers")).toString(),
                       key(PrefSCIgnoringModifiers));
    defaults.setInteger(value.value(QStringLiteral("keyCode")).toLongLong(), key(PrefSCKeycode));
    defaults.setInteger(modifierFlags, key(PrefSCModflags));
    defaults.setInteger(carbonFlagsForModifiers(Qt::KeyboardModifiers::fromInt(int(modifierFlags))),
                        key(PrefSCCarbonFlags));
    return true;
}

QString GeneralPreferences::applicationNameForPath(const QString &path)
{
    // A name that is only an extension, such as ".app", has an empty base name and keeps its whole
    // file name.
    const QFileInfo info(path);
    // The extension is what follows the last dot, as with application bundles.
    return info.completeBaseName().isEmpty() ? info.fileName() : info.completeBaseName();
}

QString GeneralPreferences::chooseExternalApplication(UserDefaults &defaults, const QString &path)
{
    // An empty path stores and announces nothing.
    if (path.isEmpty())
        return {};
    const QString name = applicationNameForPath(path);
    defaults.setString(name, key(previewInCustomAppName));
    LibrarySettings::shared().announce(LibrarySettings::Change::EditInApplication);
    return name;
}
