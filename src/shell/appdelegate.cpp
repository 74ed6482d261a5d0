#include "shell/appdelegate.h"

#include "documents/builtinstylesheets.h"
#include "documents/exportwindow.h"
#include "documents/printplaintextdefaults.h"
#include "editor/editordefaults.h"
#include "editor/editorsettingkeys.h"
#include "editor/markuplanguages.h"
#include "editor/markupmenu.h"
#include "editor/responderchain.h"
#include "library/librarynotifications.h"
#include "library/mainwindow.h"
#include "library/notebookicon.h"
#include "library/notebookrecord.h"
#include "library/quicknotescontroller.h"
#include "platform/bundle.h"
#include "platform/filemanager.h"
#include "platform/log.h"
#include "platform/notificationcenter.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"
#include "shared/appsupportfilepaths.h"
#include "shared/archivedvalues.h"
#include "shared/settingsloadreport.h"
#include "shell/globalhotkey.h"
#include "shell/helpwindow.h"
#include "shell/notecommandsmenu.h"
#include "shell/preferencescontroller.h"
#include "shell/shellnotifications.h"
#include "shell/traypopover.h"
#include "shell/x11hotkeygrabber.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSystemTrayIcon>

#include <unicode/uversion.h>

namespace {
constexpr char USE_STATUSBAR_TOOL[] = "USE_STATUSBAR_TOOL";
constexpr char DocklessWindowMode[] = "DocklessWindowMode";
// Marks the top-level menus the delegate installed.
constexpr char shellMenuProperty[] = "lorewick_shellMenu";

QString menuText(const char *key)
{
    return StringsTable::text(QStringLiteral("MainMenu"), QString::fromLatin1(key));
}

QString localized(const char *key)
{
    return StringsTable::text(QStringLiteral("Localizable"), QString::fromLatin1(key));
}

QAction *addCommand(QMenu *menu, const char *titleKey, const char *action,
                    const QKeySequence &shortcut = {})
{
    QAction *item = ResponderChain::makeAction(menuText(titleKey), action, menu);
    if (!shortcut.isEmpty())
        item->setShortcut(shortcut);
    menu->addAction(item);
    return item;
}
QString quickNotesText(const char *key)
{
    return StringsTable::text(QStringLiteral("QuickNotes"), QString::fromLatin1(key));
}

// The quick-notes commands; the main window's quick-notes pane answers them.
void installQuickNotesMenu(QMenu *menu)
{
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
    QObject::connect(menu, &QMenu::aboutToShow, item,
                     [item, key] { item->setChecked(UserDefaults::standard().boolForKey(key)); });
    item->setChecked(UserDefaults::standard().boolForKey(key));
    return item;
}
} // namespace

AppDelegate::AppDelegate(QObject *parent) : QObject(parent)
{
    EditorDefaults::registerStandardEditorDefaults();
    PrintPlainTextDefaults::registerStandardPrintPlainTextDefaults();
    const QVariantMap own = standardApplicationDefaults();
    seedStyleSheetFolder();
    UserDefaults::standard().registerDefaults(own);

    ResponderChain::setApplicationDelegate(this);
    ResponderChain::installMenuValidation();
    if (QCoreApplication *application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this,
                &AppDelegate::applicationWillTerminate);
    }
}

AppDelegate::~AppDelegate()
{
    delete popover_;
    delete exportWindow_.data();
    delete helpViewer_.data();
    if (ResponderChain::applicationDelegate() == this)
        ResponderChain::setApplicationDelegate(nullptr);
}

