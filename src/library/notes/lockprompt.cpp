/*
 * Asks the user whether to unlock an immutable note file or notebook folder. An item that is not
 * immutable passes at once. Otherwise the answer is true only when the user picks unlock and
 * clearing the immutable flag succeeds.
 */
#include "library/notes/lockprompt.h"

#include "platform/fileflags.h"
#include "platform/stringstable.h"
#include "shared/window/alerthelper.h"

namespace {
QString text(const char *key)
{
    return StringsTable::text(QStringLiteral("Localizable"), QLatin1String(key));
}
} // namespace

bool LockPrompt::askToUnlockIfLocked(const QString &path, Kind kind)
{
    if (!FileFlags::isImmutable(path))
        return true;
    const bool file = kind == Kind::File;
    const int answer = AlertHelper::warningWithTitle(
        text(file ? "FILE_LOCKED" : "FOLDER_LOCKED"),
        text(file ? "FILE_LOCKED_MESSAGE" : "FOLDER_LOCKED_MESSAGE"),
        text(file ? "FILE_LOCKED_UNLOCK" : "FOLDER_LOCKED_UNLOCK"),
        text(file ? "FILE_LOCKED_KEEP_LOCKED" : "FOLDER_LOCKED_KEEP_LOCKED"));
    // Any answer but the first button, the unlock text, leaves the item locked.
    if (answer != AlertFirstButtonReturn)
        return false;
    QString error;
    if (FileFlags::setImmutable(path, false, &error))
        return true;
    // The failure alert shows the reason setImmutable reported through `error`.
    AlertHelper::warningWithTitle(text(file ? "UNLOCK_FILE_FAILED" : "UNLOCK_FOLDER_FAILED"),
                                  error);
    return false;
}
