/*
 * Tests what the golden files cannot show: the log messages from citation and abbreviation
 * definitions, how a failing table-of-contents step leaves the rest of the note, the plain "#"
 * footnote anchors, and how the HTML5 setting shapes void tags. Each log test holds a LogCapture
 * while converting and then reads what was logged. Tests that depend on user defaults reset them
 * first, and the HTML5 test resets them again afterwards so later tests see the defaults.
 */
#include "markup/markdown/markdownconverter.h"
#include "platform/log.h"
#include "platform/userdefaults.h"

#include <gtest/gtest.h>

namespace {

// What each flavour writes for the extensions (tables, footnotes, citations,
// strikethrough, definition lists, abbreviations, tables of contents) is kept in the
// golden files: cases/markdown, cases/markdownextra and cases/multimarkdown hold one
// note under the same name each. Here: what the files cannot show.

TEST(MarkdownExtensionsLog, CitationDefinitionsAreLogged)
{
    LogCapture log;
    // "[#k]: Text" has a space after the colon, while "[#j]:Bad" has none; the test expects only
    // the second to be logged as a definition without text.
    MarkdownConverter(QStringLiteral("[a][#k]\n\n[#k]: Text\n[#j]:Bad\n"),
                      MarkdownFlavour::multiMarkdown())
        .transform();
    EXPECT_TRUE(
        log.messages().contains(QStringLiteral("TheFootnoteDestinationString [#k]: Text\n")));
    EXPECT_TRUE(
        log.messages().contains(QStringLiteral("Footnote definition without text: [#j]:Bad\n")));
}

TEST(MarkdownExtensionsLog, UnreadableTocRangeFailsTheStepOnly)
{
    LogCapture log;
    const QString html =
        MarkdownConverter(QStringLiteral("{{TOC:}}\n\n# A *b*"), MarkdownFlavour::multiMarkdown())
            .transform();
    // The TOC marker stays as a plain paragraph while the heading and its emphasis still convert,
    // so only the toc_create step failed.
    EXPECT_EQ(html, QStringLiteral("<p>{{TOC:}}</p>\n\n<h1>A <em>b</em></h1>"));
    EXPECT_TRUE(log.contains(QStringLiteral("EXCEPTION: - toc_create - ")));
}

TEST(MarkdownExtensionsLog, WrongAbbreviationsAreLoggedAndStay)
{
    LogCapture log;
    const QString html = MarkdownConverter(QStringLiteral("[>(X) a) b] text\n\n[>A]: b]: c\n"),
                                           MarkdownFlavour::multiMarkdown())
                             .transform();
    EXPECT_TRUE(log.contains(QStringLiteral("MMD Abbreviation wrong format: [>(X) a) b]")));
    EXPECT_TRUE(
        log.contains(QStringLiteral("Abbreviation definition not understood: [>A]: b]: c\n")));
    // The malformed abbreviation use is left in the HTML exactly as written.
    EXPECT_TRUE(html.contains(QStringLiteral("[>(X) a) b]")));
}

// A flavour with footnotes but without the script anchors gets plain "#" links.
TEST(MarkdownExtensionsAnchors, HashFormWithoutScriptAnchors)
{
    UserDefaults::resetStandardForTesting();
    // A flavour given as an option map that turns on only footnotes.
    const QString html = MarkdownConverter(QStringLiteral("x[^n]\n\n[^n]: Note"),
                                           {{QStringLiteral("footnotes"), true}})
                             .transform();
    EXPECT_EQ(
        html,
        QStringLiteral(
            "x<a href=\"#fn:1\" id=\"fnref:1\" title=\"see footnote\" "
            "class=\"footnote\"><sup>1</sup></a>\n\n\n\n<div class=\"footnotes\">\n<hr />\n"
            "<ol>\n\t<li id=\"fn:1\">\n\t\t<p> Note\n <a href=\"#fnref:1\" title=\"return to "
            "article\" class=\"reversefootnote\">&#160;&#8617;</a></p>\n\t</li>\n</ol>\n</div>"));
}

TEST(MarkdownExtensionsHtml5, VoidTagsFollowTheSetting)
{
    UserDefaults::resetStandardForTesting();
    // With HTML5 on, void tags such as col and hr are written without a closing slash.
    UserDefaults::standard().setBool(true, QStringLiteral("MARKUP_USE_HTML5"));
    const QString html =
        MarkdownConverter(QStringLiteral("| a | b |\n|:--|--:|\n| 1 | 2 |\n\nx[^1]\n\n[^1]: n"),
                          MarkdownFlavour::markdownExtra())
            .transform();
    EXPECT_TRUE(html.contains(QStringLiteral("<col style=\"text-align:left;\">\n")));
    EXPECT_TRUE(html.contains(QStringLiteral("<div class=\"footnotes\">\n<hr>\n<ol>")));
    // Reset again so later tests do not inherit the HTML5 setting.
    UserDefaults::resetStandardForTesting();
}

} // namespace
