// How the built-in converters scale. Every rule and pass of every converter runs
// over each family of hostile texts (openers without closers, deep nesting, long runs
// of one delimiter, many candidates on one line, many lines, mixtures) at two sizes;
// a conversion whose processor time grows faster than linearly, or a pattern that
// runs into the match time limit (which silently changes the output), fails the test
// and names the family, the passes and rules that grew and the pattern.

#include "hostiletexts.h"
#include "markup/conversiondriver.h"
#include "markup/conversionprofile.h"
#include "platform/log.h"
#include "platform/memoryallocator.h"

#include <QHash>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace {

// The sizes: a quadratic pass shows sixteen times the time at four times the text,
// a linear one four times. Up to 2.5 times per doubling passes (6.25 over two).
// Three sizes, judged by the largest pair: at small sizes the fixed costs of a
// conversion hide how it grows, and the smallest is printed to show the curve.
constexpr qsizetype sizes[] = {16 * 1024, 64 * 1024, 256 * 1024};
constexpr double allowedRatio = 2.5 * 2.5;
// An allowance is still needed while its pass grows faster than this on its family;
// between this and allowedRatio it is neither needed nor unused, so that timing
// noise around the limit does not make it flap.
constexpr double stillGrowingRatio = 5.0;
// A pair that still grows too fast is measured once more, at four times the largest
// size. A pass slower than linear grows as fast again there (a quadratic one sixteen
// times); a working set that outgrew the processor's caches between the two sizes,
// which on a machine busy with other tests can read as x7 on a linear pass, costs
// the same per character from then on.
constexpr qsizetype confirmingSize = 4 * sizes[2];
// Below this at the largest size a ratio is the machine's noise (a 13 ms run read as
// x7.3 once): such growth cannot hide a cost a user would feel, and the pathological
// test bounds each family's time on its own.
constexpr qint64 noticeableNanoseconds = 20 * 1000 * 1000;

struct Measurement
{
    qint64 total = 0;
    QHash<QString, qint64> steps;
};

Measurement measure(const QString &text, const QString &language)
{
    Measurement m;
    const auto previous = ConversionProfile::setObserver(
        [&m](const QString &step, qint64 nanoseconds) { m.steps[step] += nanoseconds; });
    const qint64 start = ConversionProfile::threadTime();
    ConversionDriver::builtinConversion(text, language);
    m.total = ConversionProfile::threadTime() - start;
    ConversionProfile::setObserver(previous);
    return m;
}

// The smaller of two measurements, step by step: what the conversion needs when the
// machine does not get in the way.
void keepMinimum(Measurement &into, const Measurement &other)
{
    into.total = std::min(into.total, other.total);
    for (auto it = other.steps.cbegin(); it != other.steps.cend(); ++it) {
        auto found = into.steps.find(it.key());
        if (found != into.steps.end())
            *found = std::min(*found, it.value());
    }
}

// Passes that still grow faster than linearly on one family of one language, each
// up to its cap (the growth of its time from the middle to the largest size). A
// family whose growth lies in such passes alone is reported, not failed (a match
// running out of time still fails it). Each is a fault still to mend and leaves this
// list with it: an allowance that excuses nothing fails the test.
struct Allowance
{
    const char *language;
    const char *pass;
    const char *family;
    double cap;
};
// None at present: Zephyl's list and definition-list passes, which grew faster than
// linearly on headings written as "= a =" runs, now pass over a text that holds no
// block's end or mark at once.
const std::vector<Allowance> allowances = {};

const Allowance *allowanceFor(const QString &language, const QString &pass, const QString &family)
{
    for (const Allowance &allowance : allowances) {
        if (language == QLatin1String(allowance.language) &&
            pass == QLatin1String(allowance.pass) && family == QString::fromUtf8(allowance.family))
            return &allowance;
    }
    return nullptr;
}

double ratio(qint64 large, qint64 small)
{
    return double(large) / double(std::max<qint64>(small, 1000));
}

class ConverterScalingTest : public testing::TestWithParam<const char *>
{
protected:
    // The converters' large blocks are kept in the heap as the programs keep them.
    // Otherwise every working text above the allocator's threshold is mapped afresh,
    // and the cost of faulting its pages in, which on a virtual machine depends on
    // where the heap happens to stand, reads as growth of the passes that made it.
    static void SetUpTestSuite() { MemoryAllocator::keepLargeBlocksAtHand(); }
};

