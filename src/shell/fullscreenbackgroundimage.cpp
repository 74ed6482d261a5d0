#include "shell/fullscreenbackgroundimage.h"

#include "platform/filemanager.h"
#include "platform/userdefaults.h"
#include "shared/appsupportfilepaths.h"

#include <QDir>

QString FullscreenBackgroundImage::destinationPath()
{
    return QStringLiteral("%1/FullScBgImage.png").arg(AppSupportFilePaths::appSupportFilePath());
}

QString FullscreenBackgroundImage::install(UserDefaults &defaults, const QString &source)
{
    const QString destination = destinationPath();
    if (FileManager::fileExists(destination))
        FileManager::removeItem(destination);
    // The support folder is made by whoever first needs it.
    QDir().mkpath(AppSupportFilePaths::appSupportFilePath());
    FileManager::copyItem(source, destination);
    defaults.setString(destination, QString::fromLatin1(FullscreenBackgroundImageKey));
    return destination;
}
