/*
 * Tests the token helpers: Unicode character classes, splitting text into words trimmed of edge
 * punctuation, and reading a text as a number in a locale and spelling it out. They also cover
 * removing points inside abbreviations and numbers and marks before quotation characters, and
 * counting sentences. The number locale comes from an override when one is set, else from LC_ALL,
 * LC_NUMERIC and LANG. EnvironmentGuard and the NumberLocaleTest fixture put both back after each
 * test.
 */
#include "editor/texttokens.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <optional>

namespace {
// Restores an environment variable when the test is over.
class EnvironmentGuard
{
public:
    // Saves the value only when the variable is set, so the destructor can tell a variable to
    // unset again from one to restore, even one that was set empty.
    explicit EnvironmentGuard(const char *name) : name_(name)
    {
        if (qEnvironmentVariableIsSet(name))
            saved_ = qgetenv(name);
    }
    ~EnvironmentGuard()
    {
        if (saved_)
            qputenv(name_, *saved_);
        else
            qunsetenv(name_);
    }
    // nullptr unsets the variable. An empty string sets it empty, which the locale lookup treats
    // as not given, as the second environment row shows.
    void set(const char *value) const
    {
        if (value)
            qputenv(name_, value);
        else
            qunsetenv(name_);
    }

private:
    // Not copied: the tests pass string literals, which outlive the guard.
    const char *name_;
    std::optional<QByteArray> saved_;
};

class NumberLocaleTest : public ::testing::Test
{
protected:
    // Lifts the override, so later tests read the locale from the environment again.
    void TearDown() override { TextTokens::overrideNumberLocaleForTesting(std::nullopt); }
};
} // namespace

TEST(TextTokensTest, CharacterClasses)
{
    struct Case
    {
        char32_t c;
        bool whiteSpaceAndNewline;
        bool whiteSpace;
        bool newline;
        bool alphanumeric;
    };
    // From the rows: line feed, \v, \r, U+0085, U+2028 and U+2029 are newlines but not white
    // space. isWhiteSpace holds for blanks, tab and space separators, and isWhiteSpaceAndNewline
    // for both groups. Alphanumeric means letters, marks and numbers, beyond the BMP too, and
    // excludes symbols and punctuation.
    const Case cases[] = {
        {U' ', true, true, false, false},
        {U'\t', true, true, false, false},
        {U'\n', true, false, true, false},
        {U'\v', true, false, true, false},
        {U'\r', true, false, true, false},
        {0x85, true, false, true, false},
        {0xA0, true, true, false, false},   // no-break space is Zs
        {0x3000, true, true, false, false}, // ideographic space
        {0x2028, true, false, true, false},
        {0x2029, true, false, true, false},
        {0x200B, false, false, false, false}, // zero-width space is a format character
        {U'a', false, false, false, true},
        {0x0301, false, false, false, true}, // combining acute: a mark
        {U'7', false, false, false, true},
        {0xBD, false, false, false, true}, // "½" is a number (No)
        {0x65E5, false, false, false, true},
        {0x1D400, false, false, false, true}, // mathematical bold A, beyond the BMP
        {U'#', false, false, false, false},
        {0x1F600, false, false, false, false}, // an emoji is a symbol
    };
    for (const Case &row : cases) {
        // Code points are traced in hex to match U+ notation.
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << unsigned(row.c));
        EXPECT_EQ(TextTokens::isWhiteSpaceAndNewline(row.c), row.whiteSpaceAndNewline);
        EXPECT_EQ(TextTokens::isWhiteSpace(row.c), row.whiteSpace);
        EXPECT_EQ(TextTokens::isNewline(row.c), row.newline);
        EXPECT_EQ(TextTokens::isAlphanumeric(row.c), row.alphanumeric);
    }
}

