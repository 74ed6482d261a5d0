// No text of a large note is lost: every word of a note of a few MiB of real prose
// (the help pages, laid out in the language's headings, paragraphs, emphasis,
// links, lists, quotations and tables) is in the HTML, in every language. The 4 and
// 8 MiB notes are bench_large_notes_bench's.

#include "largenotes.h"
#include "markup/conversiondriver.h"
#include "platform/log.h"

#include <gtest/gtest.h>

#include <iostream>

namespace {

class LargeNoteTest : public testing::TestWithParam<const char *>
{
};

TEST_P(LargeNoteTest, KeepsEveryWordOfAFewMebibytesOfProse)
{
    const QString language = QString::fromLatin1(GetParam());
    ASSERT_GT(LargeNotes::sentences().size(), 100) << "the help pages were not found";
    const QString note = LargeNotes::note(language, 3 * 1024 * 1024);
    const LogCapture quiet;
    const QString html = ConversionDriver::builtinConversion(note, language);
    const LargeNotes::Loss loss = LargeNotes::lostWords(note, html);
    std::cout << qPrintable(language) << ": " << note.size() << " characters, " << loss.words
              << " words, " << loss.keptPercent() << " % kept\n";
    EXPECT_EQ(loss.missing, 0) << qPrintable(language) << ": " << loss.missing << " of "
                               << loss.words << " words lost (" << loss.keptPercent()
                               << " % kept); first section with a loss: "
                               << qPrintable(loss.firstMissingSection) << "; for example "
                               << qPrintable(loss.examples.join(u", "_qs));
}

// The two Textile blocks that ran on across paragraphs, each on the smallest note
// that shows it: the text between the block's start and the far end it reached was
// dropped.
TEST(LargeNoteTextileTest, ATableOrDefinitionListEndsAtTheFirstEmptyLine)
{
    const LogCapture quiet;
    // The last cell's link takes the closing "|" along: no table here, and the text
    // after it is kept; the next table is one of its own.
    const QString table = ConversionDriver::builtinConversion(
        u"|a|b|\n|c|\"d\":#x|\n\nMiddle text.\n\n|e|f|\n\nLast text.\n"_qs, u"textile"_qs);
    EXPECT_TRUE(table.contains(u"Middle text."_qs)) << qPrintable(table);
    EXPECT_EQ(table.count(u"<table>"_qs), 1) << qPrintable(table);
    EXPECT_TRUE(table.contains(u"<td>e</td>"_qs)) << qPrintable(table);
    // A line that begins with a dash is no definition list, however many
    // paragraphs later a " := " stands.
    const QString list = ConversionDriver::builtinConversion(
        u"- item\n\nMiddle text.\n\n- term := meaning\n\n"_qs, u"textile"_qs);
    EXPECT_TRUE(list.contains(u"Middle text."_qs)) << qPrintable(list);
    EXPECT_TRUE(list.contains(u"<dt>term</dt>\n\t<dd>meaning</dd>"_qs)) << qPrintable(list);
}

// A Wikitext table whose "|}" is missing ran on to the end of the next table, and
// the prose between became header cells without their first letters.
TEST(LargeNoteWikitextTest, ATableWithoutItsEndIsNoTable)
{
    const LogCapture quiet;
    const QString html = ConversionDriver::builtinConversion(
        u"{|\n|-\n| a || b\n\nSome prose.\n\n{|\n|-\n| c || d\n|}\n\nLast text.\n"_qs,
        u"wikitext"_qs);
    EXPECT_TRUE(html.contains(u"Some prose."_qs)) << qPrintable(html);
    EXPECT_EQ(html.count(u"<table>"_qs), 1) << qPrintable(html);
    EXPECT_TRUE(html.contains(u"<td>c</td>"_qs)) << qPrintable(html);
}

INSTANTIATE_TEST_SUITE_P(Languages, LargeNoteTest,
                         testing::Values("markdown", "markdownextra", "multimarkdown", "textile",
                                         "wikitext", "bbcode", "zephyl"));

} // namespace
