/*
 * Keeps a settings store in two layers: fall-backs registered in memory, and persistent values
 * loaded from and saved to a JSON file. Every value that enters is first brought to one type per
 * kind by normalized(), so encode() and decode() can round-trip it exactly, and decode() refuses
 * anything encode() would not write. The constructor runs load() once, without the lock, because
 * no other thread can see the object yet. Reads go through lookup() under mutex_, and the typed
 * getters apply the static coercions to its result. Writes go through setObject(), which saves the
 * whole persistent map under the lock and emits valueChanged only after releasing it.
 */
#include "platform/userdefaults.h"

#include "platform/textnumbers.h"

#include "platform/filemanager.h"
#include "platform/log.h"
#include "platform/regularfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMutexLocker>
#include <QSaveFile>
#include <QStandardPaths>

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <string_view>

// The file keeps JSON's own strings, booleans and arrays as they are. Every other
// value is an object with one tag key, so that the types survive the trip exactly:
//   {"int": "42"}       qint64, as text (a JSON number would lose digits past 2^53)
//   {"double": "0.1"}   shortest text that reads back the same bits; "inf", "-inf", "nan"
//   {"data": "AAE="}    QByteArray in base64
//   {"date": "..."}     QDateTime, ISO 8601 with milliseconds
//   {"map": {...}}      QVariantMap, its values encoded the same way
// The whole file is {"format": 1, "values": {key: value, ...}}.

namespace {

// load() rejects a file whose "format" differs from this; a missing "format" reads as 0 through
// toInt() and is rejected too.
constexpr int kFormat = 1;
// Far more than any settings file holds; a longer one is set aside unread.
constexpr qint64 largestStoreFile = RegularFile::largestTextFile;

// Brings a value to the one type each kind of data has in the store. Returns an
// invalid QVariant for data the store cannot hold.
QVariant normalized(const QVariant &value)
{
    // Types that are already the store's own pass through unchanged. Every other type is either
    // widened to one of them or refused.
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::Double:
    case QMetaType::LongLong:
        return value;
    case QMetaType::QDateTime:
        // An invalid date would be written as empty text, and decode() would then reject it and
        // drop its key on the next load, so it is refused here.
        return value.toDateTime().isValid() ? value : QVariant();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::SChar:
    case QMetaType::UChar:
        // Every one of these types fits in qint64, so widening them never changes the value; an
        // int 5 becomes a qint64 5.
        return QVariant(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong n = value.toULongLong();
        // Unsigned values above the qint64 maximum become doubles and keep only 53 bits, e.g.
        // 2^64-1 reads back as 1.8446744073709552e19.
        if (n > qulonglong(std::numeric_limits<qint64>::max()))
            return QVariant(double(n));
        return QVariant(qint64(n));
    }
    case QMetaType::Float:
        // Widening float to double is exact, so 0.1f becomes 0.10000000149011612 and reads back
        // that same value after a restart.
        return QVariant(double(value.toFloat()));
    case QMetaType::QStringList: {
        QVariantList list;
        for (const QString &s : value.toStringList())
            list.append(s);
        return list;
    }
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant &item : value.toList()) {
            QVariant n = normalized(item);
            if (!n.isValid())
                return QVariant();
            list.append(n);
        }
        return list;
    }
    case QMetaType::QVariantMap:
    // A hash becomes a QVariantMap, which orders its keys. Nested values are normalized
    // recursively and fail the same way a list does.
    case QMetaType::QVariantHash: {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.begin(); it != source.end(); ++it) {
            QVariant n = normalized(it.value());
            if (!n.isValid())
                return QVariant();
            map.insert(it.key(), n);
        }
        return map;
    }
    default:
        // An invalid QVariant also lands here, so setObject() has to check for removal before it
        // calls this.
        return QVariant();
    }
}

