/*
 * Builds the program's menu bar from actions that carry a responder-chain command, so an item
 * reaches whichever window or widget currently takes that command. install marks each top-level
 * menu it adds with a dynamic property. On a later call it removes and rebuilds the marked menus,
 * inserts the new ones before the first unmarked menu the window added itself, and appends Help
 * last. Typing toggles re-read their setting from UserDefaults on every trigger and every opening
 * of their menu. The markup language items are ticked by matching their tags against
 * MarkupLanguages::markupLanguageIndex().
 */
#include "shell/mainmenu.h"

#include "editor/editorsettingkeys.h"
#include "editor/markuplanguages.h"
#include "editor/markupmenu.h"
#include "editor/responderchain.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "shell/notecommandsmenu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace {
// Marks the top-level menus installed here.
constexpr char shellMenuProperty[] = "lorewick_shellMenu";

// Looks the key up in the MainMenu strings table, reading the key as Latin-1.
QString menuText(const char *key)
{
    return StringsTable::text(QStringLiteral("MainMenu"), QString::fromLatin1(key));
}

// Makes a responder-chain item for `action`, titled from the MainMenu table, and appends it; an
// empty shortcut skips setShortcut. Returning the item lets callers add keys or change the
// shortcut context afterwards, as Quit and Redo do.
QAction *addCommand(QMenu *menu, const char *titleKey, const char *action,
                    const QKeySequence &shortcut = {})
{
    QAction *item = ResponderChain::makeAction(menuText(titleKey), action, menu);
    if (!shortcut.isEmpty())
        item->setShortcut(shortcut);
    menu->addAction(item);
    return item;
}
// Same lookup as menuText but in the QuickNotes table, which also gives that menu's own title.
QString quickNotesText(const char *key)
{
    return StringsTable::text(QStringLiteral("QuickNotes"), QString::fromLatin1(key));
}

// The quick-notes commands; the main window's quick-notes pane answers them.
void installQuickNotesMenu(QMenu *menu)
{
    // A local twin of addCommand that takes its titles from the QuickNotes table; it returns
    // nothing because no quick-notes item needs further setup.
    const auto add = [menu](const char *key, const char *action,
                            const QKeySequence &shortcut = {}) {
        QAction *item = ResponderChain::makeAction(quickNotesText(key), action, menu);
        if (!shortcut.isEmpty())
            item->setShortcut(shortcut);
        menu->addAction(item);
    };
    add("MENU_SHOW_PANE", "toggleQuickNotesPane");
    add("MENU_SHOW_QUICK_NOTES_LIST", "activateQuickNotesTable");
    menu->addSeparator();
    add("MENU_ADD", "addNoteAction", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N));
    add("MENU_EDIT", "editNoteCallSheet");
    add("MENU_REMOVE", "removeNoteAction");
    menu->addSeparator();
    add("MENU_INSERT_SELECTED", "sendSelectedNoteToTextViewByShortCut",
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I));
    add("MENU_INSERT_ALL", "sendAllNotesToTextfield");
    add("MENU_INSERT_TODAY", "sendAllNotesFromTodayToTextfield");
    add("MENU_OPEN_LINK", "callWebsiteButtonAction");
    menu->addSeparator();
    add("MENU_DELETE_ALL_BUT_TODAY", "deleteAllNotesExceptToday");
    add("MENU_DELETE_ALL", "deleteAllNotes");
}

// A typing toggle: its tick shows the setting each time its menu opens (any editor,
// or a preference pane, may have changed it meanwhile).
QAction *addToggle(QMenu *menu, const char *titleKey, const char *action, const char *settingKey)
{
    QAction *item = addCommand(menu, titleKey, action);
    item->setCheckable(true);
    const QString key = QString::fromLatin1(settingKey);
    // The action decides; the tick only follows the setting.
    QObject::connect(item, &QAction::triggered, item,
                     [item, key] { item->setChecked(UserDefaults::standard().boolForKey(key)); });
    // Using the item as the connection's context ends the connection when the item is destroyed,
    // even if the menu lives on.
    QObject::connect(menu, &QMenu::aboutToShow, item,
                     [item, key] { item->setChecked(UserDefaults::standard().boolForKey(key)); });
    // Ticks the item once at build time, before any aboutToShow or trigger has happened.
    item->setChecked(UserDefaults::standard().boolForKey(key));
    return item;
}
} // namespace

