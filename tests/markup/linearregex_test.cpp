#include "markup/linearregex.h"

#include "hostiletexts.h"
#include "markup/conversiondriver.h"
#include "platform/regex.h"

#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

namespace {

std::string shown(const QString &text)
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

std::string described(const QList<RegexMatch> &matches)
{
    std::string out;
    for (const RegexMatch &match : matches) {
        out += "{";
        for (qsizetype g = 0; g <= match.groupCount(); ++g) {
            const TextRange r = match.range(g);
            out += "[" + std::to_string(r.location) + "," + std::to_string(r.length) + ")";
        }
        out += "}";
    }
    return out;
}

// ICU's matches for the pattern, or a note that ICU gave up or failed.
QList<RegexMatch> icuMatches(const QString &pattern, RegexOptions options, const QString &text)
{
    return Regex(pattern, options).matches(text);
}

// Holds the linear matcher to ICU on the texts; counts and reports the first few
// differences.
int differences(const QString &pattern, RegexOptions options, const QStringList &texts)
{
    const LinearRegex linear(pattern, options);
    if (!linear.isValid())
        return 0;
    int failures = 0;
    for (const QString &text : texts) {
        const std::string expected = described(icuMatches(pattern, options, text));
        const std::string actual = described(linear.matches(text));
        if (expected != actual && ++failures <= 3) {
            ADD_FAILURE() << "pattern " << shown(pattern) << " options " << options.toInt()
                          << " on \"" << shown(text) << "\": ICU " << expected << ", linear "
                          << actual;
        }
    }
    return failures;
}

// Short random texts over the characters of the pattern and the characters that
// make a difference to the syntax's corners (line ends of every kind, a pair of
// surrogates, blanks).
QStringList randomTexts(const QString &pattern, quint32 seed, int count)
{
    QString alphabet = QStringLiteral("a \n\r\t\u2028\u00a0x");
    alphabet += QChar(0xD83D);
    alphabet += QChar(0xDCA9);
    for (const QChar c : pattern) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f && c != u'\\' && !alphabet.contains(c))
            alphabet += c;
    }
    QRandomGenerator random(seed);
    QStringList texts;
    for (int i = 0; i < count; ++i) {
        QString text;
        const int length = random.bounded(0, 24);
        for (int k = 0; k < length; ++k) {
            const QChar c = alphabet.at(random.bounded(int(alphabet.size())));
            if (c == QChar(0xD83D) && random.bounded(4) != 0) {
                text += QStringLiteral("\U0001F4A9"); // mostly whole pairs
                continue;
            }
            text += c;
        }
        texts.append(text);
    }
    return texts;
}

TEST(LinearRegexTest, ReadsTheSyntaxTheConvertersUseAndLeavesTheRestToICU)
{
    for (const char16_t *pattern :
         {u"\\[(.*?)\\]", u"(?m)^[#]{2,2}[ ](.+?)[ ]*\\#*$", u"[^\\]\\v]*+",
          u"(?<!=\\\")(http[s]{0,1}:\\/\\/[a-zA-Z0-9-]?+\\.?)", u"(sup|sub)", u"\\p{L}{0,}",
          // case-insensitive where case changes nothing; atomic groups nothing can
          // follow; a possessive run looked ahead over
          u"(?i)[*+-][0-9]\\.", u"((?>a|ab)+)", u"(?m)^(?=.*+\\n-)"})
        EXPECT_TRUE(LinearRegex(QString::fromUtf16(pattern)).isValid())
            << shown(QString::fromUtf16(pattern));
    for (const char16_t *pattern :
         {u"(?i)a", u"a\\b", u"(?>a)b", u"(a)\\1", u"[[a]]", u"(?=.*x)", u"\\G"})
        EXPECT_FALSE(LinearRegex(QString::fromUtf16(pattern)).isValid())
            << shown(QString::fromUtf16(pattern));
    EXPECT_FALSE(LinearRegex(u"a"_qs, RegexOption::CaseInsensitive).isValid());
    EXPECT_FALSE(LinearRegex(u"[\\p{L}]"_qs, RegexOption::CaseInsensitive).isValid());
    EXPECT_FALSE(LinearRegex(u"((?>a|ab){2})"_qs).isValid());
}

