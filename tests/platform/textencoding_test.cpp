#include "platform/textencoding.h"

#include <gtest/gtest.h>

#include <optional>

namespace {
const char latin1Sentence[] = "La crème brûlée du café était très réussie, à côté des gâteaux.";
}

TEST(TextEncoding, DetectReadsEachKindOfFileWithoutReplacingAnything)
{
    struct Case
    {
        const char *what;
        QByteArray bytes;
        QString text;
    };
    const QList<Case> cases = {
        {"UTF-8", QString::fromUtf8("Café – “quoted”").toUtf8(),
         QString::fromUtf8("Café – “quoted”")},
        {"empty", QByteArray(""), QString()},
        // A Latin-1 note: é is the single byte 0xE9, which is no UTF-8.
        {"Latin-1", QString::fromUtf8(latin1Sentence).toLatin1(),
         QString::fromUtf8(latin1Sentence)},
        // Windows' quotes live in 0x80-0x9F, where Latin-1 has control characters.
        {"windows-1252", QByteArray("\x93Hello\x94 \x96 caf\xe9", 14),
         QString::fromUtf8("“Hello” – café")},
    };
    for (const Case &c : cases) {
        const auto [encoding, text] = TextEncoding::detect(c.bytes);
        EXPECT_EQ(text, c.text) << c.what << " read as " << encoding.constData();
        EXPECT_FALSE(text.contains(QChar::ReplacementCharacter)) << c.what;
    }
}