TEST(TextTokensTest, WordTokensAreSplitAtEveryBlankAndTrimmedOfPunctuation)
{
    struct Case
    {
        QString text;
        QStringList tokens;
    };
    // A token is cut at each white space or newline, so runs of them give no empty tokens, and is
    // then trimmed at both ends. A token made only of punctuation or symbols, like "**" or "...",
    // vanishes.
    const Case cases[] = {
        {QString(), {}},
        {QStringLiteral(" \n\t "), {}},
        {QStringLiteral("Hello, world!"), {"Hello", "world"}},
        {QStringLiteral("a  b\n\nc"), {"a", "b", "c"}},
        {QStringLiteral("# Title **bold** _x_"), {"Title", "bold", "x"}},
        {QStringLiteral("# ** -- ..."), {}},
        {QStringLiteral("He said \u00ABStop!\u00BB"), {"He", "said", "Stop"}},
        // Inner punctuation stays: only the edges are trimmed.
        {QStringLiteral("l'\u00E9t\u00E9 e-mail (U.S.A.)"), {"l'\u00E9t\u00E9", "e-mail", "U.S.A"}},
        {QStringLiteral("\u65E5\u672C\u8A9E\u3002 \u30C6\u30AD\u30B9\u30C8"),
         {"\u65E5\u672C\u8A9E", "\u30C6\u30AD\u30B9\u30C8"}},
        {QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440!"),
         {"\u041F\u0440\u0438\u0432\u0435\u0442", "\u043C\u0438\u0440"}},
        // No-break space separates; a zero-width space does not.
        {QStringLiteral("a\u00A0b c\u200Bd"), {"a", "b", "c\u200Bd"}},
        // Surrogate pairs are trimmed or kept whole.
        {QStringLiteral("\U0001F600word\U0001F600 \U0001D400\U0001D401"),
         {"word", "\U0001D400\U0001D401"}},
        {QStringLiteral("\U0001F600"), {}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(TextTokens::wordTokens(row.text), row.tokens);
    }
}

TEST(TextTokensTest, OnlyATextTheLocaleReadsWholeAsANumberIsSpelledOut)
{
    struct Case
    {
        const char *locale;
        QString text;
        bool number;
    };
    // The whole text must parse: a blank at either end, a suffix as in "2nd" or "50%", or a second
    // point makes it no number, while a sign, a leading point and an exponent are allowed.
    // Grouping and decimal marks follow the locale, so "3,5" is a number for de_DE only and "3.5"
    // for en_US only.
    const Case cases[] = {
        {"en_US", QStringLiteral("1,000"), true},
        {"en_US", QStringLiteral("3.5"), true},
        {"en_US", QStringLiteral("42"), true},
        {"en_US", QStringLiteral("-42"), true},
        {"en_US", QStringLiteral("1,234,567.89"), true},
        {"en_US", QStringLiteral(".5"), true},
        {"en_US", QStringLiteral("1e3"), true},
        {"en_US", QStringLiteral("\u0663\u0664"), true}, // digits of other scripts
        {"en_US", QStringLiteral("\uFF11\uFF12\uFF13"), true},
        {"en_US", QStringLiteral("2nd"), false},
        {"en_US", QStringLiteral("12.3.4"), false},
        {"en_US", QStringLiteral("3,5"), false},
        {"en_US", QStringLiteral("50%"), false},
        {"en_US", QStringLiteral(" 42"), false},
        {"en_US", QStringLiteral("42 "), false},
        {"en_US", QStringLiteral("-"), false},
        {"en_US", QStringLiteral("abc"), false},
        {"en_US", QString(), false},
        {"de_DE", QStringLiteral("1.000,5"), true},
        {"de_DE", QStringLiteral("3,5"), true},
        {"de_DE", QStringLiteral("-7"), true},
        {"de_DE", QStringLiteral("1,234,567.89"), false},
        {"de_DE", QStringLiteral("3.5"), false},
        {"root", QStringLiteral("1,000.25"), true},
        {"hi_IN", QStringLiteral("\u0967\u0968\u0969"), true}, // Devanagari digits
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(testing::Message() << row.locale << " " << row.text.toStdString());
        // A null result means no number; the words themselves are checked in SpelledOutNumbers.
        EXPECT_EQ(!TextTokens::spelledOutNumber(row.text, QLatin1String(row.locale)).isNull(),
                  row.number);
    }
}

// The one-argument form uses the current number locale, set here by the override and lifted by the
// fixture.
TEST_F(NumberLocaleTest, TheCurrentLocaleDecides)
{
    TextTokens::overrideNumberLocaleForTesting(QStringLiteral("en_US"));
    EXPECT_FALSE(TextTokens::spelledOutNumber(QStringLiteral("3.5")).isNull());
    EXPECT_TRUE(TextTokens::spelledOutNumber(QStringLiteral("3,5")).isNull());
    TextTokens::overrideNumberLocaleForTesting(QStringLiteral("de_DE"));
    EXPECT_TRUE(TextTokens::spelledOutNumber(QStringLiteral("3.5")).isNull());
    EXPECT_FALSE(TextTokens::spelledOutNumber(QStringLiteral("3,5")).isNull());
}

TEST_F(NumberLocaleTest, TheNumberLocaleComesFromTheEnvironment)
{
    struct Case
    {
        const char *lcAll;
        const char *lcNumeric;
        const char *lang;
        const char *locale;
    };
    // Precedence from the rows: a non-empty LC_ALL wins, and an empty one falls through to
    // LC_NUMERIC, then LANG. The part from "." and the "@" part are dropped, and C, POSIX or
    // nothing set give "root".
    const Case cases[] = {
        {"de_DE.UTF-8@euro", "fr_FR.UTF-8", "en_US.UTF-8", "de_DE"},
        {"", "fr_FR.UTF-8", "en_US.UTF-8", "fr_FR"},
        {nullptr, nullptr, "en_GB.UTF-8", "en_GB"},
        {nullptr, nullptr, "C.UTF-8", "root"},
        {"POSIX", nullptr, "de_DE", "root"},
        {nullptr, nullptr, nullptr, "root"},
    };
    // Made before the loop, so all three variables come back when the test ends.
    const EnvironmentGuard lcAll("LC_ALL");
    const EnvironmentGuard lcNumeric("LC_NUMERIC");
    const EnvironmentGuard lang("LANG");
    for (const Case &row : cases) {
        lcAll.set(row.lcAll);
        lcNumeric.set(row.lcNumeric);
        lang.set(row.lang);
        EXPECT_EQ(TextTokens::currentNumberLocale(), QLatin1String(row.locale));
    }
    // An override wins over the environment until it is lifted.
    lang.set("en_US.UTF-8");
    lcAll.set(nullptr);
    lcNumeric.set(nullptr);
    TextTokens::overrideNumberLocaleForTesting(QStringLiteral("sv_SE"));
    EXPECT_EQ(TextTokens::currentNumberLocale(), QStringLiteral("sv_SE"));
    TextTokens::overrideNumberLocaleForTesting(std::nullopt);
    // After the override is lifted the answer is en_US from LANG, not the "root" of the last table
    // row, so the environment is read afresh.
    EXPECT_EQ(TextTokens::currentNumberLocale(), QStringLiteral("en_US"));
}

TEST(TextTokensTest, SpelledOutNumbers)
{
    EXPECT_EQ(TextTokens::spelledOutNumber(QStringLiteral("42"), QStringLiteral("en_US")),
              QStringLiteral("forty-two"));
    EXPECT_EQ(TextTokens::spelledOutNumber(QStringLiteral("1,000"), QStringLiteral("en_US")),
              QStringLiteral("one thousand"));
    // German's rules put soft hyphens between the parts of a compound: the words
    // come without them, as the user would type them.
    EXPECT_EQ(TextTokens::spelledOutNumber(QStringLiteral("42"), QStringLiteral("de_DE")),
              QStringLiteral("zweiundvierzig"));
    // The C locale reads numbers as the root locale does and writes them in English.
    EXPECT_EQ(TextTokens::spelledOutNumber(QStringLiteral("42"), QStringLiteral("root")),
              QStringLiteral("forty-two"));
    // A suffix or an empty text gives a null string, not an empty one.
    EXPECT_TRUE(
        TextTokens::spelledOutNumber(QStringLiteral("2nd"), QStringLiteral("en_US")).isNull());
    EXPECT_TRUE(TextTokens::spelledOutNumber(QString(), QStringLiteral("en_US")).isNull());
}

TEST(TextTokensTest, PointCleaning)
{
    struct Case
    {
        // Each row names the pass to run, so the three cleaning functions share one table.
        QString (*clean)(const QString &);
        QString text;
        QString cleaned;
    };
    // Worked rows: cleanDotsInNumbers turns "1.2.3" into "12.3", so only the point between 1 and 2
    // goes, and points not between two digits, as in "v1. 2.x", stay.
    // cleanInclusiveSentencesInText drops both a sentence mark and the quotation character right
    // after it, so the "!" and the closing mark after "Stop" both go.
    const Case cases[] = {
        {&TextTokens::cleanDotsInAlpha, QStringLiteral("e.g. this"), QStringLiteral("eg this")},
        {&TextTokens::cleanDotsInAlpha, QStringLiteral("the U.S.A. team"),
         QStringLiteral("the USA team")},
        // An abbreviation that closes a sentence keeps one point.
        {&TextTokens::cleanDotsInAlpha, QStringLiteral("in the U.S.. Then"),
         QStringLiteral("in the US. Then")},
        {&TextTokens::cleanDotsInAlpha, QStringLiteral("i.e., so"), QStringLiteral("ie, so")},
        // Nothing after the last point: the pattern's closing part finds nothing.
        {&TextTokens::cleanDotsInAlpha, QStringLiteral("see e.g."), QStringLiteral("see e.g.")},
        // One letter and point alone is no abbreviation.
        {&TextTokens::cleanDotsInAlpha, QStringLiteral("Plan B. Then"),
         QStringLiteral("Plan B. Then")},
        {&TextTokens::cleanDotsInNumbers, QStringLiteral("Pi is 3.14."),
         QStringLiteral("Pi is 314.")},
        {&TextTokens::cleanDotsInNumbers, QStringLiteral("1.2.3"), QStringLiteral("12.3")},
        {&TextTokens::cleanDotsInNumbers, QStringLiteral("v1. 2.x a.b"),
         QStringLiteral("v1. 2.x a.b")},
        {&TextTokens::cleanDotsInNumbers, QStringLiteral("\u0663.\u0664"),
         QStringLiteral("\u0663\u0664")},
        {&TextTokens::cleanInclusiveSentencesInText,
         QStringLiteral("He said \u00ABStop!\u00BB and left."),
         QStringLiteral("He said \u00ABStop and left.")},
        {&TextTokens::cleanInclusiveSentencesInText,
         QStringLiteral("\"Go.\" \u201CWhy?\u201D \u300CNo:\u300D end."),
         QStringLiteral("\"Go \u201CWhy \u300CNo end.")},
        // Only a mark directly before the quotation character goes.
        {&TextTokens::cleanInclusiveSentencesInText, QStringLiteral("Go. \"x\"!"),
         QStringLiteral("Go. \"x\"!")},
        {&TextTokens::cleanInclusiveSentencesInText, QString(), QString()},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(row.clean(row.text), row.cleaned);
    }
}

TEST(TextTokensTest, CleaningWithAnyPattern)
{
    struct Case
    {
        QString pattern;
        QString text;
        QString cleaned;
    };
    // Matching ignores letter case, as "Q." is cleaned by "q\."; a pattern that fails to compile
    // and an empty text both come back unchanged.
    const Case cases[] = {
        {QStringLiteral("q\\."), QStringLiteral("Q. q."), QStringLiteral("Q q")},
        {QStringLiteral("[a-z]\\.\\."), QStringLiteral("ab.. c.."), QStringLiteral("ab. c.")},
        {QStringLiteral("\\d+(\\.\\d+)+"), QStringLiteral("1.2.3 and 4.5"),
         QStringLiteral("123 and 45")},
        // A pattern that does not compile changes nothing.
        {QStringLiteral("(\\."), QStringLiteral("a.b"), QStringLiteral("a.b")},
        {QStringLiteral("x"), QString(), QString()},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.pattern.toStdString());
        EXPECT_EQ(TextTokens::cleanSringFromDotsWithRegex(row.pattern, row.text), row.cleaned);
    }
}

