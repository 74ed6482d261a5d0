/*
 * Tests of the markup commands on an editor whose markup language is a field the test sets. Menu
 * items and direct command calls are checked for the text they produce, the selection they leave,
 * and how a single undo brings both back. Cases cover bold, block markup per language, headline
 * levels carried in an item's tag, date insertion under a setting, and template lookup with its
 * fallback. Each test relies on the fixture's menu and focused view.
 */
#include "editor/editorcommands.h"
#include "editor/editordefaults.h"
#include "editor/editorview.h"
#include "editor/markupcommands.h"
#include "editor/markuplanguages.h"
#include "editor/markupmenu.h"
#include "editor/responderchain.h"
#include "platform/delayedperform.h"
#include "platform/log.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "editormenufixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
// An editor whose markup language the test chooses.
class LanguageView : public EditorView
{
public:
    using EditorView::EditorView;
    // Set by a test before each command; commands ask selectedMarkupLanguage, which looks this ID
    // up.
    QString language = QStringLiteral("markdown");
    int notices = 0;
    QStringList availableMarkupLanguages() const override
    {
        return MarkupLanguages::availableMarkupLanguages();
    }
    int selectedMarkupLanguage() const override
    {
        // The lookup's index less one. The last test shows that an ID such as "none" ends with
        // markdown being used.
        return MarkupLanguages::indexForMarkupLanguageID(language) - 1;
    }
    void postTextChangedNotice() override { ++notices; }
};

class MarkupCommandViewTest : public EditorMenuFixture<LanguageView>
{
};
} // namespace

TEST_F(MarkupCommandViewTest, BoldFromTheMenuIsOneUndoStepThatReselectsTheWord)
{
    ASSERT_EQ(QApplication::focusWidget(), view);
    DelayedPerform::ManualClock clock; // the notice's 0.1 s, exactly
    // Worked numbers: {2, 4} selects "word", and "**" goes on each side, so the caret ends at 10
    // (2 + 2 + 4 + 2) with nothing selected.
    setText(QStringLiteral("a word b"), {2, 4});
    QAction *bold = item("MENU_MARKUP_BOLD");
    ASSERT_NE(bold, nullptr);
    bold->trigger();
    EXPECT_EQ(view->string(), "a **word** b");
    EXPECT_EQ(view->selectedRange(), (EditRange{10, 0}));
    // The undo name is read from the strings table, so the check holds whatever text that table
    // gives.
    EXPECT_EQ(view->undoManager().undoActionName(),
              StringsTable::text(QStringLiteral("Localizable"), QStringLiteral("UNDO_SET_MARKUP")));
    clock.advance(200);
    EXPECT_EQ(view->notices, 1);
    view->undo();
    EXPECT_EQ(view->string(), "a word b");
    EXPECT_EQ(view->selectedRange(), (EditRange{2, 4}));
    view->redo();
    EXPECT_EQ(view->string(), "a **word** b");
}

