#pragma once

#include <QImage>
#include <QString>
#include <QtGlobal>

#include <functional>

class QImageReader;

// Pictures from files that came from outside: a notebook's icon, an attachment, a
// background named in the settings. They are opened as RegularFile opens a note
// (never waiting on a FIFO, never a device, a size bound) and decoded from that very
// open file, so nothing swapped in under the name meanwhile is read instead.
namespace ImageFile {

// More than any picture a note carries; a larger file is not decoded.
inline constexpr qint64 largestImageFile = qint64(256) * 1024 * 1024;

// The picture in the regular file at `path`, as QImageReader reads it; a null
// image (with `error` set, when given) when the file is refused or holds no picture.
// `prepare` may set the reader up (a scaled size) once the file is open, and answers
// false for a picture that is not to be decoded after all.
QImage read(const QString &path, qint64 maximumBytes = largestImageFile,
            const std::function<bool(QImageReader &)> &prepare = {}, QString *error = nullptr);

} // namespace ImageFile