TEST_P(ConverterScalingTest, GrowsLinearlyOnEveryHostileFamily)
{
    const QString language = QString::fromLatin1(GetParam());
    using Grown = std::multimap<qint64, QString, std::greater<>>;
    std::set<const Allowance *> used;
    QStringList excused;
    int failures = 0;
    for (const HostileTexts::Family &family : HostileTexts::families()) {
        const QString texts[] = {family.make(sizes[0]), family.make(sizes[1]),
                                 family.make(sizes[2])};
        LogCapture log;
        const Measurement smallest = measure(texts[0], language);
        Measurement a = measure(texts[1], language);
        Measurement b = measure(texts[2], language);
        // The steps that grew, the largest first.
        const auto grownSteps = [&a, &b]() {
            Grown grown;
            for (auto it = b.steps.cbegin(); it != b.steps.cend(); ++it) {
                const qint64 before = a.steps.value(it.key());
                if (it.value() * 10 > b.total && ratio(it.value(), before) > allowedRatio)
                    grown.emplace(it.value(), it.key());
            }
            return grown;
        };
        // Whether an allowance of this family excuses the step, within its cap.
        const auto excuses = [&](const QString &step) -> const Allowance * {
            const Allowance *allowance = allowanceFor(language, step, family.name);
            if (!allowance || ratio(b.steps.value(step), a.steps.value(step)) > allowance->cap)
                return nullptr;
            return allowance;
        };
        const auto allExcused = [&](const Grown &grown) {
            return !grown.empty() &&
                   std::all_of(grown.begin(), grown.end(),
                               [&](const auto &entry) { return excuses(entry.second) != nullptr; });
        };
        const auto grows = [&a, &b] {
            return b.total > noticeableNanoseconds && ratio(b.total, a.total) > allowedRatio;
        };
        // A slow-looking pair is measured again, the two sizes in turn, keeping the
        // fastest of each: a loaded machine stretches some runs, not every run.
        for (int retry = 0; retry < 6 && grows() && !allExcused(grownSteps()); ++retry) {
            keepMinimum(a, measure(texts[1], language));
            keepMinimum(b, measure(texts[2], language));
        }
        // Still too fast: judged one size up, the pair moving with it.
        std::optional<Measurement> confirming;
        if (grows() && !allExcused(grownSteps())) {
            const QString larger = family.make(confirmingSize);
            confirming = measure(larger, language);
            keepMinimum(*confirming, measure(larger, language));
            a = b;
            b = *confirming;
        }
        // The allowances of this family whose passes still grow are in use.
        for (const Allowance &allowance : allowances) {
            const QString pass = QLatin1String(allowance.pass);
            if (language == QLatin1String(allowance.language) &&
                family.name == QString::fromUtf8(allowance.family) &&
                ratio(b.steps.value(pass), a.steps.value(pass)) > stillGrowingRatio)
                used.insert(&allowance);
        }
        QStringList gaveUp;
        for (const QString &message : log.messages()) {
            if (message.contains(u"gave up"_qs))
                gaveUp.append(message);
        }
        if (!gaveUp.isEmpty()) {
            ++failures;
            ADD_FAILURE() << qPrintable(language) << ", " << qPrintable(family.name)
                          << ": a match ran out of time: " << qPrintable(gaveUp.first());
        }
        if (!grows())
            continue;
        const Grown grown = grownSteps();
        QStringList names;
        for (const auto &entry : grown) {
            const qint64 before = a.steps.value(entry.second);
            const Allowance *allowance = allowanceFor(language, entry.second, family.name);
            names.append(u"%1 (%2 ms, x%3%4)"_qs.arg(entry.second)
                             .arg(double(entry.first) / 1e6, 0, 'f', 1)
                             .arg(ratio(entry.first, before), 0, 'f', 1)
                             .arg(allowance ? u", cap x%1"_qs.arg(allowance->cap) : QString()));
        }
        const qsizetype middleSize = confirming ? sizes[2] : sizes[1];
        const qsizetype largestSize = confirming ? confirmingSize : sizes[2];
        const QString times =
            u"%1 / %2 / %3 ms at %4 / %5 / %6 KiB"_qs.arg(double(smallest.total) / 1e6, 0, 'f', 1)
                .arg(double(a.total) / 1e6, 0, 'f', 1)
                .arg(double(b.total) / 1e6, 0, 'f', 1)
                .arg(sizes[0] / 1024)
                .arg(middleSize / 1024)
                .arg(largestSize / 1024);
        if (allExcused(grown)) {
            excused.append(
                u"%1, %2: %3; %4"_qs.arg(language, family.name, times, names.join(u"; "_qs)));
            continue;
        }
        ++failures;
        ADD_FAILURE() << qPrintable(language) << ", " << qPrintable(family.name) << ": "
                      << qPrintable(times) << " (x" << ratio(b.total, a.total)
                      << " over the last two); grown: " << qPrintable(names.join(u"; "_qs));
    }
    for (const Allowance &allowance : allowances) {
        if (language == QLatin1String(allowance.language) && !used.count(&allowance)) {
            ++failures;
            ADD_FAILURE() << "the allowance for " << allowance.language << ", " << allowance.pass
                          << " on \"" << allowance.family
                          << "\" excuses nothing any more: take it out";
        }
    }
    // What the allowances excused, in the test's output and among its properties:
    // CTest keeps it (Testing/Temporary/LastTest.log) and shows it whenever the
    // guard fails.
    std::cerr << "excused for " << qPrintable(language) << ": " << excused.size()
              << (excused.isEmpty() ? "" : "\n  ") << qPrintable(excused.join(u"\n  "_qs))
              << std::endl;
    RecordProperty("excused", excused.join(u" | "_qs).toStdString());
    EXPECT_EQ(failures, 0);
}

