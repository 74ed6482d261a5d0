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

#include <QHash>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>

namespace {

// The sizes: a quadratic pass shows sixteen times the time at four times the text,
// a linear one four times. Up to 2.5 times per doubling passes (6.25 over two).
constexpr qsizetype smallSize = 8 * 1024;
constexpr qsizetype largeSize = 4 * smallSize;
constexpr double allowedRatio = 2.5 * 2.5;
// Below this, a conversion's time says more about the machine than about the pass.
constexpr qint64 noticeableNanoseconds = 2 * 1000 * 1000;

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

// Passes that still grow faster than linearly on some families. A family whose
// growth lies in these passes alone is reported, not failed (a match running out of
// time still fails it); each is a fault still to mend and leaves this list with it.
struct KnownGrowth
{
    const char *language; // "" for every Markdown flavour
    const char *pass;
    const char *families;
};
const KnownGrowth knownGrowth[] = {
    {"", "referenceStyleFormatting", "runs of brackets; mixtures"},
    {"", "performBibliography", "mixtures: definitions whose continuations run on"},
    {"", "performFootNotes", "mixtures: definitions whose continuations run on"},
    {"", "self  linkReturn", "mixtures"},
    {"", "performTables", "lines of table ends"},
    {"", "performPBlocking", "runs of angle-bracket addresses"},
    {"", "abbreviations", "mixtures"},
    {"", "performDefinitionBlock", "mixtures"},
    {"textile", "performLinks", "runs of bracketed links"},
    {"wikitext", "autoLineBreaks", "paragraphs of brackets"},
    {"zephyl", "listTransform", "one long line; nesting"},
    {"zephyl", "performHTMLEntities", "runs of rooted-link openers"},
    {"zephyl", "definitionListTransForm", "one long line; nesting"},
    {"zephyl", "returnSavedPieces", "paragraphs of list items"},
    {"zephyl", "makeParagraphs", "paragraphs"},
    {"zephyl", "autoLineBreaks", "lines"},
    {"wikitext", "performLists", "paragraphs of brackets"},
};

const KnownGrowth *knownToGrow(const QString &language, const QString &pass)
{
    for (const KnownGrowth &known : knownGrowth) {
        const QString lang = QString::fromLatin1(known.language);
        if ((lang.isEmpty() ? language.contains(u"markdown"_qs) : lang == language) &&
            pass == QLatin1String(known.pass))
            return &known;
    }
    return nullptr;
}

double ratio(qint64 large, qint64 small)
{
    return double(large) / double(std::max<qint64>(small, 1000));
}

class ConverterScalingTest : public testing::TestWithParam<const char *>
{
};

TEST_P(ConverterScalingTest, GrowsLinearlyOnEveryHostileFamily)
{
    const QString language = QString::fromLatin1(GetParam());
    int failures = 0;
    for (const HostileTexts::Family &family : HostileTexts::families()) {
        const QString small = family.make(smallSize);
        const QString large = family.make(largeSize);
        LogCapture log;
        Measurement a = measure(small, language);
        Measurement b = measure(large, language);
        // The steps that grew, the largest first; whether all of them are known.
        const auto grownSteps = [&a, &b]() {
            std::multimap<qint64, QString, std::greater<>> grown;
            for (auto it = b.steps.cbegin(); it != b.steps.cend(); ++it) {
                const qint64 before = a.steps.value(it.key());
                if (it.value() * 10 > b.total && ratio(it.value(), before) > allowedRatio)
                    grown.emplace(it.value(), it.key());
            }
            return grown;
        };
        const auto allKnown = [&language](const std::multimap<qint64, QString, std::greater<>> &grown) {
            return !grown.empty() && std::all_of(grown.begin(), grown.end(), [&](const auto &entry) {
                return knownToGrow(language, entry.second) != nullptr;
            });
        };
        const auto grows = [&a, &b] {
            return b.total > noticeableNanoseconds && ratio(b.total, a.total) > allowedRatio;
        };
        // A slow-looking pair is measured again, the two sizes in turn, keeping the
        // fastest of each: a loaded machine stretches some runs, not every run.
        for (int retry = 0; retry < 6 && grows() && !allKnown(grownSteps()); ++retry) {
            keepMinimum(a, measure(small, language));
            keepMinimum(b, measure(large, language));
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
        const auto grown = grownSteps();
        QStringList names;
        for (const auto &entry : grown) {
            const qint64 before = a.steps.value(entry.second);
            names.append(u"%1 (%2 ms, x%3)"_qs.arg(entry.second)
                             .arg(double(entry.first) / 1e6, 0, 'f', 1)
                             .arg(ratio(entry.first, before), 0, 'f', 1));
        }
        if (allKnown(grown)) {
            std::cout << "known to grow: " << qPrintable(language) << ", "
                      << qPrintable(family.name) << ": " << qPrintable(names.join(u"; "_qs))
                      << "\n";
            continue;
        }
        ++failures;
        ADD_FAILURE() << qPrintable(language) << ", " << qPrintable(family.name) << ": "
                      << double(a.total) / 1e6 << " ms at " << smallSize << " characters, "
                      << double(b.total) / 1e6 << " ms at " << largeSize << " (x"
                      << ratio(b.total, a.total) << "); grown: " << qPrintable(names.join(u"; "_qs));
    }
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

} // namespace
