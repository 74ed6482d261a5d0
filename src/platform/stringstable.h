#pragma once

#include <QString>

// Localized texts of the bundle, looked up by table and key. Each table is a JSON
// object of key → text in resources/strings/<language>/<table>.json; a key missing
// from the current language falls back to English, and then to the key itself.
class StringsTable
{
public:
    static QString text(const QString &table, const QString &key);

    // The language whose tables are read ("en" until set).
    static QString language();
    // Also puts Qt's own translations of that language in place (the standard
    // buttons, key names), once an application object exists.
    static void setLanguage(const QString &language);

    // Forgets the tables read so far (after resources changed, or in tests).
    static void reload();
};
