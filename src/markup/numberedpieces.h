#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// Pieces a converter holds back behind numbered tokens "<marker><n><close>" until a
// later pass puts them back. The number in a token says where its piece stands, so
// finding a piece is an index, not a hash probe: a note can make hundreds of
// thousands of them, and probing a table that size misses the cache at every step.
// The pieces lie one after another in one text, so holding one costs no allocation
// of its own.
//
// A token names a piece only as the converter wrote it: ASCII digits without a
// leading zero ("07" names nothing, "0" may), a number that was handed out, a piece
// not yet put back. A token the user typed that looks the same is therefore taken
// exactly as a lookup of the written token in a table would take it.
class NumberedPieces
{
public:
    NumberedPieces(QString marker, QString close, qsizetype firstNumber = 0);

    const QString &marker() const { return marker_; }
    const QString &close() const { return close_; }

    // Forgets every piece; numbering starts again at `firstNumber`.
    void clear(qsizetype firstNumber);

    qsizetype firstNumber() const { return first_; }
    // The number the next piece gets.
    qsizetype nextNumber() const { return first_ + qsizetype(ends_.size()); }
    // The pieces held, put back or not.
    qsizetype count() const { return qsizetype(ends_.size()); }
    // The pieces not yet put back.
    qsizetype remaining() const { return remaining_; }
    // The size of the pieces not yet put back, in UTF-16 units.
    qsizetype remainingSize() const { return remainingSize_; }

    // Room for `pieces` more pieces of `characters` UTF-16 units in all.
    void reserve(qsizetype pieces, qsizetype characters = 0);

    // The token of a number: marker, number, close, and then `suffix`.
    QString token(qsizetype number, QStringView suffix = {}) const;
    // The token of a number written at the end of `into`, with no string of its own.
    void appendToken(QString &into, qsizetype number) const;
    // The size of the token of a number.
    qsizetype tokenSize(qsizetype number) const;

    // Holds `piece` and returns its number.
    qsizetype add(QStringView piece);
    // A piece can also be written straight into the store: whatever is appended to
    // pieceText() after the last piece ended is the next piece once endPiece() says so.
    QString &pieceText() { return text_; }
    qsizetype endPiece();

    // The piece of a number still held, or nothing.
    std::optional<QStringView> piece(qsizetype number) const;
    // The piece `token` (exactly marker, digits, close) names, or nothing.
    std::optional<QStringView> pieceOfToken(QStringView token) const;
    // When one of these tokens starts at `at` in `text` (whatever its number), its
    // size, and its number in `number` (-1 when the digits can name no piece: a
    // leading zero, too many of them); otherwise 0.
    qsizetype tokenAt(QStringView text, qsizetype at, qsizetype *number) const;

    // Takes the piece out: its token names nothing from now on.
    void putBack(qsizetype number);
    // For tests only: whether the piece was taken out.
    bool isPutBack(qsizetype number) const;

    // The number ASCII digits give as QString::number writes numbers, or -1: no
    // digits, a leading zero, a digit outside ASCII, more digits than a count of
    // pieces can have.
    static qsizetype readNumber(QStringView digits);

private:
    qsizetype indexOf(qsizetype number) const;

    QString marker_;
    QString close_;
    qsizetype first_ = 0;
    QString text_;
    std::vector<qsizetype> ends_; // where each piece ends in text_
    std::vector<bool> putBack_;
    qsizetype remaining_ = 0;
    qsizetype remainingSize_ = 0;
};