QString doubleText(double d)
{
    // These three have no to_chars form that decode() expects, so they get fixed words that
    // decode() checks for first.
    if (std::isnan(d))
        return QStringLiteral("nan");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // The shortest text that reads back the same bits, sign of zero included, in
    // the C locale whatever the user's is.
    char buffer[64];
    // std::to_chars without a precision gives the shortest form that reads back the same bits: 0.1
    // gives "0.1" and -0.0 gives "-0". The 64-byte buffer leaves ample room.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    // to_chars writes no terminator, so the length comes from the end pointer it returns.
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QJsonValue encode(const QVariant &value)
{
    auto tagged = [](const char *tag, const QJsonValue &v) {
        // A single-key object is the only shape decode() accepts as a tag.
        return QJsonObject{{QLatin1String(tag), v}};
    };
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::LongLong:
        // The value is kept as text because a JSON number would round it: 9007199254740993
        // (2^53+1) would come back as 9007199254740992.
        return tagged("int", QString::number(value.toLongLong()));
    case QMetaType::Double:
        return tagged("double", doubleText(value.toDouble()));
    case QMetaType::QByteArray:
        // Base64 output is plain ASCII, so reading it as Latin-1 cannot alter any character.
        return tagged("data", QString::fromLatin1(value.toByteArray().toBase64()));
    case QMetaType::QDateTime:
        return tagged("date", value.toDateTime().toString(Qt::ISODateWithMs));
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant &item : value.toList())
            array.append(encode(item));
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), encode(it.value()));
        // Even a map goes under a tag, so a stored map with a single key "int" is never read back
        // as an integer.
        return tagged("map", object);
    }
    default:
        // In a release build the value becomes a JSON null, which decode() rejects, so only that
        // key would be lost on the next load.
        Q_ASSERT(false); // normalized() lets nothing else in
        return QJsonValue();
    }
}

// Reads what encode() wrote; nullopt for anything else.
std::optional<QVariant> decode(const QJsonValue &json)
{
    // encode() writes bools and strings bare, so they come back without a tag.
    if (json.isBool())
        return QVariant(json.toBool());
    if (json.isString())
        return QVariant(json.toString());
    if (json.isArray()) {
        QVariantList list;
        for (const QJsonValue &item : json.toArray()) {
            std::optional<QVariant> v = decode(item);
            if (!v)
                return std::nullopt;
            list.append(*v);
        }
        return QVariant(list);
    }
    // Bare numbers and null are rejected here, because encode() never writes them.
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    // An empty object, or one with a second key, is not a tag.
    if (object.size() != 1)
        return std::nullopt;
    const QString tag = object.begin().key();
    const QJsonValue inner = object.begin().value();
    if (tag == QLatin1String("map")) {
        if (!inner.isObject())
            return std::nullopt;
        QVariantMap map;
        const QJsonObject members = inner.toObject();
        for (auto it = members.begin(); it != members.end(); ++it) {
            std::optional<QVariant> v = decode(it.value());
            if (!v)
                return std::nullopt;
            map.insert(it.key(), *v);
        }
        return QVariant(map);
    }
    // Every tag except "map" holds text, so any other inner JSON type is refused.
    if (!inner.isString())
        return std::nullopt;
    const QString text = inner.toString();
    if (tag == QLatin1String("int")) {
        bool ok = false;
        // Text that overflows, such as "9223372036854775808", fails toLongLong(), so its key is
        // dropped instead of clamped.
        const qint64 n = text.toLongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant(n)) : std::nullopt;
    }
    if (tag == QLatin1String("double")) {
        if (text == QLatin1String("nan"))
            return QVariant(std::numeric_limits<double>::quiet_NaN());
        if (text == QLatin1String("inf"))
            return QVariant(std::numeric_limits<double>::infinity());
        if (text == QLatin1String("-inf"))
            return QVariant(-std::numeric_limits<double>::infinity());
        const QByteArray bytes = text.toLatin1();
        double d = 0;
        const auto result = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), d);
        // The whole text must be consumed, and the value must be in range: "1.5x" fails the end
        // check, and "1e400" fails with result_out_of_range.
        if (result.ec != std::errc() || result.ptr != bytes.constData() + bytes.size())
            return std::nullopt;
        return QVariant(d);
    }
    if (tag == QLatin1String("data")) {
        // An invalid character rejects the key instead of being skipped silently, which would
        // change the bytes.
        const auto result = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                           QByteArray::AbortOnBase64DecodingErrors);
        return result ? std::optional<QVariant>(QVariant(*result)) : std::nullopt;
    }
    if (tag == QLatin1String("date")) {
        const QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
        return date.isValid() ? std::optional<QVariant>(QVariant(date)) : std::nullopt;
    }
    // An unknown tag rejects the value, so only its key is dropped.
    return std::nullopt;
}

