#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// The record that lets the program find a file or folder the user chose again after
// a restart. The owner keeps it in the user defaults beside the plain path of the
// same target, and hands it only to SandboxAccess. Opaque to everyone else.
using SecurityScopeBookmark = QByteArray;

// Access to files the user chose. Linux desktops give a program access to all the
// user's files, so there is no scope to open or close here; what remains is the
// bookmark record: the absolute path and the identity (device and inode) of the
// target, checked when it is resolved. Stateless; every call works afresh.
class SandboxAccess
{
public:
    // The record for the file or folder at `path` (made absolute); empty when
    // nothing is there. Made right after the user chose the target.
    static SecurityScopeBookmark bookmarkDataForPath(const QString &path);

    // The target's URL; an empty URL when the data is empty, not a record of ours,
    // damaged, or its target is gone. A target replaced by another file or folder at
    // the same path still resolves: the record is stale, but it is used as it is
    // (`isStale`, when given, tells; no caller needs to).
    static QUrl startSandboxAccessWithData(const SecurityScopeBookmark &data,
                                           bool *isStale = nullptr);

    // Ends what start began, which here is nothing; any URL (or none) is fine.
    static void stopSandBoxAccessForURL(const QUrl &url);
};
