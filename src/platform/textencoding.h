#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

// Text files of unknown encoding: reading them as the note library does (UTF-8,
// else the encoding ICU detects, else the first fall-back that reads them) and
// writing text in a named encoding.
//
// Encodings are ICU converter names. Nothing here ever replaces a character: a byte
// sequence the encoding does not define fails the decoding, and a character the
// encoding cannot hold fails the encoding, so no text changes silently. Every call
// works afresh; safe from any thread.
class TextEncoding
{
public:
    // The text of the bytes in that encoding; nothing when a byte sequence is not
    // defined in it (or the encoding is unknown).
    static std::optional<QString> decode(const QByteArray &bytes, const QByteArray &encoding);
    // The bytes of the text in that encoding; nothing, with `error` set, when a
    // character cannot be written in it.
    static std::optional<QByteArray> encode(const QString &text, const QByteArray &encoding,
                                            QString *error = nullptr);
    // The encoding of the bytes, with their text: UTF-8 when they are valid UTF-8,
    // else the encoding ICU detects when it is sure of it (confidence of at least 40,
    // 10 points ahead of any other encoding) and it reads them, else the first of
    // fallbackEncodings() that does. Loading a note and exporting it both read
    // through here, so that both see the same text.
    static std::pair<QByteArray, QString> detect(const QByteArray &bytes);
    // Tried in order after UTF-8 and the detected encoding; the last accepts any byte.
    static QList<QByteArray> fallbackEncodings();

    // Long work in the background asks this between pieces whether it is still
    // wanted; true gives it up (a read overtaken by another one).
    using Stop = std::function<bool()>;
    // How many bytes are decoded between two questions to a Stop.
    static constexpr qsizetype pieceBytes = 1024 * 1024;
    // decode() in pieces of `piece` bytes, asking `stop` before each: the same text,
    // and the same failures (a sequence cut by a piece's edge is finished by the next
    // piece, a surrogate pair stays whole). Nothing when it stopped, and then
    // `*stopped` is set.
    static std::optional<QString> decodeInPieces(const QByteArray &bytes,
                                                 const QByteArray &encoding, const Stop &stop,
                                                 bool *stopped = nullptr,
                                                 qsizetype piece = pieceBytes);
    // detect() with its decodings done in pieces: the same answer, or nothing when
    // `stop` said stop.
    static std::optional<std::pair<QByteArray, QString>>
    detectInPieces(const QByteArray &bytes, const Stop &stop, qsizetype piece = pieceBytes);
};