// Same type and same value: QVariant's own == calls 1 and true equal.
bool sameValue(const QVariant &a, const QVariant &b)
{
    // Two invalid values count as the same, which is how "absent before and absent after" counts
    // as no change.
    if (a.isValid() != b.isValid())
        return false;
    if (!a.isValid())
        return true;
    if (a.typeId() != b.typeId())
        return false;
    if (a.typeId() == QMetaType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        // NaN matches NaN, so storing NaN over NaN is no change. 0.0 and -0.0 differ, because they
        // are written as "0" and "-0".
        return (std::isnan(x) && std::isnan(y)) || (x == y && std::signbit(x) == std::signbit(y));
    }
    // Elements are compared recursively, so doubles nested in a list follow the same NaN and
    // zero-sign rules.
    if (a.typeId() == QMetaType::QVariantList) {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!sameValue(x.at(i), y.at(i)))
                return false;
        return true;
    }
    if (a.typeId() == QMetaType::QVariantMap) {
        const QVariantMap x = a.toMap(), y = b.toMap();
        if (x.size() != y.size())
            return false;
        // Both maps are sorted by key and have equal sizes, so walking them in step pairs the keys
        // that should match.
        for (auto it = x.begin(), jt = y.begin(); it != x.end(); ++it, ++jt)
            if (it.key() != jt.key() || !sameValue(it.value(), jt.value()))
                return false;
        return true;
    }
    // Only the types left here reach QVariant's ==, and by now the two types are known to be
    // equal.
    return a == b;
}

