#pragma once

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

// The user-defaults store: registered fall-backs (in memory, never written) under a
// persistent domain kept in a JSON file. A read answers the persistent value, else
// the fall-back, else nothing; "nothing" is not the empty string (see contains and
// optionalString).
//
// Values are property-list data: bool, integer (qint64), double, QString,
// QByteArray, QDateTime, and lists and maps of those. Other integer and float types
// are widened on the way in, QStringList becomes a QVariantList of strings and
// QVariantHash a QVariantMap, so a value reads back in memory exactly as it will
// after a restart. A value of any other type is refused with a log line.
//
// Reads may come from any thread; writes belong on the main thread, because
// valueChanged is emitted in the writer's thread.
class UserDefaults : public QObject
{
    Q_OBJECT

public:
    // A store kept in the given file (created with its folder on the first write).
    explicit UserDefaults(const QString &storeFilePath, QObject *parent = nullptr);
    ~UserDefaults() override;

    // The application's store: defaults.json in defaultStoreDirectory().
    static UserDefaults &standard();
    // $LOREWICK_DEFAULTS_DIR when set, else the generic config folder + "/lorewick".
    static QString defaultStoreDirectory();
    static QString standardStoreFileName() { return QStringLiteral("defaults.json"); }
    // For tests: empties standard()'s persistent domain (the file goes too) and its
    // fall-backs, and points it at defaultStoreDirectory() again. No signals.
    static void resetStandardForTesting();
    // For tests: the values written to the store, without the fall-backs.
    QVariantMap persistentDomain() const;

    QString storeFilePath() const;

    // What went wrong when the store's file was read at construction, so that the
    // program can tell the user (nothing when the file read cleanly or was absent).
    // An unreadable file (a FIFO, a device or a file of more than
    // RegularFile::largestTextFile bytes among them: it is never waited for nor read
    // past that) is moved aside and the store starts empty; a file with
    // some unreadable values keeps every other value, loses only those keys, and a
    // copy of it as it was is kept aside.
    struct LoadProblem
    {
        QString reason;          // why the file (or the first bad value) could not be read
        QStringList droppedKeys; // empty: the whole file was set aside
        QString keptAs;          // where the old file is now; empty when it could not be kept
    };
    std::optional<LoadProblem> loadProblem() const;

    // Fall-backs, merged over the earlier ones (a key registered again is replaced).
    void registerDefaults(const QVariantMap &defaults);

    bool contains(const QString &key) const;
    // The value, or an invalid QVariant when the key has none.
    QVariant object(const QString &key) const;
    // The string value; nullopt when absent or not a string.
    std::optional<QString> optionalString(const QString &key) const;

    // Typed reads with the usual coercions (absent gives false / 0 / null / empty):
    // bool: a bool; a number other than zero; the strings "YES", "true" (any case)
    //       and "1"; every other string is false.
    bool boolForKey(const QString &key) const;
    // integer: a number (doubles truncated toward zero, clamped); a bool as 0/1; a
    //          string's leading integer after white space and one sign, as
    //          "  -12abc" gives -12 and " - " gives 0 (clamped on overflow).
    qint64 integerForKey(const QString &key) const;
    // double: a number; a bool as 0/1; a string's leading decimal number.
    double doubleForKey(const QString &key) const;
    // string: a string, or a number written as text ("1.5", "42"; a bool as "1"/"0").
    QString stringForKey(const QString &key) const;
    QByteArray dataForKey(const QString &key) const;
    QVariantList arrayForKey(const QString &key) const;
    QVariantMap dictionaryForKey(const QString &key) const;

    // Writes go to the file at once. An invalid QVariant removes the key.
    // Returns false when the value was refused (not property-list data).
    bool setObject(const QVariant &value, const QString &key);
    void setBool(bool value, const QString &key);
    void setInteger(qint64 value, const QString &key);
    void setDouble(double value, const QString &key);
    void setString(const QString &value, const QString &key);
    void removeObject(const QString &key);

    // Calls `callback` whenever `key` reads differently; ends with `context`.
    QMetaObject::Connection observe(const QObject *context, const QString &key,
                                    std::function<void()> callback);

    // The coercion rules on their own, for values that did not come from a store.
    static bool boolFromValue(const QVariant &value);
    static qint64 integerFromValue(const QVariant &value);
    static double doubleFromValue(const QVariant &value);
    static QString stringFromValue(const QVariant &value);

Q_SIGNALS:
    // The value a key reads as has changed (a write or a registration).
    void valueChanged(const QString &key);

private:
    void load();
    bool save(const QVariantMap &values);
    QVariant lookup(const QString &key) const;

    mutable QMutex mutex_;
    QString path_;
    QVariantMap registered_;
    QVariantMap persistent_;
    // Set when the file exists but could not be read nor moved aside: then nothing
    // is written, so that the file is never overwritten.
    bool writesDisabled_ = false;
    std::optional<LoadProblem> loadProblem_;
};
