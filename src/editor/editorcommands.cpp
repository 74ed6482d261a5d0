/*
 * Implements the editor's menu and shortcut commands on one EditorView. Most compute a
 * TextCommandResult from the view's text and selection and hand it to applyTextCommand(); others
 * pick a template or block prefix by the current markup language. Menu commands read the sender's
 * responder-chain tag. The CriticMarkup popover is made lazily and kept in the view, and its
 * buttons come back through criticPopAction() to addCriticsMarkup().
 */
#include "editor/editorcommands.h"

#include "editor/criticmarkupinsertion.h"
#include "editor/criticmarkuppopover.h"
#include "editor/editorview.h"
#include "editor/markupcommands.h"
#include "editor/responderchain.h"
#include "editor/textcommands.h"
#include "editor/textmarkers.h"
#include "platform/log.h"
#include "platform/userdefaults.h"

#include <QAbstractButton>
#include <QDateTime>

namespace {
bool isMarkdownFamily(const QString &language)
{
    return language == QLatin1String("markdown") || language == QLatin1String("markdownextra") ||
           language == QLatin1String("multimarkdown");
}
} // namespace

// Parented to the view, so it is destroyed with it, and view_ stays valid for its whole lifetime.
EditorCommands::EditorCommands(EditorView &view) : QObject(&view), view_(view) {}

// Each generated command ignores its sender and passes the view's text and selection to the
// TextCommands function of the same name; applyTextCommand() then carries out the result.
#define LOREWICK_TEXT_COMMAND(name)                                                                \
    void EditorCommands::name(QObject *)                                                           \
    {                                                                                              \
        view_.applyTextCommand(TextCommands::name(view_.string(), view_.selectedRange()));         \
    }

LOREWICK_TEXT_COMMAND(indentSelectedText)
LOREWICK_TEXT_COMMAND(deIndentSelectedText)
LOREWICK_TEXT_COMMAND(insertSelectedTextBeforeSelection)
LOREWICK_TEXT_COMMAND(insertSelectedTextAfterSelection)
LOREWICK_TEXT_COMMAND(insertSelectedTextLeftToSelection)
LOREWICK_TEXT_COMMAND(insertSelectedTextRightToSelection)
LOREWICK_TEXT_COMMAND(moveSelectionUp)
LOREWICK_TEXT_COMMAND(moveSelectionDown)
LOREWICK_TEXT_COMMAND(moveSelectionLeft)
LOREWICK_TEXT_COMMAND(moveSelectionRight)
LOREWICK_TEXT_COMMAND(moveCursorToTheEndOfParagraph)
LOREWICK_TEXT_COMMAND(moveCursorToTheBeginningOfParagraph)
LOREWICK_TEXT_COMMAND(moveCursorToPreviousEmptyLine)
LOREWICK_TEXT_COMMAND(moveCursorToNextEmptyLine)

#undef LOREWICK_TEXT_COMMAND

void EditorCommands::moveCursorToTheEndOfParagraphAndPerformHardLineBreak(QObject *)
{
    moveCursorToTheEndOfParagraph();
    // Typed, not replaced: it passes the edit gate and is undone as typing.
    view_.replacer_->breakTypingCoalescing();
    // Two spaces before the newline make a Markdown hard line break, inserted at the selection
    // that the move to the paragraph's end left.
    view_.performUserEdit(view_.selectedRange(), QStringLiteral("  \n"), true);
}

void EditorCommands::transformSelectedTextToTag(QObject *)
{
    const TextCommandResult result =
        TextCommands::transformSelectedTextToTag(view_.string(), view_.selectedRange());
    // Any outcome other than an edit, or a read-only view, leaves the text and the selection
    // untouched.
    if (result.outcome != TextCommandResult::Outcome::Edit || view_.isReadOnly())
        return;
    view_.performTransformTextToTag(result.range, result.replacement);
    // The selection from the result is set after the replacement, so it refers to the new text.
    view_.setSelectedRange(result.selection);
    view_.ensureCursorVisible();
}