TEST(TextTokensTest, SentencesCount)
{
    struct Case
    {
        QString text;
        qint64 sentences;
    };
    // Each run of marks after a word ends one sentence, and words after the last mark make one
    // more, so "Hello world How are you" is 1 and the colon row is 2. Marks with no word before
    // them count for nothing, line breaks end nothing, and the points in "3.14" and "U.S.A." end
    // no sentence.
    const Case cases[] = {
        {QString(), 0},
        {QStringLiteral(" \n\t\u00A0\u2028"), 0},
        {QStringLiteral("Hello world. How are you?"), 2},
        {QStringLiteral("Hello world How are you"), 1},
        {QStringLiteral("He said \u00ABStop!\u00BB and left."), 1},
        {QStringLiteral("Pi is 3.14. Ask the U.S.A. team."), 2},
        {QStringLiteral("Note: a colon ends one too"), 2},
        {QStringLiteral("Wait... what?!"), 2},
        {QStringLiteral("... ? !"), 0},
        {QStringLiteral("One\n\nTwo\n"), 1},
        {QStringLiteral("\u00BFQu\u00E9? \u00A1S\u00ED!"), 2},
        {QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442. \u041A\u0430\u043A "
                        "\u0434\u0435\u043B\u0430?"),
         2},
        // The ideographic full stop is not one of the marks.
        {QStringLiteral("\u65E5\u672C\u8A9E\u3002\u6B21\u306E\u6587\u3002"), 1},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(TextTokens::sentencesCount(row.text), row.sentences);
    }
}