TEST_F(MarkupCommandViewTest, TheLanguageChoosesTheBlockMarkup)
{
    struct Case
    {
        const char *language;
        // A pointer to an EditorCommands member taking the sender, so one loop can run every
        // command.
        void (EditorCommands::*command)(QObject *);
        const char *expected;
    };
    const Case cases[] = {
        {"zephyl", &EditorCommands::insertCommentTypeStyle, "$ a\n$ b"},
        {"markdown", &EditorCommands::insertCommentTypeStyle, "<!-- a\nb -->"},
        {"markdown", &EditorCommands::transformBlockToBlockquote, "> a\n> b"},
        {"textile", &EditorCommands::transformBlockToBlockquote, "bq. a\nb"},
        {"html", &EditorCommands::transformBlockToUnorderedList,
         "<ul>\n\t<li>a</li>\n\t<li>b</li>\n</ul>"},
        {"bbcode", &EditorCommands::transformBlockToUnorderedList,
         "[ul]\n\t[li]a[/li]\n\t[li]b[/li]\n[/ul]"},
        {"wikitext", &EditorCommands::transformBlockToUnorderedList, "* a\n* b"},
        {"multimarkdown", &EditorCommands::transformBlockToOrderedList, "1. a\n2. b"},
        {"zephyl", &EditorCommands::transformBlockToOrderedList, "1. a\n2. b"},
        {"wikitext", &EditorCommands::transformBlockToOrderedList, "# a\n# b"},
        {"textile", &EditorCommands::transformBlockToOrderedList, "# a\n# b"},
        {"html", &EditorCommands::transformBlockToOrderedList,
         "<ol>\n\t<li>a</li>\n\t<li>b</li>\n</ol>"},
    };
    // Each case starts from "a\nb" with both lines selected and undoes afterwards, so no case's
    // text or language output reaches the next.
    for (const Case &c : cases) {
        view->language = QString::fromLatin1(c.language);
        setText(QStringLiteral("a\nb"), {0, 3});
        (view->commands().*c.command)(nullptr);
        EXPECT_EQ(view->string(), QString::fromLatin1(c.expected)) << c.language;
        view->undo();
        EXPECT_EQ(view->string(), "a\nb") << c.language;
        EXPECT_EQ(view->selectedRange(), (EditRange{0, 3})) << c.language;
    }
}

TEST_F(MarkupCommandViewTest, HeadlineItemsCarryTheirLevelInTheTag)
{
    setText(QStringLiteral("Title"), {0, 5});
    QAction *third = nullptr;
    for (QAction *found : menu->findChildren<QAction *>()) {
        // The item tagged 803 is the one expected to give three hashes; when several match, the
        // last one found is kept.
        if (ResponderChain::tag(found) == 803)
            third = found;
    }
    ASSERT_NE(third, nullptr);
    third->trigger();
    EXPECT_EQ(view->string(), "### Title");

    // A sender without a headline tag is logged and changes nothing.
    LogCapture log;
    setText(QStringLiteral("Title"), {0, 5});
    const int beeps = view->beeps();
    // With a null sender there is no tag to read, so the command logs the error, beeps once and
    // leaves the text alone.
    view->commands().insertHeadlineStyle(nullptr);
    EXPECT_EQ(view->string(), "Title");
    EXPECT_EQ(view->beeps(), beeps + 1);
    EXPECT_TRUE(log.messages().join('\n').contains(
        "ERROR: Type can't be defined. Required Tag 800, Found Tag -800."))
        << log.messages().join('\n').toStdString();
}

TEST_F(MarkupCommandViewTest, DateInsertionFollowsTheSettingAndUndoesToTheSelection)
{
    // With this setting at 2, the command inserts a five-character time over the selected "X" at
    // 3. That puts the caret at 8, and the insert undoes as one step.
    UserDefaults::standard().setInteger(2, MarkupCommands::onlyAddDateUsingShortcutKey);
    setText(QStringLiteral("at X!"), {3, 1});
    view->commands().insertCurrentDateAndTime();
    const QString inserted = view->string().mid(3, 5);
    EXPECT_TRUE(QTime::fromString(inserted, "HH:mm").isValid()) << inserted.toStdString();
    EXPECT_EQ(view->selectedRange(), (EditRange{8, 0}));
    EXPECT_EQ(view->undoManager().undoActionName(), "Markup Insert");
    view->undo();
    EXPECT_EQ(view->string(), "at X!");
    EXPECT_EQ(view->selectedRange(), (EditRange{3, 1}));
}

TEST_F(MarkupCommandViewTest, TemplatesFollowTheLanguageAndAChoiceOutsideTheListIsMarkdown)
{
    view->language = QStringLiteral("zephyl");
    EXPECT_EQ(view->markupTemplateForType("bold"), "**{*}**");
    EXPECT_EQ(view->markupTemplateForType("italic"), "++{*}++");
    // A type the language has no template for gives no value rather than an empty template.
    EXPECT_EQ(view->markupTemplateForType("no-such-type"), std::nullopt);
    view->language = QStringLiteral("none");
    EXPECT_EQ(view->currentMarkupLanguageID(), "markdown");
    EXPECT_EQ(view->markupTemplateForType("italic"), "*{*}*");
}