qint64 clampedInteger(double d)
{
    if (std::isnan(d))
        return 0;
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (d >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    // -2^63 itself fits, so the test is strict: -1e19 clamps to the minimum while -2^63 converts
    // exactly. Inside the range, -2.7 becomes -2.
    if (d < -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(d); // truncates toward zero
}

std::unique_ptr<UserDefaults> &standardInstance()
{
    // standard() and resetStandardForTesting() share this pointer. The instance lives until static
    // destruction.
    static std::unique_ptr<UserDefaults> instance;
    return instance;
}

QString standardPath()
{
    return UserDefaults::defaultStoreDirectory() + QLatin1Char('/') +
           UserDefaults::standardStoreFileName();
}

} // namespace

UserDefaults::UserDefaults(const QString &storeFilePath, QObject *parent)
    : QObject(parent), path_(storeFilePath)
{
    load();
}

UserDefaults::~UserDefaults() = default;

UserDefaults &UserDefaults::standard()
{
    // The lock covers only creation: two threads racing on the first call get one instance, and
    // only one of them runs load().
    static QMutex creation;
    QMutexLocker lock(&creation);
    std::unique_ptr<UserDefaults> &instance = standardInstance();
    if (!instance)
        instance = std::make_unique<UserDefaults>(standardPath());
    return *instance;
}

QString UserDefaults::defaultStoreDirectory()
{
    // When the variable is set it replaces the whole folder; cleanPath removes duplicate
    // separators and resolves "." and "..".
    const QString redirected = qEnvironmentVariable("LOREWICK_DEFAULTS_DIR");
    if (!redirected.isEmpty())
        return QDir::cleanPath(redirected);
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/lorewick");
}

void UserDefaults::resetStandardForTesting()
{
    // Calling standard() first makes sure an instance exists to reset.
    UserDefaults &defaults = standard();
    QMutexLocker lock(&defaults.mutex_);
    // Both files are removed because the variable may now point somewhere else than when the store
    // was created. load() is not run again, so the store starts empty.
    QFile::remove(defaults.path_);
    defaults.path_ = standardPath();
    QFile::remove(defaults.path_);
    defaults.registered_.clear();
    defaults.persistent_.clear();
    // These two are cleared so that the next test starts as if a clean file had been loaded.
    defaults.writesDisabled_ = false;
    defaults.loadProblem_.reset();
}

QString UserDefaults::storeFilePath() const
{
    QMutexLocker lock(&mutex_);
    return path_;
}

void UserDefaults::load()
{
    // An absent file is not a problem: persistent_ stays empty and loadProblem_ stays unset.
    if (!QFileInfo::exists(path_))
        return;
    QString problem;
    QStringList dropped;
    QVariantMap values;
    // The file may be anything by now: a FIFO would hold the start for good, a
    // device or a huge file would fill the memory. It is read as a note is.
    const RegularFile::Contents contents = RegularFile::readWhole(path_, largestStoreFile);
    if (!contents.ok) {
        problem = contents.error;
    } else {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(contents.bytes, &error);
        // object() on a document that is not an object gives an empty object, so the isObject()
        // test below is still needed to reject an array.
        const QJsonObject root = document.object();
        if (error.error != QJsonParseError::NoError) {
            problem = error.errorString();
        } else if (!document.isObject() || root.value(QLatin1String("format")).toInt() != kFormat ||
                   !root.value(QLatin1String("values")).isObject()) {
            problem = QStringLiteral("not a defaults file of format %1").arg(kFormat);
        } else {
            // One bad value costs its own key, never the others.
            const QJsonObject stored = root.value(QLatin1String("values")).toObject();
            for (auto it = stored.begin(); it != stored.end(); ++it) {
                const std::optional<QVariant> value = decode(it.value());
                if (!value) {
                    // Only the first bad key's reason is kept. With "b" and "c" both unreadable,
                    // reason names "b" and droppedKeys is ["b", "c"].
                    if (dropped.isEmpty())
                        problem = QStringLiteral("unreadable value for key \"%1\"").arg(it.key());
                    dropped.append(it.key());
                    continue;
                }
                values.insert(it.key(), *value);
            }
        }
    }
    // A clean read replaces persistent_ as a whole.
    if (problem.isEmpty()) {
        persistent_ = values;
        return;
    }

    // Keep the damaged file for whoever wants to look at it or mend it.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path_ + QStringLiteral(".corrupt-") + stamp;
    for (int n = 1; QFileInfo::exists(aside); ++n)
        aside = path_ + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(n);
    LoadProblem report;
    report.reason = problem;
    report.droppedKeys = dropped;
    // The damaged file stays in place, bad values and all, until the next save rewrites it from
    // persistent_. If the copy fails, keptAs stays empty.
    if (!dropped.isEmpty()) {
        // The readable values stay in use; a copy keeps the bad ones.
        persistent_ = values;
        // The bytes as they were read: the file itself may have changed since.
        if (FileManager::writeFileAtomically(aside, contents.bytes))
            report.keptAs = aside;
        Log::message(QStringLiteral("UserDefaults: the settings file %1 held unreadable values "
                                    "for %2 (%3); those keys were reset and a copy kept as %4")
                         .arg(path_, dropped.join(QStringLiteral(", ")), problem, aside));
    } else if (QFile::rename(path_, aside)) {
        // The next write starts a fresh file.
        report.keptAs = aside;
        Log::message(QStringLiteral("UserDefaults: the settings file %1 could not be read (%2); "
                                    "it was moved to %3 and the defaults are used")
                         .arg(path_, problem, aside));
    } else {
        // Neither read nor moved, the file must not be replaced by a save that would lose what it
        // holds.
        writesDisabled_ = true;
        Log::message(QStringLiteral("UserDefaults: the settings file %1 could not be read (%2) "
                                    "nor moved aside; the defaults are used and changes are not "
                                    "saved")
                         .arg(path_, problem));
    }
    // This is reached only on a problem, after one of the three outcomes above.
    loadProblem_ = report;
}

std::optional<UserDefaults::LoadProblem> UserDefaults::loadProblem() const
{
    QMutexLocker lock(&mutex_);
    return loadProblem_;
}

// The whole map is rewritten on every save. QSaveFile writes to a temporary file and replaces the
// store only at commit, so a failed write leaves the old file intact.
bool UserDefaults::save(const QVariantMap &values)
{
    // Called with mutex_ held.
    if (writesDisabled_)
        return false;
    QJsonObject encoded;
    for (auto it = values.begin(); it != values.end(); ++it)
        encoded.insert(it.key(), encode(it.value()));
    const QJsonObject root{{QStringLiteral("format"), kFormat},
                           {QStringLiteral("values"), encoded}};

    // This creates the folder on the first write, as the constructor's contract promises.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
        Log::message(QStringLiteral("UserDefaults: cannot write the settings file %1: %2")
                         .arg(path_, file.errorString()));
        return false;
    }
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    // A write error surfaces here: commit() fails and the old file is kept.
    if (!file.commit()) {
        Log::message(QStringLiteral("UserDefaults: cannot write the settings file %1: %2")
                         .arg(path_, file.errorString()));
        return false;
    }
    return true;
}

