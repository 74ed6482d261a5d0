#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// Which file a path leads to: the device and the inode number. Two paths with the
// same identity name the same file; a file replaced by another one at the same path
// gets a new identity.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;

    bool operator==(const FileIdentity &other) const = default;

    // The identity of the file or folder at `path`, following symbolic links;
    // nothing when there is none (or it cannot be examined).
    static std::optional<FileIdentity> of(const QString &path);
};
