/*
 * Serializes setting values into a self-describing binary archive and reads back only the kinds a
 * caller allows, beside two small key-to-type lookups for images and the pasteboard. archiveObject
 * writes a magic prefix, a version byte and one tagged value through encode(), which recurses into
 * lists and maps. unarchive checks prefix and version and hands the rest to a Decoder that refuses
 * kinds outside its allowed set, nesting past maximumDepth, counts larger than the remaining bytes
 * and trailing bytes. Both sides pin one QDataStream version so the byte layout stays fixed.
 */
#include "shared/window/archivedvalues.h"

#include "platform/log.h"
#include "platform/window/pasteboard.h"

#include <QBuffer>
#include <QDataStream>

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <utility>

namespace {
// One row of a lookup table: a Latin-1 key and its number.
struct KeyValue
{
    const char *key;
    quint64 value;
};

// Linear scan; the first row whose key equals `key` wins, and `other` comes back when none does.
quint64 lookup(std::initializer_list<KeyValue> table, const QString &key, quint64 other)
{
    for (const KeyValue &row : table) {
        if (key == QLatin1String(row.key))
            return row.value;
    }
    return other;
}

// ---- ArchivedObjectData ----------------------------------------------------------

constexpr char archiveMagic[4] = {'L', 'W', 'K', 'A'};
// unarchive refuses every archive whose version byte differs from this.
constexpr quint8 archiveVersion = 1;
// Fixed for good: colours are written with QColor's stream form of this version.
constexpr QDataStream::Version streamVersion = QDataStream::Qt_6_4;
// Deeper nesting than any setting needs; it keeps hostile drag data from
// exhausting the stack.
constexpr int maximumDepth = 64;

// The tags are part of the stored format: never renumber them.
enum class Kind : quint8 {
    String = 1,
    Data = 2,
    Integer = 3,
    Double = 4,
    Bool = 5,
    Date = 6,
    Url = 7,
    Color = 8,
    Font = 9,
    Array = 10,
    Dictionary = 11,
    IndexSet = 12,
    UnsignedInteger = 13,
};

using Kinds = std::initializer_list<Kind>;

// Writes one tag byte followed by the value's payload, recursing for lists and maps with depth +
// 1. False means an unsupported type, an invalid date or nesting past maximumDepth; bytes already
// written stay in the stream, and archiveObject then discards the whole buffer.
bool encode(QDataStream &out, const QVariant &value, int depth)
{
    if (depth > maximumDepth)
        return false;
    const auto tag = [&out](Kind kind) { out << quint8(kind); };
    switch (value.typeId()) {
    case QMetaType::QString:
        tag(Kind::String);
        out << value.toString();
        return true;
    case QMetaType::QByteArray:
        tag(Kind::Data);
        out << value.toByteArray();
        return true;
    // Signed and narrower unsigned integers share the Integer kind as a qint64; a UInt such as
    // 4294967295 fits without loss.
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::UInt:
    case QMetaType::UShort:
        tag(Kind::Integer);
        out << qint64(value.toLongLong());
        return true;
    // 64-bit unsigned values get their own kind, since one above the qint64 maximum would turn
    // negative as Integer.
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        tag(Kind::UnsignedInteger);
        out << quint64(value.toULongLong());
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        tag(Kind::Double);
        out << value.toDouble();
        return true;
    case QMetaType::Bool:
        tag(Kind::Bool);
        // One byte, 0 or 1; the decoder rejects any other byte.
        out << quint8(value.toBool() ? 1 : 0);
        return true;
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        // An invalid QDateTime has no epoch time to write, so the whole archive fails.
        if (!date.isValid())
            return false;
        tag(Kind::Date);
        out << qint64(date.toMSecsSinceEpoch());
        return true;
    }
    case QMetaType::QUrl:
        tag(Kind::Url);
        out << value.toUrl().toEncoded();
        return true;
    case QMetaType::QColor:
        tag(Kind::Color);
        out << value.value<QColor>();
        return true;
    case QMetaType::QFont:
        tag(Kind::Font);
        // Stored as the QFont::toString() description and rebuilt with fromString when read.
        out << value.value<QFont>().toString();
        return true;
    case QMetaType::QVariantList:
    // A QStringList goes out as an Array whose items each carry the String tag, so it comes back
    // as a QVariantList.
    case QMetaType::QStringList: {
        const QVariantList list = value.toList();
        tag(Kind::Array);
        out << quint32(list.size());
        for (const QVariant &item : list) {
            if (!encode(out, item, depth + 1))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        // Hash entries are copied into a QVariantMap, so keys are written in sorted order and
        // equal input gives equal bytes.
        QVariantMap map = value.toMap();
        if (value.typeId() == QMetaType::QVariantHash) {
            const QVariantHash hash = value.toHash();
            for (auto it = hash.cbegin(); it != hash.cend(); ++it)
                map.insert(it.key(), it.value());
        }
        tag(Kind::Dictionary);
        out << quint32(map.size());
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            out << it.key();
            if (!encode(out, it.value(), depth + 1))
                return false;
        }
        return true;
    }
    default:
        break;
    }
    // Written as an index set, sorted and deduplicated: {5, 2, 5} becomes count 2, then 2 and 5,
    // the strictly increasing order the decoder requires.
    if (value.metaType() == QMetaType::fromType<QList<int>>()) {
        QList<int> indexes = value.value<QList<int>>();
        std::sort(indexes.begin(), indexes.end());
        indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
        tag(Kind::IndexSet);
        out << quint32(indexes.size());
        for (int index : indexes)
            out << qint64(index);
        return true;
    }
    return false;
}

