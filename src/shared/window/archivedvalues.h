#pragma once

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <optional>

class QMimeData;

// The rows of a list dragged inside the program (the note list, the attachments, the
// tab actions, the export list), as ArchivedObjectData of an index set.
inline constexpr char MyPrivateTableViewDataType[] = "MyPrivateTableViewDataType";

// The one place that knows the numeric values of the desktop constants the rest of
// the program asks for by a short name, and the archived form (ArchivedObjectData)
// of settings values that are not property-list types, colours above all.
//
// ArchivedObjectData is our own format, kept in the settings store, so it never
// changes meaning: "LWKA", a format version byte, one tagged value, nothing after.
// An index set is a QList<int> (kept sorted, each index once).
class ArchivedValues
{
public:
    // Lookups by key: exact, case-sensitive.
    static quint64 imageTypeForKey(const QString &key); // logs an unknown key
    // A null string (and a log line) for an unknown key.
    static QString pasteboardTypeForKey(const QString &key);

    // ArchivedObjectData of a colour, font, date, URL, string, number, byte array,
    // index set, or a list or map of such; a null QByteArray for anything else.
    static QByteArray archiveObject(const QVariant &object);

    // Each reader takes only data made by archiveObject() whose value, and every
    // value inside it, is of its own kinds; anything else gives std::nullopt.
    static std::optional<QColor> unarchiveColor(const QByteArray &data);
    static std::optional<QList<int>> unarchiveIndexSet(const QByteArray &data);
};