TEST(TextEncoding, StrictBothWays)
{
    // A byte sequence the encoding does not define fails, it is never replaced.
    EXPECT_FALSE(TextEncoding::decode(QByteArray("a\xff", 2), "UTF-8"));
    EXPECT_FALSE(TextEncoding::decode("abc", "no-such-encoding"));
    QString error;
    EXPECT_FALSE(TextEncoding::encode(QString::fromUtf8("5 €"), "ISO-8859-1", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(TextEncoding::encode(QString::fromUtf8("café"), "ISO-8859-1"),
              QByteArray("caf\xe9", 4));
    // The last fall-back takes any byte, so detection always ends with a text.
    EXPECT_EQ(TextEncoding::fallbackEncodings().last(), QByteArray("ISO-8859-1"));
}

TEST(TextEncoding, AGuessIsTakenOnlyWhenICUIsSureOfIt)
{
    // On short texts ICU's Western and Central European guesses tie ("crème" scores
    // as ISO-8859-2's "crčme"); a tie falls through to the Western fall-backs.
    for (const QByteArray &bytes : {QByteArray("cr\xE8me"),
                                    QByteArray("caf\xE9 cr\xE8me br\xFBl\xE9"
                                               "e"),
                                    QByteArray("Gr\xFC\xDF"
                                               "e aus K\xF6ln, caf\xE9 \xE0 la cr\xE8me.\n")}) {
        const auto [encoding, text] = TextEncoding::detect(bytes);
        EXPECT_FALSE(text.contains(QChar(0x010D))) << encoding.constData(); // č
        EXPECT_EQ(TextEncoding::encode(text, encoding).value_or("<failed>"), bytes);
    }
}

// A long text read in the background is decoded in pieces: wherever a piece ends (in
// the middle of a multi-byte character, of a surrogate pair, of a CR LF, of a shift
// sequence), the text and every failure are those of the decoding in one go.
TEST(TextEncoding, DecodingInPiecesEndsAsDecodingInOneGo)
{
    const QString mixed = QString::fromUtf8("a\r\nb \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\r\nz");
    const auto utf16le = [](const QString &text) {
        return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    };
    const auto utf32le = [](const QString &text) {
        const QList<uint> units = text.toUcs4();
        return QByteArray(reinterpret_cast<const char *>(units.constData()), units.size() * 4);
    };
    struct Case
    {
        const char *what;
        QByteArray bytes;
        QByteArray encoding;
    };
    const Case cases[] = {
        {"UTF-8: two, three and four bytes, CR LF", mixed.toUtf8(), "UTF-8"},
        {"UTF-8: a sequence cut short, then more", QByteArray("ab\xE2\x82x\r\n"), "UTF-8"},
        {"UTF-8: cut short at the end", QByteArray("ab\r\n\xF0\x9F\x98"), "UTF-8"},
        {"UTF-8: a stray continuation byte",
         QByteArray("ab\x80"
                    "cd"),
         "UTF-8"},
        {"UTF-8: an overlong slash",
         QByteArray("a\xC0\xAF"
                    "b"),
         "UTF-8"},
        {"UTF-8: an encoded surrogate",
         QByteArray("a\xED\xA0\x80"
                    "b"),
         "UTF-8"},
        {"UTF-16 with its mark", QByteArray("\xFF\xFE") + utf16le(mixed), "UTF-16"},
        {"UTF-16LE", utf16le(mixed), "UTF-16LE"},
        {"UTF-16LE: an odd byte at the end", utf16le(mixed) + 'x', "UTF-16LE"},
        {"UTF-16LE: a lone high surrogate at the end", utf16le(mixed) + QByteArray("\x3D\xD8", 2),
         "UTF-16LE"},
        {"UTF-16LE: a lone low surrogate",
         utf16le(QStringLiteral("ab")) + QByteArray("\x00\xDE", 2) + utf16le(QStringLiteral("cd")),
         "UTF-16LE"},
        {"UTF-32 with its mark", QByteArray("\xFF\xFE\x00\x00", 4) + utf32le(mixed), "UTF-32"},
        {"Shift_JIS", QByteArray("a\x82\xA0\x93\xFA\r\n\x96{b"), "Shift_JIS"},
        {"GB18030: four-byte sequences", QByteArray("a\x81\x30\x81\x30\xB0\xA1\r\nb"), "GB18030"},
        {"ISO-2022-JP: shifted in and out", QByteArray("a\x1B$B$\"$$\x1B(Bb\r\n"), "ISO-2022-JP"},
        {"windows-1252: a byte it leaves undefined", QByteArray("caf\xE9\r\n\x81"), "windows-1252"},
        {"ISO-8859-1",
         QByteArray("cr\xE8me\r\nbr\xFBl\xE9"
                    "e"),
         "ISO-8859-1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QString> whole = TextEncoding::decode(c.bytes, c.encoding);
        const auto detected = TextEncoding::detect(c.bytes);
        for (qsizetype piece = 1; piece <= c.bytes.size(); ++piece) {
            SCOPED_TRACE(piece);
            bool stopped = true;
            EXPECT_EQ(TextEncoding::decodeInPieces(c.bytes, c.encoding, {}, &stopped, piece),
                      whole);
            EXPECT_FALSE(stopped);
            EXPECT_EQ(TextEncoding::detectInPieces(
                          c.bytes, [] { return false; }, piece),
                      detected);
        }
    }
    // The cases hold both outcomes.
    EXPECT_TRUE(TextEncoding::decode(cases[0].bytes, "UTF-8"));
    EXPECT_FALSE(TextEncoding::decode(cases[1].bytes, "UTF-8"));
}

// A decoding told to stop gives up before its next piece, and a stop is never taken
// for bytes the encoding does not read (which would move on to the next encoding).
TEST(TextEncoding, DecodingInPiecesStopsBeforeTheNextPiece)
{
    const QByteArray bytes = QByteArray(40, 'a') + "caf\xE9"; // no UTF-8
    for (int allowed = 0; allowed < 3; ++allowed) {
        SCOPED_TRACE(allowed);
        int asked = 0;
        const auto stop = [&] { return ++asked > allowed; };
        bool stopped = false;
        EXPECT_FALSE(TextEncoding::decodeInPieces(bytes, "ISO-8859-1", stop, &stopped, 10));
        EXPECT_TRUE(stopped);
        EXPECT_EQ(asked, allowed + 1);

        asked = 0;
        EXPECT_FALSE(TextEncoding::detectInPieces(bytes, stop, 10));
        EXPECT_EQ(asked, allowed + 1);
    }
    EXPECT_EQ(TextEncoding::detectInPieces(
                  bytes, [] { return false; }, 10),
              TextEncoding::detect(bytes));
}

// Written as UTF-8 byte for byte, four-byte characters included; a half of a
// surrogate pair is refused, never replaced, also where the text is long.
TEST(TextEncoding, Utf8WritesEveryCharacterAndRefusesAHalfPair)
{
    const QString text =
        QString::fromUtf8("Caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x80\x9Cq\xE2\x80\x9D\n")
            .repeated(1000);
    for (const char *name : {"UTF-8", "utf-8"}) {
        const std::optional<QByteArray> bytes = TextEncoding::encode(text, name);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(*bytes, text.toUtf8());
    }
    QString broken = text;
    broken[4] = QChar(0xD83D); // before the pair: a high half followed by another
    QString error;
    EXPECT_FALSE(TextEncoding::encode(broken, "UTF-8", &error).has_value());
    EXPECT_FALSE(error.isEmpty());
}
