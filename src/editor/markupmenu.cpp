/*
 * Builds the Markup menu from actions that carry a command name, an optional tag and an optional
 * shortcut, made by ResponderChain::makeAction. initMarkupMenu swaps this freshly built menu into
 * the menu bar at the place of the existing Markup item. topLevelMenu and languageSubmenu find it
 * again later by its title with mnemonic marks stripped. languageSubmenu relies on buildMarkupMenu
 * adding the language submenu as its very first item.
 */
#include "editor/markupmenu.h"

#include "editor/responderchain.h"
#include "editor/tabactionpanel.h"
#include "platform/stringstable.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace {
QString menuText(const char *key)
{
    return StringsTable::text(QStringLiteral("MainMenu"), QString::fromLatin1(key));
}

// Compares titles as shown: "&Markup" gives "Markup" and "A&&B" gives "A&B", because literal
// ampersands are parked as \x01 while single ones are removed, then put back.
QString plainTitle(QString title)
{
    // "&&" is a literal ampersand, a single one marks the mnemonic.
    title.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    title.remove(QLatin1Char('&'));
    title.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return title;
}

// Tag 0 is the default for items that need no tag; an empty shortcut leaves the action's shortcut
// as makeAction made it.
QAction *addCommand(QMenu *menu, const char *titleKey, const char *action, int tag = 0,
                    const QKeySequence &shortcut = {})
{
    QAction *item = ResponderChain::makeAction(menuText(titleKey), action, menu, tag);
    if (!shortcut.isEmpty())
        item->setShortcut(shortcut);
    menu->addAction(item);
    return item;
}
} // namespace

QMenu *MarkupMenu::topLevelMenu(QMenuBar *mainMenu, const QString &title)
{
    if (!mainMenu)
        return nullptr;
    // The first item whose plain title matches wins; the result is still null when that item has
    // no submenu.
    for (QAction *item : mainMenu->actions()) {
        if (plainTitle(item->text()) == title)
            return item->menu();
    }
    return nullptr;
}

QMenu *MarkupMenu::languageSubmenu(QMenuBar *mainMenu)
{
    QMenu *markup = topLevelMenu(mainMenu, QStringLiteral("Markup"));
    // The language submenu is the first item buildMarkupMenu adds, so the Markup menu's first
    // action is taken to be it.
    if (!markup || markup->actions().isEmpty())
        return nullptr;
    return markup->actions().first()->menu();
}

void MarkupMenu::initMarkupMenu(QMenuBar *mainMenu)
{
    if (!mainMenu)
        return;
    QAction *markupItem = nullptr;
    for (QAction *item : mainMenu->actions()) {
        if (plainTitle(item->text()) == QStringLiteral("Markup")) {
            markupItem = item;
            break;
        }
    }
    if (!markupItem || !markupItem->menu())
        return;
    QMenu *former = markupItem->menu();
    // The new menu is parented to the menu bar and keeps the old item's text, mnemonic included.
    QMenu *markupMenu = buildMarkupMenu(mainMenu);
    markupMenu->setTitle(markupItem->text());
    // The item is usually the former menu's own action, which goes with that menu:
    // the new menu takes its place with an action of its own.
    mainMenu->insertMenu(markupItem, markupMenu);
    // Inserting before the old item and then removing it keeps the Markup menu at the same
    // position in the bar.
    mainMenu->removeAction(markupItem);
    // When the old item was the former menu's own action, deleting that menu takes the action with
    // it, done only when the bar owns the menu and deferred by deleteLater; otherwise the item
    // survives and is just detached from the old menu.
    if (former->menuAction() == markupItem) {
        if (former->parent() == mainMenu)
            former->deleteLater();
    } else {
        markupItem->setMenu(nullptr);
    }
}

