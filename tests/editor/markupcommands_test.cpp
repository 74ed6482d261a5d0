/*
 * Tests MarkupCommands. These commands turn a text and its selection into a TextCommandResult: a
 * replaced range, the replacement, the new selection, undo names and the selection to restore on
 * undo. They do this without any view. A table of cases runs one command each, applies the result
 * and checks the written markup and the selection that follows it. It then puts the old characters
 * back over the replaced range to confirm undo would restore the text. Further tests cover reading
 * templates from a plist file, the headline tag numbers, building lists line by line and the date
 * strings offered by a setting.
 */
#include "editor/markupcommands.h"
#include "support/markedtext.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {
using Outcome = TextCommandResult::Outcome;
using TestSupport::MarkedText;
using TestSupport::parseMarked;
using TestSupport::showMarked;

// Before a command, brackets mark the selection ("a⏎[b]"); the markup written holds
// brackets of its own, so braces mark the selection afterwards ("[site](site){}").
constexpr TestSupport::SelectionMarks braces{u'{', u'}', QChar()};

// This selects which MarkupCommands function run calls for a case.
enum class Kind { Template, Prefix, Numbers, HtmlList, BBCodeList };

struct MarkupCase
{
    const char *name;
    Kind kind;
    const char *argument; // template, prefix or tag name
    const char *before;
    const char *after; // braces mark the selection afterwards
    // Template cases give an undo key and no name, and block cases give a name and no key; both
    // are compared with STREQ, where null only matches null.
    const char *undoKey;
    const char *undoName;
};

// GoogleTest uses this to show a failing case by its name rather than its raw bytes.
void PrintTo(const MarkupCase &c, std::ostream *os)
{
    *os << c.name;
}

TextCommandResult run(const MarkupCase &c, const MarkedText &before)
{
    const QString argument = QString::fromUtf8(c.argument);
    switch (c.kind) {
    case Kind::Template:
        return MarkupCommands::performMarkupInsertion(before.text, before.selection, argument);
    case Kind::Prefix:
        return MarkupCommands::transformBlockWithTemplate(before.text, before.selection, argument);
    case Kind::Numbers:
        return MarkupCommands::transformBlockWithNumbers(before.text, before.selection);
    case Kind::HtmlList:
        return MarkupCommands::transformBlockToHTMLListWithTemplate(before.text, before.selection,
                                                                    argument);
    case Kind::BBCodeList:
        return MarkupCommands::transformBlockToBBCODEListWithTemplate(before.text, before.selection,
                                                                      argument);
    }
    // Reached only for a Kind value outside the enum.
    return {};
}

class MarkupCommandTest : public ::testing::TestWithParam<MarkupCase>
{
};

TEST_P(MarkupCommandTest, WritesTheMarkupAndUndoGivesBackTheSelection)
{
    const MarkupCase &c = GetParam();
    const MarkedText before = parseMarked(c.before);
    const TextCommandResult result = run(c, before);
    ASSERT_EQ(result.outcome, Outcome::Edit);
    // This gives the text with the result's replacement written over its range.
    const QString after = result.applied(before.text);
    EXPECT_EQ(showMarked(after, result.selection, braces), QString::fromUtf8(c.after));
    EXPECT_STREQ(result.undoKey, c.undoKey);
    EXPECT_STREQ(result.undoName, c.undoName);

    QString restored = after;
    // Undo is simulated by replacing as many characters as the replacement holds, starting at the
    // range location, with what the range covered before.
    restored.replace(result.range.location, result.replacement.size(),
                     before.text.mid(result.range.location, result.range.length));
    EXPECT_EQ(restored, before.text);
    EXPECT_EQ(result.undoSelection, std::optional<EditRange>(before.selection));
}

constexpr const char *setMarkup = "UNDO_SET_MARKUP";
constexpr const char *block = MarkupCommands::blockTransformName;
constexpr const char *insert = MarkupCommands::markupInsertName;

