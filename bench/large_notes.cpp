// Large notes in every language, 4 and 8 MiB (and any other size asked for): the
// notes of real prose the suite checks at 3 MiB, converted, timed, and held to the
// rule that every word of the note is in the HTML. Files given on the command line
// (LANGUAGE=PATH, e.g. textile=/tmp/note.txt) are checked the same way; there the
// words of the marks (block signatures, character references) count as words, so
// a few are reported missing. First it times a Textile note of 100 KiB whose
// paragraph signature is nothing but "(" (once seconds, in ICU's time limit).
//
//   build/bin/bench_large_notes [--mib 4,8] [textile=/tmp/textile-large-note.txt]

#include "../tests/markup/largenotes.h"

#include "markup/conversiondriver.h"
#include "platform/log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

bool check(const QString &language, const QString &label, const QString &note,
           bool attributesCount = false)
{
    const LogCapture quiet;
    QElapsedTimer clock;
    clock.start();
    const QString html = ConversionDriver::builtinConversion(note, language);
    const qint64 ms = clock.elapsed();
    const LargeNotes::Loss loss = LargeNotes::lostWords(note, html, attributesCount);
    std::printf("%-14s %-28s %9lld chars -> %9lld chars HTML, %6lld ms, %8lld words, %lld missing "
                "(%.4f %% kept)%s%s\n",
                qPrintable(language), qPrintable(label), qlonglong(note.size()),
                qlonglong(html.size()), qlonglong(ms), qlonglong(loss.words),
                qlonglong(loss.missing), loss.keptPercent(),
                loss.examples.isEmpty() ? "" : ", e.g. ", qPrintable(loss.examples.join(u", "_qs)));
    std::fflush(stdout);
    return loss.missing == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir settings;
    qputenv("LOREWICK_DEFAULTS_DIR", settings.path().toUtf8());
    QCoreApplication app(argc, argv);

    QList<int> sizes = {4, 8};
    QList<std::pair<QString, QString>> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mib") == 0 && i + 1 < argc) {
            sizes.clear();
            for (const QString &size : QString::fromLatin1(argv[++i]).split(u','))
                sizes.append(size.toInt());
        } else if (const QString arg = QString::fromLocal8Bit(argv[i]); arg.contains(u'=')) {
            files.append({arg.section(u'=', 0, 0), arg.section(u'=', 1)});
        } else {
            std::fprintf(stderr, "usage: %s [--mib 4,8] [LANGUAGE=PATH]...\n", argv[0]);
            return 2;
        }
    }

    // A Textile note of 100 KiB whose signature is nothing but "(": the fastest of
    // five conversions.
    {
        const QString note = u"p"_qs + u"("_qs.repeated(100 * 1024) + u". Some text\n"_qs;
        qint64 best = -1;
        for (int run = 0; run < 5; ++run) {
            const LogCapture quiet;
            QElapsedTimer clock;
            clock.start();
            ConversionDriver::builtinConversion(note, u"textile"_qs);
            const qint64 ns = clock.nsecsElapsed();
            best = best < 0 ? ns : std::min(best, ns);
        }
        std::printf("textile        p((((( 100 KiB signature: %.1f ms\n", double(best) / 1e6);
    }

    bool allKept = true;
    for (const char *language : {"markdown", "markdownextra", "multimarkdown", "textile",
                                 "wikitext", "bbcode", "zephyl"}) {
        for (const int mib : sizes) {
            const QString lang = QString::fromLatin1(language);
            allKept = check(lang, u"prose %1 MiB"_qs.arg(mib),
                            LargeNotes::note(lang, qsizetype(mib) * 1024 * 1024)) &&
                      allKept;
        }
    }
    for (const auto &[language, path] : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            return 2;
        }
        check(language, QFileInfo(path).fileName(), QString::fromUtf8(file.readAll()), true);
    }
    return allKept ? 0 : 1;
}
