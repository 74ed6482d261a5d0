// The long run of the suite's differential test of the linear matcher: every
// converter pattern the linear matcher reads, held to ICU on random texts grown from
// the pattern's own pieces, round after round, for as long as asked. Every
// difference is printed shrunk (pattern, options, text, both answers) and makes the
// exit status 1.
//
//   nice build/bin/bench_regex_differential --seconds 600 --seed 7

#include "../tests/markup/regexdifferential.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    qint64 seconds = 60;
    quint32 seed = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            seconds = std::atoll(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--seed") == 0) {
            seed = quint32(std::strtoul(argv[i + 1], nullptr, 10));
        } else {
            std::fprintf(stderr, "usage: %s [--seconds N] [--seed S]\n", argv[0]);
            return 2;
        }
    }
    // The converters read their settings; keep them away from the user's store.
    QTemporaryDir settings;
    qputenv("LOREWICK_DEFAULTS_DIR", settings.path().toUtf8());
    QCoreApplication app(argc, argv);

    const auto patterns = RegexDifferential::linearPatterns();
    std::printf("%lld patterns read by the linear matcher, %lld left to ICU\n",
                qlonglong(patterns.size()),
                qlonglong(RegexDifferential::converterPatterns().size() - patterns.size()));
    std::fflush(stdout);

    QElapsedTimer clock;
    clock.start();
    const auto keepGoing = [&clock, seconds] { return clock.elapsed() < seconds * 1000; };
    RegexDifferential::Tally total;
    quint32 round = 0;
    while (keepGoing()) {
        const RegexDifferential::Tally tally =
            RegexDifferential::run(patterns, seed * 7919u + round, 20, 4096, keepGoing);
        total.texts += tally.texts;
        total.characters += tally.characters;
        total.textsWithMatches += tally.textsWithMatches;
        total.referenceGaveUp += tally.referenceGaveUp;
        for (const RegexDifferential::Difference &d : tally.differences) {
            std::printf("DIFFERENCE pattern %s options %d on \"%s\": ICU %s, linear %s\n",
                        RegexDifferential::shown(d.pattern).c_str(), d.options.toInt(),
                        RegexDifferential::shown(d.text).c_str(), d.icu.c_str(), d.linear.c_str());
            total.differences.append(d);
        }
        ++round;
        std::printf("round %u: %llu texts so far, %lld differences\n", round,
                    qulonglong(total.texts), qlonglong(total.differences.size()));
        std::fflush(stdout);
    }
    std::printf("seed %u, %lld s: %lld patterns, %llu texts (%llu characters), %llu with matches, "
                "%llu on which ICU gave up (not compared), %lld differences\n",
                seed, qlonglong(seconds), qlonglong(patterns.size()), qulonglong(total.texts),
                qulonglong(total.characters), qulonglong(total.textsWithMatches),
                qulonglong(total.referenceGaveUp), qlonglong(total.differences.size()));
    return total.differences.isEmpty() ? 0 : 1;
}