// Worked example: in "LinkRepeatsTheSelection" each "{*}" in "[{*}]({*})" takes the selection
// "site", giving "[site](site)" with the caret after it. At a caret, "{*}" is empty and the caret
// stays inside "**{}**". A prefix or number goes on every line, including the empty one after a
// final break. In the BBCode case the "%1" in the selected text is kept as it is.
const MarkupCase markupCases[] = {
    {"BoldAtCaretPutsCaretInside", Kind::Template, "**{*}**", "a[]b", "a**{}**b", setMarkup,
     nullptr},
    {"BoldOfWordPutsCaretAfter", Kind::Template, "**{*}**", "a [w] b", "a **w**{} b", setMarkup,
     nullptr},
    {"LinkRepeatsTheSelection", Kind::Template, "[{*}]({*})", "[site]", "[site](site){}", setMarkup,
     nullptr},
    {"TemplateWithoutPlaceholderDropsSelection", Kind::Template, "---", "x[w]y", "x---{}y",
     setMarkup, nullptr},
    {"TemplateWithoutPlaceholderAtCaret", Kind::Template, "---", "x[]y", "x---{}y", setMarkup,
     nullptr},
    {"EmptyTemplateRemovesSelection", Kind::Template, "", "x[w]y", "x{}y", setMarkup, nullptr},
    {"PrefixEveryLineAndAfterFinalBreak", Kind::Prefix, "> ", "[a⏎⏎b⏎]", "> a⏎> ⏎> b⏎> {}", nullptr,
     block},
    {"PrefixAtCaret", Kind::Prefix, "$ ", "x[]", "x$ {}", nullptr, insert},
    {"NumbersCountEveryLine", Kind::Numbers, "", "[a⏎⏎b⏎]", "1. a⏎2. ⏎3. b⏎4. {}", nullptr, block},
    {"NumbersAtCaret", Kind::Numbers, "", "x[]", "x1. {}", nullptr, insert},
    {"NumbersBeyondNine", Kind::Numbers, "", "[1⏎2⏎3⏎4⏎5⏎6⏎7⏎8⏎9⏎10]",
     "1. 1⏎2. 2⏎3. 3⏎4. 4⏎5. 5⏎6. 6⏎7. 7⏎8. 8⏎9. 9⏎10. 10{}", nullptr, block},
    {"HtmlListWithFinalBreak", Kind::HtmlList, "ul", "[a⏎b⏎]",
     "<ul>⏎\t<li>a</li>⏎\t<li>b</li>⏎\t<li></li>⏎</ul>{}", nullptr, block},
    {"HtmlListAtCaret", Kind::HtmlList, "ol", "x[]", "x<ol>⏎\t<li></li>⏎</ol>{}", nullptr, block},
    {"BBCodeList", Kind::BBCodeList, "ol", "[a %1]", "[ol]⏎\t[li]a %1[/li]⏎[/ol]{}", nullptr,
     block},
};

// Each test's name is taken from its case's name field.
INSTANTIATE_TEST_SUITE_P(Table, MarkupCommandTest, ::testing::ValuesIn(markupCases),
                         [](const auto &info) { return std::string(info.param.name); });
} // namespace

TEST(MarkupCommands, TemplatesComeFromTheFileAndMissingOnesAreAbsent)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("shortcutMarkups.plist"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // "odd" holds an integer rather than a string, and "html" maps to a string rather than a
    // dictionary. Both must read as absent.
    file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>markdown</key><dict><key>bold</key><string>**{*}**</string><key>odd</key><integer>3</integer></dict>
<key>html</key><string>not a dictionary</string>
</dict></plist>
)");
    file.close();
    EXPECT_EQ(MarkupCommands::markupTemplateForType("markdown", "bold", path), "**{*}**");
    EXPECT_EQ(MarkupCommands::markupTemplateForType("markdown", "italic", path), std::nullopt);
    EXPECT_EQ(MarkupCommands::markupTemplateForType("markdown", "odd", path), std::nullopt);
    EXPECT_EQ(MarkupCommands::markupTemplateForType("html", "bold", path), std::nullopt);
    EXPECT_EQ(MarkupCommands::markupTemplateForType("textile", "bold", path), std::nullopt);
    // A path that names no file also gives nullopt.
    EXPECT_EQ(MarkupCommands::markupTemplateForType("markdown", "bold", path + "x"), std::nullopt);
}

