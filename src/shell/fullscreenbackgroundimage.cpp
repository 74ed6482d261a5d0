/*
 * Copies a chosen image to one fixed file in the application support folder and stores that copy's
 * path in two settings: this pane's key and the full-screen mode's background path. When a sandbox
 * bookmark can be made for the copy it is stored as well; otherwise the bookmark setting is
 * removed.
 */
#include "shell/fullscreenbackgroundimage.h"

#include "editor/fullscreensettings.h"
#include "platform/filemanager.h"
#include "platform/userdefaults.h"
#include "shared/appsupportfilepaths.h"
#include "shared/sandboxaccess.h"

#include <QDir>

QString FullscreenBackgroundImage::destinationPath()
{
    return QStringLiteral("%1/FullScBgImage.png").arg(AppSupportFilePaths::appSupportFilePath());
}

QString FullscreenBackgroundImage::install(UserDefaults &defaults, const QString &source)
{
    const QString destination = destinationPath();
    // Every install goes to the same path, so an earlier copy is removed first and the new image
    // takes its place.
    if (FileManager::fileExists(destination))
        FileManager::removeItem(destination);
    // The support folder is made by whoever first needs it.
    QDir().mkpath(AppSupportFilePaths::appSupportFilePath());
    FileManager::copyItem(source, destination);
    defaults.setString(destination, QString::fromLatin1(FullscreenBackgroundImageKey));
    // The full-screen mode shows the copy from now on.
    defaults.setString(
        destination, QString::fromLatin1(FullScreenSettings::FULLSCREEN_Main_Backgroundimage_Path));
    const SecurityScopeBookmark bookmark = SandboxAccess::bookmarkDataForPath(destination);
    // With no bookmark, the bookmark key is removed, so no bookmark from an earlier image is left
    // beside the new path.
    if (bookmark.isEmpty())
        defaults.removeObject(
            QString::fromLatin1(FullScreenSettings::FULLSCREEN_Main_Backgroundimage_Bookmark));
    else
        defaults.setObject(
            bookmark,
            QString::fromLatin1(FullScreenSettings::FULLSCREEN_Main_Backgroundimage_Bookmark));
    return destination;
}