QVariantMap AppDelegate::standardApplicationDefaults()
{
    const qint64 utf8StringEncoding = 4;
    return QVariantMap{
        {QStringLiteral("DiarySaveDestinations"), QVariantList()},
        {QStringLiteral("FullscreenBackgroundColor"),
         ArchivedValues::archiveObject(QVariant::fromValue(QColor(Qt::black)))},
        {QStringLiteral("FullscreenUseBackgroundImage"), 0},
        {QStringLiteral("FullscreenTextviewWidth"), 50},
        {QStringLiteral("FullscreenTextviewHeight"), 50},
        {QStringLiteral("EncodingOpeningBehavior"), 0},
        {QStringLiteral("EncodingOpeningManualEncoding"), utf8StringEncoding},
        {QStringLiteral("EncodingSavingBehavior"), 0},
        {QStringLiteral("EncodingSavingManualEncoding"), utf8StringEncoding},
        {QStringLiteral("defaultFileExtensionForEntries"), QStringLiteral("txt")},
        {QStringLiteral("SelectedCSSStyle"), QStringLiteral("Standard_Light.css")},
        {QStringLiteral("FILEBROWSER_DISLAY_NUMBER_ROWS"), 0},
        {QStringLiteral("FILEBROWSER_DISLAY_DATES_ROWS"), 1},
        {QStringLiteral("FILEBROWSER_DISLAY_NUMBER_ROWS_COUNT"), 2},
        {QStringLiteral("FILEBROWSER_DISLAY_TITLE_FONT_SIZE"), 12},
        {QStringLiteral("FILEBROWSER_DISLAY_INFOTEXT_FONT_SIZE"), 11},
        {QStringLiteral("NOTES_DISPLAY_DATE_FONT_SIZE"), 12},
        {QStringLiteral("NOTES_DISPLAY_TEXT_FONT_SIZE"), 11},
        // A window of this desktop always has a title bar, so its title is shown
        // from the start (the menu item then reads "Hide"), with the note count.
        {QStringLiteral("WINDOW_SHOW_TITLEBAR"), true},
        {QStringLiteral("Tabrel_Display_Entry_Count_In_Window_Title"), true},
        {QStringLiteral("Text_Stats_Count_Whitespaces"), true},
        {QStringLiteral("Text_Stats_Count_Newlines"), true},
        {QStringLiteral("Text_Stats_Threat_Chars_As_Words"), false},
        // The standard page of the statistics, as its preferences show it.
        {QStringLiteral("Stats_NormPage_Lines"), 30},
        {QStringLiteral("Stats_NormPage_Chars"), 60},
        {QStringLiteral("DragDropEntryFormat"), QStringLiteral("%@")},
        {QString::fromLatin1(DocklessWindowMode), false},
    };
}

QString AppDelegate::styleSheetFolderPath()
{
    return QStringLiteral("%1/CSSStyles/").arg(AppSupportFilePaths::appSupportFilePath());
}

bool AppDelegate::seedStyleSheetFolder()
{
    const QString folder = QDir::cleanPath(styleSheetFolderPath());
    if (FileManager::fileExists(folder))
        return false;
    QString error;
    if (!FileManager::createDirectory(folder, &error))
        Log::message(QStringLiteral("ERROR: %1").arg(error));
    for (const QString &name : BuiltInStyleSheets::availableStylesNames()) {
        const QString source = BuiltInStyleSheets::bundlePathForStyle(name);
        if (source.isEmpty())
            continue;
        // A failed copy leaves the folder without that sheet; the user can restore
        // the built-in set from the style panel.
        FileManager::copyItem(source, folder + QLatin1Char('/') + QFileInfo(source).fileName());
    }
    return true;
}

