/*
 * Tests the HTML entity table and the encoder and decoder built on it. The table must hold exactly
 * the semicolon-terminated references of the JSON list named by LOREWICK_ENTITY_LIST, with three
 * names mapped to a plain space. The encoder writes named references for ASCII punctuation and
 * named non-ASCII characters, and leaves the rest unchanged. The decoder replaces named and
 * numeric references, drops unknown names that have the shape of a reference, and keeps numeric
 * forms that are out of range or malformed. A seeded random round trip checks that decoding undoes
 * encoding and that every "&" the encoder writes begins a table name.
 */
#include "markup/htmlentities.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

namespace {
// One input and the exact string expected from it, as UTF-16 literals so that characters beyond
// the BMP can be written with \U escapes.
struct Case
{
    const char16_t *input;
    const char16_t *expected;
};

// Reads the literal up to its terminating zero, so a \U escape arrives as its surrogate pair.
QString s(const char16_t *text)
{
    return QString::fromUtf16(text);
}
} // namespace

TEST(HTMLEntitiesTable, HoldsEveryHtml5ReferenceWithASemicolon)
{
    const auto table = HTMLEntities::htmlEntities();
    // Pins the count of semicolon-terminated names; it changes if the list or the three departures
    // change.
    EXPECT_EQ(table.size(), 2125);
    EXPECT_EQ(table.value(u"&amp;"_qs), u"&"_qs);
    EXPECT_EQ(table.value(u"&AMP;"_qs), u"&"_qs);
    EXPECT_EQ(table.value(u"&auml;"_qs), u"\u00E4"_qs);
    EXPECT_EQ(table.value(u"&Auml;"_qs), u"\u00C4"_qs);
    EXPECT_EQ(table.value(u"&Afr;"_qs), s(u"\U0001D504"));
    EXPECT_EQ(table.value(u"&nvlt;"_qs), u"<\u20D2"_qs);
    EXPECT_FALSE(table.contains(u"&amp"_qs)) << "legacy forms without ';' stay out";
    // Our three departures from the standard: they stand for a plain space.
    for (const char16_t *name : {u"&NewLine;", u"&nbsp;", u"&NonBreakingSpace;"})
        EXPECT_EQ(table.value(s(name)), u" "_qs) << s(name).toStdString();
}

// The table is built from the list of references in the sources: every reference
// with ";" is in it with the list's characters, but for our three departures.
TEST(HTMLEntitiesTable, IsMadeFromTheListInTheSources)
{
    QFile file(QStringLiteral(LOREWICK_ENTITY_LIST));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << LOREWICK_ENTITY_LIST;
    const QJsonObject list = QJsonDocument::fromJson(file.readAll()).object();
    // An unreadable or empty JSON document parses to an empty object, and the per-key loop would
    // then check nothing; this guard makes the loop meaningful.
    ASSERT_GT(list.size(), 2000);
    const QSet<QString> departures{u"&NewLine;"_qs, u"&nbsp;"_qs, u"&NonBreakingSpace;"_qs};
    const auto table = HTMLEntities::htmlEntities();
    qsizetype withSemicolon = 0;
    for (auto it = list.constBegin(); it != list.constEnd(); ++it) {
        // Legacy names without ";" are neither counted nor looked up, since the table leaves them
        // out.
        if (!it.key().endsWith(u';'))
            continue;
        ++withSemicolon;
        const QString expected = departures.contains(it.key())
                                     ? u" "_qs
                                     : it.value().toObject().value(u"characters").toString();
        EXPECT_EQ(table.value(it.key()), expected) << qPrintable(it.key());
    }
    // With every listed key checked above, an equal size also shows that the table has no keys
    // beyond the list.
    EXPECT_EQ(table.size(), withSemicolon);
}

