// How the built-in converters scale. Every rule and pass of every converter runs
// over each family of hostile texts (openers without closers, deep nesting, long runs
// of one delimiter, many candidates on one line, many lines, mixtures) at two sizes;
// a conversion whose processor time grows faster than linearly, or a pattern that
// runs into the match time limit (which silently changes the output), fails the test
// and names the family, the passes and rules that grew and the pattern.

#include "hostiletexts.h"
#include "largenotes.h"
#include "markup/conversiondriver.h"
#include "markup/conversionprofile.h"
#include "platform/log.h"
#include "platform/memoryallocator.h"

#include <QFile>
#include <QHash>
#include <QLockFile>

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
    const auto previous = ConversionProfile::setObserverForTesting(
        [&m](const QString &step, qint64 nanoseconds) { m.steps[step] += nanoseconds; });
    const qint64 start = ConversionProfile::threadTime();
    ConversionDriver::builtinConversion(text, language);
    m.total = ConversionProfile::threadTime() - start;
    ConversionProfile::setObserverForTesting(previous);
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
// takes quadratic time cannot hide at this size behind the fixed costs. Each family's
// processor time is weighed against a yardstick, the language's prose note of the
// same size converted in the same process just before, so that neither a slower
// machine nor a loaded one moves the weight much; the weight is held near the one
// recorded for the family (pathological-budgets.tsv), and the language's whole set
// near the sum of its recorded weights, so that a family or a set that becomes twice
// as slow fails. LOREWICK_REWRITE_BUDGETS=1 records the weights anew (the best of
// three runs each) instead of checking them.
#ifndef LOREWICK_PATHOLOGICAL_BUDGETS
#error "LOREWICK_PATHOLOGICAL_BUDGETS must name the file of the hostile families' weights"
#endif
constexpr qsizetype pathologicalSize = 256 * 1024;
constexpr qint64 pathologicalCeilingNanoseconds = 10LL * 1000 * 1000 * 1000;
// A family may weigh this much more than recorded, the set this much more than the
// sum of its recorded weights: twice the time fails either.
constexpr double familyMargin = 1.9;
constexpr double setMargin = 1.5;
// A family lighter than this (two prose notes) is held to this weight: a
// light family's time is mostly work on large texts, the prose note's work on small
// pieces, so the two weigh differently on another processor or beside a program that
// sweeps the caches (a family recorded at 1.3 weighed 2.85 three times running on a
// machine with two cores), while nothing this light makes a conversion a user would
// wait for. The set's bound still fails a pass that becomes twice as slow everywhere.
constexpr double smallestWeight = 2.0;
// A family over its budget is weighed this many times in all, the lightest counting:
// load stretches some runs, never shortens one.
constexpr int weighings = 3;

using Budgets = std::map<std::pair<QString, QString>, double>; // (language, family) -> weight

Budgets readBudgets()
{
    Budgets budgets;
    QFile file(QStringLiteral(LOREWICK_PATHOLOGICAL_BUDGETS));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return budgets;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).chopped(1);
        const QStringList fields = line.split(u'\t');
        if (line.startsWith(u'#') || fields.size() != 3)
            continue;
        budgets[{fields.at(0), QString(fields.at(1)).replace(u"\\t"_qs, u"\t"_qs)}] =
            fields.at(2).toDouble();
    }
    return budgets;
}

// The file with the weights of `language` replaced by `weights`, in family order (a
// tab in a family's name written "\t").
void writeBudgets(const QString &language, const QList<std::pair<QString, double>> &weights)
{
    // The languages may be recorded side by side.
    QLockFile lock(QStringLiteral(LOREWICK_PATHOLOGICAL_BUDGETS ".lock"));
    ASSERT_TRUE(lock.lock());
    Budgets budgets = readBudgets();
    for (auto it = budgets.begin(); it != budgets.end();)
        it = it->first.first == language ? budgets.erase(it) : std::next(it);
    for (const auto &[family, weight] : weights)
        budgets[{language, family}] = weight;
    QString text = u"# The processor time of each hostile family at 256 KiB over that of the "
                   "language's\n# prose note of the same size (tests/markup/"
                   "converterscaling_test.cpp).\n# Written by the test with "
                   "LOREWICK_REWRITE_BUDGETS=1.\n"_qs;
    for (const QString &each : {u"markdown"_qs, u"markdownextra"_qs, u"multimarkdown"_qs,
                                u"textile"_qs, u"wikitext"_qs, u"bbcode"_qs, u"zephyl"_qs}) {
        for (const HostileTexts::Family &family : HostileTexts::families()) {
            const auto found = budgets.find({each, family.name});
            if (found != budgets.end())
                text += u"%1\t%2\t%3\n"_qs.arg(each, QString(family.name).replace(u'\t', u"\\t"_qs))
                            .arg(found->second, 0, 'f', 3);
        }
    }
    QFile file(QStringLiteral(LOREWICK_PATHOLOGICAL_BUDGETS));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
    file.write(text.toUtf8());
}

