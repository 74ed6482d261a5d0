#pragma once

#include <QString>

// Asks what to do about a locked (immutable) note file or notebook folder: unlock
// it, or leave it locked. A failed unlock is reported with the system's reason.
class LockPrompt
{
public:
    enum class Kind { File, Folder };
    // Nothing happens when the item is not locked. True when it is unlocked now.
    static bool askToUnlockIfLocked(const QString &path, Kind kind);
};
