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
    static int ButtonTypePushOnPushOff() { return 1; }
    static int BezelStyleRounded() { return 1; }
    static int ControlSizeRegular() { return 0; }
    static int setControlStateIsOn(bool on) { return on ? 1 : 0; }
    // The background colour of selected content.
    static QColor controlBackgroundColor();

    // Lookups by key: exact, case-sensitive; a key not in the table gives 0.
    static quint64 keyMaskForKey(const QString &key);
    static quint64 compositeForKey(const QString &key);
    static quint64 textAlignmentForKey(const QString &key);
    static quint64 mouseMaskForKey(const QString &key);
    static quint64 controlSizeForKey(const QString &key);
    static quint64 windowMaskForKey(const QString &key);
    static quint64 imageTypeForKey(const QString &key); // logs an unknown key
    // A null string (and a log line) for an unknown key.
    static QString pasteboardTypeForKey(const QString &key);

    // The image file format (for QImageWriter) of an imageTypeForKey() value.
    static QByteArray imageFormatForType(quint64 imageType);

    // The local paths a drag or the clipboard carries, in their order; empty when
    // it carries no file URLs.
    static QStringList fileNamesFromPasteboard(const QMimeData *pasteboard);

    // ArchivedObjectData of a colour, font, date, URL, string, number, byte array,
    // index set, or a list or map of such; a null QByteArray for anything else.
    static QByteArray archiveObject(const QVariant &object);

    // Each reader takes only data made by archiveObject() whose value, and every
    // value inside it, is of its own kinds; anything else gives std::nullopt.
    static std::optional<QColor> unarchiveColor(const QByteArray &data);
    // A map whose values are byte arrays and maps only.
    static std::optional<QVariantMap> unarchiveDictionary(const QByteArray &data);
    static std::optional<QDateTime> unarchiveDate(const QByteArray &data);
    // A list whose items are lists only.
    static std::optional<QVariantList> unarchiveArray(const QByteArray &data);
    static std::optional<QList<int>> unarchiveIndexSet(const QByteArray &data);
    static std::optional<QFont> unarchiveFont(const QByteArray &data);
    static std::optional<QUrl> unarchiveUrl(const QByteArray &data);
    static std::optional<QString> unarchiveString(const QByteArray &data);

    // Writes the map as an XML property list, atomically; false (and a log line)
    // when that fails.
    static bool writeDictionary(const QVariantMap &dictionary, const QString &toFile);
};