QVariant UserDefaults::lookup(const QString &key) const
{
    QMutexLocker lock(&mutex_);
    // A persistent value hides the fall-back for its key. With neither, the result is an invalid
    // QVariant, which contains() and the typed reads treat as absent.
    auto it = persistent_.constFind(key);
    if (it != persistent_.constEnd())
        return *it;
    it = registered_.constFind(key);
    if (it != registered_.constEnd())
        return *it;
    return QVariant();
}

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    // Keys are gathered under the lock and signalled after it is released. QMutex is not
    // recursive, so a slot that reads the store would otherwise deadlock.
    QStringList changed;
    {
        QMutexLocker lock(&mutex_);
        for (auto it = defaults.begin(); it != defaults.end(); ++it) {
            // Fall-backs are never written, so a type the file could not hold is
            // still fine here; the common types are normalized all the same so that
            // the coercions see one type per kind.
            QVariant value = normalized(it.value());
            // A type that normalized() refuses is kept as given, since fall-backs are never
            // encoded. Only an invalid input is skipped.
            if (!value.isValid())
                value = it.value();
            if (!value.isValid())
                continue;
            const QVariant before = registered_.value(it.key());
            registered_.insert(it.key(), value);
            // A signal goes out only when readers see a difference. Registering 5 under a
            // persistent 7, or 5 over an earlier 5, emits nothing.
            if (!persistent_.contains(it.key()) && !sameValue(before, value))
                changed.append(it.key());
        }
    }
    for (const QString &key : changed)
        Q_EMIT valueChanged(key);
}

QVariantMap UserDefaults::persistentDomain() const
{
    QMutexLocker lock(&mutex_);
    return persistent_;
}

bool UserDefaults::contains(const QString &key) const
{
    // An empty string is still a value, so a key holding "" counts as contained.
    return lookup(key).isValid();
}

QVariant UserDefaults::object(const QString &key) const
{
    return lookup(key);
}

std::optional<QString> UserDefaults::optionalString(const QString &key) const
{
    const QVariant value = lookup(key);
    // This read is strict: a stored 42 gives nullopt here, whereas stringForKey() gives "42".
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

bool UserDefaults::boolFromValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return value.toLongLong() != 0;
    case QMetaType::Double:
        return value.toDouble() != 0; // NaN too: it is not zero
    case QMetaType::QString: {
        const QString s = value.toString();
        // The bool cases also fit stringFromValue's "1" and "0". "Yes" is true, but "2", "01" and
        // "on" are false; lists, maps, data and dates are false too.
        return s.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 ||
               s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
               s == QLatin1String("1");
    }
    default:
        return false;
    }
}

qint64 UserDefaults::integerFromValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return clampedInteger(value.toDouble());
    case QMetaType::QString:
        // A string goes through the same text rules as the header describes.
        return TextNumbers::integerValue(value.toString());
    default:
        return 0;
    }
}

double UserDefaults::doubleFromValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::LongLong:
        // Past 2^53 the conversion rounds, so 2^53+1 reads as 2^53.
        return double(value.toLongLong());
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return TextNumbers::doubleValue(value.toString());
    default:
        return 0;
    }
}

