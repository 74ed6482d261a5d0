#include "shared/txt_meta.h"

#include "platform/fileattributes.h"

#include <QStringDecoder>

#include <limits>

namespace {
QString attributeName()
{
    return QString::fromLatin1(TXT_Meta::DocumentCursorPositionAttribute);
}

// A 32-bit number the way a lenient reader takes it: leading blanks skipped, an
// optional sign, the digits up to the first other character; no digits give 0 and
// values beyond the range give its nearest end.
int leadingInt32(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    constexpr qint64 limit = qint64(std::numeric_limits<int>::max()) + 1;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            break;
        value = std::min(value * 10 + (c - u'0'), limit);
    }
    if (negative)
        return int(-value);
    return int(std::min<qint64>(value, std::numeric_limits<int>::max()));
}
} // namespace

bool TXT_Meta::saveCurrentCursorPostionAtIndex(qint64 index, const QString &forFile)
{
    if (forFile.isNull())
        return false;
    FileAttributes::write(forFile, attributeName(), QByteArray::number(index));
    return true;
}

int TXT_Meta::getCursorPositionForDocument(const QString &path)
{
    if (path.isNull())
        return 0;
    const std::optional<QByteArray> data = FileAttributes::read(path, attributeName());
    if (!data)
        return 0;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(*data);
    if (decoder.hasError())
        return 0;
    const int position = leadingInt32(text);
    return position < 1 ? 0 : position;
}
