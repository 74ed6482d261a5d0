/*
 * Finds the program's resources folder by checking, in order, an environment variable, two folders
 * relative to the executable and a build-time fallback. It also builds resource paths under that
 * folder and returns constant name, version and identifier strings. pathForResource calls
 * resourcesPath again on each call, so a changed environment variable takes effect at once.
 */
#include "platform/bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString Bundle::resourcesPath()
{
    const QString fromEnvironment = qEnvironmentVariable("LOREWICK_RESOURCES");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    // applicationDirPath needs an application object, so without one both executable-relative
    // candidates are skipped.
    if (QCoreApplication::instance()) {
        const QString appDir = QCoreApplication::applicationDirPath();
        for (const QString &candidate : {appDir + QStringLiteral("/resources"),
                                         appDir + QStringLiteral("/../share/lorewick/resources")}) {
            if (QFileInfo(candidate).isDir())
                return QDir::cleanPath(candidate);
        }
    }
    // Returned without checking that the folder exists.
    return QStringLiteral(LOREWICK_SOURCE_RESOURCES);
}

QString Bundle::pathForResource(const QString &name, const QString &type,
                                const QString &subdirectory)
{
    QString fileName = name;
    if (!type.isEmpty())
        fileName += QLatin1Char('.') + type;
    QString folder = resourcesPath();
    if (!subdirectory.isEmpty())
        folder += QLatin1Char('/') + subdirectory;
    const QString path = folder + QLatin1Char('/') + fileName;
    // A null string, not a guessed path, when the file is absent.
    return QFileInfo::exists(path) ? path : QString();
}

QString Bundle::name()
{
    return QStringLiteral("Lorewick");
}

QString Bundle::executableName()
{
    return QStringLiteral("lorewick");
}

QString Bundle::version()
{
    return QStringLiteral(LOREWICK_VERSION);
}

QString Bundle::identifier()
{
    return QStringLiteral("com.quendra.lorewick");
}
