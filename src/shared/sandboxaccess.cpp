#include "shared/sandboxaccess.h"

#include "platform/fileidentity.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kindKey = QStringLiteral("kind");
const QString kindValue = QStringLiteral("lorewick-bookmark");
const QString versionKey = QStringLiteral("version");
constexpr int currentVersion = 1;
const QString pathKey = QStringLiteral("path");
// Device and inode are 64-bit numbers, more than a JSON number keeps exactly: text.
const QString deviceKey = QStringLiteral("device");
const QString inodeKey = QStringLiteral("inode");

bool readNumber(const QJsonObject &record, const QString &key, quint64 *number)
{
    const QJsonValue value = record.value(key);
    if (!value.isString())
        return false;
    bool ok = false;
    *number = value.toString().toULongLong(&ok, 10);
    return ok;
}

} // namespace

SecurityScopeBookmark SandboxAccess::bookmarkDataForPath(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const std::optional<FileIdentity> identity = FileIdentity::of(absolute);
    if (!identity)
        return {};
    QJsonObject record;
    record.insert(kindKey, kindValue);
    record.insert(versionKey, currentVersion);
    record.insert(pathKey, absolute);
    record.insert(deviceKey, QString::number(identity->device));
    record.insert(inodeKey, QString::number(identity->inode));
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

QUrl SandboxAccess::startSandboxAccessWithData(const SecurityScopeBookmark &data, bool *isStale)
{
    if (isStale)
        *isStale = false;
    if (data.isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonObject record = document.object();
    if (record.value(kindKey).toString() != kindValue ||
        record.value(versionKey).toInt(-1) != currentVersion)
        return {};

    // Stored data can be edited by anyone with the settings file: only a plain
    // absolute path counts, never one that climbs out through "..".
    const QString path = record.value(pathKey).toString();
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || QDir::cleanPath(path) != path)
        return {};
    FileIdentity recorded;
    if (!readNumber(record, deviceKey, &recorded.device) ||
        !readNumber(record, inodeKey, &recorded.inode))
        return {};

    // The record cannot follow a target that was moved or renamed; only the path
    // leads back. Something else now at that path (another identity) is a stale
    // record, used unchanged like any other.
    const std::optional<FileIdentity> current = FileIdentity::of(path);
    if (!current)
        return {};
    if (isStale)
        *isStale = *current != recorded;
    return QUrl::fromLocalFile(path);
}

void SandboxAccess::stopSandBoxAccessForURL(const QUrl &url)
{
    Q_UNUSED(url);
}
