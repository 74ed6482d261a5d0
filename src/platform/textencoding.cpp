#include "platform/textencoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

#include <cstring>
#include <memory>

namespace {

struct ConverterCloser
{
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter openStrictConverter(const QByteArray &encoding)
{
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(encoding.constData(), &status));
    if (U_FAILURE(status) || !converter)
        return nullptr;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &status);
    if (U_FAILURE(status))
        return nullptr;
    return converter;
}

struct DetectorCloser
{
    void operator()(UCharsetDetector *detector) const { ucsdet_close(detector); }
};

// ICU's guess, taken only when it is sure enough: on a short text the Western and
// Central European single-byte sets tie ("crème" scores the same as ISO-8859-2's
// "crčme"), and a tie must fall through to the fallback list instead.
constexpr int32_t minimumConfidence = 40;
constexpr int32_t minimumLead = 10;

QByteArray detectedEncoding(const QByteArray &bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
    if (U_FAILURE(status))
        return QByteArray();
    ucsdet_setText(detector.get(), bytes.constData(), int32_t(bytes.size()), &status);
    int32_t count = 0;
    const UCharsetMatch **matches = ucsdet_detectAll(detector.get(), &count, &status);
    if (U_FAILURE(status) || !matches || count == 0)
        return QByteArray();
    const char *name = ucsdet_getName(matches[0], &status);
    const int32_t confidence = ucsdet_getConfidence(matches[0], &status);
    if (U_FAILURE(status) || !name || confidence < minimumConfidence)
        return QByteArray();
    for (int32_t i = 1; i < count; ++i) {
        const char *other = ucsdet_getName(matches[i], &status);
        if (U_FAILURE(status) || !other || std::strcmp(other, name) == 0)
            continue;
        if (confidence - ucsdet_getConfidence(matches[i], &status) < minimumLead)
            return QByteArray();
        break;
    }
    return QByteArray(name);
}

const QByteArray utf8 = QByteArrayLiteral("UTF-8");

QString unwritable(const QByteArray &encoding)
{
    return QStringLiteral("The text holds characters that cannot be written as %1.")
        .arg(QString::fromLatin1(encoding));
}

} // namespace