QString UserDefaults::stringFromValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        // "1" and "0" read back through boolFromValue() as true and false, so the two functions
        // round-trip a bool.
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        // Using doubleText() makes NaN read "nan", and gives the same text the file holds.
        return doubleText(value.toDouble());
    default:
        return QString();
    }
}

bool UserDefaults::boolForKey(const QString &key) const
{
    return boolFromValue(lookup(key));
}

qint64 UserDefaults::integerForKey(const QString &key) const
{
    return integerFromValue(lookup(key));
}

double UserDefaults::doubleForKey(const QString &key) const
{
    return doubleFromValue(lookup(key));
}

QString UserDefaults::stringForKey(const QString &key) const
{
    return stringFromValue(lookup(key));
}

QByteArray UserDefaults::dataForKey(const QString &key) const
{
    const QVariant value = lookup(key);
    // Data, arrays and dictionaries are never coerced: a value of any other type gives an empty
    // result.
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

QVariantList UserDefaults::arrayForKey(const QString &key) const
{
    const QVariant value = lookup(key);
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

QVariantMap UserDefaults::dictionaryForKey(const QString &key) const
{
    const QVariant value = lookup(key);
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

bool UserDefaults::setObject(const QVariant &value, const QString &key)
{
    QVariant stored;
    if (value.isValid()) {
        // Normalizing happens before locking, so a refused value returns false without touching
        // the store or the file.
        stored = normalized(value);
        if (!stored.isValid()) {
            Log::message(QStringLiteral("UserDefaults: a value of type %1 cannot be stored for "
                                        "key \"%2\"")
                             .arg(QString::fromLatin1(value.typeName()), key));
            return false;
        }
    }
    bool changed = false;
    {
        QMutexLocker lock(&mutex_);
        const bool had = persistent_.contains(key);
        // Removing a key that has no persistent value changes nothing, so nothing is saved and no
        // signal is sent.
        if (!stored.isValid() && !had)
            return true;
        if (had && sameValue(persistent_.value(key), stored))
            return true;
        // The value before is what readers saw: the persistent value, or else the fall-back.
        QVariant before = had ? persistent_.value(key) : registered_.value(key);
        if (stored.isValid())
            persistent_.insert(key, stored);
        else
            persistent_.remove(key);
        // Removing a key reveals its fall-back. With fall-back 5, removing a persistent 7 signals;
        // removing a persistent 5 still saves, but sends no signal.
        const QVariant after = stored.isValid() ? stored : registered_.value(key);
        changed = !sameValue(before, after);
        // Saving under the lock keeps concurrent writes in order in the file. The result is
        // ignored, so the memory keeps the new value even when the file could not be written.
        save(persistent_);
    }
    if (changed)
        Q_EMIT valueChanged(key);
    return true;
}

void UserDefaults::setBool(bool value, const QString &key)
{
    // A bool gives a Bool QVariant, which normalized() passes through unchanged.
    setObject(value, key);
}

void UserDefaults::setInteger(qint64 value, const QString &key)
{
    // A qint64 gives a LongLong QVariant directly, so no widening happens.
    setObject(value, key);
}

void UserDefaults::setDouble(double value, const QString &key)
{
    setObject(value, key);
}

void UserDefaults::setString(const QString &value, const QString &key)
{
    setObject(value, key);
}

void UserDefaults::removeObject(const QString &key)
{
    // An invalid QVariant tells setObject() to remove the persistent value, which reveals any
    // fall-back.
    setObject(QVariant(), key);
}

QMetaObject::Connection UserDefaults::observe(const QObject *context, const QString &key,
                                              std::function<void()> callback)
{
    // The lambda filters the shared signal down to one key and tolerates an empty callback.
    // Because context is the receiver, the connection ends when context is destroyed, and it runs
    // in context's thread, queued when the writer is on another thread.
    return connect(this, &UserDefaults::valueChanged, context,
                   [key, callback = std::move(callback)](const QString &changed) {
                       if (changed == key && callback)
                           callback();
                   });
}