void EditorCommands::insertTemplateOfType(const QString &type)
{
    // Without a template there is no markup to write: say so rather than do nothing.
    const std::optional<QString> markupTemplate = view_.markupTemplateForType(type);
    if (!markupTemplate) {
        view_.beep();
        return;
    }
    view_.performMarkupInsertion(*markupTemplate);
}

void EditorCommands::insertBoldTypeStyle(QObject *)
{
    insertTemplateOfType(QStringLiteral("bold"));
}

void EditorCommands::insertItalicTypeStyle(QObject *)
{
    insertTemplateOfType(QStringLiteral("italic"));
}

void EditorCommands::insertStrikeTypeStyle(QObject *)
{
    insertTemplateOfType(QStringLiteral("strike"));
}

void EditorCommands::insertNamedLinkTypeStyle(QObject *)
{
    insertTemplateOfType(QStringLiteral("link"));
}

void EditorCommands::insertUnderlineTypeStyle(QObject *)
{
    insertTemplateOfType(QStringLiteral("underlined"));
}

void EditorCommands::insertImageTypeStyle(QObject *)
{
    insertTemplateOfType(QStringLiteral("image"));
}

void EditorCommands::insertCodeTypeStyle(QObject *)
{
    insertTemplateOfType(QStringLiteral("code"));
}

void EditorCommands::insertCommentTypeStyle(QObject *)
{
    // zephyl marks a comment with a "$ " at the start of each block instead of a template.
    if (view_.currentMarkupLanguageID() == QLatin1String("zephyl"))
        view_.transformBlockWithTemplate(QStringLiteral("$ "));
    else
        insertTemplateOfType(QStringLiteral("comment"));
}

void EditorCommands::insertHeadlineStyle(QObject *sender)
{
    // The headline level comes from the menu item's tag; headlineTypeForTag decides which tags are
    // valid.
    const int tag = ResponderChain::tag(sender);
    if (const std::optional<QString> type = MarkupCommands::headlineTypeForTag(tag)) {
        insertTemplateOfType(*type);
        return;
    }
    Log::message(QStringLiteral("ERROR: Type can't be defined. Required Tag 800, Found Tag %1. "
                                "EnhancedTextview->insertHeadLineStyle")
                     .arg(tag - 800));
    // Writing an empty template here would delete the selected text: a menu item with
    // a wrong tag must not cost the user their words.
    view_.beep();
}

void EditorCommands::transformBlockToBlockquote(QObject *)
{
    // Markdown languages quote with a "> " prefix on each block; other languages wrap the
    // selection in their "quote" template.
    if (isMarkdownFamily(view_.currentMarkupLanguageID()))
        view_.transformBlockWithTemplate(QStringLiteral("> "));
    else
        insertTemplateOfType(QStringLiteral("quote"));
}

void EditorCommands::transformBlockToUnorderedList(QObject *)
{
    const QString language = view_.currentMarkupLanguageID();
    // HTML and BBCode get a list element around the block; every other language gets a "* "
    // prefix.
    if (language == QLatin1String("html"))
        view_.transformBlockToHTMLListWithTemplate(QStringLiteral("ul"));
    else if (language == QLatin1String("bbcode"))
        view_.transformBlockToBBCODEListWithTemplate(QStringLiteral("ul"));
    else
        view_.transformBlockWithTemplate(QStringLiteral("* "));
}

