#pragma once

#include <QPointer>

class QMenu;
class QMenuBar;
class QWidget;
class QString;

// The Markup menu: the language submenu first (filled at start-up by the
// application delegate), then the editor's markup, marker, CriticMarkup and text
// commands, sent along the responder chain to the focused editor, and the
// tab-action window.
class MarkupMenu
{
public:
    // Builds the Markup menu and makes it the submenu of the main menu's item titled
    // "Markup", in place of the one it had. Without such an item, or when that item
    // has no submenu, nothing is installed.
    static void initMarkupMenu(QMenuBar *mainMenu);

    // The Markup menu built afresh (its parent takes ownership).
    static QMenu *buildMarkupMenu(QWidget *parent);

    // The top-level item titled `title` (mnemonic marks ignored) and its submenu.
    static QMenu *topLevelMenu(QMenuBar *mainMenu, const QString &title);
    // The first item's submenu of the Markup menu; null when any step is missing.
    static QMenu *languageSubmenu(QMenuBar *mainMenu);
};