void AppDelegate::setWindow(QMainWindow *window)
{
    window_ = window;
    if (window) {
        installMainMenu(window->menuBar());
        window->installEventFilter(this);
    }
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // The window's own close handling (saving first, or refusing) runs after this
    // filter, so what it decided is looked at once the event is through.
    if (watched == window_ && event->type() == QEvent::Close)
        QMetaObject::invokeMethod(this, &AppDelegate::mainWindowClosed, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void AppDelegate::mainWindowClosed()
{
    // With a tray item the program stays reachable through its menu; without one a
    // closed main window would leave it running with nothing on screen.
    if (!window_ || window_->isVisible() || statusItem_)
        return;
    QApplication::closeAllWindows();
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // A window that refused to close (it asks the user something) keeps us running.
        if (widget->isVisible() && widget->windowType() != Qt::Popup &&
            widget->windowType() != Qt::ToolTip)
            return;
    }
    if (quit_)
        quit_();
    else
        QCoreApplication::quit();
}

QMainWindow *AppDelegate::window() const
{
    return window_.data();
}

void AppDelegate::installMainMenu(QMenuBar *menuBar)
{
    if (!menuBar)
        return;
    // Menus the window added itself stay, after ours; ours are made afresh.
    QAction *firstForeign = nullptr;
    for (QAction *item : menuBar->actions()) {
        if (item->property(shellMenuProperty).toBool()) {
            menuBar->removeAction(item);
            if (QMenu *menu = item->menu(); menu && menu->parent() == menuBar)
                menu->deleteLater();
        } else if (!firstForeign) {
            firstForeign = item;
        }
    }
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
    addCommand(file, "MENU_FILE_QUIT", "terminate", QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu *edit = newMenu(menuText("MENU_EDIT"));
    addCommand(edit, "MENU_EDIT_UNDO", "undo", QKeySequence::Undo);
    {
        // Both redo keys of the Linux desktops, whatever the platform theme binds: the
        // editor takes both itself, and the note list's steps must answer the same keys.
        QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
        for (const QKeySequence &key :
             {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)})
            if (!redoKeys.contains(key))
                redoKeys.append(key);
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
    addCommand(edit, "MENU_EDIT_PREFERENCES", "showPreferenceController",
               QKeySequence::Preferences);

    // Replaced by the Markup menu proper right below.
    newMenu(QStringLiteral("Markup"));
    MarkupMenu::initMarkupMenu(menuBar);
    if (QMenu *markup = MarkupMenu::topLevelMenu(menuBar, QStringLiteral("Markup")))
        markup->menuAction()->setProperty(shellMenuProperty, true);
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
    help->setObjectName(QStringLiteral("menu_help"));
    menuBar->addMenu(help)->setProperty(shellMenuProperty, true);
    addCommand(help, "MENU_HELP_HELP", "showHelp", QKeySequence::HelpContents);
    addCommand(help, "MENU_HELP_ABOUT", "showAboutPanel");
    // The update checker adds its own item here when a download server is configured.
    helpMenu_ = help;
}

void AppDelegate::fillLanguageSubmenu(QMenu *languages)
{
    if (!languages)
        return;
    for (QAction *item : languages->actions()) {
        languages->removeAction(item);
        if (item->parent() == languages)
            delete item;
    }
    const QStringList names = MarkupLanguages::availableMarkupLanguagesDisplay();
    for (int i = 0; i < names.size(); ++i) {
        QAction *item = ResponderChain::makeAction(names.at(i), "selectMarkupLanguage", languages,
                                                   MarkupLanguages::menuTagBase + 1 + i);
        item->setCheckable(true);
        // Triggering flips a checkable item by itself; the tick shows the setting,
        // whatever the receiver made of the choice.
        QObject::connect(item, &QAction::triggered, languages,
                         [languages] { tickCurrentLanguage(languages); });
        languages->addAction(item);
    }
    tickCurrentLanguage(languages);
}

void AppDelegate::selectMarkupLanguage(QObject *sender)
{
    const int index = ResponderChain::tag(sender) - MarkupLanguages::menuTagBase;
    if (index < 1 || index > MarkupLanguages::count)
        return;
    UserDefaults::standard().setInteger(
        index, QString::fromLatin1(EditorSettingKeys::TypographyUseMarkupLanguage));
}

void AppDelegate::tickCurrentLanguage(QMenu *languages)
{
    if (!languages)
        return;
    const int wanted = MarkupLanguages::menuTagBase + MarkupLanguages::markupLanguageIndex();
    for (QAction *item : languages->actions())
        item->setChecked(ResponderChain::tag(item) == wanted);
}

void AppDelegate::setUp()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(
        this, QString::fromLatin1(GlobalShortCutTriggeredStatusBarPopoverActionNotification),
        [this](const Notification &) { shortCutTriggeredPopover(); });
    center.addObserver(this, QString::fromLatin1(helpRequestNotification),
                       [this](const Notification &notification) {
                           openHelpFromNotification(notification.userInfo);
                       });

    if (window_)
        installMainMenu(window_->menuBar());

    const UserDefaults &defaults = UserDefaults::standard();
    // Before the window starts: a damaged settings file must not just look like
    // every notebook vanished.
    SettingsLoadReport::showIfNeeded(defaults);
    dockless_ = defaults.boolForKey(QString::fromLatin1(DocklessWindowMode)) &&
                defaults.boolForKey(QString::fromLatin1(USE_STATUSBAR_TOOL));
    // The nearest this desktop has to an application without a Dock icon: the main
    // window stays out of the task bar.
    if (dockless_ && window_)
        window_->setWindowFlag(Qt::Tool, true);
}

void AppDelegate::applicationDidFinishLaunching()
{
    UserDefaults &defaults = UserDefaults::standard();
    const bool trayTool = defaults.boolForKey(QString::fromLatin1(USE_STATUSBAR_TOOL));
    if (trayTool && QSystemTrayIcon::isSystemTrayAvailable() && !statusItem_) {
        statusItem_ = new QSystemTrayIcon(this);
        const QString image = Bundle::pathForResource(
            QStringLiteral("clipTemplate"), QStringLiteral("png"), QStringLiteral("images"));
        statusItem_->setIcon(QIcon(image));
        statusItem_->setToolTip(Bundle::name());
        connect(statusItem_, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger)
                        showStatusBarPopoverWindow(statusItem_);
                });
        // The menu is the way back to a closed main window, and out of the program.
        statusItemMenu_ = buildStatusItemMenu();
        statusItem_->setContextMenu(statusItemMenu_);
        contentForMenuBarSelection_ =
            defaults.boolForKey(QString::fromLatin1(TrayPopover::StatusBarPaneSelectionPref));
        statusItem_->show();
        // With a tray item the program stays reachable after its last window closed.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    // The hot key works without a tray too; where keys cannot be held (Wayland) the
    // desktop runs "lorewick --toggle-popover" instead.
    if (trayTool && !hotKey_) {
        std::unique_ptr<HotKeyGrabber> grabber = X11HotKeyGrabber::forApplication();
        hotKey_ = new GlobalHotKey(defaults, std::move(grabber), this);
    }
    // A second tick: the current language may have changed while the windows were set up.
    if (window_)
        tickCurrentLanguage(MarkupMenu::languageSubmenu(window_->menuBar()));
    // Last, since installing the main menu clears the menu bar the checker adds to.
    if (!updater_)
        updater_ = UpdateChecker::checkForUpdates(this, helpMenu_);
}