// The corners of ICU's reading, each against ICU itself.
TEST(LinearRegexTest, GivesWhatICUGivesOnItsCorners)
{
    const struct
    {
        const char16_t *pattern;
        RegexOptions options;
        const char16_t *text;
    } cases[] = {
        {u"\\[(.*?)\\]", {}, u"[[a]] [b\n]"},
        {u"\\[(.*?)\\]\\(((.*?))\\)", {}, u"[a](b [c](d) [e](f"},
        {u"(?m)^(.*?)$", {}, u"a\r\nb\n\nc\n"},
        {u"(.*?)$", {}, u"a\r\n"},
        {u"a$", {}, u"a\n"},
        {u"a$", {}, u"a\r\n"},
        {u"a$", {}, u"a\n\n"},
        {u"(?m)^", {}, u"a\n\rb\r\n"},
        {u"(?m)$", {}, u"a\n\rb\r\n"},
        {u".", {}, u"\U0001F4A9a\r\u2028\u0085"},
        {u".", RegexOption::DotMatchesLineSeparators, u"\U0001F4A9a\r\n"},
        {u"[^ ]", {}, u"\U0001F4A9 x"},
        {u"(?<!=\\\")(a+)", {}, u"=\"aa a"},
        {u"\\*((?!\\s).{0,}[^\\s])\\*", {}, u"*a b* *c *d*"},
        {u"x*", {}, u"axxb\U0001F4A9"},
        {u"(a|ab)(c|bcd)(d*)", {}, u"abcd"},
        {u"[^\\]\\v]*+\\]", {}, u"ab]c\n]"},
        {u"(?s)[`]{1,1}(.*?)[`]{1,1}", {}, u"`a\n`b`"},
        {u"\\s+", {}, u"a\u000b\u0085\u00a0\u2028b"},
        {u"[a-zA-Z0-9-\\.\\/]+", {}, u"a-b.c/d_e"},
        {u"<h[1-6{1,1}](.*?)</h[1-6{1,1}]>", {}, u"<h{x</h1>"},
        {u"(?m)^[ ]{0,3}([-]++)[ -]*+$", {}, u" -- -\n---x\n"},
        {u"([^\\p{L}\\p{N}\\p{M}]{0,})([*#])", {}, u"- * a\u00e9#"},
        // Starts skipped by the first character a match can have: through
        // alternatives, optional and empty-able parts, look-arounds and line starts.
        {u"([\\s]|<[a-z]{1,}>)\\*\\*(.+?)\\*\\*", {}, u"x**a** **b** <i>**c**"},
        {u"a?b", {}, u"xbabb"},
        {u"(?:ab|c)*d", {}, u"xabcdd ab"},
        {u"(?<=x)y", {}, u"yxyy"},
        {u"(?!a)[a-c]", {}, u"abca"},
        {u"[^a]*b", {}, u"aab ab"},
        {u"\U0001F4A9x|y", {}, u"\U0001F4A9x y \U0001F4A9"},
        {u"(?m)^#+ (.*)$", {}, u"a\n# b\n## c"},
        {u"x*$", {}, u"ab\n"},
        // A class, then a literal: looked for by the literal.
        {u"([^ \\s])\\[([0-9]{1,})\\]", {}, u"[1]a[2] [3]\U0001F4A9[4]x[[5]\n[6]"},
        {u"[^a](b)", {}, u"bbab\U0001F4A9bcb"},
        // A character every match holds: none after its last occurrence.
        {u"(a|b)c", {}, u"ac bc a b"},
        {u"(?:xy)*z", {}, u"xyxyz xy"},
        {u"a(?:b|c)?d", {}, u"ad acd abd ab"},
        // Atomic groups nothing can follow, case-insensitive patterns without cased
        // characters, a possessive run looked ahead over.
        {u"((?>a|ab)+)", {}, u"abab aab"},
        {u"(?m)((?>^[ ]*>[ ]?.+\n(.+\n)*\n*)+)", {}, u"> a\nb\n\n> c\r\n>\n> d\n"},
        {u"(?m)^(?=.*+\n-)(.+?)[ ]*\n(-+)[ ]*\n+", {}, u"a \n--\n\nb\n-x\nc\r\n-\n"},
        {u"(?m)\\n{2,}[ ]{0,3}[*+-][ \\t]{1,1}(.*?)$",
         RegexOption::CaseInsensitive | RegexOption::DotMatchesLineSeparators,
         u"x\n\n* a\n\n - b\r\n"},
    };
    for (const auto &c : cases) {
        const QString pattern = QString::fromUtf16(c.pattern);
        ASSERT_TRUE(LinearRegex(pattern, c.options).isValid()) << shown(pattern);
        EXPECT_EQ(differences(pattern, c.options, {QString::fromUtf16(c.text)}), 0);
    }
}

