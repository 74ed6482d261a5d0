#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Extended attributes of files in the user namespace. Callers name an attribute
// without the namespace ("com.quendra.metadata:X"); the layer stores it as
// "user.com.quendra.metadata:X", which is all an unprivileged program may write on
// Linux. Symbolic links are followed. Nothing here throws or crashes on a file
// system that lacks attributes: every call says what happened.
class FileAttributes
{
public:
    enum class Status {
        Ok,
        NoSuchFile,       // the file (or a folder on its path) does not exist
        NoSuchAttribute,  // the file exists but has no attribute of that name
        NotSupported,     // the file system (or this kind of file) takes no user attributes
        PermissionDenied, // not allowed to read or change the file's attributes
        TooLarge,         // the value (or all the file's attributes together) does not fit
        InvalidName,      // empty, or longer than the file system allows
        Failed,           // any other error of the system
    };

    // The value, or nothing when the file has no such attribute or it cannot be
    // read; `status` (optional) tells the two apart.
    static std::optional<QByteArray> read(const QString &path, const QString &name,
                                          Status *status = nullptr);
    // Creates or replaces one attribute; the file's other attributes stay as they are.
    static Status write(const QString &path, const QString &name, const QByteArray &value);
    // Removes one attribute; NoSuchAttribute when there was none.
    static Status remove(const QString &path, const QString &name);
    // The names of the file's user attributes (without "user."), sorted; attributes of
    // other namespaces are not listed. Empty on failure; `status` tells.
    static QStringList list(const QString &path, Status *status = nullptr);
    // Every user attribute of the file with its value (the names as list() gives
    // them). Empty on failure; `status` tells.
    static QList<std::pair<QString, QByteArray>> readAll(const QString &path,
                                                         Status *status = nullptr);

    // write() and remove() on a file open as `descriptor`: one being made, before it
    // has the name it is for.
    static Status write(int descriptor, const QString &name, const QByteArray &value);
    static Status remove(int descriptor, const QString &name);
};
