// The converters' patterns and their two matchers: the linear matcher held to ICU on
// texts grown from each pattern, the patterns left to ICU on long runs of what they
// repeat, and a search that gives up made a failure of whatever test it happens in.

#include "markup/linearregex.h"

#include "markup/conversiondriver.h"
#include "platform/log.h"
#include "regexdifferential.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <vector>

namespace {

using RegexDifferential::shown;

// In the program a search that gives up is logged and taken as "no match"; in the
// tests it fails the test that ran it.
const bool giveUpFails = [] {
    MarkupRegex::setGiveUpHandler([](const QString &pattern, RegexOptions options) {
        ADD_FAILURE() << "a converter pattern gave up (out of time or stack): " << shown(pattern)
                      << " options " << options.toInt();
    });
    return true;
}();

// Every converter pattern the linear matcher reads, on random texts grown from its
// own pieces (whole matches and near-misses, the characters it names, blanks and
// tabs, every kind of line end, long lines, many lines; up to 4 KiB): the same
// matches and the same span of every group as ICU. The long run of the same code is
// bench_regex_differential.
TEST(MarkupRegexTest, LinearMatcherGivesWhatICUGivesOnTextsGrownFromEveryConverterPattern)
{
    const auto patterns = RegexDifferential::linearPatterns();
    ASSERT_GT(patterns.size(), 150);
    const RegexDifferential::Tally tally = RegexDifferential::run(patterns, 20261215, 60, 4096);
    for (const RegexDifferential::Difference &d : tally.differences) {
        ADD_FAILURE() << "pattern " << shown(d.pattern) << " options " << d.options.toInt()
                      << " on \"" << shown(d.text) << "\": ICU " << d.icu << ", linear "
                      << d.linear;
    }
    std::cout << patterns.size() << " patterns, " << tally.texts << " texts (" << tally.characters
              << " characters), " << tally.textsWithMatches << " with matches, "
              << tally.referenceGaveUp << " on which ICU gave up\n";
    // ICU as the reference must have answered nearly everywhere.
    EXPECT_LT(tally.referenceGaveUp * 100, tally.texts);
    for (const QString &pattern : tally.neverMatched)
        std::cout << "never matched: " << shown(pattern) << "\n";
    // The texts are to the point: most of them hold matches.
    EXPECT_GT(tally.textsWithMatches * 2, tally.texts);
}

// The converters' patterns the linear matcher does not read, each with the reason
// ICU cannot backtrack badly on it. Empty: every pattern the converters use is read
// by the linear matcher. A pattern that comes to need ICU is listed here with its
// reason, and the test below runs it on long runs of what it repeats.
struct LeftToICU
{
    const char16_t *pattern;
    int options;
    const char *whyItCannotBacktrackBadly;
};
const std::vector<LeftToICU> leftToICU = {};

bool listedForICU(const QString &pattern, RegexOptions options)
{
    for (const auto &entry : leftToICU) {
        if (QString::fromUtf16(entry.pattern) == pattern && entry.options == options.toInt())
            return true;
    }
    return false;
}

// No converter pattern may give up: those left to ICU are listed with their reason;
// every pattern, whichever matcher reads it, runs on 100 KiB runs of each character
// it repeats (alone, and as lines) without giving up.
TEST(MarkupRegexTest, NoConverterPatternGivesUpOnLongRunsOfWhatItRepeats)
{
    int givenUp = 0;
    const auto previous =
        MarkupRegex::setGiveUpHandler([&givenUp](const QString &pattern, RegexOptions options) {
            ++givenUp;
            ADD_FAILURE() << "gave up: " << shown(pattern) << " options " << options.toInt();
        });
    const auto uses = RegexDifferential::converterPatterns();
    ASSERT_GT(uses.size(), 150);
    int runs = 0;
    for (const MarkupRegex::PatternUse &use : uses) {
        if (!use.linear) {
            EXPECT_TRUE(listedForICU(use.pattern, use.options))
                << "left to ICU but not listed (with why it cannot backtrack badly): "
                << shown(use.pattern) << " options " << use.options.toInt();
        }
        const RegexDifferential::Grammar grammar(use.pattern, use.options);
        for (const QString &c : grammar.repeatedCharacters()) {
            for (const QString &unit : {c, c + u"\n"_qs, c + c + u" "_qs}) {
                const QString text = unit.repeated(100 * 1024 / unit.size());
                QString error;
                MarkupRegex::matches(text, use.pattern, use.options, &error);
                EXPECT_TRUE(error.isEmpty()) << shown(use.pattern);
                ++runs;
            }
        }
    }
    MarkupRegex::setGiveUpHandler(previous);
    EXPECT_EQ(givenUp, 0);
    std::cout << uses.size() << " patterns, " << runs << " runs of 100 KiB\n";
    // Every listed pattern is still one the converters use.
    for (const auto &entry : leftToICU) {
        const QString pattern = QString::fromUtf16(entry.pattern);
        EXPECT_TRUE(std::any_of(uses.cbegin(), uses.cend(),
                                [&](const MarkupRegex::PatternUse &use) {
                                    return !use.linear && use.pattern == pattern &&
                                           use.options.toInt() == entry.options;
                                }))
            << "listed but no longer left to ICU: " << shown(pattern);
    }
}

// A search left to ICU that gives up is logged, and the handler hears of it (the
// tests' handler fails the test that ran it).
TEST(MarkupRegexTest, ASearchThatGivesUpIsReported)
{
    QStringList heard;
    const auto previous = MarkupRegex::setGiveUpHandler(
        [&heard](const QString &pattern, RegexOptions) { heard.append(pattern); });
    const LogCapture log;
    const int limit = Regex::timeLimit();
    Regex::setTimeLimit(5); // a short wait for the inevitable
    // Case-insensitive letters are ICU's; nested repetition backtracks exponentially.
    const QString pattern = u"(?i)(a|aa)+b"_qs;
    ASSERT_FALSE(LinearRegex(pattern).isValid());
    const QString text = u"a"_qs.repeated(5000);
    EXPECT_TRUE(MarkupRegex::matches(text, pattern, {}).isEmpty());
    EXPECT_FALSE(MarkupRegex::firstMatch(text, pattern, {}).has_value());
    EXPECT_EQ(MarkupRegex::replaceAll(text, pattern, {}, u"x"_qs), text);
    Regex::setTimeLimit(limit);
    MarkupRegex::setGiveUpHandler(previous);
    EXPECT_EQ(heard, QStringList(3, pattern));
    EXPECT_TRUE(log.contains(u"gave up"_qs));
}

// A Textile note of 100 KiB whose first line is a paragraph signature of nothing
// but "(": the class patterns of the signature ran into ICU's time limit on it and
// the note came out other than the block rules say; now it is one paragraph padded
// by the number of "(".
TEST(MarkupRegexTest, ASignatureOfAHundredKilobytesOfParenthesesIsRead)
{
    const int count = 100 * 1024;
    const QString note = u"p"_qs + u"("_qs.repeated(count) + u". Some text\n"_qs;
    const LogCapture log;
    const QString html = ConversionDriver::builtinConversion(note, u"textile"_qs);
    EXPECT_EQ(html.trimmed(), u"<p style=\"padding-left:%1em;\">Some text</p>"_qs.arg(count));
    const QString withId = u"p"_qs + u"("_qs.repeated(count / 2) + u"#"_qs +
                           u"("_qs.repeated(count / 2) + u". Some text\n"_qs;
    // A "#" with no ")" after it: neither an id nor a class, and not padding either.
    EXPECT_TRUE(
        ConversionDriver::builtinConversion(withId, u"textile"_qs).contains(u"Some text"_qs));
    EXPECT_FALSE(log.contains(u"gave up"_qs));
}

} // namespace
