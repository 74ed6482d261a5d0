#include "markup/numberedpieces.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Twelve pieces "p5" .. "p16" numbered from 5; the piece of 8 is put back.
NumberedPieces twelvePieces()
{
    NumberedPieces pieces(QStringLiteral("%Saved"), QStringLiteral("%"), 5);
    for (int number = 5; number <= 16; ++number)
        EXPECT_EQ(pieces.add(QStringLiteral("p%1").arg(number)), number);
    pieces.putBack(8);
    return pieces;
}

// A token names a piece only as the converter writes it, so a look-alike the user
// typed is taken exactly as a lookup of the written tokens in a table took it.
TEST(NumberedPiecesTest, TokenNamesItsPieceOnlyAsWritten)
{
    const NumberedPieces pieces = twelvePieces();
    const struct
    {
        const char16_t *token;
        const char16_t *piece; // null: names nothing
    } rows[] = {
        {u"%Saved5%", u"p5"},
        {u"%Saved16%", u"p16"},
        {u"%Saved9%", u"p9"},
        {u"%Saved8%", nullptr},                    // put back
        {u"%Saved4%", nullptr},                    // before the first number
        {u"%Saved17%", nullptr},                   // not handed out yet
        {u"%Saved05%", nullptr},                   // leading zero
        {u"%Saved016%", nullptr},                  // leading zero
        {u"%Saved%", nullptr},                     // no digits
        {u"%Saved5", nullptr},                     // no close
        {u"%Saved5%%", nullptr},                   // more after the close
        {u"x%Saved5%", nullptr},                   // more before the marker
        {u"%saved5%", nullptr},                    // another marker
        {u"%Saved\u0665%", nullptr},               // a digit outside ASCII
        {u"%Saved-5%", nullptr},                   // a sign
        {u"%Saved99999999999999999999%", nullptr}, // more digits than a count can have
        {u"%Saved18446744073709551621%", nullptr}, // would wrap round to 5
    };
    for (const auto &row : rows) {
        const QString token = QString::fromUtf16(row.token);
        const std::optional<QStringView> piece = pieces.pieceOfToken(token);
        if (row.piece) {
            ASSERT_TRUE(piece.has_value()) << qPrintable(token);
            EXPECT_EQ(piece->toString(), QString::fromUtf16(row.piece)) << qPrintable(token);
        } else {
            EXPECT_FALSE(piece.has_value()) << qPrintable(token);
        }
    }
}

TEST(NumberedPiecesTest, ZeroIsANumberLikeAnyOther)
{
    NumberedPieces pieces(QStringLiteral("%C"), QStringLiteral("%"));
    pieces.add(u"zero");
    EXPECT_EQ(pieces.token(0), QStringLiteral("%C0%"));
    ASSERT_TRUE(pieces.pieceOfToken(u"%C0%").has_value());
    EXPECT_EQ(*pieces.pieceOfToken(u"%C0%"), u"zero");
    EXPECT_FALSE(pieces.pieceOfToken(u"%C00%").has_value());
}

// Where a token starts in a text, whatever its number: the scans of the converters
// step over the whole token, a token of no piece included.
TEST(NumberedPiecesTest, TokenAtGivesItsSizeAndNumber)
{
    const NumberedPieces pieces(QStringLiteral("%%L"), QStringLiteral("%%"), 1);
    EXPECT_EQ(pieces.token(12), QStringLiteral("%%L12%%"));
    EXPECT_EQ(pieces.token(1234567890, u"\n\n"), QStringLiteral("%%L1234567890%%\n\n"));
    const struct
    {
        const char16_t *text;
        qsizetype at;
        qsizetype size;
        qsizetype number;
    } rows[] = {
        {u"ab%%L12%%cd", 2, 7, 12}, {u"%%L1%%%", 0, 6, 1},  {u"%%L012%%", 0, 8, -1},
        {u"%%L%%", 0, 0, -1},       {u"%%L12%", 0, 0, -1},  {u"%%L1x%%", 0, 0, -1},
        {u"a%%L1%%", 0, 0, -1},     {u"%%%L1%%", 0, 0, -1}, {u"%%%L1%%", 1, 6, 1},
        {u"%%L\u0661%%", 0, 0, -1},
    };
    for (const auto &row : rows) {
        const QString text = QString::fromUtf16(row.text);
        qsizetype number = -1;
        EXPECT_EQ(pieces.tokenAt(text, row.at, &number), row.size) << qPrintable(text);
        if (row.size > 0)
            EXPECT_EQ(number, row.number) << qPrintable(text);
    }
}

// Pieces written straight into the store lie beside added ones; the counts follow
// the pieces put back.
TEST(NumberedPiecesTest, WrittenAndAddedPiecesKeepTheirPlacesAndCounts)
{
    NumberedPieces pieces(QStringLiteral("%C"), QStringLiteral("%"));
    pieces.add(u"first");
    pieces.pieceText() += QStringLiteral("sec");
    pieces.pieceText() += QStringLiteral("ond");
    EXPECT_EQ(pieces.endPiece(), 1);
    EXPECT_EQ(pieces.endPiece(), 2); // nothing written: an empty piece
    pieces.add(u"fourth");
    EXPECT_EQ(*pieces.piece(0), u"first");
    EXPECT_EQ(*pieces.piece(1), u"second");
    ASSERT_TRUE(pieces.piece(2).has_value());
    EXPECT_TRUE(pieces.piece(2)->isEmpty());
    EXPECT_EQ(*pieces.piece(3), u"fourth");
    EXPECT_EQ(pieces.remaining(), 4);
    EXPECT_EQ(pieces.remainingSize(), 5 + 6 + 0 + 6);

    pieces.putBack(1);
    pieces.putBack(1); // a second time changes nothing
    pieces.putBack(9); // no such piece
    EXPECT_TRUE(pieces.isPutBack(1));
    EXPECT_FALSE(pieces.isPutBack(0));
    EXPECT_EQ(pieces.remaining(), 3);
    EXPECT_EQ(pieces.remainingSize(), 5 + 0 + 6);
    EXPECT_EQ(*pieces.piece(3), u"fourth");
}

// A new text goes on with the numbers of the last one: a token left over from it
// names nothing.
TEST(NumberedPiecesTest, ClearedStoreNumbersOnWhereAsked)
{
    NumberedPieces pieces(QStringLiteral("%C"), QStringLiteral("%"));
    pieces.add(u"a");
    pieces.add(u"b");
    pieces.clear(pieces.nextNumber());
    EXPECT_EQ(pieces.count(), 0);
    EXPECT_EQ(pieces.remaining(), 0);
    EXPECT_FALSE(pieces.pieceOfToken(u"%C0%").has_value());
    EXPECT_EQ(pieces.add(u"c"), 2);
    EXPECT_EQ(*pieces.pieceOfToken(u"%C2%"), u"c");
    EXPECT_FALSE(pieces.pieceOfToken(u"%C1%").has_value());
}

} // namespace