QMenu *AppDelegate::buildStatusItemMenu()
{
    auto *menu = new QMenu(QStringLiteral("Menbar Menu"));
    menu->setParent(nullptr);
    connect(this, &QObject::destroyed, menu, &QObject::deleteLater);
    menu->addAction(localized("MENUBAR_ITEM_MAINWINDOW"), this, [this] { showMainWindow(); });
    menu->addAction(
        StringsTable::text(QStringLiteral("StatusBar"), QStringLiteral("TRAY_MENU_POPOVER")), this,
        [this] { showStatusBarPopoverWindow(); });
    menu->addAction(localized("MENUBAR_ITEM_Preferences"), this,
                    [this] { showPreferenceController(); });
    menu->addAction(localized("MENUBAR_ITEM_QUITAPP"), this, [this] { terminate(); });
    return menu;
}

void AppDelegate::applicationWillTerminate()
{
    if (lastStatePosted_)
        return;
    lastStatePosted_ = true;
    NotificationCenter::defaultCenter().post(QString::fromLatin1(PREF_SAVA_LAST_STATE));
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (hasVisibleWindows)
        return false;
    showMainWindow();
    return true;
}

void AppDelegate::showMainWindow(QObject *)
{
    if (!window_)
        return;
    if (window_->isMinimized())
        window_->showNormal();
    else
        window_->show();
    window_->raise();
    window_->activateWindow();
}

void AppDelegate::showPreferenceController(QObject *)
{
    if (!preferenceController_)
        preferenceController_ = new PreferencesController(this);
    preferenceController_->showWindow(this);
}

