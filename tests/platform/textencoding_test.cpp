#include "platform/textencoding.h"

#include <gtest/gtest.h>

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
    for (const QByteArray &bytes :
         {QByteArray("cr\xE8me"), QByteArray("caf\xE9 cr\xE8me br\xFBl\xE9e"),
          QByteArray("Gr\xFC\xDF"
                     "e aus K\xF6ln, caf\xE9 \xE0 la cr\xE8me.\n")}) {
        const auto [encoding, text] = TextEncoding::detect(bytes);
        EXPECT_FALSE(text.contains(QChar(0x010D))) << encoding.constData(); // č
        EXPECT_EQ(TextEncoding::encode(text, encoding).value_or("<failed>"), bytes);
    }
}
