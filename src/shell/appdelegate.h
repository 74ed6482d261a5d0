#pragma once

#include "documents/exportwindow.h"
#include "shell/traynotefiler.h"
#include "shell/updatechecker.h"
#include <QObject>

#include <QPointer>
#include <QVariantMap>
#include <functional>

class GlobalHotKey;
class HelpWindow;
class PreferencesController;
class TrayPopover;
class QMainWindow;
class QMenu;
class QSystemTrayIcon;

// The program's start-up and shut-down. Construction registers every start-up
// fall-back setting and seeds the style-sheet folder; setUp() installs the
// main menu (MainMenu); applicationDidFinishLaunching()
// adds the tray item; quitting emits lastStateWanted once.
//
// The main window belongs to whoever builds it: they hand it over with setWindow()
// (before setUp(), or later: the menus are installed on every window handed
// over). The delegate is also the last link of the responder chain, so the
// application-wide menu actions below reach it from any window.
class AppDelegate : public QObject, private TrayNoteFiler
{
    Q_OBJECT

public:
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    // The 25 fall-backs of the shell, the note library included.
    static QVariantMap standardApplicationDefaults();
    // Support folder + "/BuiltInStyleSheets/".
    static QString styleSheetFolderPath();
    // Creates the style-sheet folder and copies the built-in sheets into it when
    // nothing exists at its path; an existing folder, even an empty one, is left
    // alone. True when it seeded.
    static bool seedStyleSheetFolder();

    // The main window hook: menus go onto its menu bar, showMainWindow() shows it,
    // and a main window stores its last state when the program quits.
    void setWindow(QMainWindow *window);
    QMainWindow *window() const;

    void setUp();
    void applicationDidFinishLaunching();
    // Emits lastStateWanted, the first time only. Runs when the application is about
    // to quit.
    void applicationWillTerminate();

    // What ends the program when the main window closes without a tray item
    // (QCoreApplication::quit unless replaced, for tests).
    void setQuitHandlerForTesting(std::function<void()> quit) { quit_ = std::move(quit); }
    // The tray popover, made on first use; null until then.
    TrayPopover *popover() const { return popover_; }

    // ---- For tests only: nothing in the program calls these ----
    bool docklessMode() const { return dockless_; }
    // Null until the preferences were first asked for.
    PreferencesController *preferenceController() const { return preferenceController_; }
    // Null until the export window was first asked for.
    ExportWindow *exportWindow() const { return exportWindow_.data(); }
    QSystemTrayIcon *statusItem() const { return statusItem_; }
    // The global hot key (when the tray tool is on); null otherwise.
    GlobalHotKey *hotKey() const { return hotKey_; }
    // Null until help was first asked for.
    HelpWindow *helpViewer() const;

public Q_SLOTS:
    void showMainWindow(QObject *sender = nullptr);
    // The language choice when no window controller takes it (the main window's
    // controller comes first along the responder chain and also re-renders the
    // preview): stores the item's tag minus 900.
    void selectMarkupLanguage(QObject *sender);
    // Makes the preferences window the first time, then orders it front. The one
    // window lives until the program quits.
    void showPreferenceController(QObject *sender = nullptr);
    // Asks the update checker, when one was set up.
    void manualCheck(QObject *sender = nullptr);
    // Makes the export window the first time, then orders it front. It follows the
    // notebook list as it changes, and lives until the program quits.
    void showExportController(QObject *sender = nullptr);
    // Opens the tray popover under the tray icon (at the mouse pointer where there
    // is none); opening it while it is shown moves it.
    void showStatusBarPopoverWindow(QObject *sender = nullptr);
    // The global hot key was pressed: opens the popover.
    void shortCutTriggeredPopover();
    // "lorewick --toggle-popover": closes the popover when shown, else opens it.
    void togglePopover();
    // A web-note address from a browser, for the main window's quick notes.
    void openWebNoteURL(const QString &address);
    // Help > Lorewick Help: the help window at its start page (the one window that
    // help requests use too).
    void showHelp(QObject *sender = nullptr);
    // A help request (HelpRequest): the page in the help window, which is made on
    // first use and afterwards only switched and raised.
    void openHelpPage(const QString &page);
    // The program's name, version and what it is built with, in a box of its own.
    void showAboutPanel(QObject *sender = nullptr);
    // Closes the active window.
    void performClose(QObject *sender = nullptr);
    void terminate(QObject *sender = nullptr);

Q_SIGNALS:
    // The program quits: the main windows store their last notebook and note.
    void lastStateWanted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMenu *buildStatusItemMenu();
    void mainWindowClosed();
    // A quit closes the windows: the main window first, then the others. False when
    // one stays (the main window says why itself; for any other this says it).
    bool closeWindowsForQuit();
    TrayPopover *ensurePopover();
    // The hot key follows the preferences once both are made.
    void connectHotKeyToPreferences();
    QRect statusItemGeometry() const;
    // The tray's capture pane files into the main window's quick notes (TrayNoteFiler).
    int currentNotebookIndex() const override;
    bool fileNote(const NotebookRecord &notebook, const QuickNoteRecord &record,
                  QString *error) override;

    QPointer<QMainWindow> window_;
    QPointer<QMenu> helpMenu_;
    QPointer<UpdateChecker> updater_;
    PreferencesController *preferenceController_ = nullptr;
    QPointer<ExportWindow> exportWindow_;
    QPointer<HelpWindow> helpViewer_;
    QSystemTrayIcon *statusItem_ = nullptr;
    QMenu *statusItemMenu_ = nullptr;
    TrayPopover *popover_ = nullptr;
    GlobalHotKey *hotKey_ = nullptr;
    bool contentForMenuBarSelection_ = false;
    bool dockless_ = false;
    bool lastStatePosted_ = false;
    bool quitting_ = false;
    std::function<void()> quit_;
};