std::optional<QString> TextEncoding::decode(const QByteArray &bytes, const QByteArray &encoding)
{
    Converter converter = openStrictConverter(encoding);
    if (!converter)
        return std::nullopt;
    if (bytes.isEmpty())
        return QString(QLatin1String(""));
    // At most one UTF-16 unit per byte for every converter, plus room for a
    // converter that emits a pair for one byte sequence.
    QString text(bytes.size() * 2 + 2, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        ucnv_toUChars(converter.get(), reinterpret_cast<UChar *>(text.data()), int32_t(text.size()),
                      bytes.constData(), int32_t(bytes.size()), &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || length > text.size())
        return std::nullopt;
    text.truncate(length);
    return text;
}

std::optional<QByteArray> TextEncoding::encode(const QString &text, const QByteArray &encoding,
                                               QString *error)
{
    Converter converter = openStrictConverter(encoding);
    if (!converter) {
        if (error)
            *error =
                QStringLiteral("The encoding %1 is unknown.").arg(QString::fromLatin1(encoding));
        return std::nullopt;
    }
    if (text.isEmpty())
        return QByteArray("");
    // Every big note is UTF-8: Qt's encoder writes it several times faster than ICU
    // measuring and then converting it. Its one difference, a half of a surrogate
    // pair replaced instead of refused, is ruled out first.
    if ((encoding.compare("UTF-8", Qt::CaseInsensitive) == 0 ||
         encoding.compare("UTF8", Qt::CaseInsensitive) == 0) &&
        QStringView(text).isValidUtf16())
        return text.toUtf8();
    UErrorCode status = U_ZERO_ERROR;
    const int32_t needed =
        ucnv_fromUChars(converter.get(), nullptr, 0, reinterpret_cast<const UChar *>(text.utf16()),
                        int32_t(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR)
        status = U_ZERO_ERROR;
    if (U_FAILURE(status)) {
        if (error)
            *error = unwritable(encoding);
        return std::nullopt;
    }
    QByteArray bytes(needed, Qt::Uninitialized);
    ucnv_resetFromUnicode(converter.get());
    ucnv_fromUChars(converter.get(), bytes.data(), needed,
                    reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) {
        if (error)
            *error = unwritable(encoding);
        return std::nullopt;
    }
    return bytes;
}

QList<QByteArray> TextEncoding::fallbackEncodings()
{
    // Windows' Western encoding leaves five bytes undefined; Latin-1 defines all 256.
    return {QByteArrayLiteral("US-ASCII"), QByteArrayLiteral("windows-1252"),
            QByteArrayLiteral("ISO-8859-1")};
}

std::optional<QString> TextEncoding::decodeInPieces(const QByteArray &bytes,
                                                    const QByteArray &encoding, const Stop &stop,
                                                    bool *stopped, qsizetype piece)
{
    if (stopped)
        *stopped = false;
    Converter converter = openStrictConverter(encoding);
    if (!converter)
        return std::nullopt;
    if (bytes.isEmpty())
        return QString(QLatin1String(""));
    piece = qMax<qsizetype>(1, piece);
    // The room decode() gives, filled piece by piece: the converter keeps what a
    // piece ends in the middle of (a cut sequence, a lone high surrogate, the state
    // of a shifting encoding) and goes on with it in the next.
    QString text(bytes.size() * 2 + 2, Qt::Uninitialized);
    UChar *const start = reinterpret_cast<UChar *>(text.data());
    UChar *target = start;
    UChar *const targetLimit = start + text.size();
    const char *source = bytes.constData();
    const char *const end = source + bytes.size();
    while (source < end) {
        if (stop && stop()) {
            if (stopped)
                *stopped = true;
            return std::nullopt;
        }
        const char *const pieceEnd = source + qMin<qsizetype>(piece, end - source);
        UErrorCode status = U_ZERO_ERROR;
        // Only the last piece flushes: a sequence left unfinished there fails, as
        // in decode().
        ucnv_toUnicode(converter.get(), &target, targetLimit, &source, pieceEnd, nullptr,
                       pieceEnd == end, &status);
        if (U_FAILURE(status) || source != pieceEnd)
            return std::nullopt;
    }
    const qsizetype length = target - start;
    // decode() fails when its buffer is full to the last unit (no room for the
    // terminator): so does this.
    if (length >= text.size())
        return std::nullopt;
    text.truncate(length);
    return text;
}

std::optional<std::pair<QByteArray, QString>>
TextEncoding::detectInPieces(const QByteArray &bytes, const Stop &stop, qsizetype piece)
{
    // detect()'s order, where each failed decoding asks whether it only stopped.
    bool stopped = false;
    if (std::optional<QString> text = decodeInPieces(bytes, utf8, stop, &stopped, piece))
        return std::pair{utf8, *text};
    if (stopped)
        return std::nullopt;
    const QByteArray detected = detectedEncoding(bytes);
    if (!detected.isEmpty() && detected != utf8) {
        if (std::optional<QString> text = decodeInPieces(bytes, detected, stop, &stopped, piece))
            return std::pair{detected, *text};
        if (stopped)
            return std::nullopt;
    }
    for (const QByteArray &encoding : fallbackEncodings()) {
        if (std::optional<QString> text = decodeInPieces(bytes, encoding, stop, &stopped, piece))
            return std::pair{encoding, *text};
        if (stopped)
            return std::nullopt;
    }
    return std::pair{utf8, QString()};
}

std::pair<QByteArray, QString> TextEncoding::detect(const QByteArray &bytes)
{
    if (std::optional<QString> text = decode(bytes, utf8))
        return {utf8, *text};
    const QByteArray detected = detectedEncoding(bytes);
    if (!detected.isEmpty() && detected != utf8) {
        if (std::optional<QString> text = decode(bytes, detected))
            return {detected, *text};
    }
    for (const QByteArray &encoding : fallbackEncodings()) {
        if (std::optional<QString> text = decode(bytes, encoding))
            return {encoding, *text};
    }
    return {utf8, QString()};
}
