/*
 * Holds numbered text pieces end to end in one buffer: text_ has every piece and ends_ the end
 * offset of each, so piece number n runs from the end of the piece before it to ends_[n - first_].
 * A piece is named in text by a token: the marker, the decimal number, then the closing string.
 * Putting a piece back does not touch text_; it sets the piece's flag and lowers remaining_ and
 * remainingSize_, the count and total length of the pieces still held.
 */
#include "markup/numberedpieces.h"

NumberedPieces::NumberedPieces(QString marker, QString close, qsizetype firstNumber)
    : marker_(std::move(marker)), close_(std::move(close)), first_(firstNumber)
{
}

// After clear, the next add returns firstNumber.
void NumberedPieces::clear(qsizetype firstNumber)
{
    first_ = firstNumber;
    text_.clear();
    ends_.clear();
    putBack_.clear();
    remaining_ = 0;
    remainingSize_ = 0;
}

// Both counts are added to the current sizes; a character count of zero or less leaves the text
// buffer alone.
void NumberedPieces::reserve(qsizetype pieces, qsizetype characters)
{
    if (characters > 0)
        text_.reserve(text_.size() + characters);
    ends_.reserve(ends_.size() + std::size_t(pieces));
    putBack_.reserve(putBack_.size() + std::size_t(pieces));
}

namespace {

// The decimal digits of a number, at the end of `digits`; returns how many.
qsizetype writeDigits(qsizetype number, char16_t (&digits)[20])
{
    // The digits fill the array from its last slot backwards, e.g. 407 puts '7' in slot 19, '0' in
    // 18 and '4' in 17 and returns 3. The do-while writes "0" for zero.
    qsizetype count = 0;
    do {
        digits[19 - count++] = char16_t(u'0' + number % 10);
        number /= 10;
    } while (number > 0);
    return count;
}

} // namespace

QString NumberedPieces::token(qsizetype number, QStringView suffix) const
{
    char16_t digits[20];
    const qsizetype count = writeDigits(number, digits);
    QString token;
    // With marker "%SavedCodeBlock", close "%" and number 12 this gives "%SavedCodeBlock12%", then
    // the suffix.
    token.reserve(marker_.size() + count + close_.size() + suffix.size());
    token += marker_;
    token += QStringView(digits + 20 - count, count);
    token += close_;
    token += suffix;
    return token;
}

void NumberedPieces::appendToken(QString &into, qsizetype number) const
{
    char16_t digits[20];
    const qsizetype count = writeDigits(number, digits);
    into += marker_;
    into += QStringView(digits + 20 - count, count);
    into += close_;
}

// The length of token(number) without a suffix, found by counting digits, e.g. 100 has 3 and 0 has
// 1.
qsizetype NumberedPieces::tokenSize(qsizetype number) const
{
    qsizetype count = 1;
    for (; number >= 10; number /= 10)
        ++count;
    return marker_.size() + count + close_.size();
}

qsizetype NumberedPieces::add(QStringView piece)
{
    text_ += piece;
    return endPiece();
}

qsizetype NumberedPieces::endPiece()
{
    // The new piece starts where the last one ended. Its number is first_ plus its index, so with
    // first_ = 5 the third piece is 7.
    const qsizetype start = ends_.empty() ? 0 : ends_.back();
    ends_.push_back(text_.size());
    putBack_.push_back(false);
    ++remaining_;
    remainingSize_ += text_.size() - start;
    return first_ + qsizetype(ends_.size()) - 1;
}

qsizetype NumberedPieces::indexOf(qsizetype number) const
{
    // Numbers below first_ or past the last piece give -1.
    if (number < first_)
        return -1;
    const qsizetype index = number - first_;
    return index < qsizetype(ends_.size()) ? index : -1;
}

std::optional<QStringView> NumberedPieces::piece(qsizetype number) const
{
    const qsizetype index = indexOf(number);
    if (index < 0 || putBack_[std::size_t(index)])
        return std::nullopt;
    const qsizetype start = index == 0 ? 0 : ends_[std::size_t(index) - 1];
    return QStringView(text_).sliced(start, ends_[std::size_t(index)] - start);
}

std::optional<QStringView> NumberedPieces::pieceOfToken(QStringView token) const
{
    // The shortest token that can match holds the marker, one digit and the close.
    if (token.size() < marker_.size() + 1 + close_.size() || !token.startsWith(marker_) ||
        !token.endsWith(close_))
        return std::nullopt;
    const qsizetype number =
        readNumber(token.sliced(marker_.size(), token.size() - marker_.size() - close_.size()));
    return number < 0 ? std::nullopt : piece(number);
}

// Returns the length of the token that starts at `at`, or 0 when there is none. With marker "%S"
// and close "%", "x%S12%y" at 1 gives 5 and number 12. Digits that readNumber rejects still give a
// length, but the number is -1.
qsizetype NumberedPieces::tokenAt(QStringView text, qsizetype at, qsizetype *number) const
{
    if (!text.sliced(at).startsWith(marker_))
        return 0;
    const qsizetype digits = at + marker_.size();
    qsizetype end = digits;
    while (end < text.size() && text.at(end).unicode() >= u'0' && text.at(end).unicode() <= u'9')
        ++end;
    if (end == digits || !text.sliced(end).startsWith(close_))
        return 0;
    *number = readNumber(text.sliced(digits, end - digits));
    return end + close_.size() - at;
}

void NumberedPieces::putBack(qsizetype number)
{
    const qsizetype index = indexOf(number);
    // Putting a piece back twice changes nothing the second time.
    if (index < 0 || putBack_[std::size_t(index)])
        return;
    putBack_[std::size_t(index)] = true;
    --remaining_;
    const qsizetype start = index == 0 ? 0 : ends_[std::size_t(index) - 1];
    remainingSize_ -= ends_[std::size_t(index)] - start;
}

bool NumberedPieces::isPutBack(qsizetype number) const
{
    const qsizetype index = indexOf(number);
    return index >= 0 && putBack_[std::size_t(index)];
}

qsizetype NumberedPieces::readNumber(QStringView digits)
{
    // QString::number writes no leading zero; eighteen digits stay clear of overflow
    // and are more pieces than any note can make.
    if (digits.isEmpty() || digits.size() > 18 || (digits.size() > 1 && digits.front() == u'0'))
        return -1;
    qsizetype number = 0;
    for (const QChar c : digits) {
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return -1;
        number = number * 10 + (c.unicode() - u'0');
    }
    return number;
}