// Reads one tagged value at a time. allowed_ applies at every depth, so an Array or Dictionary
// passes only when its items' kinds are allowed too; size_ is the whole archive's byte count,
// compared with the stream position in itemCount.
class Decoder
{
public:
    Decoder(QDataStream &in, qint64 size, Kinds allowed) : in_(in), size_(size), allowed_(allowed)
    {
    }

    std::optional<QVariant> value(int depth)
    {
        if (depth > maximumDepth)
            return std::nullopt;
        quint8 raw = 0;
        in_ >> raw;
        if (!ok())
            return std::nullopt;
        // A raw tag outside the enum is not in allowed_ either and ends the decode.
        const Kind kind = Kind(raw);
        if (std::find(allowed_.begin(), allowed_.end(), kind) == allowed_.end())
            return std::nullopt;
        switch (kind) {
        case Kind::String: {
            QString text;
            in_ >> text;
            return checked(QVariant(text));
        }
        case Kind::Data: {
            QByteArray data;
            in_ >> data;
            return checked(QVariant(data));
        }
        case Kind::Integer: {
            qint64 number = 0;
            in_ >> number;
            return checked(QVariant(qlonglong(number)));
        }
        case Kind::UnsignedInteger: {
            quint64 number = 0;
            in_ >> number;
            return checked(QVariant(qulonglong(number)));
        }
        case Kind::Double: {
            double number = 0;
            in_ >> number;
            return checked(QVariant(number));
        }
        case Kind::Bool: {
            quint8 flag = 0;
            in_ >> flag;
            if (flag > 1)
                return std::nullopt;
            return checked(QVariant(flag == 1));
        }
        case Kind::Date: {
            qint64 msecs = 0;
            in_ >> msecs;
            const QDateTime date = QDateTime::fromMSecsSinceEpoch(msecs);
            if (!date.isValid())
                return std::nullopt;
            return checked(QVariant(date));
        }
        case Kind::Url: {
            QByteArray encoded;
            in_ >> encoded;
            // StrictMode fails on malformed encodings instead of repairing them; an invalid URL is
            // still returned as a value.
            return checked(QVariant(QUrl::fromEncoded(encoded, QUrl::StrictMode)));
        }
        case Kind::Color: {
            QColor color;
            in_ >> color;
            return checked(QVariant(color));
        }
        case Kind::Font: {
            QString description;
            in_ >> description;
            QFont font;
            // The stream status is checked first, because a failed read leaves an empty
            // description.
            if (!ok() || !font.fromString(description))
                return std::nullopt;
            return QVariant(font);
        }
        case Kind::Array: {
            const std::optional<quint32> count = itemCount();
            if (!count)
                return std::nullopt;
            QVariantList list;
            for (quint32 i = 0; i < *count; ++i) {
                std::optional<QVariant> item = value(depth + 1);
                if (!item)
                    return std::nullopt;
                list.append(*item);
            }
            return QVariant(list);
        }
        case Kind::Dictionary: {
            const std::optional<quint32> count = itemCount();
            if (!count)
                return std::nullopt;
            QVariantMap map;
            for (quint32 i = 0; i < *count; ++i) {
                QString key;
                in_ >> key;
                if (!ok())
                    return std::nullopt;
                std::optional<QVariant> item = value(depth + 1);
                if (!item)
                    return std::nullopt;
                map.insert(key, *item);
            }
            return QVariant(map);
        }
        case Kind::IndexSet: {
            const std::optional<quint32> count = itemCount();
            if (!count)
                return std::nullopt;
            QList<int> indexes;
            // Starting at -1 makes each index strictly greater than the last and the first at
            // least 0: 2, 5 passes, while 5, 2 or 2, 2 fail.
            qint64 previous = -1;
            for (quint32 i = 0; i < *count; ++i) {
                qint64 index = 0;
                in_ >> index;
                if (!ok() || index <= previous || index > std::numeric_limits<int>::max())
                    return std::nullopt;
                indexes.append(int(index));
                previous = index;
            }
            return QVariant::fromValue(indexes);
        }
        }
        return std::nullopt;
    }

private:
    bool ok() const { return in_.status() == QDataStream::Ok; }
    // Returns the freshly read value only when the read that produced it left the stream in good
    // status.
    std::optional<QVariant> checked(QVariant value) const
    {
        return ok() ? std::optional<QVariant>(std::move(value)) : std::nullopt;
    }
    // Each item takes at least one byte, so a count beyond the bytes left is a lie.
    std::optional<quint32> itemCount()
    {
        quint32 count = 0;
        in_ >> count;
        // In a 20-byte archive read up to position 10, a count of 11 is refused before any item is
        // read, so a false count cannot drive a long loop.
        if (!ok() || qint64(count) > size_ - in_.device()->pos())
            return std::nullopt;
        return count;
    }