// The HTML of a hostile mixture stays in proportion to it. Passes that copy a
// definition's text into every use (footnotes, citations, abbreviations) once made
// hundreds of megabytes of a hundred kilobytes, and took minutes doing so.
TEST_P(ConverterScalingTest, HtmlOfMixturesStaysInProportion)
{
    const QString language = QString::fromLatin1(GetParam());
    LogCapture log;
    for (const HostileTexts::Family &family : HostileTexts::families()) {
        if (!family.name.startsWith(u"mixture"_qs))
            continue;
        const QString text = family.make(48 * 1024);
        const QString html = ConversionDriver::builtinConversion(text, language);
        EXPECT_LT(html.size(), 16 * text.size())
            << qPrintable(language) << ", " << qPrintable(family.name);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ConverterScalingTest,
                         testing::Values("markdown", "markdownextra", "multimarkdown", "textile",
                                         "wikitext", "bbcode", "zephyl"));

// Every hostile family once, large, as a pathological input: a conversion that
// takes quadratic time cannot hide at this size behind the fixed costs, and the
// ceiling is far above what a linear one needs even on a loaded machine, so it
// fails for real faults only. Not timed against anything, so it runs with the
// other tests.
constexpr qsizetype pathologicalSize = 256 * 1024;
constexpr qint64 pathologicalCeilingNanoseconds = 10LL * 1000 * 1000 * 1000;

class ConverterPathologicalTest : public testing::TestWithParam<const char *>
{
protected:
    // As for the scaling test: the allocator as the programs set it.
    static void SetUpTestSuite() { MemoryAllocator::keepLargeBlocksAtHand(); }
};

TEST_P(ConverterPathologicalTest, EveryHostileFamilyConvertsLargeInReasonableTime)
{
    const QString language = QString::fromLatin1(GetParam());
    for (const HostileTexts::Family &family : HostileTexts::families()) {
        const QString text = family.make(pathologicalSize);
        LogCapture log;
        const qint64 start = ConversionProfile::threadTime();
        const QString html = ConversionDriver::builtinConversion(text, language);
        const qint64 spent = ConversionProfile::threadTime() - start;
        EXPECT_LT(spent, pathologicalCeilingNanoseconds)
            << qPrintable(language) << ", " << qPrintable(family.name) << ": "
            << double(spent) / 1e9 << " s of processor time for " << text.size() << " characters";
        // What came out stays in proportion to what went in (a footnote mark of four
        // characters becomes a link of some seventy), and no pattern gave up, which
        // would have changed the output silently.
        EXPECT_LT(html.size(), 32 * text.size())
            << qPrintable(language) << ", " << qPrintable(family.name);
        for (const QString &message : log.messages())
            EXPECT_FALSE(message.contains(u"gave up"_qs))
                << qPrintable(language) << ", " << qPrintable(family.name) << ": "
                << qPrintable(message);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ConverterPathologicalTest,
                         testing::Values("markdown", "markdownextra", "multimarkdown", "textile",
                                         "wikitext", "bbcode", "zephyl"));

} // namespace