// A repetition of one set that can only match by taking every character of the set
// it may take (what follows it cannot begin with one) runs without backtracking, a
// lazy one strides to where its way out may hold, patterns all of whose branches
// begin at a line start are tried at line starts only, and those that begin with a
// literal text only where it stands: each such shape against ICU, on its own text
// and on random ones.
TEST(LinearRegexTest, RunsAndAnchoredStartsGiveWhatICUGives)
{
    const struct
    {
        const char16_t *pattern;
        const char16_t *text;
    } cases[] = {
        {u"(.+)\n", u"ab\ncd\r\n\n\U0001F4A9\n"},
        {u"([a ]*?)b", u"aa b a a ab"},
        {u"(x{0,2})y", u"xxxy xy y"},
        {u"(x{2,})y", u"xy xxy xxxxy"},
        {u"([^x]*)x", u"\U0001F4A9\U0001F4A9x ax x"},
        {u"(?m)^([ \t]*)$", u"a\n \t\n\u2028 \r\n"},
        {u"([ ]*?)$", u"a  \n  "},
        {u"([^\n]*)\\z", u"a\nbc"},
        {u"a([b]*)", u"abbb ab a"},
        {u"a([b]*?)", u"abbb ab a"},
        {u"(?s)(.*)", u"a\r\nb"},
        {u"([ ]*)(>)", u"  > >>"},
        // and where what follows may begin with a character of the set
        {u"(x*)x", u"xxx x"},
        {u"([ab]*)b", u"abab ba"},
        {u"(.*?)a", u"bbaba"},
        {u"([^a]*)[^b]", u"bbc cb"},
        {u"(\\s*)\n", u" \n \n\n x"},
        {u"(?m)^(\\s*)$", u"a\n \n\n"},
        {u"([ ]*)(?:>|<)", u"  > <"},
        // greedy loops over one set given back a character at a time: a surrogate
        // pair, and a CR LF pair for a dot-all ".", one step
        {u"(?s)(.*)\n", u"a\r\nb\r\n\U0001F4A9\n\r\n"},
        {u"(?s)(.*)\r", u"a\r\nb\r\n"},
        {u"(\\S*)\\S", u"ab\U0001F4A9 \U0001F4A9 c"},
        {u"(.*)x", u"\U0001F4A9x\U0001F4A9 x\U0001F4A9"},
        {u"(?s)[`]{2,}(.*?)[`]{2,}", u"````a``` `` ````x```"},
        {u"(x*)(x*)y", u"xxx xxy"},
        {u"([^\\p{L}\\p{N}\\p{M}]{0,})([*#])", u"[\n\n[\n\n*a [\n#"},
        {u"(?m)^[ ]*>[ ]?|^[ ]+$", u"> a\n  \n >b\n>\n\r\n> "},
        {u"(?m)^a|^b", u"ab\nba\r\nb"},
        {u"^a|\\Ab", u"ab\nb"},
        {u"(?:^a|^b)+", u"ab\nb"},
        {u"(?m)(?:^|x)y", u"xy\ny"},
        // lazy loops striding to their way out
        {u"(?s)a(.*?)\n", u"a\r\nb\n a\n"},
        {u"\\[(.*?)\\]", u"[a\U0001F4A9]] [b\n]"},
        {u"(?s)<p(.*?)</p>", u"<p>a<p>b</p>\r\n</p>"},
        {u"x(.+?)x", u"xx xax\nx"},
        // starts tried only where the whole literal beginning stands
        {u"table\\((.*?)\\)\\.\n<table>", u"table(a).\n<table> tab table(b)\n<table>"},
        {u"ab(c)d", u"abcd abd aabcd"},
        {u"(?<=x)ab", u"xab ab xaab"},
        {u"(?m)^ab", u"ab\naab\r\nab"},
    };
    quint32 seed = 7;
    for (const auto &c : cases) {
        const QString pattern = QString::fromUtf16(c.pattern);
        ASSERT_TRUE(LinearRegex(pattern).isValid()) << shown(pattern);
        QStringList texts = randomTexts(pattern, seed++, 300);
        texts.prepend(QString::fromUtf16(c.text));
        EXPECT_EQ(differences(pattern, {}, texts), 0);
    }
    // Two characters every match holds side by side, standing only far from the end
    // of a long text: they are followed from start to start there.
    const QString filler = u"x\n-"_qs.repeated(1500);
    EXPECT_EQ(differences(u"(x+)\n="_qs, {},
                          {u"xx\n="_qs + filler + u"xx\n=x"_qs + filler + filler, filler + filler,
                           u"x\n="_qs + filler + u"\n=x"_qs + filler}),
              0);
    EXPECT_EQ(
        LinearRegex(u"(x+)\n="_qs).matches(u"xx\n="_qs + filler + u"xx\n="_qs + filler).size(), 2);
}

// Every pattern the converters hand to the linear matcher, held against ICU on
// random texts made of its own characters: the rewrite must not change a single
// match of any of them.
TEST(LinearRegexTest, EveryPatternOfTheConvertersMatchesAsICUMatches)
{
    const QStringList languages = ConversionDriver::markupLanguageIdentifiers();
    for (const HostileTexts::Family &family : HostileTexts::families()) {
        const QString text = family.make(300);
        for (const QString &language : languages)
            ConversionDriver::builtinConversion(text, language);
    }
    const auto patterns = LinearRegex::compiledPatternsForTesting();
    ASSERT_GT(patterns.size(), 50);
    quint32 seed = 1;
    for (const auto &[pattern, options] : patterns)
        EXPECT_EQ(differences(pattern, options, randomTexts(pattern, seed++, 400)), 0)
            << shown(pattern);
}

} // namespace
