/*
 * Serves localized texts from JSON tables that are read lazily from the bundle. One process-wide
 * record, guarded by one mutex, holds the current language and a cache of each table read. text()
 * loads the current language's table on first use, then tries the English table, then returns the
 * key itself. setLanguage() switches the language and swaps Qt's own translator, and reload()
 * empties the cache so that the next lookup reads the files again.
 */
#include "platform/stringstable.h"

#include "platform/bundle.h"
#include "platform/log.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTranslator>

namespace {
struct Tables
{
    QMutex mutex;
    QString language = QStringLiteral("en");
    QHash<QString, QHash<QString, QString>> loaded; // "lang/table" → texts
};

Tables &tables()
{
    static Tables instance;
    return instance;
}

// The caller must hold the mutex. A table that is missing, unreadable or damaged (an unparsable
// document yields an empty object) is cached as empty, so its file is not read again until
// reload().
const QHash<QString, QString> &tableFor(Tables &t, const QString &language, const QString &table)
{
    const QString id = language + QLatin1Char('/') + table;
    auto found = t.loaded.find(id);
    if (found != t.loaded.end())
        return found.value();
    QHash<QString, QString> texts;
    const QString path = Bundle::pathForResource(table, QStringLiteral("json"),
                                                 QStringLiteral("strings/") + language);
    if (!path.isEmpty()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
            if (error.error != QJsonParseError::NoError)
                Log::message(QStringLiteral("Strings table %1 is damaged: %2")
                                 .arg(path, error.errorString()));
            const QJsonObject object = document.object();
            for (auto it = object.begin(); it != object.end(); ++it)
                texts.insert(it.key(), it.value().toString());
        }
    }
    // The returned reference points into the cache and stays valid only until the next insert or
    // clear.
    return t.loaded.insert(id, texts).value();
}
} // namespace

QString StringsTable::text(const QString &table, const QString &key)
{
    Tables &t = tables();
    QMutexLocker lock(&t.mutex);
    const auto &own = tableFor(t, t.language, table);
    auto found = own.find(key);
    if (found != own.end())
        return found.value();
    // The English table is tried only when it is not already the current one.
    if (t.language != QLatin1String("en")) {
        const auto &english = tableFor(t, QStringLiteral("en"), table);
        found = english.find(key);
        if (found != english.end())
            return found.value();
    }
    return key;
}

QString StringsTable::language()
{
    QMutexLocker lock(&tables().mutex);
    return tables().language;
}

namespace {
// Qt's own texts (the standard buttons, key names, the file dialog) in the same
// language as ours, from the catalogues the Qt translations package installs.
void installQtTranslations(const QString &language)
{
    // QPointer turns null if the translator is deleted with its parent application, so a later
    // call never removes a dangling one.
    static QPointer<QTranslator> installed;
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed.data();
    }
    // The previous translator is already gone, so Qt's built-in English texts show again.
    if (language == QLatin1String("en"))
        return;
    auto *translator = new QTranslator(application);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // "qt_" gathers the catalogues of every Qt module; "qtbase_" alone is enough
    // for the widgets we show.
    if (translator->load(QStringLiteral("qt_") + language, folder) ||
        translator->load(QStringLiteral("qtbase_") + language, folder)) {
        QCoreApplication::installTranslator(translator);
        installed = translator;
    } else {
        delete translator;
    }
}
} // namespace

void StringsTable::setLanguage(const QString &language)
{
    // An empty language means English.
    const QString chosen = language.isEmpty() ? QStringLiteral("en") : language;
    {
        QMutexLocker lock(&tables().mutex);
        tables().language = chosen;
    }
    // Done after the lock is released, so the mutex is not held while Qt installs the translator.
    installQtTranslations(chosen);
}

void StringsTable::reload()
{
    QMutexLocker lock(&tables().mutex);
    // Only the cache is dropped; the chosen language stays.
    tables().loaded.clear();
}
