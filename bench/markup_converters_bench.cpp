/*
 * Times the Wikitext and Textile converters on generated notes. Each generator repeats a section
 * template, numbered through %1, until the text holds at least 5,000 newlines, then appends one
 * closing line. Each benchmark builds its note once, outside the timed loop, and converts it on
 * every iteration, handing the HTML to DoNotOptimize so the conversion is not optimised away.
 */
#include "markup/textile/textileconverter.h"
#include "markup/wikitext/wikitextconverter.h"

#include <benchmark/benchmark.h>

namespace {

// About 5,000 lines of Wikitext that use every construct the converter knows.
QString wikitextNote()
{
    const QString section = QStringLiteral(
        "== Section %1 ==\n"
        "Some '''bold''' and ''italic'' words about [[Paris]] and [[New York|the city]]s, "
        "a [https://example.org/%1 named link] and a bare https://example.org/page%1 address.\n"
        "A claim with a source.<ref>Source %1</ref> And [[Wiktionary:word]] too.\n"
        "\n"
        "* first item\n"
        "** nested item with [[Category:Things]] text\n"
        "# numbered\n"
        "\n"
        ";Term %1\n"
        ":A definition\n"
        ":Another one\n"
        "\n"
        "{| class=wikitable\n"
        "|-\n"
        "! A !! B\n"
        "|-\n"
        "| 1 || 2\n"
        "|}\n"
        "{{Infobox city\n"
        "| name = Paris\n"
        "| country = France\n"
        "}}\n"
        "<nowiki>'''raw'''</nowiki>\n"
        "----\n"
        "\n");
    QString text;
    // The line count is checked only between sections, so the note ends on a whole section and may
    // pass 5,000 by up to one section's lines; each check rescans the whole text.
    for (int i = 0; text.count(u'\n') < 5000; ++i)
        text += section.arg(i);
    // Appended once after all sections rather than per section, so the note carries a single
    // references tag at its very end.
    return text + QStringLiteral("<references/>\n");
}

// About 5,000 lines of Textile with blocks, phrases, links, lists and tables.
QString textileNote()
{
    const QString section = QStringLiteral(
        "h2(part). Part %1\n"
        "\n"
        "Some *strong* and _emphasised_ words, a \"link\":https://example.org/%1 and NASA "
        "with 2x3 and a - dash[1].\n"
        "Second line of the paragraph with a [#note%1] reference.\n"
        "\n"
        "* one\n"
        "** two\n"
        "# three\n"
        "\n"
        "|_. A|_. B|\n"
        "|1|2|\n"
        "\n"
        "- term := definition\n"
        "\n"
        "note#note%1. The note text.\n"
        "\n");
    QString text;
    // Same stopping rule as the Wikitext note: whole sections until at least 5,000 newlines.
    for (int i = 0; text.count(u'\n') < 5000; ++i)
        text += section.arg(i);
    return text + QStringLiteral("\nnotelist.\n");
}

void wikitextConversion(benchmark::State &state)
{
    // Generated before the loop so only the conversion is timed, not the note's construction.
    const QString note = wikitextNote();
    for (auto _ : state) {
        QString html = WikitextConverter::convert(note, QStringLiteral("en"), true);
        benchmark::DoNotOptimize(html);
    }
}
BENCHMARK(wikitextConversion)->Unit(benchmark::kMillisecond);

void textileConversion(benchmark::State &state)
{
    // Generated once here, as for Wikitext, so each iteration times the conversion alone.
    const QString note = textileNote();
    for (auto _ : state) {
        QString html = TextileConverter::convert(note);
        benchmark::DoNotOptimize(html);
    }
}
BENCHMARK(textileConversion)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
