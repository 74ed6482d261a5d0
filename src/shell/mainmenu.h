#pragma once

class QMenu;
class QMenuBar;

// The program's main menu: File (with the commands on a note), Edit, Markup with its
// languages, View, Quick Notes, Window and Help. Every item sends its command along
// the responder chain, so the same menus serve whichever window is active.
class MainMenu
{
public:
    // Builds the menus into `menuBar`, with the Markup menu's languages filled and the
    // current one ticked; menus installed here before are made afresh, those the window
    // added itself stay, after them and before Help. Answers the Help menu.
    static QMenu *install(QMenuBar *menuBar);
    // Empties `languages` and fills it with one item per markup language, tags 901 to
    // 908, sending selectMarkupLanguage along the responder chain; ticks the current.
    static void fillLanguageSubmenu(QMenu *languages);
    // Ticks the item tagged 900 + TypographyUseMarkupLanguage alone.
    static void tickCurrentLanguage(QMenu *languages);
};
