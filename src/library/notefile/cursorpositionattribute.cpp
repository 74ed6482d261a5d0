/*
 * Stores and reads a note's cursor index as decimal text in an extended attribute on the note
 * file, named by the class's constant.
 */
#include "library/notefile/cursorpositionattribute.h"

#include "platform/textnumbers.h"

#include "platform/fileattributes.h"

#include <QStringDecoder>

#include <limits>

namespace {
QString attributeName()
{
    return QString::fromLatin1(CursorPositionAttribute::DocumentCursorPositionAttribute);
}

} // namespace

bool CursorPositionAttribute::saveCursorPosition(qint64 index, const QString &forFile)
{
    if (forFile.isNull())
        return false;
    FileAttributes::write(forFile, attributeName(), QByteArray::number(index));
    return true;
}

int CursorPositionAttribute::getCursorPositionForDocument(const QString &path)
{
    if (path.isNull())
        return 0;
    const std::optional<QByteArray> data = FileAttributes::read(path, attributeName());
    if (!data)
        return 0;
    // Stateless UTF-8 decoding flags invalid bytes, so a garbled value gives 0 and is never read
    // as a partly decoded number.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(*data);
    if (decoder.hasError())
        return 0;
    const int position = TextNumbers::intValue(text);
    return position < 1 ? 0 : position;
}