TEST(MarkupCommands, TheBundledFileHasEveryTemplateTheMenuAsksFor)
{
    const char *const languages[] = {"markdown", "textile", "wikitext",      "bbcode",
                                     "zephyl",   "html",    "multimarkdown", "markdownextra"};
    const char *const types[] = {"bold",      "italic",    "strike",    "link",      "underlined",
                                 "image",     "code",      "headline1", "headline2", "headline3",
                                 "headline4", "headline5", "headline6"};
    for (const char *language : languages) {
        for (const char *type : types) {
            // Without a path, the templates come from the file bundled with the program. Every
            // menu type must exist for every language and contain "{*}".
            const auto found = MarkupCommands::markupTemplateForType(language, type);
            ASSERT_TRUE(found.has_value()) << language << " " << type;
            EXPECT_TRUE(found->contains("{*}")) << language << " " << type;
        }
        const bool markdown = QByteArray(language).contains("markdown");
        // Languages whose name contains "markdown" have no "quote" template, and "zephyl" has no
        // "comment" template.
        if (!markdown)
            EXPECT_TRUE(MarkupCommands::markupTemplateForType(language, "quote")) << language;
        if (QByteArray(language) != "zephyl")
            EXPECT_TRUE(MarkupCommands::markupTemplateForType(language, "comment")) << language;
    }
}

TEST(MarkupCommands, HeadlineTagsAndListItems)
{
    // Tags 801 to 806 map to headline1 to headline6; 800 and 807 lie outside that range.
    EXPECT_EQ(MarkupCommands::headlineTypeForTag(801), "headline1");
    EXPECT_EQ(MarkupCommands::headlineTypeForTag(803), "headline3");
    EXPECT_EQ(MarkupCommands::headlineTypeForTag(806), "headline6");
    EXPECT_EQ(MarkupCommands::headlineTypeForTag(800), std::nullopt);
    EXPECT_EQ(MarkupCommands::headlineTypeForTag(807), std::nullopt);
    EXPECT_EQ(MarkupCommands::complexListFromString("", "<%1>"), "<>");
    // Each line, including the empty one after a final break, passes through the template, so an
    // empty string still gives one item.
    EXPECT_EQ(MarkupCommands::complexListFromString("a\n", "<%1>"), "<a>\n<>");
}

TEST(MarkupCommands, DateSettingChoosesWhatIsInserted)
{
    const QDateTime moment(QDate(2026, 3, 4), QTime(7, 5));
    // Setting 2 yields the time alone and setting 3 yields nothing.
    EXPECT_EQ(MarkupCommands::dateStringForSetting(2, moment), "07:05");
    EXPECT_TRUE(MarkupCommands::dateStringForSetting(3, moment).isEmpty());
    const QString dateAndTime = MarkupCommands::dateStringForSetting(0, moment);
    const QString dateOnly = MarkupCommands::dateStringForSetting(1, moment);
    EXPECT_FALSE(dateOnly.isEmpty());
    EXPECT_TRUE(dateAndTime.startsWith(dateOnly)) << dateAndTime.toStdString();
    EXPECT_NE(dateAndTime, dateOnly);
    // Setting 1 must not contain the hour, and setting 0 must start with setting 1's text and then
    // add more.
    EXPECT_FALSE(dateOnly.contains("7")) << dateOnly.toStdString();
}
