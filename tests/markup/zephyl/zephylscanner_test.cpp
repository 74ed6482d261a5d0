/*
 * Checks that each ZephylScanner function returns the same match ranges as the regular expression
 * it is compared with. expectSameAsPattern runs both the Regex and the scanner over a list of
 * texts and compares their whole-match ranges, text by text. The texts are the fixed cases a test
 * supplies plus 20000 random short strings built from a small alphabet of the characters that
 * matter to that pattern. A test fails if any text gives a different list of ranges, and the first
 * five differences are printed.
 */
#include "markup/zephyl/zephylscanner.h"
#include "platform/regex.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>

namespace {

std::string escaped(const QString &text)
{
    std::string out;
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f && c != u'\\')
            out += char(c.unicode());
        else
            out += "\\u{" + QString::number(c.unicode(), 16).toStdString() + "}";
    }
    return out;
}

// Writes each range as [location,length); a match at 2 of length 5 prints "[2,5)".
std::string describe(const QList<TextRange> &ranges)
{
    std::string out;
    for (const TextRange &range : ranges)
        out += "[" + std::to_string(range.location) + "," + std::to_string(range.length) + ")";
    return out;
}

// Collects only group 0, the span of the whole match, so the scanner must agree on full match
// spans and not on capture groups.
QList<TextRange> regexRanges(const Regex &regex, const QString &text)
{
    QList<TextRange> ranges;
    for (const RegexMatch &match : regex.matches(text))
        ranges.append(match.range(0));
    return ranges;
}

// The scanner must find what the pattern it stands in for finds. Short random
// texts over the characters that matter keep the pattern itself fast.
void expectSameAsPattern(const QString &pattern, RegexOptions options, const char *alphabet,
                         const std::function<QList<TextRange>(const QString &)> &scanner,
                         const QStringList &fixed = {})
{
    const Regex regex(pattern, options);
    // ASSERT_TRUE returns from this void helper, so an invalid pattern stops before any text is
    // compared.
    ASSERT_TRUE(regex.isValid()) << regex.errorString().toStdString();
    QStringList texts = fixed;
    // A fixed seed makes every run produce the same random texts, so a reported failure can be
    // reproduced.
    QRandomGenerator random(20240611);
    const QString characters = QString::fromUtf8(alphabet);
    for (int i = 0; i < 20000; ++i) {
        QString text;
        // The upper bound is exclusive, so random texts are 1 to 27 characters long.
        const int length = random.bounded(1, 28);
        for (int k = 0; k < length; ++k)
            text += characters.at(random.bounded(characters.size()));
        texts.append(text);
    }
    int failures = 0;
    for (const QString &text : std::as_const(texts)) {
        const QList<TextRange> expected = regexRanges(regex, text);
        const QList<TextRange> actual = scanner(text);
        // Because of the short-circuit, failures is counted only on a mismatch; every mismatch is
        // counted but only the first five are printed.
        if (expected != actual && ++failures <= 5) {
            ADD_FAILURE() << "text \"" << escaped(text) << "\": pattern " << describe(expected)
                          << ", scanner " << describe(actual);
        }
    }
    EXPECT_EQ(failures, 0);
}

// The fixed texts cover a path preceded by =" or followed by ", runs of dots, and one extension
// followed directly by another.
TEST(ZephylScannerTest, ImagePathsOfThePieceStore)
{
    expectSameAsPattern(
        QStringLiteral("(?<!=\\\")(([a-zA-Z0-9-\\.\\:\\&\\/\\_%])+\\.+(jpg|png|gif))(?!\\\")"),
        RegexOption::None, "a..png.jpgif\"=/:& x-",
        [](const QString &text) {
            return ZephylScanner::mediaPaths(
                text, {QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("gif")});
        },
        {QStringLiteral("=\"a.png x"), QStringLiteral("=\"ab.png x"), QStringLiteral("a.png\""),
         QStringLiteral("a.png.gif\""), QStringLiteral("a.pngb.gif"), QStringLiteral(".png"),
         QStringLiteral("..png"), QStringLiteral("x.png.png")});
}

TEST(ZephylScannerTest, VideoAndAudioPaths)
{
    // Each extension gets its own pattern through arg and is scanned on its own.
    for (const char *extension : {"mp4", "mp3"}) {
        const QString ext = QString::fromLatin1(extension);
        expectSameAsPattern(
            QStringLiteral("(?<!=\\\")(([a-zA-Z0-9-\\.\\:\\&\\/\\_%])+\\.+(%1))(?!\\\")").arg(ext),
            RegexOption::None, "a..mp34\"=/ ",
            [&ext](const QString &text) { return ZephylScanner::mediaPaths(text, {ext}); });
    }
}

// This pattern's class has no dot, colon or ampersand, and the aligned form requires ->left,
// ->right or ->center; "a.png->lef" must give no match.
TEST(ZephylScannerTest, ImagePathsOfTheEntityPass)
{
    expectSameAsPattern(QStringLiteral("(?<!=\")(([a-zA-Z0-9-\\/\\_%])+\\.+(jpg|png|gif))(?!\")"),
                        RegexOption::None, "a..pngjif\"=/ -:", ZephylScanner::imagePaths,
                        {QStringLiteral("=\"a.png x"), QStringLiteral("a.pngb.gif")});
    expectSameAsPattern(
        QStringLiteral("(?<!=\")(([a-zA-Z0-9-\\/\\_%])+\\.+(jpg|png|gif))->((left|right|center))"),
        RegexOption::None, "a.png->lefrightcn\"= ", ZephylScanner::alignedImagePaths,
        {QStringLiteral("a.png->left"), QStringLiteral("=\"ab.gif->center"),
         QStringLiteral("a.png->lef")});
}

// Fixed texts cover numbered and bulleted items, a block without a closing blank line and a
// leading carriage return.
TEST(ZephylScannerTest, ListBlocks)
{
    expectSameAsPattern(
        QStringLiteral("(?m)(^([^A-Za-z ]{0,})([0-9])\\.[ \\t]{1,}|^([^A-Za-z0-9 ]{0,})([*\\-+])"
                       "[ \\t]{1,})(.*?)\\n\\n"),
        RegexOption::DotMatchesLineSeparators, "1.  \t\n\n\n-*+a:\r\xc3\xa9\xe2\x80\xa8",
        ZephylScanner::listBlocks,
        {QStringLiteral("1. a\n\n"), QStringLiteral("12\n- a\n\n"), QStringLiteral("1.\t\n\n5.\ta"),
         QStringLiteral("- a\n2. b\n\n"), QStringLiteral("\r\n- a\n\n")});
}

// The cases cover extra colons before or after ::, and a block followed by a second :: with no
// closing blank line.
TEST(ZephylScannerTest, DefinitionBlocks)
{
    expectSameAsPattern(QStringLiteral("(?m)^([^A-Za-z\\t ]{0,})(::)[ \\t]{0,}(.*?)\\n\\n"),
                        RegexOption::DotMatchesLineSeparators, ":::  \t\n\n\na.1\r",
                        ZephylScanner::definitionBlocks,
                        {QStringLiteral(":: a : b\n\n"), QStringLiteral("1:::\n\n"),
                         QStringLiteral("::\t\n\n::x")});
}

} // namespace