void AppDelegate::showExportController(QObject *)
{
    if (!exportWindow_) {
        // The notebooks as the setting lists them now; one without a folder has
        // nothing to export.
        const auto notebooks = [] {
            QList<BatchExport::Notebook> list;
            const QList<NotebookRecord> records =
                NotebookRecord::listFromVariant(UserDefaults::standard().arrayForKey(
                    QString::fromLatin1(NotebookRecord::DiarySaveDestinations)));
            for (const NotebookRecord &record : records) {
                if (record.documentPath.isEmpty())
                    continue;
                list.append({record.name, record.documentPath, record.bookmark,
                             NotebookIcon::iconPath(record.documentPath)});
            }
            return list;
        };
        exportWindow_ = new ExportWindow(UserDefaults::standard(), notebooks);
        NotificationCenter &center = NotificationCenter::defaultCenter();
        for (const char *name :
             {DiaryCollectionUpdatedNotification, DiaryCollectionOrderUpdatedNotification})
            center.addObserver(exportWindow_, QString::fromLatin1(name),
                               [window = exportWindow_](const Notification &) {
                                   if (window)
                                       window->reloadNotebooks();
                               });
    }
    exportWindow_->show();
    exportWindow_->raise();
    exportWindow_->activateWindow();
}

void AppDelegate::manualCheck(QObject *)
{
    if (updater_)
        updater_->manualCheck();
}

TrayPopover *AppDelegate::ensurePopover()
{
    if (popover_)
        return popover_;
    TrayPopover::Hooks hooks;
    hooks.fileNote = [this](const NotebookRecord &notebook, const QuickNoteRecord &record,
                            QString *error) {
        if (auto *main = qobject_cast<MainWindow *>(window_.data()))
            return main->quickNotes().fileNote(notebook, record, error);
        if (error)
            *error = QStringLiteral("no main window");
        return false;
    };
    hooks.currentNotebookIndex = [this] {
        auto *main = qobject_cast<MainWindow *>(window_.data());
        return main ? main->notebookPopup()->currentIndex() : 0;
    };
    hooks.showMainWindow = [this] { showMainWindow(); };
    popover_ = new TrayPopover(UserDefaults::standard(), std::move(hooks));
    return popover_;
}

QRect AppDelegate::statusItemGeometry() const
{
    return statusItem_ && statusItem_->isVisible() ? statusItem_->geometry() : QRect();
}

void AppDelegate::showStatusBarPopoverWindow(QObject *)
{
    ensurePopover()->showStatusBarPopoverWindow(statusItemGeometry());
}

void AppDelegate::shortCutTriggeredPopover()
{
    ensurePopover()->showStatusBarPopoverWindow(statusItemGeometry());
}

void AppDelegate::togglePopover()
{
    ensurePopover()->toggle(statusItemGeometry());
}

void AppDelegate::openWebNoteURL(const QString &address)
{
    if (auto *main = qobject_cast<MainWindow *>(window_.data()))
        main->quickNotes().handleWebNoteURL(address);
}

void AppDelegate::showHelp(QObject *)
{
    openHelpFromNotification({{QString::fromLatin1(HelpRequestFileKey), QStringLiteral("start")}});
}

void AppDelegate::openHelpFromNotification(const QVariantMap &userInfo)
{
    const QString page = userInfo.value(QString::fromLatin1(HelpRequestFileKey)).toString();
    if (!helpViewer_) {
        helpViewer_ = new HelpWindow();
        helpViewer_->launchHelpViewerWithFile(page);
    } else {
        helpViewer_->openFile(page);
    }
}

HelpWindow *AppDelegate::helpViewer() const
{
    return helpViewer_.data();
}

void AppDelegate::showAboutPanel(QObject *)
{
    auto *box =
        new QMessageBox(QMessageBox::Information, menuText("ABOUT_TITLE").arg(Bundle::name()),
                        menuText("ABOUT_TEXT")
                            .arg(Bundle::name(), Bundle::version(), QString::fromLatin1(qVersion()),
                                 QStringLiteral(U_ICU_VERSION)),
                        QMessageBox::Ok, window_);
    box->setObjectName(QStringLiteral("aboutPanel"));
    box->setTextFormat(Qt::PlainText);
    box->setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void AppDelegate::performClose(QObject *)
{
    if (QWidget *active = QApplication::activeWindow())
        active->close();
}

void AppDelegate::terminate(QObject *)
{
    QCoreApplication::quit();
}