TEST(HTMLEntitiesTable, ValuesAndNamesHaveTheShapeTheEncoderReliesOn)
{
    const auto table = HTMLEntities::htmlEntities();
    QHash<QString, int> namesPerValue;
    QStringList valuesWithLettersOrDigits;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        const QString &name = it.key();
        // Each name is "&", at least one ASCII letter or digit, and ";". The encoder's output can
        // then be split at the first ";" after "&".
        ASSERT_TRUE(name.size() > 2 && name.startsWith(u'&') && name.endsWith(u';'))
            << qPrintable(name);
        for (qsizetype i = 1; i < name.size() - 1; ++i)
            ASSERT_TRUE(name.at(i).unicode() < 128 && name.at(i).isLetterOrNumber())
                << qPrintable(name);
        ASSERT_FALSE(it.value().isEmpty());
        // Counts how many names share each value. 437 of the 1510 distinct values have two or more
        // names, so the encoder must pick one of them.
        ++namesPerValue[it.value()];
        // Records any value holding an ASCII letter or digit. Only "&fjlig;" (value "fj") may,
        // which is why "fjord" encodes to "&fjlig;ord".
        for (QChar c : it.value())
            if (c.unicode() < 128 && c.isLetterOrNumber()) {
                valuesWithLettersOrDigits << name;
                break;
            }
    }
    EXPECT_EQ(namesPerValue.size(), 1510);
    EXPECT_EQ(
        std::count_if(namesPerValue.cbegin(), namesPerValue.cend(), [](int n) { return n >= 2; }),
        437);
    EXPECT_EQ(valuesWithLettersOrDigits, QStringList{u"&fjlig;"_qs});
}

// The table is returned by value: editing one copy changes neither a later call nor the decoder's
// own lookups.
TEST(HTMLEntitiesTable, EveryCallGivesAnIndependentTable)
{
    auto first = HTMLEntities::htmlEntities();
    first.remove(u"&lt;"_qs);
    first.insert(u"&mine;"_qs, u"x"_qs);
    const auto second = HTMLEntities::htmlEntities();
    EXPECT_TRUE(second.contains(u"&lt;"_qs));
    EXPECT_FALSE(second.contains(u"&mine;"_qs));
    EXPECT_EQ(HTMLEntities::removingHTMLEntities(u"&lt;"_qs), u"<"_qs);
}

