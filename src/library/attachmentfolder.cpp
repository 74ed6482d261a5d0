/*
 * Builds the path of a note's attachment folder from the notebook folder and the note title, and
 * turns the image files in such a folder into data URIs keyed by file name. base64ImagesDictionary
 * lists the folder, filters it with isImageExtension and calls dataUriForFile for each file;
 * referenceName encodes a file name on its own. No function keeps state.
 */
#include "library/attachmentfolder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QUrl>

QString AttachmentFolder::pathForNote(const QString &notebookFolder, const QString &title,
                                      bool packageMode)
{
    if (title.isEmpty() || notebookFolder.isEmpty() || title == QLatin1String(".") ||
        title == QLatin1String("..") || title.contains(QLatin1Char('/')))
        return QString();
    QString folder = notebookFolder;
    // The trailing slash is dropped so that the join adds exactly one: "/n/" and "A" give "/n/A/",
    // or "/n/A.textbundle/assets/" in package mode.
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    if (packageMode)
        return folder + QLatin1Char('/') + title + QStringLiteral(".textbundle/assets/");
    return folder + QLatin1Char('/') + title + QLatin1Char('/');
}

bool AttachmentFolder::isImageExtension(const QString &extension)
{
    static const QStringList images = {
        QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif"),
        QStringLiteral("png"), QStringLiteral("tiff"), QStringLiteral("tif")};
    // The match is case-sensitive against lower-case names, so a caller passes a lowered suffix,
    // as base64ImagesDictionary does.
    return images.contains(extension);
}

QString AttachmentFolder::dataUriForFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = file.readAll();
    QString type = QFileInfo(path).suffix().toLower();
    if (type == QLatin1String("tiff") || type == QLatin1String("tif")) {
        const QImage image = QImage::fromData(bytes);
        if (!image.isNull()) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            // The bytes are swapped only after a successful save, so a failed encoding never
            // yields an empty payload labelled PNG.
            if (image.save(&buffer, "PNG")) {
                bytes = png;
                type = QStringLiteral("png");
            }
        }
    }
    return QStringLiteral("data:image/%1;base64, %2")
        .arg(type, QString::fromLatin1(bytes.toBase64()));
}

QMap<QString, QString> AttachmentFolder::base64ImagesDictionary(const QString &folderPath)
{
    QMap<QString, QString> images;
    if (folderPath.isEmpty())
        return images;
    const QDir folder(folderPath);
    if (!folder.exists())
        return images;
    // QDir::Files without QDir::Hidden leaves out hidden files and directories. A file that cannot
    // be opened gives an empty URI and is left out of the map.
    const QFileInfoList entries = folder.entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (!isImageExtension(entry.suffix().toLower()))
            continue;
        const QString uri = dataUriForFile(entry.filePath());
        if (!uri.isEmpty())
            images.insert(entry.fileName(), uri);
    }
    return images;
}

// For example, "a b.png" becomes "a%20b.png", while "x?y=1.png" keeps its "?" and "=".
QString AttachmentFolder::referenceName(const QString &fileName)
{
    // Letters, digits and "-._~" are never encoded; these are the rest of what a
    // query may hold as it stands.
    return QString::fromUtf8(QUrl::toPercentEncoding(fileName, "!$&'()*+,/:;=?@"));
}