    QDataStream &in_;
    qint64 size_;
    Kinds allowed_;
};

// Needs at least the magic bytes and one version byte; anything shorter or with another prefix
// fails at once.
std::optional<QVariant> unarchive(const QByteArray &data, Kinds allowed)
{
    if (data.size() < qsizetype(sizeof archiveMagic) + 1 ||
        !data.startsWith(QByteArrayView(archiveMagic, sizeof archiveMagic)))
        return std::nullopt;
    // QBuffer takes a pointer to a modifiable QByteArray, so it reads a local copy of the const
    // input.
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(sizeof archiveMagic);
    QDataStream in(&buffer);
    in.setVersion(streamVersion);
    quint8 version = 0;
    in >> version;
    if (version != archiveVersion)
        return std::nullopt;
    Decoder decoder(in, copy.size(), allowed);
    std::optional<QVariant> root = decoder.value(0);
    // Bytes left after the root value make the whole archive invalid.
    if (!root || in.status() != QDataStream::Ok || !buffer.atEnd())
        return std::nullopt;
    return root;
}
} // namespace

// An unknown key is logged and answered with 0, the same number "tiff" gets.
quint64 ArchivedValues::imageTypeForKey(const QString &key)
{
    constexpr quint64 unknown = ~0ull;
    const quint64 type =
        lookup({{"jpg", 3}, {"png", 4}, {"gif", 2}, {"tiff", 0}, {"bmp", 1}}, key, unknown);
    if (type != unknown)
        return type;
    Log::message(QStringLiteral("ERROR: imageTypeForKey -- key \"%1\" not recognised").arg(key));
    return 0;
}

// Unknown keys are logged and give an empty string.
QString ArchivedValues::pasteboardTypeForKey(const QString &key)
{
    // File URLs and other URLs travel in the same "text/uri-list" on this desktop;
    // they differ by scheme.
    if (key == QLatin1String("filename") || key == QLatin1String("url"))
        return QString::fromLatin1(Pasteboard::urlListType);
    if (key == QLatin1String("string"))
        return QString::fromLatin1(Pasteboard::textType);
    Log::message(
        QStringLiteral("ERROR: pasteboardTypeForKey -- key \"%1\" not recognised").arg(key));
    return QString();
}

// Magic, version byte, then the encoded root; a null QByteArray when encode refuses a value or the
// stream fails.
QByteArray ArchivedValues::archiveObject(const QVariant &object)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    out.setVersion(streamVersion);
    out.writeRawData(archiveMagic, sizeof archiveMagic);
    out << archiveVersion;
    if (!encode(out, object, 0) || out.status() != QDataStream::Ok)
        return QByteArray();
    return data;
}

// Only a Color at the root is accepted; any other kind, even well formed, gives nullopt.
std::optional<QColor> ArchivedValues::unarchiveColor(const QByteArray &data)
{
    const auto value = unarchive(data, {Kind::Color});
    return value ? std::optional<QColor>(value->value<QColor>()) : std::nullopt;
}

// Accepts only an IndexSet root, so the list comes back sorted, without duplicates and with no
// negative index.
std::optional<QList<int>> ArchivedValues::unarchiveIndexSet(const QByteArray &data)
{
    const auto value = unarchive(data, {Kind::IndexSet});
    return value ? std::optional<QList<int>>(value->value<QList<int>>()) : std::nullopt;
}
