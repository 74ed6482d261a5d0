/*
 * Finds the tab-action property list from the settings, and reads or writes it. tabActionFilePath
 * picks either the support folder's file or the user's own path, and it answers the user's path
 * only when the stored bookmark can be opened. readTabActions reads leniently for use.
 * readTabActionFile reads strictly for the editor that writes the file back.
 */
#include "editor/tabactions.h"

#include "platform/userdefaults.h"
#include "shared/appsupportfilepaths.h"
#include "shared/propertylist.h"
#include "shared/sandboxaccess.h"

#include <QFileInfo>

QString TabActions::tabActionFilePath()
{
    return tabActionFilePath(UserDefaults::standard());
}

QString TabActions::tabActionFilePath(const UserDefaults &defaults)
{
    // With the flag off, the stored path and bookmark are not consulted at all.
    if (!defaults.boolForKey(QString::fromLatin1(useExternalFileKey)))
        return QStringLiteral("%1/tabactions.plist").arg(AppSupportFilePaths::appSupportFilePath());
    const QUrl reached = SandboxAccess::startSandboxAccessWithData(
        defaults.dataForKey(QString::fromLatin1(externalFileBookmarkKey)));
    // An empty URL from the bookmark means the file cannot be reached, and the null string tells
    // callers so.
    if (reached.isEmpty())
        return QString();
    const QString path = defaults.stringForKey(QString::fromLatin1(externalFilePathKey));
    // Access is stopped again at once; only the path string is answered.
    SandboxAccess::stopSandBoxAccessForURL(reached);
    return path;
}

QVariantMap TabActions::availableTabActions()
{
    return readTabActions(tabActionFilePath());
}

QVariantMap TabActions::readTabActions(const QString &path)
{
    QVariantMap actions;
    if (path.isEmpty())
        return actions;
    const std::optional<QVariant> root = PropertyList::readFromFile(path);
    // Any failure here gives an empty list rather than an error.
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return actions;
    const QVariantMap all = root->toMap();
    for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
        // Entries whose value is not a string are skipped one by one, and the rest are kept.
        if (it.value().typeId() == QMetaType::QString)
            actions.insert(it.key(), it.value());
    }
    return actions;
}

bool TabActions::writeTabActions(const QVariantMap &actions, const QString &path, QString *error)
{
    return PropertyList::writeToFile(actions, path, error);
}

std::optional<QVariantMap> TabActions::readTabActionFile(const QString &path, QString *error)
{
    const auto refuse = [error](const QString &reason) -> std::optional<QVariantMap> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    if (path.isEmpty())
        return refuse(QStringLiteral("no file"));
    // A missing file is an empty list, not an error, so the editor can start a new file there.
    if (!QFileInfo::exists(path))
        return QVariantMap();
    QString reason;
    const std::optional<QVariant> root = PropertyList::readFromFile(path, &reason);
    if (!root)
        return refuse(reason);
    if (root->typeId() != QMetaType::QVariantMap)
        return refuse(QStringLiteral("the list is not a dictionary"));
    const QVariantMap all = root->toMap();
    for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
        // A single entry that is not a string, such as a number or a nested dictionary, refuses
        // the whole file, and the reason names its key.
        if (it.value().typeId() != QMetaType::QString)
            return refuse(QStringLiteral("the entry \"%1\" is not a text").arg(it.key()));
    }
    return all;
}
