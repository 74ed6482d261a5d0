#pragma once

#include <QString>

// The immutable flag of a file or folder (what `chattr +i` sets): while it is on,
// nothing may change, rename or delete the item. Reading it is open to everyone;
// clearing it needs the CAP_LINUX_IMMUTABLE capability, so for an ordinary user
// the attempt fails and says why.
class FileFlags
{
public:
    // False also when the file system keeps no such flag or the item is unreadable.
    static bool isImmutable(const QString &path);
    // Sets or clears the flag; false with `error` set when the system refused.
    static bool setImmutable(const QString &path, bool immutable, QString *error = nullptr);
};