// A null bar yields nullptr and builds nothing.
QMenu *MainMenu::install(QMenuBar *menuBar)
{
    if (!menuBar)
        return nullptr;
    // Menus the window added itself stay, after ours; ours are made afresh.
    QAction *firstForeign = nullptr;
    // actions() returns a copy, so removing from the bar during the loop leaves the iteration
    // intact. Example: with the bar [File*, Edit*, Tools, Help*], where * means marked, File, Edit
    // and Help are removed and Tools becomes firstForeign.
    for (QAction *item : menuBar->actions()) {
        if (item->property(shellMenuProperty).toBool()) {
            menuBar->removeAction(item);
            // Only a menu the bar parents is deleted, and deleteLater defers that to the event
            // loop; a menu owned elsewhere is just detached.
            if (QMenu *menu = item->menu(); menu && menu->parent() == menuBar)
                menu->deleteLater();
        } else if (!firstForeign) {
            firstForeign = item;
        }
    }
    // insertMenu with a null firstForeign appends, so with no window menus the new ones simply
    // follow each other; the mark set here is what the next install looks for.
    const auto addMenu = [&](QMenu *menu) {
        menuBar->insertMenu(firstForeign, menu);
        menu->menuAction()->setProperty(shellMenuProperty, true);
        return menu;
    };
    const auto newMenu = [&](const QString &title) { return addMenu(new QMenu(title, menuBar)); };

    QMenu *file = newMenu(menuText("MENU_FILE"));
    NoteCommandsMenu::addTo(file);
    addCommand(file, "MENU_FILE_EXPORT", "showExportController",
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    file->addSeparator();
    addCommand(file, "MENU_FILE_CLOSE", "performClose", QKeySequence::Close);
    // Quit ends the program from any of its windows (a note's own window, the Export
    // window, help), not only from the main window that holds the menu bar.
    addCommand(file, "MENU_FILE_QUIT", "terminate", QKeySequence(Qt::CTRL | Qt::Key_Q))
        ->setShortcutContext(Qt::ApplicationShortcut);

    QMenu *edit = newMenu(menuText("MENU_EDIT"));
    addCommand(edit, "MENU_EDIT_UNDO", "undo", QKeySequence::Undo);
    {
        // Both redo keys of the Linux desktops, whatever the platform theme binds: the
        // editor takes both itself, and the note list's steps must answer the same keys.
        QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
        // Each of the two keys is appended only if the platform's Redo bindings lack it, so no key
        // appears twice: a platform list of [Ctrl+Shift+Z] becomes [Ctrl+Shift+Z, Ctrl+Y].
        for (const QKeySequence &key :
             {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)})
            if (!redoKeys.contains(key))
                redoKeys.append(key);
        // setShortcuts makes the first key of the list the primary one, so a Redo key the platform
        // names stays primary.
        addCommand(edit, "MENU_EDIT_REDO", "redo")->setShortcuts(redoKeys);
    }
    edit->addSeparator();
    addCommand(edit, "MENU_EDIT_CUT", "cut", QKeySequence::Cut);
    addCommand(edit, "MENU_EDIT_COPY", "copy", QKeySequence::Copy);
    addCommand(edit, "MENU_EDIT_COPY_HTML", "copyTextAsFormattedHTML",
               QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    addCommand(edit, "MENU_EDIT_PASTE", "paste", QKeySequence::Paste);
    addCommand(edit, "MENU_EDIT_SELECT_ALL", "selectAll", QKeySequence::SelectAll);
    edit->addSeparator();
    addCommand(edit, "MENU_EDIT_FIND", "performFindPanelAction", QKeySequence::Find);
    // The desktop's keys: Ctrl+G and F3, with Shift backwards.
    addCommand(edit, "MENU_EDIT_FIND_NEXT", "performFindNext")
        ->setShortcuts(QKeySequence::FindNext);
    addCommand(edit, "MENU_EDIT_FIND_PREVIOUS", "performFindPrevious")
        ->setShortcuts(QKeySequence::FindPrevious);
    edit->addSeparator();
    // The spelling and substitution toggles below tick keys that the typography preferences table
    // also binds, so both show one stored state.
    QMenu *spelling = edit->addMenu(menuText("MENU_EDIT_SPELLING"));
    addCommand(spelling, "MENU_SPELLING_CHECK", "checkSpelling");
    addToggle(spelling, "MENU_SPELLING_WHILE_TYPING", "toggleContinuousSpellChecking",
              EditorSettingKeys::TextViewCheckSpelling);
    addToggle(spelling, "MENU_SPELLING_GRAMMAR", "toggleGrammarChecking",
              EditorSettingKeys::TextViewCheckGrammar);
    addToggle(spelling, "MENU_SPELLING_AUTOCORRECT", "toggleAutomaticSpellingCorrection",
              EditorSettingKeys::TextViewAutocorrectSpelling);
    QMenu *substitutions = edit->addMenu(menuText("MENU_EDIT_SUBSTITUTIONS"));
    addToggle(substitutions, "MENU_SUBST_SMART_COPY_PASTE", "toggleSmartInsertDelete",
              EditorSettingKeys::Typo_Smart_CopyPaste);
    addToggle(substitutions, "MENU_SUBST_SMART_QUOTES", "toggleAutomaticQuoteSubstitution",
              EditorSettingKeys::TextViewQuoteSubstitution);
    addToggle(substitutions, "MENU_SUBST_SMART_DASHES", "toggleAutomaticDashSubstitution",
              EditorSettingKeys::TextViewDashSubstitution);
    addToggle(substitutions, "MENU_SUBST_SMART_LINKS", "toggleAutomaticLinkDetection",
              EditorSettingKeys::TextViewLinkDetection);
    addToggle(substitutions, "MENU_SUBST_DATA_DETECTORS", "toggleAutomaticDataDetection",
              EditorSettingKeys::TextViewDataDetection);
    addToggle(substitutions, "MENU_SUBST_TEXT_REPLACEMENT", "toggleAutomaticTextReplacement",
              EditorSettingKeys::TextViewPerformTextReplacement);
    edit->addSeparator();
    // The desktop may name no key for it (X11 without a desktop theme does not).
    const QKeySequence preferencesKey = QKeySequence(QKeySequence::Preferences).isEmpty()
                                            ? QKeySequence(Qt::CTRL | Qt::Key_Comma)
                                            : QKeySequence(QKeySequence::Preferences);
    addCommand(edit, "MENU_EDIT_PREFERENCES", "showPreferenceController", preferencesKey);

    // Replaced by the Markup menu proper right below.
    newMenu(QStringLiteral("Markup"));
    MarkupMenu::initMarkupMenu(menuBar);
    // The Markup menu is looked up by its title and marked, so the next install removes it like
    // the others instead of keeping it as a window menu; if the lookup finds nothing, no menu gets
    // the mark.
    if (QMenu *markup = MarkupMenu::topLevelMenu(menuBar, QStringLiteral("Markup")))
        markup->menuAction()->setProperty(shellMenuProperty, true);
    // The language submenu is filled only if MarkupMenu provides one.
    if (QMenu *languages = MarkupMenu::languageSubmenu(menuBar))
        fillLanguageSubmenu(languages);

    QMenu *view = newMenu(menuText("MENU_VIEW"));
    addCommand(view, "MENU_VIEW_EDIT_PREVIEW", "toggleContentViews",
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    addCommand(view, "MENU_VIEW_STYLE_SHEETS", "showCSSStyleSelectorHudPanel");
    view->addSeparator();
    addCommand(view, "MENU_VIEW_NEXT_NOTE", "selectNextItemInTable",
               QKeySequence(Qt::ALT | Qt::Key_Down));
    addCommand(view, "MENU_VIEW_PREVIOUS_NOTE", "selectPreviousItemInTable",
               QKeySequence(Qt::ALT | Qt::Key_Up));

    installQuickNotesMenu(newMenu(quickNotesText("MENU_QUICK_NOTES")));

    QMenu *windowMenu = newMenu(menuText("MENU_WINDOW"));
    addCommand(windowMenu, "MENU_WINDOW_MAIN", "showMainWindow");
    windowMenu->addSeparator();
    addCommand(windowMenu, "MENU_WINDOW_SEARCH", "activateSearchbar",
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    addCommand(windowMenu, "MENU_WINDOW_NOTE_LIST", "activateNotesTable",
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    addCommand(windowMenu, "MENU_WINDOW_EDITOR", "activateTexteditor",
               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    windowMenu->addSeparator();
    addCommand(windowMenu, "MENU_WINDOW_FULL_SCREEN", "toggleFullScreenWritingMode",
               QKeySequence(Qt::Key_F11));
    addCommand(windowMenu, "MENU_WINDOW_SEPARATE_NOTE", "openCurrentNoteInSeparateWindow");

    // Help comes last, after the menus the window adds of its own.
    auto *help = new QMenu(menuText("MENU_HELP"), menuBar);
    // The object name lets other code find this menu through findChild.
    help->setObjectName(QStringLiteral("menu_help"));
    // addMenu appends after every other menu, including the window's own; the mark goes on the
    // returned menuAction so the next install removes Help too.
    menuBar->addMenu(help)->setProperty(shellMenuProperty, true);
    addCommand(help, "MENU_HELP_HELP", "showHelp", QKeySequence::HelpContents);
    addCommand(help, "MENU_HELP_ABOUT", "showAboutPanel");
    // The update checker adds its own item here when a download server is configured.
    return help;
}

void MainMenu::fillLanguageSubmenu(QMenu *languages)
{
    if (!languages)
        return;
    // Every item is removed, but only items the submenu parents are deleted at once; items
    // parented elsewhere are just detached. A null submenu returns before this loop.
    for (QAction *item : languages->actions()) {
        languages->removeAction(item);
        if (item->parent() == languages)
            delete item;
    }
    const QStringList names = MarkupLanguages::availableMarkupLanguagesDisplay();
    for (int i = 0; i < names.size(); ++i) {
        // Tags run from menuTagBase + 1 upward in list order: the third name, at i = 2, gets
        // menuTagBase + 3.
        QAction *item = ResponderChain::makeAction(names.at(i), "selectMarkupLanguage", languages,
                                                   MarkupLanguages::menuTagBase + 1 + i);
        item->setCheckable(true);
        // Triggering flips a checkable item by itself; the tick shows the setting,
        // whatever the receiver made of the choice.
        QObject::connect(item, &QAction::triggered, languages,
                         [languages] { tickCurrentLanguage(languages); });
        languages->addAction(item);
    }
    // Ticks once after filling, so the current language shows before any choice is made.
    tickCurrentLanguage(languages);
}

void MainMenu::tickCurrentLanguage(QMenu *languages)
{
    if (!languages)
        return;
    // markupLanguageIndex() is added to menuTagBase without the + 1 used when tagging, so index 3
    // ticks the third item (tag menuTagBase + 3); an index that matches no tag leaves every item
    // unticked.
    const int wanted = MarkupLanguages::menuTagBase + MarkupLanguages::markupLanguageIndex();
    for (QAction *item : languages->actions())
        item->setChecked(ResponderChain::tag(item) == wanted);
}
