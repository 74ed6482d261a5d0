/*
 * Opens the file through RegularFile, which applies the size bound and the regular-file checks,
 * then wraps that same descriptor in a QFile and decodes from it with QImageReader. Every refusal
 * or failure answers a null image and, when `error` is given, a message.
 */
#include "platform/window/imagefile.h"

#include "platform/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <unistd.h>

QImage ImageFile::read(const QString &path, qint64 maximumBytes,
                       const std::function<bool(QImageReader &)> &prepare, QString *error)
{
    QString refused;
    const int fd = RegularFile::open(path, maximumBytes, &refused);
    if (fd < 0) {
        if (error)
            *error = refused;
        return QImage();
    }
    QFile file;
    // AutoCloseHandle hands the descriptor to the QFile once it is open; only when opening fails
    // is it closed here by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        ::close(fd);
        return QImage();
    }
    // The name's extension is only a hint: the bytes decide.
    QImageReader reader(&file, QFileInfo(path).suffix().toLower().toLatin1());
    if (prepare && !prepare(reader)) {
        if (error)
            *error = QStringLiteral("%1: the picture is too large").arg(path);
        return QImage();
    }
    QImage image = reader.read();
    if (image.isNull() && error)
        *error = QStringLiteral("%1: %2").arg(path, reader.errorString());
    return image;
}