TEST(HTMLEntitiesEncode, WritesNamedReferences)
{
    const Case cases[] = {
        {u"Fish & Chips", u"Fish &amp; Chips"},
        {u"1.5", u"1&period;5"},
        {u"a\n\u00A0b c", u"a\n\u00A0b c"}, // line feed, no-break space and space stay
        {u"\t", u"&Tab;"},
        {u"&lt;", u"&amp;lt;"}, // references already in the text are text
        {u"&amp;", u"&amp;amp;"},
        {u"\u00C4\u00E4", u"&Auml;&auml;"},
        // Where a value has several names the table's order picks one; pin it.
        {u"a<b", u"a&lt;b"},
        {u"x|y", u"x&vert;y"},
        {u"\"q\"", u"&quot;q&quot;"},
        {u"\u00A9", u"&copy;"},
        {u"fjord", u"&fjlig;ord"},
        {u"a-b~c 09 XYZ", u"a-b~c 09 XYZ"},
        {u"x;y", u"x;y"},
        {u"<\u20D2", u"&nvlt;"}, // a sequence is written under its own name
        {u"\U0001D504", u"&Afr;"},
        {u"caf\u00E9, na\u00EFve", u"caf&eacute;&comma; na&iuml;ve"},
        {u"\u4E2D\u6587", u"\u4E2D\u6587"}, // no name: unchanged
        {u"", u""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HTMLEntities::encodeEntitiesInString(s(c.input)), s(c.expected))
            << qPrintable(s(c.input));
}

// Walks printable ASCII from "!" to "~", skipping letters and digits.
TEST(HTMLEntitiesEncode, EveryAsciiPunctuationButHyphenAndTildeGetsAName)
{
    for (char16_t c = 0x21; c < 0x7F; ++c) {
        const QChar ch(c);
        if (ch.isLetterOrNumber())
            continue;
        const QString encoded = HTMLEntities::encodeEntitiesInString(QString(ch));
        // Hyphen, tilde and semicolon stay as they are; every other punctuation mark must become a
        // reference with at least one character between "&" and ";".
        if (c == u'-' || c == u'~' || c == u';')
            EXPECT_EQ(encoded, QString(ch));
        else
            EXPECT_TRUE(encoded.startsWith(u'&') && encoded.endsWith(u';') && encoded.size() > 2)
                << char(c) << " -> " << qPrintable(encoded);
    }
}

TEST(HTMLEntitiesDecode, ReplacesReferences)
{
    // Numeric references decode only for valid scalar values. Zero, surrogates, values above
    // 0x10FFFF, overflowing digits, empty digits and trailing letters all stay as written.
    const Case cases[] = {
        {u"x &lt; y", u"x < y"},
        {u"&nbsp;|&NewLine;|&NonBreakingSpace;", u" | | "},
        {u"fish & chips", u"fish & chips"},
        {u"&Amp;", u""}, // a name the table does not have is dropped
        {u"&auml;&Auml;&AMP;", u"\u00E4\u00C4&"},
        {u"&Afr;&fjlig;", u"\U0001D504fj"},
        {u"&amp;lt;", u"&lt;"}, // one level only
        {u"a&", u"a&"},
        {u"&;", u"&;"},
        // A stray "&" is text: it must not swallow the words up to a later ";".
        {u"Tom & Jerry; &lt;3", u"Tom & Jerry; <3"},
        {u"R&D;x", u"Rx"}, // but "&D;" has the shape of a reference: dropped
        {u"&#233;&#xE9;&#XE9;&#x1D504;", u"\u00E9\u00E9\u00E9\U0001D504"},
        {u"&#0;&#xD800;&#x110000;&#99999999999;", u"&#0;&#xD800;&#x110000;&#99999999999;"},
        {u"&#;&#x;&#12a;", u"&#;&#x;&#12a;"},
        {u"", u""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HTMLEntities::removingHTMLEntities(s(c.input)), s(c.expected))
            << qPrintable(s(c.input));
}

// Whatever the text, decoding what the encoder wrote gives it back, and every "&"
// the encoder writes begins a reference of the table.
TEST(HTMLEntitiesRoundTrip, DecodingTheEncodedTextGivesTheOriginal)
{
    const auto table = HTMLEntities::htmlEntities();
    QStringList valuePool = table.values();
    valuePool.removeDuplicates();
    // Characters chosen to sit next to references: "&", ";", "#", blanks, digits and the letters
    // of "amp" and "fj".
    const QString specials = u"&;# \n\t\u00A0-~fjx0123456789amp<>\""_qs;

    // A fixed seed makes every run build the same 1500 texts, so a failure can be reproduced.
    QRandomGenerator random(20261214);
    for (int round = 0; round < 1500; ++round) {
        QString text;
        // Each text has 1 to 23 pieces, since the upper bound is exclusive.
        const int pieces = random.bounded(1, 24);
        for (int p = 0; p < pieces; ++p) {
            // Picks one of four kinds: a table value, a special character, any code point, or
            // printable ASCII.
            switch (random.bounded(4)) {
            case 0:
                text += valuePool.at(random.bounded(valuePool.size()));
                break;
            case 1:
                text += specials.at(random.bounded(specials.size()));
                break;
            case 2: {
                // Any code point but a lone surrogate.
                char32_t cp = random.bounded(1u, 0x110000u);
                if (cp >= 0xD800 && cp <= 0xDFFF)
                    cp = 0xE000;
                text += QString::fromUcs4(&cp, 1);
                break;
            }
            default:
                text += QChar(char16_t(random.bounded(0x20, 0x7F)));
            }
        }
        const QString encoded = HTMLEntities::encodeEntitiesInString(text);
        // ASSERT ends the test at the first text that fails, and prints its encoded form.
        ASSERT_EQ(HTMLEntities::removingHTMLEntities(encoded), text)
            << "encoded: " << qPrintable(encoded);
        // Names contain no ";", so the first ";" after each "&" closes that reference. For
        // example, "x&vert;y;" yields "&vert;", and the trailing literal ";" is never reached from
        // an "&".
        for (qsizetype at = encoded.indexOf(u'&'); at >= 0; at = encoded.indexOf(u'&', at + 1)) {
            const qsizetype end = encoded.indexOf(u';', at);
            ASSERT_GT(end, at);
            ASSERT_TRUE(table.contains(encoded.mid(at, end + 1 - at)))
                << qPrintable(encoded.mid(at, end + 1 - at));
        }
    }
}
