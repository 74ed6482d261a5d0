#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

// XML property lists, the file format of the program's dictionaries and lists on
// disk. The types map as: dict ↔ QVariantMap, array ↔ QVariantList, string ↔
// QString, integer ↔ qlonglong, real ↔ double, true/false ↔ bool, date ↔ QDateTime
// (UTC), data ↔ QByteArray. Other value types cannot be written.
class PropertyList
{
public:
    // The XML document for `root`; a null QByteArray (and the reason in `error`)
    // when some value inside it has no property-list type.
    static QByteArray toXml(const QVariant &root, QString *error = nullptr);
    // The root value of an XML property list; std::nullopt (and the reason) when the
    // text is not one.
    static std::optional<QVariant> fromXml(const QByteArray &xml, QString *error = nullptr);

    // Writes atomically: the file is either the complete new list or left as it was.
    static bool writeToFile(const QVariant &root, const QString &path, QString *error = nullptr);
    // Only a regular file of at most largestFile bytes is read (whatever size it
    // reports): a FIFO or a device in its place fails instead of blocking or filling
    // the memory.
    static constexpr qint64 largestFile = 64 * 1024 * 1024;
    static std::optional<QVariant> readFromFile(const QString &path, QString *error = nullptr);
};