void EditorCommands::transformBlockToOrderedList(QObject *)
{
    const QString language = view_.currentMarkupLanguageID();
    // Markdown and zephyl number the lines, textile and wikitext use "# ", and HTML and BBCode
    // wrap in "ol". Any other language only writes a log line, with no edit and no beep.
    if (isMarkdownFamily(language) || language == QLatin1String("zephyl"))
        view_.transformBlockWithNumbers();
    else if (language == QLatin1String("textile") || language == QLatin1String("wikitext"))
        view_.transformBlockWithTemplate(QStringLiteral("# "));
    else if (language == QLatin1String("html"))
        view_.transformBlockToHTMLListWithTemplate(QStringLiteral("ol"));
    else if (language == QLatin1String("bbcode"))
        view_.transformBlockToBBCODEListWithTemplate(QStringLiteral("ol"));
    else
        Log::message(
            QStringLiteral("ERROR: Selected Markup-Language not supported: %1").arg(language));
}

void EditorCommands::insertCurrentDateAndTime(QObject *)
{
    // The date format setting is read from the standard defaults, not through a key mapping, and
    // combined with the current local time.
    const qint64 setting = UserDefaults::standard().integerForKey(
        QString::fromLatin1(MarkupCommands::onlyAddDateUsingShortcutKey));
    view_.applyTextCommand(MarkupCommands::insertString(
        view_.string(), view_.selectedRange(),
        MarkupCommands::dateStringForSetting(setting, QDateTime::currentDateTime())));
}

void EditorCommands::insertMarker(QObject *)
{
    view_.applyTextCommand(TextMarkers::insertMarker(view_.string(), view_.selectedRange()));
}

void EditorCommands::findMarkers(QObject *)
{
    view_.findMarkersMethod(int(TextMarkers::Direction::Forward));
}

void EditorCommands::findMarkersBackwards(QObject *)
{
    view_.findMarkersMethod(int(TextMarkers::Direction::Backward));
}

void EditorCommands::findMarkersToolbarJump(QObject *sender)
{
    // The toolbar control reports its segment through a property: 0 searches forward and 1
    // backward, while a missing sender, a missing property or any other segment does nothing.
    const QVariant segment = sender ? sender->property("selectedSegment") : QVariant();
    if (!segment.isValid())
        return;
    if (segment.toInt() == 0)
        findMarkers(sender);
    else if (segment.toInt() == 1)
        findMarkersBackwards(sender);
}

void EditorCommands::addCriticsMarkup(QObject *sender)
{
    // The tag picks the construct; for a tag outside 210 to 215, CriticMarkupInsertion gives
    // nothing to apply.
    view_.applyTextCommand(CriticMarkupInsertion::addCriticsMarkup(
        view_.string(), view_.selectedRange(), ResponderChain::tag(sender)));
}

void EditorCommands::criticMarkup_popoverShow(QObject *)
{
    if (view_.isReadOnly()) {
        view_.beep();
        return;
    }
    // A reference into the view, so the popover made here is kept there; the QPointer goes null if
    // the popover is destroyed, and a new one is then made next time.
    QPointer<CriticMarkupPopover> &popover = view_.criticPopover_;
    if (!popover) {
        popover = new CriticMarkupPopover(&view_);
        connect(popover, &CriticMarkupPopover::buttonActivated, this,
                [this](QAbstractButton *button) { criticPopAction(button); });
    }
    // A second call while the popover is shown neither moves it nor resets its selection.
    if (popover->isVisible())
        return;
    // Under the first selected character, or the caret.
    QTextCursor first = view_.textCursor();
    // A copy of the view's cursor is moved to the selection's start, so cursorRect gives the first
    // selected character's rectangle; mapToGlobal then turns viewport coordinates into the global
    // ones popUp() expects.
    first.setPosition(int(view_.selectedRange().location));
    const QRect caret = view_.cursorRect(first);
    popover->popUp(QRect(view_.viewport()->mapToGlobal(caret.topLeft()), caret.size()));
}

void EditorCommands::criticPopAction(QObject *button)
{
    // The popover closes first, so that focus is back in the editor for the edit.
    if (view_.criticPopover_)
        view_.criticPopover_->close();
    // Escape sends the first button with tag -1, so only real button tags insert; the popover
    // closes either way.
    if (ResponderChain::tag(button) > 0)
        addCriticsMarkup(button);
}