QMenu *MarkupMenu::buildMarkupMenu(QWidget *parent)
{
    auto *menu = new QMenu(QStringLiteral("Markup"), parent);

    // Refilled with the languages at start-up.
    auto *languages = new QMenu(menuText("MENU_MARKUP_LANGUAGE"), menu);
    // Must stay the first item, since languageSubmenu finds it by position.
    menu->addMenu(languages);
    menu->addSeparator();

    // Bold and Italic take the platform's standard key sequences; the other type styles have no
    // shortcut.
    addCommand(menu, "MENU_MARKUP_BOLD", "insertBoldTypeStyle", 0, QKeySequence::Bold);
    addCommand(menu, "MENU_MARKUP_ITALIC", "insertItalicTypeStyle", 0, QKeySequence::Italic);
    addCommand(menu, "MENU_MARKUP_UNDERLINE", "insertUnderlineTypeStyle");
    addCommand(menu, "MENU_MARKUP_STRIKE", "insertStrikeTypeStyle");
    addCommand(menu, "MENU_MARKUP_CODE", "insertCodeTypeStyle");
    addCommand(menu, "MENU_MARKUP_COMMENT", "insertCommentTypeStyle");
    addCommand(menu, "MENU_MARKUP_LINK", "insertNamedLinkTypeStyle");
    addCommand(menu, "MENU_MARKUP_IMAGE", "insertImageTypeStyle");

    auto *headlines = menu->addMenu(menuText("MENU_MARKUP_HEADLINE"));
    static const char *const headlineKeys[] = {"MENU_MARKUP_HEADLINE1", "MENU_MARKUP_HEADLINE2",
                                               "MENU_MARKUP_HEADLINE3", "MENU_MARKUP_HEADLINE4",
                                               "MENU_MARKUP_HEADLINE5", "MENU_MARKUP_HEADLINE6"};
    // Tags run from 801 to 806, one per level, the values MarkupCommands::headlineTypeForTag turns
    // into "headline1" to "headline6".
    for (int level = 1; level <= 6; ++level)
        addCommand(headlines, headlineKeys[level - 1], "insertHeadlineStyle", 800 + level);

    auto *blocks = menu->addMenu(menuText("MENU_MARKUP_BLOCKS"));
    addCommand(blocks, "MENU_MARKUP_BLOCKQUOTE", "transformBlockToBlockquote");
    addCommand(blocks, "MENU_MARKUP_UNORDERED_LIST", "transformBlockToUnorderedList");
    addCommand(blocks, "MENU_MARKUP_ORDERED_LIST", "transformBlockToOrderedList");
    // Added to the main menu after the Blocks submenu, not inside it.
    addCommand(menu, "MENU_MARKUP_DATE", "insertCurrentDateAndTime");
    menu->addSeparator();

    addCommand(menu, "MENU_MARKUP_INSERT_MARKER", "insertMarker", 0,
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
    addCommand(menu, "MENU_MARKUP_NEXT_MARKER", "findMarkers", 0,
               QKeySequence(Qt::CTRL | Qt::Key_J));
    addCommand(menu, "MENU_MARKUP_PREVIOUS_MARKER", "findMarkersBackwards", 0,
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J));

    auto *critic = menu->addMenu(menuText("MENU_MARKUP_CRITICMARKUP"));
    addCommand(critic, "MENU_CRITIC_POPOVER", "criticMarkup_popoverShow", 0,
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    critic->addSeparator();
    // All five CriticMarkup items share one command; only their tags, 211 to 215, tell them apart.
    addCommand(critic, "MENU_CRITIC_HIGHLIGHT", "addCriticsMarkup", 211);
    addCommand(critic, "MENU_CRITIC_ADDITION", "addCriticsMarkup", 212);
    addCommand(critic, "MENU_CRITIC_COMMENT", "addCriticsMarkup", 213);
    addCommand(critic, "MENU_CRITIC_DELETION", "addCriticsMarkup", 214);
    addCommand(critic, "MENU_CRITIC_SUBSTITUTION", "addCriticsMarkup", 215);
    // One window serves every editor, so this item needs no responder.
    QAction *tabActions = menu->addAction(menuText("MENU_MARKUP_TAB_ACTIONS"));
    // The action itself is the context object, so the connection ends when the action is
    // destroyed.
    QObject::connect(tabActions, &QAction::triggered, tabActions,
                     [] { TabActionPanel::showSharedPanel(); });
    menu->addSeparator();

    // Alt with the arrows alone belongs to the note list; the moves take Ctrl+Alt.
    auto *text = menu->addMenu(menuText("MENU_MARKUP_TEXT"));
    addCommand(text, "MENU_TEXT_INDENT", "indentSelectedText", 0,
               QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
    addCommand(text, "MENU_TEXT_OUTDENT", "deIndentSelectedText", 0,
               QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
    text->addSeparator();
    addCommand(text, "MENU_TEXT_MOVE_UP", "moveSelectionUp", 0,
               QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Up));
    addCommand(text, "MENU_TEXT_MOVE_DOWN", "moveSelectionDown", 0,
               QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Down));
    addCommand(text, "MENU_TEXT_MOVE_LEFT", "moveSelectionLeft", 0,
               QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Left));
    addCommand(text, "MENU_TEXT_MOVE_RIGHT", "moveSelectionRight", 0,
               QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Right));
    text->addSeparator();
    // Only duplicating after the selection has a shortcut; the other three directions are
    // menu-only.
    addCommand(text, "MENU_TEXT_DUPLICATE_AFTER", "insertSelectedTextAfterSelection", 0,
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    addCommand(text, "MENU_TEXT_DUPLICATE_BEFORE", "insertSelectedTextBeforeSelection");
    addCommand(text, "MENU_TEXT_DUPLICATE_LEFT", "insertSelectedTextLeftToSelection");
    addCommand(text, "MENU_TEXT_DUPLICATE_RIGHT", "insertSelectedTextRightToSelection");
    text->addSeparator();
    // The paragraph and empty-line moves share Ctrl+Alt with the selection moves, on Home, End,
    // PageUp and PageDown instead of the arrows.
    addCommand(text, "MENU_TEXT_PARAGRAPH_START", "moveCursorToTheBeginningOfParagraph", 0,
               QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Home));
    addCommand(text, "MENU_TEXT_PARAGRAPH_END", "moveCursorToTheEndOfParagraph", 0,
               QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_End));
    addCommand(text, "MENU_TEXT_PREVIOUS_EMPTY_LINE", "moveCursorToPreviousEmptyLine", 0,
               QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_PageUp));
    addCommand(text, "MENU_TEXT_NEXT_EMPTY_LINE", "moveCursorToNextEmptyLine", 0,
               QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_PageDown));
    addCommand(text, "MENU_TEXT_HARD_LINE_BREAK",
               "moveCursorToTheEndOfParagraphAndPerformHardLineBreak", 0,
               QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Return));
    text->addSeparator();
    addCommand(text, "MENU_TEXT_TO_TAG", "transformSelectedTextToTag");
    return menu;
}