class ConverterPathologicalTest : public testing::TestWithParam<const char *>
{
protected:
    // As for the scaling test: the allocator as the programs set it.
    static void SetUpTestSuite() { MemoryAllocator::keepLargeBlocksAtHand(); }
};

TEST_P(ConverterPathologicalTest, EveryHostileFamilyConvertsLargeWithinItsBudget)
{
    const QString language = QString::fromLatin1(GetParam());
    const bool rewrite = qEnvironmentVariableIntValue("LOREWICK_REWRITE_BUDGETS") == 1;
    const Budgets budgets = readBudgets();
    const QString prose = LargeNotes::note(language, pathologicalSize);
    const auto convert = [&language](const QString &text) {
        const qint64 start = ConversionProfile::threadTime();
        const QString html = ConversionDriver::builtinConversion(text, language);
        return std::pair{ConversionProfile::threadTime() - start, html};
    };
    // The family's time over the yardstick's, both measured now.
    const auto weigh = [&](const QString &text, QString *html = nullptr) {
        const qint64 yardstick = std::max<qint64>(convert(prose).first, 1000);
        auto [spent, converted] = convert(text);
        EXPECT_LT(spent, pathologicalCeilingNanoseconds)
            << qPrintable(language) << ": " << double(spent) / 1e9 << " s of processor time for "
            << text.size() << " characters";
        if (html)
            *html = std::move(converted);
        return double(spent) / double(yardstick);
    };
    QList<std::pair<QString, double>> weights;
    double setWeight = 0;
    double setBudget = 0;
    QStringList over;
    for (const HostileTexts::Family &family : HostileTexts::families()) {
        const QString text = family.make(pathologicalSize);
        LogCapture log;
        QString html;
        double weight = weigh(text, &html);
        const auto recorded = budgets.find({language, family.name});
        const double budget =
            recorded == budgets.end() ? 0 : std::max(recorded->second, smallestWeight);
        for (int again = 1; again < weighings && (rewrite || weight > familyMargin * budget);
             ++again)
            weight = std::min(weight, weigh(text));
        weights.append({family.name, weight});
        setWeight += weight;
        setBudget += recorded == budgets.end() ? 0 : recorded->second;
        if (!rewrite && recorded == budgets.end()) {
            ADD_FAILURE() << qPrintable(language) << ", " << qPrintable(family.name)
                          << ": no weight recorded; run with LOREWICK_REWRITE_BUDGETS=1";
        } else if (!rewrite && weight > familyMargin * budget) {
            over.append(u"%1 (%2, recorded %3)"_qs.arg(family.name)
                            .arg(weight, 0, 'f', 2)
                            .arg(recorded->second, 0, 'f', 2));
        }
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
    std::cerr << qPrintable(language) << ": the hostile families weigh " << setWeight
              << " prose notes (budget " << setBudget << ")" << std::endl;
    if (rewrite) {
        writeBudgets(language, weights);
        return;
    }
    EXPECT_TRUE(over.isEmpty()) << qPrintable(language) << ": over "
                                << qPrintable(QString::number(familyMargin))
                                << " times their recorded weight: "
                                << qPrintable(over.join(u"; "_qs));
    EXPECT_LE(setWeight, setMargin * setBudget)
        << qPrintable(language) << ": the hostile families together weigh " << setWeight
        << " prose notes, more than " << qPrintable(QString::number(setMargin))
        << " times their recorded " << setBudget;
}

INSTANTIATE_TEST_SUITE_P(Languages, ConverterPathologicalTest,
                         testing::Values("markdown", "markdownextra", "multimarkdown", "textile",
                                         "wikitext", "bbcode", "zephyl"));

} // namespace
